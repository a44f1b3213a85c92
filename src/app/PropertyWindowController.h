#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EditSession.h"
#include "ViewController.h"
#include "model/QEProject.h"
#include "runtime/Notifications.h"

namespace vantor {

class PropertyWindowController;

// Told once when the property editor has closed (committed or cancelled).
class PropertyEditDelegate {
public:
    virtual ~PropertyEditDelegate() = default;
    virtual void propertyEditDidFinished(PropertyWindowController& editor) = 0;
};

struct PropertyEditChange {
    enum class Kind {
        Fields,   // the texts of the fields
        Classes,  // the class list and whether it can be chosen from
        Closed,
    };
    Kind kind;
};

// The property editor: one property of a Bean in a modal window: its name, field name, type,
// class (for objects and arrays), default value and comment. The name and field name reach the
// property through the keyed setter when their editing ends (a duplicate is refused with an
// alert), the type and class when they are chosen. Closing commits the texts with the name and
// field name made unique in the Bean and gives an object or array without class "String";
// cancelling (Escape) puts the property back as it was when the editor opened. A committed edit
// is one undo step.
class PropertyWindowController final : public ViewController<PropertyEditChange> {
public:
    static const std::vector<std::string>& typeNames();  // "String", "Number", "Object", "Array"

    explicit PropertyWindowController(UiHost& host);
    ~PropertyWindowController() override;

    void setProject(std::shared_ptr<QEProject> project) { m_project = std::move(project); }
    void setProDelegate(PropertyEditDelegate* delegate) { m_delegate = delegate; }
    void setFirstEdit(bool firstEdit) { m_firstEdit = firstEdit; }
    // Takes the property: its texts go into the fields, and the editing session begins.
    void reloadProperty(std::shared_ptr<QEProperty> property);
    // The window is on screen: the type rule runs with the property's type.
    void windowDidLoad();

    const std::shared_ptr<QEProperty>& property() const { return m_property; }
    bool isOpen() const { return m_session && m_session->isOpen(); }
    bool firstEdit() const { return m_firstEdit; }
    bool edited() const { return m_edited; }

    const std::string& nameText() const { return m_name; }
    const std::string& keyText() const { return m_key; }
    const std::string& typeText() const { return m_type; }
    const std::string& classText() const { return m_class; }
    const std::string& defaultText() const { return m_default; }
    const std::string& commentText() const { return m_comment; }
    int typeIndex() const;
    // The classes offered for the property's type: every Bean's class name for "Object";
    // "String", "Number" and those for "Array"; none otherwise.
    std::vector<std::string> classNames() const;
    bool classComboEnabled() const { return m_classEnabled; }

    // Typing in any field (sets `edited` during a first edit).
    void textDidChange();
    // The name or field-name field is being typed in: what closing would commit.
    void nameTyped(const std::string& text);
    void keyTyped(const std::string& text);
    void nameEditingEnded(const std::string& text);
    void keyEditingEnded(const std::string& text);
    void defaultChanged(const std::string& text);
    void commentChanged(const std::string& text);
    // The type combo's choice (an index into typeNames()).
    void typeSelected(int index);
    // The class combo's choice.
    void classSelected(const std::string& className);
    // The type rule: enables the class list for objects and arrays and gives them a class;
    // empties the class of any other type.
    void checkPropertyType(const std::string& type);

    // Closing the window: commits and always answers yes.
    bool windowShouldClose();
    // Escape: the property as it was when the editor opened.
    void cancel();

private:
    // Shows why the model refused an edit; the field shows what the model kept.
    void refuse(const EditRefusal& refused, std::string& field);
    void finish();

    static const std::vector<std::string> kSnapshotKeys;

    std::shared_ptr<QEProject> m_project;
    PropertyEditDelegate* m_delegate = nullptr;
    std::shared_ptr<QEProperty> m_property;
    std::unique_ptr<EditSession> m_session;
    FieldSnapshot m_before;
    std::string m_name, m_key, m_type, m_class, m_default, m_comment;
    bool m_classEnabled = false;
    bool m_firstEdit = false;
    bool m_edited = false;
};

}  // namespace vantor
