#include "json/JsonReader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "json/JsonMerge.h"
#include "json/JsonWalk.h"
#include "json/JsonWriter.h"
#include "runtime/Log.h"
#include "util/Format.h"

namespace vantor {

using namespace jsonwalk;

static_assert(kJsonReadPadding == simdjson::SIMDJSON_PADDING);

namespace {

// After a text this large the parser's buffers (several bytes per byte of text) are let go, so
// one huge response does not pin hundreds of MB for the life of the thread.
constexpr std::size_t kReleaseAbove = std::size_t{64} << 20;
// Scratch stacks above this many bytes are let go after use as well.
constexpr std::size_t kScratchKeepBytes = std::size_t{8} << 20;
// Strings from this size on are kept as shared texts.
constexpr std::size_t kShareStringsFrom = 4096;
// Objects up to this size look for repeated keys with a 64-bit filter over their hashes; larger
// ones use a hash table, so an object with 100k members stays linear.
constexpr std::size_t kSmallObjectMax = 24;

std::uint64_t load64(const unsigned char* p) noexcept
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t load32(const unsigned char* p) noexcept
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t mix(std::uint64_t a, std::uint64_t b) noexcept
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// A multiply-mix hash over the whole key. The seed differs per thread and run, so a hostile
// body cannot pick keys that collide on purpose.
std::uint64_t hashKey(std::string_view key, std::uint64_t seed) noexcept
{
    constexpr std::uint64_t k1 = 0xa0761d6478bd642full, k2 = 0xe7037ed1a0b428dbull, k3 = 0x8ebc6af09c88c6e3ull;
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    const std::size_t n = key.size();
    std::uint64_t a = 0, b = 0;
    if (n > 16) {
        std::size_t i = 0;
        for (; i + 16 < n; i += 16)
            seed = mix(load64(p + i) ^ k1, load64(p + i + 8) ^ seed);
        a = load64(p + n - 16);
        b = load64(p + n - 8);
    } else if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[n >> 1]} << 8) | p[n - 1];
    }
    return mix(a ^ k1 ^ seed, b ^ k2 ^ n) ^ k3;
}

template <class T>
void releaseIfLarge(std::vector<T>& v, bool force)
{
    if (force || v.capacity() * sizeof(T) > kScratchKeepBytes)
        std::vector<T>().swap(v);
}

// What a thread keeps between documents for the value tree: the scratch stacks the children of
// open containers collect on.
struct BuilderScratch {
    std::vector<JsonValue> values;
    std::vector<JsonMember> members;
    std::vector<std::uint64_t> keyHashes;
    std::vector<std::uint32_t> table;
    std::vector<std::pair<bool, std::size_t>> open;  // (is an object, base of its children)
    std::uint64_t seed = 0;

    BuilderScratch()
    {
        seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               reinterpret_cast<std::uintptr_t>(this);
    }

    void clear(std::size_t textSize) noexcept
    {
        values.clear();
        members.clear();
        keyHashes.clear();
        open.clear();
        const bool large = textSize > kReleaseAbove;
        releaseIfLarge(values, large);
        releaseIfLarge(members, large);
        releaseIfLarge(keyHashes, large);
        releaseIfLarge(table, large);
    }
};

BuilderScratch& builderScratch()
{
    thread_local BuilderScratch scratch;
    return scratch;
}

// Builds the owned value tree from the walk. Values are built where they end up: the slot on
// the scratch stack (or the root) is made first and the value constructed into it. Building one
// elsewhere and moving it in costs a stall on every value, as the move reads back 16 bytes just
// written piecewise.
class ValueBuilder final {
public:
    explicit ValueBuilder(BuilderScratch& s) : m_s(s) {}

    JsonValue& root() { return m_root; }

    void beginArray(const char*) { m_s.open.emplace_back(false, m_s.values.size()); }
    void endArray()
    {
        const std::size_t base = m_s.open.back().second;
        m_s.open.pop_back();
        JsonValue made = JsonValue::arrayMovingFrom(std::span(m_s.values).subspan(base));
        m_s.values.resize(base);
        put([&] { return std::move(made); });
    }
    void beginObject(const char*) { m_s.open.emplace_back(true, m_s.members.size()); }
    void key(std::string_view name)
    {
        JsonMember& member = m_s.members.emplace_back();
        construct(member.key, [&] { return JsonValue(name); });
        m_s.keyHashes.push_back(hashKey(name, m_s.seed));
    }
    void endObject()
    {
        const std::size_t base = m_s.open.back().second;
        m_s.open.pop_back();
        removeRepeatedKeys(base);
        JsonValue made = JsonValue::objectMovingFrom(std::span(m_s.members).subspan(base));
        m_s.members.resize(base);
        m_s.keyHashes.resize(base);
        put([&] { return std::move(made); });
    }
    void string(std::string_view, std::string_view text)
    {
        if (text.size() >= kShareStringsFrom) {
            // Held shared (and with room for a reader behind it): a response body kept in a
            // workspace goes on into the model without another copy, and can be read in place.
            std::string copy;
            copy.reserve(text.size() + kJsonReadPadding);
            copy.assign(text);
            put([&] { return JsonValue::sharedString(SharedText(std::move(copy))); });
            return;
        }
        put([&] { return JsonValue(text); });
    }
    void number(std::string_view token)
    {
        put([&] { return JsonValue::number(token); });
    }
    void boolean(bool value, const char*)
    {
        put([&] { return JsonValue(value); });
    }
    void null(const char*)
    {
        put([] { return JsonValue(); });
    }

private:
    template <class Factory>
    static void construct(JsonValue& slot, Factory&& make)
    {
        slot.~JsonValue();
        ::new (static_cast<void*>(&slot)) JsonValue(make());
    }

