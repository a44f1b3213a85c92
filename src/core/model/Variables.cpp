/*
 * Replaces the ${NAME} references in a text by the values a scope holds, and builds such scopes
 * from a project, an environment and extra values. A scope is filled first, strongest source
 * first, since a later definition of a name is ignored. substituteVariables and previewVariables
 * then share one pass that copies plain text, looks names up and collects problems as it goes.
 * They part at secrets and at failure: a text to send needs every reference replaced, while a
 * preview masks secrets and keeps what failed.
 */
#include "model/Variables.h"

#include <set>

#include "model/QEProject.h"
#include "util/Format.h"
#include "util/Variables.h"

namespace vantor {

namespace {

// A reference as the user wrote it, cut short (at a character boundary) when it is long.
std::string shown(std::string_view reference)
{
    constexpr std::size_t kMost = 40;
    if (reference.size() <= kMost)
        return std::string(reference);
    std::size_t cut = kMost;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to the
    // character's first byte. If byte 40 is the second byte of a two-byte character, the cut moves
    // to 39 and the character is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(reference[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(reference.substr(0, cut)) + "\u2026";
}

std::string undefinedMessage(std::string_view name, const VariableScope& scope)
{
    if (const auto& environment = scope.environmentName())
        return format("The variable ${%@} is not defined in environment '%@'", name, *environment);
    return format("The variable ${%@} is not defined (no environment is selected)", name);
}

SubstitutionResult substitute(std::string_view text, const VariableScope& scope, bool preview)
{
    SubstitutionResult result;
    std::string& out = result.text;
    out.reserve(text.size());
    std::set<std::string, std::less<>> undefined;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find("${", at);
        if (start == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, start - at));
        // The nearest '}' ends the reference, so in "${A${B}" the content is "A${B", which is
        // reported as one invalid name.
        const std::size_t close = text.find('}', start + 2);
        if (close == std::string_view::npos) {
            // The rest of the line is enough to find it again.
            std::string_view rest = text.substr(start);
            rest = rest.substr(0, rest.find_first_of("\r\n"));
            result.problems.push_back(
                {VariableProblem::Kind::Unterminated, {}, start, format("'%@' has no closing '}'", shown(rest))});
            out.append(text.substr(start));
            break;
        }
        const std::string_view name = text.substr(start + 2, close - start - 2);
        const std::string_view reference = text.substr(start, close + 1 - start);
        // Moved on before the checks below, so that their continue statements resume after the
        // reference.
        at = close + 1;
        if (!isValidVariableName(name)) {
            result.problems.push_back(
                {VariableProblem::Kind::InvalidName, std::string(name), start,
                 name.empty() ? std::string("'${}' names no variable")
                              : format("'%@' is not a variable: a name holds only letters, digits, '_', '-' and '.'",
                                       shown(reference))});
            out.append(reference);
            continue;
        }
        const VariableDefinition* definition = scope.find(name);
        if (!definition) {
            // The set limits the message to a name's first use; later uses still stay in the text
            // as written.
            if (undefined.insert(std::string(name)).second)
                result.problems.push_back(
                    {VariableProblem::Kind::Undefined, std::string(name), start, undefinedMessage(name, scope)});
            out.append(reference);
            continue;
        }
        const std::string_view value = definition->secret && preview ? kMaskedSecret : definition->value;
        // Recorded before the append, while out.size() is still the offset where the value will
        // start: "a=${T}" with the secret T = "xyz" gives offset 2 and length 3.
        if (definition->secret)
            result.secretRanges.push_back({out.size(), value.size()});
        out.append(value);
    }
    // A partly filled text must not be sent, so it is dropped together with the ranges that point
    // into it; the problems stay for errorText.
    if (!preview && !result.ok()) {
        result.text.clear();
        result.secretRanges.clear();
    }
    return result;
}

}  // namespace

bool isValidVariableName(std::string_view name)
{
    return isVariableName(name);
}

VariableScope VariableScope::forProject(const QEProject& project, const Extra& extra)
{
    return forEnvironment(project, project.selectedEnvironment().get(), extra);
}

VariableScope VariableScope::forEnvironment(const QEProject& project, const QEEnvironment* environment,
                                            const Extra& extra)
{
    // define keeps the first value of a name, so this order is the precedence: an environment
    // variable hides an extra of the same name, and both hide the project's base URL.
    VariableScope scope;
    if (environment)
        scope.defineEnvironment(*environment);
    for (const auto& [name, value] : extra)
        scope.define(name, value);
    scope.define(kBaseUrlName, project.baseUrl());
    return scope;
}

void VariableScope::define(const std::string& name, std::string value, bool secret)
{
    m_definitions.try_emplace(name, VariableDefinition{std::move(value), secret});
}

void VariableScope::defineEnvironment(const QEEnvironment& environment)
{
    for (const auto& variable : environment.variables())
        define(variable->name(), variable->value(), variable->isSecret());
    m_environmentName = environment.name();
}

const VariableDefinition* VariableScope::find(std::string_view name) const
{
    auto it = m_definitions.find(name);
    return it == m_definitions.end() ? nullptr : &it->second;
}

std::string SubstitutionResult::errorText() const
{
    std::string text;
    for (const auto& problem : problems) {
        if (!text.empty())
            text += '\n';
        text += problem.message;
    }
    return text;
}

SubstitutionResult substituteVariables(std::string_view text, const VariableScope& scope)
{
    return substitute(text, scope, false);
}

SubstitutionResult previewVariables(std::string_view text, const VariableScope& scope)
{
    return substitute(text, scope, true);
}

}  // namespace vantor
