#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantor {

class ParamEditController;
class HeaderEditorWindowController;
class PropertyWindowController;
class FieldWindowController;

// A modal alert: a fixed message, an optional informative text and up to three buttons. The
// alert names its default button (Enter) and its cancel button (Escape, or closing the alert);
// the cancel button is always the choice that keeps the user's data.
struct Alert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // e.g. {"Yes", "No"}; empty means {"OK"}
    int defaultButton = 0;
    int cancelButton = 0;

    // A notice with the single button "OK".
    static Alert notice(std::string message, std::string informativeText = {})
    {
        return Alert{std::move(message), std::move(informativeText), {"OK"}, 0, 0};
    }
    // "Yes" (default) and "No"; Escape answers No.
    static Alert confirm(std::string message) { return Alert{std::move(message), {}, {"Yes", "No"}, 0, 1}; }
    // Buttons with an explicit default and cancel choice.
    static Alert choice(std::string message, std::vector<std::string> buttons, int defaultButton, int cancelButton)
    {
        return Alert{std::move(message), {}, std::move(buttons), defaultButton, cancelButton};
    }
};

struct FileDialogOptions {
    std::string title;
    std::vector<std::string> allowedExtensions;  // without the dot, e.g. {"vantor"}
    std::string suggestedName;
};

// The only way the window logic talks to the screen. The Qt application implements it with
// message boxes, file dialogs and the clipboard; tests answer from a script.
class UiHost {
public:
    virtual ~UiHost() = default;

    // Shows the alert modally and gives the index of the button pressed; Escape or closing
    // the alert gives the alert's cancelButton.
    virtual int runAlert(const Alert& alert) = 0;
    virtual std::optional<std::string> chooseSaveFile(const FileDialogOptions& options) = 0;
    virtual std::optional<std::string> chooseOpenFile(const FileDialogOptions& options) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;

    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;

    virtual void setWindowTitle(const std::string& title) = 0;
    // Adds a path to the system's list of recent documents.
    virtual void addRecentFile(const std::string& path) = 0;
    // Shows a folder in the system's file browser.
    virtual void revealFolder(const std::string& path) = 0;
    // Opens a web address in the user's browser.
    virtual void openUrl(const std::string& url) = 0;

    // The modal editors: each shows its window over the editor's logic and returns once the
    // window has closed, committed (Enter, closing the window) or cancelled (Escape). An editor
    // still open when its window went away is committed by the caller's host.
    virtual void runParamEditor(ParamEditController& editor) = 0;
    virtual void runHeaderEditor(HeaderEditorWindowController& editor) = 0;
    virtual void runPropertyEditor(PropertyWindowController& editor) = 0;
    // The read-only value window of a field, application-modal; returns once it is closed.
    virtual void runFieldWindow(FieldWindowController& window) = 0;
};

}  // namespace vantor
