#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditSession.h"
#include "ViewController.h"
#include "model/QEProject.h"
#include "runtime/Notifications.h"

namespace vantor {

class ParamEditController;

// Told once when a parameter editor has closed (committed or cancelled).
class ParamEditDelegate {
public:
    virtual ~ParamEditDelegate() = default;
    virtual void paramEditDidFinished(ParamEditController& editor) = 0;
};

struct ParamEditChange {
    enum class Kind {
        Fields,    // the texts of the fields (a refused name or key shows the old one again)
        Enabling,  // whether the value can be typed and a file chosen
        Closed,
    };
    Kind kind;
};

// The parameter editor: one parameter of an Api's group (or, in project mode, one of a
// project's common parameters) in a modal window. Its fields go to the parameter through the
// keyed setter while it is open: the name and key when their editing ends (a duplicate of a
// sibling is refused with an alert), the value and comment as they are typed, the type and the
// file as they are chosen; so the Api view's preview follows. Closing commits the texts, with
// the name and key made unique among the siblings; cancelling (Escape) puts the parameter back
// as it was when the editor opened. A committed edit is one undo step.
class ParamEditController final : public ViewController<ParamEditChange> {
public:
    // The two window layouts: "ParamEditController" (GET parameters, and the project view's
    // editor for both kinds) and "ParamEditControllerPost" (POST data of an Api).
    enum class Layout { Get, Post };
    // The type combo's entries; index 1 is the file type.
    static const std::vector<std::string>& typeNames();
    static constexpr int kFileTypeIndex = 1;

    ParamEditController(UiHost& host, Layout layout);
    ~ParamEditController() override;

    Layout layout() const { return m_layout; }
    const char* layoutName() const
    {
        return m_layout == Layout::Get ? "ParamEditController" : "ParamEditControllerPost";
    }
    void setPEditDelegate(ParamEditDelegate* delegate) { m_delegate = delegate; }
    void setProject(std::shared_ptr<QEProject> project) { m_project = std::move(project); }
    void setProjectMode(bool projectMode) { m_projectMode = projectMode; }
    bool projectMode() const { return m_projectMode; }

    // Takes the parameter: its texts go into the fields, and the editing session begins.
    void reloadParam(std::shared_ptr<QEParam> param);
    const std::shared_ptr<QEParam>& param() const { return m_param; }
    bool isOpen() const { return m_session && m_session->isOpen(); }

    const std::string& nameText() const { return m_name; }
    const std::string& keyText() const { return m_key; }
    const std::string& valueText() const { return m_value; }
    const std::string& typeText() const { return m_type; }
    const std::string& fileText() const { return m_file; }
    const std::string& commentText() const { return m_comment; }
    // The type combo's entry for typeText(); -1 when it is none of them.
    int typeIndex() const;
    bool valueEditable() const { return m_valueEditable; }
    bool browseEnabled() const { return m_browseEnabled; }

    // The name or key field is being typed in: what closing would commit.
    void nameTyped(const std::string& text) { m_name = text; }
    void keyTyped(const std::string& text) { m_key = text; }
    void nameEditingEnded(const std::string& text);
    void keyEditingEnded(const std::string& text);
    void valueChanged(const std::string& text);
    void commentChanged(const std::string& text);
    // The type combo's selection: the file type empties the value, any other the file.
    void comboBoxSelectionDidChange(int index);
    // Lets the user choose the file to upload.
    void browserFileAction();

    // Closing the window: commits and always answers yes.
    bool windowShouldClose();
    // Escape: the parameter as it was when the editor opened.
    void cancel();

    // The lists a parameter's name and key must be unique in.
    const ParamList& siblings() const;

private:
    // Shows why the model refused an edit; the field shows what the model kept.
    void refuse(const EditRefusal& refused, std::string& field);
    void finish();
    void loadEnabling();

    static const std::vector<std::string> kSnapshotKeys;

    Layout m_layout;
    ParamEditDelegate* m_delegate = nullptr;
    std::shared_ptr<QEProject> m_project;
    bool m_projectMode = false;
    std::shared_ptr<QEParam> m_param;
    std::unique_ptr<EditSession> m_session;
    FieldSnapshot m_before;
    std::string m_name, m_key, m_value, m_type, m_file, m_comment;
    bool m_valueEditable = true;
    bool m_browseEnabled = false;
};

}  // namespace vantor
