/*
 * Records inverse actions in a stack of open groups and replays them for undo and redo.
 * registerUndo appends to the innermost open group; closing a group folds it into its parent or,
 * at the outermost level, moves it to the undo or redo stack. A replay opens a group of its own,
 * so the inverses registered by the replayed actions become the step for the opposite direction.
 */
#include "runtime/QEUndoManager.h"

#include <exception>

#include "runtime/Log.h"

namespace vantor {

QEUndoManager::QEUndoManager(std::function<void()> markModified) : m_markModified(std::move(markModified)) {}

QEUndoManager::~QEUndoManager() = default;

void QEUndoManager::markModified()
{
    if (m_markModified)
        m_markModified();
}

void QEUndoManager::registerUndo(const void* target, Action action)
{
    if (m_disabled > 0 || !action)
        return;
    if (m_open.empty()) {
        beginUndoGrouping();
        m_eventGroupOpen = true;
    }
    // A fresh change (not part of an undo or redo) makes the redo history meaningless.
    if (!m_undoing && !m_redoing)
        m_redoStack.clear();
    m_open.back()->nodes.push_back(Node{target, std::move(action), nullptr});
}

void QEUndoManager::beginUndoGrouping()
{
    m_open.push_back(std::make_unique<Group>());
    markModified();
}

void QEUndoManager::endUndoGrouping()
{
    if (m_open.empty()) {
        vlog("endUndoGrouping without an open group");
        return;
    }
    closeGroup();
    if (m_open.empty())
        m_eventGroupOpen = false;
    markModified();
}

void QEUndoManager::closeGroup()
{
    std::unique_ptr<Group> group = std::move(m_open.back());
    m_open.pop_back();
    if (group->nodes.empty())
        return;  // empty groups leave no step behind
    if (!m_open.empty()) {
        m_open.back()->nodes.push_back(Node{nullptr, {}, std::move(group)});
        return;
    }
    // Only undoing fills the redo stack; fresh changes and the inverses recorded by a redo both go
    // to the undo stack.
    if (m_undoing)
        m_redoStack.push_back(std::move(group));
    else
        m_undoStack.push_back(std::move(group));
}

void QEUndoManager::endEventGroup()
{
    // With more than one group open, an explicit group is still nested in the event group, so both
    // stay open.
    if (m_eventGroupOpen && m_open.size() == 1)
        endUndoGrouping();
}

bool QEUndoManager::canUndo() const
{
    if (!m_undoStack.empty())
        return true;
    // undo() closes the event group first, so its pending nodes already count as a step.
    return m_eventGroupOpen && m_open.size() == 1 && !m_open.back()->nodes.empty();
}

bool QEUndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void QEUndoManager::undo()
{
    endEventGroup();
    if (!m_open.empty()) {
        vlog("undo while an undo group is open");
        return;
    }
    replayTop(Replay::Undo);
}

void QEUndoManager::redo()
{
    endEventGroup();
    if (!m_open.empty()) {
        vlog("redo while an undo group is open");
        return;
    }
    replayTop(Replay::Redo);
}

void QEUndoManager::undoNestedGroup()
{
    if (!m_open.empty() && !m_eventGroupOpen) {
        Group& current = *m_open.back();
        if (current.nodes.empty() || !current.nodes.back().group)
            return;
        // Moved out before the replay, because its actions may register new nodes in `current` and
        // reallocate the vector.
        std::unique_ptr<Group> nested = std::move(current.nodes.back().group);
        current.nodes.pop_back();
        m_undoing = true;
        try {
            replayGroup(*nested);
        } catch (const std::exception& e) {
            m_undoing = false;
            vlog(LogLevel::Warning, std::string("undo failed: ") + e.what());
            removeAllActions();
            markModified();
            return;
        }
        m_undoing = false;
        markModified();
        return;
    }
    undo();
}

void QEUndoManager::replayGroup(Group& group)
{
    // Newest first: for a value changed 1, 2, 3 the inverses are "set 1" and "set 2", and running
    // them backwards ends at 1.
    for (auto it = group.nodes.rbegin(); it != group.nodes.rend(); ++it) {
        if (it->group)
            replayGroup(*it->group);
        else
            it->action();
    }
}

void QEUndoManager::replayTop(Replay which)
{
    auto& source = which == Replay::Undo ? m_undoStack : m_redoStack;
    if (source.empty())
        return;
    std::unique_ptr<Group> group = std::move(source.back());
    source.pop_back();

    bool& flag = which == Replay::Undo ? m_undoing : m_redoing;
    flag = true;
    // Collects the inverses registered during the replay; being open, it also keeps registerUndo
    // from starting an event group.
    m_open.push_back(std::make_unique<Group>());
    try {
        replayGroup(*group);
    } catch (const std::exception& e) {
        // A half-applied step would leave the history lying about the model: drop it all.
        flag = false;
        vlog(LogLevel::Warning, std::string(which == Replay::Undo ? "undo" : "redo") + " failed: " + e.what());
        removeAllActions();
        markModified();
        return;
    } catch (...) {
        flag = false;
        // For other exceptions only the collected inverses and the step taken off the stack are
        // dropped; the rest of the history stays.
        m_open.clear();
        throw;
    }
    // Must come before the flag is cleared, since closeGroup reads m_undoing to choose the stack.
    closeGroup();
    flag = false;
    markModified();
}

void QEUndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    // Open groups go too, so an endUndoGrouping() still to come for one of them finds nothing open
    // and only logs.
    m_open.clear();
    m_eventGroupOpen = false;
}

void QEUndoManager::removeTarget(Group& group, const void* target)
{
    // Works from the inside out: a nested group is cleaned first and then dropped if nothing is
    // left in it.
    std::erase_if(group.nodes, [target](Node& n) {
        if (n.group) {
            removeTarget(*n.group, target);
            return n.group->nodes.empty();
        }
        return n.target == target;
    });
}

void QEUndoManager::removeAllActionsWithTarget(const void* target)
{
    for (auto* stack : {&m_undoStack, &m_redoStack}) {
        for (auto& g : *stack)
            removeTarget(*g, target);
        std::erase_if(*stack, [](const std::unique_ptr<Group>& g) { return g->nodes.empty(); });
    }
    // Emptied open groups stay, as their closing call is still due; closeGroup then discards them.
    for (auto& g : m_open)
        removeTarget(*g, target);
}

}  // namespace vantor
