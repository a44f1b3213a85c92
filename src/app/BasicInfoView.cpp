/*
 * Shows and edits the basic texts of one object, keeping a copy of its name for the field to
 * display. The panel and its name field are given the same object in reloadObject, and value
 * notifications refresh the copy afterwards.
 */
#include "BasicInfoView.h"

namespace vantor {

BasicInfoView::BasicInfoView(UiHost& host) : ViewController(host), m_nameField(host, "name")
{
    observe<ObjectValueChangedNotification>([this](const auto&) {
        if (!m_object)
            return;
        m_nameText = m_object->name();
        notifyChanged({BasicInfoChange::Kind::Texts});
    });
}

void BasicInfoView::reloadObject(std::shared_ptr<QEObject> object)
{
    m_object = std::move(object);
    m_nameField.setItem(m_object);
    m_nameText = m_object ? m_object->name() : std::string();
    notifyChanged({BasicInfoChange::Kind::Object});
}

std::string BasicInfoView::typeName() const
{
    return m_object ? m_object->typeName() : std::string();
}

std::string BasicInfoView::desc() const
{
    return m_object ? m_object->desc() : std::string();
}

std::string BasicInfoView::remark() const
{
    return m_object ? m_object->comment() : std::string();
}

bool BasicInfoView::nameEditingEnded(const std::string& text)
{
    if (!m_object)
        return true;
    const bool ends = m_nameField.textShouldEndEditing(text);
    // Checked after the field has had its say: if the value it now holds differs from the typed
    // text, the view is told to show the held name again.
    if (const std::string now = m_nameField.currentValue().value_or(std::string()); now != text) {
        m_nameText = now;
        notifyChanged({BasicInfoChange::Kind::Name});
    }
    return ends;
}

void BasicInfoView::remarkEditingEnded(const std::string& text)
{
    if (m_object)
        m_object->setValue(text, "comment");
}

}  // namespace vantor
