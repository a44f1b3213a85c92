/*
 * Three modal dialogs edit a parameter, a list of headers and a property, each drawing the state
 * of a controller that owns the data. What the user does goes from widget signals to the
 * controller; its change signal comes back to onChange(), which reads the state again and updates
 * the widgets without reporting that as user input. Each way of ending a dialog meets in
 * EditorDialog::done(), which calls the subclass's commit() or cancel() a single time. The run
 * functions build a dialog on the stack, block until it ends and then make sure that the
 * controller is closed as well.
 */
#include "EditorDialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "InspectorWidgets.h"

namespace vantor {

namespace {

// Dialog lives only for the length of this call, while the editor must outlive it, because it is
// asked again after exec() and the dialog's destructor disconnects from it. With a script the
// dialog drives itself, without one it waits for the user.
template <class Dialog, class Editor>
void runDialog(QWidget* parent, Editor& editor, const EditorScript& script)
{
    Dialog dialog(editor, parent);
    // The zero timer fires only inside the event loop of exec(), so the script meets a dialog that
    // is already shown. Capturing by reference holds because both objects stay alive until exec()
    // returns, and the dialog as context drops the call if it is destroyed first.
    if (script)
        QTimer::singleShot(0, &dialog, [&dialog, &script] {
            script(dialog);
            // A script may end the dialog itself, for instance by rejecting it. One that only
            // fills in fields leaves it visible, and without this accept() exec() would go on
            // waiting.
            if (dialog.isVisible())
                dialog.accept();
        });
    dialog.exec();
    // A window taken down some other way was closed: that commits.
    if (editor.isOpen())
        editor.windowShouldClose();
}

// The height is fixed from the font: with a line spacing of 16, three lines give 3 * 16 + 12 = 60
// pixels. Tab leaves the field instead of being typed into it, which the dialogs' tab order
// depends on.
QPlainTextEdit* textArea(const QString& objectName, int lines, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setTabChangesFocus(true);
    const int height = edit->fontMetrics().lineSpacing() * lines + 12;
    edit->setFixedHeight(height);
    return edit;
}

// Equal text is left alone because setPlainText() moves the cursor to the start and drops the undo
// history, which would disturb a user typing in this very field. The blocker keeps textChanged
// from sending the controller's own text back to it.
void setPlain(QPlainTextEdit* edit, const QString& text)
{
    if (edit->toPlainText() == text)
        return;
    const QSignalBlocker block(edit);
    edit->setPlainText(text);
}

// The same guard for a single line: setText() would move the cursor to the end and lose the
// selection, even when the text stays as it is.
void setLine(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    const QSignalBlocker block(edit);
    edit->setText(text);
}

}  // namespace

// Returns once the dialog has ended; there is no result value, so the caller finds the outcome in
// the editor.
void runParamEditorDialog(QWidget* parent, ParamEditController& editor, const EditorScript& script)
{
    runDialog<ParamEditDialog>(parent, editor, script);
}

void runHeaderEditorDialog(QWidget* parent, HeaderEditorWindowController& editor, const EditorScript& script)
{
    runDialog<HeaderEditorDialog>(parent, editor, script);
}

void runPropertyEditorDialog(QWidget* parent, PropertyWindowController& editor, const EditorScript& script)
{
    runDialog<PropertyEditorDialog>(parent, editor, script);
}

// ---------------------------------------------------------------- EditorDialog

EditorDialog::EditorDialog(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    // Ctrl+Enter commits from anywhere, also from the multi-line fields where Enter starts a line.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::accept);
}

// The box becomes a child of the dialog, but the caller still has to put it into a layout. With OK
// as the default button, Enter in a single-line field commits.
QDialogButtonBox* EditorDialog::addButtons(const QString& objectName)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(objectName);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

void EditorDialog::closeEvent(QCloseEvent* event)
{
    // Closing the window from its title bar commits, where a plain QDialog would reject. The event
    // is ignored because accept() hides the dialog itself by way of done().
    if (!m_finished) {
        event->ignore();
        accept();
        return;
    }
    QDialog::closeEvent(event);
}

// Buttons, Escape, Ctrl+Enter and the title bar all arrive here. The subclass hook runs before
// QDialog::done(), so the widgets are still shown and can hold the focus while it reads them.
void EditorDialog::done(int result)
{
    if (!m_finished) {
        // Set before the hook is called, so that a second done() or a close event arriving during
        // commit() or cancel() does not run a hook again.
        m_finished = true;
        if (result == QDialog::Accepted)
            commit();
        else
            cancel();
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------- ParamEditDialog

ParamEditDialog::ParamEditDialog(ParamEditController& editor, QWidget* parent) : EditorDialog(parent), m_editor(editor)
{
    setObjectName(QString::fromLatin1(editor.layoutName()));
    // Both layouts use the same form here; the title and the object name are what tells them
    // apart.
    setWindowTitle(editor.layout() == ParamEditController::Layout::Post ? tr("POST Data") : tr("Parameter"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("paramNameField"));
    form->addRow(tr("&Name"), m_name);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("paramKeyField"));
    form->addRow(tr("&Key"), m_key);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("paramTypeCombo"));
    // The items keep the order of typeNames(), since the controller is told a choice by its index
    // and gives the current one back as typeIndex().
    for (const auto& name : ParamEditController::typeNames())
        m_type->addItem(qs(name));
    form->addRow(tr("&Type"), m_type);
    m_value = textArea(QStringLiteral("paramValueField"), 3, this);
    form->addRow(tr("&Value"), m_value);
    auto* fileRow = new QHBoxLayout;
    m_file = textArea(QStringLiteral("paramFileField"), 2, this);
    m_file->setReadOnly(true);  // chosen with the button, never typed
    m_browse = new QPushButton(tr("&Choose..."), this);
    m_browse->setObjectName(QStringLiteral("paramBrowseButton"));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse, 0, Qt::AlignTop);
    auto* fileLabel = new QLabel(tr("&File"), this);
    // A label takes its Alt key to its buddy. The row holds a layout, for which the form sets
    // none, and the text field is read-only, so Alt+F is given to the button.
    fileLabel->setBuddy(m_browse);
    form->addRow(fileLabel, fileRow);
    m_comment = textArea(QStringLiteral("paramCommentField"), 2, this);
    form->addRow(tr("C&omment"), m_comment);
    layout->addLayout(form);
    layout->addWidget(addButtons(QStringLiteral("paramEditButtons")));
    setMinimumWidth(420);

    // textEdited reports typing only, not setText(). The end of editing, by Enter or by leaving
    // the field, is passed on separately.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { m_editor.nameTyped(ss(t)); });
    connect(m_name, &QLineEdit::editingFinished, this, [this] { m_editor.nameEditingEnded(ss(m_name->text())); });
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& t) { m_editor.keyTyped(ss(t)); });
    connect(m_key, &QLineEdit::editingFinished, this, [this] { m_editor.keyEditingEnded(ss(m_key->text())); });
    connect(m_type, &QComboBox::activated, this, [this](int index) { m_editor.comboBoxSelectionDidChange(index); });
    // QPlainTextEdit has no signal for typing alone: textChanged comes for program changes too,
    // which is why setPlain() blocks it.
    connect(m_value, &QPlainTextEdit::textChanged, this, [this] { m_editor.valueChanged(ss(m_value->toPlainText())); });
    connect(m_comment, &QPlainTextEdit::textChanged, this,
            [this] { m_editor.commentChanged(ss(m_comment->toPlainText())); });
    connect(m_browse, &QPushButton::clicked, this, [this] { m_editor.browserFileAction(); });
    // Connected once all the fields exist, because onChange() writes to them.
    m_connection = m_editor.changed().connect([this](const ParamEditChange& c) { onChange(c); });

    setTabOrder(m_name, m_key);
    setTabOrder(m_key, m_type);
    setTabOrder(m_type, m_value);
    // Tab goes from the value straight to the button, past the read-only file field.
    setTabOrder(m_value, m_browse);
    setTabOrder(m_browse, m_comment);
    // The change signal tells only of later changes, so the state at opening is fetched here.
    showFields();
    showEnabling();
    m_name->setFocus();
    m_name->selectAll();
}

