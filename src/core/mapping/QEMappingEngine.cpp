#include "mapping/QEMappingEngine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "json/JsonReader.h"
#include "model/QEProject.h"
#include "runtime/Log.h"
#include "util/Format.h"

namespace vantor {

namespace {

// The type words, shared by every field that carries one.
struct TypeWords {
    SharedText object{"Object"}, array{"Array"}, string{"String"}, number{"Number"}, null{"Null"}, empty{"Empty"},
        root{"_root_"};
};

const TypeWords& words()
{
    static const TypeWords w;
    return w;
}

bool isScalarType(const QEField& f)
{
    return f.isType("String") || f.isType("Number");
}

// Texts that repeat across a response (member names, mapping keys, element names) are made
// once per tree and shared by every field that carries them.
class TextCache final {
public:
    const SharedText& get(std::string_view text)
    {
        auto it = m_texts.find(text);
        if (it != m_texts.end())
            return it->second;
        SharedText shared(text);
        std::string_view key = shared.view();
        return m_texts.emplace(key, std::move(shared)).first->second;
    }
    // "%@/%@": a key and a name joined; an absent key formats as "(null)".
    const SharedText& join(const SharedText& key, std::string_view name)
    {
        m_scratch.assign(key.isSet() ? key.view() : std::string_view("(null)"));
        m_scratch.push_back('/');
        m_scratch.append(name);
        return get(m_scratch);
    }

private:
    std::unordered_map<std::string_view, SharedText> m_texts;
    std::string m_scratch;
};

// The element name of index i in an array of `count` elements: padded to two digits from 10
// elements, to three from 100.
std::string elementName(std::string_view name, std::size_t i, std::size_t count)
{
    const char* pattern = count >= 100 ? "%@[%03d]" : count >= 10 ? "%@[%02d]" : "%@[%d]";
    return format(pattern, name, i);
}


class JsonTreeBuilder final {
public:
    std::shared_ptr<QEField> object(const JsonValue& o, const SharedText& name, const SharedText& key,
                                    const SharedText& parentKey)
    {
        auto field = std::make_shared<QEField>();
        field->setFieldName(name);
        field->setFieldType(words().object);
        field->setParentMappingKey(parentKey);
        field->setMappingKey(key);

        // Members ordered by name, case-insensitively; equal names keep their text order.
        auto members = o.members();
        std::vector<const JsonMember*> order;
        order.reserve(members.size());
        for (const JsonMember& m : members)
            order.push_back(&m);
        std::stable_sort(order.begin(), order.end(), [](const JsonMember* a, const JsonMember* b) {
            return QEField::compareNames(a->name(), b->name()) < 0;
        });

        FieldList& children = field->subFields();
        children.reserve(order.size());
        // Objects under one key (the elements of an array) nearly always have the same members:
        // the texts of the last such object are reused without looking them up again.
        auto& shape = m_shapes[key.view()];
        for (std::size_t index = 0; index < order.size(); ++index) {
            const JsonMember* m = order[index];
            if (index >= shape.size() || shape[index].first.view() != m->name()) {
                if (index >= shape.size())
                    shape.resize(index + 1);
                shape[index] = {m_texts.get(m->name()), m_texts.join(key, m->name())};
            }
            const SharedText memberName = shape[index].first;
            const SharedText memberKey = shape[index].second;
            std::shared_ptr<QEField> child;
            if (m->value.isObject()) {
                child = object(m->value, memberName, memberKey, key);
            } else {
                child = std::make_shared<QEField>();
                child->setFieldName(memberName);
                child->setParentMappingKey(key);
                child->setMappingKey(memberKey);
                if (m->value.isArray()) {
                    child->setFieldType(words().array);
                    child->subFields() = array(m->value, memberName, memberKey, key);
                    for (auto& element : child->subFields())
                        element->setParentField(child.get());
                } else {
                    setScalar(*child, m->value);
                }
            }
            child->setParentField(field.get());
            children.push_back(std::move(child));
        }
        return field;
    }

