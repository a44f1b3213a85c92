/*
 * Filters diagnostics lines by level and sends them to a sink or to standard error. vlog picks the
 * route: the current context's Log if there is one, else a direct write. Both routes take their
 * starting level from the environment through logLevelNamed.
 */
#include "runtime/Log.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/AppContext.h"

namespace vantor {

namespace {

void writeToStderr(std::string_view line)
{
    // The precision bounds the output because a string_view need not end in a null character.
    std::fprintf(stderr, "vantor: %.*s\n", static_cast<int>(line.size()), line.data());
}

LogLevel environmentLevel()
{
    const char* name = std::getenv("VANTOR_LOG");
    return name ? logLevelNamed(name).value_or(LogLevel::Warning) : LogLevel::Warning;
}

}  // namespace

std::optional<LogLevel> logLevelNamed(std::string_view name)
{
    struct Entry {
        std::string_view name;
        LogLevel level;
    };
    static constexpr Entry kLevels[] = {{"error", LogLevel::Error},
                                        {"warning", LogLevel::Warning},
                                        {"info", LogLevel::Info},
                                        {"debug", LogLevel::Debug}};
    // Sizes are compared first, so a prefix such as "warn" does not match "warning".
    for (const Entry& e : kLevels)
        if (name.size() == e.name.size() && ::strncasecmp(name.data(), e.name.data(), name.size()) == 0)
            return e.level;
    return std::nullopt;
}

Log::Log() : m_level(environmentLevel()) {}

void Log::write(LogLevel level, std::string_view line)
{
    // The sink runs with this non-recursive mutex held, so it must not call back into the same
    // Log.
    std::lock_guard lock(m_mutex);
    if (m_sink)
        m_sink(line);
    else if (level <= m_level)
        writeToStderr(line);
}

void Log::setSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

void Log::setLevel(LogLevel level)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
}

LogLevel Log::level() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

void vlog(LogLevel level, std::string_view line)
{
    if (AppContext* ctx = AppContext::currentOrNull()) {
        ctx->log().write(level, line);
    } else {
        // Read once, on the first call without a context; later changes to the variable have no
        // effect here.
        static const LogLevel wanted = environmentLevel();
        if (level <= wanted)
            writeToStderr(line);
    }
}

}  // namespace vantor
