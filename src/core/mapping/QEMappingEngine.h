#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"
#include "model/QEBean.h"
#include "model/QEField.h"

namespace vantor {

class QEProject;

// How a response becomes two trees that face each other row by row, and how the user's
// mapping commands turn JSON fields into Beans. Static operations only.
class QEMappingEngine final {
public:
    QEMappingEngine() = delete;

    // ---- The JSON tree

    // The top-level fields of the JSON tree of a body: one "_root_" Object for an object, the
    // elements for an array, nothing for anything else.
    static FieldList generateFieldsByJsonString(std::string_view body, const std::string& apiName);
    static FieldList generateFieldsByJson(const JsonValue& root, const std::string& apiName);
    static std::shared_ptr<QEField> generateFieldByDictionary(const JsonValue& object, const SharedText& name,
                                                              const SharedText& key, const SharedText& parentKey);
    // The element fields of an array (their parent is not set).
    static FieldList generateFieldsByArray(const JsonValue& array, const SharedText& name, const SharedText& key,
                                           const SharedText& parentKey);

    // ---- The bean-side tree and Bean generation

    // One bean-side row per top-level JSON field, at the same index; the JSON fields are not
    // changed.
    static FieldList propertyFieldsFromJsonFields(const FieldList& jsonFields, const QEProject& project,
                                                  const std::string& apiName);
    // A new Bean for a JSON Object field, not yet in the project; Beans it makes for nested
    // objects are inserted and mapped on the way. `made` collects the Beans made (may be null).
    static std::shared_ptr<QEBean> createBeanForJsonField(QEField& field, QEProject& project, BeanList* made);
    // A new Bean for a parsed object (from "NewBean" when no name is given); it and every
    // nested Bean are appended to `made`, none is inserted.
    static std::shared_ptr<QEBean> createBeanForDictionary(const JsonValue& object,
                                                           const std::optional<std::string>& name,
                                                           const QEProject& project, BeanList& made);

    // ---- Alignment, rules and mapping

    // Makes the two subtrees face each other row by row: placeholders where one side has no
    // counterpart, every bean-side row graded linked (2) or failed (3).
    static void combineJsonField(QEField& json, QEField& bean, const QEProject& project);
    // Records each field as the other's twin, down both trees. Throws std::logic_error when
    // the trees differ in shape.
    static void generateSynTableMapping(QEField& bean, QEField& json);

    static bool canCreateFromJsonField(const QEField& json, const QEField& bean, const QEProject& project);
    static bool canMapFromJsonField(const QEField& json, const QEField& bean, const QEProject& project);
    static bool canSmartMapFromJsonField(const QEField& json, const QEField& bean, const QEProject& project);
    static bool canDeleteMapFromBeanField(const QEField& bean, const QEProject& project);

    // Maps one JSON field into the Bean of its object. False when the mapping rule refuses.
    static bool mapJsonField(const std::shared_ptr<QEField>& json, const std::shared_ptr<QEField>& bean,
                             QEProject& project, bool forceCreate);
    // Maps a whole subtree, reusing Beans already mapped or matching, generating the rest.
    static bool smartMapJsonField(const std::shared_ptr<QEField>& json, const std::shared_ptr<QEField>& bean,
                                  QEProject& project);
    // The Bean matching more than half of the field's children best (first in folder order
    // among equals), or none.
    static std::shared_ptr<QEBean> bestBeanForField(const QEField& field, const QEProject& project);
    // The share of the field's children for which the Bean has a property of that name; NaN
    // for a field without children.
    static double countMatchingRateForField(const QEField& field, const QEBean& bean);
};

}  // namespace vantor
