#pragma once

#include <string>

#include "model/QEProject.h"

namespace vantor::cli {

// The projects as an indented tree for people: two spaces per level, one object per line, in
// the stored order (the mapping table in key order), so the same workspace always prints the
// same text. Selected parameter groups and results are marked with "* ".
std::string workspaceTree(const ProjectList& projects);

}  // namespace vantor::cli