// The connected lambda holds this dialog's pointer and the controller lives on, so a change sent
// after this point would otherwise reach a destroyed object.
ParamEditDialog::~ParamEditDialog()
{
    m_editor.changed().disconnect(m_connection);
}

void ParamEditDialog::onChange(const ParamEditChange& change)
{
    if (change.kind == ParamEditChange::Kind::Fields)
        showFields();
    else if (change.kind == ParamEditChange::Kind::Enabling)
        showEnabling();
}

void ParamEditDialog::showFields()
{
    setLine(m_name, qs(m_editor.nameText()));
    setLine(m_key, qs(m_editor.keyText()));
    {
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(m_editor.typeIndex());
    }
    setPlain(m_value, qs(m_editor.valueText()));
    setPlain(m_file, qs(m_editor.fileText()));
    setPlain(m_comment, qs(m_editor.commentText()));
}

void ParamEditDialog::showEnabling()
{
    m_value->setReadOnly(!m_editor.valueEditable());
    m_value->setEnabled(m_editor.valueEditable());
    m_browse->setEnabled(m_editor.browseEnabled());
    // The field is read-only in either case; this only greys it together with its button.
    m_file->setEnabled(m_editor.browseEnabled());
}

void ParamEditDialog::commit()
{
    // Name and key reach the controller through textEdited, which setText() does not emit, so text
    // put in by a script is handed over here. It has to happen before windowShouldClose(), which
    // commits. The value and the comment need no such step, as textChanged has already reported
    // them.
    m_editor.nameTyped(ss(m_name->text()));
    m_editor.keyTyped(ss(m_key->text()));
    m_editor.windowShouldClose();
}

