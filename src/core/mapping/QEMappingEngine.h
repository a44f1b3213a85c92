#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"
#include "mapping/FieldTrees.h"
#include "model/QEBean.h"

namespace vantor {

class QEProject;

// How a response becomes two trees that face each other row by row, and how the user's
// mapping commands turn JSON fields into Beans. Static operations only.
//
// The trees themselves are built as one immutable snapshot (FieldTrees, see FieldTrees.h);
// the commands act on fields of a snapshot (FieldRef). A field keeps its snapshot alive, so a
// command stays correct while the Api rebuilds its trees on every change the command makes.
// Only the project is consulted afresh at every step.
class QEMappingEngine final {
public:
    QEMappingEngine() = delete;

    // ---- The JSON tree

    // The top-level fields of the JSON tree of a body: one "_root_" Object for an object, the
    // elements for an array, nothing for anything else. The bean side of their snapshot is
    // empty.
    static FieldRefList generateFieldsByJsonString(std::string_view body, const std::string& apiName);

    // ---- The bean-side tree and Bean generation

    // One bean-side row per top-level JSON field, at the same index, before the alignment
    // (from a snapshot of the same body built that far).
    static FieldRefList propertyFieldsFromJsonFields(const FieldRefList& jsonFields, const QEProject& project,
                                                     const std::string& apiName);
    // A new Bean for a JSON Object field, not yet in the project; Beans it makes for nested
    // objects are inserted and mapped on the way. `made` collects the Beans made (may be null).
    // The Bean is named after `name` when given, else after the field.
    static std::shared_ptr<QEBean> createBeanForJsonField(const FieldRef& field, QEProject& project, BeanList* made,
                                                          const std::optional<std::string>& name = std::nullopt);
    // A new Bean for a parsed object (from "NewBean" when no name is given); it and every
    // nested Bean are appended to `made`, none is inserted.
    static std::shared_ptr<QEBean> createBeanForDictionary(const JsonValue& object,
                                                           const std::optional<std::string>& name,
                                                           const QEProject& project, BeanList& made);

    // ---- Rules and mapping

    static bool canCreateFromJsonField(const FieldRef& json, const FieldRef& bean, const QEProject& project);
    static bool canMapFromJsonField(const FieldRef& json, const FieldRef& bean, const QEProject& project);
    static bool canSmartMapFromJsonField(const FieldRef& json, const FieldRef& bean, const QEProject& project);
    static bool canDeleteMapFromBeanField(const FieldRef& bean, const QEProject& project);

    // Maps one JSON field into the Bean of its object. False when the mapping rule refuses.
    static bool mapJsonField(const FieldRef& json, const FieldRef& bean, QEProject& project, bool forceCreate);
    // Maps a whole subtree, reusing Beans already mapped or matching, generating the rest.
    static bool smartMapJsonField(const FieldRef& json, const FieldRef& bean, QEProject& project);
    // The Bean matching more than half of the field's children best (first in folder order
    // among equals), or none.
    static std::shared_ptr<QEBean> bestBeanForField(const FieldRef& field, const QEProject& project);
    // The share of the field's children for which the Bean has a property of that name; NaN
    // for a field without children.
    static double countMatchingRateForField(const FieldRef& field, const QEBean& bean);

    // ---- The mapping view's commands on a row pair, each in one undo group

    // A new Bean for the JSON row, inserted and mapped to its key (an element of an array is
    // named after the array). Null when a row is missing.
    static std::shared_ptr<QEBean> createBeanObject(const FieldRef& json, const FieldRef& bean, QEProject& project);
    // Removes from the Bean of the row's parent key the properties of the row's name, with the
    // row's mapping when it holds a Bean. False when there is no such Bean.
    static bool removeProperty(const FieldRef& bean, QEProject& project);
};

}  // namespace vantor
