/*
 * Compares the width a cell's delegate asks for with the width the cell has, and shows the cell's
 * text as a tooltip only when it does not fit.
 */
#include "ElidedCellToolTip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace vantor {

ElidedCellToolTip::ElidedCellToolTip(QAbstractItemView* view) : QObject(view), m_view(view)
{
    // Tooltip events of an item view arrive at its viewport, so the filter has to sit there.
    m_view->viewport()->installEventFilter(this);
}

bool ElidedCellToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view->viewport() || event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_view->indexAt(help->pos());
    // Returning false passes the event on to the view, which can then show the model's own
    // tooltip.
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = m_view->visualRect(index);
    // What the cell would take to be drawn whole, by the delegate that draws it.
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    option.fontMetrics = m_view->fontMetrics();
    option.rect = cell;
    option.widget = m_view;
    const int icon = m_view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_view);
    option.decorationSize = m_view->iconSize().isValid() ? m_view->iconSize() : QSize(icon, icon);
    const int needed = m_view->itemDelegateForIndex(index)->sizeHint(option, index).width();
    // A cell needing 120 pixels in an 80 pixel column gets the tooltip; at 120 or more any tooltip
    // still up is hidden.
    if (!text.isEmpty() && needed > cell.width()) {
        QToolTip::showText(help->globalPos(), text, m_view->viewport(), cell);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

}  // namespace vantor
