#include "runtime/Log.h"

#include <cstdio>

#include "runtime/AppContext.h"

namespace vantor {

namespace {

void writeToStderr(std::string_view line)
{
    std::fprintf(stderr, "vantor: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

void Log::write(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    if (m_sink)
        m_sink(line);
    else
        writeToStderr(line);
}

void Log::setSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

void vlog(std::string_view line)
{
    if (AppContext* ctx = AppContext::currentOrNull())
        ctx->log().write(line);
    else
        writeToStderr(line);
}

}  // namespace vantor
