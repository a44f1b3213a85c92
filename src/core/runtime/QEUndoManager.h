#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

// The one undo manager of the workspace. It records, per target object, the operation that
// takes a change back, in nested groups; Undo and Redo replay a whole top-level group.
// Operations recorded while undoing land on the redo stack and the other way round, so an
// inverse that calls the keyed setter again records the redo by itself.
//
// Beyond a plain undo stack: every group opened or closed and every Undo or Redo marks the
// workspace as modified, and a replay that throws (std::exception) clears the whole history
// instead of leaving it half-applied.
class QEUndoManager final {
public:
    using Action = std::function<void()>;

    explicit QEUndoManager(std::function<void()> markModified = {});
    ~QEUndoManager();
    QEUndoManager(const QEUndoManager&) = delete;
    QEUndoManager& operator=(const QEUndoManager&) = delete;

    // Records `action` as the inverse of a change to `target` in the current group. With no
    // group open, an implicit per-event group is opened; endEventGroup() closes it.
    void registerUndo(const void* target, Action action);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return static_cast<int>(m_open.size()); }

    // Closes the implicit group of the current event, if one is open. The GUI calls this at
    // the end of each event-loop turn; the command-line tool and tests call it explicitly.
    void endEventGroup();

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    // Takes back the last group: inside an open explicit group its last nested group, else
    // the top group of the undo stack.
    void undoNestedGroup();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration()
    {
        if (m_disabled > 0)
            --m_disabled;
    }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    std::size_t undoGroupCount() const { return m_undoStack.size(); }
    std::size_t redoGroupCount() const { return m_redoStack.size(); }

    void setMarkModified(std::function<void()> markModified) { m_markModified = std::move(markModified); }

private:
    struct Group;
    struct Node {
        const void* target = nullptr;
        Action action;
        std::unique_ptr<Group> group;  // set for a nested group
    };
    struct Group {
        std::vector<Node> nodes;
    };
    enum class Replay { Undo, Redo };

    void replayTop(Replay which);
    void replayGroup(Group& group);
    void closeGroup();
    void markModified();
    static void removeTarget(Group& group, const void* target);

    std::function<void()> m_markModified;
    std::vector<std::unique_ptr<Group>> m_undoStack;
    std::vector<std::unique_ptr<Group>> m_redoStack;
    std::vector<std::unique_ptr<Group>> m_open;
    bool m_eventGroupOpen = false;
    bool m_undoing = false;
    bool m_redoing = false;
    int m_disabled = 0;
};

}  // namespace vantor
