#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "model/WorkspaceProjectList.h"

namespace vantor::cli {

// The project a command works on: the one named by --project, or the only project of the
// workspace. Nothing, after a message on `err`, when there is no such project or the choice
// is ambiguous.
std::shared_ptr<QEProject> selectProject(const WorkspaceProjectList& projects, const std::string& name,
                                         std::ostream& err);

}  // namespace vantor::cli
