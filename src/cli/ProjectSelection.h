#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "model/WorkspaceProjectList.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

// The project a command works on: the one named by --project, or the only project of the
// workspace. Nothing, after a message on `err`, when there is no such project or the choice
// is ambiguous.
std::shared_ptr<QEProject> selectProject(const WorkspaceProjectList& projects, const std::string& name,
                                         std::ostream& err);

// Loads the workspace file into `document` and selects the project: nothing, after
// "Fail to open file <path>" or the selection's message on `err`, when either fails.
std::shared_ptr<QEProject> loadProject(WorkspaceDocument& document, const std::string& path,
                                       const std::string& projectName, std::ostream& err);

}  // namespace vantor::cli
