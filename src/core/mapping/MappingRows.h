#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "json/JsonWriter.h"
#include "mapping/FieldTrees.h"

namespace vantor {

// One row of the mapping view: a JSON field and the bean-side field facing it, at a depth.
struct MappingRow {
    int depth = 0;
    FieldRef json;
    FieldRef bean;
};

// Both trees fully expanded, in display order (pre-order), pairing children by index. For
// small trees (tests, a handful of rows); large ones are walked with forEachMappingRow.
std::vector<MappingRow> mappingRows(const FieldRefList& jsonFields, const FieldRefList& beanFields);

// Calls visit(row, depth) for every row of the snapshot in the same order, holding nothing
// per row.
template <class Visit>
void forEachMappingRow(const FieldTrees& trees, Visit&& visit)
{
    std::vector<std::pair<FieldRow, int>> stack;
    for (std::size_t i = trees.topCount(); i-- > 0;)
        stack.emplace_back(static_cast<FieldRow>(i), 0);
    while (!stack.empty()) {
        const auto [row, depth] = stack.back();
        stack.pop_back();
        visit(row, depth);
        for (std::size_t i = trees.childRowCount(row); i-- > 0;)
            stack.emplace_back(trees.childRow(row, i), depth + 1);
    }
}

// "Undefined", "OK" or "Fail" for link status 0, 2 and 3.
std::string linkStatusText(std::int64_t status);

// The rows as a two-column text, indented by depth:
//   name  type  value  |  name  type  status
std::string renderMappingRows(const std::vector<MappingRow>& rows);
// The same text for a whole snapshot, written line by line.
void renderMappingRows(const FieldTrees& trees, std::ostream& out);

// The rows as an indented JSON array, one object per row:
// {"depth", "json": {"name","type","value","key"}, "bean": {"name","type","status","key"}}
// ("json" or "bean" null where the row has no field on that side), streamed row by row.
// False when the sink failed.
bool writeMappingRowsJson(const FieldTrees& trees, JsonSink& sink);
bool writeMappingRowsJson(const FieldTrees& trees, std::ostream& out);

}  // namespace vantor
