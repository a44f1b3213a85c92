#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/http/HttpRequest.h"

namespace vantor {

class QEApi;

// A header of the Api that the request does not carry, and why.
struct LeftOutHeader {
    std::string name;
    std::string value;
    std::string reason;
};

// What a run of an Api sends, as one value: the address (with the group's and the project's GET
// parameters), GET or a form POST with the group's and the project's POST data, and the Api's
// headers as the request carries them. A run sends exactly this; the Api view's preview and the
// cURL text are made from it too, so none of the three can tell a different story.
struct ApiRequest {
    // None when the Api has no url: then nothing can be sent.
    std::optional<std::string> address;
    // Its url is the address (empty without one); no time-out set.
    HttpRequest request;
    std::vector<LeftOutHeader> leftOutHeaders;
    // The project has common POST data, but the group has none, so the request is a GET and
    // carries no body at all.
    bool commonPostDatasLeftOut = false;
};

// Texts of the Api's address fields that are being edited and not stored yet; what is unset is
// taken from the Api.
struct ApiAddressEdits {
    std::optional<std::string> url;
    std::optional<std::string> path;
};

ApiRequest buildApiRequest(const QEApi& api, const ApiAddressEdits& edits = {});

// Whether a request can carry the header: a token as name (no controls, blanks or separators),
// a value without CR, LF or NUL.
bool isSendableHeader(std::string_view name, std::string_view value);

}  // namespace vantor
