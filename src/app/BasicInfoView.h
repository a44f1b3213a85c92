#pragma once

#include <memory>
#include <string>

#include "QEValidationTextField.h"
#include "ViewController.h"
#include "runtime/Notifications.h"

namespace vantor {

struct BasicInfoChange {
    enum class Kind {
        Object,  // another object: every field
        Texts,   // the object's texts may have changed (an edit, an undo)
        Name,    // the name field shows nameText() again (a refused rename)
    };
    Kind kind;
};

// The basic-information panel of the project, Api and Bean views: the object's type name, its
// name in a QEValidationTextField, its fixed description and its comment ("remark").
class BasicInfoView final : public ViewController<BasicInfoChange> {
public:
    explicit BasicInfoView(UiHost& host);

    void reloadObject(std::shared_ptr<QEObject> object);
    const std::shared_ptr<QEObject>& object() const { return m_object; }

    std::string typeName() const;
    std::string desc() const;
    std::string remark() const;
    // What the name field shows when it is not being edited.
    const std::string& nameText() const { return m_nameText; }
    QEValidationTextField& nameField() { return m_nameField; }

    // Editing of the name field would end with `text`: false, after the alert, for an empty
    // text (editing goes on, the field shows the name again).
    bool nameEditingEnded(const std::string& text);
    // The comment was edited: stored through the keyed setter.
    void remarkEditingEnded(const std::string& text);

private:
    std::shared_ptr<QEObject> m_object;
    QEValidationTextField m_nameField;
    std::string m_nameText;
};

}  // namespace vantor
