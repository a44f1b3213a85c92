#pragma once

// The one strict walk over a JSON text, shared by everything in the core that reads JSON: the
// owned value tree (parseJson), the plain check (isJsonDocument) and the field trees of a
// response, which build their own compact nodes straight from the text. Keeping one walk keeps
// one definition of what counts as JSON. Internal to the core: it exposes simdjson.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/JsonReader.h"

namespace vantor::jsonwalk {

namespace od = simdjson::ondemand;

inline constexpr std::size_t kMaxDepth = 512;

// Short words for the common failures, otherwise the parser's message without its closing full
// stop, so a place can follow it.
inline std::string_view errorText(simdjson::error_code e) noexcept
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

// Whether text is exactly one JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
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

// The bytes of `v` that equal `c`, as their top bits (exact up to the first such byte).
inline std::uint64_t bytesEqual(std::uint64_t v, unsigned char c) noexcept
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t x = v ^ (ones * c);
    return (x - ones) & ~x & highs;
}

inline bool hasBackslash(std::string_view text) noexcept
{
    // Short texts are the common case; a call to memchr costs more than looking at them.
    if (text.size() > 32)
        return std::memchr(text.data(), '\\', text.size()) != nullptr;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        if (bytesEqual(v, '\\'))
            return true;
    }
    for (; n > 0; ++p, --n)
        if (*p == '\\')
            return true;
    return false;
}

// The first quote or backslash at or after p, eight bytes at a time. The first pass made sure
// that every string is closed, and the text is padded, so reading ahead stays in the buffer.
inline const char* findQuoteOrBackslash(const char* p) noexcept
{
    for (;; p += 8) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        if (const std::uint64_t m = bytesEqual(v, '"') | bytesEqual(v, '\\'))
            return p + (__builtin_ctzll(m) >> 3);
    }
}

inline std::string_view trimTrailingSpace(std::string_view token) noexcept
{
    while (!token.empty()) {
        const char c = token.back();
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            break;
        token.remove_suffix(1);
    }
    return token;
}

// What a thread keeps between documents: the parser with its buffers and a padded copy buffer
// for texts that come without spare capacity.
struct ParserState {
    od::parser parser;
    std::unique_ptr<char[]> copy;
    std::size_t copyCapacity = 0;
    bool busy = false;
};

// The calling thread's parser state.
ParserState& threadParserState();
// Lets the parser's buffers go after a text larger than `keepUpTo`, so one huge document does
// not pin hundreds of MB for the life of the thread.
void releaseAfter(ParserState& state, std::size_t textSize, std::size_t keepUpTo);
// What the readers keep: the buffers of texts up to 64 MiB.
inline constexpr std::size_t kKeepParserUpTo = std::size_t{64} << 20;
// The failure message of the first pass (which does not say where), with the place added.
std::string firstPassFailure(simdjson::error_code e, std::string_view text);

// The walk. It checks what the parser leaves to its user: the top level is an object or an
// array with nothing but white space after it; every number token follows the JSON grammar;
// literals are exact; escapes are valid; nesting is at most kMaxDepth levels. The visitor is
// told of every value in text order:
//   beginObject(token) key(name) ... endObject()      beginArray(token) ... endArray()
//   string(token, text)  number(token)  boolean(value, token)  null(token)
// where token points at the value in the text and a string's text is unescaped (a view into the
// text itself when it holds no escape). The visitor may throw (out of memory); the walk does
// not catch it.
template <class Visitor>
class Walker final {
public:
    Walker(std::string_view text, od::document& doc, Visitor& visitor)
        : m_begin(text.data()), m_end(text.data() + text.size()), m_doc(doc), m_visitor(visitor)
    {
    }

