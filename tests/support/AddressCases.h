#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantor::test {

// How an Api's url, path and GET parameters become the address it is sent to. One table for
// everything that sends or writes out a request: the run, the request preview, the curl
// command and the exported callers must all arrive at the same target.
struct AddressCase {
    const char* what;
    // The project's base URL; "${SERVER}" stands for the test server's root ("http://127.0.0.1:N").
    std::string baseUrl;
    // The Api's url and path; "${SERVER}" as above, "${PROJECT_BASEURL}" as in any Api.
    std::string url;
    std::string path;
    std::vector<std::pair<std::string, std::string>> group;   // the selected group's GET parameters
    std::vector<std::pair<std::string, std::string>> common;  // the project's common GET parameters
    // What the server receives as the request target: the path and the raw query.
    std::string target;
};

inline const std::vector<AddressCase>& addressCases()
{
    static const std::vector<AddressCase> cases = {
        {"a new Api's address gets a ? before its first parameter",
         "${SERVER}",
         "${PROJECT_BASEURL}",
         "/echo",
         {{"key", "value"}},
         {},
         "/echo?key=value"},
        {"an address ending in ? goes out as written",
         "${SERVER}",
         "${PROJECT_BASEURL}/echo?",
         "",
         {{"a", "1"}},
         {{"b", "2"}},
         "/echo?a=1&b=2"},
        {"common parameters alone follow the ?",
         "${SERVER}",
         "${PROJECT_BASEURL}/echo?",
         "",
         {},
         {{"b", "2"}},
         "/echo?b=2"},
        {"a query in the address is continued with &",
         "${SERVER}",
         "${PROJECT_BASEURL}/echo?a=1",
         "",
         {{"k", "v"}},
         {},
         "/echo?a=1&k=v"},
        {"an address ending in & is continued as it stands",
         "${SERVER}",
         "${PROJECT_BASEURL}/echo?a=1&",
         "",
         {{"k", "v"}},
         {},
         "/echo?a=1&k=v"},
        {"no parameters, no ?", "${SERVER}", "${PROJECT_BASEURL}/echo", "", {}, {}, "/echo"},
        {"a base URL ending in / and a path starting with / keep one slash",
         "${SERVER}/",
         "${PROJECT_BASEURL}",
         "/echo",
         {{"k", "v"}},
         {},
         "/echo?k=v"},
        {"an address of its own, the path behind its slash",
         "${SERVER}",
         "${SERVER}/",
         "/echo",
         {},
         {{"c", "3"}},
         "/echo?c=3"},
        {"a path that brings the ?", "${SERVER}", "${PROJECT_BASEURL}", "/echo?", {{"k", "v"}}, {}, "/echo?k=v"},
        {"names and values escaped one by one",
         "${SERVER}",
         "${PROJECT_BASEURL}/echo",
         "",
         {{"q", "a b&c=d"}},
         {},
         "/echo?q=a%20b%26c%3Dd"},
        {"names the generated code uses for itself are plain parameters",
         "${SERVER}",
         "${PROJECT_BASEURL}/echo",
         "",
         {{"kProjectBaseUrl", "1"}, {"vantorWrapper", "2"}, {"NSDictionary", "3"}, {"HTTP", "4"}},
         {{"Charset", "5"}},
         "/echo?kProjectBaseUrl=1&vantorWrapper=2&NSDictionary=3&HTTP=4&Charset=5"},
    };
    return cases;
}

// Replaces every "${SERVER}" in `text` by `server`.
inline std::string withServer(std::string text, const std::string& server)
{
    const std::string mark = "${SERVER}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + server.size()))
        text.replace(at, mark.size(), server);
    return text;
}

}  // namespace vantor::test
