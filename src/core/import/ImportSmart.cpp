/*
 * Walks through projects, Apis and results and has the mapping engine map each JSON result row by
 * row. The trees follow the result an Api has selected, so each one is selected before it is
 * mapped, and the earlier selection is put back afterwards.
 */
#include "import/ImportSmart.h"

#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEApi.h"

namespace vantor {

std::size_t smartMapImportedProjects(ProjectList& projects)
{
    std::size_t mapped = 0;
    for (const auto& project : projects) {
        for (const auto& api : project->apis()->allChildren()) {
            const std::shared_ptr<QEApiResult> selected = api->selectedResult();
            for (const auto& result : api->results()) {
                if (!result->bodyIsJson())
                    continue;
                api->switchResult(result);
                // Each mapping changes the trees, so they are read again for every row, as the
                // mapping view reads them after every step.
                for (std::size_t i = 0; i < ApiFieldTrees::of(*api).trees()->topCount(); ++i) {
                    api->reloadMappingFields();
                    const FieldTreesPtr trees = ApiFieldTrees::of(*api).trees();
                    // The reload may leave fewer top-level rows than the loop condition saw.
                    if (i >= trees->topCount())
                        break;
                    QEMappingEngine::smartMapJsonField(trees->field(static_cast<FieldRow>(i), FieldSide::Json),
                                                       trees->field(static_cast<FieldRow>(i), FieldSide::Bean),
                                                       *project);
                }
                // Counts the JSON result even when it has no top-level rows.
                ++mapped;
            }
            if (api->selectedResult() != selected)
                api->switchResult(selected);
            // Done after each Api, so that derived data does not pile up over a large import.
            api->releaseDerivedData();
        }
    }
    return mapped;
}

}  // namespace vantor
