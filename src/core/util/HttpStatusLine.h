#pragma once

#include <string_view>

namespace vantor {

// The status code of a response's status line: "HTTP/1.1 404 Not Found" and "HTTP/2 200" give
// 404 and 200; anything that is no status line gives 0.
inline int httpStatusCode(std::string_view statusLine)
{
    if (!statusLine.starts_with("HTTP/"))
        return 0;
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos || statusLine.size() < space + 4)
        return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        const char c = statusLine[i];
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    if (statusLine.size() > space + 4 && statusLine[space + 4] != ' ')
        return 0;
    return code;
}

// What a response's status says about the request: 4xx and 5xx are errors of the client or
// the server, everything else (1xx-3xx, or no status line) is not.
inline bool isHttpErrorStatus(int code)
{
    return code >= 400 && code <= 599;
}

}  // namespace vantor
