#pragma once

#include <QDialog>
#include <cstdint>

#include "ImportController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vantor {

// File > Import...: the file's name and detected format, the format, the project it goes into and
// smart mapping to choose, and what will be made before anything changes. Import accepts.
class ImportDialog final : public QDialog {
    Q_OBJECT
public:
    ImportDialog(ImportController& controller, QWidget* parent);
    ~ImportDialog() override;

private:
    void redraw();

    ImportController& m_controller;
    QLabel* m_source;
    QComboBox* m_format;
    QComboBox* m_target;
    QCheckBox* m_smart;
    QPlainTextEdit* m_summary;
    QPushButton* m_import;
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