    bool root()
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
        if (type == od::json_type::array) {
            od::array a;
            if (auto e = m_doc.get_array().get(a))
                return failAtCursor(e);
            m_visitor.beginArray(m_begin + leadingSpace());
            if (!array(a, 1))
                return false;
        } else if (type == od::json_type::object) {
            od::object o;
            if (auto e = m_doc.get_object().get(o))
                return failAtCursor(e);
            m_visitor.beginObject(m_begin + leadingSpace());
            if (!object(o, 1))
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
    bool value(od::value& v, std::size_t depth)
    {
        od::json_type type;
        if (v.type().get(type) != simdjson::SUCCESS)
            return fail("unexpected character", v.raw_json_token().data());
        switch (type) {
            case od::json_type::array: {
                const char* token = v.raw_json_token().data();
                if (depth >= kMaxDepth)
                    return fail("nesting deeper than 512 levels", token);
                od::array a;
                if (auto e = v.get_array().get(a))
                    return failAtCursor(e);
                m_visitor.beginArray(token);
                return array(a, depth + 1);
            }
            case od::json_type::object: {
                const char* token = v.raw_json_token().data();
                if (depth >= kMaxDepth)
                    return fail("nesting deeper than 512 levels", token);
                od::object o;
                if (auto e = v.get_object().get(o))
                    return failAtCursor(e);
                m_visitor.beginObject(token);
                return object(o, depth + 1);
            }
            case od::json_type::string: {
                // The first pass already checked that strings are closed, hold no raw control
                // characters and are valid UTF-8; a string without a backslash is taken straight
                // from the text, only escapes need the unescaping pass.
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (token.size() >= 2 && token.back() == '"') {
                    const std::string_view content = token.substr(1, token.size() - 2);
                    if (!hasBackslash(content)) {
                        m_visitor.string(token, content);
                        return true;
                    }
                }
                std::string_view unescaped;
                if (auto e = v.get_string().get(unescaped))
                    return fail(errorText(e), token.data());
                m_visitor.string(token, unescaped);
                return true;
            }
            case od::json_type::number: {
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (!numberTextOk(token))
                    return fail("invalid number", token.data());
                m_visitor.number(token);
                return true;
            }
            case od::json_type::boolean: {
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (token == "true")
                    m_visitor.boolean(true, token.data());
                else if (token == "false")
                    m_visitor.boolean(false, token.data());
                else
                    return fail("invalid literal", token.data());
                return true;
            }
            case od::json_type::null: {
                const std::string_view token = trimTrailingSpace(v.raw_json_token());
                if (token != "null")
                    return fail("invalid literal", token.data());
                m_visitor.null(token.data());
                return true;
            }
        }
        return failAtCursor(simdjson::TAPE_ERROR);
    }

    bool array(od::array& a, std::size_t depth)
    {
        for (auto element : a) {
            if (auto e = element.error())
                return failAtCursor(e);
            od::value& v = element.value_unsafe();
            if (!value(v, depth))
                return false;
        }
        m_visitor.endArray();
        return true;
    }

    bool object(od::object& o, std::size_t depth)
    {
        for (auto result : o) {
            if (auto e = result.error())
                return failAtCursor(e);
            od::field& field = result.value_unsafe();
            std::string_view key;
            if (!readKey(field, key))
                return false;
            m_visitor.key(key);
            if (!value(field.value(), depth))
                return false;
        }
        m_visitor.endObject();
        return true;
    }

    bool readKey(od::field& field, std::string_view& key)
    {
        // Most keys hold no escape: take them from the text up to the closing quote.
        const char* start = field.key().raw();
        const char* p = findQuoteOrBackslash(start);
        if (p < m_end && *p == '"') {
            key = std::string_view(start, static_cast<std::size_t>(p - start));
            return true;
        }
        if (auto e = field.unescaped_key().get(key))
            return fail(errorText(e), start - 1);
        return true;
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

    const char* m_begin;
    const char* m_end;
    od::document& m_doc;
    Visitor& m_visitor;
    std::string m_message;
};

// Why the text cannot be one JSON object or array, judged by its first and last characters
// alone (white space aside); nothing when they are those of one.
inline std::optional<std::string> documentEndsFailure(std::string_view text)
{
    auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    std::size_t first = 0;
    while (first < text.size() && space(text[first]))
        ++first;
    if (first == text.size())
        return std::string(errorText(simdjson::EMPTY));
    const char open = text[first];
    if (open != '{' && open != '[')
        return "the document must be an object or an array at offset " + std::to_string(first);
    std::size_t last = text.size() - 1;
    while (space(text[last]))
        --last;
    const char close = open == '[' ? ']' : '}';
    if (last == first || text[last] != close)
        return std::string("expected '") + close + "' at the end of the text at offset " + std::to_string(last);
    return std::nullopt;
}

// Walks text whose buffer holds `capacity` readable bytes from text.data() (at least the text
// and simdjson's padding). On failure returns false with the reason in `failure`.
template <class Visitor>
bool walkPadded(ParserState& state, std::string_view text, std::size_t capacity, Visitor& visitor,
                JsonReadError& failure)
{
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        failure.message = "NUL byte at offset " + std::to_string(static_cast<const char*>(nul) - text.data());
        return false;
    }
    od::document doc;
    if (auto e = state.parser.iterate(text.data(), text.size(), capacity).get(doc)) {
        if (e == simdjson::MEMALLOC) {
            // The parser's buffers for a text of this size could not be had. A text that does
            // not even begin and end like a document is no JSON all the same; any other may well
            // be, as far as anybody can tell without reading it.
            if (auto wrongEnds = documentEndsFailure(text)) {
                failure.message = std::move(*wrongEnds);
            } else {
                failure.outOfMemory = true;
                failure.message = "out of memory for the parser's buffers";
            }
            return false;
        }
        failure.message = firstPassFailure(e, text);
        return false;
    }
    Walker<Visitor> walker(text, doc, visitor);
    if (walker.root())
        return true;
    failure.message = walker.message();
    return false;
}

// Runs `walk(state, paddedText, capacity)` with the thread's parser state over `text`: in place
// when the buffer has simdjson's padding behind it (`capacity` readable bytes), otherwise on a
// padded copy kept by the thread. Guards against re-entry on the same thread, turns running out
// of memory into a failure (marked as such) and lets large buffers go afterwards. On failure
// returns false with the reason in `failure`. The parser's buffers stay for the next text when
// this one was at most `keepUpTo` bytes.
template <class Walk>
bool withThreadParser(std::string_view text, std::size_t capacity, JsonReadError& failure, Walk&& walk,
                      std::size_t keepUpTo = kKeepParserUpTo)
{
    std::string& message = failure.message;
    ParserState* state = nullptr;
    bool ok = false;
    try {
        state = &threadParserState();
        if (state->busy) {
            message = "reader re-entered on the same thread";
            return false;
        }
        state->busy = true;
        std::string_view padded = text;
        const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (capacity < needed) {
            if (state->copyCapacity < needed) {
                state->copy.reset();
                state->copyCapacity = 0;
                state->copy.reset(new char[needed]);
                state->copyCapacity = needed;
            }
            if (!text.empty())
                std::memcpy(state->copy.get(), text.data(), text.size());
            std::memset(state->copy.get() + text.size(), ' ', simdjson::SIMDJSON_PADDING);
            padded = std::string_view(state->copy.get(), text.size());
            capacity = needed;
        }
        ok = walk(*state, padded, capacity);
        state->busy = false;
        // After a failure for lack of memory the buffers go as well: they are what was missing.
        releaseAfter(*state, failure.outOfMemory ? SIZE_MAX : text.size(), failure.outOfMemory ? 0 : keepUpTo);
    } catch (const std::exception& e) {
        if (state) {
            state->busy = false;
            releaseAfter(*state, SIZE_MAX, 0);
        }
        // A container too large to hold is lack of memory as much as a failed allocation.
        failure.outOfMemory = dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e);
        message = std::string(failure.outOfMemory ? "out of memory while reading (" : "failed while reading (") +
                  e.what() + ")";
        return false;
    } catch (...) {
        // The walk was stopped on purpose (a cancelled build): the parser is free again.
        if (state) {
            state->busy = false;
            releaseAfter(*state, SIZE_MAX, 0);
        }
        throw;
    }
    return ok;
}

}  // namespace vantor::jsonwalk
