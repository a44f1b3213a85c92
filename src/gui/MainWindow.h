#pragma once

#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "QEWindowController.h"
#include "QtUiHost.h"

namespace vantor {

// The one window of the application. It draws and forwards; the decisions live in
// QEWindowController.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `openPath`: a workspace file handed over at start.
    explicit MainWindow(const std::optional<std::string>& openPath = std::nullopt, QWidget* parent = nullptr);
    ~MainWindow() override;

    QEWindowController& controller() { return *m_controller; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();

    QtUiHost m_host;
    std::unique_ptr<QEWindowController> m_controller;
    QTimer m_autoSaveTimer;
};

}  // namespace vantor
