#pragma once

#include "model/QEProperty.h"

namespace vantor {

class QEProject;

// A model class for client code: a class name (beanName), a display name and its properties.
// Beans are made by hand or generated from a response, linked to JSON fields and exported.
class QEBean final : public QEObject {
public:
    QEBean() : QEObject(ObjectKind::Bean) {}
    ~QEBean() override;
    std::string_view className() const override { return "QEBean"; }
    static std::shared_ptr<QEBean> fromDict(const JsonValue& dict);

    const std::string& beanType() const { return m_beanType; }
    const std::string& beanName() const { return m_beanName; }
    const std::string& mappingKey() const { return m_mappingKey; }
    const std::string& index() const { return m_index; }
    std::int64_t linkStatus() const { return m_linkStatus; }
    const std::string& linkStatusDesc() const { return m_linkStatusDesc; }
    void setBeanType(std::string v) { m_beanType = std::move(v); }
    void setBeanName(std::string v) { m_beanName = std::move(v); }
    void setMappingKey(std::string v) { m_mappingKey = std::move(v); }
    void setIndex(std::string v) { m_index = std::move(v); }

    const PropertyList& properties() const { return m_properties; }
    // Appends a property without undo or notification (for Beans not yet in a project).
    void appendProperty(std::shared_ptr<QEProperty> property);
    QEProject* project() const { return m_project; }
    void setProject(QEProject* project) { m_project = project; }
    // The mapping keys linked to this Bean; each at most once.
    const std::vector<std::string>& mappings() const { return m_mappings; }

    // Common keys plus "beanType", "beanName", "mappingKey", "index", "linkStatusDesc",
    // "linkStatus", "properties" and "mappings".
    JsonValue toDict() const override;
    // The clipboard form: without "linkStatus", "linkStatusDesc" and "mappings".
    JsonValue copyDict() const;

    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;
    // "name" and "beanName" must be non-empty and unique in the project; an accepted class
    // name is first propagated through the project.
    std::optional<EditRefusal> setValue(const std::string& value, const std::string& key) override;
    void valueChanged(std::string_view key) override;
    static bool validateBeanName(const std::string& value) { return !value.empty(); }

    std::shared_ptr<QEProperty> defaultProperty();
    std::string newPropertyValueByValue(const std::string& value, std::string_view key, const QEObject* except) const;
    bool propertyValueExists(std::string_view value, std::string_view key) const;
    // Adds (undoably) a property made from a JSON field; names made unique from its name.
    std::shared_ptr<QEProperty> addPropertyByField(const QEField& field);
    bool hasPropertyField(const QEField& field) const;

    void insertProperties(const PropertyList& properties);
    void removeProperties(const PropertyList& properties);

    void addMappingKey(const std::string& key);
    void removeMappingKey(const std::string& key);
    // Replaces a key in place (an Api was renamed); no undo step of its own.
    void renameMappingKey(const std::string& from, const std::string& to);

    // Copies the fields and every property; not the mappings, not the project.
    std::shared_ptr<QEBean> copy() const;

private:
    std::string m_beanType;
    std::string m_beanName;
    std::string m_mappingKey;
    std::string m_index;
    std::int64_t m_linkStatus = 0;
    std::string m_linkStatusDesc = "Undefined";
    PropertyList m_properties;
    QEProject* m_project = nullptr;
    std::vector<std::string> m_mappings;
};

using BeanList = std::vector<std::shared_ptr<QEBean>>;

}  // namespace vantor
