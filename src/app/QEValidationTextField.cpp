/*
 * Checks the text of a single-line field when editing ends and passes a non-empty one to the
 * item's keyed setter.
 */
#include "QEValidationTextField.h"

namespace vantor {

std::optional<std::string> QEValidationTextField::currentValue() const
{
    if (!m_item)
        return std::nullopt;
    return m_item->valueForKey(m_propertyKey);
}

std::string QEValidationTextField::emptyMessage(const std::string& propertyKey)
{
    return propertyKey == "beanName" ? "Class name can not be empty!" : "Name can not be empty!";
}

bool QEValidationTextField::textShouldEndEditing(const std::string& text)
{
    if (text.empty()) {
        m_host.runAlert(Alert::notice(emptyMessage(m_propertyKey)));
        return false;
    }
    // Without an item the text is accepted and goes nowhere. A refusal by the setter still ends
    // editing.
    if (m_item)
        if (auto refused = m_item->setValue(text, m_propertyKey))
            m_host.runAlert(Alert::notice(refused->message));
    return true;
}

}  // namespace vantor
