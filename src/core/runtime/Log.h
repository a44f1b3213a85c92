#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace vantor {

// How much the diagnostics say: errors, warnings (a save that failed, a template missing),
// information (auto-save, what an export wrote) or everything a developer may want (request
// addresses, response sizes, parse failures, the best-Bean choice). Response bodies and
// generated sources are never written at any level.
enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

// "error", "warning", "info" or "debug" (any letter case); nothing for anything else.
std::optional<LogLevel> logLevelNamed(std::string_view name);

// The diagnostics of the system. They are for developers and bug reports and never shown in
// the UI; standard error gets the lines up to the level set (warnings unless the environment
// variable VANTOR_LOG names another level).
class Log final {
public:
    using Sink = std::function<void(std::string_view line)>;

    Log();

    // Writes one line at the given level; the default sink prints it to standard error with
    // the prefix "vantor: " when the level is wanted. A sink set by setSink gets every line.
    void write(LogLevel level, std::string_view line);
    void write(std::string_view line) { write(LogLevel::Debug, line); }
    // Replaces the sink (tests capture lines this way); an empty sink restores standard error.
    void setSink(Sink sink);
    void setLevel(LogLevel level);
    LogLevel level() const;

private:
    mutable std::mutex m_mutex;
    Sink m_sink;
    LogLevel m_level = LogLevel::Warning;
};

// Writes a diagnostics line to the current context's log, or to standard error (up to the
// environment's level) when no context is installed. Without a level it is a developer's
// detail (debug).
void vlog(LogLevel level, std::string_view line);
inline void vlog(std::string_view line)
{
    vlog(LogLevel::Debug, line);
}

}  // namespace vantor
