#pragma once

#include <QStyledItemDelegate>

namespace vantor {

// Draws one navigator row: icon, name, an Api's status icon and a folder's count badge; a
// selected row takes the highlighted variants of its drawings. Renaming in place uses a line
// edit that does not end on an empty name.
class ProjectRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
};

}  // namespace vantor
