#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "network/ApiRequest.h"
#include "network/http/HttpRequest.h"

namespace vantor {

class QEApi;

// A POSIX shell command that makes curl send the Api's request as a run sends it: the same
// address, method, headers (the client's own included: User-Agent, Accept-Encoding, the form's
// Content-Type, no "Expect") and the same form or multipart body, following redirects as the
// run does. Every argument is quoted for the shell, so no value can run a command. None when the
// Api has no address.
//
// Secrets never appear in it: each stands as a shell variable ("${TOKEN}") named in a comment
// line before the command, and is taken from the environment when the command runs. "${NAME}"
// references in the authentication's other texts take the given variables (or the context's).
std::optional<std::string> curlCommandForApi(const QEApi& api);

struct CurlCommandResult {
    std::optional<std::string> command;
    // Why there is none: the Api has no address, or its request cannot be described.
    std::string error;
};
CurlCommandResult curlCommandFor(const QEApi& api, const Variables* variables = nullptr);

// The command for a request built with secretsAsReferences.
std::string curlCommand(const ApiRequest& built);

// The command for a request description (see buildApiRequest). An Api's request carries files
// by their path only; raw data parts, which only the generic POST operation makes, are left out.
std::string curlCommand(const HttpRequest& request);

// One shell word holding exactly `text`: single-quoted unless it is made of characters that need
// no quoting. A NUL byte cannot travel in a command's argument and is left out.
std::string shellQuote(std::string_view text);

}  // namespace vantor
