#include "QtUiHost.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QWidget>

namespace vantor {

namespace {

QString q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString nameFilter(const FileDialogOptions& options)
{
    if (options.allowedExtensions.empty())
        return {};
    QStringList patterns;
    for (const auto& ext : options.allowedExtensions)
        patterns << QStringLiteral("*.") + q(ext);
    return QStringLiteral("Vantor workspace (%1)").arg(patterns.join(' '));
}

}  // namespace

int QtUiHost::runAlert(const Alert& alert)
{
    QMessageBox box(m_window);
    box.setText(q(alert.message));
    if (!alert.informativeText.empty())
        box.setInformativeText(q(alert.informativeText));
    std::vector<std::string> buttons = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    std::vector<QAbstractButton*> made;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        made.push_back(box.addButton(q(buttons[i]), role));
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(made.front()));
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return static_cast<int>(i);
    return static_cast<int>(made.size()) - 1;
}

std::optional<std::string> QtUiHost::chooseSaveFile(const FileDialogOptions& options)
{
    QString path = QFileDialog::getSaveFileName(m_window, q(options.title), q(options.suggestedName), nameFilter(options));
    if (path.isEmpty())
        return std::nullopt;
    if (options.allowedExtensions.size() == 1) {
        const QString suffix = QStringLiteral(".") + q(options.allowedExtensions.front());
        if (!path.endsWith(suffix))
            path += suffix;
    }
    return path.toStdString();
}

std::optional<std::string> QtUiHost::chooseOpenFile(const FileDialogOptions& options)
{
    QString path = QFileDialog::getOpenFileName(m_window, q(options.title), {}, nameFilter(options));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtUiHost::chooseFolder(const std::string& title)
{
    QString path = QFileDialog::getExistingDirectory(m_window, q(title));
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
    QApplication::clipboard()->setText(q(text));
}

void QtUiHost::setWindowTitle(const std::string& title)
{
    m_window->setWindowTitle(q(title));
}

void QtUiHost::addRecentFile(const std::string& path)
{
    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("recentFiles")).toStringList();
    recent.removeAll(q(path));
    recent.prepend(q(path));
    while (recent.size() > 10)
        recent.removeLast();
    settings.setValue(QStringLiteral("recentFiles"), recent);
}

}  // namespace vantor
