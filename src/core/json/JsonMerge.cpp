/*
 * Folds any number of JSON values into one that shows their common shape. Objects met at the same
 * place pool their members, all elements of an array fold into a single one, and the first scalar
 * that is not null stands. Values arrive as begin, key, scalar and end calls, either directly or
 * from add(), which walks a finished value and makes the same calls. Each place is a node known by
 * its index, a stack of frames tracks the open collections, and result() turns the nodes back into
 * a value.
 */
#include "json/JsonMerge.h"

#include <unordered_map>

namespace vantor {

namespace {

// A place takes its kind from the first value that is not null; kUnseen and kNull both give way to
// it.
enum Kind : std::uint8_t { kUnseen, kNull, kBool, kNumber, kString, kArray, kObject };

// Objects from this many members on find a name through a hash table; smaller ones look at each.
constexpr std::size_t kIndexFrom = 16;

// Being transparent, together with std::equal_to<>, it lets the index be searched by string_view
// without building a string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

}  // namespace

// One place in the merged result. Nodes refer to each other by index, which stays right as m_nodes
// grows.
struct JsonMerger::Node {
    std::uint8_t kind = kUnseen;
    bool flag = false;                   // a boolean's value
    std::string text;                    // a number's token, a string's text
    std::string name;                    // the name of a member of an object
    std::vector<std::uint32_t> members;  // an object's members, first seen first
    std::uint32_t element = kNone;       // an array's element fold
    // An object's members by name (their position among `members`), once it has many.
    std::unique_ptr<std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>>> index;
};

JsonMerger::JsonMerger()
{
    // The root has to be node 0: slot() and result() count on it.
    newNode();  // the root
}

// Defined here because Node is complete only here.
JsonMerger::~JsonMerger() = default;

std::uint32_t JsonMerger::newNode()
{
    m_nodes.emplace_back();
    return static_cast<std::uint32_t>(m_nodes.size() - 1);
}

// Finds the node the next value belongs to: the root, the member last named by key(), or the one
// element node of an array. In an object, key() must therefore come before each value.
std::uint32_t JsonMerger::slot()
{
    if (m_frames.empty())
        return 0;
    const Frame& frame = m_frames.back();
    if (m_nodes[frame.node].kind == kObject)
        return frame.slot;
    // Made with the first element, so an array that never had one is built empty.
    if (m_nodes[frame.node].element == kNone) {
        const std::uint32_t element = newNode();
        m_nodes[frame.node].element = element;
    }
    return m_nodes[frame.node].element;
}

bool JsonMerger::enter(std::uint8_t kind)
{
    // Inside a skipped value only the nesting is counted. If a place holds a string and {"a": [1]}
    // arrives, m_skip goes to 1 and 2, and the two end calls bring it back to 0.
    if (m_skip > 0) {
        ++m_skip;
        return false;
    }
    const std::uint32_t target = slot();
    Node& node = m_nodes[target];
    if (node.kind == kUnseen || node.kind == kNull) {
        // A null seen earlier does not fix the kind, so an object or array can still take the
        // place.
        node.kind = kind;
    } else if (node.kind != kind) {
        ++m_skip;
        return false;
    }
    m_frames.push_back(Frame{target, kNone, 0});
    return true;
}

// The first value that is not null wins: null, "a", 3 leaves "a". Scalars that meet an object or
// array are dropped.
void JsonMerger::scalar(std::uint8_t kind, std::string_view text, bool flag)
{
    if (m_skip > 0)
        return;
    Node& node = m_nodes[slot()];
    if (kind == kNull) {
        if (node.kind == kUnseen)
            node.kind = kNull;
        return;
    }
    if (node.kind != kUnseen && node.kind != kNull)
        return;
    node.kind = kind;
    node.text.assign(text);
    node.flag = flag;
}

// Returns the node of the named member, adding it when new. The cursor belongs to the open object
// and moves to just after the member found, so objects with the same order need one comparison per
// name. A name repeated within one object leads to the same node.
std::uint32_t JsonMerger::member(std::uint32_t object, std::string_view name, std::uint32_t& cursor)
{
    {
        // Objects of one place mostly list their members in the same order: the member after
        // the last one found is the likely one.
        const std::vector<std::uint32_t>& members = m_nodes[object].members;
        if (cursor < members.size() && m_nodes[members[cursor]].name == name)
            return members[cursor++];
        if (const auto& index = m_nodes[object].index) {
            if (auto it = index->find(name); it != index->end()) {
                cursor = it->second + 1;
                return members[it->second];
            }
        } else {
            for (std::uint32_t i = 0; i < members.size(); ++i) {
                if (m_nodes[members[i]].name == name) {
                    cursor = i + 1;
                    return members[i];
                }
            }
        }
    }
    // Added only after the block above has ended, so no reference into m_nodes is held while it
    // grows.
    const std::uint32_t added = newNode();
    m_nodes[added].name.assign(name);
    Node& o = m_nodes[object];
    const auto position = static_cast<std::uint32_t>(o.members.size());
    o.members.push_back(added);
    if (o.index) {
        // The 16th member builds the index, itself included; from then on each new one is entered
        // as it is added.
        o.index->emplace(m_nodes[added].name, position);
    } else if (o.members.size() == kIndexFrom) {
        o.index = std::make_unique<std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>>>();
        o.index->reserve(2 * kIndexFrom);
        for (std::uint32_t i = 0; i < o.members.size(); ++i)
            o.index->emplace(m_nodes[o.members[i]].name, i);
    }
    cursor = position + 1;
    return added;
}

void JsonMerger::beginObject(const char*)
{
    enter(kObject);
}

void JsonMerger::key(std::string_view name)
{
    // The top frame is not the skipped object, so its slot must stay as it is.
    if (m_skip > 0)
        return;
    Frame& frame = m_frames.back();
    const std::uint32_t found = member(frame.node, name, frame.cursor);
    m_frames.back().slot = found;
}

// Closes arrays as well. Each end undoes what enter() did for its begin, either a skip level or a
// frame, so begins and ends must pair up.
void JsonMerger::endObject()
{
    if (m_skip > 0)
        --m_skip;
    else
        m_frames.pop_back();
}

void JsonMerger::beginArray(const char*)
{
    enter(kArray);
}

void JsonMerger::endArray()
{
    endObject();
}

void JsonMerger::string(std::string_view, std::string_view text)
{
    scalar(kString, text, false);
}

void JsonMerger::number(std::string_view token)
{
    scalar(kNumber, token, false);
}

void JsonMerger::boolean(bool value, const char*)
{
    scalar(kBool, {}, value);
}

void JsonMerger::null(const char*)
{
    scalar(kNull, {}, false);
}

// Goes down into nested values by recursion, as build() does on the way back.
void JsonMerger::add(const JsonValue& value)
{
    switch (value.type()) {
        case JsonValue::Type::Null:
            null(nullptr);
            break;
        case JsonValue::Type::Bool:
            boolean(value.boolValue(), nullptr);
            break;
        case JsonValue::Type::Number:
            number(value.stringView());
            break;
        case JsonValue::Type::String:
            string({}, value.stringView());
            break;
        case JsonValue::Type::Array:
            beginArray(nullptr);
            for (const JsonValue& element : value.elements())
                add(element);
            endArray();
            break;
        case JsonValue::Type::Object:
            beginObject(nullptr);
            for (const JsonMember& m : value.members()) {
                key(m.name());
                add(m.value);
            }
            endObject();
            break;
    }
}

// Members come out in the order they were first seen, and an array has at most one element. Places
// that saw nothing or only nulls become null.
JsonValue JsonMerger::build(std::uint32_t index) const
{
    const Node& node = m_nodes[index];
    switch (node.kind) {
        case kBool:
            return JsonValue(node.flag);
        case kNumber:
            return JsonValue::number(node.text);
        case kString:
            return JsonValue(std::string_view(node.text));
        case kArray: {
            std::vector<JsonValue> elements;
            if (node.element != kNone)
                elements.push_back(build(node.element));
            return JsonValue::array(std::move(elements));
        }
        case kObject: {
            std::vector<JsonMember> members;
            members.reserve(node.members.size());
            for (std::uint32_t m : node.members)
                members.push_back(JsonMember{JsonValue(std::string_view(m_nodes[m].name)), build(m)});
            return JsonValue::object(std::move(members));
        }
        default:
            return JsonValue();
    }
}

// Leaves the nodes untouched, so more values can be added afterwards and the result taken again.
JsonValue JsonMerger::result() const
{
    return build(0);
}

// One value showing the shape of all elements: [{"a": 1}, {"b": "x"}] gives {"a": 1, "b": "x"},
// while an empty array, or a value that is no array, gives null. The reference returned points
// into either array or storage, so both must outlive its use.
const JsonValue& elementsShape(const JsonValue& array, JsonValue& storage)
{
    // A single element is returned as it stands, without folding the arrays inside it, and storage
    // is not touched.
    if (array.size() == 1 && array.isArray())
        return array[0];
    // storage is cleared before the elements are read, so it must not be the array itself.
    storage = JsonValue();
    if (!array.isArray())
        return storage;
    JsonMerger merger;
    for (const JsonValue& element : array.elements())
        merger.add(element);
    storage = merger.result();
    return storage;
}

}  // namespace vantor
