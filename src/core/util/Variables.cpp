/*
 * Checks variable names character by character, and recognises a text that is one whole reference
 * by applying that check between the braces.
 */
#include "util/Variables.h"

#include <algorithm>

namespace vantor {

bool isVariableName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

bool isVariableReference(std::string_view text, std::string* name)
{
    if (text.size() < 4 || text.substr(0, 2) != "${" || text.back() != '}')
        return false;
    // Two characters go in front and one behind: "${HOST}" has 7, leaving the 4 of "HOST".
    const std::string_view inner = text.substr(2, text.size() - 3);
    if (!isVariableName(inner))
        return false;
    if (name)
        *name = std::string(inner);
    return true;
}

}  // namespace vantor
