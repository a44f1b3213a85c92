/*
 * Keeps an AppContext alive while run handles the arguments, less the program name.
 */
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "runtime/AppContext.h"

int main(int argc, char** argv)
{
    vantor::AppContext context;
    std::vector<std::string> args(argv + 1, argv + argc);
    return vantor::cli::run(args, std::cout, std::cerr);
}