void ParamEditDialog::cancel()
{
    m_editor.cancel();
}

// ---------------------------------------------------------------- HeaderEditorDialog

HeaderEditorDialog::HeaderEditorDialog(HeaderEditorWindowController& editor, QWidget* parent)
    : EditorDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("HeaderEditorWindowController"));
    setWindowTitle(tr("Headers"));
    auto* layout = new QVBoxLayout(this);
    // The table keeps no copy of the headers: these functions read the controller's list each time
    // a cell is drawn and write edits straight to it.
    ObjectTableModel::Source source;
    source.headers = {tr("Key"), tr("Value")};
    source.count = [this] { return m_editor.headers().size(); };
    source.text = [this](int row, int column) {
        const auto& headers = m_editor.headers();
        // With two headers, rows 0 and 1 are valid and row 2 gives an empty text instead of
        // reading past the end.
        if (row < 0 || static_cast<std::size_t>(row) >= headers.size())
            return QString();
        const auto& h = *headers[static_cast<std::size_t>(row)];
        return qs(column == 0 ? h.headerKey() : h.headerValue());
    };
    source.editable = [](int) { return true; };
    source.setText = [this](int row, int column, const QString& text) {
        m_editor.setCellText(
            static_cast<std::size_t>(row),
            column == 0 ? HeaderEditorWindowController::Column::Key : HeaderEditorWindowController::Column::Value,
            ss(text));
    };
    m_model = new ObjectTableModel(std::move(source), this);
    m_table = makeInspectorTable(QStringLiteral("headerTable"), m_model, this, false);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed);
    m_table->horizontalHeader()->setDefaultSectionSize(160);
    m_table->setMinimumHeight(180);
    layout->addWidget(m_table, 1);

    auto* row = new QHBoxLayout;
    auto* add = smallButton(QStringLiteral("icon_add"), QStringLiteral("addHeaderButton"), tr("Add Header"), this);
    m_remove =
        smallButton(QStringLiteral("icon_remove"), QStringLiteral("removeHeaderButton"), tr("Remove Header"), this);
    row->addWidget(add);
    row->addWidget(m_remove);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(addButtons(QStringLiteral("headerEditButtons")));
    setMinimumSize(420, 320);

    connect(add, &QToolButton::clicked, this, [this] { m_editor.addHeaderAction(); });
    connect(m_remove, &QToolButton::clicked, this, [this] { m_editor.removeHeaderAction(); });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // A selection made by onChange() came from the controller and is not reported back to it.
        if (m_following)
            return;
        const IndexSet rows = selectedRows(m_table);
        // The controller knows one selected row at most: the first one counts, and an empty
        // selection is passed as no row.
        m_editor.selectRow(rows.empty() ? std::nullopt : std::optional<std::size_t>(rows.front()));
    });
    m_connection = m_editor.changed().connect([this](const HeaderEditorChange& c) { onChange(c); });
    // Stays off until a Selection change names a row.
    m_remove->setEnabled(false);
}

