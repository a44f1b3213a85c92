#pragma once

#include <cstddef>
#include <string_view>

namespace vantor {

// A one-pass check of a whole text, without the reader's index: true only when the text is one
// JSON document by exactly the rules of isJsonDocument() (json/JsonReader.h), which would then
// say true as well. False says nothing more: the text may be no JSON, or hold something this
// scan leaves to the reader (a lone surrogate escape, nesting near the limit). Callers fall back
// to isJsonDocument() for its verdict and its message.
//
// The reader's index costs several bytes per byte of a large body, in fresh memory; this scan
// costs none, so a large response is checked once, where it arrives, without touching more
// memory than the body itself.
bool scanJsonDocument(std::string_view text) noexcept;

// The same scan, giving the offset of the byte where it stopped: the end of the text when it
// took the text, else the place of the first thing it could not take (for a message that says
// where a text goes wrong).
bool scanJsonDocument(std::string_view text, std::size_t& stop) noexcept;

}  // namespace vantor
