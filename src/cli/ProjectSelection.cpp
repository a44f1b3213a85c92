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
    for (const auto& p : projects)
        if (p->name() == name)
            return p;
    err << format("No project named %@", name) << "\n";
    return nullptr;
}

}  // namespace vantor::cli
