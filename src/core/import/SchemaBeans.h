#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/ImportBuilding.h"
#include "json/JsonValue.h"

namespace vantor::importing {

// A schema as the Beans see it: allOf merged, oneOf/anyOf and type lists narrowed to their
// first type that is not null, references followed.
struct SchemaShape {
    enum class Kind { Unknown, Object, Array, String, Number, Boolean };
    Kind kind = Kind::Unknown;
    // The component a reference named ("Pet"), else empty.
    std::string name;
    // The schema the Bean of an object stands for (its identity: two references to one
    // component give one Bean).
    const JsonValue* identity = nullptr;
    std::vector<std::pair<std::string, const JsonValue*>> properties;
    const JsonValue* items = nullptr;
};

// Beans, examples and mappings made from the schemas of one document. References are followed
// inside the document only ("#/components/schemas/Pet"); one to another file or an address is
// left out with a note, as is a reference that leads back to itself.
class SchemaBeans final {
public:
    SchemaBeans(const JsonValue& document, ProjectBuilder& builder, std::vector<std::string>& leftOut)
        : m_document(document), m_builder(builder), m_leftOut(leftOut)
    {
    }

    // What a "$ref" points at, following chains of references; the schema itself when it has
    // none; null (with a note) when it cannot be followed. `name` gets the last segment of the
    // last reference followed.
    const JsonValue* resolve(const JsonValue& value, std::string* name = nullptr);

    // Made once per schema and kept: answers of many operations share their schemas.
    const SchemaShape& shape(const JsonValue& schema);

    // The class name of the Bean of an object schema (or of the elements of an array schema),
    // made on first use, named by its component else by `fallback`; empty when the schema is of
    // neither kind.
    std::string beanFor(const JsonValue& schema, const std::string& fallback);

    // The schema's own example, else one made from it: the same schema gives the same example.
    JsonValue example(const JsonValue& schema);

    // Links the objects of a stored response (its body parsed into the Api's field trees) to
    // the Beans of the schema, through the project as a mapping made by hand is recorded.
    void recordMapping(QEApi& api, const std::string& body, const JsonValue& schema);

private:
    void flatten(const JsonValue& schema, SchemaShape& out, int depth);
    JsonValue exampleOf(const JsonValue& schema, std::vector<const JsonValue*>& path, std::size_t& budget);
    std::string propertyType(const SchemaShape& shape) const;

    const JsonValue& m_document;
    ProjectBuilder& m_builder;
    std::vector<std::string>& m_leftOut;
    std::unordered_map<const JsonValue*, std::string> m_beans;
    std::set<std::string> m_noted;
    std::vector<const JsonValue*> m_flattening;
    std::unordered_map<const JsonValue*, SchemaShape> m_shapes;
    int m_beanDepth = 0;
};

// "get pet by-id" as "GetPetById": letters and digits only, words capitalised, never starting
// with a digit.
std::string className(std::string_view text);

}  // namespace vantor::importing
