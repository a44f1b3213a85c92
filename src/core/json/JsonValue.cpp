/*
 * Stores JSON values as 16 raw bytes, with one malloc'ed block behind each non-empty container.
 * The block helpers at the top allocate, move, copy, grow and destroy such blocks, and the methods
 * of the value put the resulting pointer into bytes 8 to 15 and then set the type byte. That byte
 * decides how the other bytes are read, so it is written last wherever building the storage can
 * throw. Destruction runs from a value through its block into the child values, recursing once per
 * nesting level.
 */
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

// The storage of an array or object: a header and the items right after it, in one allocation.
struct alignas(8) Block {
    std::uint32_t size;
    std::uint32_t capacity;
};
// The items start at b + 1, so a header of exactly 8 bytes keeps them on the 8-byte alignment that
// a JsonValue needs.
static_assert(sizeof(Block) == 8);

template <class T>
T* items(Block* b) noexcept
{
    return reinterpret_cast<T*>(b + 1);
}

template <class T>
const T* items(const Block* b) noexcept
{
    return reinterpret_cast<const T*>(b + 1);
}

// Gives raw storage with size 0. No item is constructed here, so callers construct each one in
// place and then count it in size, because destroyBlock() runs destructors for exactly that many.
template <class T>
Block* allocateBlock(std::size_t capacity)
{
    // Must come before the cast below, which would otherwise cut a larger capacity down to 32
    // bits.
    if (capacity > UINT32_MAX)
        throw std::length_error("JSON container too large");
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + capacity * sizeof(T)));
    if (!b)
        throw std::bad_alloc();
    b->size = 0;
    b->capacity = static_cast<std::uint32_t>(capacity);
    return b;
}

template <class T>
void destroyBlock(Block* b) noexcept
{
    if (!b)
        return;
    T* p = items<T>(b);
    for (std::uint32_t i = 0; i < b->size; ++i)
        p[i].~T();
    std::free(b);
}

// Moving a value copies its bytes and leaves the source null, so this cannot throw.
template <class T>
Block* blockMovingFrom(T* first, std::size_t count)
{
    // An empty container is a null pointer and costs no allocation, so code that reads a block has
    // to test for null first.
    if (count == 0)
        return nullptr;
    Block* b = allocateBlock<T>(count);
    T* p = items<T>(b);
    for (std::size_t i = 0; i < count; ++i)
        new (p + i) T(std::move(first[i]));
    // Set once after the loop, which is enough because the moves cannot throw. copyBlock() has to
    // count item by item instead.
    b->size = static_cast<std::uint32_t>(count);
    return b;
}

// Deep copy into a block of exactly the source's size; spare capacity is not carried over.
template <class T>
Block* copyBlock(const Block* src)
{
    if (!src || src->size == 0)
        return nullptr;
    Block* b = allocateBlock<T>(src->size);
    const T* from = items<T>(src);
    T* to = items<T>(b);
    try {
        // The size in the new block doubles as the loop counter, so it always equals the number of
        // finished items. If copying the third item throws, size is 2 and destroyBlock() destroys
        // just those two.
        for (; b->size < src->size; ++b->size)
            new (to + b->size) T(from[b->size]);
    } catch (...) {
        destroyBlock<T>(b);
        throw;
    }
    return b;
}

// Appends, doubling the capacity when full; returns the (possibly new) block.
template <class T>
Block* appendToBlock(Block* b, T&& item)
{
    // A null block gets room for 4 items. A block built to its exact count is full from the start,
    // so the first append to one of 10 items moves them into room for 20.
    if (!b || b->size == b->capacity) {
        const std::size_t size = b ? b->size : 0;
        // Allocated before anything is touched, so a throw leaves the old block whole. At
        // 2147483648 items the doubled capacity no longer fits 32 bits and allocateBlock() throws
        // length_error.
        Block* grown = allocateBlock<T>(size < 4 ? 4 : size * 2);
        if (b) {
            T* from = items<T>(b);
            T* to = items<T>(grown);
            for (std::uint32_t i = 0; i < size; ++i) {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
            grown->size = b->size;
            // The old items were destroyed one by one in the loop, so only the memory is left to
            // free; destroyBlock() would destroy them a second time.
            std::free(b);
        }
        b = grown;
    }
    new (items<T>(b) + b->size) T(std::move(item));
    ++b->size;
    return b;
}

}  // namespace

// The pointer lives in a plain byte array, so it is read and written with memcpy rather than
// through a cast pointer.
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

JsonValue JsonValue::sharedString(SharedText text)
{
    JsonValue v;
    ::new (static_cast<void*>(v.m_raw + 8)) SharedText(std::move(text));
    // The type is still null until the shared text has been constructed. Even a short text is held
    // shared here, never inline.
    v.m_raw[0] = static_cast<unsigned char>(Type::String);
    v.m_raw[1] = kSharedText;
    return v;
}

