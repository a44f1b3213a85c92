#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"
#include "util/Utf8.h"

namespace vantor {

// Where streamed JSON text goes (a file, a zip entry). Receives the text in large pieces.
class JsonSink {
public:
    virtual ~JsonSink() = default;
    // Returns false when the text could not be taken; writing stops then.
    virtual bool write(const char* data, std::size_t size) = 0;
};

// Compact JSON text: no white space, members in order, numbers exactly as their kept text.
// Nothing when a string or key is not valid UTF-8 or a number's text is not a JSON number.
std::optional<std::string> toJsonText(const JsonValue& value);

// The same text streamed into sink in chunks of up to 64 KiB, without building it whole first.
// False when the sink fails or the value cannot be written (as for toJsonText).
bool writeJson(const JsonValue& value, JsonSink& sink);

// Indented text for people (2 spaces, one member or element per line). Invalid UTF-8 shows as
// U+FFFD and a number whose text is not a JSON number is shown as a string; empty only when
// memory runs out.
std::string toPrettyJson(const JsonValue& value);

// The JSON text `json` laid out as toPrettyJson lays out its value, but with every string and
// number exactly as written: the text as it came, made readable. At most `limit` bytes of it (cut
// at a character boundary), and no more work than that takes, so the start of a text of any
// size comes at once; `complete` when it is all there. Meant for text that passed
// isJsonDocument; other text is laid out token by token as well as it goes, never read past
// its end. When `cancel` turns true it stops early; what it gives then is of no use.
struct PrettyJsonStart {
    std::string text;
    bool complete = true;
};
PrettyJsonStart prettyJsonText(std::string_view json, std::size_t limit, const std::atomic<bool>* cancel = nullptr);

// Indented text exactly as toPrettyJson gives it, written value by value into a sink in chunks
// of up to 64 KiB: for output too large to be held as one value first. The calls must form one
// well-formed value (a key before each member value).
class PrettyJsonWriter final {
public:
    explicit PrettyJsonWriter(JsonSink& sink);
    ~PrettyJsonWriter();
    PrettyJsonWriter(const PrettyJsonWriter&) = delete;
    PrettyJsonWriter& operator=(const PrettyJsonWriter&) = delete;

    void beginArray();
    void endArray();
    void beginObject();
    void endObject();
    void key(std::string_view name);
    void string(std::string_view text);
    // A number by its JSON text (shown as a string when it is not a JSON number).
    void number(std::string_view text);
    void null();
    // Hands the rest to the sink; false when the sink failed at any point.
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantor
