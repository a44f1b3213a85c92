#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantor {

// A modal alert: a fixed message, an optional informative text and up to three buttons; the
// first button is the default.
struct Alert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // e.g. {"Yes", "No"}; empty means {"OK"}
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

    // Shows the alert modally and gives the index of the button pressed.
    virtual int runAlert(const Alert& alert) = 0;
    virtual std::optional<std::string> chooseSaveFile(const FileDialogOptions& options) = 0;
    virtual std::optional<std::string> chooseOpenFile(const FileDialogOptions& options) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;

    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;

    virtual void setWindowTitle(const std::string& title) = 0;
    // Adds a path to the system's list of recent documents.
    virtual void addRecentFile(const std::string& path) = 0;
};

}  // namespace vantor
