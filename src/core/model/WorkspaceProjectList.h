#pragma once

#include "model/QEProject.h"

namespace vantor {

// The workspace's projects as the navigator lists them: row 0 is the header entry "Projects",
// rows 1..n are the projects; a project's rowIndex is its row. Every project in the list
// checks its name against the list.
class WorkspaceProjectList final {
public:
    static constexpr const char* kHeader = "Projects";

    // The list edits go to the given context's undo manager and notifications; without one, to
    // the context installed where the list is made.
    WorkspaceProjectList();
    explicit WorkspaceProjectList(AppContext& context) : m_context(&context) {}
    ~WorkspaceProjectList();
    WorkspaceProjectList(const WorkspaceProjectList&) = delete;
    WorkspaceProjectList& operator=(const WorkspaceProjectList&) = delete;

    // The projects without the header entry.
    const ProjectList& projects() const { return m_projects; }
    // Rows including the header entry.
    std::size_t rowCount() const { return m_projects.size() + 1; }
    // The project at a row; null for the header row and rows past the end.
    std::shared_ptr<QEProject> projectAtRow(std::size_t row) const;

    // Replaces the list by the header and the given projects (rows 1..n).
    void reloadProjects(const ProjectList& projects);
    // Undoable insertion at the projects' row indexes (unset or past the end: append), with
    // names made unique against the list.
    void insertProjects(const ProjectList& projects);
    void removeProjects(const ProjectList& projects);

    // The name itself when free, else the first of name_1, name_2, ... that is free.
    std::string newProjectNameByName(const std::string& name) const;
    bool projectNameExists(std::string_view name) const;

    // The workspace dictionary: "project_datas", "version", "QEOBJECT_SOURCE_TYPE" "File" and
    // "workspace_setting" (given by the caller).
    JsonValue workspaceDictionary(JsonValue workspaceSetting) const;

private:
    void detach(const ProjectList& projects);

    AppContext* m_context;
    ProjectList m_projects;
};

}  // namespace vantor
