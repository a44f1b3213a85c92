#pragma once

#include <string>
#include <vector>

#include "json/JsonValue.h"
#include "model/QEField.h"

namespace vantor {

// One row of the mapping view: a JSON field and the bean-side field facing it, at a depth.
struct MappingRow {
    int depth = 0;
    std::shared_ptr<QEField> json;
    std::shared_ptr<QEField> bean;
};

// Both trees fully expanded, in display order (pre-order), pairing children by index.
std::vector<MappingRow> mappingRows(const FieldList& jsonFields, const FieldList& beanFields);

// "Undefined", "OK" or "Fail" for link status 0, 2 and 3.
std::string linkStatusText(std::int64_t status);

// The rows as a two-column text, indented by depth:
//   name  type  value  |  name  type  status
std::string renderMappingRows(const std::vector<MappingRow>& rows);

// The rows as a JSON array, one object per row:
// {"depth", "json": {"name","type","value","key"}, "bean": {"name","type","status","key"}}.
JsonValue mappingRowsToJson(const std::vector<MappingRow>& rows);

}  // namespace vantor
