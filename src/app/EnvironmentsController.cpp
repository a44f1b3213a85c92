/*
 * Backs an editor for a project's environments and their variables, together with the chooser of
 * the selected environment. Edits go straight to the model objects; the observers set up in the
 * constructor turn the model's notifications into EnvironmentsChange values for the view. The
 * environment being edited is kept as a row number in m_edited and is separate from the project's
 * selected one, which only sets the starting row in setProject. Lookups go through environments()
 * and edited(), which cope with a missing project or a stale row.
 */
#include "EnvironmentsController.h"

#include "model/QEEnvironment.h"
#include "model/QEVariable.h"
#include "model/Variables.h"

namespace vantor {

EnvironmentsController::EnvironmentsController(UiHost& host) : ViewController(host)
{
    observe<ProjectEnvironmentsChangedNotification>([this](const auto& n) {
        if (!m_project || n.project != m_project)
            return;
        // An insert moves editing to the first inserted row. If the edited row no longer yields an
        // environment, the old number is clamped to the list: with m_edited 3 and three
        // environments left, min(3, 2) gives row 2. An empty list leaves nothing edited, and is
        // tested first because size() - 1 would wrap around.
        const auto before = edited();
        // The row change goes out before editing moves, so the view hears of the new rows before
        // it is told to reload the variables.
        notifyChanged({EnvironmentsChange::Kind::Environments, RowChange::of(n.operation, n.indexSet)});
        notifyChanged({EnvironmentsChange::Kind::Choices});
        // A new environment is the one edited next; a removed one leaves its place to a neighbour.
        if (n.operation == ChangeOperation::Insert && !n.indexSet.empty())
            editEnvironment(n.indexSet.front());
        else if (!before || !m_project->environmentNamed(before->name()))
            editEnvironment(environments().empty() ? std::nullopt
                                                   : std::optional<std::size_t>(
                                                         std::min(m_edited.value_or(0), environments().size() - 1)));
        else
            refreshEdited();
    });
    observe<ProjectEnvironmentSelectionChangedNotification>([this](const auto& n) {
        if (m_project && n.project == m_project)
            notifyChanged({EnvironmentsChange::Kind::Choices});
    });
    observe<EnvironmentVariablesChangedNotification>([this](const auto& n) {
        if (n.environment && n.environment == edited())
            notifyChanged({EnvironmentsChange::Kind::Variables, RowChange::of(n.operation, n.indexSet)});
    });
    observe<ObjectValueChangedNotification>([this](const auto& n) {
        if (!m_project)
            return;
        // The notification carries only a class name, not the object, so a change to any
        // environment refreshes the chooser's titles, and a change to any environment or variable
        // refreshes the shown values.
        if (n.className == "QEEnvironment")
            notifyChanged({EnvironmentsChange::Kind::Choices});
        if (n.className == "QEEnvironment" || n.className == "QEVariable")
            notifyChanged({EnvironmentsChange::Kind::Values});
    });
}

void EnvironmentsController::setProject(std::shared_ptr<QEProject> project)
{
    if (project == m_project)
        return;
    m_project = std::move(project);
    m_edited.reset();
    if (m_project && !m_project->environments().empty()) {
        // The selected environment is the one to edit first.
        m_edited = 0;
        const auto& list = m_project->environments();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == m_project->selectedEnvironment())
                m_edited = i;
    }
    notifyChanged({EnvironmentsChange::Kind::Project});
}

std::vector<std::string> EnvironmentsController::choices() const
{
    // Entry 0 stands for no environment, so the environment at list row i is entry i + 1; chosen()
    // and choose() use the same shift.
    std::vector<std::string> out{kNoEnvironment};
    for (const auto& e : environments())
        out.push_back(e->name());
    return out;
}

std::size_t EnvironmentsController::chosen() const
{
    if (!m_project || !m_project->selectedEnvironment())
        return 0;
    const auto& list = environments();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == m_project->selectedEnvironment())
            return i + 1;
    return 0;
}

void EnvironmentsController::choose(std::size_t index)
{
    // Choosing the current entry again does nothing, so the project is not asked to select what it
    // already has.
    if (!m_project || index == chosen())
        return;
    const auto& list = environments();
    // Entry 2 selects list[1]; entry 0 and an index past the end both clear the selection.
    m_project->selectEnvironment(index == 0 || index > list.size() ? nullptr : list[index - 1]);
}

const EnvironmentList& EnvironmentsController::environments() const
{
    // A shared empty list lets this return a reference without a project, so callers can loop or
    // take the size with no null check.
    static const EnvironmentList none;
    return m_project ? m_project->environments() : none;
}

