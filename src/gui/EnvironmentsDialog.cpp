/*
 * Shows the controller's environments and the variables of the edited one in two tables whose
 * models read and write straight through callbacks. An edit or click goes to the controller, and
 * what changed comes back through its changed() signal to onChange, which updates the tables.
 * Which environment is being edited is the controller's state; the selection on the left only
 * mirrors it. While the dialog moves selections or the check box itself, m_following keeps the
 * handlers from taking that for the user's doing.
 */
#include "EnvironmentsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "InspectorWidgets.h"
#include "QtText.h"

namespace vantor {

EnvironmentsDialog::EnvironmentsDialog(EnvironmentsController& controller, QWidget* parent)
    : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("EnvironmentsDialog"));
    setWindowTitle(tr("Environments"));

    ObjectTableModel::Source environments;
    environments.headers = {tr("Environment")};
    environments.count = [this] { return m_controller.environments().size(); };
    environments.text = [this](int row, int) {
        const auto& list = m_controller.environments();
        // Out of range rows give an empty text, so with two environments a request for row 2 never
        // reaches the list.
        return row >= 0 && static_cast<std::size_t>(row) < list.size() ? qs(list[static_cast<std::size_t>(row)]->name())
                                                                       : QString();
    };
    environments.editable = [](int) { return true; };
    environments.setText = [this](int row, int, const QString& text) {
        refuse(m_controller.renameEnvironment(static_cast<std::size_t>(row), ss(text)));
    };
    m_environmentsModel = new ObjectTableModel(std::move(environments), this);
    m_environments = makeInspectorTable(QStringLiteral("environmentsTable"), m_environmentsModel, this, false);

    ObjectTableModel::Source variables;
    variables.headers = {tr("Variable"), tr("Value"), tr("Secret")};
    variables.count = [this] { return m_controller.variableCount(); };
    variables.text = [this](int row, int column) {
        return qs(m_controller.variableText(static_cast<std::size_t>(row),
                                            static_cast<EnvironmentsController::Column>(column)));
    };
    // Name (0) and value (1) are edited in the cell; the secret column (2) is changed through the
    // check box below the table.
    variables.editable = [](int column) { return column < 2; };
    variables.setText = [this](int row, int column, const QString& text) {
        refuse(m_controller.setVariableText(static_cast<std::size_t>(row),
                                            static_cast<EnvironmentsController::Column>(column), ss(text)));
    };
    m_variablesModel = new ObjectTableModel(std::move(variables), this);
    m_variables = makeInspectorTable(QStringLiteral("variablesTable"), m_variablesModel, this, true);
    fitColumns(m_variables);
    for (QTableView* table : {m_environments, m_variables})
        table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);

    auto* addEnvironment =
        smallButton(QStringLiteral("icon_add"), QStringLiteral("addEnvironmentButton"), tr("Add Environment"), this);
    auto* removeEnvironment = smallButton(QStringLiteral("icon_remove"), QStringLiteral("removeEnvironmentButton"),
                                          tr("Remove Environment"), this);
    auto* addVariable =
        smallButton(QStringLiteral("icon_add"), QStringLiteral("addVariableButton"), tr("Add Variable"), this);
    auto* removeVariable =
        smallButton(QStringLiteral("icon_remove"), QStringLiteral("removeVariableButton"), tr("Remove Variable"), this);
    m_secret = new QCheckBox(tr("Secret (kept in the keyring, never in the file)"), this);
    m_secret->setObjectName(QStringLiteral("variableSecretCheck"));
    m_title = new QLabel(this);

    auto* left = new QVBoxLayout;
    left->addWidget(m_environments, 1);
    auto* leftButtons = new QHBoxLayout;
    leftButtons->addWidget(addEnvironment);
    leftButtons->addWidget(removeEnvironment);
    leftButtons->addStretch(1);
    left->addLayout(leftButtons);
    auto* right = new QVBoxLayout;
    right->addWidget(m_title);
    right->addWidget(m_variables, 1);
    auto* rightButtons = new QHBoxLayout;
    rightButtons->addWidget(addVariable);
    rightButtons->addWidget(removeVariable);
    rightButtons->addWidget(m_secret);
    rightButtons->addStretch(1);
    right->addLayout(rightButtons);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("environmentsButtons"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);
    setMinimumSize(640, 360);

    // Close has the reject role, so the box reports it as rejected. Nothing is lost by that, since
    // the edits were made as they were entered.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(addEnvironment, &QToolButton::clicked, this, [this] { m_controller.addEnvironment(); });
    connect(removeEnvironment, &QToolButton::clicked, this, [this] { m_controller.removeEnvironment(); });
    connect(addVariable, &QToolButton::clicked, this, [this] { m_controller.addVariable(); });
    connect(removeVariable, &QToolButton::clicked, this,
            [this] { m_controller.removeVariables(selectedRows(m_variables)); });
    connect(m_secret, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when the selection handler below sets the box to match a row; only a
        // click by the user may write to the variables.
        if (m_following)
            return;
        for (std::size_t row : selectedRows(m_variables))
            m_controller.setVariableSecret(row, on);
    });
    // Setting another model on a view gives it a new selection model and would lose this
    // connection, so the models are kept for the dialog's life and only updated.
    connect(m_environments->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_following)
            return;
        const IndexSet rows = selectedRows(m_environments);
        // With no row selected the controller is told that no environment is edited; with several,
        // the first one counts.
        m_controller.editEnvironment(rows.empty() ? std::nullopt : std::optional<std::size_t>(rows.front()));
    });
    connect(m_variables->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The box shows the state of the first selected row. Without the guard, selecting a secret
        // row together with a plain one would check the box, fire toggled and make the plain one
        // secret too.
        Following following(m_following);
        const IndexSet rows = selectedRows(m_variables);
        m_secret->setEnabled(!rows.empty());
        m_secret->setChecked(!rows.empty() &&
                             m_controller.variableText(rows.front(), EnvironmentsController::Column::Secret) != "");
    });
    m_connection = m_controller.changed().connect([this](const EnvironmentsChange& c) { onChange(c); });
    // No variable is selected yet, and the selection handler enables the box once one is.
    m_secret->setEnabled(false);
    // The controller may already have an edited environment when the dialog opens, so its row and
    // title are shown without waiting for a change.
    showEdited();
}

