#pragma once

#include <memory>
#include <vector>

#include "model/QEObject.h"
#include "util/SharedText.h"

namespace vantor {

class QEField;
using FieldList = std::vector<std::shared_ptr<QEField>>;

// A field: the base of a Bean's property, with the members a field of the JSON tree and of the
// bean-side tree has. The trees of a response themselves are kept compactly in a FieldTrees
// snapshot and read through FieldRef; this class is the model object. Texts are shared
// (SharedText), so copies of properties are cheap.
class QEField : public QEObject {
public:
    // Link status of a bean-side row.
    static constexpr std::int64_t kUnlinked = 0;
    static constexpr std::int64_t kLinked = 2;
    static constexpr std::int64_t kFailed = 3;

    QEField() : QEObject(ObjectKind::Field) {}
    std::string_view className() const override { return "QEField"; }

    // The "Empty" placeholder row of the alignment.
    static std::shared_ptr<QEField> emptyField();
    static std::shared_ptr<QEField> fromDict(const JsonValue& dict);

    const SharedText& fieldName() const { return m_fieldName; }
    const SharedText& fieldType() const { return m_fieldType; }
    const SharedText& fieldValue() const { return m_fieldValue; }
    const SharedText& parentMappingKey() const { return m_parentMappingKey; }
    const SharedText& mappingKey() const { return m_mappingKey; }
    const SharedText& beanName() const { return m_beanName; }
    void setFieldName(SharedText v) { m_fieldName = std::move(v); }
    void setFieldType(SharedText v) { m_fieldType = std::move(v); }
    void setFieldValue(SharedText v) { m_fieldValue = std::move(v); }
    void setParentMappingKey(SharedText v) { m_parentMappingKey = std::move(v); }
    void setMappingKey(SharedText v) { m_mappingKey = std::move(v); }
    void setBeanName(SharedText v) { m_beanName = std::move(v); }

    FieldList& subFields() { return m_subFields; }
    const FieldList& subFields() const { return m_subFields; }
    QEField* parentField() const { return m_parentField; }
    void setParentField(QEField* parent) { m_parentField = parent; }
    std::int64_t linkStatus() const { return m_linkStatus; }
    void setLinkStatus(std::int64_t status) { m_linkStatus = static_cast<std::int8_t>(status); }
    bool fromProperty() const { return m_fromProperty; }
    void setFromProperty(bool v) { m_fromProperty = v; }

    bool isType(std::string_view type) const { return m_fieldType.view() == type; }

    // Common keys plus "fieldName", "fieldType", "fieldValue", "parentMappingKey",
    // "mappingKey", "beanName" (each when set) and "subFields" (always).
    JsonValue toDict() const override;
    // The text form of the dictionary form.
    std::string description() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;

    // A deep copy: the texts and a copy of every child; link status 0, fromProperty false, no
    // parent, and the copied children have no parent either.
    virtual std::shared_ptr<QEField> copyField() const;

    // The order of fields: lower-cased names compared case-insensitively. <0, 0 or >0.
    int caseInsensitiveCompare(const QEField& other) const
    {
        return compareNames(m_fieldName.view(), other.m_fieldName.view());
    }
    // The same order on two names (ASCII letters fold; other bytes compare as they are).
    static int compareNames(std::string_view a, std::string_view b);

protected:
    explicit QEField(ObjectKind kind) : QEObject(kind) {}
    void readFieldDict(const JsonValue& dict);
    void copyFieldFrom(const QEField& other);

private:
    SharedText m_fieldName;
    SharedText m_fieldType;
    SharedText m_fieldValue;
    SharedText m_parentMappingKey;
    SharedText m_mappingKey;
    SharedText m_beanName;
    FieldList m_subFields;
    QEField* m_parentField = nullptr;
    std::int8_t m_linkStatus = 0;
    bool m_fromProperty = false;
};

}  // namespace vantor
