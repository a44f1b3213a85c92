#include "json/JsonWriter.h"

#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "json/JsonReader.h"

namespace vantor {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// What a byte of a string is written as after a backslash: 'u' for \u00XX, 0 for itself.
constexpr auto kEscape = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[static_cast<std::size_t>(c)] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// RapidJSON's writer escapes and validates strings and writes numbers raw; the punctuation and
// indentation around them are written here. Its public value API keeps a level stack whose
// first push does arithmetic on a null pointer in RapidJSON 1.1 (UndefinedBehaviorSanitizer
// stops on it), and its PrettyWriter does not compile with writer flags of its own, so only
// the string and raw-value parts of the Writer are used.
template <class Stream>
class TextWriter final : public rapidjson::Writer<Stream, rapidjson::UTF8<char>, rapidjson::UTF8<char>,
                                                  rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag> {
    using Base = rapidjson::Writer<Stream, rapidjson::UTF8<char>, rapidjson::UTF8<char>, rapidjson::CrtAllocator,
                                   rapidjson::kWriteValidateEncodingFlag>;

public:
    explicit TextWriter(Stream& os) : Base(os), m_os(os) {}

    // A string of valid UTF-8 (the callers check it), escaped as RapidJSON's writer escapes:
    // quote, backslash and control characters (\b \f \n \r \t, else \u00XX); everything else
    // as it is. Response bodies kept in a workspace are long strings full of quotes, so the text
    // is escaped a segment at a time straight into the stream's buffer, and runs of eight bytes
    // with nothing to escape are copied whole.
    bool string(std::string_view text)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        static constexpr std::size_t kSegment = 8192;  // at most six bytes out for one in
        m_os.Put('"');
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            const char* const stop = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), kSegment);
            char* const begin = m_os.Reserve(static_cast<std::size_t>(stop - p) * 6);
            char* o = begin;
            while (p < stop) {
                if (stop - p >= 8) {
                    std::uint64_t v;
                    std::memcpy(&v, p, sizeof v);
                    const std::uint64_t marks = escapeMarks(v);
                    // The eight bytes go out as they are up to the first one to escape (all of
                    // them when there is none): JSON text held as a string has a quote every
                    // few bytes.
                    const std::size_t plain = marks == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(marks)) / 8;
                    std::memcpy(o, p, 8);
                    o += plain;
                    p += plain;
                    if (plain == 8)
                        continue;
                }
                const auto c = static_cast<unsigned char>(*p++);
                const char e = kEscape[c];
                if (!e) {
                    *o++ = static_cast<char>(c);
                } else if (e != 'u') {
                    *o++ = '\\';
                    *o++ = e;
                } else {
                    std::memcpy(o, "\\u00", 4);
                    o[4] = kHex[c >> 4];
                    o[5] = kHex[c & 15];
                    o += 6;
                }
            }
            m_os.Commit(static_cast<std::size_t>(o - begin));
        }
        m_os.Put('"');
        return true;
    }

    bool raw(std::string_view text)
    {
        m_os.Write(text.data(), text.size());
        return true;
    }
    void put(char c) { m_os.Put(c); }
    void put(std::string_view text) { m_os.Write(text.data(), text.size()); }
    void newline(std::size_t level)
    {
        m_os.Put('\n');
        for (std::size_t i = 0; i < level * 2; ++i)
            m_os.Put(' ');
    }
    bool ok() const { return m_os.ok(); }

private:
    // The high bit of each of the eight bytes (in memory order, lowest first) that is a control
    // character, a quote or a backslash; zero when there is none. Bytes after the first marked
    // one may be marked wrongly (a borrow runs on), so only the lowest mark is to be trusted.
    static std::uint64_t escapeMarks(std::uint64_t v) noexcept
    {
        static_assert(std::endian::native == std::endian::little);
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const std::uint64_t control = (v - ones * 0x20) & ~v & highs;  // bytes below 0x20
        const std::uint64_t q = v ^ (ones * '"'), b = v ^ (ones * '\\');
        return control | ((q - ones) & ~q & highs) | ((b - ones) & ~b & highs);
    }

    Stream& m_os;
};

