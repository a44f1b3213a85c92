#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/RequestSettings.h"
#include "network/http/HttpRequest.h"
#include "util/Variables.h"

namespace vantor {

class QEApi;

// A header of the Api that the request does not carry, and why.
struct LeftOutHeader {
    std::string name;
    std::string value;
    std::string reason;
};

// A secret the request carries, named by the variable it comes from (TOKEN, PASSWORD, API_KEY
// unless the Api refers to another) and what it is ("the bearer token").
struct SecretUse {
    std::string variable;
    std::string what;
};

// The values of the variables that the authentication's "${NAME}" references take in a run of
// this context: the command line fills them; the window has none yet.
struct RequestVariables {
    Variables values;
};

struct ApiRequestOptions {
    // The variables for "${NAME}" references; none: those of the Api's context.
    const Variables* variables = nullptr;
    // For a text that is shown or handed on (the cURL command, an export): every secret goes into
    // the request as a reference to its variable (see secretReference), never as its value, and
    // Basic authentication is described by basicAuthUser instead of a header.
    bool secretsAsReferences = false;
};

// What a run of an Api sends, as one value: the method, the address (with the group's and the
// project's GET parameters), the body (the group's form with the project's POST data, or its
// raw text with its content type), the authentication, and the Api's headers as the request
// carries them. A run sends exactly this; the Api view's preview and the cURL text are made from
// it too, so none of the three can tell a different story.
struct ApiRequest {
    // None when the Api has no url: then nothing can be sent. Without the authentication's query
    // parameter, which only the request's url carries.
    std::optional<std::string> address;
    // Its url is the address (empty without one); no time-out set.
    HttpRequest request;
    std::vector<LeftOutHeader> leftOutHeaders;
    // The project has common POST data, but the group has none, so the request carries none.
    bool commonPostDatasLeftOut = false;
    // Why the request cannot be sent (an unknown method, a JSON body that does not parse, a
    // secret without a value); a run fails with this text.
    std::optional<std::string> refusal;
    // What the request does that the user may not expect (a body left out, a GET with a body).
    std::vector<std::string> notes;
    // The secrets the request carries. With secretsAsReferences they stand in it as references.
    std::vector<SecretUse> secrets;
    // The exact texts in the request that give a secret away (the value, its escaped form, a
    // Basic header's value); whatever shows the request hides them (maskSecrets).
    std::vector<std::string> secretTexts;
    // With secretsAsReferences and Basic authentication: the user name; the password is
    // secrets' PASSWORD (or its own variable).
    std::optional<std::string> basicAuthUser;
    // The authentication's query parameter (name, value or reference), which the request's url
    // carries behind the address.
    std::optional<std::pair<std::string, std::string>> authQuery;
    // A raw JSON body that does not parse (then refusal says where).
    bool bodyDoesNotParse = false;
    // How the request authenticates, for people, without any secret: "Bearer token (TOKEN)".
    std::string authDescription;
};

// Texts of the Api's address fields that are being edited and not stored yet; what is unset is
// taken from the Api.
struct ApiAddressEdits {
    std::optional<std::string> url;
    std::optional<std::string> path;
};

ApiRequest buildApiRequest(const QEApi& api, const ApiAddressEdits& edits = {}, const ApiRequestOptions& options = {});

// Whether a request can carry the header: a token as name (no controls, blanks or separators),
// a value without CR, LF or NUL.
bool isSendableHeader(std::string_view name, std::string_view value);

// What a secret's variable stands as in a request built with secretsAsReferences: a text no
// value of the Api can hold (control bytes around the name), found again by parseSecretReferences.
std::string secretReference(std::string_view variable);
// Splits a text at those references: the pieces in order, each plain text or a variable's name.
struct TextPiece {
    std::string text;
    bool isVariable = false;
};
std::vector<TextPiece> parseSecretReferences(std::string_view text);

// The text with every secret text replaced by "••••".
std::string maskSecrets(std::string text, const std::vector<std::string>& secretTexts);

}  // namespace vantor
