#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Variables in an Api's texts: "${NAME}" stands for the value of the variable NAME.
//
// The rules, in one place:
// - A name is one or more ASCII letters, digits, '_', '-' and '.'.
// - "${" always starts a reference, which runs to the next "}". A "$" not followed by "{" is
//   plain text. There is no escape: a text that must send "${" literally takes it from a
//   variable whose value is "${" (values are inserted as they are).
// - Every reference is replaced once, from left to right; a value that holds "${X}" is inserted
//   literally and never looked at again, so a variable that refers to itself is harmless.
// - A reference that cannot be replaced fails the whole substitution, and every such reference
//   is reported: a name that is not defined (each name once), a "${" without a closing "}", and
//   a "${...}" whose content is not a name. Nothing with a stray "${" is ever sent.

namespace vantor {

class QEProject;
class QEEnvironment;

// Whether the text is a name a reference can hold.
bool isValidVariableName(std::string_view name);

// What a name stands for.
struct VariableDefinition {
    std::string value;
    bool secret = false;
};

// Where the names of a text are looked up: definitions in the order they were given; the first
// definition of a name is the one that counts.
class VariableScope final {
public:
    static constexpr const char* kBaseUrlName = "PROJECT_BASEURL";

    using Extra = std::vector<std::pair<std::string, std::string>>;

    VariableScope() = default;
    // The scope of a project's requests: the variables of its selected environment (if any),
    // then `extra` (such as values given on the command line), then PROJECT_BASEURL as the
    // project's base URL.
    static VariableScope forProject(const QEProject& project, const Extra& extra = {});
    // The same with a given environment instead of the selected one (null: none).
    static VariableScope forEnvironment(const QEProject& project, const QEEnvironment* environment,
                                        const Extra& extra = {});

    // Adds a definition unless the name is already defined.
    void define(const std::string& name, std::string value, bool secret = false);
    // Adds the variables of the environment (a repeated name: its first variable) and names the
    // environment in the messages.
    void defineEnvironment(const QEEnvironment& environment);
    const VariableDefinition* find(std::string_view name) const;
    // The same scope with every secret value replaced by what `by` makes of its name (a
    // reference for a text that is shown or handed on), no longer secret.
    template <class By>
    VariableScope withSecretsReplaced(By by) const
    {
        VariableScope copy = *this;
        for (auto& [name, definition] : copy.m_definitions)
            if (definition.secret)
                definition = VariableDefinition{by(name), false};
        return copy;
    }

    // The environment named in the messages; none when no environment is selected.
    const std::optional<std::string>& environmentName() const { return m_environmentName; }
    void setEnvironmentName(std::optional<std::string> name) { m_environmentName = std::move(name); }

private:
    std::map<std::string, VariableDefinition, std::less<>> m_definitions;
    std::optional<std::string> m_environmentName;
};

// One reference that could not be replaced.
struct VariableProblem {
    enum class Kind { Undefined, Unterminated, InvalidName };
    Kind kind = Kind::Undefined;
    // Undefined and InvalidName: what stands between "${" and "}". Unterminated: empty.
    std::string name;
    // Byte offset of the reference's "${" in the given text.
    std::size_t offset = 0;
    // The text for the user, e.g. "The variable ${TOKEN} is not defined in environment 'dev'".
    std::string message;
};

// A byte range of a substituted text.
struct TextRange {
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct SubstitutionResult {
    // The text with every reference replaced. substituteVariables leaves it empty when a
    // reference failed; previewVariables always fills it, keeping failed references as written.
    std::string text;
    // Where the values of secret variables stand in `text` (masked in a preview), in order.
    std::vector<TextRange> secretRanges;
    // Every reference that failed, in text order (an undefined name only at its first use).
    std::vector<VariableProblem> problems;

    bool ok() const { return problems.empty(); }
    // The problems' messages, one per line.
    std::string errorText() const;
};

// What a preview shows instead of a secret value.
inline constexpr std::string_view kMaskedSecret = "\u2022\u2022\u2022\u2022";

// The text to send.
SubstitutionResult substituteVariables(std::string_view text, const VariableScope& scope);
// The text to show: secret values as kMaskedSecret, failed references left as written.
SubstitutionResult previewVariables(std::string_view text, const VariableScope& scope);

}  // namespace vantor
