// The rules that open the mapping commands for a row pair, and the commands themselves. They
// read fields of a snapshot, which their own changes never alter: every change posts its
// notification and may have the Api's trees rebuilt, while the fields in hand stay as they were.

#include <cmath>
#include <unordered_set>

#include "mapping/MappingSupport.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Log.h"
#include "runtime/Notifications.h"
#include "util/Format.h"

namespace vantor {

using mapping::addPropertyFrom;
using mapping::isScalarType;

namespace {

bool parentIsBeanType(const FieldRef& bean, const QEProject& project)
{
    const FieldRef parent = bean.parentField();
    return parent && project.isBeanName(parent.fieldType().view());
}

bool isTypeWord(std::string_view type)
{
    return type == "String" || type == "Number" || type == "Array" || type == "Null" || type == "Empty";
}

// Sets a property's type and Bean as one undoable change. The previous texts come back exactly,
// an unset beanName included (the keyed setter would bring back an empty one).
void retypeProperty(const std::shared_ptr<QEProperty>& property, const SharedText& type, const SharedText& beanName)
{
    const SharedText oldType = property->fieldType(), oldBeanName = property->beanName();
    property->setFieldType(type);
    property->setBeanName(beanName);
    AppContext& ctx = property->context();
    ctx.setModified(true);
    ctx.undoManager().registerUndo(
        property.get(), [property, oldType, oldBeanName] { retypeProperty(property, oldType, oldBeanName); });
    ctx.notifications().post(ObjectValueChangedNotification{std::string(property->className())});
}

// The parent Bean's existing properties for this member that hold another Bean than the one
// the smart mapping chose take the chosen one, so the row links instead of failing.
void retypeExistingProperties(QEBean& parentBean, std::string_view memberName, const std::string& chosen,
                              const QEProject& project)
{
    const PropertyList properties = parentBean.properties();
    for (const auto& property : properties) {
        if (property->fieldName().view() != memberName)
            continue;
        // Typed "Object" with the Bean in beanName, or typed with a Bean's name. A property of a
        // JSON kind stays what it is, even where a Bean happens to carry that word as its name.
        const std::string_view type = property->fieldType().view();
        const bool holdsObject = type == "Object";
        const bool beanTyped = !isTypeWord(type) && project.isBeanName(type);
        if (!holdsObject && !beanTyped)
            continue;
        if (property->beanName().view() == chosen && (holdsObject || type == chosen))
            continue;
        retypeProperty(property, holdsObject ? property->fieldType() : SharedText(chosen), SharedText(chosen));
    }
}

}  // namespace

// ---------------------------------------------------------------- rules

bool QEMappingEngine::canCreateFromJsonField(const FieldRef& json, const FieldRef&, const QEProject&)
{
    return json.isType("Object");
}

bool QEMappingEngine::canMapFromJsonField(const FieldRef& json, const FieldRef& bean, const QEProject& project)
{
    if (!(isScalarType(json) || json.isType("Object") || json.isType("Array")))
        return false;
    if (bean.fromProperty() && bean.linkStatus() == QEField::kLinked)
        return false;
    if (!parentIsBeanType(bean, project))
        return false;
    if (auto parentBean = project.beanFormName(bean.parentField().beanName().view()))
        return !mapping::hasPropertyNamed(*parentBean, bean.fieldName().view());
    return true;
}

bool QEMappingEngine::canSmartMapFromJsonField(const FieldRef& json, const FieldRef& bean, const QEProject& project)
{
    if (json.isType("Object"))
        return true;
    return (isScalarType(json) || json.isType("Array")) && bean.linkStatus() != QEField::kLinked &&
           parentIsBeanType(bean, project);
}

bool QEMappingEngine::canDeleteMapFromBeanField(const FieldRef& bean, const QEProject& project)
{
    return !bean.isType("Empty") && !bean.isType("Null") && parentIsBeanType(bean, project) && bean.fromProperty();
}

// ---------------------------------------------------------------- mapping

bool QEMappingEngine::mapJsonField(const FieldRef& json, const FieldRef& bean, QEProject& project, bool forceCreate)
{
    if (!json || !bean || !canMapFromJsonField(json, bean, project))
        return false;
    auto parentBean = project.beanForMappingKey(json.parentMappingKey().view());
    if (!parentBean)
        return false;

    if (isScalarType(json)) {
        addPropertyFrom(*parentBean, json);
        return true;
    }
    if (json.isType("Object")) {
        auto best = bestBeanForField(json, project);
        if (forceCreate)
            return true;
        if (best) {
            addPropertyFrom(*parentBean, json, best->beanName());
            project.addMapping(json.mappingKey(), best->beanName());
        } else {
            auto created = createBeanForJsonField(json, project, nullptr);
            project.insertBeans({created});
            addPropertyFrom(*parentBean, json, created->beanName());
            project.addMapping(json.mappingKey(), created->beanName());
        }
        return true;
    }
    // An array.
    if (json.childCount() == 0) {
        addPropertyFrom(*parentBean, json);
        return true;
    }
    // The first element that is not null tells the kind of all of them (null only when all are).
    FieldRef first = json.child(0);
    for (std::size_t i = 1; first.isType("Null") && i < json.childCount(); ++i)
        if (const FieldRef element = json.child(i); !element.isType("Null"))
            first = element;
    auto property = addPropertyFrom(*parentBean, json, first.fieldType().str());
    if (isScalarType(first)) {
        property->setBeanName(mapping::shared(first.fieldType()));
    } else if (first.isType("Object")) {
        const FieldText firstKey = first.mappingKey();
        if (auto mapped = project.beanForMappingKey(firstKey.view())) {
            property->setBeanName(SharedText(mapped->beanName()));
        } else {
            auto best = bestBeanForField(first, project);
            if (forceCreate)
                return true;
            if (best) {
                property->setBeanName(SharedText(best->beanName()));
                project.addMapping(firstKey, best->beanName());
            } else {
                auto created = createBeanForJsonField(first, project, nullptr);
                property->setBeanName(SharedText(created->beanName()));
                project.insertBeans({created});
                project.addMapping(firstKey, created->beanName());
            }
        }
    }
    return true;
}

bool QEMappingEngine::smartMapJsonField(const FieldRef& json, const FieldRef& bean, QEProject& project)
{
    if (!json || !bean || !canSmartMapFromJsonField(json, bean, project))
        return false;
    if (!json.isType("Object"))
        return mapJsonField(json, bean, project, false);

    std::shared_ptr<QEBean> parentBean;
    if (const FieldRef parent = json.parentField())
        parentBean = project.beanForMappingKey(parent.mappingKey().view());
    const FieldText key = json.mappingKey();
    const FieldText name = json.fieldName();
    const bool addsProperty = parentBean && !bean.fromProperty();

    auto target = project.beanForMappingKey(key.view());
    if (!target) {
        target = bestBeanForField(json, project);
        if (!target) {
            auto created = createBeanForJsonField(json, project, nullptr);
            created->setRowIndex(static_cast<std::int64_t>(project.beans()->allChildren().size()));
            project.insertBeans({created});
            if (parentBean)
                retypeExistingProperties(*parentBean, name.view(), created->beanName(), project);
            project.addMapping(key, created->beanName());
            if (addsProperty && !mapping::hasPropertyNamed(*parentBean, name.view()))
                addPropertyFrom(*parentBean, json, created->beanName());
            return true;
        }
        if (parentBean)
            retypeExistingProperties(*parentBean, name.view(), target->beanName(), project);
        project.addMapping(key, target->beanName());
    }
    // A parent Bean that has a property of this name already (the same response shape seen
    // through another Api) keeps it: a second one, name_1, would describe the same member twice.
    if (addsProperty && !mapping::hasPropertyNamed(*parentBean, name.view())) {
        addPropertyFrom(*parentBean, json, target->beanName());
        return true;
    }
    const std::size_t n = std::min(json.childCount(), bean.childCount());
    for (std::size_t i = 0; i < n; ++i)
        smartMapJsonField(json.child(i), bean.child(i), project);
    return true;
}

std::shared_ptr<QEBean> QEMappingEngine::bestBeanForField(const FieldRef& field, const QEProject& project)
{
    std::shared_ptr<QEBean> best;
    double bar = 0.5;
    for (const auto& bean : project.beans()->allChildren()) {
        const double rate = countMatchingRateForField(field, *bean);
        if (rate > bar) {
            best = bean;
            bar = rate;
        }
    }
    vlog(format("maxRate:%f BestBean:%@", bar, best ? std::optional<std::string>(best->beanName()) : std::nullopt));
    return best;
}

double QEMappingEngine::countMatchingRateForField(const FieldRef& field, const QEBean& bean)
{
    const std::size_t count = field.childCount();
    if (count == 0)
        return std::nan("");
    std::unordered_set<std::string_view> names;
    names.reserve(bean.properties().size());
    for (const auto& property : bean.properties())
        names.insert(property->fieldName().view());
    std::size_t matching = 0;
    std::string name;
    const FieldTrees& trees = *field.trees();
    for (std::size_t i = 0; i < count; ++i) {
        name.clear();
        trees.appendName(trees.childRow(field.row(), i), field.side(), name);
        matching += names.count(name);
    }
    return static_cast<double>(matching) / static_cast<double>(count);
}

// ---------------------------------------------------------------- the view's commands

std::shared_ptr<QEBean> QEMappingEngine::createBeanObject(const FieldRef& json, const FieldRef& bean,
                                                          QEProject& project)
{
    if (!json || !bean)
        return nullptr;
    QEUndoManager& undo = project.context().undoManager();
    undo.beginUndoGrouping();
    // An element row (items[0]) makes a Bean named after its array (items).
    std::optional<std::string> name;
    if (const FieldRef parent = json.parentField(); parent && parent.isType("Array"))
        name = parent.fieldName().str();
    BeanList made;
    auto created = createBeanForJsonField(json, project, &made, name);
    created->setRowIndex(static_cast<std::int64_t>(project.beans()->allChildren().size()));
    project.insertBeans({created});
    project.addMapping(json.mappingKey(), created->beanName());
    undo.endUndoGrouping();
    return created;
}

bool QEMappingEngine::removeProperty(const FieldRef& bean, QEProject& project)
{
    if (!bean)
        return false;
    auto owner = project.beanForMappingKey(bean.parentMappingKey().view());
    if (!owner)
        return false;
    const FieldText name = bean.fieldName();
    const FieldText key = bean.mappingKey();
    const bool holdsBean = project.isBeanName(bean.fieldType().view());
    QEUndoManager& undo = project.context().undoManager();
    undo.beginUndoGrouping();
    const PropertyList properties = owner->properties();
    for (const auto& property : properties) {
        if (property->fieldName().view() != name.view())
            continue;
        if (holdsBean)
            project.removeMapping(key, property->beanName());
        owner->removeProperties({property});
    }
    undo.endUndoGrouping();
    return true;
}

}  // namespace vantor
