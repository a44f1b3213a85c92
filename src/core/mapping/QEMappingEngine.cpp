// The engine's ways into the field trees. The trees are built by FieldTrees (FieldJsonTree.cpp,
// FieldBeanSide.cpp, FieldAlignment.cpp); Bean generation is in BeanGeneration.cpp, the rules
// and commands in MappingCommands.cpp.

#include "mapping/QEMappingEngine.h"

#include "model/QEProject.h"

namespace vantor {

FieldRefList QEMappingEngine::generateFieldsByJsonString(std::string_view body, const std::string& apiName)
{
    auto trees = FieldTrees::build(SharedText(body), apiName, nullptr, 0, FieldTrees::Stage::JsonTree);
    return trees->topFields(FieldSide::Json);
}

FieldRefList QEMappingEngine::propertyFieldsFromJsonFields(const FieldRefList& jsonFields, const QEProject& project,
                                                           const std::string& apiName)
{
    if (jsonFields.empty())
        return {};
    const FieldTreesPtr& from = jsonFields.front().trees();
    auto trees = FieldTrees::build(from->body(), apiName, &project, from->revision(), FieldTrees::Stage::BeanSide);
    return trees->topFields(FieldSide::Bean);
}

}  // namespace vantor
