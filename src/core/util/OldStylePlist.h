#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantor {

// A dictionary of texts in the old-style (OpenStep) property-list form, as the request preview
// shows POST data: "{", a line per entry in ascending key order (four spaces, key, " = ", value,
// ";"), "}". A key or value is written bare when it is made of letters, digits and _$+/:.- only,
// otherwise in double quotes with \" \\ \n \r \t and \U00XX escapes.
std::string oldStylePlistDictionary(const std::map<std::string, std::string>& entries);

// One string of that form.
std::string oldStylePlistString(std::string_view text);

}  // namespace vantor
