#include "runtime/AppContext.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vantor {

namespace {
AppContext* g_current = nullptr;

// Freed memory stays with the process for the next allocation instead of going back to the
// system at once. A rebuild of field trees, a run or a paste frees and takes again blocks of a
// few MiB; returned and taken again, each of their 4 KiB pages faults in afresh, which on a
// virtual machine costs tens of microseconds a page: for a wide object of 100,000 members that
// was half of the rebuild. Blocks up to 32 MiB come from the heap (the most the allocator's own
// rule would raise its threshold to), and up to 64 MiB of free heap is kept; larger blocks (a
// large response, the big arrays of a large tree) are still mapped and returned on their own.
void keepFreedMemoryForReuse()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}
}  // namespace

AppContext::AppContext()
    : m_previous(g_current),
      m_undoManager([this] { m_modified = true; }),
      m_userDefaults(std::make_unique<MemoryUserDefaults>()),
      m_dispatcher(std::make_shared<RunLoop>()),
      m_clock(std::make_unique<SystemClock>())
{
    keepFreedMemoryForReuse();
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
