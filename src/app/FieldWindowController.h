#pragma once

#include <string>

#include "mapping/FieldTrees.h"

namespace vantor {

// The read-only window on a long field value of the JSON tree, run modally by the host.
class FieldWindowController final {
public:
    static constexpr double kValueFontSize = 13;

    explicit FieldWindowController(FieldRef field) : m_field(std::move(field)) {}

    const FieldRef& field() const { return m_field; }
    std::string title() const { return m_field ? m_field.fieldName().str() : std::string(); }
    std::string valueText() const { return m_field ? m_field.fieldValue().str() : std::string(); }

private:
    FieldRef m_field;
};

}  // namespace vantor
