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
    if (m_item)
        m_item->setValue(text, m_propertyKey);
    return true;
}

}  // namespace vantor
