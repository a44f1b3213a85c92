#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/SharedText.h"

namespace vantor {

struct JsonMember;

// The owned JSON value of the core: null, bool, number (kept as its original text), string,
// array, and object with its members in text order.
//
// A response of 100 MB turns into millions of these, so a value is 16 bytes: texts of up to
// 14 bytes (most keys, numbers and short strings) live inside the value, longer texts and the
// element lists of arrays and objects live on the heap.
class JsonValue final {
public:
    enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

    JsonValue() noexcept { m_raw[0] = static_cast<unsigned char>(Type::Null); }
    JsonValue(std::nullptr_t) noexcept : JsonValue() {}
    JsonValue(const char* text) : JsonValue(std::string_view(text)) {}
    JsonValue(std::string_view text) { setText(Type::String, text); }
    JsonValue(const std::string& text) : JsonValue(std::string_view(text)) {}
    template <class T>
    requires std::is_same_v<T, bool> JsonValue(T b)
    noexcept
    {
        m_raw[0] = static_cast<unsigned char>(Type::Bool);
        m_raw[1] = b ? 1 : 0;
    }

    // A number from its JSON text; the text is kept as it stands.
    static JsonValue number(std::string_view text)
    {
        JsonValue v;
        v.setText(Type::Number, text);
        return v;
    }
    static JsonValue number(long long n);
    // A string whose text is shared, not copied: a response body of many MB goes into a
    // workspace dictionary and back into the model without a copy.
    static JsonValue sharedString(SharedText text);
    static JsonValue array();
    static JsonValue object();
    static JsonValue array(std::vector<JsonValue>&& elements);
    // The members must have distinct names; the reader guarantees it.
    static JsonValue object(std::vector<JsonMember>&& members);
    // Fast builders for readers that collect children on a reused scratch stack: the values are
    // moved out (each is left null) into storage of exactly their count.
    static JsonValue arrayMovingFrom(std::span<JsonValue> elements);
    // The members must have distinct names.
    static JsonValue objectMovingFrom(std::span<JsonMember> members);

    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept
    {
        std::memcpy(m_raw, other.m_raw, sizeof m_raw);
        other.m_raw[0] = static_cast<unsigned char>(Type::Null);
    }
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(m_raw, other.m_raw, sizeof m_raw);
            other.m_raw[0] = static_cast<unsigned char>(Type::Null);
        }
        return *this;
    }
    ~JsonValue() { release(); }

    Type type() const noexcept { return static_cast<Type>(m_raw[0]); }
    bool isNull() const noexcept { return type() == Type::Null; }
    bool isBool() const noexcept { return type() == Type::Bool; }
    bool isNumber() const noexcept { return type() == Type::Number; }
    bool isString() const noexcept { return type() == Type::String; }
    bool isArray() const noexcept { return type() == Type::Array; }
    bool isObject() const noexcept { return type() == Type::Object; }

    bool boolValue() const noexcept { return isBool() && m_raw[1] != 0; }
    // The text of a string, or the original text of a number; empty for other types.
    std::string_view stringView() const noexcept;
    // The text of a string as a shared text: the same text when it is held shared, a copy
    // otherwise.
    SharedText sharedText() const;
    std::string string() const { return std::string(stringView()); }

    // Number of elements (array) or members (object); 0 otherwise.
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }

    // Arrays. Element access on anything else gives an empty span.
    std::span<const JsonValue> elements() const noexcept;
    std::span<JsonValue> elements() noexcept;
    const JsonValue& operator[](std::size_t i) const { return elements()[i]; }
    JsonValue& operator[](std::size_t i) { return elements()[i]; }
    // Turns a null into an empty array first; does nothing on other types.
    void push_back(JsonValue v);

    // Objects. Lookup is linear: the dictionaries of the model are small.
    std::span<const JsonMember> members() const noexcept;
    std::span<JsonMember> members() noexcept;
    const JsonValue* find(std::string_view key) const noexcept;
    JsonValue* find(std::string_view key) noexcept;
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    // Replaces the value of an existing member in place or appends a new member. Turns a null
    // into an empty object first; does nothing on other types.
    JsonValue& set(std::string_view key, JsonValue v);
    bool erase(std::string_view key);

    // Display text of a number: integers keep their digits (also past 64 bits), other numbers
    // print as the shortest decimal that reads back to the same double.
    std::string numberDisplayText() const;

    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    static constexpr unsigned char kHeapText = 0xFF;
    static constexpr unsigned char kSharedText = 0xFE;
    static constexpr std::size_t kInlineCapacity = 14;

    // Moves and destruction of the millions of values of a large body stay inline; only what
    // owns heap memory goes out of line.
    void setText(Type type, std::string_view text)
    {
        if (text.size() > kInlineCapacity)
            return setHeapText(type, text);
        m_raw[0] = static_cast<unsigned char>(type);
        m_raw[1] = static_cast<unsigned char>(text.size());
        if (!text.empty())
            std::memcpy(m_raw + 2, text.data(), text.size());
    }
    void setHeapText(Type type, std::string_view text);
    bool ownsHeap() const noexcept
    {
        const Type t = type();
        return t == Type::Array || t == Type::Object ||
               ((t == Type::String || t == Type::Number) && (m_raw[1] == kHeapText || m_raw[1] == kSharedText));
    }
    void release() noexcept
    {
        if (ownsHeap())
            releaseHeap();
        m_raw[0] = static_cast<unsigned char>(Type::Null);
    }
    void releaseHeap() noexcept;
    void* pointer() const noexcept;
    void setPointer(void* p) noexcept;

    // [0] type, [1] inline text length or kHeapText (or the bool), [2..15] inline text;
    // heap text: [4..7] length, [8..15] pointer; shared text: [8..15] a SharedText (a pointer to
    // its counted text, moved with the bytes like any pointer); array/object: [8..15] pointer to one block
    // holding count, capacity and the elements (null while empty). One allocation per container
    // and no per-element header keeps a parsed 100 MB body in a few hundred MB. The bytes hold
    // no pointer into the value itself, so a value may be moved by copying them.
    alignas(8) unsigned char m_raw[16];
};

struct JsonMember {
    JsonValue key;  // always a string
    JsonValue value;

    std::string_view name() const noexcept { return key.stringView(); }
    friend bool operator==(const JsonMember& a, const JsonMember& b) = default;
};

}  // namespace vantor
