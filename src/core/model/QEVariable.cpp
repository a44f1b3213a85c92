/*
 * Holds a variable's value and secret flag, and moves them between the model, the dictionary form
 * and the editors' keyed access. The dictionary form leaves a secret's value out both on writing
 * and on reading, while copy() works on the fields directly and so keeps it. Keys not handled here
 * go to QEObject.
 */
#include "model/QEVariable.h"

#include "model/DictRead.h"
#include "model/QEEnvironment.h"
#include "model/Variables.h"

namespace vantor {

std::shared_ptr<QEVariable> QEVariable::fromDict(const JsonValue& dict)
{
    auto variable = std::make_shared<QEVariable>();
    variable->readBaseDict(dict);
    // The flag has to be known before the value is considered; any number but 1 means not secret.
    variable->m_secret = dictInteger(dict, "secret") == 1;
    // A secret's value never comes from a file, even one that holds it.
    if (!variable->m_secret)
        variable->m_value = dictText(dict, "value");
    return variable;
}

std::shared_ptr<QEVariable> QEVariable::make(const std::string& name, std::string value, bool secret)
{
    auto variable = std::make_shared<QEVariable>();
    variable->setName(name);
    variable->m_value = std::move(value);
    variable->m_secret = secret;
    return variable;
}

JsonValue QEVariable::toDict() const
{
    JsonValue dict = QEObject::toDict();
    // The flag is written in both cases, so a secret that goes through toDict and fromDict comes
    // back still secret but with an empty value.
    dict.set("secret", m_secret ? "1" : "0");
    if (!m_secret)
        dict.set("value", m_value);
    return dict;
}

std::optional<std::string> QEVariable::valueForKey(std::string_view key) const
{
    if (key == "value")
        return m_value;
    if (key == "secret")
        return std::string(m_secret ? "1" : "0");
    return QEObject::valueForKey(key);
}

bool QEVariable::assignValue(std::string_view key, const std::string& value)
{
    if (key == "value")
        m_value = value;
    else if (key == "secret")
        m_secret = value == "1";
    else
        return QEObject::assignValue(key, value);
    return true;
}

std::optional<EditRefusal> QEVariable::setValue(const std::string& value, const std::string& key)
{
    // The first failing test decides the message, and the name stays as it was. The environment is
    // asked last and only if there is one; passing this leaves the variable itself out of the
    // search for duplicates.
    if (key == "name") {
        std::optional<std::string> refusal;
        if (value.empty())
            refusal = "Variable name can not be empty!";
        else if (!isValidVariableName(value))
            refusal = "A variable name holds only letters, digits, '_', '-' and '.'!";
        else if (m_environment && m_environment->variableNameExists(value, this))
            refusal = "Variable name already exists!";
        if (refusal)
            return EditRefusal{std::move(*refusal), name()};
    }
    setValueUnvalidated(value, key);
    return std::nullopt;
}

std::shared_ptr<QEVariable> QEVariable::copy() const
{
    auto copy = std::make_shared<QEVariable>();
    copy->copyBaseFrom(*this);
    copy->m_value = m_value;
    copy->m_secret = m_secret;
    return copy;
}

}  // namespace vantor
