#pragma once

#include "model/QEObject.h"

namespace vantor {

class QEEnvironment;

// One variable of an environment: a name that ${name} stands for in an Api's texts, its value,
// and whether the value is secret. A secret value is never written into the workspace file
// (nor into anything else made from the dictionary form, such as the clipboard); the workspace
// keeps it in a secret store (secrets/SecretStore.h).
class QEVariable final : public QEObject {
public:
    QEVariable() : QEObject(ObjectKind::Variable) {}
    std::string_view className() const override { return "QEVariable"; }
    static std::shared_ptr<QEVariable> fromDict(const JsonValue& dict);
    // A variable not yet in an environment.
    static std::shared_ptr<QEVariable> make(const std::string& name, std::string value, bool secret = false);

    const std::string& value() const { return m_value; }
    bool isSecret() const { return m_secret; }
    // Plain assignments: no undo, no notification. Edits made by the user go through setValue
    // with the keys "name", "value" and "secret" ("1" or "0").
    void setVariableValue(std::string v) { m_value = std::move(v); }
    void setSecret(bool secret) { m_secret = secret; }
    QEEnvironment* environment() const { return m_environment; }
    void setEnvironment(QEEnvironment* environment) { m_environment = environment; }

    // The common keys, "secret" ("1"/"0") and, for a variable that is not secret, "value".
    JsonValue toDict() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;
    // "name" is refused when empty, when it is not a name ${...} can hold (isValidVariableName)
    // or when another variable of the environment has it.
    std::optional<EditRefusal> setValue(const std::string& value, const std::string& key) override;

    // A copy with the same value, secret or not, in no environment.
    std::shared_ptr<QEVariable> copy() const;

private:
    std::string m_value;
    bool m_secret = false;
    QEEnvironment* m_environment = nullptr;
};

using VariableList = std::vector<std::shared_ptr<QEVariable>>;

}  // namespace vantor
