#include "runtime/AppContext.h"

#include <cstdio>
#include <cstdlib>

namespace vantor {

namespace {
AppContext* g_current = nullptr;
}

AppContext::AppContext()
    : m_previous(g_current),
      m_undoManager([this] { m_modified = true; }),
      m_userDefaults(std::make_unique<MemoryUserDefaults>()),
      m_dispatcher(std::make_shared<RunLoop>()),
      m_clock(std::make_unique<SystemClock>())
{
    g_current = this;
}

AppContext::~AppContext()
{
    // Undo records may hold the last references to model objects whose destructors look at
    // the context; let them go while it is still installed.
    m_undoManager.removeAllActions();
    m_services.clear();
    g_current = m_previous;
}

AppContext& AppContext::current()
{
    if (!g_current) {
        std::fputs("vantor: no AppContext installed\n", stderr);
        std::abort();
    }
    return *g_current;
}

AppContext* AppContext::currentOrNull()
{
    return g_current;
}

}  // namespace vantor