SharedText JsonValue::sharedText() const
{
    if (type() == Type::String && m_raw[1] == kSharedText)
        return *std::launder(reinterpret_cast<const SharedText*>(m_raw + 8));
    // Reached for inline and heap strings, for numbers, which give their text, and for other
    // types, which give an empty one.
    return SharedText(stringView());
}

// Overwrites the bytes without releasing what they held, so it may be called only on a value that
// owns nothing. Both checks come before the first write to the value.
void JsonValue::setHeapText(Type type, std::string_view text)
{
    // The length is kept in the four bytes 4 to 7.
    if (text.size() > UINT32_MAX)
        throw std::length_error("JSON text too long");
    auto* buffer = static_cast<char*>(std::malloc(text.size()));
    if (!buffer)
        throw std::bad_alloc();
    std::memcpy(buffer, text.data(), text.size());
    m_raw[0] = static_cast<unsigned char>(type);
    m_raw[1] = kHeapText;
    const auto len = static_cast<std::uint32_t>(text.size());
    std::memcpy(m_raw + 4, &len, sizeof len);
    setPointer(buffer);
}

// Only for values for which ownsHeap() is true: with inline text, bytes 8 to 15 are characters,
// and free() would take them for a pointer. The type byte is left as it was; release() resets it
// to null.
void JsonValue::releaseHeap() noexcept
{
    switch (type()) {
        case Type::String:
        case Type::Number:
            if (m_raw[1] == kSharedText)
                std::launder(reinterpret_cast<SharedText*>(m_raw + 8))->~SharedText();
            else
                std::free(pointer());
            break;
        case Type::Array:
            destroyBlock<JsonValue>(static_cast<Block*>(pointer()));
            break;
        case Type::Object:
            destroyBlock<JsonMember>(static_cast<Block*>(pointer()));
            break;
        default:
            break;
    }
}

