/*
 * Keeps an ordered list of projects, each holding a plain pointer back to the list, and maps rows
 * below a header to projects. Inserting and removing go through the shared child collection
 * helpers, which are handed the opposite operation for undo and a callback that posts the change.
 * The back pointers have to follow the list's contents, because projects are shared and can
 * outlive the list.
 */
#include "model/WorkspaceProjectList.h"

#include "model/ChildCollection.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

namespace vantor {

WorkspaceProjectList::WorkspaceProjectList() : WorkspaceProjectList(AppContext::current()) {}

WorkspaceProjectList::~WorkspaceProjectList()
{
    detach(m_projects);
}

void WorkspaceProjectList::detach(const ProjectList& projects)
{
    // Only a pointer to this list is cleared; a project that another list has since taken over
    // keeps its new one.
    for (const auto& p : projects)
        if (p->allProjectsRefs() == this)
            p->setAllProjectsRefs(nullptr);
}

std::shared_ptr<QEProject> WorkspaceProjectList::projectAtRow(std::size_t row) const
{
    // Rows run one ahead of indexes: with three projects, row 3 is index 2 and row 4 gives null.
    if (row == 0 || row > m_projects.size())
        return nullptr;
    return m_projects[row - 1];
}

void WorkspaceProjectList::reloadProjects(const ProjectList& projects)
{
    // Done while the old projects are still known; one that is also in the new list gets its
    // pointer back in the loop.
    detach(m_projects);
    m_projects = projects;
    std::int64_t row = 1;
    for (const auto& p : m_projects) {
        p->setRowIndex(row++);
        p->setAllProjectsRefs(this);
    }
}

void WorkspaceProjectList::insertProjects(const ProjectList& projects)
{
    // The undo step captures the projects by value, so it keeps them alive for as long as it
    // exists.
    collection::insertChildren<QEProject>(
        m_projects, projects, {"name"}, [this](QEProject& p) { p.setAllProjectsRefs(this); }, m_context->undoManager(),
        this, [this, projects] { removeProjects(projects); },
        [&](const IndexSet& indexes) {
            m_context->notifications().post(
                ProjectRootChangedNotification{this, projects, ChangeOperation::Insert, indexes});
        },
        {}, 1);
}

void WorkspaceProjectList::removeProjects(const ProjectList& projects)
{
    collection::removeChildren<QEProject>(
        m_projects, projects, m_context->undoManager(), this,
        [this](const ProjectList& removed) { return [this, removed] { insertProjects(removed); }; },
        [&](const IndexSet& indexes) {
            m_context->notifications().post(
                ProjectRootChangedNotification{this, projects, ChangeOperation::Remove, indexes});
        },
        {}, 1);
}

std::string WorkspaceProjectList::newProjectNameByName(const std::string& name) const
{
    return QEObject::objectValueByValue(nullptr, name, "name", m_projects);
}

bool WorkspaceProjectList::projectNameExists(std::string_view name) const
{
    return QEObject::objectValueExists(nullptr, name, "name", m_projects);
}

JsonValue WorkspaceProjectList::workspaceDictionary(JsonValue workspaceSetting) const
{
    std::vector<JsonValue> datas;
    datas.reserve(m_projects.size());
    for (const auto& p : m_projects)
        datas.push_back(p->toDict());
    JsonValue dict = JsonValue::object();
    dict.set("project_datas", JsonValue::array(std::move(datas)));
    dict.set("version", VANTOR_VERSION);
    dict.set("QEOBJECT_SOURCE_TYPE", "File");
    dict.set("workspace_setting", std::move(workspaceSetting));
    return dict;
}

}  // namespace vantor
