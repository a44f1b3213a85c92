#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/RichText.h"

namespace vantor {

// The RTF codec of the request log.
//
// writeRtf writes a plain RTF 1 document: a font table with one swiss font (Helvetica), a colour
// table of the colours used (entry 0 is the default colour), then per run only the attributes
// that change: \fsN (half points), \b / \b0, \cfN. Line breaks become \par, tabs \tab, the
// characters \ { } are escaped, and everything outside printable ASCII is written as \uN? (N is
// the signed 16-bit UTF-16 unit, surrogate pairs above the BMP; the header sets \uc1).
//
// readRtf reads that back unchanged, and reads the same subset written by word processors:
// unknown control words are ignored, destinations that hold no body text ({\*...}, font table,
// style sheet, info, pictures, headers, ...) are skipped, \'hh is Windows-1252, \uN honours \ucN,
// \par and \line are line breaks, \tab a tab, and every group saves and restores the character
// attributes (\plain resets them). It gives nothing for input that is not a well-formed RTF
// document: no leading "{\rtf", unbalanced braces, truncation, nesting deeper than
// kMaxRtfDepth, a numeric parameter outside 32 bits, a bad \'hh or a \bin longer than the input.
std::string writeRtf(const RichText& text);
std::optional<RichText> readRtf(std::string_view rtf);

inline constexpr size_t kMaxRtfDepth = 1000;

}  // namespace vantor
