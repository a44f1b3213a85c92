#pragma once

#include <iosfwd>
#include <string>

#include "CliApp.h"

namespace vantor::cli {

// Writes the manual page vantor-cli(1) in roff, from the same tree the parser and the help
// use: the synopsis and options of the tool and of every command, each command's notes and
// examples. `date` (YYYY-MM-DD) is the release the page belongs to.
void writeManPage(const CliApp& cli, const std::string& date, std::ostream& out);

}  // namespace vantor::cli
