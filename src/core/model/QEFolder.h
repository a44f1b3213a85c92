#pragma once

#include <mutex>

#include "model/QEObject.h"
#include "util/CaseFold.h"

namespace vantor {

class QEProject;

// The common part of a project's two folders: every child in display order, and the children
// that pass the navigator's keyword filter.
template <class Child, ObjectKind Kind>
class QEFolder : public QEObject {
public:
    using ChildList = std::vector<std::shared_ptr<Child>>;

    QEFolder() : QEObject(Kind) {}

    ChildList& allChildren() { return m_allChildren; }
    const ChildList& allChildren() const { return m_allChildren; }
    // The filtered children; a copy, since the filter may run while a view reads them.
    ChildList children() const
    {
        std::lock_guard lock(m_lock);
        return m_children;
    }
    QEProject* project() const { return m_project; }
    void setProject(QEProject* project) { m_project = project; }
    const std::string& filterKeyword() const { return m_filterKeyword; }

    // Stores the keyword and recomputes the filtered children: a child passes when the
    // keyword is empty or its name contains the keyword, both compared case-folded (all of
    // Unicode, not only ASCII letters).
    void filterChildren(const std::string& keyword)
    {
        std::lock_guard lock(m_lock);
        m_filterKeyword = keyword;
        m_foldedKeyword = caseFolded(keyword);
        refilterLocked();
    }
    void refilterChildren()
    {
        std::lock_guard lock(m_lock);
        refilterLocked();
    }
    // Whether a child with this name passes the keyword filter.
    bool passesFilter(const Child& child) const
    {
        std::lock_guard lock(m_lock);
        return passesLocked(child);
    }

    // Common keys plus "children": the dictionary form of every child in order.
    JsonValue toDict() const override
    {
        JsonValue dict = QEObject::toDict();
        std::vector<JsonValue> children;
        children.reserve(m_allChildren.size());
        for (const auto& c : m_allChildren)
            children.push_back(c->toDict());
        dict.set("children", JsonValue::array(std::move(children)));
        return dict;
    }

protected:
    void readFolderDict(const JsonValue& dict);

private:
    void refilterLocked()
    {
        m_children.clear();
        for (const auto& c : m_allChildren)
            if (passesLocked(*c))
                m_children.push_back(c);
    }
    bool passesLocked(const Child& child) const
    {
        return m_filterKeyword.empty() || containsFolded(child.name(), m_foldedKeyword);
    }

    ChildList m_allChildren;
    ChildList m_children;
    QEProject* m_project = nullptr;
    std::string m_filterKeyword;
    std::string m_foldedKeyword;
    mutable std::mutex m_lock;
};

}  // namespace vantor
