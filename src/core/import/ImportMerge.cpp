/*
 * Brings imported projects into a workspace's list, either as projects of their own or poured into
 * one target. For a target they are merged one after another: children are renamed and given rows
 * against what the target holds, then handed over, so the next project is also compared with what
 * came before it. The source projects are changed on the way and give up their Apis and Beans.
 */
#include "import/ImportMerge.h"

#include "model/QEApi.h"
#include "model/QEBean.h"
#include "model/UniqueNames.h"

namespace vantor {

namespace {

constexpr std::string_view kBaseUrlReference = "${PROJECT_BASEURL}";

// Moves one imported project's children into the target.
void mergeInto(QEProject& target, QEProject& source)
{
    // A copy of the list, so it still holds the Apis after the source's own list is cleared below.
    ApiList apis = source.apis()->allChildren();
    UniqueNames apiNames(target.apis()->allChildren(), "name");
    // With equal base URLs the reference means the same in the target and can stay.
    const bool sameBase = source.baseUrl() == target.baseUrl();
    for (const auto& api : apis) {
        const std::string name = apiNames.claim(api->name());
        if (name != api->name()) {
            // Told while the Api still has its old name, so that the source's mapping entries
            // follow the rename before they move to the target.
            source.apiNameChange(*api, api->name(), name);
            api->setName(name);
        }
        if (!sameBase && api->url() && api->url()->find(kBaseUrlReference) != std::string::npos) {
            std::string url = *api->url();
            url.replace(url.find(kBaseUrlReference), kBaseUrlReference.size(), source.baseUrl());
            api->setUrl(std::move(url));
        }
    }

    BeanList beans = source.beans()->allChildren();
    UniqueNames beanNames(target.beans()->allChildren(), "name");
    UniqueNames classNames(target.beans()->allChildren(), "beanName");
    for (const auto& bean : beans) {
        bean->setName(beanNames.claim(bean->name()));
        const std::string className = classNames.claim(bean->beanName());
        if (className != bean->beanName()) {
            source.beanNameChange(*bean, bean->beanName(), className);
            bean->setBeanName(className);
        }
    }

    EnvironmentList environments = source.environments();
    UniqueNames environmentNames(target.environments(), "name");
    for (const auto& environment : environments)
        environment->setName(environmentNames.claim(environment->name()));

    // Rows go on after the target's own: with 3 Apis there, two imported ones get rows 3 and 4.
    // The size is read before the insertion, which would change it.
    const std::size_t apiRows = target.apis()->allChildren().size();
    for (std::size_t i = 0; i < apis.size(); ++i)
        apis[i]->setRowIndex(static_cast<std::int64_t>(apiRows + i));
    const std::size_t beanRows = target.beans()->allChildren().size();
    for (std::size_t i = 0; i < beans.size(); ++i)
        beans[i]->setRowIndex(static_cast<std::int64_t>(beanRows + i));
    const std::size_t environmentRows = target.environments().size();
    for (std::size_t i = 0; i < environments.size(); ++i)
        environments[i]->setRowIndex(static_cast<std::int64_t>(environmentRows + i));

    // The source lets go of them first: each child belongs to one project.
    source.apis()->allChildren().clear();
    source.beans()->allChildren().clear();
    if (!apis.empty())
        target.insertApis(apis);
    if (!beans.empty())
        target.insertBeans(beans);  // their mapping entries come with them
    if (!environments.empty()) {
        target.insertEnvironments(environments);
        // The source's selection is taken over only where the target has none, and after the
        // insertion, when the environment is one of the target's.
        if (!target.selectedEnvironment() && source.selectedEnvironment())
            target.selectEnvironment(source.selectedEnvironment());
    }
}

}  // namespace

ImportMerge mergeImportedProjects(WorkspaceProjectList& list, const ProjectList& imported,
                                  const std::string& targetName)
{
    ImportMerge merge;
    if (targetName.empty()) {
        // One set serves the whole loop, so two imported projects of the same name end up
        // different from each other too.
        UniqueNames names(list.projects(), "name");
        const std::size_t rows = list.rowCount();
        for (std::size_t i = 0; i < imported.size(); ++i) {
            imported[i]->setName(names.claim(imported[i]->name()));
            imported[i]->setAllProjectsRefs(&list);
            imported[i]->setRowIndex(static_cast<std::int64_t>(rows + i));
        }
        if (!imported.empty())
            list.insertProjects(imported);
        merge.addedProjects = imported;
        return merge;
    }
    for (const auto& project : list.projects())
        if (project->name() == targetName)
            merge.target = project;
    if (!merge.target) {
        merge.target = std::make_shared<QEProject>();
        merge.target->setName(targetName);
        // This lets the first project's Apis keep their base URL reference; a later project on
        // another base URL gets its own written in.
        if (!imported.empty())
            merge.target->setBaseUrl(imported.front()->baseUrl());
        merge.target->setAllProjectsRefs(&list);
        merge.target->setRowIndex(static_cast<std::int64_t>(list.rowCount()));
        list.insertProjects({merge.target});
        merge.addedProjects.push_back(merge.target);
    }
    for (const auto& project : imported)
        mergeInto(*merge.target, *project);
    return merge;
}

}  // namespace vantor
