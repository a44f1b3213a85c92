#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/JsonValue.h"
#include "util/IndexSet.h"
#include "util/SharedText.h"

namespace vantor {

class AppContext;

// Why the keyed setter refused an edit: the text to show, and the value the field keeps.
struct EditRefusal {
    std::string message;
    std::string kept;
};

// The kind of a workspace object. The kind fixes `type`, `typeName` and `desc`, so those texts
// cost nothing per object: a JSON tree of a large response makes millions of fields.
enum class ObjectKind : std::uint8_t {
    Object,
    Project,
    ApiFolder,
    BeanFolder,
    Api,
    ParamGroup,
    Param,
    ApiHeader,
    ApiResult,
    Bean,
    Property,
    Field,
    Mapping,
    Environment,
    Variable,
};

// Base of every object a workspace holds. Gives them the common fields, the common part of
// the dictionary form, copying, the keyed setter (the one edit path by field name, with undo
// and a change notification) and the unique-name rule that containers use for new children.
//
// Objects are always owned by std::shared_ptr (create them with std::make_shared): undo
// records and notifications hold them by shared pointer.
class QEObject : public std::enable_shared_from_this<QEObject> {
public:
    virtual ~QEObject();

    ObjectKind kind() const { return m_kind; }
    // The kind tag ("Project", "Api", ...; "" for fields and the mapping table).
    const std::string& type() const;
    const std::string& typeName() const { return type(); }
    // The fixed explanatory text of the kind.
    const std::string& desc() const;
    // The class name, e.g. "QEApi": the payload of the value-changed notification.
    virtual std::string_view className() const { return "QEObject"; }

    const std::string& oid() const;
    const std::string& name() const { return m_name.str(); }
    const std::string& comment() const;
    std::int64_t rowIndex() const { return m_rowIndex; }
    bool expanded() const { return m_expanded; }
    // Plain assignments: no undo, no notification. Edits made by the user go through setValue.
    void setOid(std::string v);
    void setName(SharedText v) { m_name = std::move(v); }
    void setComment(std::string v);
    void setRowIndex(std::int64_t v) { m_rowIndex = v; }
    void setExpanded(bool v) { m_expanded = v; }

    // Dictionary form: "oid", "name", "comment", "type", "expanded", "QEOBJECT_SOURCE_TYPE".
    virtual JsonValue toDict() const;
    // "typeName:%@\nname:%@\ndesc:%@\ncomment:%@\n" (diagnostics only).
    virtual std::string description() const;

    // The value of a string field by its name; nothing for an unknown key or an unset field.
    virtual std::optional<std::string> valueForKey(std::string_view key) const;
    // Plain assignment of a string field by its name: no undo, no notification. False for an
    // unknown or read-only key.
    virtual bool assignValue(std::string_view key, const std::string& value);

    // The keyed setter: the one path through which views change a string field. No change
    // when the value is equal; otherwise marks the workspace modified, records the inverse
    // edit for undo, assigns, and posts the value-changed notification with the class name.
    // Subclasses put a validation in front of it for their name-like keys: a refused edit
    // changes nothing and comes back to the caller, who shows it.
    virtual std::optional<EditRefusal> setValue(const std::string& value, const std::string& key);
    // Called after a keyed edit changed the object (setValue and its undo).
    virtual void valueChanged(std::string_view /*key*/) {}

    // True when some sibling other than `object` itself (identity) has exactly `value` under
    // `key`. A sibling whose value is unset never matches.
    template <class T>
    static bool objectValueExists(const QEObject* object, std::string_view value, std::string_view key,
                                  const std::vector<std::shared_ptr<T>>& siblings)
    {
        for (const auto& sibling : siblings) {
            if (!sibling || sibling.get() == object)
                continue;
            auto v = sibling->valueForKey(key);
            if (v && *v == value)
                return true;
        }
        return false;
    }

