#include "json/JsonWriter.h"

#include <rapidjson/writer.h>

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

    bool string(std::string_view text)
    {
        return text.size() <= std::numeric_limits<rapidjson::SizeType>::max() &&
               Base::WriteString(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    bool raw(std::string_view text) { return Base::WriteRawValue(text.data(), text.size()); }
    void put(char c) { m_os.Put(c); }
    void put(std::string_view text)
    {
        for (char c : text)
            m_os.Put(c);
    }
    void newline(std::size_t level)
    {
        m_os.Put('\n');
        for (std::size_t i = 0; i < level * 2; ++i)
            m_os.Put(' ');
    }
    bool ok() const { return m_os.ok(); }

private:
    Stream& m_os;
};

// Output stream of the RapidJSON writer into a std::string.
class StringStream final {
public:
    using Ch = char;
    explicit StringStream(std::string& out) : m_out(out) {}
    void Put(char c) { m_out.push_back(c); }
    void Flush() {}
    bool ok() const { return true; }

private:
    std::string& m_out;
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

bool isValidUtf8(std::string_view text) noexcept
{
    return validUtf8Length(text) == text.size();
}

std::size_t validUtf8Length(std::string_view text) noexcept
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const end = p + text.size();
    while (p != end) {
        // Runs of ASCII go eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t block;
            std::memcpy(&block, p, sizeof block);
            if (block & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t need;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;  // overlong
            else if (c == 0xED)
                hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;  // overlong
            else if (c == 0xF4)
                hi = 0x8F;  // above U+10FFFF
        } else {
            return static_cast<std::size_t>(p - begin);
        }
        if (static_cast<std::size_t>(end - p) <= need)
            return static_cast<std::size_t>(p - begin);
        if (p[1] < lo || p[1] > hi)
            return static_cast<std::size_t>(p - begin);
        for (std::size_t k = 2; k <= need; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return static_cast<std::size_t>(p - begin);
        p += need + 1;
    }
    return text.size();
}

}  // namespace vantor
