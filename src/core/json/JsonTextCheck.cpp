#include "json/JsonTextCheck.h"

#include "json/JsonReader.h"
#include "json/JsonScan.h"
#include "json/JsonWriter.h"

namespace vantor {

JsonTextError textPosition(std::string_view text, std::size_t offset)
{
    JsonTextError at;
    if (offset > text.size())
        offset = text.size();
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++at.column;  // a character starts here; continuation bytes do not count
        }
    }
    return at;
}

std::optional<JsonTextError> checkJsonText(std::string_view text)
{
    std::size_t stop = 0;
    if (scanJsonDocument(text, stop))
        return std::nullopt;
    // The scan leaves a few things to the reader (nesting near the limit, lone surrogates), so
    // the reader has the last word; the scan says where.
    std::string message;
    if (isJsonDocument(text, &message))
        return std::nullopt;
    JsonTextError error = textPosition(text, stop);
    error.message = message.empty() ? std::string("not a JSON document") : std::move(message);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        error.message = "the text is empty";
    return error;
}

std::optional<std::string> prettyPrintJsonText(std::string_view text)
{
    if (checkJsonText(text))
        return std::nullopt;
    // The layout adds indentation; a first guess of its size, grown until all of it fits.
    for (std::size_t limit = text.size() * 4 + 256;; limit *= 2) {
        PrettyJsonStart pretty = prettyJsonText(text, limit);
        if (pretty.complete)
            return std::move(pretty.text);
    }
}

}  // namespace vantor