    // The slot of the value just read: the root, the value of the member whose key came last,
    // or a new element of the innermost array. Nested containers have taken their own entries
    // off the stacks again by the time they are placed.
    template <class Factory>
    void put(Factory&& make)
    {
        if (m_s.open.empty())
            construct(m_root, make);
        else if (m_s.open.back().first)
            construct(m_s.members.back().value, make);
        else
            construct(m_s.values.emplace_back(), make);
    }

    // A repeated key keeps its last value at the place of its first occurrence. Later
    // occurrences hand their value forward and are marked by a null key, then squeezed out.
    void removeRepeatedKeys(std::size_t base)
    {
        JsonMember* m = m_s.members.data() + base;
        const std::uint64_t* h = m_s.keyHashes.data() + base;
        const std::size_t n = m_s.members.size() - base;
        if (n < 2)
            return;
        bool repeated = false;
        auto sameKey = [&](std::size_t i, std::size_t j) {
            return h[i] == h[j] && m[j].key.isString() && m[i].name() == m[j].name();
        };
        auto takeOver = [&](std::size_t first, std::size_t later) {
            m[first].value = std::move(m[later].value);
            m[later].key = JsonValue();
            repeated = true;
        };
        if (n <= kSmallObjectMax) {
            // One bit per hash value in a 64-bit filter: only a key whose bit is already set
            // is compared with the keys before it.
            std::uint64_t seen = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t bit = std::uint64_t{1} << (h[i] >> 58);
                if (seen & bit) {
                    for (std::size_t j = 0; j < i; ++j) {
                        if (sameKey(i, j)) {
                            takeOver(j, i);
                            break;
                        }
                    }
                }
                seen |= bit;
            }
        } else {
            std::size_t size = 64;
            while (size < n * 2)
                size *= 2;
            const std::size_t mask = size - 1;
            std::vector<std::uint32_t>& table = m_s.table;
            table.assign(size, 0);
            for (std::size_t i = 0; i < n; ++i) {
                std::size_t slot = h[i] & mask;
                bool found = false;
                while (table[slot] != 0) {
                    const std::size_t j = table[slot] - 1;
                    if (sameKey(i, j)) {
                        takeOver(j, i);
                        found = true;
                        break;
                    }
                    slot = (slot + 1) & mask;
                }
                if (!found)
                    table[slot] = static_cast<std::uint32_t>(i + 1);
            }
        }
        if (!repeated)
            return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!m[i].key.isString())
                continue;
            if (kept != i)
                m[kept] = std::move(m[i]);
            ++kept;
        }
        m_s.members.resize(base + kept);
        m_s.keyHashes.resize(base + kept);
    }

    BuilderScratch& m_s;
    JsonValue m_root;
};

// Checks only: nothing is built.
struct NoBuild {
    void beginArray(const char*) {}
    void endArray() {}
    void beginObject(const char*) {}
    void key(std::string_view) {}
    void endObject() {}
    void string(std::string_view, std::string_view) {}
    void number(std::string_view) {}
    void boolean(bool, const char*) {}
    void null(const char*) {}
};

// Offset of the first control character written raw inside a string.
std::size_t firstRawControlInString(std::string_view text) noexcept
{
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (inString && c < 0x20)
            return i;
        if (c == '"')
            inString = !inString;
        else if (c == '\\' && inString)
            ++i;
    }
    return text.size();
}

// Reads text (with `capacity` readable bytes, see withThreadParser) into a value with a builder,
// then reports a failure once the parser is free again (a
// log sink may well read JSON itself).
template <class Builder>
std::optional<JsonValue> readValue(std::string_view text, std::size_t capacity, JsonReadError& error)
{
    std::optional<JsonValue> out;
    const bool ok = withThreadParser(text, capacity, error,
                                     [&](ParserState& state, std::string_view padded, std::size_t paddedCapacity) {
                                         BuilderScratch& scratch = builderScratch();
                                         struct Clear {
                                             BuilderScratch& s;
                                             std::size_t size;
                                             ~Clear() { s.clear(size); }
                                         } clear{scratch, text.size()};
                                         Builder builder(scratch);
                                         if (!walkPadded(state, padded, paddedCapacity, builder, error))
                                             return false;
                                         out.emplace(std::move(builder.root()));
                                         return true;
                                     });
    if (!ok) {
        // What was built so far goes before anything else is asked of the allocator.
        out.reset();
        vlog("JSON not read: " + error.message);
    }
    return out;
}

