/*
 * Puts the window logic's questions to the user in Qt dialogs and returns the answers as plain
 * values: a button's index, a path, or nullopt when a dialog is cancelled. The dialogs get
 * m_window as their parent, which ties them to that window. Text is converted between std::string
 * and QString on the way in and out. Editor windows are passed on to their dialog functions,
 * folders and addresses to the desktop, and the recent files are kept in QSettings.
 */
#include "QtUiHost.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "EditorDialogs.h"
#include "FieldWindowDialog.h"
#include "QtText.h"

namespace vantor {

namespace {

// Makes one filter entry of all extensions, which come without a dot: "a" and "b" give (*.a *.b).
// An empty filter leaves the dialog unrestricted.
QString nameFilter(const FileDialogOptions& options)
{
    if (options.allowedExtensions.empty())
        return {};
    QStringList patterns;
    for (const auto& ext : options.allowedExtensions)
        patterns << QStringLiteral("*.") + qs(ext);
    return QStringLiteral("Vantor workspace (%1)").arg(patterns.join(' '));
}

}  // namespace

int QtUiHost::runAlert(const Alert& alert)
{
    QMessageBox box(m_window);
    box.setText(qs(alert.message));
    if (!alert.informativeText.empty())
        box.setInformativeText(qs(alert.informativeText));
    // An alert without buttons gets a single OK, so there is at least one button and index 0 is
    // valid below.
    std::vector<std::string> buttons = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    const int count = static_cast<int>(buttons.size());
    // An index outside the list falls back to the first button: with two buttons, -1 and 2 both
    // become 0.
    const int defaultIndex = alert.defaultButton >= 0 && alert.defaultButton < count ? alert.defaultButton : 0;
    const int cancelIndex = alert.cancelButton >= 0 && alert.cancelButton < count ? alert.cancelButton : 0;
    // The roles only order the buttons; which one Enter and Escape press is set explicitly,
    // so Qt never picks a lone reject button as the Escape answer.
    std::vector<QPushButton*> made;
    for (int i = 0; i < count; ++i) {
        auto role = i == cancelIndex && i != defaultIndex ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        made.push_back(box.addButton(qs(buttons[static_cast<std::size_t>(i)]), role));
    }
    box.setDefaultButton(made[static_cast<std::size_t>(defaultIndex)]);
    box.setEscapeButton(made[static_cast<std::size_t>(cancelIndex)]);
    // The return value is left aside, since Qt gives no defined number for custom buttons; the
    // clicked button is compared by pointer instead.
    box.exec();
    for (int i = 0; i < count; ++i)
        if (box.clickedButton() == made[static_cast<std::size_t>(i)])
            return i;
    // Reached when none of the buttons made here was clicked; that counts as cancelling.
    return cancelIndex;
}

std::optional<std::string> QtUiHost::chooseSaveFile(const FileDialogOptions& options)
{
    QString path =
        QFileDialog::getSaveFileName(m_window, qs(options.title), qs(options.suggestedName), nameFilter(options));
    if (path.isEmpty())
        return std::nullopt;
    // Only a single allowed extension settles what to append: with "a", plan becomes plan.a and
    // plan.a stays. With several, the name is kept as the dialog returned it.
    if (options.allowedExtensions.size() == 1) {
        const QString suffix = QStringLiteral(".") + qs(options.allowedExtensions.front());
        if (!path.endsWith(suffix))
            path += suffix;
    }
    return path.toStdString();
}

std::optional<std::string> QtUiHost::chooseOpenFile(const FileDialogOptions& options)
{
    QString path = QFileDialog::getOpenFileName(m_window, qs(options.title), {}, nameFilter(options));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtUiHost::chooseFolder(const std::string& title)
{
    QString path = QFileDialog::getExistingDirectory(m_window, qs(title));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::string QtUiHost::clipboardText()
{
    return QApplication::clipboard()->text().toStdString();
}

void QtUiHost::setClipboardText(const std::string& text)
{
    QApplication::clipboard()->setText(qs(text));
}

void QtUiHost::setWindowTitle(const std::string& title)
{
    m_window->setWindowTitle(qs(title));
}

void QtUiHost::addRecentFile(const std::string& path)
{
    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("recentFiles")).toStringList();
    // Removed before it is put in front, so a path is listed once and a known file moves to the
    // top. An eleventh entry pushes out the oldest.
    recent.removeAll(qs(path));
    recent.prepend(qs(path));
    while (recent.size() > 10)
        recent.removeLast();
    settings.setValue(QStringLiteral("recentFiles"), recent);
}

// Nothing is returned: the controller, passed by reference, is what links the caller and the
// dialog. The other editors below work the same way.
void QtUiHost::runParamEditor(ParamEditController& editor)
{
    runParamEditorDialog(m_window, editor);
}

void QtUiHost::runHeaderEditor(HeaderEditorWindowController& editor)
{
    runHeaderEditorDialog(m_window, editor);
}

void QtUiHost::runPropertyEditor(PropertyWindowController& editor)
{
    runPropertyEditorDialog(m_window, editor);
}

}  // namespace vantor

namespace vantor {

void QtUiHost::revealFolder(const std::string& path)
{
    // fromLocalFile takes the text as a path, so a # or % in a folder's name is not read as URL
    // syntax; openUrl below parses its text as a URL.
    QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path)));
}

void QtUiHost::openUrl(const std::string& url)
{
    QDesktopServices::openUrl(QUrl(qs(url)));
}

}  // namespace vantor

namespace vantor {

void QtUiHost::runFieldWindow(FieldWindowController& window)
{
    runFieldWindowDialog(m_window, window);
}

}  // namespace vantor
