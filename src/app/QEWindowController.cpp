#include "QEWindowController.h"

#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

QEWindowController::QEWindowController(UiHost& host) : m_host(host) {}

void QEWindowController::setSaveURL(std::optional<std::string> path)
{
    m_saveURL = std::move(path);
    auto& defaults = AppContext::current().userDefaults();
    if (m_saveURL)
        defaults.setString(kLastSavedPathKey, *m_saveURL);
    defaults.synchronize();
}

std::string QEWindowController::windowTitle() const
{
    if (!m_saveURL || m_saveURL->empty())
        return "Vantor (Untitled)";
    return format("Vantor (%@)", *m_saveURL);
}

void QEWindowController::resetTitle()
{
    m_host.setWindowTitle(windowTitle());
    if (m_saveURL && !m_saveURL->empty())
        m_host.addRecentFile(*m_saveURL);
}

}  // namespace vantor
