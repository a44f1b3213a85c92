#pragma once

#include <QObject>

#include "runtime/Dispatcher.h"

namespace vantor {

// Runs posted tasks in the Qt event loop of the main thread.
class QtDispatcher final : public Dispatcher {
public:
    explicit QtDispatcher(QObject* context) : m_context(context) {}
    void post(std::function<void()> task) override;

private:
    QObject* m_context;
};

}  // namespace vantor
