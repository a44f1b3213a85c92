#pragma once

#include <string>
#include <vector>

#include "import/Import.h"

namespace vantor {

// One line per imported project, "Project Shop: 3 Apis, 2 results, 1 environment, 4 Beans", named
// by the project it goes into (`targetName` when everything goes into one); counted from the
// outcome, before it joins a workspace.
std::vector<std::string> importSummaryLines(const ImportOutcome& outcome, const std::string& targetName = {});

}  // namespace vantor
