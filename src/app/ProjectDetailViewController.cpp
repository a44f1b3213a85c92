/*
 * Shows one project's fields and its four tables, and carries the edit commands for the two
 * parameter tables. Edits go to the project model, and the rows come back through notifications:
 * the handlers set up in the constructor trim the selection and tell the view which rows changed,
 * so the commands do not refresh tables themselves. Table rows are read from the project on each
 * request, while the selection and the two address texts are kept here. Without a project the
 * tables are empty and the commands do nothing.
 */
#include "ProjectDetailViewController.h"

#include <algorithm>

#include "ParamPaste.h"
#include "clipboard/QEClipboard.h"

namespace vantor {

namespace {

// Builds a new list of base pointers that share ownership, so the result stays valid when the
// model's own list changes.
template <class T>
std::vector<std::shared_ptr<QEObject>> asObjects(const std::vector<std::shared_ptr<T>>& list)
{
    return {list.begin(), list.end()};
}

}  // namespace

ProjectDetailViewController::ProjectDetailViewController(UiHost& host)
    : ViewController(host), m_basicInfo(host), m_auth(host)
{
    observe<ProjectParamsChangedNotification>([this](const auto& n) {
        // The comparison keeps out changes made to a project other than the one shown, whose row
        // numbers would mean nothing here.
        if (m_project && n.project == m_project)
            refreshRows(n.isPost ? ProjectTable::PostDatas : ProjectTable::GetParams,
                        RowChange::of(n.operation, n.indexSet));
    });
    observe<ProjectApisChangedNotification>([this](const auto& n) {
        if (m_project && n.project == m_project)
            refreshRows(ProjectTable::Apis, RowChange::of(n.operation, n.indexSet));
    });
    observe<ProjectBeansChangedNotification>([this](const auto& n) {
        if (m_project && n.project == m_project)
            refreshRows(ProjectTable::Beans, RowChange::of(n.operation, n.indexSet));
    });
    // Not tied to one object: an announced value may appear in a cell or a field, so the Values
    // notice goes out each time and refreshFields() sorts out whether the address fields need one
    // too.
    observe<ObjectValueChangedNotification>([this](const auto&) {
        if (!m_project)
            return;
        refreshFields();
        notifyChanged({ProjectDetailChange::Kind::Values});
    });
}

ProjectDetailViewController::~ProjectDetailViewController()
{
    // Actions that name this controller as target would otherwise outlive it in the shared undo
    // manager.
    AppContext::current().undoManager().removeAllActionsWithTarget(this);
}

void ProjectDetailViewController::reloadProject(std::shared_ptr<QEProject> project)
{
    m_project = std::move(project);
    m_basicInfo.reloadObject(m_project);
    m_auth.showProject(m_project);
    // Row numbers belong to the old project's lists and would select unrelated rows in the new
    // one.
    for (auto& s : m_selected)
        s.clear();
    m_baseUrl = m_project ? m_project->baseUrl() : std::string();
    m_websiteUrl = m_project ? m_project->websiteUrl() : std::string();
    notifyChanged({ProjectDetailChange::Kind::Project});
}

void ProjectDetailViewController::tabAction()
{
    m_tab = m_tab == kCommonPage ? kProjectPage : kCommonPage;
    notifyChanged({ProjectDetailChange::Kind::Pages});
}

void ProjectDetailViewController::refreshFields()
{
    // Compared before the copies are overwritten. The Fields notice goes out on a real difference,
    // so a value changed elsewhere does not reload the text fields.
    const bool changed = m_baseUrl != m_project->baseUrl() || m_websiteUrl != m_project->websiteUrl();
    m_baseUrl = m_project->baseUrl();
    m_websiteUrl = m_project->websiteUrl();
    if (changed)
        notifyChanged({ProjectDetailChange::Kind::Fields});
}

void ProjectDetailViewController::baseUrlEditingEnded(const std::string& text)
{
    if (!m_project)
        return;
    // Stored first, so that a value notification raised by the setter finds the same text in
    // refreshFields() and sends no Fields notice.
    m_baseUrl = text;
    m_project->setValue(text, "baseUrl");
}

void ProjectDetailViewController::websiteUrlEditingEnded(const std::string& text)
{
    if (!m_project)
        return;
    m_websiteUrl = text;
    m_project->setValue(text, "websiteUrl");
}

// ---------------------------------------------------------------- tables

std::vector<std::shared_ptr<QEObject>> ProjectDetailViewController::rows(ProjectTable table) const
{
    if (!m_project)
        return {};
    switch (table) {
        case ProjectTable::GetParams:
            return asObjects(m_project->commonGetParams());
        case ProjectTable::PostDatas:
            return asObjects(m_project->commonPostDatas());
        case ProjectTable::Apis:
            return asObjects(m_project->apis()->allChildren());
        case ProjectTable::Beans:
            return asObjects(m_project->beans()->allChildren());
    }
    return {};
}

std::size_t ProjectDetailViewController::rowCount(ProjectTable table) const
{
    if (!m_project)
        return 0;
    switch (table) {
        case ProjectTable::GetParams:
            return m_project->commonGetParams().size();
        case ProjectTable::PostDatas:
            return m_project->commonPostDatas().size();
        case ProjectTable::Apis:
            return m_project->apis()->allChildren().size();
        case ProjectTable::Beans:
            return m_project->beans()->allChildren().size();
    }
    return 0;
}

const std::vector<std::string>& ProjectDetailViewController::columnTitles(ProjectTable table)
{
    static const std::vector<std::string> apis = {"Name", "Address"};
    static const std::vector<std::string> beans = {"Name", "Class"};
    switch (table) {
        case ProjectTable::GetParams:
        case ProjectTable::PostDatas:
            return paramColumnTitles();
        case ProjectTable::Apis:
            return apis;
        case ProjectTable::Beans:
            return beans;
    }
    return paramColumnTitles();
}

std::string ProjectDetailViewController::cellText(ProjectTable table, const QEObject& row, std::size_t column)
{
    switch (table) {
        case ProjectTable::GetParams:
        case ProjectTable::PostDatas:
            // The cast is unchecked, so the row must come from the same table that is passed in.
            return paramCellText(static_cast<const QEParam&>(row), column, true);
        case ProjectTable::Apis: {
            const auto& a = static_cast<const QEApi&>(row);
            return column == 0 ? a.name() : a.url().value_or(std::string()) + a.path();
        }
        case ProjectTable::Beans: {
            const auto& b = static_cast<const QEBean&>(row);
            return column == 0 ? b.name() : b.beanName();
        }
    }
    return {};
}

void ProjectDetailViewController::refreshRows(ProjectTable table, RowChange change)
{
    auto& selected = m_selected[index(table)];
    const std::size_t count = rowCount(table);
    // Selected numbers past the new end go: with rows 1 and 4 selected and 4 rows left, row 4 is
    // dropped and row 1 stays.
    std::erase_if(selected, [count](std::size_t row) { return row >= count; });
    notifyChanged({ProjectDetailChange::Kind::Rows, table, std::move(change)});
}

void ProjectDetailViewController::reloadArrayControllers()
{
    refreshRows(ProjectTable::GetParams);
    refreshRows(ProjectTable::PostDatas);
}

void ProjectDetailViewController::selectionDidChange(ProjectTable table, IndexSet rows)
{
    // A selection of 5, 2, 2 in a table of 4 rows is kept as just 2. openParamEditor() relies on
    // the ascending order when it takes the front row.
    m_selected[index(table)] = normalizedSelection(std::move(rows), rowCount(table));
    notifyChanged({ProjectDetailChange::Kind::Selection, table});
}

// ---------------------------------------------------------------- commands

void ProjectDetailViewController::editParamAction(int tag)
{
    if (!m_project)
        return;
    switch (tag) {
        case kAddGetParamTag:
        case kAddPostDataTag: {
            const bool isPost = tag == kAddPostDataTag;
            auto param = isPost ? m_project->defaultPostParam() : m_project->defaultGetParam();
            param->setRowIndex(static_cast<std::int64_t>(m_project->commonParams(isPost).size()));
            m_project->insertParams({param}, isPost);
            const ProjectTable table = isPost ? ProjectTable::PostDatas : ProjectTable::GetParams;
            // The insert has already happened, so the count includes the new row, and selecting
            // the last one is what makes openParamEditor() open it.
            selectionDidChange(table, {rowCount(table) - 1});
            openParamEditor(isPost);
            break;
        }
        case kRemoveGetParamTag:
            deleteRows(ProjectTable::GetParams);
            break;
        case kRemovePostDataTag:
            deleteRows(ProjectTable::PostDatas);
            break;
        default:
            break;
    }
}

void ProjectDetailViewController::editGetParamAction()
{
    openParamEditor(false);
}

void ProjectDetailViewController::editPostDataAction()
{
    openParamEditor(true);
}

void ProjectDetailViewController::openParamEditor(bool isPost)
{
    if (!m_project)
        return;
    const ParamList& list = m_project->commonParams(isPost);
    const IndexSet& rows = m_selected[index(isPost ? ProjectTable::PostDatas : ProjectTable::GetParams)];
    // With several rows selected the first is edited. The range check comes before the editor is
    // made, so a stale or empty selection opens nothing.
    if (rows.empty() || rows.front() >= list.size())
        return;
    // The project's editor uses the GET layout for both kinds.
    m_paramEditor = std::make_unique<ParamEditController>(host(), ParamEditController::Layout::Get);
    m_paramEditor->setPEditDelegate(this);
    m_paramEditor->setProject(m_project);
    m_paramEditor->setProjectMode(true);
    m_paramEditor->reloadParam(list[rows.front()]);
    host().runParamEditor(*m_paramEditor);
    // If the host returns with the session still open, the edit is committed here, before the
    // editor is destroyed.
    if (m_paramEditor->isOpen())
        m_paramEditor->windowShouldClose();
    m_paramEditor.reset();
}

// Nothing is released here: the editor's finish() is still running, and openParamEditor() destroys
// the editor after the host returns.
void ProjectDetailViewController::paramEditDidFinished(ParamEditController&) {}

bool ProjectDetailViewController::editCommand(EditCommand command, ProjectTable table)
{
    if (!m_project || !isParamTable(table))
        return false;
    switch (command) {
        case EditCommand::Copy:
            copyRows(table);
            break;
        case EditCommand::Cut:
            // Copied first, since the selected rows can no longer be read from the table after the
            // delete.
            copyRows(table);
            deleteRows(table);
            break;
        case EditCommand::Delete:
            deleteRows(table);
            break;
        case EditCommand::Paste:
            pasteRows(table);
            break;
    }
    return true;
}

void ProjectDetailViewController::copyRows(ProjectTable table)
{
    host().setClipboardText(copyTextOfRows(rows(table), m_selected[index(table)]));
}

void ProjectDetailViewController::deleteRows(ProjectTable table)
{
    const bool isPost = table == ProjectTable::PostDatas;
    const ParamList& list = m_project->commonParams(isPost);
    // Collects the objects before removing them, because removal changes the list and, through its
    // notification, the selection this loop walks.
    ParamList chosen;
    for (std::size_t row : m_selected[index(table)])
        if (row < list.size())
            chosen.push_back(list[row]);
    if (!chosen.empty())
        m_project->removeParams(chosen, isPost);
}

void ProjectDetailViewController::pasteRows(ProjectTable table)
{
    const std::string text = host().clipboardText();
    if (text.empty())
        return;
    // The callback holds this project itself, not m_project, so the rows go to the project the
    // paste began in even if another is shown while the question is open.
    const auto project = m_project;
    const bool isPost = table == ProjectTable::PostDatas;
    ParamPasteTarget target;
    target.params = project->commonParams(isPost);
    target.isPost = isPost;
    target.acceptsFileParams = false;  // a common file upload for every Api is not offered
    target.insert = [project, isPost](const ParamList& list) { project->insertParams(list, isPost); };
    target.host = &host();
    pasteIntoParamList(target, text);
}

}  // namespace vantor
