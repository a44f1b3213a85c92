/*
 * Keeps an environment's variables in order and looks them up, edits them and converts them to and
 * from JSON. Loading and copying use appendVariable, which accepts repeated names, while
 * insertVariables and removeVariables use the collection helpers with undo and a notification.
 * Repeats can therefore exist in loaded data; variableNamed then settles on the first, and
 * duplicateVariableProblems reports them. Variables hold a raw pointer back to their environment,
 * which is set on adding and cleared by the destructor.
 */
#include "model/QEEnvironment.h"

#include <map>

#include "model/ChildCollection.h"
#include "model/DictRead.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"

namespace vantor {

// The comparison leaves a variable alone if its back pointer has since been set to another
// environment.
QEEnvironment::~QEEnvironment()
{
    // Variables that outlive the environment (held by undo records) must not point at it.
    for (auto& v : m_variables)
        if (v->environment() == this)
            v->setEnvironment(nullptr);
}

std::shared_ptr<QEEnvironment> QEEnvironment::fromDict(const JsonValue& dict)
{
    auto environment = std::make_shared<QEEnvironment>();
    environment->readBaseDict(dict);
    if (const JsonValue* variables = dictArray(dict, "variables")) {
        std::int64_t i = 0;
        for (const JsonValue& v : variables->elements()) {
            if (!v.isObject())
                continue;
            auto variable = QEVariable::fromDict(v);
            // The counter advances only for elements that are kept, so an object, a number and
            // another object yield rows 0 and 1 without a gap.
            variable->setRowIndex(i++);
            environment->appendVariable(std::move(variable));
        }
    }
    return environment;
}

// The name is not checked and the row index is left as it is, so callers that need row numbers set
// them first, as fromDict does.
void QEEnvironment::appendVariable(std::shared_ptr<QEVariable> variable)
{
    variable->setEnvironment(this);
    m_variables.push_back(std::move(variable));
}

// A linear search in list order, which makes the order significant when a name occurs twice.
std::shared_ptr<QEVariable> QEEnvironment::variableNamed(std::string_view name) const
{
    for (const auto& v : m_variables)
        if (v->name() == name)
            return v;
    return nullptr;
}

bool QEEnvironment::variableNameExists(std::string_view name, const QEVariable* except) const
{
    return QEObject::objectValueExists(except, name, "name", m_variables);
}

// The environment pointer of the new variable is not set here; insertVariables does that.
std::shared_ptr<QEVariable> QEEnvironment::defaultVariable() const
{
    return QEVariable::make(QEObject::objectValueByValue(nullptr, "VARIABLE", "name", m_variables), "");
}

// Only "name" is kept unique. Insertion and removal are each other's undo action, and the captured
// me keeps the environment alive while an undo record refers to it.
void QEEnvironment::insertVariables(const VariableList& variables)
{
    auto me = self<QEEnvironment>();
    collection::insertChildren<QEVariable>(
        m_variables, variables, {"name"}, [this](QEVariable& v) { v.setEnvironment(this); }, context().undoManager(),
        this, [me, variables] { me->removeVariables(variables); },
        [&](const IndexSet& indexes) {
            context().notifications().post(
                EnvironmentVariablesChangedNotification{me, variables, ChangeOperation::Insert, indexes});
        });
}

void QEEnvironment::removeVariables(const VariableList& variables)
{
    auto me = self<QEEnvironment>();
    collection::removeChildren<QEVariable>(
        m_variables, variables, context().undoManager(), this,
        [me](const VariableList& removed) { return [me, removed] { me->insertVariables(removed); }; },
        [&](const IndexSet& indexes) {
            context().notifications().post(
                EnvironmentVariablesChangedNotification{me, variables, ChangeOperation::Remove, indexes});
        });
}

// Works in two passes, because the final count of a name is known only after all variables were
// seen. With TOKEN defined three times, the first pass lists it once and the second reports "3
// times".
std::vector<std::string> QEEnvironment::duplicateVariableProblems() const
{
    std::vector<std::string> order;
    std::map<std::string, int, std::less<>> counts;
    // Testing for exactly 2 lists a name once however often it repeats; a test for 2 or more would
    // list it again at the third.
    for (const auto& v : m_variables)
        if (++counts[v->name()] == 2)
            order.push_back(v->name());
    std::vector<std::string> problems;
    for (const auto& name : order) {
        const int n = counts[name];
        problems.push_back(n == 2 ? format("Environment '%@' defines '%@' twice", this->name(), name)
                                  : format("Environment '%@' defines '%@' %d times", this->name(), name, n));
    }
    return problems;
}

JsonValue QEEnvironment::toDict() const
{
    JsonValue dict = QEObject::toDict();
    std::vector<JsonValue> variables;
    variables.reserve(m_variables.size());
    for (const auto& v : m_variables)
        variables.push_back(v->toDict());
    dict.set("variables", JsonValue::array(std::move(variables)));
    return dict;
}

std::optional<EditRefusal> QEEnvironment::setValue(const std::string& value, const std::string& key)
{
    // Without a project only the empty test applies. Passing this as the exception lets the
    // environment keep its own name, and the refusal returns the name still in force.
    if (key == "name" && (value.empty() || (m_project && m_project->environmentNameExists(value, this)))) {
        return EditRefusal{value.empty() ? "Environment name can not be empty!" : "Environment name already exists!",
                           name()};
    }
    setValueUnvalidated(value, key);
    return std::nullopt;
}

std::shared_ptr<QEEnvironment> QEEnvironment::copy() const
{
    auto copy = std::make_shared<QEEnvironment>();
    copy->copyBaseFrom(*this);
    // Each variable is copied and then pointed at the new environment, so editing the copy's list
    // or variables does not touch this one.
    for (const auto& v : m_variables)
        copy->appendVariable(v->copy());
    return copy;
}

}  // namespace vantor
