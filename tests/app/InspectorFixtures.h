#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FakeUiHost.h"
#include "clipboard/QEClipboard.h"
#include "model/QEProject.h"
#include "model/WorkspaceProjectList.h"
#include "runtime/AppContext.h"

namespace vantor::test {

inline std::shared_ptr<QEParam> makeParam(const std::string& key, const std::string& value, bool isPost = false,
                                          const std::string& type = "String")
{
    auto p = std::make_shared<QEParam>();
    p->setName(key);
    p->setParamKey(key);
    p->setParamType(type);
    p->setMethod(isPost ? "Post" : "Get");
    if (type == "File")
        p->setFilename(value);
    else
        p->setParamValue(value);
    return p;
}

inline std::shared_ptr<QEApiHeader> makeHeader(const std::string& key, const std::string& value)
{
    auto h = std::make_shared<QEApiHeader>();
    h->setHeaderKey(key);
    h->setHeaderValue(value);
    return h;
}

inline std::shared_ptr<QEProperty> makeProperty(const std::string& name, const std::string& type,
                                                const std::string& beanName = {})
{
    auto p = std::make_shared<QEProperty>();
    p->setName(name);
    p->setFieldName(SharedText(name));
    p->setFieldType(SharedText(type));
    if (!beanName.empty())
        p->setBeanName(SharedText(beanName));
    return p;
}

// A workspace of one project "Shop" with the base URL https://shop.test, an Api "orders"
// (${PROJECT_BASEURL}/orders?) and a Bean "Order", in a context of its own. Edits are made
// through the model's operations, so undo and the notifications work as in the application.
struct InspectorWorkspace {
    AppContext ctx;
    FakeUiHost host;
    WorkspaceProjectList list;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api = std::make_shared<QEApi>();
    std::shared_ptr<QEBean> bean = std::make_shared<QEBean>();

    InspectorWorkspace()
    {
        ctx.log().setSink([](std::string_view) {});
        project->setName("Shop");
        project->setBaseUrl("https://shop.test");
        api->setName("orders");
        api->setUrl("${PROJECT_BASEURL}/orders?");
        bean->setName("Order");
        bean->setBeanName("Order");
        project->insertApis({api});
        project->insertBeans({bean});
        list.reloadProjects({project});
        // The workspace as if just opened: no history yet.
        settle();
        ctx.undoManager().removeAllActions();
    }

    QEUndoManager& undo() { return ctx.undoManager(); }
    // Ends the current event's undo group, as the end of an event-loop turn does.
    void settle()
    {
        ctx.undoManager().endEventGroup();
        ctx.setModified(false);
    }
    std::shared_ptr<QEParamGroup> group() { return api->selectedParamGroup(); }
    // "key=value" of each parameter of a list, for short comparisons.
    static std::vector<std::string> pairs(const ParamList& params)
    {
        std::vector<std::string> out;
        for (const auto& p : params)
            out.push_back(p->paramKey() + "=" +
                          (p->paramType() == "File" ? "<" + p->filename() + ">" : p->paramValue()));
        return out;
    }
    static std::vector<std::string> names(const std::vector<std::shared_ptr<QEObject>>& objects)
    {
        std::vector<std::string> out;
        for (const auto& o : objects)
            out.push_back(o->name());
        return out;
    }
    template <class T>
    static std::string copyText(const std::vector<std::shared_ptr<T>>& objects)
    {
        std::vector<JsonValue> forms;
        for (const auto& o : objects)
            forms.push_back(QEClipboard::copyForm(*o));
        return QEClipboard::copyText(std::move(forms));
    }
};

}  // namespace vantor::test
