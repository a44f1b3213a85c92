// Bean generation: new Beans, with their properties and nested Beans, from a field of the JSON
// tree and from a parsed JSON object.
//
// A Bean stands for every object under its mapping key: all elements of an array, and the same
// member of each of them. So it is made from the union of their members, in the order they are
// first met, each typed by its first value that is not null (null only when every value is).
// Elements after the first often carry members the first one lacks, or a value where the first
// one has null; a Bean made from the first element alone would leave those rows unlinked or type
// them wrongly.

#include <unordered_map>

#include "json/JsonMerge.h"
#include "mapping/MappingSupport.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "model/UniqueNames.h"

namespace vantor {

namespace {

// The names new Beans take during one generation, against the project's Beans and those made
// earlier in the same operation, each in constant time.
struct BeanNames {
    UniqueNames names, beanNames;

    BeanNames(const QEProject& project, const BeanList* made)
        : names(project.beans()->allChildren(), "name"), beanNames(project.beans()->allChildren(), "beanName")
    {
        if (made)
            for (const auto& bean : *made)
                take(*bean);
    }
    void take(const QEBean& bean)
    {
        if (auto name = bean.valueForKey("name"))
            names.take(std::move(*name));
        if (auto beanName = bean.valueForKey("beanName"))
            beanNames.take(std::move(*beanName));
    }
    void name(QEBean& bean, const std::string& base)
    {
        bean.setName(names.unique(base));
        bean.setBeanName(beanNames.unique(base));
    }
};

// ---------------------------------------------------------------- from the JSON tree

// One member of the union of some objects' members: its values, in the order they were met.
struct UnionMember {
    FieldRefList values;
};

const FieldRef& firstNotNull(const FieldRefList& fields)
{
    for (const FieldRef& f : fields)
        if (!f.isType("Null"))
            return f;
    return fields.front();
}

FieldRefList ofType(const FieldRefList& fields, std::string_view type)
{
    FieldRefList out;
    for (const FieldRef& f : fields)
        if (f.isType(type))
            out.push_back(f);
    return out;
}

std::vector<UnionMember> unionOfMembers(const FieldRefList& objects)
{
    std::vector<UnionMember> members;
    std::unordered_map<std::string, std::size_t> byName;
    for (const FieldRef& object : objects) {
        for (const FieldRef& child : object.subFields()) {
            if (child.isType("Empty"))
                continue;
            auto [it, fresh] = byName.try_emplace(child.fieldName().str(), members.size());
            if (fresh)
                members.emplace_back();
            members[it->second].values.push_back(child);
        }
    }
    return members;
}

// Every object under the field's key, in the order the tree shows them.
FieldRefList objectsSharingKey(const FieldRef& field)
{
    if (field.side() != FieldSide::Json || !field.isType("Object"))
        return {field};
    FieldRefList out;
    const FieldTrees& trees = *field.trees();
    for (FieldRow row : trees.jsonObjectRowsSharingKey(field.row()))
        out.push_back(trees.field(row, FieldSide::Json));
    if (out.empty())
        out.push_back(field);
    return out;
}

class FieldBeanMaker final {
public:
    FieldBeanMaker(QEProject& project, BeanList* made) : m_project(project), m_made(made), m_names(project, made) {}

