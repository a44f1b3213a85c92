#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "UiHost.h"

namespace vantor {

// A paste that would add more rows than this asks first: a mistaken paste of a whole document
// (an address with tens of thousands of parameters, an object with as many keys) is easier to
// refuse than to undo.
inline constexpr std::size_t kPasteRowsWithoutAsking = 10000;

// The question for a paste of `rows` rows of one kind ("parameters", "properties", ...):
// "Paste 50,000 parameters?".
std::string largePasteQuestion(std::size_t rows, std::string_view what);

// True when the paste goes on: at most kPasteRowsWithoutAsking rows, or the user answered Yes.
bool confirmLargePaste(UiHost& host, std::size_t rows, std::string_view what);

}  // namespace vantor