    // The unique-name rule: `value` when free, else value_1, value_2, ... ("%@_%d", always
    // built from the first value). The object itself never counts as a clash.
    template <class T>
    static std::string objectValueByValue(const QEObject* object, const std::string& value, std::string_view key,
                                          const std::vector<std::shared_ptr<T>>& siblings)
    {
        return uniqueValue(
            value, [&](const std::string& candidate) { return objectValueExists(object, candidate, key, siblings); });
    }

    // For each of `objects`, the first index at which the same instance stands in `array`.
    template <class T, class U>
    static IndexSet indexesForObjects(const std::vector<std::shared_ptr<T>>& objects,
                                      const std::vector<std::shared_ptr<U>>& array)
    {
        IndexSet indexes;
        if (objects.size() > kIndexByScanUpTo) {
            // Many objects (the undo of a large paste): one pass over the array, not one per object.
            std::unordered_map<const void*, std::size_t> first;
            first.reserve(array.size());
            for (std::size_t i = 0; i < array.size(); ++i)
                first.try_emplace(static_cast<const void*>(array[i].get()), i);
            for (const auto& o : objects)
                if (auto it = first.find(static_cast<const void*>(o.get())); it != first.end())
                    indexes.push_back(it->second);
        } else {
            for (const auto& o : objects) {
                for (std::size_t i = 0; i < array.size(); ++i) {
                    if (static_cast<const void*>(array[i].get()) == static_cast<const void*>(o.get())) {
                        indexes.push_back(i);
                        break;
                    }
                }
            }
        }
        normalizeIndexSet(indexes);
        return indexes;
    }

    // value, value_1, value_2, ... : the first candidate for which `taken` is false.
    template <class Taken>
    static std::string uniqueValue(const std::string& value, Taken taken)
    {
        std::string candidate = value;
        for (long long n = 1; taken(candidate); ++n)
            candidate = uniqueCandidate(value, n);
        return candidate;
    }

    // The rule's n-th candidate for a taken value: "%@_%d".
    static std::string uniqueCandidate(const std::string& value, long long n);

    // The context the object was made in: its notifications, undo manager and clock. Every
    // edit of the object goes there, whichever context is installed later. An object made
    // before any context was installed (a test's fixture) uses the installed one.
    AppContext& context() const { return m_context ? *m_context : installedContext(); }

    // This object as a shared pointer of its own class (null if it is not shared-owned).
    template <class T>
    std::shared_ptr<T> self()
    {
        return std::static_pointer_cast<T>(weak_from_this().lock());
    }
    template <class T>
    std::shared_ptr<const T> self() const
    {
        return std::static_pointer_cast<const T>(weak_from_this().lock());
    }

protected:
    // Joins the context installed where the object is made, if any.
    explicit QEObject(ObjectKind kind);
    QEObject(ObjectKind kind, AppContext& context) : m_context(&context), m_kind(kind) {}
    // The copy of the base: oid, name and comment (kind, type and desc come with the kind);
    // rowIndex and expanded keep their defaults.
    void copyBaseFrom(const QEObject& other);
    // Reads "oid", "name", "comment" and "expanded" from a dictionary form.
    void readBaseDict(const JsonValue& dict);
    // The keyed setter without any validation in front of it.
    void setValueUnvalidated(const std::string& value, const std::string& key);

private:
    static constexpr std::size_t kIndexByScanUpTo = 16;
    static AppContext& installedContext();
    static void normalizeIndexSet(IndexSet& indexes);

    // oid and comment are rare on the millions of fields of a response tree, so they live
    // outside the object until one is set.
    struct Extra {
        std::string oid;
        std::string comment;
    };
    std::unique_ptr<Extra> m_extra;
    SharedText m_name;
    std::int64_t m_rowIndex = -1;
    AppContext* m_context;
    ObjectKind m_kind;
    bool m_expanded = false;
};

}  // namespace vantor
