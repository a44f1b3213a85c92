#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "CliApp.h"

namespace vantor::cli {

// Answers the bash completion script (resources/completion/vantor-cli). `words` is the
// command line as bash split it, the program first; `index` is the word being completed.
// The first line says what to offer: "words" followed by the candidates one a line, already
// matched against the typed prefix; "files" or "dirs" for names from the file system; "none".
// Names of projects, Apis and Beans come from the workspace file given on the line.
void complete(const CliApp& cli, const std::vector<std::string>& words, std::size_t index, std::ostream& out);

// A word as bash would hand it to the program: quotes removed, backslash escapes resolved,
// a leading "~/" replaced by the home folder. An unterminated quote ends the word.
std::string shellWordValue(const std::string& word);

}  // namespace vantor::cli
