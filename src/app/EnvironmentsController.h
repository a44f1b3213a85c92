#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RowChange.h"
#include "ViewController.h"
#include "model/QEProject.h"

namespace vantor {

struct EnvironmentsChange {
    enum class Kind {
        Project,       // another project (or none): everything
        Choices,       // the toolbar's list of environments or its choice
        Environments,  // rows of the environments table came or went
        Variables,     // rows of the variables table came or went (or another environment is edited)
        Values,        // the texts of any row may have changed
    };
    Kind kind;
    RowChange rows = {};
};

// The environments of the project in view: the toolbar's choice of the one its requests use
// ("No Environment" or one by name), and the editor: the environments (added, renamed, removed)
// and the variables of the one being edited (name, value, secret). Every edit goes through the
// model, so undo covers it; a secret's value is shown masked.
class EnvironmentsController final : public ViewController<EnvironmentsChange> {
public:
    static constexpr const char* kNoEnvironment = "No Environment";
    enum class Column { Name, Value, Secret };

    explicit EnvironmentsController(UiHost& host);

    // The project whose environments are shown (the navigator's current project), or none.
    void setProject(std::shared_ptr<QEProject> project);
    const std::shared_ptr<QEProject>& project() const { return m_project; }

    // ---- The toolbar's choice
    // "No Environment", then every environment's name.
    std::vector<std::string> choices() const;
    // The row of the selected environment in choices() (0: none).
    std::size_t chosen() const;
    void choose(std::size_t index);

    // ---- The editor
    const EnvironmentList& environments() const;
    // The environment whose variables are shown; none when the project has none.
    std::optional<std::size_t> editedRow() const { return m_edited; }
    void editEnvironment(std::optional<std::size_t> row);
    void addEnvironment();
    void removeEnvironment();
    // Renames the environment in that row; a refusal (empty, taken) comes back, the name kept.
    std::optional<EditRefusal> renameEnvironment(std::size_t row, const std::string& name);

    std::size_t variableCount() const;
    // A cell: the name, the value ("••••" for a secret), "Secret" or "".
    std::string variableText(std::size_t row, Column column) const;
    void addVariable();
    void removeVariables(const IndexSet& rows);
    std::optional<EditRefusal> setVariableText(std::size_t row, Column column, const std::string& text);
    void setVariableSecret(std::size_t row, bool secret);

private:
    std::shared_ptr<QEEnvironment> edited() const;
    void refreshEdited();

    std::shared_ptr<QEProject> m_project;
    std::optional<std::size_t> m_edited;
};

}  // namespace vantor
