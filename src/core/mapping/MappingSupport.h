#pragma once

// Small helpers shared by the mapping operations.

#include <algorithm>
#include <optional>
#include <string>

#include "mapping/FieldTrees.h"
#include "model/QEBean.h"

namespace vantor::mapping {

inline SharedText shared(const FieldText& text)
{
    return text.isSet() ? SharedText(text.str()) : SharedText();
}

inline bool isScalarType(const FieldRef& field)
{
    return field.isType("String") || field.isType("Number");
}

inline bool hasPropertyNamed(const QEBean& bean, std::string_view name)
{
    return std::any_of(bean.properties().begin(), bean.properties().end(),
                       [&](const auto& p) { return p->fieldName().view() == name; });
}

// Adds (undoably) a property made from the field to the Bean; `beanName` stands for the Bean the
// mapping chose for the field, when it chose one.
inline std::shared_ptr<QEProperty> addPropertyFrom(QEBean& bean, const FieldRef& field,
                                                   const std::optional<std::string>& beanName = std::nullopt)
{
    QEField values;
    values.setFieldName(shared(field.fieldName()));
    values.setFieldType(shared(field.fieldType()));
    values.setMappingKey(shared(field.mappingKey()));
    values.setParentMappingKey(shared(field.parentMappingKey()));
    values.setBeanName(beanName ? SharedText(*beanName) : shared(field.beanName()));
    auto property = bean.addPropertyByField(values);
    property->setParentBean(&bean);
    return property;
}

}  // namespace vantor::mapping
