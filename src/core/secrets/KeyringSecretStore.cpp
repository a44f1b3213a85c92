/*
 * Keeps secrets in the desktop keyring through blocking libsecret calls, and picks the store a
 * program runs with. Lookup, store and clear all pass the same schema and the same four
 * attributes, so an item written by one is found by the others. A GError from any of these calls
 * is turned into plain text and freed on the spot. chooseSecretStore probes the service once and
 * settles on one store; nothing here switches stores afterwards.
 */
#include "secrets/KeyringSecretStore.h"

#include <libsecret/secret.h>

#include "runtime/Log.h"

namespace vantor {

namespace {

const SecretSchema* schema()
{
    // Built on first use, which the language makes thread-safe for a local static, and kept until
    // the process ends, so the returned pointer stays valid. The braces zero the unused attribute
    // slots, and the first null name ends the list.
    static const SecretSchema s = [] {
        SecretSchema made{};
        made.name = KeyringSecretStore::kSchemaName;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"workspace", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"project", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"environment", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[3] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &s;
}

// Takes over a GError: its message (or `fallback` when there is none), and frees it.
std::string takeError(GError* error, const char* fallback)
{
    if (!error)
        return fallback;
    // The text is copied before g_error_free releases the memory that holds it.
    std::string message = error->message ? error->message : fallback;
    g_error_free(error);
    return message;
}

// Owns one reference to a SecretValue and drops it on every return path; null is allowed. It must
// not be copied, since each copy would drop the same reference.
struct ValueRef {
    SecretValue* value;
    ~ValueRef()
    {
        if (value)
            secret_value_unref(value);
    }
};

}  // namespace

bool KeyringSecretStore::isReachable(std::string* reason)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        // The error is freed either way: by takeError when the caller wants the text, directly
        // when not.
        if (reason)
            *reason = takeError(error, "the Secret Service did not answer");
        else if (error)
            g_error_free(error);
        return false;
    }
    g_object_unref(service);
    if (reason)
        reason->clear();
    return true;
}

std::optional<std::string> KeyringSecretStore::doGet(const SecretKey& key, std::string& error) const
{
    GError* failure = nullptr;
    // The attributes are a variable argument list of name and value pairs, which the last nullptr
    // ends.
    ValueRef found{secret_password_lookup_binary_sync(schema(), nullptr, &failure, "workspace", key.workspace.c_str(),
                                                      "project", key.project.c_str(), "environment",
                                                      key.environment.c_str(), "name", key.name.c_str(), nullptr)};
    if (failure) {
        error = takeError(failure, "the keyring could not be read");
        return std::nullopt;
    }
    // No value and no failure means no such item. `error` stays empty, which lets a caller tell a
    // missing secret from a failed read.
    if (!found.value)
        return std::nullopt;
    // The length is taken explicitly so that a NUL inside the value does not cut it short.
    gsize length = 0;
    const gchar* bytes = secret_value_get(found.value, &length);
    return std::string(bytes ? bytes : "", bytes ? length : 0);
}

bool KeyringSecretStore::doPut(const SecretKey& key, std::string_view value, std::string& error)
{
    // Binary, so a value is stored byte for byte (the text form would stop at a NUL).
    ValueRef secret{secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain")};
    // The label is what people see in a keyring browser, such as "Vantor: TOKEN (Shop / Dev)";
    // lookups go by the attributes alone.
    const std::string label = "Vantor: " + key.name + " (" + key.project + " / " + key.environment + ")";
    GError* failure = nullptr;
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.value, nullptr,
                                          &failure, "workspace", key.workspace.c_str(), "project", key.project.c_str(),
                                          "environment", key.environment.c_str(), "name", key.name.c_str(), nullptr);
    if (!stored || failure) {
        // `failure` may be null here, in which case takeError supplies the fallback text.
        error = takeError(failure, "the keyring did not store the secret");
        vlog(LogLevel::Warning, "keyring: storing " + key.name + " failed: " + error);
        return false;
    }
    return true;
}

bool KeyringSecretStore::doErase(const SecretKey& key, std::string& error)
{
    GError* failure = nullptr;
    // False without an error means there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &failure, "workspace", key.workspace.c_str(), "project",
                               key.project.c_str(), "environment", key.environment.c_str(), "name", key.name.c_str(),
                               nullptr);
    // Only the error decides the result, so erasing a missing secret succeeds.
    if (failure) {
        error = takeError(failure, "the keyring did not remove the secret");
        vlog(LogLevel::Warning, "keyring: removing " + key.name + " failed: " + error);
        return false;
    }
    return true;
}

SecretStoreChoice chooseSecretStore()
{
    SecretStoreChoice choice;
    // isReachable clears the reason on success, so it is filled only when the memory store is
    // chosen.
    if (KeyringSecretStore::isReachable(&choice.reason)) {
        choice.store = std::make_shared<KeyringSecretStore>();
        return choice;
    }
    vlog(LogLevel::Info, "keyring: not reachable (" + choice.reason + "); secrets stay in memory");
    choice.store = std::make_shared<MemorySecretStore>();
    choice.notice = SecretStoreChoice::kSessionOnlyNotice;
    return choice;
}

}  // namespace vantor
