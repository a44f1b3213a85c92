/*
 * Converts the mapping table between its in-memory form and a dictionary with one nested object of
 * texts.
 */
#include "model/QEMapping.h"

#include "model/DictRead.h"

namespace vantor {

std::shared_ptr<QEMapping> QEMapping::fromDict(const JsonValue& dict)
{
    auto mapping = std::make_shared<QEMapping>();
    mapping->readBaseDict(dict);
    // A missing or empty table leaves the new mapping empty.
    if (const JsonValue* table = dictObject(dict, "beanMapping"); table && !table->empty()) {
        for (const JsonMember& m : table->members())
            mapping->m_beanMapping[std::string(m.name())] = textOf(m.value);
    }
    return mapping;
}

JsonValue QEMapping::toDict() const
{
    std::vector<JsonMember> members;
    members.reserve(m_beanMapping.size());
    for (const auto& [key, bean] : m_beanMapping)
        members.push_back(JsonMember{JsonValue(key), JsonValue(bean)});
    // Starts from a bare object, not QEObject::toDict, so the base keys stay out; an empty table
    // is still written.
    JsonValue dict = JsonValue::object();
    dict.set("beanMapping", JsonValue::object(std::move(members)));
    return dict;
}

}  // namespace vantor
