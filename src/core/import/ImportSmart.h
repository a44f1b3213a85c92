#pragma once

#include "model/QEProject.h"

namespace vantor {

// Smart-maps every JSON result of the projects' Apis, as the mapping view's one-step mapping
// does for each top-level row of the selected result: Beans and mapping entries are generated or
// reused. Each Api is mapped through each of its results in turn (JSON ones only) and keeps the
// result it had selected. Returns how many results were mapped.
std::size_t smartMapImportedProjects(ProjectList& projects);

}  // namespace vantor