    FieldList array(const JsonValue& a, const SharedText& name, const SharedText& key, const SharedText& parentKey)
    {
        FieldList elements;
        const auto values = a.elements();
        elements.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const JsonValue& v = values[i];
            const SharedText& elementText = m_texts.get(elementName(name.view(), i, values.size()));
            if (v.isObject()) {
                elements.push_back(object(v, elementText, key, parentKey));
                continue;
            }
            auto element = std::make_shared<QEField>();
            element->setFieldName(elementText);
            element->setParentMappingKey(parentKey);
            element->setMappingKey(m_texts.join(parentKey, elementText.view()));
            if (v.isArray()) {
                element->setFieldType(words().array);
                element->subFields() = array(v, elementText, key, parentKey);
                for (auto& nested : element->subFields())
                    nested->setParentField(element.get());
            } else {
                setScalar(*element, v);
            }
            elements.push_back(std::move(element));
        }
        return elements;
    }

private:
    static void setScalar(QEField& field, const JsonValue& v)
    {
        switch (v.type()) {
        case JsonValue::Type::Null:
            field.setFieldType(words().null);
            field.setFieldValue(words().null);
            break;
        case JsonValue::Type::String:
            field.setFieldType(words().string);
            field.setFieldValue(SharedText(v.stringView()));
            break;
        case JsonValue::Type::Number:
            field.setFieldType(words().number);
            field.setFieldValue(SharedText(v.numberDisplayText()));
            break;
        case JsonValue::Type::Bool:
            field.setFieldType(words().number);
            field.setFieldValue(SharedText(v.boolValue() ? "1" : "0"));
            break;
        default:
            break;
        }
    }

