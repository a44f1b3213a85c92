#pragma once

#include <functional>
#include <mutex>
#include <string_view>

namespace vantor {

// The diagnostics of the system (request addresses, response texts, auto-save, the best-Bean
// choice, export texts). They are for developers and never shown in the UI.
class Log final {
public:
    using Sink = std::function<void(std::string_view line)>;

    // Writes one line; the default sink prints it to standard error with the prefix "vantor: ".
    void write(std::string_view line);
    // Replaces the sink (tests capture lines this way); an empty sink restores standard error.
    void setSink(Sink sink);

private:
    std::mutex m_mutex;
    Sink m_sink;
};

// Writes a diagnostics line to the current context's log, or to standard error when no context
// is installed.
void vlog(std::string_view line);

}  // namespace vantor
