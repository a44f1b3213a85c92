// Bean generation: new Beans, with their properties and nested Beans, from a field of the JSON
// tree and from a parsed JSON object.

#include "mapping/MappingSupport.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"

namespace vantor {

std::shared_ptr<QEBean> QEMappingEngine::createBeanForJsonField(const FieldRef& field, QEProject& project,
                                                                BeanList* made, const std::optional<std::string>& name)
{
    BeanList taken = project.beans()->allChildren();
    if (made)
        taken.insert(taken.end(), made->begin(), made->end());
    const FieldText key = field.mappingKey();
    if (auto old = project.beanForMappingKey(key.view()))
        project.removeMapping(key, old->beanName());

    const std::string base = name ? *name : field.fieldName().str();
    auto bean = std::make_shared<QEBean>();
    bean->setName(QEObject::objectValueByValue(nullptr, base, "name", taken));
    bean->setBeanName(QEObject::objectValueByValue(nullptr, base, "beanName", taken));
    bean->setBeanType(field.fieldType());
    bean->setProject(&project);

    // A nested object (or the object elements of an array) gets a Bean of its own, inserted
    // and mapped at once, unless its key already has one.
    auto beanFor = [&](const FieldRef& nested, const std::optional<std::string>& nestedName) -> std::string {
        const FieldText nestedKey = nested.mappingKey();
        if (auto mapped = project.beanForMappingKey(nestedKey.view()))
            return mapped->beanName();
        auto inner = createBeanForJsonField(nested, project, made, nestedName);
        inner->setRowIndex(static_cast<std::int64_t>(project.beans()->allChildren().size()));
        project.insertBeans({inner});
        project.addMapping(nestedKey, inner->beanName());
        return inner->beanName();
    };

    for (const FieldRef& child : field.subFields()) {
        if (child.isType("Empty"))
            continue;
        const FieldText childName = child.fieldName();
        auto property = std::make_shared<QEProperty>();
        property->setName(childName.str());
        property->setFieldName(SharedText(childName.str()));
        property->setFieldType(mapping::shared(child.fieldType()));
        property->setFromProperty(true);
        property->setDefaultValue("");
        property->setMappingKey(mapping::shared(child.mappingKey()));
        property->setParentMappingKey(mapping::shared(child.parentMappingKey()));
        if (child.isType("Null")) {
            property->setFieldType(SharedText("String"));
        } else if (child.isType("Object")) {
            property->setBeanName(SharedText(beanFor(child, std::nullopt)));
        } else if (child.isType("Array")) {
            if (auto mapped = project.beanForMappingKey(child.mappingKey().view())) {
                property->setBeanName(SharedText(mapped->beanName()));
            } else if (child.childCount() > 0) {
                const FieldRef first = child.child(0);
                if (first.isType("Object"))
                    property->setBeanName(SharedText(beanFor(first, childName.str())));
                else if (mapping::isScalarType(first))
                    property->setBeanName(mapping::shared(first.fieldType()));
            }
        }
        bean->appendProperty(std::move(property));
    }
    if (made)
        made->push_back(bean);
    return bean;
}

std::shared_ptr<QEBean> QEMappingEngine::createBeanForDictionary(const JsonValue& object,
                                                                 const std::optional<std::string>& name,
                                                                 const QEProject& project, BeanList& made)
{
    BeanList taken = project.beans()->allChildren();
    taken.insert(taken.end(), made.begin(), made.end());
    const std::string base = name.value_or("NewBean");
    auto bean = std::make_shared<QEBean>();
    bean->setName(QEObject::objectValueByValue(nullptr, base, "name", taken));
    bean->setBeanName(QEObject::objectValueByValue(nullptr, base, "beanName", taken));
    bean->setBeanType("Object");
    bean->setProject(const_cast<QEProject*>(&project));
    made.push_back(bean);

    for (const JsonMember& member : object.members()) {
        const std::string key(member.name());
        auto property = std::make_shared<QEProperty>();
        property->setName(bean->newPropertyValueByValue(key, "name", nullptr));
        property->setFieldName(bean->newPropertyValueByValue(key, "name", nullptr));
        const JsonValue& v = member.value;
        switch (v.type()) {
            case JsonValue::Type::Null:
            case JsonValue::Type::String:
                property->setFieldType(SharedText("String"));
                break;
            case JsonValue::Type::Number:
            case JsonValue::Type::Bool:
                property->setFieldType(SharedText("Number"));
                break;
            case JsonValue::Type::Object:
                property->setFieldType(SharedText("Object"));
                property->setBeanName(createBeanForDictionary(v, key, project, made)->beanName());
                break;
            case JsonValue::Type::Array: {
                property->setFieldType(SharedText("Array"));
                if (v.empty())
                    break;
                const JsonValue& first = v[0];
                if (first.isNull() || first.isString())
                    property->setBeanName(SharedText("String"));
                else if (first.isNumber() || first.isBool())
                    property->setBeanName(SharedText("Number"));
                else if (first.isObject())
                    property->setBeanName(createBeanForDictionary(first, key, project, made)->beanName());
                break;
            }
        }
        bean->appendProperty(std::move(property));
    }
    return bean;
}

}  // namespace vantor
