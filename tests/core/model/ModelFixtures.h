/*
 * Builds small named model objects for the tests and captures the names of posted notifications in
 * posting order. NotificationLog registers with the current AppContext, so a context must exist
 * before the log is constructed; endEvent closes the undo group that the preceding edits share.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

namespace vantor::test {

// Records every notification by name.
struct NotificationLog {
    std::vector<std::string> names;

    NotificationLog()
    {
        auto& center = AppContext::current().notifications();
        center.observeAll(this, [this](std::string_view n) { names.emplace_back(n); });
    }
    // A log declared after its context is destroyed first and unregisters here; the null check
    // covers a context that is already gone.
    ~NotificationLog()
    {
        if (auto* ctx = AppContext::currentOrNull())
            ctx->notifications().removeObserver(this);
    }
    // The center holds this address as the observer key and inside the lambda, so a log can't be
    // copied.
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;
};

inline std::shared_ptr<QEApi> makeApi(const std::string& name)
{
    auto api = std::make_shared<QEApi>();
    api->setName(name);
    api->setUrl("${PROJECT_BASEURL}/" + name);
    return api;
}

inline std::shared_ptr<QEBean> makeBean(const std::string& className)
{
    auto bean = std::make_shared<QEBean>();
    bean->setName(className);
    bean->setBeanName(className);
    bean->setBeanType("Object");
    return bean;
}

inline std::shared_ptr<QEProperty> makeProperty(const std::string& name, const std::string& type,
                                                const std::string& beanName = {})
{
    auto p = std::make_shared<QEProperty>();
    p->setName(name);
    p->setFieldName(name);
    p->setFieldType(type);
    if (!beanName.empty())
        p->setBeanName(beanName);
    return p;
}

// Closes the implicit undo group of the current "event", as the GUI does after each event.
inline void endEvent()
{
    AppContext::current().undoManager().endEventGroup();
}

}  // namespace vantor::test
