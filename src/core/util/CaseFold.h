#pragma once

#include <string>
#include <string_view>

namespace vantor {

// The Unicode case-folded, composed (NFC) form of UTF-8 text, for comparing names the way a
// user reads them: "Übersicht", "ÜBERSICHT" and "übersicht" fold alike, as do "Straße" and
// "STRASSE". Text that is not valid UTF-8 folds its ASCII letters only.
std::string caseFolded(std::string_view text);

// Whether `text` contains `foldedNeedle` (already case-folded) ignoring case; an empty needle
// is found everywhere.
bool containsFolded(std::string_view text, std::string_view foldedNeedle);

}  // namespace vantor
