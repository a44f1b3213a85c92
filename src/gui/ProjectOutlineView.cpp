/*
 * Turns the tree's context menu event into contextMenuAt; a keyboard request without a valid
 * current row keeps the event's own position.
 */
#include "ProjectOutlineView.h"

#include <QContextMenuEvent>

namespace vantor {

void ProjectOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint pos = viewport()->mapFrom(this, event->pos());
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        pos = visualRect(currentIndex()).center();
    emit contextMenuAt(pos);
    event->accept();
}

}  // namespace vantor
