#pragma once

#include <QTreeView>

namespace vantor {

// The navigator's tree widget. Its context menu opens at the pointer's row, or, from the
// keyboard (the menu key, Shift+F10), at the current row.
class ProjectOutlineView final : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

signals:
    // `viewportPos`: the point of the row the menu is for, in viewport coordinates.
    void contextMenuAt(const QPoint& viewportPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace vantor
