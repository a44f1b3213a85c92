#include "util/Variables.h"

#include <algorithm>

namespace vantor {

namespace {

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

}  // namespace

bool isVariableName(std::string_view name)
{
    return !name.empty() && isNameStart(name.front()) && std::all_of(name.begin(), name.end(), isNameChar);
}

bool isVariableReference(std::string_view text, std::string* name)
{
    if (text.size() < 4 || text.substr(0, 2) != "${" || text.back() != '}')
        return false;
    const std::string_view inner = text.substr(2, text.size() - 3);
    if (!isVariableName(inner))
        return false;
    if (name)
        *name = std::string(inner);
    return true;
}

Substituted substituteVariables(std::string_view text, const Variables& variables)
{
    Substituted out;
    out.text.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find("${", pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t close = text.find('}', start + 2);
        if (close == std::string_view::npos)
            break;
        const std::string_view name = text.substr(start + 2, close - start - 2);
        out.text.append(text.substr(pos, start - pos));
        if (!isVariableName(name)) {
            out.text.append("${");
            pos = start + 2;
            continue;
        }
        if (auto it = variables.find(name); it != variables.end()) {
            out.text.append(it->second);
        } else {
            out.text.append(text.substr(start, close + 1 - start));
            if (std::find(out.missing.begin(), out.missing.end(), name) == out.missing.end())
                out.missing.emplace_back(name);
        }
        pos = close + 1;
    }
    out.text.append(text.substr(std::min(pos, text.size())));
    return out;
}

}  // namespace vantor
