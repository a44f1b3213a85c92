/*
 * Turns the JSON schemas of one parsed document into Beans, example values and field-to-Bean
 * mappings. The three paths rest on the same two steps: references are followed inside the
 * document, then a schema and the parts it is composed of are merged into one SchemaShape. Shapes
 * are cached by the address of the schema and Beans by the address of the resolved one, so the
 * document must stay in place and unchanged while this object is in use. Problems met on the way
 * go to a list of things left out, each noted once, and the work continues without the faulty
 * part.
 */
#include "import/SchemaBeans.h"

#include <algorithm>
#include <cctype>

#include "import/ImportBuilding.h"
#include "mapping/QEMappingEngine.h"
#include "model/UniqueNames.h"

namespace vantor::importing {

namespace {

// References followed one after another before a chain counts as a loop.
constexpr int kMaxReferenceChain = 64;
// Schemas nested in one another (allOf in allOf ...) before the rest is left out.
constexpr int kMaxFlattenDepth = 64;
// Beans made inside one another (a property's Bean, its property's Bean, ...) before the deeper
// ones are left out: a chain of thousands of components must not exhaust the stack.
constexpr int kMaxBeanDepth = 128;
// Values one made-up example may hold, and how deep its objects and arrays nest: schemas that
// refer to each other widely would otherwise make examples of exponential size. An example
// shows the shape of an answer; every Bean of it has its own place in a shallow one.
constexpr std::size_t kExampleBudget = 200;
constexpr std::size_t kExampleDepth = 5;

// A missing member and one that is not a string both read as empty, so callers can compare the
// result without checking first. The view points into the value and lives no longer than it.
std::string_view textOf(const JsonValue* v)
{
    return v && v->isString() ? v->stringView() : std::string_view();
}

// "~1" and "~0" of a JSON pointer segment, and %XX escapes of a URI fragment.
std::string pointerSegment(std::string_view s)
{
    // Decoding is a single pass whose output is not read again: "~01" becomes "~1", not "/". A "~"
    // or "%" without a valid escape after it is kept as it stands.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '~' && i + 1 < s.size() && (s[i + 1] == '0' || s[i + 1] == '1')) {
            out.push_back(s[i + 1] == '0' ? '~' : '/');
            ++i;
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            // Both digits were checked as hexadecimal, so stoi cannot throw here; "%20" gives a
            // space.
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The type a schema names: its "type", or the first one of a list that is not "null".
std::string_view typeName(const JsonValue& schema)
{
    const JsonValue* type = member(schema, "type");
    if (!type)
        return {};
    if (type->isString())
        return type->stringView();
    if (type->isArray())
        for (const JsonValue& t : type->elements())
            if (t.isString() && t.stringView() != "null")
                return t.stringView();
    return {};
}

// True for the plain type "null" alone; a list such as ["string", "null"] still counts as a real
// type.
bool isNullSchema(const JsonValue& schema)
{
    return textOf(member(schema, "type")) == "null";
}

}  // namespace

// Joins the runs of ASCII letters and digits, each with its first letter raised: "pet-store item"
// gives "PetStoreItem". A leading digit gets a prefix, so "2fa" gives "Model2fa". Text without an
// ASCII letter or digit gives an empty string, which callers have to replace.
std::string className(std::string_view text)
{
    std::string out;
    bool upper = true;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 0x80) {
            out.push_back(upper ? static_cast<char>(std::toupper(u)) : c);
            upper = false;
        } else {
            upper = true;
        }
    }
    if (!out.empty() && std::isdigit(static_cast<unsigned char>(out.front())))
        out.insert(0, "Model");
    return out;
}

