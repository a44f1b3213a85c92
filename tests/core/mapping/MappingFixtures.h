/*
 * Provides the project that the mapping tests work on and a text form of its paired trees.
 * Constructing a MappingFixture creates one Api, selects a result with the given body and leaves
 * the setup outside any later undo group. Tests then add Beans with bean() and read the outcome
 * through rows() or through single fields reached by index path. Only rows() reloads the Api's
 * fields; jsonField() and beanField() read the trees as they stand, so a test that changed the
 * project must reload first.
 */
#pragma once

#include <string>
#include <vector>

#include "../model/ModelFixtures.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/MappingRows.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

namespace vantor::test {

// A project with one Api whose selected result holds `body`.
struct MappingFixture {
    // Declared first so that it is constructed before the project and the Api and destroyed after
    // them.
    AppContext context;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api;

    explicit MappingFixture(const std::string& body, const std::string& apiName = "api")
    {
        api = std::make_shared<QEApi>();
        // This name is the first segment of the Api's mapping keys, as in api/_root_.
        api->setName(apiName);
        api->setUrl("${PROJECT_BASEURL}/x");
        project->insertApis({api});
        setBody(body);
    }
    void setBody(const std::string& body)
    {
        auto result = api->defaultApiResult();
        result->setResponseJsonString(body);
        api->insertResults({result});
        // The result is inserted into the Api before it is made the selected one.
        api->switchResult(result);
        // Closes the undo group of the setup, so that an undo in a test does not reach back into
        // it.
        context.undoManager().endEventGroup();
    }
    // Adds a Bean whose name and bean name are both className. An empty mappedKey leaves it
    // unmapped, so that only a search by matching rate can find it.
    std::shared_ptr<QEBean> bean(const std::string& className, const std::string& mappedKey,
                                 std::vector<std::shared_ptr<QEProperty>> properties = {})
    {
        auto b = std::make_shared<QEBean>();
        b->setName(className);
        b->setBeanName(className);
        b->setBeanType("Object");
        for (auto& p : properties)
            b->appendProperty(p);
        project->insertBeans({b});
        // Comes after the insert; the mapping refers to the Bean by its name.
        if (!mappedKey.empty())
            project->addMapping(mappedKey, className);
        context.undoManager().endEventGroup();
        return b;
    }
    // "name type value | name type status" per row, indented by depth; "-" for a missing side.
    std::vector<std::string> rows()
    {
        api->reloadMappingFields();
        std::vector<std::string> out;
        for (const auto& row : mappingRows(ApiFieldTrees::of(*api).fields(), ApiFieldTrees::of(*api).beanFields())) {
            // Two spaces per level, so a child of the root starts with two and its own children
            // with four.
            std::string line(static_cast<std::size_t>(row.depth) * 2, ' ');
            line += row.json ? row.json->fieldName().str() + " " + row.json->fieldType().str() +
                                   (row.json->fieldValue().empty() ? "" : " " + row.json->fieldValue().str())
                             : "-";
            line += " | ";
            line += row.bean ? row.bean->fieldName().str() + " " + row.bean->fieldType().str() + " " +
                                   std::to_string(row.bean->linkStatus())
                             : "-";
            out.push_back(line);
        }
        return out;
    }
    // Each number is a child index in display order, starting at the top list: {0, 1} is the
    // second child of the first top field.
    FieldRef jsonField(std::initializer_list<std::size_t> path) { return walk(ApiFieldTrees::of(*api).fields(), path); }
    FieldRef beanField(std::initializer_list<std::size_t> path)
    {
        return walk(ApiFieldTrees::of(*api).beanFields(), path);
    }

private:
    static FieldRef walk(const FieldRefList& top, std::initializer_list<std::size_t> path)
    {
        // The path must hold at least one index, because the first is read before the loop checks
        // for the end.
        auto it = path.begin();
        auto field = top.at(*it++);
        for (; it != path.end(); ++it)
            field = field->subFields().at(*it);
        return field;
    }
};

// For an Array, beanName carries the element type or the element's Bean, as in property("list",
// "Array", "Number").
inline std::shared_ptr<QEProperty> property(const std::string& name, const std::string& type,
                                            const std::string& beanName = {})
{
    return makeProperty(name, type, beanName);
}

}  // namespace vantor::test