    // A new Bean for the objects (all under one key), not yet in the project.
    std::shared_ptr<QEBean> make(const FieldRefList& objects, const std::string& base)
    {
        const FieldRef& field = objects.front();
        const FieldText key = field.mappingKey();
        if (auto old = m_project.beanForMappingKey(key.view()))
            m_project.removeMapping(key, old->beanName());

        auto bean = std::make_shared<QEBean>();
        m_names.name(*bean, base);
        bean->setBeanType(field.fieldType());
        bean->setProject(&m_project);

        for (const UnionMember& member : unionOfMembers(objects)) {
            const FieldRef& child = firstNotNull(member.values);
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
                property->setBeanName(SharedText(beanFor(ofType(member.values, "Object"), std::nullopt)));
            } else if (child.isType("Array")) {
                if (auto mapped = m_project.beanForMappingKey(child.mappingKey().view())) {
                    property->setBeanName(SharedText(mapped->beanName()));
                } else {
                    // The elements of every array of this member stand for one kind.
                    FieldRefList elements;
                    for (const FieldRef& array : ofType(member.values, "Array"))
                        for (const FieldRef& element : array.subFields())
                            if (!element.isType("Empty"))
                                elements.push_back(element);
                    if (!elements.empty()) {
                        const FieldRef& first = firstNotNull(elements);
                        if (first.isType("Object"))
                            property->setBeanName(SharedText(beanFor(ofType(elements, "Object"), childName.str())));
                        else if (mapping::isScalarType(first))
                            property->setBeanName(mapping::shared(first.fieldType()));
                    }
                }
            }
            bean->appendProperty(std::move(property));
        }
        if (m_made)
            m_made->push_back(bean);
        return bean;
    }

private:
    // A nested object (or the object elements of an array) gets a Bean of its own, inserted and
    // mapped at once, unless its key already has one.
    std::string beanFor(const FieldRefList& objects, const std::optional<std::string>& name)
    {
        const FieldText key = objects.front().mappingKey();
        if (auto mapped = m_project.beanForMappingKey(key.view()))
            return mapped->beanName();
        auto inner = make(objects, name ? *name : objects.front().fieldName().str());
        inner->setRowIndex(static_cast<std::int64_t>(m_project.beans()->allChildren().size()));
        m_project.insertBeans({inner});
        m_project.addMapping(key, inner->beanName());
        m_names.take(*inner);
        return inner->beanName();
    }

    QEProject& m_project;
    BeanList* m_made;
    BeanNames m_names;
};

// ---------------------------------------------------------------- from a parsed object

class DictionaryBeanMaker final {
public:
    DictionaryBeanMaker(const QEProject& project, BeanList& made)
        : m_project(project), m_made(made), m_names(project, &made)
    {
    }

    std::shared_ptr<QEBean> make(const JsonValue& object, const std::string& base)
    {
        auto bean = std::make_shared<QEBean>();
        m_names.name(*bean, base);
        bean->setBeanType("Object");
        bean->setProject(const_cast<QEProject*>(&m_project));
        m_made.push_back(bean);
        m_names.take(*bean);

        // Both of a property's names are made unique by "name" among the properties before it.
        UniqueNames propertyNames;
        propertyNames.reserve(object.members().size());
        for (const JsonMember& member : object.members()) {
            const std::string key(member.name());
            auto property = std::make_shared<QEProperty>();
            const std::string name = propertyNames.claim(key);
            property->setName(name);
            property->setFieldName(name);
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
                    property->setBeanName(make(v, key)->beanName());
                    break;
                case JsonValue::Type::Array: {
                    property->setFieldType(SharedText("Array"));
                    if (v.empty())
                        break;
                    // All elements decide, as one: the first value of each member that is not null.
                    JsonValue storage;
                    const JsonValue& shape = elementsShape(v, storage);
                    if (shape.isNull() || shape.isString())
                        property->setBeanName(SharedText("String"));
                    else if (shape.isNumber() || shape.isBool())
                        property->setBeanName(SharedText("Number"));
                    else if (shape.isObject())
                        property->setBeanName(make(shape, key)->beanName());
                    break;
                }
            }
            bean->appendProperty(std::move(property));
        }
        return bean;
    }

private:
    const QEProject& m_project;
    BeanList& m_made;
    BeanNames m_names;
};

}  // namespace

std::shared_ptr<QEBean> QEMappingEngine::createBeanForJsonField(const FieldRef& field, QEProject& project,
                                                                BeanList* made, const std::optional<std::string>& name)
{
    FieldBeanMaker maker(project, made);
    return maker.make(objectsSharingKey(field), name ? *name : field.fieldName().str());
}

std::shared_ptr<QEBean> QEMappingEngine::createBeanForDictionary(const JsonValue& object,
                                                                 const std::optional<std::string>& name,
                                                                 const QEProject& project, BeanList& made)
{
    DictionaryBeanMaker maker(project, made);
    return maker.make(object, name.value_or("NewBean"));
}

}  // namespace vantor