template <class Builder>
std::optional<JsonValue> readValue(std::string_view text, std::size_t capacity, std::string* error)
{
    JsonReadError failure;
    auto out = readValue<Builder>(text, capacity, failure);
    if (!out && error)
        *error = std::move(failure.message);
    return out;
}

bool checkText(std::string_view text, std::size_t capacity, JsonReadError& error)
{
    const bool ok = withThreadParser(text, capacity, error,
                                     [&](ParserState& state, std::string_view padded, std::size_t paddedCapacity) {
                                         NoBuild nothing;
                                         return walkPadded(state, padded, paddedCapacity, nothing, error);
                                     });
    if (!ok)
        vlog("JSON not read: " + error.message);
    return ok;
}

}  // namespace

namespace jsonwalk {

ParserState& threadParserState()
{
    thread_local ParserState state;
    return state;
}

void releaseAfter(ParserState& state, std::size_t textSize, std::size_t keepUpTo)
{
    if (textSize > keepUpTo)
        state.parser = od::parser{};
    if (state.copyCapacity > kReleaseAbove / 2) {  // a copy keeps as much as the text
        state.copy.reset();
        state.copyCapacity = 0;
    }
}

std::string firstPassFailure(simdjson::error_code e, std::string_view text)
{
    std::string message(errorText(e));
    // The first pass does not say where; find the place for the message.
    if (e == simdjson::UTF8_ERROR)
        message += " at offset " + std::to_string(validUtf8Length(text));
    else if (e == simdjson::UNESCAPED_CHARS)
        message += " at offset " + std::to_string(firstRawControlInString(text));
    return message;
}

}  // namespace jsonwalk

std::optional<JsonValue> parseJsonPadded(std::string_view text, std::string* error)
{
    return readValue<ValueBuilder>(text, text.size() + kJsonReadPadding, error);
}

namespace {

// Gives the text the reader's padding in place; false, saying why, when there is no memory for it.
bool padOrSayWhy(std::string& text, JsonReadError& error)
{
    try {
        padForReading(text, kJsonReadPadding);
        return true;
    } catch (const std::bad_alloc&) {
        error.outOfMemory = true;
        error.message = "out of memory for the reader's padding";
        return false;
    }
}

// The message-only form of a reading that can tell lack of memory apart.
template <class Read>
std::optional<JsonValue> withMessage(std::string& text, std::string* error, Read read)
{
    JsonReadError failure;
    auto out = read(text, failure);
    if (!out && error)
        *error = std::move(failure.message);
    return out;
}

}  // namespace

std::optional<JsonValue> parseJson(std::string& text, std::string* error)
{
    return withMessage(text, error, [](std::string& t, JsonReadError& e) { return parseJson(t, e); });
}

std::optional<JsonValue> parseJson(std::string& text, JsonReadError& error)
{
    if (!padOrSayWhy(text, error))
        return std::nullopt;
    return readValue<ValueBuilder>(text, text.capacity(), error);
}

std::optional<JsonValue> parseJson(std::string_view text, std::string* error)
{
    return readValue<ValueBuilder>(text, text.size(), error);
}

std::optional<JsonValue> parseJsonMergedElements(std::string& text, std::string* error)
{
    return withMessage(text, error, [](std::string& t, JsonReadError& e) { return parseJsonMergedElements(t, e); });
}

std::optional<JsonValue> parseJsonMergedElements(std::string& text, JsonReadError& error)
{
    if (!padOrSayWhy(text, error))
        return std::nullopt;
    std::optional<JsonValue> out;
    const bool ok = withThreadParser(text, text.capacity(), error,
                                     [&](ParserState& state, std::string_view padded, std::size_t paddedCapacity) {
                                         // Folded while read: no value of the text is built.
                                         JsonMerger merger;
                                         if (!walkPadded(state, padded, paddedCapacity, merger, error))
                                             return false;
                                         out.emplace(merger.result());
                                         return true;
                                     });
    if (!ok) {
        // What was built so far goes before anything else is asked of the allocator.
        out.reset();
        vlog("JSON not read: " + error.message);
    }
    return out;
}

bool isJsonDocument(std::string_view text, std::size_t capacity, std::string* error)
{
    JsonReadError failure;
    const bool ok = checkText(text, capacity, failure);
    if (!ok && error)
        *error = std::move(failure.message);
    return ok;
}

bool isJsonDocument(std::string_view text, std::size_t capacity, JsonReadError& error)
{
    return checkText(text, capacity, error);
}

std::string notEnoughMemoryText(std::uint64_t bytes, std::string_view what)
{
    const std::uint64_t mib = std::max<std::uint64_t>(1, (bytes + (std::uint64_t{1} << 19)) >> 20);
    return format("Not enough memory to read the %@ of %ld MB", std::string(what), static_cast<long>(mib));
}

bool isJsonNumberText(std::string_view text) noexcept
{
    return numberTextOk(text);
}

}  // namespace vantor
