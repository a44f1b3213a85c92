#pragma once

#include <QDialog>
#include <functional>

#include "HeaderEditorWindowController.h"
#include "ParamEditController.h"
#include "PropertyWindowController.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace vantor {

class ObjectTableModel;

// What a test does in an editor's window once it shows; the window is committed afterwards if
// the script left it open.
using EditorScript = std::function<void(QDialog&)>;

// The modal editors on screen. Enter commits (OK), Escape cancels, closing the window commits.
void runParamEditorDialog(QWidget* parent, ParamEditController& editor, const EditorScript& script = {});
void runHeaderEditorDialog(QWidget* parent, HeaderEditorWindowController& editor, const EditorScript& script = {});
void runPropertyEditorDialog(QWidget* parent, PropertyWindowController& editor, const EditorScript& script = {});

// A dialog whose OK commits and whose Cancel or Escape cancels its editor; closing the window
// commits (the way the editors have always worked).
class EditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit EditorDialog(QWidget* parent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    virtual void commit() = 0;
    virtual void cancel() = 0;
    QDialogButtonBox* addButtons(const QString& objectName);

private:
    bool m_finished = false;
};

class ParamEditDialog final : public EditorDialog {
    Q_OBJECT
public:
    ParamEditDialog(ParamEditController& editor, QWidget* parent);
    ~ParamEditDialog() override;

protected:
    void commit() override;
    void cancel() override;

private:
    void onChange(const ParamEditChange& change);
    void showFields();
    void showEnabling();

    ParamEditController& m_editor;
    QLineEdit* m_name;
    QLineEdit* m_key;
    QComboBox* m_type;
    QPlainTextEdit* m_value;
    QPlainTextEdit* m_file;
    QPushButton* m_browse;
    QPlainTextEdit* m_comment;
    std::uint64_t m_connection = 0;
};

class HeaderEditorDialog final : public EditorDialog {
    Q_OBJECT
public:
    HeaderEditorDialog(HeaderEditorWindowController& editor, QWidget* parent);
    ~HeaderEditorDialog() override;
    QTableView* table() const { return m_table; }
    ObjectTableModel* model() const { return m_model; }

protected:
    void commit() override;
    void cancel() override;

private:
    void onChange(const HeaderEditorChange& change);

    HeaderEditorWindowController& m_editor;
    ObjectTableModel* m_model;
    QTableView* m_table;
    QToolButton* m_remove;
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

class PropertyEditorDialog final : public EditorDialog {
    Q_OBJECT
public:
    PropertyEditorDialog(PropertyWindowController& editor, QWidget* parent);
    ~PropertyEditorDialog() override;

protected:
    void commit() override;
    void cancel() override;

private:
    void onChange(const PropertyEditChange& change);
    void showFields();
    void showClasses();

    PropertyWindowController& m_editor;
    QLineEdit* m_name;
    QLineEdit* m_key;
    QComboBox* m_type;
    QComboBox* m_class;
    QLineEdit* m_default;
    QPlainTextEdit* m_comment;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