// Output stream of the RapidJSON writer into a std::string.
class StringStream final {
public:
    using Ch = char;
    explicit StringStream(std::string& out) : m_out(out) {}
    void Put(char c) { m_out.push_back(c); }
    void Write(const char* data, std::size_t size) { m_out.append(data, size); }
    // Room for up to `size` bytes at the end; Commit says how many were written.
    char* Reserve(std::size_t size)
    {
        m_mark = m_out.size();
        m_out.resize(m_mark + size);
        return m_out.data() + m_mark;
    }
    void Commit(std::size_t used) { m_out.resize(m_mark + used); }
    void Flush() {}
    bool ok() const { return true; }

private:
    std::string& m_out;
    std::size_t m_mark = 0;
};

// Output stream that collects the text in chunks and hands each full chunk to a sink.
class ChunkStream final {
public:
    using Ch = char;
    explicit ChunkStream(JsonSink& sink) : m_sink(sink), m_buffer(new char[kChunkSize]) {}
    void Put(char c)
    {
        if (m_size == kChunkSize)
            drain();
        m_buffer[m_size++] = c;
    }
    // Room for up to `size` bytes (at most a chunk); Commit says how many were written. Where
    // the chunk has less room left, the bytes go through a scratch buffer, so every chunk but
    // the last still has the full size.
    char* Reserve(std::size_t size)
    {
        m_scratched = kChunkSize - m_size < size;
        if (!m_scratched)
            return m_buffer.get() + m_size;
        if (!m_scratch)
            m_scratch.reset(new char[kChunkSize]);
        return m_scratch.get();
    }
    void Commit(std::size_t used)
    {
        if (m_scratched)
            Write(m_scratch.get(), used);
        else
            m_size += used;
    }
    void Write(const char* data, std::size_t size)
    {
        while (size > 0) {
            if (m_size == kChunkSize)
                drain();
            const std::size_t n = std::min(size, kChunkSize - m_size);
            std::memcpy(m_buffer.get() + m_size, data, n);
            m_size += n;
            data += n;
            size -= n;
        }
    }
    void Flush() {}
    bool ok() const { return m_ok; }
    bool finish()
    {
        drain();
        return m_ok;
    }

private:
    void drain()
    {
        if (m_ok && m_size > 0)
            m_ok = m_sink.write(m_buffer.get(), m_size);
        m_size = 0;
    }

    JsonSink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<char[]> m_scratch;
    bool m_scratched = false;
    std::size_t m_size = 0;
    bool m_ok = true;
};

// The writer would validate a string too, but its decoder reads past the end of a string that
// stops inside a multi-byte sequence; checking first keeps it inside the string.
bool writableText(std::string_view text)
{
    return isValidUtf8(text);
}

// Strict writing: fails on anything that would not read back as the same value.
template <class Stream>
bool writeStrict(TextWriter<Stream>& w, const JsonValue& v)
{
    if (!w.ok())
        return false;
    switch (v.type()) {
        case JsonValue::Type::Null:
            w.put("null");
            return true;
        case JsonValue::Type::Bool:
            w.put(v.boolValue() ? "true" : "false");
            return true;
        case JsonValue::Type::Number: {
            const std::string_view text = v.stringView();
            return isJsonNumberText(text) && w.raw(text);
        }
        case JsonValue::Type::String: {
            const std::string_view text = v.stringView();
            return writableText(text) && w.string(text);
        }
        case JsonValue::Type::Array: {
            w.put('[');
            bool first = true;
            for (const JsonValue& e : v.elements()) {
                if (!first)
                    w.put(',');
                first = false;
                if (!writeStrict(w, e))
                    return false;
            }
            w.put(']');
            return true;
        }
        case JsonValue::Type::Object: {
            w.put('{');
            bool first = true;
            for (const JsonMember& m : v.members()) {
                if (!first)
                    w.put(',');
                first = false;
                const std::string_view name = m.name();
                if (!writableText(name) || !w.string(name))
                    return false;
                w.put(':');
                if (!writeStrict(w, m.value))
                    return false;
            }
            w.put('}');
            return true;
        }
    }
    return false;
}

