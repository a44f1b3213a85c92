/*
 * Implements the UiHost interface with no Qt types in the overridden signatures, so the window
 * logic can ask the user something without depending on Qt, and keeps no state between calls but
 * the window.
 */
#pragma once

#include "UiHost.h"

class QWidget;

namespace vantor {

// UiHost on Qt: message boxes, file dialogs, the clipboard and the window title.
class QtUiHost final : public UiHost {
public:
    // The window is not owned. It must not be null and must outlive this object, since
    // setWindowTitle dereferences it unchecked.
    explicit QtUiHost(QWidget* window) : m_window(window) {}

    int runAlert(const Alert& alert) override;
    std::optional<std::string> chooseSaveFile(const FileDialogOptions& options) override;
    std::optional<std::string> chooseOpenFile(const FileDialogOptions& options) override;
    std::optional<std::string> chooseFolder(const std::string& title) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void setWindowTitle(const std::string& title) override;
    void addRecentFile(const std::string& path) override;
    void revealFolder(const std::string& path) override;
    void openUrl(const std::string& url) override;
    void runParamEditor(ParamEditController& editor) override;
    void runHeaderEditor(HeaderEditorWindowController& editor) override;
    void runPropertyEditor(PropertyWindowController& editor) override;
    void runFieldWindow(FieldWindowController& window) override;

private:
    QWidget* m_window;
};

}  // namespace vantor
