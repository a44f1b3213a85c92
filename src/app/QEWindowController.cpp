#include "QEWindowController.h"

#include "model/GlobalSetting.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

namespace {

FileDialogOptions workspaceFileOptions(const char* title)
{
    return FileDialogOptions{title, {"vantor"}, {}};
}

// "Save" (default), "Don't save", "Cancel"; Escape cancels.
Alert saveFirstAlert(const char* message)
{
    return Alert::choice(message, {"Save", "Don't save", "Cancel"}, 0, 2);
}

}  // namespace

QEWindowController::QEWindowController(UiHost& host) : m_host(host) {}

std::string QEWindowController::windowTitle() const
{
    const auto& url = m_document.saveURL();
    if (!url || url->empty())
        return "Vantor (Untitled)";
    return format("Vantor (%@)", *url);
}

void QEWindowController::resetTitle()
{
    m_host.setWindowTitle(windowTitle());
    const auto& url = m_document.saveURL();
    if (url && !url->empty())
        m_host.addRecentFile(*url);
}

void QEWindowController::showOpenFailure(const std::string& path, const std::string& reason)
{
    m_host.runAlert(Alert::notice(format("Fail to open file %@", path), reason));
}

std::optional<std::string> QEWindowController::askSaveLocation()
{
    return m_host.chooseSaveFile(workspaceFileOptions("Save Workspace"));
}

void QEWindowController::windowDidLoad(const std::optional<std::string>& openPath)
{
    AppContext& ctx = AppContext::current();
    resetTitle();
    ctx.userDefaults().remove(kLastSavedPathKey);
    if (openPath)
        setSaveURL(*openPath);

    if (!ctx.userDefaults().string(kAlreadyExecutedKey)) {
        if (auto example = GlobalSetting::helloworldProject())
            projects().reloadProjects({example});
        ctx.userDefaults().setString(kAlreadyExecutedKey, "1");
        ctx.userDefaults().synchronize();
    }

    if (auto path = ctx.userDefaults().string(kLastSavedPathKey)) {
        std::string reason;
        if (loadFile(*path, &reason)) {
            resetTitle();
        } else {
            // The handed-over file did not load: it must not stay the save location, or the
            // next save would write the empty workspace over it.
            setSaveURL(std::nullopt);
            resetTitle();
            showOpenFailure(*path, reason);
            ctx.userDefaults().remove(kLastSavedPathKey);
        }
    }
    if (onWorkspaceReplaced)
        onWorkspaceReplaced();
}

bool QEWindowController::loadFile(const std::string& path, std::string* reason)
{
    if (!m_document.loadFile(path, reason))
        return false;
    resetTitle();
    if (onWorkspaceReplaced)
        onWorkspaceReplaced();
    return true;
}

void QEWindowController::newDocument()
{
    AppContext& ctx = AppContext::current();
    if (m_host.runAlert(Alert::confirm("Do you really want to start a new workspace?")) != 0)
        return;
    if (ctx.isModified() && !m_document.saveURL()) {
        const int answer = m_host.runAlert(saveFirstAlert("You haven't save your workspace yet, save first?"));
        if (answer == 2)
            return;
        if (answer == 0)
            saveDocument();
    }
    m_document.resetToNewWorkspace();
    resetTitle();
    if (onWorkspaceReplaced)
        onWorkspaceReplaced();
}

void QEWindowController::openDocument()
{
    auto path = m_host.chooseOpenFile(workspaceFileOptions("Open Workspace"));
    if (!path || path->empty())
        return;
    std::string reason;
    if (!loadFile(*path, &reason))
        showOpenFailure(*path, reason);
}

void QEWindowController::saveDocument()
{
    if (!m_document.saveURL()) {
        if (auto path = askSaveLocation()) {
            setSaveURL(*path);
            resetTitle();
        }
    }
    AppContext::current().setModified(true);
    if (!m_document.autoSaveAll() && m_document.saveURL() && !m_document.lastSaveError().empty())
        m_host.runAlert(Alert::notice(format("Fail to save file %@", *m_document.saveURL()), m_document.lastSaveError()));
}

void QEWindowController::saveDocumentAs()
{
    auto path = askSaveLocation();
    if (!path)
        return;
    setSaveURL(*path);
    saveDocument();
    resetTitle();
}

bool QEWindowController::openFile(const std::string& path)
{
    AppContext& ctx = AppContext::current();
    if (!ctx.isModified() || m_document.saveURL()) {
        ctx.setModified(true);
        m_document.autoSaveAll();
    } else {
        const int answer = m_host.runAlert(saveFirstAlert("You haven't save your workspace yet, save now?"));
        if (answer == 2)
            return false;
        if (answer == 0)
            saveDocument();
    }
    std::string reason;
    if (!loadFile(path, &reason))
        showOpenFailure(path, reason);
    return true;
}

bool QEWindowController::windowShouldClose()
{
    AppContext& ctx = AppContext::current();
    if (ctx.isModified() && !m_document.saveURL()) {
        const int answer = m_host.runAlert(saveFirstAlert("You haven't save your workspace yet, save before quit?"));
        if (answer == 1)
            return true;
        if (answer == 2)
            return false;
        auto path = askSaveLocation();
        if (!path)
            return false;
        setSaveURL(*path);
        resetTitle();
    }
    ctx.setModified(true);
    m_document.autoSaveAll();
    return closeAfterSave();
}

bool QEWindowController::closeAfterSave()
{
    // A save that could not be written must not end in a silent quit: the workspace would be
    // gone. The user decides, with staying as the default.
    const auto& url = m_document.saveURL();
    if (!AppContext::current().isModified() || !url)
        return true;
    Alert alert = Alert::choice(format("Fail to save file %@", *url), {"Don't Quit", "Quit Anyway"}, 0, 0);
    alert.informativeText = m_document.lastSaveError();
    return m_host.runAlert(alert) == 1;
}

}  // namespace vantor
