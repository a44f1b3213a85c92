#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// What a stored response body is, for showing it: text to read, an image to look at, or other
// bytes that only make sense as their size and type.
enum class BodyKind { Empty, Text, Image, Binary };

// The kind of a body by its media type ("image/png", no parameters) and a look at its bytes:
// an image type is an image, a type that is never text (audio, video, fonts, archives,
// octet streams, PDF) or control bytes in its start make it binary.
BodyKind bodyKind(std::string_view mediaType, std::string_view body);

// The value of a header in a stored header text (one "Name:  value" line per header, the
// names compared without regard to case); empty when it is not there.
std::string headerValueInText(std::string_view headerText, std::string_view name);

// The media type of a Content-Type value, without its parameters, in lower case.
std::string mediaTypeOf(std::string_view contentType);

// The bytes of a body that was read as ISO-8859-1 into UTF-8 (what the client does with a body
// without a charset): every character below U+0100 back to its byte. Nothing when the text
// holds other characters, i.e. it was not read so.
std::optional<std::string> latin1Bytes(std::string_view utf8);

}  // namespace vantor