HeaderEditorDialog::~HeaderEditorDialog()
{
    m_editor.changed().disconnect(m_connection);
}

void HeaderEditorDialog::onChange(const HeaderEditorChange& change)
{
    // A counter and not a flag, because changes can nest: if handling one makes the controller
    // send another, the count goes 1, 2, 1 and the selection handler stays quiet until the outer
    // one is done.
    ++m_following;
    switch (change.kind) {
        case HeaderEditorChange::Kind::Rows:
            m_model->apply(change.rows);
            break;
        case HeaderEditorChange::Kind::Values:
            m_model->refreshValues();
            break;
        case HeaderEditorChange::Kind::Selection: {
            const auto row = m_editor.selectedRow();
            selectRows(m_table, row ? IndexSet{*row} : IndexSet{});
            m_remove->setEnabled(row.has_value());
            break;
        }
        case HeaderEditorChange::Kind::EditCell:
            if (const auto row = m_editor.editRow()) {
                const QModelIndex index = m_model->index(static_cast<int>(*row), 0);
                // The focus is taken before the cell editor opens; taken afterwards, it would pull
                // the focus from the new editor and end the edit at once. Editing starts in column
                // 0, the key.
                m_table->setFocus();
                m_table->scrollTo(index);
                m_table->setCurrentIndex(index);
                m_table->edit(index);
            }
            break;
        case HeaderEditorChange::Kind::Closed:
            break;
    }
    --m_following;
}

void HeaderEditorDialog::commit()
{
    // A cell still being edited keeps what was typed: taking the focus from its editor makes
    // the table store the text.
    m_table->setFocus();
    // Comes last, since the text stored by the table travels through setCellText() and must arrive
    // before the controller closes.
    m_editor.windowShouldClose();
}

void HeaderEditorDialog::cancel()
{
    m_editor.cancel();
}

// ---------------------------------------------------------------- PropertyEditorDialog

