#pragma once

#include "model/QEField.h"

namespace vantor {

class QEBean;

// A member of a Bean: a field with a variable name (fieldName), a JSON type (fieldType) and,
// for object and array members, the class name of the Bean it holds (beanName).
class QEProperty final : public QEField {
public:
    QEProperty() : QEField(ObjectKind::Property) {}
    std::string_view className() const override { return "QEProperty"; }
    static std::shared_ptr<QEProperty> fromDict(const JsonValue& dict);

    const std::string& linkStatusDesc() const { return m_linkStatusDesc; }
    void setLinkStatusDesc(std::string v) { m_linkStatusDesc = std::move(v); }
    const std::string& defaultValue() const { return m_defaultValue; }
    void setDefaultValue(std::string v) { m_defaultValue = std::move(v); }
    QEBean* parentBean() const { return m_parentBean; }
    void setParentBean(QEBean* bean) { m_parentBean = bean; }

    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;
    // "fieldName" and "name" are refused when another property of the Bean has the value.
    std::optional<EditRefusal> setValue(const std::string& value, const std::string& key) override;
    void valueChanged(std::string_view key) override;

    std::shared_ptr<QEField> copyField() const override { return copy(); }
    std::shared_ptr<QEProperty> copy() const;

private:
    std::string m_linkStatusDesc;
    std::string m_defaultValue;
    QEBean* m_parentBean = nullptr;
};

using PropertyList = std::vector<std::shared_ptr<QEProperty>>;

}  // namespace vantor