std::shared_ptr<QEEnvironment> EnvironmentsController::edited() const
{
    const auto& list = environments();
    // The bounds check matters because the list can shrink before the observer has adjusted
    // m_edited.
    return m_edited && *m_edited < list.size() ? list[*m_edited] : nullptr;
}

void EnvironmentsController::editEnvironment(std::optional<std::size_t> row)
{
    // A row past the end means that nothing is edited. The same row number is not skipped, since
    // after a list change it may stand for another environment.
    if (row && *row >= environments().size())
        row.reset();
    m_edited = row;
    refreshEdited();
}

void EnvironmentsController::refreshEdited()
{
    // A full reset, because the rows may now belong to a different environment and no insert or
    // remove could describe that.
    notifyChanged({EnvironmentsChange::Kind::Variables, RowChange::reset()});
}

void EnvironmentsController::addEnvironment()
{
    if (!m_project)
        return;
    auto environment = m_project->defaultEnvironment();
    // The current size as row index places the new environment last. Moving editing to it is left
    // to the observer of ProjectEnvironmentsChangedNotification.
    environment->setRowIndex(static_cast<std::int64_t>(environments().size()));
    m_project->insertEnvironments({environment});
}

void EnvironmentsController::removeEnvironment()
{
    // A non-null edited() implies a project, as without one the list is empty.
    if (auto environment = edited())
        m_project->removeEnvironments({environment});
}

std::optional<EditRefusal> EnvironmentsController::renameEnvironment(std::size_t row, const std::string& name)
{
    const auto& list = environments();
    if (row >= list.size())
        return std::nullopt;
    // The result is the model's refusal, if it has one; nullopt also comes back for a row out of
    // range, where nothing was changed.
    return list[row]->setValue(name, "name");
}

std::size_t EnvironmentsController::variableCount() const
{
    const auto environment = edited();
    return environment ? environment->variables().size() : 0;
}

std::string EnvironmentsController::variableText(std::size_t row, Column column) const
{
    const auto environment = edited();
    if (!environment || row >= environment->variables().size())
        return {};
    const QEVariable& v = *environment->variables()[row];
    switch (column) {
        case Column::Name:
            return v.name();
        case Column::Value:
            // Only a secret with a value is masked, so an empty secret still shows as empty.
            return v.isSecret() && !v.value().empty() ? std::string(kMaskedSecret) : v.value();
        case Column::Secret:
            return v.isSecret() ? "Secret" : "";
    }
    return {};
}

void EnvironmentsController::addVariable()
{
    const auto environment = edited();
    if (!environment)
        return;
    auto variable = environment->defaultVariable();
    variable->setRowIndex(static_cast<std::int64_t>(environment->variables().size()));
    environment->insertVariables({variable});
}

void EnvironmentsController::removeVariables(const IndexSet& rows)
{
    const auto environment = edited();
    if (!environment)
        return;
    // The variables are gathered before any is removed, because removal shifts the rows: with rows
    // 0 and 2, taking out row 0 first would turn row 2 into row 1. Rows past the end are skipped.
    VariableList chosen;
    for (std::size_t row : rows)
        if (row < environment->variables().size())
            chosen.push_back(environment->variables()[row]);
    if (!chosen.empty())
        environment->removeVariables(chosen);
}

std::optional<EditRefusal> EnvironmentsController::setVariableText(std::size_t row, Column column,
                                                                   const std::string& text)
{
    const auto environment = edited();
    if (!environment || row >= environment->variables().size())
        return std::nullopt;
    QEVariable& v = *environment->variables()[row];
    switch (column) {
        case Column::Name:
            return v.setValue(text, "name");
        case Column::Value:
            // The masked text of a secret, handed back unchanged, is no new value.
            if (v.isSecret() && text == kMaskedSecret)
                return std::nullopt;
            return v.setValue(text, "value");
        case Column::Secret:
            // The secret flag is not edited as text; setVariableSecret() changes it.
            break;
    }
    return std::nullopt;
}

void EnvironmentsController::setVariableSecret(std::size_t row, bool secret)
{
    const auto environment = edited();
    if (!environment || row >= environment->variables().size())
        return;
    QEVariable& v = *environment->variables()[row];
    // The flag is written through the keyed setter as "1" or "0", and only when it really changes.
    if (v.isSecret() != secret)
        v.setValue(secret ? "1" : "0", "secret");
}

}  // namespace vantor
