#pragma once

#include "model/QEVariable.h"

namespace vantor {

class QEProject;

// A named set of variables of a project (dev, staging, production, ...). The project selects
// one of its environments, or none, for its requests.
class QEEnvironment final : public QEObject {
public:
    QEEnvironment() : QEObject(ObjectKind::Environment) {}
    ~QEEnvironment() override;
    std::string_view className() const override { return "QEEnvironment"; }
    // Every element of "variables" that is an object becomes a variable, in order; names are
    // kept as the file has them, repeated ones included (duplicateVariableProblems tells).
    static std::shared_ptr<QEEnvironment> fromDict(const JsonValue& dict);

    QEProject* project() const { return m_project; }
    void setProject(QEProject* project) { m_project = project; }
    const VariableList& variables() const { return m_variables; }
    // Appends without undo or notification (for environments being built).
    void appendVariable(std::shared_ptr<QEVariable> variable);

    // The first variable of that name (the one ${name} stands for), or null.
    std::shared_ptr<QEVariable> variableNamed(std::string_view name) const;
    // Whether a variable other than `except` has the name.
    bool variableNameExists(std::string_view name, const QEVariable* except = nullptr) const;
    // A new variable (not inserted) named uniquely from "VARIABLE", with an empty value.
    std::shared_ptr<QEVariable> defaultVariable() const;

    // Undoable insertion and removal by the convention of every container (names made unique
    // against the environment's variables); each posts EnvironmentVariablesChangedNotification.
    void insertVariables(const VariableList& variables);
    void removeVariables(const VariableList& variables);

    // "Environment 'dev' defines 'TOKEN' twice" for every name that more than one variable
    // has ("... 3 times" and so on), in the order the names first appear.
    std::vector<std::string> duplicateVariableProblems() const;

    JsonValue toDict() const override;
    // "name" is refused when empty or when another environment of the project has it.
    std::optional<EditRefusal> setValue(const std::string& value, const std::string& key) override;

    // A copy with copies of every variable (secret values included), in no project.
    std::shared_ptr<QEEnvironment> copy() const;

private:
    QEProject* m_project = nullptr;
    VariableList m_variables;
};

using EnvironmentList = std::vector<std::shared_ptr<QEEnvironment>>;

}  // namespace vantor
