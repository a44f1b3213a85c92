#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vantor {

// Values by name for the "${NAME}" references a text may hold. The command line fills them from
// --var NAME=VALUE and from the environment variables VANTOR_VAR_<NAME>; model/Variables.h fills
// them into texts, together with an environment's.
using Variables = std::map<std::string, std::string, std::less<>>;

// Whether the text is a name a reference may hold: one or more ASCII letters, digits, '_', '-'
// and '.'.
bool isVariableName(std::string_view name);
// Whether the whole text is one reference "${NAME}"; gives the name when it is.
bool isVariableReference(std::string_view text, std::string* name = nullptr);

}  // namespace vantor
