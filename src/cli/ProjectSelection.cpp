/*
 * Resolves the project a command works on: loadProject reads the file into the caller's document,
 * then selectProject picks from its list. A failure at either step gives a null pointer with the
 * message already on the error stream.
 */
#include "ProjectSelection.h"

#include <ostream>

#include "util/Format.h"

namespace vantor::cli {

std::shared_ptr<QEProject> selectProject(const WorkspaceProjectList& list, const std::string& name, std::ostream& err)
{
    const auto& projects = list.projects();
    if (name.empty()) {
        if (projects.size() == 1)
            return projects.front();
        err << "The workspace has several projects; name one with --project\n";
        return nullptr;
    }
    // The match is exact and case-sensitive; if two projects share a name, the first in list order
    // is returned.
    for (const auto& p : projects)
        if (p->name() == name)
            return p;
    err << format("No project named %@", name) << "\n";
    return nullptr;
}

std::shared_ptr<QEProject> loadProject(WorkspaceDocument& document, const std::string& path,
                                       const std::string& projectName, std::ostream& err)
{
    std::string reason;
    if (!document.loadFile(path, &reason)) {
        err << format("Fail to open file %@", path) << "\n";
        if (!reason.empty())
            err << reason << "\n";
        return nullptr;
    }
    return selectProject(document.projects(), projectName, err);
}

}  // namespace vantor::cli
