#pragma once

#include <string>

#include "model/WorkspaceProjectList.h"

namespace vantor {

// What an import added to a workspace: the projects that are new in it, and the project that
// took everything in when one was named.
struct ImportMerge {
    ProjectList addedProjects;
    std::shared_ptr<QEProject> target;
};

// Adds the imported projects to the workspace's list through the model's undoable insertions,
// so that the caller can wrap the whole call in one undo step.
//
// Without a target name each project is added, named uniquely against the list. With one,
// everything goes into the project of that name (made, with the first imported project's base
// URL, when there is none): Apis, Beans and environments are renamed uniquely against the
// project's own (mapping entries follow the renames), and an Api on another base URL than the
// target's keeps its own address.
ImportMerge mergeImportedProjects(WorkspaceProjectList& list, const ProjectList& imported,
                                  const std::string& targetName = {});

}  // namespace vantor
