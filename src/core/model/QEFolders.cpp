/*
 * Builds the two folders from their dictionary form and makes new children with free names.
 * Loading runs from fromDict through one shared template reader, which fills the full child list
 * and then the filtered one.
 */
#include "model/DictRead.h"
#include "model/QEApiFolder.h"
#include "model/QEBeanFolder.h"

namespace vantor {

template <class Child, ObjectKind Kind>
void QEFolder<Child, Kind>::readFolderDict(const JsonValue& dict)
{
    readBaseDict(dict);
    if (const JsonValue* children = dictArray(dict, "children")) {
        std::int64_t i = 0;
        for (const JsonValue& c : children->elements()) {
            auto child = Child::fromDict(c);
            child->setRowIndex(i++);
            m_allChildren.push_back(std::move(child));
        }
    }
    // The loop fills only the full list; without this step children() would not show what was
    // loaded.
    refilterChildren();
}

QEApiFolder::~QEApiFolder()
{
    // A child can outlive the folder through another shared pointer, so its raw project pointer is
    // cleared. A child already moved to a different project keeps its pointer.
    for (auto& api : allChildren())
        if (api->project() == project())
            api->setProject(nullptr);
}

std::shared_ptr<QEApiFolder> QEApiFolder::fromDict(const JsonValue& dict)
{
    auto folder = std::make_shared<QEApiFolder>();
    folder->readFolderDict(dict);
    return folder;
}

std::shared_ptr<QEApi> QEApiFolder::defaultApi() const
{
    auto api = std::make_shared<QEApi>();
    api->setName(QEObject::objectValueByValue(nullptr, "Api", "name", allChildren()));
    api->setUrl("${PROJECT_BASEURL}");
    return api;
}

QEBeanFolder::~QEBeanFolder()
{
    for (auto& bean : allChildren())
        if (bean->project() == project())
            bean->setProject(nullptr);
}

std::shared_ptr<QEBeanFolder> QEBeanFolder::fromDict(const JsonValue& dict)
{
    auto folder = std::make_shared<QEBeanFolder>();
    folder->readFolderDict(dict);
    return folder;
}

std::shared_ptr<QEBean> QEBeanFolder::defaultBean() const
{
    auto bean = std::make_shared<QEBean>();
    bean->setName(QEObject::objectValueByValue(nullptr, "Bean", "name", allChildren()));
    bean->setBeanName(QEObject::objectValueByValue(nullptr, "Bean", "beanName", allChildren()));
    bean->setBeanType("Object");
    return bean;
}

// readFolderDict has its body in this .cpp, so a further folder kind needs its own instantiation
// here to link.
template class QEFolder<QEApi, ObjectKind::ApiFolder>;
template class QEFolder<QEBean, ObjectKind::BeanFolder>;

}  // namespace vantor
