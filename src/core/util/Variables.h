#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// Values by name for the "${NAME}" references a text may hold (a name is a letter or "_"
// followed by letters, digits and "_"). The command line fills them from --var NAME=VALUE and
// from the environment variables VANTOR_VAR_<NAME>.
using Variables = std::map<std::string, std::string, std::less<>>;

struct Substituted {
    std::string text;
    // The names referred to that have no value, in order of first appearance; their
    // references stay in the text as they were.
    std::vector<std::string> missing;
};

// Replaces every "${NAME}" by its value. What is not a reference ("$", "${", "${1x}") stays as
// it is, and a value is never searched for references again. This is the one place that puts
// variables into texts; environments of their own will extend it.
Substituted substituteVariables(std::string_view text, const Variables& variables);

// Whether the whole text is one reference "${NAME}"; gives the name when it is.
bool isVariableReference(std::string_view text, std::string* name = nullptr);

// Whether the text is a name a reference may hold.
bool isVariableName(std::string_view name);

}  // namespace vantor
