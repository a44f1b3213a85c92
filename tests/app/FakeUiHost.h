#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FieldWindowController.h"
#include "HeaderEditorWindowController.h"
#include "ParamEditController.h"
#include "PropertyWindowController.h"
#include "UiHost.h"

namespace vantor {

// Answers the window logic's questions from a script and records what it showed.
class FakeUiHost final : public UiHost {
public:
    std::deque<int> alertAnswers;  // button index per alert; none left means the alert's default
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<Alert> alerts;
    std::string clipboard;
    std::string title;
    std::vector<std::string> recentFiles;
    std::vector<std::string> revealed;
    std::vector<std::string> opened;

    int runAlert(const Alert& alert) override
    {
        alerts.push_back(alert);
        if (alertAnswers.empty())
            return alert.defaultButton;
        int a = alertAnswers.front();
        alertAnswers.pop_front();
        return a;
    }
    std::optional<std::string> chooseSaveFile(const FileDialogOptions&) override { return nextFile(); }
    std::optional<std::string> chooseOpenFile(const FileDialogOptions&) override { return nextFile(); }
    std::optional<std::string> chooseFolder(const std::string&) override { return nextFile(); }
    std::string clipboardText() override { return clipboard; }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    void setWindowTitle(const std::string& t) override { title = t; }
    void addRecentFile(const std::string& path) override { recentFiles.push_back(path); }
    void revealFolder(const std::string& path) override { revealed.push_back(path); }
    void openUrl(const std::string& url) override { opened.push_back(url); }

    // What the user does in a modal editor; none: the window is closed at once (a commit).
    // A script that leaves the editor open has it closed afterwards too.
    std::function<void(ParamEditController&)> paramEditorScript;
    std::function<void(HeaderEditorWindowController&)> headerEditorScript;
    std::function<void(PropertyWindowController&)> propertyEditorScript;
    int editorsRun = 0;
    // The value windows shown: title and value (what the window shows of it); what the user
    // does in the next one.
    std::vector<std::pair<std::string, std::string>> fieldWindows;
    std::function<void(FieldWindowController&)> fieldWindowScript;
    void runFieldWindow(FieldWindowController& window) override
    {
        fieldWindows.emplace_back(window.title(), window.shownText());
        if (fieldWindowScript)
            fieldWindowScript(window);
    }

    void runParamEditor(ParamEditController& editor) override { run(editor, paramEditorScript); }
    void runHeaderEditor(HeaderEditorWindowController& editor) override { run(editor, headerEditorScript); }
    void runPropertyEditor(PropertyWindowController& editor) override { run(editor, propertyEditorScript); }

private:
    template <class Editor>
    void run(Editor& editor, const std::function<void(Editor&)>& script)
    {
        ++editorsRun;
        if (script)
            script(editor);
        if (editor.isOpen())
            editor.windowShouldClose();
    }
    std::optional<std::string> nextFile()
    {
        if (fileAnswers.empty())
            return std::nullopt;
        auto f = fileAnswers.front();
        fileAnswers.pop_front();
        return f;
    }
};

}  // namespace vantor
