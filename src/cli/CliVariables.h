#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/QEProject.h"
#include "util/Variables.h"

namespace vantor::cli {

// The prefix of the environment variables that give variables: VANTOR_VAR_TOKEN gives TOKEN.
inline constexpr const char* kVariableEnvironmentPrefix = "VANTOR_VAR_";

// Adds the repeatable option --var NAME=VALUE to a command.
void addVariableOption(CLI::App& command, std::vector<std::string>& given);

// The variables of this invocation: every VANTOR_VAR_<NAME> of the environment, then every
// --var (a later one wins). False, saying why on err, for a --var that is not NAME=VALUE; the
// message never holds the value.
bool collectVariables(const std::vector<std::string>& given, Variables& out, std::ostream& err);

// The lines of the help that name the variables the authentication falls back on.
std::string variablesHelp();

// Selects the project's environment of that name for the requests (none given: the one the
// workspace has selected); tells what is wrong with the environments. False when there is no
// environment of that name.
bool chooseEnvironment(QEProject& project, const std::optional<std::string>& name, std::ostream& err);

}  // namespace vantor::cli
