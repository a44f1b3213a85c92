#pragma once

#include <functional>
#include <optional>
#include <string>

#include "UiHost.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor {

// The main window's logic: the workspace file and its commands (New, Open, Save, Save As,
// the timed save, a file handed over by the system, closing the window) and the window title.
// The Qt main window forwards its commands here; dialogs go through the UiHost.
class QEWindowController final {
public:
    static constexpr const char* kLastSavedPathKey = WorkspaceDocument::kLastSavedPathKey;
    static constexpr const char* kAlreadyExecutedKey = "VANTOR_ALREADY_EXECUTED";
    static constexpr double kAutoSaveInterval = 20.0;

    explicit QEWindowController(UiHost& host);

    WorkspaceDocument& document() { return m_document; }
    WorkspaceProjectList& projects() { return m_document.projects(); }
    const std::optional<std::string>& saveURL() const { return m_document.saveURL(); }
    void setSaveURL(std::optional<std::string> path) { m_document.setSaveURL(std::move(path)); }

    // "Vantor (%@)" with the workspace file's path, or "Vantor (Untitled)".
    std::string windowTitle() const;
    // Shows the title; a titled workspace also goes into the recent documents.
    void resetTitle();

    // Start-up once the window exists: an untitled workspace (the example project on the very
    // first start), or the file handed over at start (openPath).
    void windowDidLoad(const std::optional<std::string>& openPath);

    void newDocument();
    void openDocument();
    void saveDocument();
    void saveDocumentAs();
    // The 20-second timer's target.
    void autoSaveAll() { m_document.autoSaveAll(); }
    // A workspace file handed over by the system while running. Returns false when the user
    // cancelled.
    bool openFile(const std::string& path);
    // Reads a workspace file; on failure `reason` says why.
    bool loadFile(const std::string& path, std::string* reason = nullptr);
    // Whether the window may close (after saving or the user's choice).
    bool windowShouldClose();

    // Called after the workspace was replaced (new, load), for the views to rebuild.
    std::function<void()> onWorkspaceReplaced;

private:
    void showOpenFailure(const std::string& path, const std::string& reason);
    std::optional<std::string> askSaveLocation();
    bool closeAfterSave();

    UiHost& m_host;
    WorkspaceDocument m_document;
};

}  // namespace vantor
