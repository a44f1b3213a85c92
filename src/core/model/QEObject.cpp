/*
 * Implements the shared base of workspace objects: fixed texts looked up by kind, the common
 * dictionary keys, and string access by key. A keyed edit passes from setValue to
 * setValueUnvalidated, which reads the old value, assigns through the virtual assignValue, and
 * then informs the object, the undo manager and the listeners. Oid and comment sit in a block
 * allocated on first need, so their getters and setters must cope with its absence.
 */
#include "model/QEObject.h"

#include <algorithm>

#include "model/DictRead.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"

namespace vantor {

// Stays null when no context is installed yet; context() then looks up the installed one at each
// call.
QEObject::QEObject(ObjectKind kind) : m_context(AppContext::currentOrNull()), m_kind(kind) {}

AppContext& QEObject::installedContext()
{
    return AppContext::current();
}

namespace {

// The getters return references, so an object without the extra block needs a string that outlives
// the call.
const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

struct KindTexts {
    std::string type;
    std::string desc;
};

const KindTexts& kindTexts(ObjectKind kind)
{
    // Rows are indexed by the numeric value of ObjectKind, so they must stand in the enum's order.
    // A new kind needs its row at the same position, or later kinds would get their neighbour's
    // texts.
    static const KindTexts table[] = {
        {"", ""},  // Object
        {"Project",
         "A Project contains two folders: Apis and Beans.The Api Base URL will be set as default http request "
         "address to an new api represented by ${PROJECT_BASEURL}.The common params will be used by all apis under "
         "this project."},
        {"ApiFolder", "This is the description of ApiFolder."},
        {"BeanFolder", "This is the description of BeanFolder."},
        {"Api",
         "In current version, api supports http requests(Get and Post).You can create different groups of "
         "parameters.Multiple results also supported."},
        {"ParamGroup", ""},
        {"Param", "This is the description of Param."},
        {"ApiHeader", "This is the description of ApiHeader."},
        {"ApiResult", ""},
        {"Bean",
         "A Bean represents a class in Object-Oriented programming and its properties represents member variables."},
        {"Property", "This is the description of Property."},
        {"", ""},  // Field
        {"", ""},  // Mapping
        {"Environment",
         "An Environment holds the variables that ${NAME} stands for in an Api's texts. The project's selected "
         "environment is used for its requests."},
        {"Variable", "This is the description of Variable."},
    };
    return table[static_cast<std::size_t>(kind)];
}

}  // namespace

QEObject::~QEObject() = default;

const std::string& QEObject::type() const
{
    return kindTexts(m_kind).type;
}

const std::string& QEObject::desc() const
{
    return kindTexts(m_kind).desc;
}

const std::string& QEObject::oid() const
{
    return m_extra ? m_extra->oid : emptyString();
}

const std::string& QEObject::comment() const
{
    return m_extra ? m_extra->comment : emptyString();
}

void QEObject::setOid(std::string v)
{
    // An empty text on an object without the block needs no allocation. Once the block exists, an
    // empty text must be stored, since it clears the old one.
    if (!m_extra && v.empty())
        return;
    if (!m_extra)
        m_extra = std::make_unique<Extra>();
    m_extra->oid = std::move(v);
}

void QEObject::setComment(std::string v)
{
    if (!m_extra && v.empty())
        return;
    if (!m_extra)
        m_extra = std::make_unique<Extra>();
    m_extra->comment = std::move(v);
}

void QEObject::copyBaseFrom(const QEObject& other)
{
    setOid(other.oid());
    m_name = other.m_name;
    setComment(other.comment());
}

JsonValue QEObject::toDict() const
{
    JsonValue dict = JsonValue::object();
    dict.set("oid", oid());
    dict.set("name", m_name.str());
    dict.set("comment", comment());
    dict.set("type", type());
    dict.set("expanded", m_expanded ? "1" : "0");
    dict.set("QEOBJECT_SOURCE_TYPE", type());
    return dict;
}

// The kind is fixed at construction, so the "type" keys that toDict writes are not read back.
void QEObject::readBaseDict(const JsonValue& dict)
{
    setOid(dictText(dict, "oid"));
    m_name = SharedText(dictText(dict, "name"));
    setComment(dictText(dict, "comment"));
    // Any number other than 1 reads as collapsed.
    m_expanded = dictInteger(dict, "expanded") == 1;
}

std::string QEObject::description() const
{
    return format("typeName:%@\nname:%@\ndesc:%@\ncomment:%@\n", typeName(), m_name.str(), desc(), comment());
}

std::optional<std::string> QEObject::valueForKey(std::string_view key) const
{
    if (key == "oid")
        return oid();
    if (key == "name")
        return m_name.str();
    if (key == "comment")
        return comment();
    if (key == "desc")
        return desc();
    if (key == "type")
        return type();
    if (key == "typeName")
        return typeName();
    return std::nullopt;
}

bool QEObject::assignValue(std::string_view key, const std::string& value)
{
    if (key == "oid")
        setOid(value);
    else if (key == "name")
        m_name = SharedText(value);
    else if (key == "comment")
        setComment(value);
    else
        return false;
    return true;
}

std::optional<EditRefusal> QEObject::setValue(const std::string& value, const std::string& key)
{
    setValueUnvalidated(value, key);
    return std::nullopt;
}

void QEObject::setValueUnvalidated(const std::string& value, const std::string& key)
{
    // An unset or unknown key counts as empty here, so setting it to an empty text ends at the
    // comparison below without a log line.
    const std::string old = valueForKey(key).value_or(std::string());
    if (old == value)
        return;
    // Keys such as "desc" and "type" can be read but not assigned, so a differing value for them
    // stops here, before the workspace is marked modified.
    if (!assignValue(key, value)) {
        vlog(format("setValue: %@ has no writable field %@", className(), key));
        return;
    }
    valueChanged(key);
    AppContext& ctx = context();
    ctx.setModified(true);
    // The record holds a shared pointer, which keeps the object alive as long as the record
    // exists. Undoing calls the virtual setValue with the old text, so it passes a subclass's
    // checks and registers an inverse of its own.
    if (auto me = weak_from_this().lock())
        ctx.undoManager().registerUndo(this, [me, old, key] { me->setValue(old, key); });
    else
        vlog("keyed edit of an object that is not shared-owned: no undo recorded");
    ctx.notifications().post(ObjectValueChangedNotification{std::string(className())});
}

// For "Api" and 2 this gives "Api_2"; callers pass the original value each time, so suffixes do
// not pile up as "Api_1_2".
std::string QEObject::uniqueCandidate(const std::string& value, long long n)
{
    return format("%@_%d", value, n);
}

void QEObject::normalizeIndexSet(IndexSet& indexes)
{
    // std::unique drops only adjacent repeats, so the sort must come first: 5, 2, 5 becomes 2, 5,
    // 5 and then 2, 5.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
}

}  // namespace vantor
