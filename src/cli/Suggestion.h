#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantor::cli {

// The exit status of a command line the tool does not understand, as CLI11 reports an
// argument it did not expect.
constexpr int kUsageErrorStatus = static_cast<int>(CLI::ExitCodes::ExtrasError);

// The candidate the user most likely meant by `word`: one a typo or two away, or one that
// `word` starts with or that starts with `word`. Nothing when none is that close.
std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates);

// "WORD: unknown KIND; did you mean NEAREST?", or without the question when nothing is close.
std::string unknownWordMessage(const std::string& word, const std::string& kind,
                               const std::vector<std::string>& candidates);

// Reads the arguments along the tool's tree as CLI11 would and, at the first option the
// command in force does not have or the first command the tool does not have, says so with
// the nearest known name. Nothing when every option and command is known.
std::optional<std::string> unknownArgumentMessage(const CLI::App& tool, const std::vector<std::string>& args);

}  // namespace vantor::cli
