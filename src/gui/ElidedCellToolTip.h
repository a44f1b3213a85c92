#pragma once

#include <QObject>

class QAbstractItemView;

namespace vantor {

// Shows the whole text of a cell that is cut short (its column is narrower than the cell
// needs) as the cell's tooltip. Cells shown whole get none; a tooltip the model gives is
// left to the view.
class ElidedCellToolTip final : public QObject {
    Q_OBJECT
public:
    explicit ElidedCellToolTip(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
};

}  // namespace vantor
