#pragma once

#include <set>
#include <string>

#include "import/Import.h"
#include "json/JsonWriter.h"

// What every importer's fuzzer asks of a result: a refusal that says why, or exactly one project
// whose Apis have unique, non-empty names, whose mapping names only Beans it has, and whose
// dictionary form writes as JSON. Returns what is wrong, or null.
inline const char* importResultFault(const vantor::ImportResult& result)
{
    if (result.ok() == result.error.has_value())
        return "an import neither made nor refused, or both";
    if (!result.ok())
        return result.error->message.empty() ? "a refusal says nothing" : nullptr;
    if (result.outcome->projects.size() != 1)
        return "an import made other than one project";
    const auto& project = *result.outcome->projects.front();
    std::set<std::string> names;
    for (const auto& api : project.apis()->allChildren())
        if (api->name().empty() || !names.insert(api->name()).second)
            return "Api names are empty or repeated";
    for (const auto& [key, beanName] : project.mapping().beanMapping())
        if (!project.beanFormName(beanName))
            return "the mapping names a Bean the project lacks";
    if (!vantor::toJsonText(project.toDict()))
        return "the project's dictionary form could not be written";
    return nullptr;
}
