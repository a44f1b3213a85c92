#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"

namespace vantor::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Runs vantor-cli in this process with captured output.
inline CliResult runCli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace vantor::test
