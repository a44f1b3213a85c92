/*
 * Reads and edits the authentication of one owner, an Api or a project, held as a plain QEObject
 * with m_isProject telling which of the two it is. The choices, their labels and the chosen index
 * depend on that flag, so showApi and showProject set owner and flag together before views are
 * told. Edits go through the owner's setValue under the string keys from key(), and views are told
 * to read again when a value notification for an Api or a project arrives.
 */
#include "AuthSettingsController.h"

#include "model/RequestSettings.h"
#include "runtime/Notifications.h"
#include "util/Variables.h"

namespace vantor {

namespace {

// The order must match the labels in kinds(), since an index picked from one is used in the other.
// Inherit has to stay first: a project's lists are made by leaving out the first entry.
constexpr AuthKind kApiChoices[] = {AuthKind::Inherit, AuthKind::None, AuthKind::Bearer, AuthKind::Basic,
                                    AuthKind::ApiKey};

}  // namespace

AuthSettingsController::AuthSettingsController(UiHost& host) : ViewController(host)
{
    // Filtered by class and not by object, because an Api that inherits depends on its project
    // too; a change to an unrelated Api also refreshes the view.
    observe<ObjectValueChangedNotification>([this](const auto& n) {
        if (m_owner && (n.className == "QEApi" || n.className == "QEProject"))
            notifyChanged({});
    });
}

void AuthSettingsController::showApi(std::shared_ptr<QEApi> api)
{
    m_owner = std::move(api);
    m_isProject = false;
    notifyChanged({});
}

void AuthSettingsController::showProject(std::shared_ptr<QEProject> project)
{
    m_owner = std::move(project);
    m_isProject = true;
    notifyChanged({});
}

const RequestAuth* AuthSettingsController::auth() const
{
    if (!m_owner)
        return nullptr;
    // The casts are unchecked and hold only because m_isProject is set in the same call as
    // m_owner.
    if (m_isProject)
        return &static_cast<const QEProject&>(*m_owner).auth();
    return &static_cast<const QEApi&>(*m_owner).auth();
}

std::vector<AuthKind> AuthSettingsController::choices() const
{
    return m_isProject ? std::vector<AuthKind>(std::begin(kApiChoices) + 1, std::end(kApiChoices))
                       : std::vector<AuthKind>(std::begin(kApiChoices), std::end(kApiChoices));
}

const std::vector<std::string>& AuthSettingsController::kinds() const
{
    static const std::vector<std::string> api{"Auth: project's", "Auth: none", "Auth: Bearer", "Auth: Basic",
                                              "Auth: API key"};
    static const std::vector<std::string> project(api.begin() + 1, api.end());
    return m_isProject ? project : api;
}

AuthKind AuthSettingsController::chosenKind() const
{
    const RequestAuth* a = auth();
    if (!a)
        return AuthKind::None;
    const AuthKind kind = a->kind();
    // A project's default ("") is none.
    return m_isProject && kind == AuthKind::Inherit ? AuthKind::None : kind;
}

std::size_t AuthSettingsController::chosenIndex() const
{
    const AuthKind kind = chosenKind();
    const auto list = choices();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == kind)
            return i;
    return 0;
}

void AuthSettingsController::choose(std::size_t index)
{
    // The index counts within the owner's own list: 1 is None for an Api but Bearer for a project.
    // Choosing the current entry again stores nothing.
    const auto list = choices();
    if (!m_owner || index >= list.size() || index == chosenIndex())
        return;
    // A project without authentication keeps the key out of its file, as before it had one.
    const AuthKind kind = list[index];
    m_owner->setValue(m_isProject && kind == AuthKind::None ? std::string() : std::string(authKindText(kind)),
                      "authType");
}

const char* AuthSettingsController::key(Field field)
{
    switch (field) {
        case Field::Token:
            return "authToken";
        case Field::User:
            return "authUser";
        case Field::Password:
            return "authPassword";
        case Field::KeyName:
            return "authKeyName";
        case Field::KeyValue:
            return "authKeyValue";
        case Field::KeyInQuery:
            return "authKeyPlacement";
    }
    return "";
}

std::string AuthSettingsController::text(Field field) const
{
    const RequestAuth* a = auth();
    if (!a)
        return {};
    switch (field) {
        case Field::User:
            return a->user();
        case Field::KeyName:
            return a->keyName();
        case Field::KeyInQuery:
            return a->keyInQuery() ? "1" : "";
        default: {
            // A secret field shows only a reference to a variable, which is no secret.
            const std::string value = a->secret(key(field)).value_or(std::string());
            return isVariableReference(value) ? value : std::string();
        }
    }
}

bool AuthSettingsController::isSecretSet(Field field) const
{
    const RequestAuth* a = auth();
    // A plain secret that text() hides as empty still counts as set here, and so does a variable
    // reference.
    return a && !a->secret(key(field)).value_or(std::string()).empty();
}

void AuthSettingsController::setText(Field field, const std::string& text)
{
    if (!m_owner)
        return;
    if (field == Field::KeyInQuery) {
        // An empty text means the header and any other text the query, which fits the "" and "1"
        // that text() gives back.
        m_owner->setValue(text.empty() ? "header" : "query", key(field));
        return;
    }
    m_owner->setValue(text, key(field));
}

}  // namespace vantor
