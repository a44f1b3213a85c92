#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EditorDialogs.h"
#include "FieldWindowDialog.h"
#include "ProjectPanelView.h"
#include "ProjectTreeModel.h"
#include "UiHost.h"

namespace vantor::test {

// Dialogs answered from a script, the real clipboard and window title.
class ScriptedUiHost final : public UiHost {
public:
    std::deque<int> alertAnswers;  // none left: the alert's default button
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<Alert> alerts;
    std::string title;

    int runAlert(const Alert& alert) override
    {
        alerts.push_back(alert);
        if (alertAnswers.empty())
            return alert.defaultButton;
        const int answer = alertAnswers.front();
        alertAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> chooseSaveFile(const FileDialogOptions&) override { return nextFile(); }
    std::optional<std::string> chooseOpenFile(const FileDialogOptions&) override { return nextFile(); }
    std::optional<std::string> chooseFolder(const std::string&) override { return nextFile(); }
    std::string clipboardText() override { return QApplication::clipboard()->text().toStdString(); }
    void setClipboardText(const std::string& text) override
    {
        QApplication::clipboard()->setText(QString::fromStdString(text));
    }
    void setWindowTitle(const std::string& text) override
    {
        title = text;
        if (m_window)
            m_window->setWindowTitle(QString::fromStdString(text));
    }
    // The window whose title this host sets (made after the host, which it needs).
    void attach(QWidget* window)
    {
        m_window = window;
        m_window->setWindowTitle(QString::fromStdString(title));
    }
    void addRecentFile(const std::string&) override {}
    void revealFolder(const std::string& path) override { revealed.push_back(path); }
    void openUrl(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> revealed;
    std::vector<std::string> opened;

    // What the user does in the next editor windows, one script per window; none left: the
    // window is committed as it opened. The real dialogs run.
    std::deque<EditorScript> editorScripts;
    void runParamEditor(ParamEditController& editor) override { runParamEditorDialog(m_window, editor, nextScript()); }
    void runHeaderEditor(HeaderEditorWindowController& editor) override
    {
        runHeaderEditorDialog(m_window, editor, nextScript());
    }
    void runPropertyEditor(PropertyWindowController& editor) override
    {
        runPropertyEditorDialog(m_window, editor, nextScript());
    }
    // The value windows that were asked for: title and value. Each runs for real, with the
    // next script of fieldWindowScripts (none left: closed as soon as it shows).
    std::vector<std::pair<std::string, std::string>> fieldWindows;
    std::deque<std::function<void(QDialog&)>> fieldWindowScripts;
    void runFieldWindow(FieldWindowController& window) override
    {
        fieldWindows.emplace_back(window.title(), window.shownText());
        std::function<void(QDialog&)> script = [](QDialog&) {};
        if (!fieldWindowScripts.empty()) {
            script = std::move(fieldWindowScripts.front());
            fieldWindowScripts.pop_front();
        }
        runFieldWindowDialog(m_window, window, script);
    }

private:
    QWidget* m_window = nullptr;
    EditorScript nextScript()
    {
        if (editorScripts.empty())
            return [](QDialog& dialog) { dialog.accept(); };
        EditorScript script = std::move(editorScripts.front());
        editorScripts.pop_front();
        return script;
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

// Collects the item model tester's complaints, which it reports as warnings.
struct TesterWarnings {
    static inline std::vector<std::string> messages;
    QtMessageHandler previous;
    TesterWarnings()
    {
        messages.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
                std::string_view(context.category) == "qt.modeltest")
                messages.push_back(text.toStdString());
        });
    }
    ~TesterWarnings() { qInstallMessageHandler(previous); }
};
// A widget below `parent` by its object name; a test failure when there is none.
template <class T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Clicks a navigator row as the user does, opening its parents first.
inline void clickNavigatorRow(ProjectPanelView& panel, const NavigatorItem& item)
{
    QTreeView* tree = panel.tree();
    for (QModelIndex i = panel.model()->indexOf(item).parent(); i.isValid(); i = i.parent())
        tree->expand(i);
    const QModelIndex index = panel.model()->indexOf(item);
    ASSERT_TRUE(index.isValid());
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

// Runs the event loop until `done` or the time is up.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The longest stretch in which the event loop did not turn, measured by a timer of 10 ms from
// construction on: what the user sees as a window that hangs. A bound on it is a bound on
// behaviour (the window answers), not a speed target.
class EventLoopPauses {
public:
    EventLoopPauses()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_clock.start();
        m_timer.start(10);
    }
    // The longest pause so far, in milliseconds, counting the one still going on.
    qint64 longestMs()
    {
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

}  // namespace vantor::test
