/*
 * Translates the saved texts of request methods, body kinds and authentication kinds to enums and
 * back, and keeps the authentication settings of one owner. RequestAuth holds its plain settings
 * as strings and its three secrets as optionals, which slot() finds by key for reading, writing
 * and editing alike. A secret passes to or from a dictionary only as a variable reference;
 * storedSecret() hands out the other values, which the file does not hold.
 */
#include "model/RequestSettings.h"

#include <strings.h>

#include <array>

#include "model/DictRead.h"
#include "util/Variables.h"

namespace vantor {

namespace {

// Searched in both directions. Automatic and Unknown have no row, so requestMethodName returns an
// empty text for them.
constexpr std::array<std::pair<RequestMethod, std::string_view>, 7> kMethods{{
    {RequestMethod::Get, "GET"},
    {RequestMethod::Post, "POST"},
    {RequestMethod::Put, "PUT"},
    {RequestMethod::Patch, "PATCH"},
    {RequestMethod::Delete, "DELETE"},
    {RequestMethod::Head, "HEAD"},
    {RequestMethod::Options, "OPTIONS"},
}};

// Inherit and Unknown are left out: the first is the empty text, the second stands for any text
// not listed, and authKindText gives an empty view for both.
constexpr std::array<std::pair<AuthKind, std::string_view>, 4> kAuthKinds{{
    {AuthKind::None, "none"},
    {AuthKind::Bearer, "bearer"},
    {AuthKind::Basic, "basic"},
    {AuthKind::ApiKey, "apikey"},
}};

// Each key here needs its case in slot(), because read() and write() dereference the result
// without a null check.
constexpr std::string_view kSecretKeys[] = {"authToken", "authPassword", "authKeyValue"};
constexpr std::string_view kPlainKeys[] = {"authType", "authUser", "authKeyName", "authKeyPlacement"};

}  // namespace

RequestMethod requestMethodFromText(std::string_view text)
{
    if (text.empty())
        return RequestMethod::Automatic;
    // The comparison is case-sensitive: "GET" gives Get, but "get" gives Unknown.
    for (const auto& [method, name] : kMethods)
        if (name == text)
            return method;
    return RequestMethod::Unknown;
}

std::string_view requestMethodName(RequestMethod method)
{
    for (const auto& [m, name] : kMethods)
        if (m == method)
            return name;
    return {};
}

RequestBodyKind requestBodyKindFromText(std::string_view text)
{
    if (text == "none")
        return RequestBodyKind::None;
    if (text == "raw")
        return RequestBodyKind::Raw;
    return RequestBodyKind::Form;
}

std::string_view requestBodyKindText(RequestBodyKind kind)
{
    switch (kind) {
        case RequestBodyKind::None:
            return "none";
        case RequestBodyKind::Raw:
            return "raw";
        case RequestBodyKind::Form:
            break;
    }
    return "form";
}

bool isJsonContentType(std::string_view contentType)
{
    // Parameters are cut off first; without a ';' find returns npos and substr keeps the whole
    // text. "application/problem+json; charset=utf-8" becomes "application/problem+json", which
    // passes by its "+json" ending.
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    auto endsWith = [&](std::string_view suffix) {
        // The size test must come first, or the pointer could start before the text. The
        // comparison is given a length because a string_view need not end in a null character.
        return type.size() >= suffix.size() &&
               ::strncasecmp(type.data() + type.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
    };
    // Equal sizes turn the suffix test into a whole match that ignores case, so
    // "x-application/json" is not taken for JSON.
    return (type.size() == kJsonContentType.size() && endsWith(kJsonContentType)) || endsWith("+json");
}

AuthKind authKindFromText(std::string_view text)
{
    if (text.empty())
        return AuthKind::Inherit;
    for (const auto& [kind, name] : kAuthKinds)
        if (name == text)
            return kind;
    return AuthKind::Unknown;
}

std::string_view authKindText(AuthKind kind)
{
    for (const auto& [k, name] : kAuthKinds)
        if (k == kind)
            return name;
    return {};
}

bool RequestAuth::isSecretKey(std::string_view key)
{
    for (auto k : kSecretKeys)
        if (k == key)
            return true;
    return false;
}

bool RequestAuth::isAuthKey(std::string_view key)
{
    for (auto k : kPlainKeys)
        if (k == key)
            return true;
    return isSecretKey(key);
}

std::string_view RequestAuth::secretKeyOf(AuthKind kind)
{
    switch (kind) {
        case AuthKind::Bearer:
            return "authToken";
        case AuthKind::Basic:
            return "authPassword";
        case AuthKind::ApiKey:
            return "authKeyValue";
        default:
            return {};
    }
}

// There are two levels of absence: a null pointer means the key names no secret, an empty optional
// means the secret was not given.
std::optional<std::string>* RequestAuth::slot(std::string_view key)
{
    if (key == "authToken")
        return &m_token;
    if (key == "authPassword")
        return &m_password;
    if (key == "authKeyValue")
        return &m_keyValue;
    return nullptr;
}

const std::optional<std::string>* RequestAuth::slot(std::string_view key) const
{
    // The cast only lets both overloads share one lookup; nothing is modified, and the result is
    // const again.
    return const_cast<RequestAuth*>(this)->slot(key);
}

// The plain settings are overwritten in any case, but a secret whose text is not a reference
// leaves its slot as it was.
void RequestAuth::read(const JsonValue& dict)
{
    m_type = dictText(dict, "authType");
    m_user = dictText(dict, "authUser");
    m_keyName = dictText(dict, "authKeyName");
    m_keyPlacement = dictText(dict, "authKeyPlacement");
    for (auto key : kSecretKeys) {
        // Only a reference is ever read: a secret someone wrote into a file by hand stays out of
        // the model rather than travel on into saves, copies and exports.
        std::string text = dictText(dict, key);
        if (isVariableReference(text))
            *slot(key) = std::move(text);
    }
}

void RequestAuth::write(JsonValue& dict) const
{
    auto put = [&](std::string_view key, const std::string& value) {
        if (!value.empty())
            dict.set(std::string(key), value);
    };
    put("authType", m_type);
    put("authUser", m_user);
    put("authKeyName", m_keyName);
    put("authKeyPlacement", m_keyPlacement);
    // A secret that is set but is not a reference is skipped here without notice; callers get it
    // from storedSecret().
    for (auto key : kSecretKeys)
        if (const auto& value = *slot(key); value && isVariableReference(*value))
            put(key, *value);
}

std::optional<std::string> RequestAuth::secret(std::string_view key) const
{
    if (const auto* value = slot(key))
        return *value;
    return std::nullopt;
}

std::optional<std::string> RequestAuth::storedSecret(std::string_view key) const
{
    const auto* value = slot(key);
    // The order matters: the pointer is tested before the optional, and the optional before its
    // text is read.
    if (!value || !*value || isVariableReference(**value))
        return std::nullopt;
    return *value;
}

std::optional<std::string> RequestAuth::valueForKey(std::string_view key) const
{
    if (key == "authType")
        return m_type;
    if (key == "authUser")
        return m_user;
    if (key == "authKeyName")
        return m_keyName;
    if (key == "authKeyPlacement")
        return m_keyPlacement;
    // A secret not given reads as an empty text here, so nullopt is left to mean that the key is
    // not an authentication key. Use secret() to tell the two apart.
    if (isSecretKey(key))
        return secret(key).value_or(std::string());
    return std::nullopt;
}

bool RequestAuth::assignValue(std::string_view key, const std::string& value)
{
    if (key == "authType")
        m_type = value;
    else if (key == "authUser")
        m_user = value;
    else if (key == "authKeyName")
        m_keyName = value;
    else if (key == "authKeyPlacement")
        m_keyPlacement = value;
    else if (auto* secret = slot(key)) {
        // An empty text clears the secret rather than storing "": after assigning "" to
        // "authToken", secret("authToken") is nullopt.
        if (value.empty())
            secret->reset();
        else
            *secret = value;
    } else {
        return false;
    }
    return true;
}

}  // namespace vantor
