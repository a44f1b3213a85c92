/*
 * Holds a working copy of one parameter's texts and keeps the parameter in step while its window
 * is open. reloadParam() loads the fields, takes a snapshot and starts the session; the edit
 * handlers below return early without an open session. Closing and cancelling both compare the
 * parameter with that snapshot, the first to register an undo step and the second to restore it,
 * and then meet in finish(). Views follow through change notices, and the delegate hears last.
 */
#include "ParamEditController.h"

#include <algorithm>

#include "model/QEParamGroup.h"

namespace vantor {

const std::vector<std::string> ParamEditController::kSnapshotKeys = {"name",    "paramKey",  "paramValue",
                                                                     "comment", "paramType", "filename"};

const std::vector<std::string>& ParamEditController::typeNames()
{
    static const std::vector<std::string> names = {"String", "File", "Number"};
    return names;
}

ParamEditController::ParamEditController(UiHost& host, Layout layout) : ViewController(host), m_layout(layout) {}

ParamEditController::~ParamEditController() = default;

void ParamEditController::reloadParam(std::shared_ptr<QEParam> param)
{
    // A second parameter in the same window ends the first one's session as it stands.
    if (isOpen())
        windowShouldClose();
    m_param = std::move(param);
    if (!m_param)
        return;
    m_name = m_param->name();
    m_key = m_param->paramKey();
    m_value = m_param->paramValue();
    m_type = m_param->paramType();
    m_file = m_param->filename();
    m_comment = m_param->comment();
    // Taken before any field handler can write to the parameter, so it holds the state that
    // cancel() restores and that undo goes back to.
    m_before = FieldSnapshot(m_param, kSnapshotKeys);
    m_session = std::make_unique<EditSession>();
    loadEnabling();
    notifyChanged({ParamEditChange::Kind::Fields});
    notifyChanged({ParamEditChange::Kind::Enabling});
}

void ParamEditController::loadEnabling()
{
    // Types other than these two keep the layout's state: the value typed, no file.
    m_valueEditable = m_type != "File";
    m_browseEnabled = m_type == "File";
}

int ParamEditController::typeIndex() const
{
    const auto& names = typeNames();
    auto it = std::find(names.begin(), names.end(), m_type);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

void ParamEditController::nameEditingEnded(const std::string& text)
{
    if (!isOpen())
        return;
    m_name = text;
    // A refusal comes back as a value, and refuse() then overwrites the text just put in m_name
    // with what the model kept.
    if (auto refused = m_param->setValue(text, "name"))
        refuse(*refused, m_name);
}

void ParamEditController::keyEditingEnded(const std::string& text)
{
    if (!isOpen())
        return;
    m_key = text;
    if (auto refused = m_param->setValue(text, "paramKey"))
        refuse(*refused, m_key);
}

void ParamEditController::refuse(const EditRefusal& refused, std::string& field)
{
    host().runAlert(Alert::notice(refused.message));
    field = refused.kept;
    notifyChanged({ParamEditChange::Kind::Fields});
}

void ParamEditController::valueChanged(const std::string& text)
{
    // While the type is File the value is locked, so late typing cannot refill what the type
    // change cleared.
    if (!isOpen() || !m_valueEditable)
        return;
    m_value = text;
    m_param->setValue(text, "paramValue");
}

void ParamEditController::commentChanged(const std::string& text)
{
    if (!isOpen())
        return;
    m_comment = text;
    m_param->setValue(text, "comment");
}

void ParamEditController::comboBoxSelectionDidChange(int index)
{
    const auto& names = typeNames();
    if (!isOpen() || index < 0 || static_cast<std::size_t>(index) >= names.size())
        return;
    const bool file = index == kFileTypeIndex;
    // Value and file name exclude each other: going from String to File empties a typed value, and
    // going back empties the chosen path.
    if (file) {
        m_value.clear();
        m_param->setValue("", "paramValue");
    } else {
        m_file.clear();
        m_param->setValue("", "filename");
    }
    m_type = names[static_cast<std::size_t>(index)];
    // The type goes in at once too, so that the preview shows the file part while the editor
    // is open; closing stores it again from the combo.
    m_param->setValue(m_type, "paramType");
    m_valueEditable = !file;
    m_browseEnabled = file;
    notifyChanged({ParamEditChange::Kind::Fields});
    notifyChanged({ParamEditChange::Kind::Enabling});
}

void ParamEditController::browserFileAction()
{
    if (!isOpen() || !m_browseEnabled)
        return;
    auto path = host().chooseOpenFile(FileDialogOptions{"Choose the File to Upload", {}, {}});
    if (!path || path->empty())
        return;
    m_file = *path;
    m_param->setValue(*path, "filename");
    notifyChanged({ParamEditChange::Kind::Fields});
}

const ParamList& ParamEditController::siblings() const
{
    static const ParamList none;
    if (!m_param)
        return none;
    // The lists are chosen by an isPost flag, hence the negation: a Get parameter asks for
    // params(false). Outside project mode a parameter without a group has no siblings.
    const bool isGet = m_param->method() == "Get";
    if (m_projectMode)
        return m_project ? m_project->commonParams(!isGet) : none;
    if (QEParamGroup* group = m_param->parentGroup())
        return group->params(!isGet);
    return none;
}

bool ParamEditController::windowShouldClose()
{
    if (!isOpen())
        return true;
    const ParamList& list = siblings();
    // nameTyped() and keyTyped() change the field alone, so a text whose editing never ended first
    // reaches the parameter here. Making it unique replaces the refusal alert, which lets the
    // window close without a question.
    m_param->setName(QEObject::objectValueByValue(m_param.get(), m_name, "name", list));
    m_param->setParamKey(QEObject::objectValueByValue(m_param.get(), m_key, "paramKey", list));
    m_param->setParamValue(m_value);
    m_param->setComment(m_comment);
    // The file name is missing from these writes because each change of m_file has already stored
    // it.
    m_param->setParamType(m_type);
    m_session->end();
    if (m_before.differsFromObject()) {
        AppContext::current().setModified(true);
        registerSnapshotUndo(m_before, FieldSnapshot(m_param, kSnapshotKeys));
        announceValueChanged(*m_param);
    }
    finish();
    return true;
}

void ParamEditController::cancel()
{
    if (!isOpen())
        return;
    m_session->end();
    if (m_before.differsFromObject()) {
        m_before.restore();
        announceValueChanged(*m_param);
    }
    finish();
}

void ParamEditController::finish()
{
    notifyChanged({ParamEditChange::Kind::Closed});
    if (m_delegate)
        m_delegate->paramEditDidFinished(*this);
}

}  // namespace vantor
