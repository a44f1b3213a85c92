#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/JsonValue.h"

namespace vantor {

// Folds many JSON values that stand in one place (the elements of an array, the same member of
// each of them) into one value that shows the shape of all of them, as Bean generation wants it:
// - objects: the union of their members, in the order they were first seen, each member the
//   fold of all its values;
// - arrays: an array of one element, the fold of all their elements (no element when all of
//   them were empty);
// - anything else: the first value that is not null; null only when every value was null.
// A value of another kind than the first one that was not null (a string where an object came
// first) adds nothing. Within one object a repeated key counts each of its values.
//
// Values come whole (add) or as the events of the reader's walk (beginObject, key, ...), which
// lets a sample of many MB be folded while it is read, without building its values.
class JsonMerger final {
public:
    JsonMerger();
    ~JsonMerger();
    JsonMerger(const JsonMerger&) = delete;
    JsonMerger& operator=(const JsonMerger&) = delete;

    // Folds a whole value in.
    void add(const JsonValue& value);

    // The same, told value by value in text order (the walk of the JSON reader): each top-level
    // value folds into what came before.
    void beginObject(const char* token);
    void key(std::string_view name);
    void endObject();
    void beginArray(const char* token);
    void endArray();
    void string(std::string_view token, std::string_view text);
    void number(std::string_view token);
    void boolean(bool value, const char* token);
    void null(const char* token);

    // The fold of everything told so far (null when nothing was).
    JsonValue result() const;

private:
    struct Node;
    struct Frame {
        std::uint32_t node;    // the object or array being read
        std::uint32_t slot;    // object: the member whose value comes next
        std::uint32_t cursor;  // object: where the next key is expected among the members
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The node the value that starts now folds into.
    std::uint32_t slot();
    // A container starts: whether it folds into its slot (else it is passed over).
    bool enter(std::uint8_t kind);
    void scalar(std::uint8_t kind, std::string_view text, bool flag);
    std::uint32_t member(std::uint32_t object, std::string_view name, std::uint32_t& cursor);
    std::uint32_t newNode();
    JsonValue build(std::uint32_t node) const;

    std::vector<Node> m_nodes;
    std::vector<Frame> m_frames;
    // Containers being passed over, counted by depth.
    std::size_t m_skip = 0;
};

// The value that stands for all elements of an array: its only element itself (not copied), or
// the fold of all of them (see JsonMerger) kept in `storage`; a null value for an empty array or
// a value that is no array. Arrays inside a single element are left as they are: whoever
// descends into them folds them on the way.
const JsonValue& elementsShape(const JsonValue& array, JsonValue& storage);

}  // namespace vantor
