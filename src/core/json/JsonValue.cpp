#include "json/JsonValue.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

namespace vantor {

namespace {

using Elements = std::vector<JsonValue>;
using Members = std::vector<JsonMember>;

}  // namespace

void* JsonValue::pointer() const noexcept
{
    void* p;
    std::memcpy(&p, m_raw + 8, sizeof p);
    return p;
}

void JsonValue::setPointer(void* p) noexcept
{
    std::memcpy(m_raw + 8, &p, sizeof p);
}

void JsonValue::setText(Type type, std::string_view text)
{
    m_raw[0] = static_cast<unsigned char>(type);
    if (text.size() <= kInlineCapacity) {
        m_raw[1] = static_cast<unsigned char>(text.size());
        if (!text.empty())
            std::memcpy(m_raw + 2, text.data(), text.size());
        return;
    }
    if (text.size() > UINT32_MAX)
        throw std::length_error("JSON text too long");
    auto* buffer = static_cast<char*>(std::malloc(text.size()));
    if (!buffer)
        throw std::bad_alloc();
    std::memcpy(buffer, text.data(), text.size());
    m_raw[1] = kHeapText;
    const auto len = static_cast<std::uint32_t>(text.size());
    std::memcpy(m_raw + 4, &len, sizeof len);
    setPointer(buffer);
}

void JsonValue::release() noexcept
{
    switch (type()) {
    case Type::String:
    case Type::Number:
        if (m_raw[1] == kHeapText)
            std::free(pointer());
        break;
    case Type::Array:
        delete static_cast<Elements*>(pointer());
        break;
    case Type::Object:
        delete static_cast<Members*>(pointer());
        break;
    default:
        break;
    }
    m_raw[0] = static_cast<unsigned char>(Type::Null);
}

JsonValue JsonValue::number(std::string_view text)
{
    JsonValue v;
    v.setText(Type::Number, text);
    return v;
}

JsonValue JsonValue::number(long long n)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return number(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

JsonValue JsonValue::array()
{
    return array(Elements{});
}

JsonValue JsonValue::object()
{
    return object(Members{});
}

JsonValue JsonValue::array(std::vector<JsonValue>&& elements)
{
    JsonValue v;
    v.setPointer(new Elements(std::move(elements)));
    v.m_raw[0] = static_cast<unsigned char>(Type::Array);
    return v;
}

JsonValue JsonValue::object(std::vector<JsonMember>&& members)
{
    JsonValue v;
    v.setPointer(new Members(std::move(members)));
    v.m_raw[0] = static_cast<unsigned char>(Type::Object);
    return v;
}

JsonValue::JsonValue(const JsonValue& other)
{
    switch (other.type()) {
    case Type::String:
    case Type::Number:
        setText(other.type(), other.stringView());
        break;
    case Type::Array:
        m_raw[0] = static_cast<unsigned char>(Type::Null);
        setPointer(new Elements(*static_cast<const Elements*>(other.pointer())));
        m_raw[0] = static_cast<unsigned char>(Type::Array);
        break;
    case Type::Object:
        m_raw[0] = static_cast<unsigned char>(Type::Null);
        setPointer(new Members(*static_cast<const Members*>(other.pointer())));
        m_raw[0] = static_cast<unsigned char>(Type::Object);
        break;
    default:
        std::memcpy(m_raw, other.m_raw, sizeof m_raw);
        break;
    }
}

JsonValue::JsonValue(JsonValue&& other) noexcept
{
    std::memcpy(m_raw, other.m_raw, sizeof m_raw);
    other.m_raw[0] = static_cast<unsigned char>(Type::Null);
}

JsonValue& JsonValue::operator=(const JsonValue& other)
{
    if (this != &other) {
        JsonValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(m_raw, other.m_raw, sizeof m_raw);
        other.m_raw[0] = static_cast<unsigned char>(Type::Null);
    }
    return *this;
}

std::string_view JsonValue::stringView() const noexcept
{
    if (type() != Type::String && type() != Type::Number)
        return {};
    if (m_raw[1] != kHeapText)
        return {reinterpret_cast<const char*>(m_raw + 2), m_raw[1]};
    std::uint32_t len;
    std::memcpy(&len, m_raw + 4, sizeof len);
    return {static_cast<const char*>(pointer()), len};
}

std::size_t JsonValue::size() const noexcept
{
    if (type() == Type::Array)
        return static_cast<const Elements*>(pointer())->size();
    if (type() == Type::Object)
        return static_cast<const Members*>(pointer())->size();
    return 0;
}

std::span<const JsonValue> JsonValue::elements() const noexcept
{
    if (type() != Type::Array)
        return {};
    return *static_cast<const Elements*>(pointer());
}

std::span<JsonValue> JsonValue::elements() noexcept
{
    if (type() != Type::Array)
        return {};
    return *static_cast<Elements*>(pointer());
}

void JsonValue::push_back(JsonValue v)
{
    if (isNull())
        *this = array();
    if (type() == Type::Array)
        static_cast<Elements*>(pointer())->push_back(std::move(v));
}

std::span<const JsonMember> JsonValue::members() const noexcept
{
    if (type() != Type::Object)
        return {};
    return *static_cast<const Members*>(pointer());
}

std::span<JsonMember> JsonValue::members() noexcept
{
    if (type() != Type::Object)
        return {};
    return *static_cast<Members*>(pointer());
}

const JsonValue* JsonValue::find(std::string_view key) const noexcept
{
    for (const JsonMember& m : members())
        if (m.name() == key)
            return &m.value;
    return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) noexcept
{
    for (JsonMember& m : members())
        if (m.name() == key)
            return &m.value;
    return nullptr;
}

JsonValue& JsonValue::set(std::string_view key, JsonValue v)
{
    if (isNull())
        *this = object();
    if (JsonValue* existing = find(key)) {
        *existing = std::move(v);
        return *existing;
    }
    if (type() != Type::Object) {
        // Not an object: there is nowhere to put the member. Hand back a scratch value so the
        // caller's write goes nowhere instead of corrupting this value.
        thread_local JsonValue scratch;
        scratch = std::move(v);
        return scratch;
    }
    auto* members = static_cast<Members*>(pointer());
    members->push_back(JsonMember{JsonValue(key), std::move(v)});
    return members->back().value;
}

bool JsonValue::erase(std::string_view key)
{
    if (type() != Type::Object)
        return false;
    auto* members = static_cast<Members*>(pointer());
    for (auto it = members->begin(); it != members->end(); ++it) {
        if (it->name() == key) {
            members->erase(it);
            return true;
        }
    }
    return false;
}

std::string JsonValue::numberDisplayText() const
{
    const std::string_view text = stringView();
    if (!isNumber())
        return std::string(text);
    if (text.find_first_of(".eE") == std::string_view::npos)
        return std::string(text);
    double d = 0;
    auto parsed = std::from_chars(text.data(), text.data() + text.size(), d);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return std::string(text);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, static_cast<std::size_t>(res.ptr - buf));
}

bool operator==(const JsonValue& a, const JsonValue& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return a.boolValue() == b.boolValue();
    case JsonValue::Type::Number:
    case JsonValue::Type::String:
        return a.stringView() == b.stringView();
    case JsonValue::Type::Array: {
        auto x = a.elements(), y = b.elements();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    case JsonValue::Type::Object: {
        auto x = a.members(), y = b.members();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    }
    return false;
}

}  // namespace vantor
