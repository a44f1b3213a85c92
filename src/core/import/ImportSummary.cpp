/*
 * Counts what each imported project holds and writes the counts as one line of text.
 */
#include "import/ImportSummary.h"

#include "model/QEApiFolder.h"
#include "model/QEBeanFolder.h"
#include "util/Format.h"

namespace vantor {

namespace {

std::string counted(std::size_t n, const char* one, const char* many)
{
    // Only 1 takes the singular: 1 gives "1 Api", 0 gives "0 Apis".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> importSummaryLines(const ImportOutcome& outcome, const std::string& targetName)
{
    std::vector<std::string> lines;
    for (const auto& project : outcome.projects) {
        const ApiList apis = project->apis()->allChildren();
        std::size_t results = 0;
        for (const auto& api : apis)
            results += api->results().size();
        // With a target name, two imported projects give two lines under the same name, each with
        // its own counts; they are not added up.
        lines.push_back(format("Project %@: %@, %@, %@, %@", targetName.empty() ? project->name() : targetName,
                               counted(apis.size(), "Api", "Apis"), counted(results, "result", "results"),
                               counted(project->environments().size(), "environment", "environments"),
                               counted(project->beans()->allChildren().size(), "Bean", "Beans")));
    }
    return lines;
}

}  // namespace vantor
