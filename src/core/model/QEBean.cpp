/*
 * Holds a bean's texts, link state and property list, and converts them to and from JSON. Loading,
 * copying and appendProperty fill the list directly, while insertProperties and removeProperties
 * go through the collection helpers, which also receive an undo action and a callback that posts
 * the change. Properties keep a raw pointer back to their bean, so code that adds one sets it and
 * the destructor clears it. Calls into m_project are guarded by a null check, which lets a bean be
 * built and edited before it belongs to a project.
 */
#include "model/QEBean.h"

#include <algorithm>

#include "model/ChildCollection.h"
#include "model/DictRead.h"
#include "model/QEBeanFolder.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"

namespace vantor {

// Properties are shared and can outlive the bean, so a back pointer left in place would dangle.
// The comparison spares a property whose back pointer has since been set to another bean.
QEBean::~QEBean()
{
    for (auto& p : m_properties)
        if (p->parentBean() == this)
            p->setParentBean(nullptr);
}

std::shared_ptr<QEBean> QEBean::fromDict(const JsonValue& dict)
{
    auto bean = std::make_shared<QEBean>();
    bean->readBaseDict(dict);
    bean->m_beanType = dictText(dict, "beanType");
    bean->m_beanName = dictText(dict, "beanName");
    bean->m_mappingKey = dictText(dict, "mappingKey");
    bean->m_index = dictText(dict, "index");
    // This replaces the member default "Undefined" with whatever dictText returns, so the default
    // is no fallback for loaded beans.
    bean->m_linkStatusDesc = dictText(dict, "linkStatusDesc");
    bean->m_linkStatus = dictInteger(dict, "linkStatus");
    if (const JsonValue* properties = dictArray(dict, "properties")) {
        std::int64_t i = 0;
        for (const JsonValue& p : properties->elements()) {
            auto property = QEProperty::fromDict(p);
            property->setParentBean(bean.get());
            // Rows follow the position in the array: three properties get 0, 1 and 2.
            property->setRowIndex(i++);
            bean->m_properties.push_back(std::move(property));
        }
    }
    if (const JsonValue* mappings = dictArray(dict, "mappings")) {
        for (const JsonValue& key : mappings->elements()) {
            std::string text = textOf(key);
            // Keeps the first of repeated keys, so A, B, A loads as A, B. removeMappingKey erases
            // a single match and relies on there being no second one.
            if (std::find(bean->m_mappings.begin(), bean->m_mappings.end(), text) == bean->m_mappings.end())
                bean->m_mappings.push_back(std::move(text));
        }
    }
    return bean;
}

// Takes the property as it is: neither its names nor its row index are adjusted, and the pointer
// must not be null.
void QEBean::appendProperty(std::shared_ptr<QEProperty> property)
{
    property->setParentBean(this);
    m_properties.push_back(std::move(property));
}

JsonValue QEBean::copyDict() const
{
    // The qualified call matters: a plain toDict() would dispatch to QEBean::toDict, which calls
    // copyDict again, and the two would recurse without end.
    JsonValue dict = QEObject::toDict();
    dict.set("beanType", m_beanType);
    dict.set("beanName", m_beanName);
    dict.set("mappingKey", m_mappingKey);
    dict.set("index", m_index);
    std::vector<JsonValue> properties;
    properties.reserve(m_properties.size());
    for (const auto& p : m_properties)
        properties.push_back(p->toDict());
    dict.set("properties", JsonValue::array(std::move(properties)));
    return dict;
}

JsonValue QEBean::toDict() const
{
    // Building on copyDict means that a key added there shows up in both forms; a key meant for
    // the saved form alone belongs below this line.
    JsonValue dict = copyDict();
    dict.set("linkStatusDesc", m_linkStatusDesc);
    // The status is written as text, so 2 becomes "2", while fromDict reads it through
    // dictInteger.
    dict.set("linkStatus", JsonValue(std::to_string(m_linkStatus)));
    std::vector<JsonValue> mappings(m_mappings.begin(), m_mappings.end());
    dict.set("mappings", JsonValue::array(std::move(mappings)));
    return dict;
}

// The link status number, the properties and the mappings have no branch here, so asking for them
// ends in the base class. An own text that is empty comes back as an empty string, not as nullopt.
std::optional<std::string> QEBean::valueForKey(std::string_view key) const
{
    if (key == "beanType")
        return m_beanType;
    if (key == "beanName")
        return m_beanName;
    if (key == "mappingKey")
        return m_mappingKey;
    if (key == "index")
        return m_index;
    if (key == "linkStatusDesc")
        return m_linkStatusDesc;
    return QEObject::valueForKey(key);
}

// Plain assignment without validation, undo or notification. The result is true for the keys
// handled here; for others the base class decides.
bool QEBean::assignValue(std::string_view key, const std::string& value)
{
    if (key == "beanType")
        m_beanType = value;
    else if (key == "beanName")
        m_beanName = value;
    else if (key == "mappingKey")
        m_mappingKey = value;
    else if (key == "index")
        m_index = value;
    else if (key == "linkStatusDesc")
        m_linkStatusDesc = value;
    else
        return QEObject::assignValue(key, value);
    return true;
}

// Validates the two name keys, tells the project about a new class name, then stores the value.
// Other keys go straight to the store. A refusal carries the message and the value the bean still
// has, and leaves the bean unchanged.
std::optional<EditRefusal> QEBean::setValue(const std::string& value, const std::string& key)
{
    if (key == "name" || key == "beanName") {
        const bool isName = key == "name";
        std::optional<std::string> msg;
        // The empty test comes first so that an empty value gets its own message. Uniqueness can
        // only be tested inside a project, and passing this as the exception lets a bean keep its
        // present name.
        if (!validateBeanName(value))
            msg = isName ? "Bean name can not be empty!" : "Class name can not be empty!";
        else if (m_project && QEObject::objectValueExists(this, value, key, m_project->beans()->allChildren()))
            msg = isName ? "Bean name already exists!" : "Class name already exists!";
        if (msg)
            return EditRefusal{*msg, valueForKey(key).value_or(std::string())};
        // Runs before the value is stored, while m_beanName is still the old name, because the
        // project needs both. Setting the same class name again skips the propagation.
        if (!isName && m_project && value != m_beanName)
            m_project->beanNameChange(*this, m_beanName, value);
    }
    setValueUnvalidated(value, key);
    return std::nullopt;
}

// Derives a value for the key that is unique among this bean's properties; the property given as
// except, if there is one, does not count as a conflict.
std::string QEBean::newPropertyValueByValue(const std::string& value, std::string_view key,
                                            const QEObject* except) const
{
    return QEObject::objectValueByValue(except, value, key, m_properties);
}

bool QEBean::propertyValueExists(std::string_view value, std::string_view key) const
{
    return QEObject::objectValueExists(nullptr, value, key, m_properties);
}

// The property already points at this bean but is not in its list; inserting it is left to the
// caller. Name and field name are made unique independently of each other.
std::shared_ptr<QEProperty> QEBean::defaultProperty()
{
    auto property = std::make_shared<QEProperty>();
    property->setName(newPropertyValueByValue("Property", "name", nullptr));
    property->setFieldName(newPropertyValueByValue("Variable", "fieldName", nullptr));
    property->setFieldType(SharedText("String"));
    property->setParentBean(this);
    return property;
}

std::shared_ptr<QEProperty> QEBean::addPropertyByField(const QEField& field)
{
    auto property = std::make_shared<QEProperty>();
    // The display name and the field name both start from the JSON field's name, but each is
    // checked against its own key, so they can end up different.
    property->setName(newPropertyValueByValue(field.fieldName(), "name", nullptr));
    property->setFieldName(newPropertyValueByValue(field.fieldName(), "fieldName", nullptr));
    property->setFieldType(field.fieldType());
    property->setMappingKey(field.mappingKey());
    property->setParentMappingKey(field.parentMappingKey());
    property->setBeanName(field.beanName());
    // The size before insertion is the row after the last one: with three properties the new one
    // gets row 3.
    property->setRowIndex(static_cast<std::int64_t>(m_properties.size()));
    property->setFromProperty(true);
    property->setDefaultValue("");
    insertProperties({property});
    return property;
}

// Compares the field name alone, exactly and case-sensitively; a property with the same name but
// another type counts as present.
bool QEBean::hasPropertyField(const QEField& field) const
{
    const std::string& name = field.fieldName();
    return std::any_of(m_properties.begin(), m_properties.end(),
                       [&](const auto& p) { return p->fieldName().str() == name; });
}

void QEBean::insertProperties(const PropertyList& properties)
{
    auto me = self<QEBean>();
    // Both keys listed here are the ones kept unique among the properties. The undo action
    // captures me, which keeps the bean alive for as long as the undo record exists.
    collection::insertChildren<QEProperty>(
        m_properties, properties, {"name", "fieldName"}, [this](QEProperty& p) { p.setParentBean(this); },
        context().undoManager(), this, [me, properties] { me->removeProperties(properties); },
        [&](const IndexSet& indexes) {
            // The project hears of the change before the observers do, and a bean without a
            // project still posts the notification.
            if (m_project)
                m_project->beansChanged();
            context().notifications().post(
                BeanChildrenChangedNotification{me, properties, ChangeOperation::Insert, indexes});
        });
}

// The mirror of insertProperties. The undo action is made by a factory, because it has to reinsert
// the list the helper passes in as removed.
void QEBean::removeProperties(const PropertyList& properties)
{
    auto me = self<QEBean>();
    collection::removeChildren<QEProperty>(
        m_properties, properties, context().undoManager(), this,
        [me](const PropertyList& removed) { return [me, removed] { me->insertProperties(removed); }; },
        [&](const IndexSet& indexes) {
            if (m_project)
                m_project->beansChanged();
            context().notifications().post(
                BeanChildrenChangedNotification{me, properties, ChangeOperation::Remove, indexes});
        });
}

// The key is ignored: a change to any value counts as a change of the project's beans.
void QEBean::valueChanged(std::string_view)
{
    if (m_project)
        m_project->beansChanged();
}

// Adding and removing a mapping key register each other as their undo action. A key already in the
// list is not added again.
void QEBean::addMappingKey(const std::string& key)
{
    auto me = self<QEBean>();
    context().undoManager().registerUndo(this, [me, key] { me->removeMappingKey(key); });
    if (std::find(m_mappings.begin(), m_mappings.end(), key) == m_mappings.end())
        m_mappings.push_back(key);
    if (m_project)
        m_project->beansChanged();
}

void QEBean::removeMappingKey(const std::string& key)
{
    auto me = self<QEBean>();
    context().undoManager().registerUndo(this, [me, key] { me->addMappingKey(key); });
    auto it = std::find(m_mappings.begin(), m_mappings.end(), key);
    if (it != m_mappings.end())
        m_mappings.erase(it);
    if (m_project)
        m_project->beansChanged();
}

// The key keeps its position, and the project is not told from here. The argument from must not
// refer to an element of m_mappings: replacing that element would change the value still being
// searched for.
void QEBean::renameMappingKey(const std::string& from, const std::string& to)
{
    std::replace(m_mappings.begin(), m_mappings.end(), from, to);
}

std::shared_ptr<QEBean> QEBean::copy() const
{
    auto copy = std::make_shared<QEBean>();
    copy->copyBaseFrom(*this);
    copy->m_beanType = m_beanType;
    copy->m_beanName = m_beanName;
    copy->m_mappingKey = m_mappingKey;
    copy->m_index = m_index;
    copy->m_linkStatus = m_linkStatus;
    copy->m_linkStatusDesc = m_linkStatusDesc;
    // appendProperty points each copied property at the new bean and records no undo step, so the
    // two beans share no property objects.
    for (const auto& p : m_properties)
        copy->appendProperty(p->copy());
    return copy;
}

}  // namespace vantor