// Replaces every byte that starts no valid sequence with U+FFFD, keeping the valid parts.
std::string sanitizedUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    while (!text.empty()) {
        const std::size_t valid = validUtf8Length(text);
        out.append(text.substr(0, valid));
        if (valid == text.size())
            break;
        out.append("\xEF\xBF\xBD");
        text.remove_prefix(valid + 1);
    }
    return out;
}

template <class Stream>
void writeDisplayText(TextWriter<Stream>& w, std::string_view text)
{
    if (writableText(text) && w.string(text))
        return;
    w.string(sanitizedUtf8(text));
}

// Display writing, two spaces per level: never fails on content, shows what it cannot write
// faithfully as text.
template <class Stream>
void writeForDisplay(TextWriter<Stream>& w, const JsonValue& v, std::size_t level)
{
    switch (v.type()) {
        case JsonValue::Type::Null:
            w.put("null");
            return;
        case JsonValue::Type::Bool:
            w.put(v.boolValue() ? "true" : "false");
            return;
        case JsonValue::Type::Number: {
            const std::string_view text = v.stringView();
            if (isJsonNumberText(text))
                w.raw(text);
            else
                writeDisplayText(w, text);
            return;
        }
        case JsonValue::Type::String:
            writeDisplayText(w, v.stringView());
            return;
        case JsonValue::Type::Array: {
            w.put('[');
            bool first = true;
            for (const JsonValue& e : v.elements()) {
                if (!first)
                    w.put(',');
                first = false;
                w.newline(level + 1);
                writeForDisplay(w, e, level + 1);
            }
            if (!first)
                w.newline(level);
            w.put(']');
            return;
        }
        case JsonValue::Type::Object: {
            w.put('{');
            bool first = true;
            for (const JsonMember& m : v.members()) {
                if (!first)
                    w.put(',');
                first = false;
                w.newline(level + 1);
                writeDisplayText(w, m.name());
                w.put(": ");
                writeForDisplay(w, m.value, level + 1);
            }
            if (!first)
                w.newline(level);
            w.put('}');
            return;
        }
    }
}

}  // namespace

