/*
 * Gathers the variables of one invocation and selects the environment a request is worked out in.
 * A command registers --var with `addVariableOption`, and after parsing hands the collected texts
 * to `collectVariables`, which merges them over those of the process environment.
 * `chooseEnvironment` changes the selection of the loaded project itself, so it has to run before
 * the request is built.
 */
#include "CliVariables.h"

#include <cstring>

#include "model/RequestSettings.h"
#include "model/Variables.h"
#include "util/Format.h"

// POSIX leaves it to the program to declare this null-terminated array.
extern char** environ;

namespace vantor::cli {

void addVariableOption(CLI::App& command, std::vector<std::string>& given)
{
    // One value per --var: otherwise CLI11 would let the vector take the arguments that follow,
    // the workspace file among them. `given` is bound by reference and must outlive the parsing.
    command
        .add_option("--var", given,
                    "Give a variable for the \"${NAME}\" references of the authentication, as NAME=VALUE; "
                    "repeat for several")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
}

bool collectVariables(const std::vector<std::string>& given, Variables& out, std::ostream& err)
{
    const std::size_t prefixLength = std::strlen(kVariableEnvironmentPrefix);
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.substr(0, prefixLength) != kVariableEnvironmentPrefix)
            continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        // For "VANTOR_VAR_TOKEN=abc" the prefix is 11 long and the "=" at 16, so the name is the 5
        // characters "TOKEN". An entry with an unfit name is skipped silently, while a --var is
        // refused.
        const std::string_view name = text.substr(prefixLength, equals - prefixLength);
        if (isVariableName(name))
            out[std::string(name)] = std::string(text.substr(equals + 1));
    }
    for (const auto& item : given) {
        // Only the first "=" splits, so a value may be empty or hold further "=" signs.
        const std::size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        if (equals == std::string::npos || !isVariableName(name)) {
            // A text without "=" is not repeated, as all of it could be a secret.
            err << format("--var takes NAME=VALUE, a name of letters, digits, \"_\", \"-\" and \".\"; not %@",
                          equals == std::string::npos ? std::string("a text without \"=\"") : "\"" + name + "=...\"")
                << "\n";
            return false;
        }
        out[name] = item.substr(equals + 1);
    }
    return true;
}

std::string variablesHelp()
{
    return format(
        "Variables: --var NAME=VALUE or the environment variable %@NAME give a value to every\n"
        "\"${NAME}\" reference in the authentication of the Apis and the project. A secret that the\n"
        "workspace does not hold (it never holds one) is taken from %@ (bearer token), %@\n"
        "(Basic password) or %@ (API key), unless the Api refers to a variable of its own.\n"
        "Secrets are never printed: they show as \"%@\".",
        kVariableEnvironmentPrefix, kTokenVariable, kPasswordVariable, kApiKeyVariable, kMaskedSecret);
}

bool chooseEnvironment(QEProject& project, const std::optional<std::string>& name, std::ostream& err)
{
    // These problems are only reported; they do not make the call fail.
    for (const auto& problem : project.environmentProblems())
        err << problem << "\n";
    if (!name)
        return true;
    auto environment = project.environmentNamed(*name);
    if (!environment) {
        std::string known;
        for (const auto& e : project.environments())
            known += (known.empty() ? "" : ", ") + e->name();
        err << format("No environment named %@ in project %@", *name, project.name())
            << (known.empty() ? std::string(" (it has none)") : " (it has: " + known + ")") << "\n";
        return false;
    }
    project.selectEnvironment(environment);
    return true;
}

}  // namespace vantor::cli
