/*
 * Represents one JSON field as a set of texts plus a list of child fields, which makes a tree.
 * Reading, writing and copying each handle the node's own texts first and then recurse into the
 * children. The texts can be unset, and both toDict and valueForKey keep that state visible. A new
 * text member has to be added to the key table, the matching array in toDict, both key lookups and
 * copyFieldFrom.
 */
#include "model/QEField.h"

#include <algorithm>

#include "json/JsonWriter.h"
#include "model/DictRead.h"

namespace vantor {

namespace {

// The order must match the array of pointers in toDict, which pairs the two by index.
const std::string_view kFieldKeys[] = {"fieldName",        "fieldType",  "fieldValue",
                                       "parentMappingKey", "mappingKey", "beanName"};

}  // namespace

// Each call returns a new field, so callers can change theirs freely; only the text "Empty" is
// built once. Value, mapping keys and bean name stay unset.
std::shared_ptr<QEField> QEField::emptyField()
{
    static const SharedText empty("Empty");
    auto field = std::make_shared<QEField>();
    field->setName(empty.str());
    field->m_fieldName = empty;
    field->m_fieldType = empty;
    return field;
}

std::shared_ptr<QEField> QEField::fromDict(const JsonValue& dict)
{
    auto field = std::make_shared<QEField>();
    field->readFieldDict(dict);
    return field;
}

// Children are appended, not replaced, so this expects a field that has none yet. The fromDict
// call resolves to QEField's own, which makes every child a plain QEField.
void QEField::readFieldDict(const JsonValue& dict)
{
    readBaseDict(dict);
    for (std::string_view key : kFieldKeys)
        assignValue(key, dictText(dict, key));
    if (const JsonValue* children = dictArray(dict, "subFields")) {
        m_subFields.reserve(children->size());
        for (const JsonValue& child : children->elements())
            m_subFields.push_back(fromDict(child));
    }
}

JsonValue QEField::toDict() const
{
    JsonValue dict = QEObject::toDict();
    const SharedText* texts[] = {&m_fieldName,        &m_fieldType,  &m_fieldValue,
                                 &m_parentMappingKey, &m_mappingKey, &m_beanName};
    // The loop runs over the length of kFieldKeys, so a key without a matching pointer would read
    // past the end of texts. Unset texts leave their key out altogether.
    for (std::size_t i = 0; i < std::size(kFieldKeys); ++i)
        if (texts[i]->isSet())
            dict.set(kFieldKeys[i], texts[i]->str());
    std::vector<JsonValue> children;
    children.reserve(m_subFields.size());
    for (const auto& child : m_subFields)
        children.push_back(child->toDict());
    // Written even when there are no children, as an empty array.
    dict.set("subFields", JsonValue::array(std::move(children)));
    return dict;
}

// If the JSON text cannot be produced, the result is an empty string.
std::string QEField::description() const
{
    return toJsonText(toDict()).value_or(std::string());
}

std::optional<std::string> QEField::valueForKey(std::string_view key) const
{
    const SharedText* text = nullptr;
    if (key == "fieldName")
        text = &m_fieldName;
    else if (key == "fieldType")
        text = &m_fieldType;
    else if (key == "fieldValue")
        text = &m_fieldValue;
    else if (key == "parentMappingKey")
        text = &m_parentMappingKey;
    else if (key == "mappingKey")
        text = &m_mappingKey;
    else if (key == "beanName")
        text = &m_beanName;
    else
        return QEObject::valueForKey(key);
    // An unset text is reported as nullopt, so callers can tell it from a value.
    if (!text->isSet())
        return std::nullopt;
    return text->str();
}

bool QEField::assignValue(std::string_view key, const std::string& value)
{
    if (key == "fieldName")
        m_fieldName = SharedText(value);
    else if (key == "fieldType")
        m_fieldType = SharedText(value);
    else if (key == "fieldValue")
        m_fieldValue = SharedText(value);
    else if (key == "parentMappingKey")
        m_parentMappingKey = SharedText(value);
    else if (key == "mappingKey")
        m_mappingKey = SharedText(value);
    else if (key == "beanName")
        m_beanName = SharedText(value);
    else
        return QEObject::assignValue(key, value);
    return true;
}

// Copies the texts and then the whole subtree. Children are appended, so the target should be a
// fresh field, as in copyField.
void QEField::copyFieldFrom(const QEField& other)
{
    copyBaseFrom(other);
    m_fieldName = other.m_fieldName;
    m_fieldType = other.m_fieldType;
    m_fieldValue = other.m_fieldValue;
    m_parentMappingKey = other.m_parentMappingKey;
    m_mappingKey = other.m_mappingKey;
    m_beanName = other.m_beanName;
    m_subFields.reserve(other.m_subFields.size());
    for (const auto& child : other.m_subFields)
        m_subFields.push_back(child->copyField());
}

std::shared_ptr<QEField> QEField::copyField() const
{
    auto copy = std::make_shared<QEField>();
    copy->copyFieldFrom(*this);
    return copy;
}

// Orders names byte by byte, ignoring the case of ASCII letters; a shorter name comes before a
// longer one it begins. "Name" against "nameId" matches for four bytes, then 4 < 6 gives -1. "ID"
// and "id" compare as 0, so equal here does not mean identical.
int QEField::compareNames(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Through unsigned char, bytes of 128 and above sort after ASCII whether or not plain char
        // is signed.
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        // Folding goes to lower case, which puts an underscore (95) before any letter: "a_b" sorts
        // before "aB", since B counts as 98.
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace vantor
