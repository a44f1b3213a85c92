#include "json/JsonReader.h"

#include <simdjson.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "json/JsonWriter.h"
#include "runtime/Log.h"

namespace vantor {

namespace od = simdjson::ondemand;

static_assert(kJsonReadPadding == simdjson::SIMDJSON_PADDING);

namespace {

constexpr std::size_t kMaxDepth = 512;
// After a text this large the parser's buffers (several bytes per byte of text) are let go, so
// one huge response does not pin hundreds of MB for the life of the thread.
constexpr std::size_t kReleaseAbove = std::size_t{64} << 20;
// Scratch stacks above this many bytes are let go after use as well.
constexpr std::size_t kScratchKeepBytes = std::size_t{8} << 20;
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

// Short words for the common failures, otherwise the parser's message without its closing full
// stop, so a place can follow it.
std::string_view errorText(simdjson::error_code e) noexcept
{
    switch (e) {
        case simdjson::TAPE_ERROR:
            return "misplaced or missing comma, colon, bracket or key";
        case simdjson::STRING_ERROR:
            return "invalid escape in a string";
        case simdjson::UNESCAPED_CHARS:
            return "control character not escaped in a string";
        case simdjson::UNCLOSED_STRING:
            return "string not closed";
        case simdjson::UTF8_ERROR:
            return "invalid UTF-8";
        case simdjson::EMPTY:
            return "no JSON text";
        default:
            break;
    }
    std::string_view text = simdjson::error_message(e);
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

// Inline here: the reader checks every number token of the text with it.
inline bool numberTextOk(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* const end = p + text.size();
    auto digit = [&] { return p != end && *p >= '0' && *p <= '9'; };
    if (p != end && *p == '-')
        ++p;
    if (p == end)
        return false;
    if (*p == '0') {
        ++p;
    } else if (digit()) {
        while (digit())
            ++p;
    } else {
        return false;
    }
    if (p != end && *p == '.') {
        ++p;
        if (!digit())
            return false;
        while (digit())
            ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (!digit())
            return false;
        while (digit())
            ++p;
    }
    return p == end;
}

bool hasBackslash(std::string_view text) noexcept
{
    // Short texts are the common case; a call to memchr costs more than looking at them.
    if (text.size() > 32)
        return std::memchr(text.data(), '\\', text.size()) != nullptr;
    for (char c : text)
        if (c == '\\')
            return true;
    return false;
}

std::string_view trimTrailingSpace(std::string_view token) noexcept
{
    while (!token.empty()) {
        const char c = token.back();
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            break;
        token.remove_suffix(1);
    }
    return token;
}

template <class T>
void releaseIfLarge(std::vector<T>& v, bool force)
{
    if (force || v.capacity() * sizeof(T) > kScratchKeepBytes)
        std::vector<T>().swap(v);
}

// What a thread keeps between documents: the parser with its buffers, the scratch stacks the
// children of open containers collect on, and a padded copy buffer for unpadded texts.
struct ReaderState {
    od::parser parser;
    std::vector<JsonValue> values;
    std::vector<JsonMember> members;
    std::vector<std::uint64_t> keyHashes;
    std::vector<std::uint32_t> table;
    std::unique_ptr<char[]> copy;
    std::size_t copyCapacity = 0;
    std::uint64_t seed = 0;
    bool busy = false;

    ReaderState()
    {
        seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               reinterpret_cast<std::uintptr_t>(this);
    }

    void clearScratch() noexcept
    {
        values.clear();
        members.clear();
        keyHashes.clear();
    }

    void releaseAfter(std::size_t textSize)
    {
        const bool large = textSize > kReleaseAbove;
        if (large)
            parser = od::parser{};
        releaseIfLarge(values, large);
        releaseIfLarge(members, large);
        releaseIfLarge(keyHashes, large);
        releaseIfLarge(table, large);
        if (copyCapacity > kReleaseAbove / 2) {  // a copy keeps as much as the text
            copy.reset();
            copyCapacity = 0;
        }
    }
};

ReaderState& readerState()
{
    thread_local ReaderState state;
    return state;
}

// Where a value being built goes; found again after the scratch stacks may have grown.
struct RootPlace {
    JsonValue* value;
    JsonValue& operator()() const { return *value; }
};
struct ElementPlace {
    std::vector<JsonValue>* stack;
    std::size_t index;
    JsonValue& operator()() const { return (*stack)[index]; }
};
struct KeyPlace {
    std::vector<JsonMember>* stack;
    std::size_t index;
    JsonValue& operator()() const { return (*stack)[index].key; }
};
struct MemberPlace {
    std::vector<JsonMember>* stack;
    std::size_t index;
    JsonValue& operator()() const { return (*stack)[index].value; }
};

class TreeBuilder final {
public:
    TreeBuilder(ReaderState& state, std::string_view text, od::document& doc)
        : m_state(state), m_begin(text.data()), m_end(text.data() + text.size()), m_doc(doc)
    {
    }

    bool root(JsonValue& out)
    {
        od::json_type type;
        if (m_doc.type().get(type) != simdjson::SUCCESS)
            return fail("unexpected character", m_begin + leadingSpace());
        if (type == od::json_type::array || type == od::json_type::object) {
            // The parser would refuse this too, only without saying where.
            const char close = type == od::json_type::array ? ']' : '}';
            const char* last = lastNonSpace();
            if (*last != close)
                return fail(std::string("expected '") + close + "' at the end of the text", last);
        }
        RootPlace place{&out};
        if (type == od::json_type::array) {
            od::array a;
            if (auto e = m_doc.get_array().get(a))
                return failAtCursor(e);
            if (!array(a, 1, place))
                return false;
        } else if (type == od::json_type::object) {
            od::object o;
            if (auto e = m_doc.get_object().get(o))
                return failAtCursor(e);
            if (!object(o, 1, place))
                return false;
        } else {
            return fail("the document must be an object or an array", m_begin + leadingSpace());
        }
        const char* rest = nullptr;
        if (m_doc.current_location().get(rest) == simdjson::SUCCESS)
            return fail("unexpected text after the document", rest);
        return true;
    }

    const std::string& message() const { return m_message; }

private:
    // Values are built where they end up. Building one elsewhere and moving it in costs a stall
    // on every value, as the move reads back 16 bytes just written piecewise; the factory's
    // result initialises the slot directly.
    template <class Place, class Factory>
    static void construct(const Place& place, Factory&& make)
    {
        JsonValue& slot = place();
        slot.~JsonValue();
        ::new (static_cast<void*>(&slot)) JsonValue(make());
    }

    template <class Place>
    bool value(od::value& v, std::size_t depth, Place place)
    {
        od::json_type type;
        if (v.type().get(type) != simdjson::SUCCESS)
            return fail("unexpected character", v.raw_json_token().data());
        switch (type) {
            case od::json_type::array: {
                if (depth >= kMaxDepth)
                    return fail("nesting deeper than 512 levels", v.raw_json_token().data());
                od::array a;
                if (auto e = v.get_array().get(a))
                    return failAtCursor(e);
                return array(a, depth + 1, place);
            }
            case od::json_type::object: {
                if (depth >= kMaxDepth)
                    return fail("nesting deeper than 512 levels", v.raw_json_token().data());
                od::object o;
                if (auto e = v.get_object().get(o))
                    return failAtCursor(e);
                return object(o, depth + 1, place);
            }
            case od::json_type::string: {
                // The first pass already checked that strings are closed, hold no raw control
                // characters and are valid UTF-8; a string without a backslash is taken straight
                // from the text, only escapes need the unescaping pass.
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (token.size() >= 2 && token.back() == '"') {
                    const std::string_view content = token.substr(1, token.size() - 2);
                    if (!hasBackslash(content)) {
                        construct(place, [&] { return JsonValue(content); });
                        return true;
                    }
                }
                std::string_view unescaped;
                if (auto e = v.get_string().get(unescaped))
                    return fail(errorText(e), token.data());
                construct(place, [&] { return JsonValue(unescaped); });
                return true;
            }
            case od::json_type::number: {
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (!numberTextOk(token))
                    return fail("invalid number", token.data());
                construct(place, [&] { return JsonValue::number(token); });
                return true;
            }
            case od::json_type::boolean: {
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (token == "true")
                    construct(place, [] { return JsonValue(true); });
                else if (token == "false")
                    construct(place, [] { return JsonValue(false); });
                else
                    return fail("invalid literal", token.data());
                return true;
            }
            case od::json_type::null: {
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (token != "null")
                    return fail("invalid literal", token.data());
                return true;  // the slot is null already
            }
        }
        return failAtCursor(simdjson::TAPE_ERROR);
    }

    template <class Place>
    bool array(od::array& a, std::size_t depth, const Place& place)
    {
        std::vector<JsonValue>& stack = m_state.values;
        const std::size_t base = stack.size();
        for (auto element : a) {
            od::value v;
            if (auto e = std::move(element).get(v))
                return failAtCursor(e);
            const std::size_t index = stack.size();
            stack.emplace_back();
            if (!value(v, depth, ElementPlace{&stack, index}))
                return false;
        }
        construct(place, [&] { return JsonValue::arrayMovingFrom(std::span(stack).subspan(base)); });
        stack.resize(base);
        return true;
    }

    template <class Place>
    bool object(od::object& o, std::size_t depth, const Place& place)
    {
        std::vector<JsonMember>& stack = m_state.members;
        const std::size_t base = stack.size();
        for (auto result : o) {
            od::field field;
            if (auto e = std::move(result).get(field))
                return failAtCursor(e);
            std::string_view key;
            if (!readKey(field, key))
                return false;
            const std::size_t index = stack.size();
            stack.emplace_back();
            KeyPlace keyPlace{&stack, index};
            construct(keyPlace, [&] { return JsonValue(key); });
            m_state.keyHashes.push_back(hashKey(key, m_state.seed));
            if (!value(field.value(), depth, MemberPlace{&stack, index}))
                return false;
        }
        removeRepeatedKeys(base);
        construct(place, [&] { return JsonValue::objectMovingFrom(std::span(stack).subspan(base)); });
        stack.resize(base);
        m_state.keyHashes.resize(base);
        return true;
    }

    bool readKey(od::field& field, std::string_view& key)
    {
        // Most keys hold no escape: take them from the text up to the closing quote.
        const char* start = field.key().raw();
        const char* p = start;
        while (p < m_end && *p != '"' && *p != '\\')
            ++p;
        if (p < m_end && *p == '"') {
            key = std::string_view(start, static_cast<std::size_t>(p - start));
            return true;
        }
        if (auto e = field.unescaped_key().get(key))
            return fail(errorText(e), start - 1);
        return true;
    }

    // A repeated key keeps its last value at the place of its first occurrence. Later
    // occurrences hand their value forward and are marked by a null key, then squeezed out.
    void removeRepeatedKeys(std::size_t base)
    {
        JsonMember* m = m_state.members.data() + base;
        const std::uint64_t* h = m_state.keyHashes.data() + base;
        const std::size_t n = m_state.members.size() - base;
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
            std::vector<std::uint32_t>& table = m_state.table;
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
        m_state.members.resize(base + kept);
        m_state.keyHashes.resize(base + kept);
    }

    const char* lastNonSpace() const noexcept
    {
        const char* p = m_end;
        while (p > m_begin && (p[-1] == ' ' || p[-1] == '\n' || p[-1] == '\r' || p[-1] == '\t'))
            --p;
        return p > m_begin ? p - 1 : m_begin;
    }

    std::size_t leadingSpace() const noexcept
    {
        const char* p = m_begin;
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
        return static_cast<std::size_t>(p - m_begin);
    }

    bool fail(std::string_view what, const char* where)
    {
        m_message = std::string(what);
        if (where >= m_begin && where <= m_end)
            m_message += " at offset " + std::to_string(where - m_begin);
        return false;
    }

    bool failAtCursor(simdjson::error_code e)
    {
        const char* where = nullptr;
        if (m_doc.current_location().get(where) != simdjson::SUCCESS)
            where = m_end;
        return fail(errorText(e), where);
    }

    ReaderState& m_state;
    const char* m_begin;
    const char* m_end;
    od::document& m_doc;
    std::string m_message;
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

// A parse's result, or why there is none.
struct Outcome {
    std::optional<JsonValue> value;
    std::string message;
};

// Parses text whose buffer is followed by at least kJsonReadPadding readable bytes.
Outcome parsePaddedText(ReaderState& state, std::string_view text, std::size_t capacity)
{
    Outcome out;
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        out.message = "NUL byte at offset " + std::to_string(static_cast<const char*>(nul) - text.data());
    } else {
        od::document doc;
        if (auto e = state.parser.iterate(text.data(), text.size(), capacity).get(doc)) {
            out.message = errorText(e);
            // The first pass does not say where; find the place for the message.
            if (e == simdjson::UTF8_ERROR)
                out.message += " at offset " + std::to_string(validUtf8Length(text));
            else if (e == simdjson::UNESCAPED_CHARS)
                out.message += " at offset " + std::to_string(firstRawControlInString(text));
        } else {
            TreeBuilder builder(state, text, doc);
            JsonValue root;
            if (builder.root(root))
                out.value.emplace(std::move(root));
            else
                out.message = builder.message();
        }
    }
    state.clearScratch();
    state.releaseAfter(text.size());
    return out;
}

// Runs one parse with the thread's state, then reports a failure once the state is free again
// (a log sink may well read JSON itself). Running out of memory is a failure, not a throw.
template <class Body>
std::optional<JsonValue> withReaderState(std::string* error, Body&& body)
{
    Outcome out;
    ReaderState* state = nullptr;
    try {
        state = &readerState();
        if (state->busy) {
            out.message = "reader re-entered on the same thread";
        } else {
            state->busy = true;
            out = body(*state);
            state->busy = false;
        }
    } catch (const std::exception& e) {
        if (state) {
            state->busy = false;
            state->clearScratch();
            state->releaseAfter(SIZE_MAX);
        }
        out.value.reset();
        out.message = std::string("out of memory while reading (") + e.what() + ")";
    }
    if (!out.value) {
        vlog("JSON not read: " + out.message);
        if (error)
            *error = std::move(out.message);
    }
    return std::move(out.value);
}

}  // namespace

std::optional<JsonValue> parseJsonPadded(std::string_view text, std::string* error)
{
    return withReaderState(error, [&](ReaderState& state) {
        return parsePaddedText(state, text, text.size() + simdjson::SIMDJSON_PADDING);
    });
}

std::optional<JsonValue> parseJson(std::string& text, std::string* error)
{
    return withReaderState(error, [&](ReaderState& state) {
        if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING)
            text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
        return parsePaddedText(state, text, text.capacity());
    });
}

std::optional<JsonValue> parseJson(std::string_view text, std::string* error)
{
    return withReaderState(error, [&](ReaderState& state) {
        const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (state.copyCapacity < needed) {
            state.copy.reset();
            state.copyCapacity = 0;
            state.copy.reset(new char[needed]);
            state.copyCapacity = needed;
        }
        if (!text.empty())
            std::memcpy(state.copy.get(), text.data(), text.size());
        std::memset(state.copy.get() + text.size(), ' ', simdjson::SIMDJSON_PADDING);
        return parsePaddedText(state, std::string_view(state.copy.get(), text.size()), needed);
    });
}

bool isJsonNumberText(std::string_view text) noexcept
{
    return numberTextOk(text);
}

}  // namespace vantor