// Running out of memory while writing is a failure like any other, not an exception.
std::optional<std::string> toJsonText(const JsonValue& value)
{
    try {
        std::string out;
        StringStream os(out);
        TextWriter<StringStream> writer(os);
        if (!writeStrict(writer, value))
            return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool writeJson(const JsonValue& value, JsonSink& sink)
{
    try {
        ChunkStream os(sink);
        TextWriter<ChunkStream> writer(os);
        if (!writeStrict(writer, value))
            return false;
        return os.finish();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string toPrettyJson(const JsonValue& value)
{
    try {
        std::string out;
        StringStream os(out);
        TextWriter<StringStream> writer(os);
        writeForDisplay(writer, value, 0);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

PrettyJsonStart prettyJsonText(std::string_view json, std::size_t limit, const std::atomic<bool>* cancel)
{
    PrettyJsonStart out;
    std::string& text = out.text;
    text.reserve(std::min(limit, json.size() + json.size() / 2) + 1);
    const char* p = json.data();
    const char* const end = p + json.size();
    std::size_t depth = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    auto skipSpace = [&](const char* q) {
        while (q < end && isSpace(*q))
            ++q;
        return q;
    };
    // Appends no more than one byte past the limit: enough to know the text goes on.
    auto append = [&](const char* from, std::size_t n) {
        const std::size_t room = limit + 1 - std::min(limit + 1, text.size());
        text.append(from, std::min(n, room));
    };
    auto newline = [&] {
        append("\n", 1);
        for (std::size_t i = 0; i < depth && text.size() <= limit; ++i)
            append("  ", 2);
    };
    std::size_t steps = 0;
    while ((p = skipSpace(p)) < end && text.size() <= limit) {
        if (cancel && (++steps & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed)) {
            out.complete = false;
            return out;
        }
        const char c = *p;
        switch (c) {
            case '{':
            case '[': {
                // An empty object or array stays on its line.
                const char* next = skipSpace(p + 1);
                if (next < end && (*next == '}' || *next == ']')) {
                    append(p, 1);
                    append(next, 1);
                    p = next + 1;
                    break;
                }
                append(p++, 1);
                ++depth;
                newline();
                break;
            }
            case '}':
            case ']':
                depth -= depth > 0 ? 1 : 0;
                newline();
                append(p++, 1);
                break;
            case ',':
                append(p++, 1);
                newline();
                break;
            case ':':
                append(": ", 2);
                ++p;
                break;
            case '"': {
                // To the closing quote (one with an even number of backslashes before it), looking
                // no further than the text still to be shown.
                const char* from = p;
                const char* q = p + 1;
                for (;;) {
                    const std::size_t room = limit + 2 - std::min(limit + 1, text.size());
                    const char* window = std::min(end, from + room);
                    const void* at = q < window ? std::memchr(q, '"', static_cast<std::size_t>(window - q)) : nullptr;
                    if (!at) {
                        q = window;
                        break;
                    }
                    q = static_cast<const char*>(at);
                    std::size_t slashes = 0;
                    for (const char* b = q - 1; b > from && *b == '\\'; --b)
                        ++slashes;
                    ++q;
                    if (slashes % 2 == 0)
                        break;
                }
                append(from, static_cast<std::size_t>(q - from));
                p = q;
                break;
            }
            default: {
                // A number, true, false or null: up to the next punctuation or space.
                const char* from = p;
                while (p < end && !isSpace(*p) && *p != ',' && *p != ':' && *p != ']' && *p != '}' && *p != '[' &&
                       *p != '{' && *p != '"')
                    ++p;
                if (p == from)  // nothing a value starts with: keep it and go on
                    ++p;
                append(from, static_cast<std::size_t>(p - from));
                break;
            }
        }
    }
    out.complete = skipSpace(p) == end && text.size() <= limit;
    if (text.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
        out.complete = false;
    }
    return out;
}

struct PrettyJsonWriter::Impl {
    explicit Impl(JsonSink& sink) : os(sink), w(os) {}
    ChunkStream os;
    TextWriter<ChunkStream> w;
    struct Level {
        bool object;
        std::size_t count;
    };
    std::vector<Level> levels;

    // Elements of an array go on lines of their own; a member's value follows its key.
    void beforeValue()
    {
        if (levels.empty() || levels.back().object)
            return;
        if (levels.back().count++ > 0)
            w.put(',');
        w.newline(levels.size());
    }
    void close(char c)
    {
        const Level level = levels.back();
        levels.pop_back();
        if (level.count > 0)
            w.newline(levels.size());
        w.put(c);
    }
};

PrettyJsonWriter::PrettyJsonWriter(JsonSink& sink) : m_impl(std::make_unique<Impl>(sink)) {}

PrettyJsonWriter::~PrettyJsonWriter() = default;

void PrettyJsonWriter::beginArray()
{
    m_impl->beforeValue();
    m_impl->w.put('[');
    m_impl->levels.push_back({false, 0});
}

void PrettyJsonWriter::endArray()
{
    m_impl->close(']');
}

void PrettyJsonWriter::beginObject()
{
    m_impl->beforeValue();
    m_impl->w.put('{');
    m_impl->levels.push_back({true, 0});
}

void PrettyJsonWriter::endObject()
{
    m_impl->close('}');
}

void PrettyJsonWriter::key(std::string_view name)
{
    Impl& d = *m_impl;
    if (d.levels.back().count++ > 0)
        d.w.put(',');
    d.w.newline(d.levels.size());
    writeDisplayText(d.w, name);
    d.w.put(": ");
}

void PrettyJsonWriter::string(std::string_view text)
{
    m_impl->beforeValue();
    writeDisplayText(m_impl->w, text);
}

void PrettyJsonWriter::number(std::string_view text)
{
    m_impl->beforeValue();
    if (isJsonNumberText(text))
        m_impl->w.raw(text);
    else
        writeDisplayText(m_impl->w, text);
}

void PrettyJsonWriter::null()
{
    m_impl->beforeValue();
    m_impl->w.put("null");
}

bool PrettyJsonWriter::finish()
{
    return m_impl->os.finish();
}

}  // namespace vantor
