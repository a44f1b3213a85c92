#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ViewController.h"
#include "model/QEApi.h"
#include "model/QEProject.h"

namespace vantor {

struct AuthSettingsChange {};

// How requests authenticate, for one owner: an Api (which may take its project's) or a project
// (which every Api of it sends unless the Api names its own). The choices are none, a Bearer
// token, Basic (user and password) and an API key (a header or a query parameter); every text
// may be a ${NAME} reference. Every choice goes through the owner's keyed setters, so undo covers
// it. Secret fields are never read back in the clear: the view shows whether one is set.
class AuthSettingsController final : public ViewController<AuthSettingsChange> {
public:
    enum class Field { Token, User, Password, KeyName, KeyValue, KeyInQuery };

    explicit AuthSettingsController(UiHost& host);

    void showApi(std::shared_ptr<QEApi> api);
    void showProject(std::shared_ptr<QEProject> project);
    bool hasOwner() const { return m_owner != nullptr; }

    // An Api's: "Auth: project's", "Auth: none", "Auth: Bearer", "Auth: Basic", "Auth: API key";
    // a project's the same without the first.
    const std::vector<std::string>& kinds() const;
    std::size_t chosenIndex() const;
    void choose(std::size_t index);
    // The kind in force for the owner itself (Inherit only for an Api that takes its project's).
    AuthKind chosenKind() const;

    // The text of a field; for a secret field only a "${NAME}" reference, else "" (the view
    // shows isSecretSet()). KeyInQuery is "1" when the key goes into the query.
    std::string text(Field field) const;
    bool isSecretSet(Field field) const;
    void setText(Field field, const std::string& text);
    static bool isSecret(Field field)
    {
        return field == Field::Token || field == Field::Password || field == Field::KeyValue;
    }

private:
    const RequestAuth* auth() const;
    std::vector<AuthKind> choices() const;
    static const char* key(Field field);

    std::shared_ptr<QEObject> m_owner;
    bool m_isProject = false;
};

}  // namespace vantor
