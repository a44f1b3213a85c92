/*
 * Keeps the fields of one property as plain texts while its window is open. reloadProperty()
 * copies the texts, takes a snapshot and starts a session; windowDidLoad() then applies the type
 * rule. windowShouldClose() writes the texts back and registers the undo, cancel() restores the
 * snapshot, and both leave through finish(). Where isOpen() is tested, m_property can be used
 * without a null check: a session starts only for a non-null property, and an open one is closed
 * before the property is swapped.
 */
#include "PropertyWindowController.h"

#include <algorithm>

namespace vantor {

// The property's keys this editor can change. The opening snapshot and the one taken for undo must
// use the same list; an editable field left out of it would be neither noticed as a change nor put
// back.
const std::vector<std::string> PropertyWindowController::kSnapshotKeys = {"name",     "fieldName",    "fieldType",
                                                                          "beanName", "defaultValue", "comment"};

const std::vector<std::string>& PropertyWindowController::typeNames()
{
    static const std::vector<std::string> names = {"String", "Number", "Object", "Array"};
    return names;
}

PropertyWindowController::PropertyWindowController(UiHost& host) : ViewController(host) {}

PropertyWindowController::~PropertyWindowController() = default;

void PropertyWindowController::reloadProperty(std::shared_ptr<QEProperty> property)
{
    // Switching to another property commits the one still open, as closing the window would.
    if (isOpen())
        windowShouldClose();
    m_property = std::move(property);
    m_edited = false;
    if (!m_property)
        return;
    m_name = m_property->name();
    m_key = m_property->fieldName().str();
    m_type = m_property->fieldType().str();
    m_class = m_property->beanName().str();
    m_default = m_property->defaultValue();
    m_comment = m_property->comment();
    // Taken before windowDidLoad() runs the type rule, so a class that the rule fills in or
    // empties counts as a change and cancel() puts it back.
    m_before = FieldSnapshot(m_property, kSnapshotKeys);
    m_session = std::make_unique<EditSession>();
    notifyChanged({PropertyEditChange::Kind::Fields});
}

void PropertyWindowController::windowDidLoad()
{
    if (m_property)
        checkPropertyType(m_property->fieldType().str());
}

// Gives 3 for "Array" and -1 for a type that is not in the list.
int PropertyWindowController::typeIndex() const
{
    const auto& names = typeNames();
    auto it = std::find(names.begin(), names.end(), m_type);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// With Beans A and B in the project, "Array" offers String, Number, A, B and "Object" offers A, B.
// Without a project only the two fixed names of "Array" remain.
std::vector<std::string> PropertyWindowController::classNames() const
{
    std::vector<std::string> names;
    const std::string type = m_property ? m_property->fieldType().str() : m_type;
    if (type == "Array") {
        names.push_back("String");
        names.push_back("Number");
    } else if (type != "Object") {
        return names;
    }
    if (m_project)
        for (const auto& bean : m_project->beans()->allChildren())
            names.push_back(bean->beanName());
    return names;
}

void PropertyWindowController::textDidChange()
{
    if (m_firstEdit)
        m_edited = true;
}

void PropertyWindowController::nameTyped(const std::string& text)
{
    m_name = text;
    textDidChange();
}

void PropertyWindowController::keyTyped(const std::string& text)
{
    m_key = text;
    textDidChange();
}

// Ends the first edit, so later typing no longer sets m_edited.
void PropertyWindowController::nameEditingEnded(const std::string& text)
{
    if (!isOpen())
        return;
    m_name = text;
    m_firstEdit = false;
    if (auto refused = m_property->setValue(text, "name"))
        refuse(*refused, m_name);
}

void PropertyWindowController::keyEditingEnded(const std::string& text)
{
    if (!isOpen())
        return;
    m_key = text;
    m_firstEdit = false;
    if (auto refused = m_property->setValue(text, "fieldName"))
        refuse(*refused, m_key);
}

// `field` is m_name or m_key, which already holds the refused text; it is overwritten so that
// closing does not commit that text.
void PropertyWindowController::refuse(const EditRefusal& refused, std::string& field)
{
    host().runAlert(Alert::notice(refused.message));
    field = refused.kept;
    notifyChanged({PropertyEditChange::Kind::Fields});
}

void PropertyWindowController::defaultChanged(const std::string& text)
{
    m_default = text;
    textDidChange();
}

void PropertyWindowController::commentChanged(const std::string& text)
{
    m_comment = text;
    textDidChange();
}

void PropertyWindowController::typeSelected(int index)
{
    const auto& names = typeNames();
    // A combo without a choice may hand in a negative index, which has to be caught before the
    // cast to an unsigned type.
    if (!isOpen() || index < 0 || static_cast<std::size_t>(index) >= names.size())
        return;
    m_type = names[static_cast<std::size_t>(index)];
    // The class list follows the property's type, so the type goes in at once; closing stores
    // it again from the combo.
    m_property->setValue(m_type, "fieldType");
    checkPropertyType(m_type);
    notifyChanged({PropertyEditChange::Kind::Fields});
}

void PropertyWindowController::classSelected(const std::string& className)
{
    if (!isOpen() || !m_classEnabled)
        return;
    m_class = className;
    m_property->setValue(className, "beanName");
    notifyChanged({PropertyEditChange::Kind::Fields});
}

// A class already set is kept for objects and arrays: going from "Array" with class "Number" to
// "Object" leaves "Number". Without one, an object takes the first Bean's class and an array
// "String"; an object in a project without Beans stays empty until closing.
void PropertyWindowController::checkPropertyType(const std::string& type)
{
    if (!m_property)
        return;
    const bool hasClass = !m_property->beanName().str().empty();
    if (type == "Object") {
        m_classEnabled = true;
        if (!hasClass && m_project && !m_project->beans()->allChildren().empty())
            m_property->setValue(m_project->beans()->allChildren().front()->beanName(), "beanName");
    } else if (type == "Array") {
        m_classEnabled = true;
        if (!hasClass)
            m_property->setValue("String", "beanName");
    } else {
        m_classEnabled = false;
        m_property->setValue("", "beanName");
    }
    // Read back from the property, since the branches above write there and not to the field.
    m_class = m_property->beanName().str();
    notifyChanged({PropertyEditChange::Kind::Classes});
    notifyChanged({PropertyEditChange::Kind::Fields});
}

bool PropertyWindowController::windowShouldClose()
{
    if (!isOpen())
        return true;
    // A property without a parent Bean has nothing to be unique in, so its texts go in as typed.
    QEBean* bean = m_property->parentBean();
    auto unique = [&](const std::string& value, std::string_view key) {
        return bean ? bean->newPropertyValueByValue(value, key, m_property.get()) : value;
    };
    m_property->setName(unique(m_name, "name"));
    m_property->setFieldName(SharedText(unique(m_key, "fieldName")));
    m_property->setFieldType(SharedText(m_type));
    m_property->setDefaultValue(m_default);
    m_property->setComment(m_comment);
    if ((m_type == "Array" || m_type == "Object") && m_property->beanName().str().empty())
        m_property->setBeanName(SharedText("String"));
    m_session->end();
    // An edit that changed nothing leaves no undo step and does not mark the workspace modified.
    if (m_before.differsFromObject()) {
        AppContext::current().setModified(true);
        registerSnapshotUndo(m_before, FieldSnapshot(m_property, kSnapshotKeys));
        announceValueChanged(*m_property);
    }
    finish();
    return true;
}

void PropertyWindowController::cancel()
{
    if (!isOpen())
        return;
    m_session->end();
    // Needed although the texts wait for closing: names, type and class may have reached the
    // property already.
    if (m_before.differsFromObject()) {
        m_before.restore();
        announceValueChanged(*m_property);
    }
    finish();
}

void PropertyWindowController::finish()
{
    notifyChanged({PropertyEditChange::Kind::Closed});
    if (m_delegate)
        m_delegate->propertyEditDidFinished(*this);
}

}  // namespace vantor
