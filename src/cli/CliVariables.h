#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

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

}  // namespace vantor::cli
