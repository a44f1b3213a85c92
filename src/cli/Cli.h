#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vantor::cli {

// Runs the command-line tool with the given arguments (without the program name) and returns
// its exit status. main() passes std::cout and std::cerr; tests capture both.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantor::cli
