#pragma once

#include <QDialog>

#include "ExportSettingController.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace vantor {

// The export dialog: a project, its Apis and Beans, the platforms and a folder. The widget only
// draws ExportSettingController's state and forwards the user's clicks to it.
class ExportDialog final : public QDialog {
    Q_OBJECT
public:
    ExportDialog(ExportSettingController& controller, QWidget* parent = nullptr);
    ~ExportDialog() override;

private:
    void redraw(const ExportSettingChange& change);
    void fillLists();
    void showSelection();

    ExportSettingController& m_controller;
    ChangeSignal<ExportSettingChange>::Connection m_connection;
    // Set while the dialog shows the controller's state, so the echoes of its own changes are
    // not taken for the user's.
    bool m_applying = false;
    QComboBox* m_projectCombo;
    QListWidget* m_apisTable;
    QListWidget* m_beansTable;
    QCheckBox* m_allApiCheck;
    QCheckBox* m_allBeanCheck;
    QCheckBox* m_iosCheck;
    QCheckBox* m_androidCheck;
    QLineEdit* m_pathField;
};

}  // namespace vantor
