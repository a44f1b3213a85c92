#pragma once

#include <QMainWindow>
#include <memory>

#include "QEWindowController.h"
#include "QtUiHost.h"

namespace vantor {

// The one window of the application. It draws and forwards; the decisions live in
// QEWindowController.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QEWindowController& controller() { return *m_controller; }

private:
    QtUiHost m_host;
    std::unique_ptr<QEWindowController> m_controller;
};

}  // namespace vantor
