#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"

namespace vantor {

// ---- Method of an Api's request

// Automatic is the rule of old: a form POST when the selected group has POST data, else GET.
enum class RequestMethod { Automatic, Get, Post, Put, Patch, Delete, Head, Options, Unknown };

// The saved text of a method: "" for Automatic, else the method's name in capitals. Any other
// text (a file from elsewhere, a later version) is Unknown; it is kept as it is, and a run of it
// is refused.
RequestMethod requestMethodFromText(std::string_view text);
std::string_view requestMethodName(RequestMethod method);

// ---- Body of a parameter group

// Form: the group's POST data (URL-encoded, multipart with a file); the default and what a
// group without the key has. None: no body at all. Raw: the group's text with its content type.
enum class RequestBodyKind { Form, None, Raw };

// "none" and "raw"; anything else (the key absent) is Form.
RequestBodyKind requestBodyKindFromText(std::string_view text);
std::string_view requestBodyKindText(RequestBodyKind kind);

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kXmlContentType = "application/xml";
inline constexpr std::string_view kPlainTextContentType = "text/plain";

// Whether a content type names JSON ("application/json", "application/problem+json", with or
// without parameters): such a raw body is checked before it is sent.
bool isJsonContentType(std::string_view contentType);

// ---- Authentication of an Api or a project

// Inherit (an Api's default) takes the project's; a project's default is None.
enum class AuthKind { Inherit, None, Bearer, Basic, ApiKey, Unknown };

AuthKind authKindFromText(std::string_view text);
std::string_view authKindText(AuthKind kind);

// The variables a secret falls back on when none was stored: the command line and an export
// take it from there ("--var TOKEN=..." or VANTOR_VAR_TOKEN).
inline constexpr std::string_view kTokenVariable = "TOKEN";
inline constexpr std::string_view kPasswordVariable = "PASSWORD";
inline constexpr std::string_view kApiKeyVariable = "API_KEY";

// The authentication settings of one owner (an Api or a project) under the keys
//   "authType"          "", "none", "bearer", "basic", "apikey"
//   "authUser"          Basic's user name
//   "authKeyName"       the API key's header or query parameter name
//   "authKeyPlacement"  "header" (also "") or "query"
//   "authToken", "authPassword", "authKeyValue"   the secrets
// Every text may hold "${NAME}" references. A secret is saved in the workspace file only when it
// is exactly one such reference (it is no secret then); any other value is held here and kept
// in the secret store with the workspace's other secrets (WorkspaceSecrets), never in the file.
class RequestAuth final {
public:
    static bool isAuthKey(std::string_view key);
    static bool isSecretKey(std::string_view key);
    // The secret the kind sends ("authToken" for Bearer...), empty for none.
    static std::string_view secretKeyOf(AuthKind kind);

    void read(const JsonValue& dict);
    // Writes the keys that differ from the defaults, so a file that never used them is unchanged.
    void write(JsonValue& dict) const;

    std::optional<std::string> valueForKey(std::string_view key) const;
    bool assignValue(std::string_view key, const std::string& value);

    AuthKind kind() const { return authKindFromText(m_type); }
    const std::string& type() const { return m_type; }
    const std::string& user() const { return m_user; }
    const std::string& keyName() const { return m_keyName; }
    bool keyInQuery() const { return m_keyPlacement == "query"; }

    // A secret's text (a value or a reference), or nothing when none was given.
    std::optional<std::string> secret(std::string_view key) const;
    // The secret when it is a value the file does not hold (not a reference), else nothing.
    std::optional<std::string> storedSecret(std::string_view key) const;

private:
    std::optional<std::string>* slot(std::string_view key);
    const std::optional<std::string>* slot(std::string_view key) const;

    std::string m_type;
    std::string m_user;
    std::string m_keyName;
    std::string m_keyPlacement;
    std::optional<std::string> m_token;
    std::optional<std::string> m_password;
    std::optional<std::string> m_keyValue;
};

}  // namespace vantor