PropertyEditorDialog::PropertyEditorDialog(PropertyWindowController& editor, QWidget* parent)
    : EditorDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("PropertyWindowController"));
    setWindowTitle(tr("Property"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("propertyNameField"));
    form->addRow(tr("&Name"), m_name);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("propertyKeyField"));
    form->addRow(tr("&Variable"), m_key);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("propertyTypeCombo"));
    for (const auto& name : PropertyWindowController::typeNames())
        m_type->addItem(qs(name));
    form->addRow(tr("&Type"), m_type);
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("propertyClassCombo"));
    form->addRow(tr("&Class"), m_class);
    m_default = new QLineEdit(this);
    m_default->setObjectName(QStringLiteral("propertyDefaultField"));
    form->addRow(tr("&Default"), m_default);
    m_comment = textArea(QStringLiteral("propertyCommentField"), 2, this);
    form->addRow(tr("C&omment"), m_comment);
    layout->addLayout(form);
    layout->addWidget(addButtons(QStringLiteral("propertyEditButtons")));
    setMinimumWidth(380);

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { m_editor.nameTyped(ss(t)); });
    connect(m_name, &QLineEdit::editingFinished, this, [this] { m_editor.nameEditingEnded(ss(m_name->text())); });
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& t) { m_editor.keyTyped(ss(t)); });
    connect(m_key, &QLineEdit::editingFinished, this, [this] { m_editor.keyEditingEnded(ss(m_key->text())); });
    connect(m_type, &QComboBox::activated, this, [this](int index) { m_editor.typeSelected(index); });
    // A class is reported by its name, not its index as the type is, because showClasses()
    // rebuilds this list and an index would not keep its meaning.
    connect(m_class, &QComboBox::activated, this,
            [this](int index) { m_editor.classSelected(ss(m_class->itemText(index))); });
    connect(m_default, &QLineEdit::textEdited, this, [this](const QString& t) { m_editor.defaultChanged(ss(t)); });
    connect(m_comment, &QPlainTextEdit::textChanged, this,
            [this] { m_editor.commentChanged(ss(m_comment->toPlainText())); });
    m_connection = m_editor.changed().connect([this](const PropertyEditChange& c) { onChange(c); });

    setTabOrder(m_name, m_key);
    setTabOrder(m_key, m_type);
    setTabOrder(m_type, m_class);
    setTabOrder(m_class, m_default);
    setTabOrder(m_default, m_comment);
    // The order matters little to the text fields, but the class combo is still empty here, so
    // showFields() can select nothing in it; showClasses() then fills it and selects the current
    // class.
    showFields();
    showClasses();
    m_name->setFocus();
    // A new property's name is replaced as soon as the user types.
    if (m_editor.firstEdit())
        m_name->selectAll();
}

PropertyEditorDialog::~PropertyEditorDialog()
{
    m_editor.changed().disconnect(m_connection);
}

void PropertyEditorDialog::onChange(const PropertyEditChange& change)
{
    if (change.kind == PropertyEditChange::Kind::Fields)
        showFields();
    else if (change.kind == PropertyEditChange::Kind::Classes)
        showClasses();
}

void PropertyEditorDialog::showFields()
{
    setLine(m_name, qs(m_editor.nameText()));
    setLine(m_key, qs(m_editor.keyText()));
    setLine(m_default, qs(m_editor.defaultText()));
    setPlain(m_comment, qs(m_editor.commentText()));
    {
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(m_editor.typeIndex());
    }
    const QSignalBlocker block(m_class);
    // findText() gives -1 for a name that is not in the list, which leaves the combo without a
    // choice: with Order and Item listed, Item selects index 1 and Invoice selects nothing.
    m_class->setCurrentIndex(m_class->findText(qs(m_editor.classText())));
}

void PropertyEditorDialog::showClasses()
{
    // Held to the end of the function, so that emptying and refilling the list sends out no
    // passing selections.
    const QSignalBlocker block(m_class);
    m_class->clear();
    for (const auto& name : m_editor.classNames())
        m_class->addItem(qs(name));
    m_class->setEnabled(m_editor.classComboEnabled());
    // Adding to an empty combo makes its first item current, so the class has to be selected again
    // after the filling, even when that means no choice.
    m_class->setCurrentIndex(m_class->findText(qs(m_editor.classText())));
}

void PropertyEditorDialog::commit()
{
    // Hands over text that was set without typing, as in ParamEditDialog::commit(), before the
    // controller closes.
    m_editor.nameTyped(ss(m_name->text()));
    m_editor.keyTyped(ss(m_key->text()));
    m_editor.windowShouldClose();
}

void PropertyEditorDialog::cancel()
{
    m_editor.cancel();
}

}  // namespace vantor
