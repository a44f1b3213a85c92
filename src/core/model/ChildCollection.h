#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/QEObject.h"
#include "model/UniqueNames.h"
#include "runtime/QEUndoManager.h"

// The one way every container of the workspace takes in and gives up children:
//
// Insert: working = a copy of the list; for each new child in order, its position is its
// rowIndex when that (as an unsigned number) is not past the end of working, else the end;
// its name-like keys are made unique against working; its parent is set; it joins working.
// Then the inverse (a removal of the same children) is registered for undo, the children go
// into the list at the collected positions (the i-th smallest position receives the i-th
// child), and the container posts its notification.
//
// Remove: positions by identity, the inverse (an insertion) registered, the children removed.
// A removed child keeps the position it had as its rowIndex, so undoing a removal puts it back
// where it was.
//
// Containers differ only in the list, the keys, the parent, the inverse and the notification,
// which they pass in; a few add a step between registering and inserting (the hooks).
// `rowBase` is the row of the list's first element: 0, except for the workspace project list,
// whose row 0 is its header, so that a project's rowIndex and the posted positions count it.

namespace vantor::collection {

template <class T>
using List = std::vector<std::shared_ptr<T>>;

// Positions of the insert convention, with the keys made unique and the parent set.
template <class T>
IndexSet plan(const List<T>& current, const List<T>& children, std::initializer_list<std::string_view> uniqueKeys,
              const std::function<void(T&)>& adopt, std::size_t rowBase = 0)
{
    IndexSet indexes;
    indexes.reserve(children.size());
    std::size_t size = current.size();
    auto place = [&](const std::shared_ptr<T>& child) {
        const auto hint = static_cast<std::uint64_t>(child->rowIndex() - static_cast<std::int64_t>(rowBase));
        indexes.push_back(hint <= size ? static_cast<std::size_t>(hint) : size);
        if (adopt)
            adopt(*child);
        ++size;
    };
    if (uniqueKeys.size() == 0) {
        for (const auto& child : children)
            place(child);
        return indexes;
    }
    // A child that is already in the list, or comes twice, is a sibling of itself and must not
    // clash with its own name: those rare inserts scan the siblings for every name, as the rule
    // says. All others keep the names taken in a set, so a large paste stays linear.
    std::unordered_set<const T*> present;
    present.reserve(current.size() + children.size());
    bool distinct = true;
    for (const auto& c : current)
        present.insert(c.get());
    for (const auto& c : children)
        distinct = present.insert(c.get()).second && distinct;
    if (!distinct) {
        List<T> working = current;
        for (const auto& child : children) {
            for (std::string_view key : uniqueKeys) {
                const std::string value = child->valueForKey(key).value_or(std::string());
                child->assignValue(key, QEObject::objectValueByValue(child.get(), value, key, working));
            }
            place(child);
            working.push_back(child);
        }
        return indexes;
    }
    std::vector<UniqueNames> taken;
    taken.reserve(uniqueKeys.size());
    for (std::string_view key : uniqueKeys)
        taken.emplace_back(current, key);
    for (const auto& child : children) {
        std::size_t k = 0;
        for (std::string_view key : uniqueKeys) {
            const std::string value = child->valueForKey(key).value_or(std::string());
            child->assignValue(key, taken[k].unique(value));
            // What the child holds now (a key it cannot hold stays free, as it does for the rule).
            if (auto held = child->valueForKey(key))
                taken[k].take(std::move(*held));
            ++k;
        }
        place(child);
    }
    return indexes;
}

// Inserts the children at the positions, ascending: the i-th smallest position receives the
// i-th child. Two children with the same hint would collapse into one position; rather than
// lose a child, a repeated position moves to just after the previous one.
template <class T>
IndexSet insertAt(List<T>& list, IndexSet indexes, const List<T>& children)
{
    std::sort(indexes.begin(), indexes.end());
    for (std::size_t i = 0; i < indexes.size() && i < children.size(); ++i) {
        if (i > 0 && indexes[i] <= indexes[i - 1])
            indexes[i] = indexes[i - 1] + 1;
        if (indexes[i] > list.size())
            indexes[i] = list.size();
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(indexes[i]), children[i]);
    }
    indexes.resize(std::min(indexes.size(), children.size()));
    return indexes;
}

struct Hooks {
    // Called after the inverse is registered and before the list changes.
    std::function<void()> beforeChange;
    // Called after the list changed, before the notification.
    std::function<void()> afterChange;
};

// The whole insert convention. `inverse` is registered with `undo` under
// `undoTarget` (pass an empty function for containers without undo); `post` gets the positions.
template <class T>
IndexSet insertChildren(List<T>& list, const List<T>& children, std::initializer_list<std::string_view> uniqueKeys,
                        const std::function<void(T&)>& adopt, QEUndoManager& undo, const void* undoTarget,
                        std::function<void()> inverse, const std::function<void(const IndexSet&)>& post,
                        const Hooks& hooks = {}, std::size_t rowBase = 0)
{
    IndexSet indexes = plan(list, children, uniqueKeys, adopt, rowBase);
    if (inverse)
        undo.registerUndo(undoTarget, std::move(inverse));
    if (hooks.beforeChange)
        hooks.beforeChange();
    indexes = insertAt(list, std::move(indexes), children);
    for (auto& i : indexes)
        i += rowBase;
    if (hooks.afterChange)
        hooks.afterChange();
    if (post)
        post(indexes);
    return indexes;
}

// The whole removal convention. `makeInverse` gets the children that were really in the list,
// in list order, and gives the closure to register for undo. Each removed child's rowIndex
// becomes the position it had, so undoing puts it back exactly where it stood even when its
// old hint had gone stale (children appended with -1, lists reordered since).
template <class T>
IndexSet removeChildren(List<T>& list, const List<T>& children, QEUndoManager& undo, const void* undoTarget,
                        const std::function<std::function<void()>(const List<T>& removed)>& makeInverse,
                        const std::function<void(const IndexSet&)>& post, const Hooks& hooks = {},
                        std::size_t rowBase = 0)
{
    IndexSet indexes = QEObject::indexesForObjects(children, list);
    List<T> removed;
    removed.reserve(indexes.size());
    for (std::size_t i : indexes) {
        list[i]->setRowIndex(static_cast<std::int64_t>(i + rowBase));
        removed.push_back(list[i]);
    }
    if (makeInverse)
        undo.registerUndo(undoTarget, makeInverse(removed));
    if (hooks.beforeChange)
        hooks.beforeChange();
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    for (auto& i : indexes)
        i += rowBase;
    if (hooks.afterChange)
        hooks.afterChange();
    if (post)
        post(indexes);
    return indexes;
}

}  // namespace vantor::collection
