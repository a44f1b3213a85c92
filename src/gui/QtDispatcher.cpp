/*
 * Queues tasks as events for m_context, so post never runs one itself.
 */
#include "QtDispatcher.h"

#include <QMetaObject>

namespace vantor {

void QtDispatcher::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}

}  // namespace vantor
