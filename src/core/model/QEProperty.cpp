/*
 * Edits a Bean's property by key, copies it and reads it from its dictionary form. setValue first
 * checks a new name against the owning Bean's other properties, then passes the edit on to
 * setValueUnvalidated; keys not held here fall through to QEField. valueChanged goes up through
 * the parent Bean to the project and raises its Beans revision.
 */
#include "model/QEProperty.h"

#include "model/QEBean.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

namespace vantor {

std::shared_ptr<QEProperty> QEProperty::fromDict(const JsonValue& dict)
{
    auto property = std::make_shared<QEProperty>();
    property->readFieldDict(dict);
    return property;
}

void QEProperty::valueChanged(std::string_view)
{
    if (m_parentBean && m_parentBean->project())
        m_parentBean->project()->beansChanged();
}

std::optional<std::string> QEProperty::valueForKey(std::string_view key) const
{
    if (key == "linkStatusDesc")
        return m_linkStatusDesc;
    if (key == "defaultValue")
        return m_defaultValue;
    return QEField::valueForKey(key);
}

bool QEProperty::assignValue(std::string_view key, const std::string& value)
{
    if (key == "linkStatusDesc")
        m_linkStatusDesc = value;
    else if (key == "defaultValue")
        m_defaultValue = value;
    else
        return QEField::assignValue(key, value);
    return true;
}

std::optional<EditRefusal> QEProperty::setValue(const std::string& value, const std::string& key)
{
    // The test runs before anything is assigned, so a refusal leaves the property unchanged and
    // carries its present value. Without a parent Bean there are no siblings to compare with, and
    // any name passes.
    if ((key == "fieldName" || key == "name") && m_parentBean &&
        QEObject::objectValueExists(this, value, key, m_parentBean->properties())) {
        return EditRefusal{key == "name" ? "Property name already exists!" : "Variable name already exists!",
                           valueForKey(key).value_or(std::string())};
    }
    setValueUnvalidated(value, key);
    return std::nullopt;
}

std::shared_ptr<QEProperty> QEProperty::copy() const
{
    auto copy = std::make_shared<QEProperty>();
    // m_parentBean is not copied.
    copy->copyFieldFrom(*this);
    copy->m_linkStatusDesc = m_linkStatusDesc;
    copy->m_defaultValue = m_defaultValue;
    return copy;
}

}  // namespace vantor