EnvironmentsDialog::~EnvironmentsDialog()
{
    // The slot captures this dialog, while the controller is only referred to and can outlive it;
    // a later change would otherwise call into a destroyed object.
    m_controller.changed().disconnect(m_connection);
}

void EnvironmentsDialog::refuse(const std::optional<EditRefusal>& refusal)
{
    // An edit that was accepted returns no refusal, and then nothing is shown.
    if (refusal)
        m_controller.host().runAlert(Alert::notice(refusal->message));
}

void EnvironmentsDialog::showEdited()
{
    // onChange already holds a guard when it calls this, but the constructor does not. Unguarded,
    // selecting the row would send the controller an editEnvironment for the row it has just
    // reported.
    Following following(m_following);
    const auto edited = m_controller.editedRow();
    selectRows(m_environments, edited ? IndexSet{*edited} : IndexSet{});
    m_title->setText(edited ? tr("Variables of %1").arg(qs(m_controller.environments()[*edited]->name()))
                            : tr("Add an environment to give it variables."));
}

void EnvironmentsDialog::onChange(const EnvironmentsChange& change)
{
    // Applying rows to a model can move the view's selection, which must not reach the controller
    // as a choice of another environment while its change is still being handled.
    Following following(m_following);
    switch (change.kind) {
        case EnvironmentsChange::Kind::Project:
            m_environmentsModel->apply(RowChange::reset());
            m_variablesModel->apply(RowChange::reset());
            // Comes after the resets, since a row can be selected only once the table has it.
            showEdited();
            break;
        case EnvironmentsChange::Kind::Environments:
            m_environmentsModel->apply(change.rows);
            break;
        case EnvironmentsChange::Kind::Variables:
            m_variablesModel->apply(change.rows);
            showEdited();
            break;
        case EnvironmentsChange::Kind::Values:
            m_environmentsModel->refreshValues();
            m_variablesModel->refreshValues();
            // A renamed environment changes the title over the variables as well as its cell.
            showEdited();
            break;
        // Nothing in this dialog is drawn from the choices.
        case EnvironmentsChange::Kind::Choices:
            break;
    }
}

}  // namespace vantor