JsonValue JsonValue::number(long long n)
{
    // The longest result, -9223372036854775808, has 20 characters, so the conversion cannot run
    // out of room and its error code needs no check.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return number(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

JsonValue JsonValue::array()
{
    return arrayMovingFrom({});
}

JsonValue JsonValue::object()
{
    return objectMovingFrom({});
}

JsonValue JsonValue::array(std::vector<JsonValue>&& elements)
{
    JsonValue v = arrayMovingFrom(elements);
    // The elements were moved out and are all null by now; clearing leaves the caller an empty
    // vector instead of a row of nulls.
    elements.clear();
    return v;
}

JsonValue JsonValue::object(std::vector<JsonMember>&& members)
{
    JsonValue v = objectMovingFrom(members);
    members.clear();
    return v;
}

JsonValue JsonValue::arrayMovingFrom(std::span<JsonValue> elements)
{
    JsonValue v;
    // The value is still null while the block is allocated, so if that throws, its destructor has
    // nothing to free.
    v.setPointer(blockMovingFrom(elements.data(), elements.size()));
    v.m_raw[0] = static_cast<unsigned char>(Type::Array);
    return v;
}

JsonValue JsonValue::objectMovingFrom(std::span<JsonMember> members)
{
    JsonValue v;
    v.setPointer(blockMovingFrom(members.data(), members.size()));
    v.m_raw[0] = static_cast<unsigned char>(Type::Object);
    return v;
}

JsonValue::JsonValue(const JsonValue& other)
{
    switch (other.type()) {
        case Type::String:
        case Type::Number:
            if (other.m_raw[1] == kSharedText) {
                ::new (static_cast<void*>(m_raw + 8))
                    SharedText(*std::launder(reinterpret_cast<const SharedText*>(other.m_raw + 8)));
                m_raw[0] = other.m_raw[0];
                m_raw[1] = kSharedText;
            } else {
                setText(other.type(), other.stringView());
            }
            break;
        case Type::Array:
            m_raw[0] = static_cast<unsigned char>(Type::Null);
            setPointer(copyBlock<JsonValue>(static_cast<const Block*>(other.pointer())));
            m_raw[0] = static_cast<unsigned char>(Type::Array);
            break;
        case Type::Object:
            m_raw[0] = static_cast<unsigned char>(Type::Null);
            setPointer(copyBlock<JsonMember>(static_cast<const Block*>(other.pointer())));
            m_raw[0] = static_cast<unsigned char>(Type::Object);
            break;
        default:
            // Null and bool own nothing and lie entirely in the raw bytes, so a byte copy is a
            // full copy.
            std::memcpy(m_raw, other.m_raw, sizeof m_raw);
            break;
    }
}

JsonValue& JsonValue::operator=(const JsonValue& other)
{
    if (this != &other) {
        // The copy is finished before the old content is released. A failed allocation thus leaves
        // this value unchanged, and other may be an element inside this very value.
        JsonValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::string_view JsonValue::stringView() const noexcept
{
    if (type() != Type::String && type() != Type::Number)
        return {};
    if (m_raw[1] == kSharedText)
        return std::launder(reinterpret_cast<const SharedText*>(m_raw + 8))->view();
    // Any other marker is the inline length, 0 to 14, which cannot collide with 0xFE or 0xFF. The
    // view then points into the value itself, so it must not be used after the value is moved,
    // changed or destroyed.
    if (m_raw[1] != kHeapText)
        return {reinterpret_cast<const char*>(m_raw + 2), m_raw[1]};
    std::uint32_t len;
    std::memcpy(&len, m_raw + 4, sizeof len);
    return {static_cast<const char*>(pointer()), len};
}

std::size_t JsonValue::size() const noexcept
{
    if (type() != Type::Array && type() != Type::Object)
        return 0;
    const auto* b = static_cast<const Block*>(pointer());
    return b ? b->size : 0;
}

std::span<const JsonValue> JsonValue::elements() const noexcept
{
    const auto* b = type() == Type::Array ? static_cast<const Block*>(pointer()) : nullptr;
    if (!b)
        return {};
    return {items<JsonValue>(b), b->size};
}

// The span points into the block, so a push_back() that has to grow the array leaves it dangling.
std::span<JsonValue> JsonValue::elements() noexcept
{
    auto* b = type() == Type::Array ? static_cast<Block*>(pointer()) : nullptr;
    if (!b)
        return {};
    return {items<JsonValue>(b), b->size};
}

void JsonValue::push_back(JsonValue v)
{
    if (isNull())
        *this = array();
    // The pointer is stored back every time because appending may have replaced the block. If
    // appending throws, the old pointer is still in place and the array is unchanged.
    if (type() == Type::Array)
        setPointer(appendToBlock(static_cast<Block*>(pointer()), std::move(v)));
}

std::span<const JsonMember> JsonValue::members() const noexcept
{
    const auto* b = type() == Type::Object ? static_cast<const Block*>(pointer()) : nullptr;
    if (!b)
        return {};
    return {items<JsonMember>(b), b->size};
}

std::span<JsonMember> JsonValue::members() noexcept
{
    auto* b = type() == Type::Object ? static_cast<Block*>(pointer()) : nullptr;
    if (!b)
        return {};
    return {items<JsonMember>(b), b->size};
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
    // Looking for the name first is what keeps member names distinct. A replaced member keeps its
    // place in the order.
    if (JsonValue* existing = find(key)) {
        *existing = std::move(v);
        return *existing;
    }
    if (type() != Type::Object) {
        // Not an object: there is nowhere to put the member. Hand back a scratch value so the
        // caller's write goes nowhere instead of corrupting this value.
        thread_local JsonValue scratch;
        // There is one scratch value per thread, so the next such call on the same thread
        // overwrites what an earlier returned reference shows.
        scratch = std::move(v);
        return scratch;
    }
    auto* b = appendToBlock(static_cast<Block*>(pointer()), JsonMember{JsonValue(key), std::move(v)});
    setPointer(b);
    // Read from the returned block, since the old one may be gone. The reference holds only until
    // a later set() grows the object or erase() shifts its members.
    return items<JsonMember>(b)[b->size - 1].value;
}

bool JsonValue::erase(std::string_view key)
{
    if (type() != Type::Object)
        return false;
    auto* b = static_cast<Block*>(pointer());
    // For an empty object the block is null, but the span is then empty too, so the loop that uses
    // the block never runs.
    std::span<JsonMember> all = members();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].name() == key) {
            // Closes the gap and keeps the order: erasing b from a, b, c moves c into the second
            // slot and leaves the third moved-from. That last slot is then destroyed and dropped
            // from the count; the capacity stays.
            std::move(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(),
                      all.begin() + static_cast<std::ptrdiff_t>(i));
            all.back().~JsonMember();
            --b->size;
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
    // Without a point or exponent the number is an integer and skips the double, which would lose
    // digits beyond 2^53.
    if (text.find_first_of(".eE") == std::string_view::npos)
        return std::string(text);
    double d = 0;
    auto parsed = std::from_chars(text.data(), text.data() + text.size(), d);
    // A number outside the range of a double, such as 1e400, is shown as it was written.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return std::string(text);
    char buf[64];
    // Without a given format or precision, to_chars writes the shortest text that reads back the
    // same: 1.50 becomes 1.5 and 1e2 becomes 100.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, static_cast<std::size_t>(res.ptr - buf));
}

// Numbers compare by their text, so 1.0 and 1 are different. Objects compare member by member in
// order, so the same members in another order are not equal.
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