    TextCache m_texts;
    std::unordered_map<std::string_view, std::vector<std::pair<SharedText, SharedText>>> m_shapes;
};

// The project's Beans as the rebuild asks for them, looked up in constant time: the rebuild
// of a large response asks millions of times and the project does not change meanwhile.
class BeanIndex final {
public:
    explicit BeanIndex(const QEProject& project)
    {
        for (const auto& bean : project.beans()->allChildren())
            m_byName.emplace(bean->beanName(), bean.get());
        for (const auto& [key, beanName] : project.mapping().beanMapping()) {
            auto it = m_byName.find(beanName);
            if (it != m_byName.end())
                m_byKey.emplace(key, it->second);
        }
    }
    const QEBean* forKey(std::string_view key) const
    {
        auto it = m_byKey.find(key);
        return it == m_byKey.end() ? nullptr : it->second;
    }
    bool isBeanName(std::string_view name) const { return m_byName.count(name) != 0; }
    bool isBeanType(const QEField& f) const { return isBeanName(f.fieldType().view()); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, const QEBean*, Hash, std::equal_to<>> m_byName;
    std::unordered_map<std::string, const QEBean*, Hash, std::equal_to<>> m_byKey;
};

// The bean-side node rule, children first.
// The key of a child: key/name. A child of the JSON tree carries exactly that already.
SharedText childKey(const QEField& child, const SharedText& key, TextCache& texts)
{
    const std::string_view own = child.mappingKey().view();
    const std::string_view name = child.fieldName().view();
    if (own.size() == key.view().size() + 1 + name.size() && own.substr(0, key.view().size()) == key.view() &&
        own[key.view().size()] == '/' && own.substr(key.view().size() + 1) == name)
        return child.mappingKey();
    return texts.join(key, name);
}

void beanSideNode(QEField& x, const SharedText& key, const BeanIndex& beans, TextCache& texts)
{
    for (auto& child : x.subFields()) {
        child->setParentField(&x);
        if (child->isType("Object") || beans.isBeanType(*child)) {
            beanSideNode(*child, childKey(*child, key, texts), beans, texts);
        } else if (child->isType("Array")) {
            const SharedText arrayKey = childKey(*child, key, texts);
            for (auto& element : child->subFields()) {
                element->setParentField(child.get());
                if (element->isType("Number") || element->isType("String")) {
                    element->setLinkStatus(QEField::kLinked);
                    child->setBeanName(element->fieldType());
                } else {
                    beanSideNode(*element, arrayKey, beans, texts);
                }
            }
        } else {
            child->setLinkStatus(QEField::kUnlinked);
        }
    }

    const QEBean* bean = beans.forKey(key.view());
    if (!bean) {
        x.setLinkStatus(QEField::kUnlinked);
        return;
    }
    x.setFieldType(texts.get(bean->beanName()));
    x.setLinkStatus(QEField::kLinked);
    // The JSON scalars leave; the Bean's properties take their place.
    std::erase_if(x.subFields(), [&](const std::shared_ptr<QEField>& c) {
        return !c->isType("Array") && !c->isType("Object") && !beans.isBeanType(*c);
    });

    auto mapsTo = [&](const QEField& w, std::string_view beanName) {
        const QEBean* b = beans.forKey(w.mappingKey().view());
        return b && b->beanName() == beanName;
    };
    for (const auto& property : bean->properties()) {
        const std::string_view propertyName = property->fieldName().view();
        const std::string_view propertyBean = property->beanName().view();
        const bool isArray = property->isType("Array");
        const bool holdsBean = property->isType("Object") || beans.isBeanType(*property);
        QEField* match = nullptr;
        bool arrayMatch = false;
        if (isArray || holdsBean) {
            for (auto& w : x.subFields()) {
                if (w->fieldName().view() != propertyName)
                    continue;
                if (isArray) {
                    if (w->isType("Object") && mapsTo(*w, propertyBean)) {
                        match = w.get();
                    } else if (w->isType("Array") && (propertyBean == "Number" || propertyBean == "String") &&
                               w->beanName().view() == propertyBean) {
                        match = w.get();
                        arrayMatch = true;
                    } else if (w->isType("Array") && beans.forKey(w->mappingKey().view())) {
                        match = w.get();
                        arrayMatch = true;
                    }
                } else if (mapsTo(*w, propertyBean)) {
                    match = w.get();
                }
                if (match)
                    break;
            }
        }
        if (match) {
            if (isArray)
                match->setBeanName(property->beanName());
            else
                match->setFieldType(property->beanName());
            match->setLinkStatus(QEField::kLinked);
            match->setFromProperty(true);
            if (arrayMatch)
                for (auto& element : match->subFields())
                    element->setFromProperty(true);
            continue;
        }
        auto row = std::make_shared<QEField>();
        row->setFieldName(property->fieldName());
        row->setFieldType(property->isType("Object") ? property->beanName() : property->fieldType());
        row->setBeanName(property->beanName());
        row->setParentMappingKey(key);
        row->setMappingKey(texts.join(key, propertyName));
        row->setParentField(&x);
        row->setLinkStatus(QEField::kFailed);
        row->setFromProperty(true);
        x.subFields().push_back(std::move(row));
    }
}

std::shared_ptr<QEField> placeholder(QEField* parent)
{
    auto p = QEField::emptyField();
    p->setParentField(parent);
    return p;
}

void sortByFieldOrder(FieldList& list)
{
    auto before = [](const auto& a, const auto& b) { return a->caseInsensitiveCompare(*b) < 0; };
    // The JSON tree is built in this order already; most lists only need the check.
    if (!std::is_sorted(list.begin(), list.end(), before))
        std::stable_sort(list.begin(), list.end(), before);
}

void combine(QEField& json, QEField& bean, const BeanIndex& beans)
{
    FieldList& jsonChildren = json.subFields();
    FieldList& beanChildren = bean.subFields();
    sortByFieldOrder(jsonChildren);
    sortByFieldOrder(beanChildren);

    if (json.isType("Array")) {
        // Elements pair by index. The bean side has fewer elements only when a nested array
        // lies under a key that has a Bean (its scalars were stripped): pad the shorter side
        // so that every row still has a partner and the rebuild completes.
        while (beanChildren.size() < jsonChildren.size())
            beanChildren.push_back(placeholder(&bean));
        while (jsonChildren.size() < beanChildren.size())
            jsonChildren.push_back(placeholder(&json));
        for (std::size_t i = 0; i < jsonChildren.size(); ++i) {
            QEField& l = *jsonChildren[i];
            if (l.isType("Object") || l.isType("Array"))
                combine(l, *beanChildren[i], beans);
        }
        return;
    }
    if (!json.isType("Object"))
        return;

    if (bean.linkStatus() == QEField::kUnlinked) {
        std::erase_if(beanChildren, [&](const std::shared_ptr<QEField>& c) {
            return !c->isType("Array") && !c->isType("Object") && !beans.isBeanType(*c);
        });
    }

    // The walk of the alignment, written as a merge into new lists: inserting placeholders in
    // place would make a large object quadratic.
    FieldList newJson, newBean;
    newJson.reserve(jsonChildren.size() + beanChildren.size());
    newBean.reserve(jsonChildren.size() + beanChildren.size());
    std::size_t i = 0, j = 0;
    auto beanOnly = [&](const std::shared_ptr<QEField>& m) {
        m->setLinkStatus(QEField::kFailed);
        newJson.push_back(placeholder(&json));
        newBean.push_back(m);
        ++j;
    };
    auto jsonOnly = [&](const std::shared_ptr<QEField>& l) {
        newJson.push_back(l);
        newBean.push_back(placeholder(&bean));
        ++i;
    };
    while (i < jsonChildren.size() || j < beanChildren.size()) {
        if (i >= jsonChildren.size()) {
            beanOnly(beanChildren[j]);
            continue;
        }
        if (j >= beanChildren.size()) {
            jsonOnly(jsonChildren[i]);
            continue;
        }
        const auto& l = jsonChildren[i];
        const auto& m = beanChildren[j];
        const bool sameKey = l->mappingKey() == m->mappingKey();
        if (sameKey && l->isType("Object") && (m->isType("Object") || beans.isBeanType(*m))) {
            combine(*l, *m, beans);
        } else if (sameKey && l->isType("Array") && m->isType("Array")) {
            if (l->fieldName() != m->fieldName())
                m->setLinkStatus(QEField::kFailed);
            combine(*l, *m, beans);
        } else {
            const int order = m->caseInsensitiveCompare(*l);
            if (order < 0) {
                beanOnly(m);
                continue;
            }
            if (order > 0) {
                jsonOnly(l);
                continue;
            }
            if (!sameKey) {
                // Same name, other key: two rows, (placeholder, m) then (l, placeholder).
                auto keepL = l;
                beanOnly(m);
                jsonOnly(keepL);
                continue;
            }
            m->setLinkStatus(m->fieldType() == l->fieldType() ? QEField::kLinked : QEField::kFailed);
        }
        newJson.push_back(l);
        newBean.push_back(m);
        ++i;
        ++j;
    }
    jsonChildren = std::move(newJson);
    beanChildren = std::move(newBean);
}

bool parentIsBeanType(const QEField& bean, const QEProject& project)
{
    return bean.parentField() && project.isBeanType(*bean.parentField());
}

// Adds a property made from the field to the Bean (undoably).
std::shared_ptr<QEProperty> addPropertyFrom(QEBean& bean, const QEField& field)
{
    auto property = bean.addPropertyByField(field);
    property->setParentBean(&bean);
    return property;
}

}  // namespace

// ---------------------------------------------------------------- JSON tree

FieldList QEMappingEngine::generateFieldsByJsonString(std::string_view body, const std::string& apiName)
{
    if (body.empty())
        return {};
    auto root = parseJson(body);
    if (!root)
        return {};
    return generateFieldsByJson(*root, apiName);
}

FieldList QEMappingEngine::generateFieldsByJson(const JsonValue& root, const std::string& apiName)
{
    JsonTreeBuilder builder;
    const SharedText rootKey(format("%@/%@", apiName, words().root.str()));
    if (root.isObject())
        return {builder.object(root, words().root, rootKey, SharedText())};
    if (root.isArray())
        return builder.array(root, words().root, rootKey, SharedText());
    return {};
}

std::shared_ptr<QEField> QEMappingEngine::generateFieldByDictionary(const JsonValue& object, const SharedText& name,
                                                                    const SharedText& key, const SharedText& parentKey)
{
    JsonTreeBuilder builder;
    return builder.object(object, name, key, parentKey);
}

FieldList QEMappingEngine::generateFieldsByArray(const JsonValue& array, const SharedText& name, const SharedText& key,
                                                 const SharedText& parentKey)
{
    JsonTreeBuilder builder;
    return builder.array(array, name, key, parentKey);
}

// ---------------------------------------------------------------- bean side

FieldList QEMappingEngine::propertyFieldsFromJsonFields(const FieldList& jsonFields, const QEProject& project,
                                                        const std::string& apiName)
{
    const BeanIndex beans(project);
    TextCache texts;
    const std::string rootKey = format("%@/%@", apiName, words().root.str());
    const QEBean* rootBean = beans.forKey(rootKey);
    FieldList rows;
    rows.reserve(jsonFields.size());
    for (const auto& field : jsonFields) {
        auto row = field->copyField();
        if (rootBean)
            row->setBeanName(texts.get(rootBean->beanName()));
        else
            row->setLinkStatus(QEField::kUnlinked);
        beanSideNode(*row, row->mappingKey(), beans, texts);
        for (auto& child : row->subFields())
            child->setParentField(row.get());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::shared_ptr<QEBean> QEMappingEngine::createBeanForJsonField(QEField& field, QEProject& project, BeanList* made)
{
    BeanList taken = project.beans()->allChildren();
    if (made)
        taken.insert(taken.end(), made->begin(), made->end());
    if (auto old = project.beanForMappingKey(field.mappingKey().view()))
        project.removeMapping(field.mappingKey(), old->beanName());

    auto bean = std::make_shared<QEBean>();
    bean->setName(QEObject::objectValueByValue(nullptr, field.fieldName(), "name", taken));
    bean->setBeanName(QEObject::objectValueByValue(nullptr, field.fieldName(), "beanName", taken));
    bean->setBeanType(field.fieldType());
    bean->setProject(&project);

    // A nested object (or the object elements of an array) gets a Bean of its own, inserted
    // and mapped at once, unless its key already has one.
    auto beanFor = [&](QEField& nested) -> std::string {
        if (auto mapped = project.beanForMappingKey(nested.mappingKey().view()))
            return mapped->beanName();
        auto inner = createBeanForJsonField(nested, project, made);
        inner->setRowIndex(static_cast<std::int64_t>(project.beans()->allChildren().size()));
        project.insertBeans({inner});
        project.addMapping(nested.mappingKey(), inner->beanName());
        return inner->beanName();
    };

    for (const auto& child : field.subFields()) {
        if (child->isType("Empty"))
            continue;
        auto property = std::make_shared<QEProperty>();
        property->setName(child->fieldName());
        property->setFieldName(child->fieldName());
        property->setFieldType(child->fieldType());
        property->setFromProperty(true);
        property->setDefaultValue("");
        property->setMappingKey(child->mappingKey());
        property->setParentMappingKey(child->parentMappingKey());
        if (child->isType("Null")) {
            property->setFieldType(words().string);
        } else if (child->isType("Object")) {
            property->setBeanName(beanFor(*child));
        } else if (child->isType("Array")) {
            if (auto mapped = project.beanForMappingKey(child->mappingKey().view())) {
                property->setBeanName(mapped->beanName());
            } else if (!child->subFields().empty()) {
                QEField& first = *child->subFields().front();
                if (first.isType("Object")) {
                    first.setFieldName(child->fieldName());
                    property->setBeanName(beanFor(first));
                } else if (isScalarType(first)) {
                    property->setBeanName(first.fieldType());
                }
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
            property->setFieldType(words().string);
            break;
        case JsonValue::Type::Number:
        case JsonValue::Type::Bool:
            property->setFieldType(words().number);
            break;
        case JsonValue::Type::Object:
            property->setFieldType(words().object);
            property->setBeanName(createBeanForDictionary(v, key, project, made)->beanName());
            break;
        case JsonValue::Type::Array: {
            property->setFieldType(words().array);
            if (v.empty())
                break;
            const JsonValue& first = v[0];
            if (first.isNull() || first.isString())
                property->setBeanName(words().string);
            else if (first.isNumber() || first.isBool())
                property->setBeanName(words().number);
            else if (first.isObject())
                property->setBeanName(createBeanForDictionary(first, key, project, made)->beanName());
            break;
        }
        }
        bean->appendProperty(std::move(property));
    }
    return bean;
}

// ---------------------------------------------------------------- alignment

void QEMappingEngine::combineJsonField(QEField& json, QEField& bean, const QEProject& project)
{
    const BeanIndex beans(project);
    combine(json, bean, beans);
}

void QEMappingEngine::generateSynTableMapping(QEField& bean, QEField& json)
{
    json.setTwin(&bean);
    bean.setTwin(&json);
    const FieldList& beanChildren = bean.subFields();
    const FieldList& jsonChildren = json.subFields();
    for (std::size_t i = 0; i < beanChildren.size(); ++i) {
        if (i >= jsonChildren.size())
            throw std::logic_error("the two trees differ in shape");
        generateSynTableMapping(*beanChildren[i], *jsonChildren[i]);
    }
}

// ---------------------------------------------------------------- rules

bool QEMappingEngine::canCreateFromJsonField(const QEField& json, const QEField&, const QEProject&)
{
    return json.isType("Object");
}

bool QEMappingEngine::canMapFromJsonField(const QEField& json, const QEField& bean, const QEProject& project)
{
    if (!(isScalarType(json) || json.isType("Object") || json.isType("Array")))
        return false;
    if (bean.fromProperty() && bean.linkStatus() == QEField::kLinked)
        return false;
    if (!parentIsBeanType(bean, project))
        return false;
    if (auto parentBean = project.beanFormName(bean.parentField()->beanName().view()))
        return !std::any_of(parentBean->properties().begin(), parentBean->properties().end(),
                            [&](const auto& p) { return p->fieldName() == bean.fieldName(); });
    return true;
}

bool QEMappingEngine::canSmartMapFromJsonField(const QEField& json, const QEField& bean, const QEProject& project)
{
    if (json.isType("Object"))
        return true;
    return (isScalarType(json) || json.isType("Array")) && bean.linkStatus() != QEField::kLinked &&
           parentIsBeanType(bean, project);
}

bool QEMappingEngine::canDeleteMapFromBeanField(const QEField& bean, const QEProject& project)
{
    return !bean.isType("Empty") && !bean.isType("Null") && parentIsBeanType(bean, project) && bean.fromProperty();
}

// ---------------------------------------------------------------- mapping

bool QEMappingEngine::mapJsonField(const std::shared_ptr<QEField>& jsonPtr, const std::shared_ptr<QEField>& beanPtr,
                                   QEProject& project, bool forceCreate)
{
    QEField& json = *jsonPtr;
    if (!canMapFromJsonField(json, *beanPtr, project))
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
            json.setBeanName(best->beanName());
            addPropertyFrom(*parentBean, json);
            project.addMapping(json.mappingKey(), best->beanName());
        } else {
            auto created = createBeanForJsonField(json, project, nullptr);
            project.insertBeans({created});
            json.setBeanName(created->beanName());
            addPropertyFrom(*parentBean, json);
            project.addMapping(json.mappingKey(), created->beanName());
        }
        return true;
    }
    // An array.
    if (json.subFields().empty()) {
        addPropertyFrom(*parentBean, json);
        return true;
    }
    QEField& first = *json.subFields().front();
    json.setBeanName(first.fieldType());
    auto property = addPropertyFrom(*parentBean, json);
    if (isScalarType(first)) {
        property->setBeanName(first.fieldType());
    } else if (first.isType("Object")) {
        if (auto mapped = project.beanForMappingKey(first.mappingKey().view())) {
            property->setBeanName(mapped->beanName());
        } else {
            auto best = bestBeanForField(first, project);
            if (forceCreate)
                return true;
            if (best) {
                property->setBeanName(best->beanName());
                project.addMapping(first.mappingKey(), best->beanName());
            } else {
                auto created = createBeanForJsonField(first, project, nullptr);
                property->setBeanName(created->beanName());
                project.insertBeans({created});
                project.addMapping(first.mappingKey(), created->beanName());
            }
        }
    }
    return true;
}

bool QEMappingEngine::smartMapJsonField(const std::shared_ptr<QEField>& jsonPtr,
                                        const std::shared_ptr<QEField>& beanPtr, QEProject& project)
{
    // The trees under the walk may be rebuilt by the notifications of every step; holding
    // both nodes keeps the walked subtrees alive and as they were.
    QEField& json = *jsonPtr;
    QEField& bean = *beanPtr;
    if (!canSmartMapFromJsonField(json, bean, project))
        return false;
    if (!json.isType("Object"))
        return mapJsonField(jsonPtr, beanPtr, project, false);

    std::shared_ptr<QEBean> parentBean;
    if (QEField* parent = json.parentField())
        parentBean = project.beanForMappingKey(parent->mappingKey().view());

    auto target = project.beanForMappingKey(json.mappingKey().view());
    if (!target) {
        target = bestBeanForField(json, project);
        if (!target) {
            auto created = createBeanForJsonField(json, project, nullptr);
            created->setRowIndex(static_cast<std::int64_t>(project.beans()->allChildren().size()));
            project.insertBeans({created});
            project.addMapping(json.mappingKey(), created->beanName());
            if (parentBean && !bean.fromProperty() && !parentBean->hasPropertyField(json)) {
                json.setBeanName(created->beanName());
                addPropertyFrom(*parentBean, json);
            }
            return true;
        }
        project.addMapping(json.mappingKey(), target->beanName());
    }
    // A parent Bean that has a property of this name already (the same response shape seen
    // through another Api) keeps it: a second one, name_1, would describe the same member twice.
    if (parentBean && !bean.fromProperty() && !parentBean->hasPropertyField(json)) {
        json.setBeanName(target->beanName());
        addPropertyFrom(*parentBean, json);
        return true;
    }
    const FieldList jsonChildren = json.subFields();
    const FieldList beanChildren = bean.subFields();
    for (std::size_t i = 0; i < jsonChildren.size() && i < beanChildren.size(); ++i)
        smartMapJsonField(jsonChildren[i], beanChildren[i], project);
    return true;
}

std::shared_ptr<QEBean> QEMappingEngine::bestBeanForField(const QEField& field, const QEProject& project)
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

double QEMappingEngine::countMatchingRateForField(const QEField& field, const QEBean& bean)
{
    const FieldList& children = field.subFields();
    if (children.empty())
        return std::nan("");
    std::size_t matching = 0;
    for (const auto& child : children)
        if (bean.hasPropertyField(*child))
            ++matching;
    return static_cast<double>(matching) / static_cast<double>(children.size());
}

}  // namespace vantor