// Follows references until a value has none and returns that value, or null when the chain cannot
// be followed. A value without a reference is returned as it is and leaves name untouched;
// otherwise name holds the last segment of the latest reference followed, "Pet" for
// "#/components/schemas/Pet".
const JsonValue* SchemaBeans::resolve(const JsonValue& value, std::string* name)
{
    const JsonValue* current = &value;
    for (int hops = 0; hops < kMaxReferenceChain; ++hops) {
        const JsonValue* ref = member(*current, "$ref");
        if (!ref || !ref->isString())
            return current;
        const std::string_view target = ref->stringView();
        if (!target.starts_with("#")) {
            // The insert succeeds only the first time, so a target used in many places is reported
            // once.
            if (m_noted.insert(std::string(target)).second)
                m_leftOut.push_back("Reference '" + std::string(target) +
                                    "' points outside the document; an import fetches nothing, left out");
            return nullptr;
        }
        // Each reference is read from the root of the document, not from where it stands. A bare
        // "#" leaves nothing to walk and gives the root itself.
        const JsonValue* at = &m_document;
        std::string_view rest = target.substr(1);
        std::string last;
        while (at && !rest.empty()) {
            // Only pointers can be followed; a fragment such as "#Pet" fails here on the first
            // round. In later rounds rest starts with the slash that ended the segment before.
            if (rest.front() != '/') {
                at = nullptr;
                break;
            }
            rest.remove_prefix(1);
            const std::size_t slash = rest.find('/');
            // Split first, decoded after: "a~1b" stays one segment and looks up the key "a/b".
            last = pointerSegment(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
            if (at->isObject()) {
                at = at->find(last);
            } else if (at->isArray()) {
                std::size_t index = 0;
                bool digits = !last.empty();
                for (char c : last)
                    digits = digits && std::isdigit(static_cast<unsigned char>(c));
                // Fewer than ten digits always fit, so stoul cannot overflow. Anything else
                // becomes the array's size, which the range test below turns into null.
                index = digits && last.size() < 10 ? std::stoul(last) : at->size();
                at = index < at->size() ? &(*at)[index] : nullptr;
            } else {
                at = nullptr;
            }
        }
        if (!at) {
            if (m_noted.insert(std::string(target)).second)
                m_leftOut.push_back("Reference '" + std::string(target) + "' names nothing in the document; left out");
            return nullptr;
        }
        if (name)
            *name = last;
        current = at;
    }
    // The report names the reference the caller started from. The prefix keeps its key apart from
    // the plain targets noted above, while flatten shares it, so one loop is not told twice.
    const std::string ref(textOf(member(value, "$ref")));
    if (m_noted.insert("loop:" + ref).second)
        m_leftOut.push_back("Reference '" + ref + "' leads back to itself; left out");
    return nullptr;
}

// Merges one schema into out, then its allOf parts and one alternative of each choice, depth
// first. What an outer schema has set for name, identity, kind and items is kept; properties are
// gathered from the whole tree. A schema that does not resolve to an object adds nothing.
void SchemaBeans::flatten(const JsonValue& schema, SchemaShape& out, int depth)
{
    if (depth > kMaxFlattenDepth)
        return;
    std::string name;
    const JsonValue* resolved = resolve(schema, &name);
    if (!resolved || !resolved->isObject())
        return;
    // Holds just the schemas open on the current path, so two sibling parts may both refer to the
    // same schema without counting as a loop.
    if (std::find(m_flattening.begin(), m_flattening.end(), resolved) != m_flattening.end()) {
        const std::string ref(textOf(member(schema, "$ref")));
        if (m_noted.insert("loop:" + ref).second)
            m_leftOut.push_back("Schema '" + (ref.empty() ? std::string("(inline)") : ref) +
                                "' is made of itself (allOf, oneOf or anyOf); the loop is left out");
        return;
    }
    m_flattening.push_back(resolved);
    // An inline schema whose allOf refers to Pet takes the name Pet from that part, yet its
    // identity remains the inline schema, so it does not share Pet's Bean.
    if (out.name.empty() && !name.empty())
        out.name = name;
    if (!out.identity)
        out.identity = resolved;

    const std::string_view type = typeName(*resolved);
    // The first kind found wins. The declared type is tried before the hints from properties and
    // items, which therefore matter only when no type was recognised.
    auto setKind = [&](SchemaShape::Kind kind) {
        if (out.kind == SchemaShape::Kind::Unknown)
            out.kind = kind;
    };
    if (type == "object")
        setKind(SchemaShape::Kind::Object);
    else if (type == "array")
        setKind(SchemaShape::Kind::Array);
    else if (type == "string")
        setKind(SchemaShape::Kind::String);
    else if (type == "integer" || type == "number")
        setKind(SchemaShape::Kind::Number);
    else if (type == "boolean")
        setKind(SchemaShape::Kind::Boolean);

    if (const JsonValue* properties = member(*resolved, "properties"); properties && properties->isObject()) {
        setKind(SchemaShape::Kind::Object);
        for (const JsonMember& m : properties->members()) {
            auto same = [&](const auto& p) { return p.first == m.name(); };
            // A property met again keeps its place in the order but takes the schema met last.
            auto it = std::find_if(out.properties.begin(), out.properties.end(), same);
            if (it == out.properties.end())
                out.properties.emplace_back(std::string(m.name()), &m.value);
            else
                it->second = &m.value;
        }
    }
    if (const JsonValue* items = member(*resolved, "items"); items && items->isObject()) {
        setKind(SchemaShape::Kind::Array);
        if (!out.items)
            out.items = items;
    }
    if (const JsonValue* all = member(*resolved, "allOf"); all && all->isArray())
        for (const JsonValue& part : all->elements())
            flatten(part, out, depth + 1);
    // The nearest type of a choice: its first alternative that is not null.
    for (std::string_view choice : {"oneOf", "anyOf"}) {
        if (const JsonValue* alternatives = member(*resolved, choice); alternatives && alternatives->isArray()) {
            for (const JsonValue& alternative : alternatives->elements()) {
                // Resolved here just to skip null and broken alternatives. The alternative itself
                // goes to flatten, which needs the reference to learn the name.
                const JsonValue* r = resolve(alternative);
                if (!r || isNullSchema(*r))
                    continue;
                flatten(alternative, out, depth + 1);
                break;
            }
        }
    }
    // Every early return lies before the push, so push and pop stay paired; a new return in
    // between would make later uses of this schema look like loops.
    m_flattening.pop_back();
}

// The key is the schema as written, so a reference and its target have separate entries with the
// same identity. Callers hold the returned reference while further shapes are added, so the map
// must be one whose elements do not move on insertion. A schema that fails to resolve is cached
// too, with unknown kind and no identity.
const SchemaShape& SchemaBeans::shape(const JsonValue& schema)
{
    auto [it, fresh] = m_shapes.try_emplace(&schema);
    if (fresh)
        flatten(schema, it->second, 0);
    return it->second;
}

// Booleans share "Number", and a shape of unknown kind falls back to "String".
std::string SchemaBeans::propertyType(const SchemaShape& shape) const
{
    switch (shape.kind) {
        case SchemaShape::Kind::Object:
            return "Object";
        case SchemaShape::Kind::Array:
            return "Array";
        case SchemaShape::Kind::Number:
        case SchemaShape::Kind::Boolean:
            return "Number";
        default:
            return "String";
    }
}

// Gives the name of the Bean for an object schema, making it and the Beans of its properties on
// first use. An array stands for its elements; other kinds give an empty name. The fallback names
// schemas not reached by a reference and grows by "Item" for each array passed through.
std::string SchemaBeans::beanFor(const JsonValue& schema, const std::string& fallback)
{
    const SchemaShape& s = shape(schema);
    if (s.kind == SchemaShape::Kind::Array) {
        if (!s.items)
            return {};
        return beanFor(*s.items, fallback + "Item");
    }
    if (s.kind != SchemaShape::Kind::Object || !s.identity)
        return {};
    // Looked up before the depth test, so a Bean that exists is found at any depth.
    if (auto it = m_beans.find(s.identity); it != m_beans.end())
        return it->second;
    if (m_beanDepth >= kMaxBeanDepth) {
        if (m_noted.insert("bean depth").second)
            m_leftOut.push_back("Schemas nest more than " + std::to_string(kMaxBeanDepth) +
                                " objects deep; the deeper ones are left out of the Beans");
        return {};
    }
    // Restores the depth on every way out, exceptions included.
    struct Deeper {
        int& depth;
        explicit Deeper(int& d) : depth(++d) {}
        ~Deeper() { --depth; }
    } deeper(m_beanDepth);
    std::string base = className(s.name.empty() ? fallback : s.name);
    auto bean = m_builder.addBean(base.empty() ? std::string("Model") : base);
    // Known before its properties are made, so a schema that refers to itself gets its own Bean.
    m_beans.emplace(s.identity, bean->beanName());
    // Read from the outermost schema; descriptions of merged parts are not used.
    if (const JsonValue* description = member(*s.identity, "description"); description && description->isString())
        bean->setComment(std::string(description->stringView()));

    UniqueNames names;
    names.reserve(s.properties.size());
    for (const auto& [key, propertySchema] : s.properties) {
        const SchemaShape& p = shape(*propertySchema);
        auto property = std::make_shared<QEProperty>();
        const std::string name = names.claim(key);
        property->setName(name);
        property->setFieldName(SharedText(name));
        property->setFieldType(SharedText(propertyType(p)));
        property->setFromProperty(true);
        property->setDefaultValue("");
        if (p.kind == SchemaShape::Kind::Object) {
            // In a Bean named Order, an unnamed schema under "shipping-address" gets the fallback
            // "OrderShippingAddress".
            property->setBeanName(SharedText(beanFor(*propertySchema, bean->beanName() + className(key))));
        } else if (p.kind == SchemaShape::Kind::Array && p.items) {
            // An array of objects carries the Bean of its element, an array of simple values the
            // element's type name such as "Number"; an array of arrays carries neither.
            const SchemaShape& element = shape(*p.items);
            if (element.kind == SchemaShape::Kind::Object)
                property->setBeanName(SharedText(beanFor(*p.items, bean->beanName() + className(key) + "Item")));
            else if (element.kind != SchemaShape::Kind::Array)
                property->setBeanName(SharedText(propertyType(element)));
        }
        bean->appendProperty(std::move(property));
    }
    return bean->beanName();
}

JsonValue SchemaBeans::example(const JsonValue& schema)
{
    std::vector<const JsonValue*> path;
    std::size_t budget = kExampleBudget;
    return exampleOf(schema, path, budget);
}

// One budget is passed by reference through the whole example, so wide schemas use it up together.
// Each call costs one, even for a reference that fails.
JsonValue SchemaBeans::exampleOf(const JsonValue& schema, std::vector<const JsonValue*>& path, std::size_t& budget)
{
    if (budget == 0)
        return JsonValue();
    --budget;
    const JsonValue* resolved = resolve(schema);
    if (!resolved || !resolved->isObject())
        return JsonValue();
    // Values written in the schema win over made-up ones and are returned whole, whatever budget
    // or depth is left.
    for (std::string_view key : {"example", "const", "default"})
        if (const JsonValue* v = member(*resolved, key))
            return *v;
    if (const JsonValue* examples = member(*resolved, "examples");
        examples && examples->isArray() && !examples->empty())
        return (*examples)[0];
    if (const JsonValue* values = member(*resolved, "enum"); values && values->isArray() && !values->empty())
        return (*values)[0];
    // A schema already being made further up (a tree of nodes) ends the example there.
    const bool again = path.size() >= kExampleDepth || std::find(path.begin(), path.end(), resolved) != path.end();
    const SchemaShape& s = shape(*resolved);
    // Pushed after the loop test above, or each schema would find itself and end at once.
    path.push_back(resolved);
    JsonValue out;
    switch (s.kind) {
        case SchemaShape::Kind::Object: {
            out = JsonValue::object();
            if (again)
                break;
            // When the budget runs out the loop still sets the remaining keys, with empty values,
            // so the object keeps its full set of names.
            for (const auto& [key, propertySchema] : s.properties)
                out.set(key, exampleOf(*propertySchema, path, budget));
            break;
        }
        case SchemaShape::Kind::Array:
            out = JsonValue::array();
            if (!again && s.items)
                out.push_back(exampleOf(*s.items, path, budget));
            break;
        case SchemaShape::Kind::Number:
            // A type list of ["null", "integer"] also counts as integer here, because typeName
            // skips "null".
            out = JsonValue::number(typeName(*resolved) == "integer" ? "0" : "0.5");
            break;
        case SchemaShape::Kind::Boolean:
            out = JsonValue(true);
            break;
        case SchemaShape::Kind::String: {
            const std::string_view format = textOf(member(*resolved, "format"));
            if (format == "date-time")
                out = JsonValue("2024-01-01T00:00:00Z");
            else if (format == "date")
                out = JsonValue("2024-01-01");
            else if (format == "uuid")
                out = JsonValue("00000000-0000-0000-0000-000000000000");
            else if (format == "email")
                out = JsonValue("user@example.com");
            else if (format == "uri" || format == "url")
                out = JsonValue("https://example.com");
            else
                out = JsonValue("string");
            break;
        }
        case SchemaShape::Kind::Unknown:
            break;
    }
    // Taken off again so that a sibling property can show the same schema in full.
    path.pop_back();
    return out;
}

namespace {

// Walks the fields generated from a body side by side with the schema and records which Bean each
// object field belongs to. The two methods call each other, one for objects and one for whatever a
// property holds.
class MappingRecorder final {
public:
    MappingRecorder(SchemaBeans& beans, QEProject& project) : m_beans(beans), m_project(project) {}

    void object(const FieldRef& field, const JsonValue& schema, const std::string& beanName, int depth)
    {
        // Without a Bean there is nothing to map to, so the whole subtree is skipped.
        if (beanName.empty() || depth > kMaxFlattenDepth)
            return;
        m_project.addMapping(field.mappingKey().str(), beanName);
        const SchemaShape& s = m_beans.shape(schema);
        for (std::size_t i = 0; i < field.childCount(); ++i) {
            const FieldRef child = field.child(i);
            const std::string name = child.fieldName().str();
            auto it =
                std::find_if(s.properties.begin(), s.properties.end(), [&](const auto& p) { return p.first == name; });
            // A field of the body that the schema does not list gets no mapping, nor does anything
            // below it.
            if (it == s.properties.end())
                continue;
            // Made with the Bean of this object already, so this only looks it up.
            value(child, *it->second, m_beans.beanFor(*it->second, "Model"), depth + 1);
        }
    }

    // Simple values and empty arrays record nothing. For an array, beanName is already the Bean of
    // its elements, since beanFor looks through arrays, so it is handed to the first element
    // unchanged.
    void value(const FieldRef& field, const JsonValue& schema, const std::string& beanName, int depth)
    {
        if (field.isType("Object")) {
            object(field, schema, beanName, depth);
        } else if (field.isType("Array") && field.childCount() > 0) {
            const SchemaShape& s = m_beans.shape(schema);
            const FieldRef first = field.child(0);
            if (s.items && first.isType("Object"))
                object(first, *s.items, beanName, depth + 1);
        }
    }

private:
    SchemaBeans& m_beans;
    QEProject& m_project;
};

}  // namespace

// Makes the Beans for the schema, then maps the body's fields to them. The Beans come first and
// remain even when the body yields no fields; the walk relies on them to find names rather than
// make new ones.
void SchemaBeans::recordMapping(QEApi& api, const std::string& body, const JsonValue& schema)
{
    const std::string beanName = beanFor(schema, "Model");
    if (beanName.empty())
        return;
    const FieldRefList roots = QEMappingEngine::generateFieldsByJsonString(body, api.name());
    if (roots.empty())
        return;
    MappingRecorder recorder(*this, m_builder.project());
    const SchemaShape& s = shape(schema);
    if (s.kind == SchemaShape::Kind::Array) {
        // An array body shows its elements at the top; the first stands for them all.
        if (s.items && roots.front().isType("Object"))
            recorder.object(roots.front(), *s.items, beanName, 0);
    } else if (roots.front().isType("Object")) {
        recorder.object(roots.front(), schema, beanName, 0);
    }
}

}  // namespace vantor::importing
