/*
 * Drives the undo manager of an application context, mostly through a small value whose setter
 * records its own inverse. Actions collect in groups, which are opened and closed by hand, or
 * opened by the first registration and closed by endEventGroup or undo. One undo or redo replays a
 * whole group. Each test makes its own AppContext, so neither history nor the modified flag
 * carries over between tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/AppContext.h"

using namespace vantor;

namespace {

// A value with recorded-inverse setters, as the model records them.
struct Counter {
    int value = 0;
    // Replaying the recorded action calls set again, which records the opposite step, and that is
    // how redo gets its content: going from 0 to 1 records set(0), and undoing that records
    // set(1). The old value is copied, but the object and the manager are captured by address, so
    // both must still exist when the action runs.
    void set(int v, QEUndoManager& um)
    {
        int old = value;
        um.registerUndo(this, [this, old, &um] { set(old, um); });
        value = v;
    }
};

}  // namespace

TEST(QEUndoManager, UndoAndRedoReplayWholeTopLevelGroups)
{
    AppContext ctx;
    QEUndoManager& um = ctx.undoManager();
    Counter c;

    um.beginUndoGrouping();
    c.set(1, um);
    um.beginUndoGrouping();  // nested: part of the outer group
    c.set(2, um);
    c.set(3, um);
    um.endUndoGrouping();
    um.endUndoGrouping();
    c.set(4, um);  // implicit per-event group
    um.endEventGroup();

    EXPECT_EQ(um.undoGroupCount(), 2u);
    um.undo();
    EXPECT_EQ(c.value, 3);
    um.undo();
    // The group holds the inverses set(0), set(1) and set(2) and must replay them last first. In
    // recorded order the value would end at 2.
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(um.canUndo());
    ASSERT_TRUE(um.canRedo());
    um.redo();
    EXPECT_EQ(c.value, 3);
    um.redo();
    EXPECT_EQ(c.value, 4);
    EXPECT_FALSE(um.canRedo());
    um.undo();
    EXPECT_EQ(c.value, 3);

    // A fresh change drops what could be redone.
    c.set(9, um);
    um.endEventGroup();
    EXPECT_FALSE(um.canRedo());
}

TEST(QEUndoManager, UndoClosesTheOpenEventGroupFirst)
{
    AppContext ctx;
    QEUndoManager& um = ctx.undoManager();
    Counter c;
    c.set(5, um);  // no endEventGroup: the GUI would close it at the end of the event
    EXPECT_TRUE(um.canUndo());
    um.undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_TRUE(um.canRedo());
}

TEST(QEUndoManager, ModifiedFlagIsSetByGroupsUndoAndRedo)
{
    AppContext ctx;
    QEUndoManager& um = ctx.undoManager();
    Counter c;

    // Even an empty group marks the workspace as changed, and leaves no undo step.
    ctx.setModified(false);
    um.beginUndoGrouping();
    EXPECT_TRUE(ctx.isModified());
    // Cleared between begin and end, so that each of the two calls is seen to set the flag by
    // itself.
    ctx.setModified(false);
    um.endUndoGrouping();
    EXPECT_TRUE(ctx.isModified());
    EXPECT_FALSE(um.canUndo());

    um.beginUndoGrouping();
    c.set(1, um);
    um.endUndoGrouping();
    ctx.setModified(false);
    um.undo();
    EXPECT_TRUE(ctx.isModified());
    ctx.setModified(false);
    um.redo();
    EXPECT_TRUE(ctx.isModified());
}

TEST(QEUndoManager, FailingReplayClearsTheWholeHistory)
{
    AppContext ctx;
    QEUndoManager& um = ctx.undoManager();
    Counter c;
    c.set(1, um);
    um.endEventGroup();
    um.beginUndoGrouping();
    c.set(2, um);
    // Registered last in its group, so it is replayed first and throws before set(1) can run. The
    // value therefore stays at 2.
    um.registerUndo(&c, [] { throw std::runtime_error("target is gone"); });
    um.endUndoGrouping();
    c.set(3, um);
    um.endEventGroup();
    um.undo();  // 3 -> 2 fine
    ASSERT_EQ(c.value, 2);
    ASSERT_TRUE(um.canRedo());

    ctx.setModified(false);
    // The exception derives from std::exception and does not leave undo. Both histories are
    // dropped, including the older group of set(1) and the redo step back to 3, and the workspace
    // still counts as modified.
    um.undo();  // throws inside the replay
    EXPECT_FALSE(um.canUndo());
    EXPECT_FALSE(um.canRedo());
    EXPECT_TRUE(ctx.isModified());
    // The manager keeps working afterwards.
    c.set(7, um);
    um.undo();
    EXPECT_EQ(c.value, 2);
}

TEST(QEUndoManager, OtherThrownObjectsPassThrough)
{
    AppContext ctx;
    QEUndoManager& um = ctx.undoManager();
    int target = 0;
    // An int is not a std::exception, so it reaches the caller of undo. The second action shows
    // that the manager still records and replays after that.
    um.registerUndo(&target, [] { throw 42; });
    um.endEventGroup();
    EXPECT_THROW(um.undo(), int);
    um.registerUndo(&target, [&target] { target = 1; });
    um.undo();
    EXPECT_EQ(target, 1);
}

TEST(QEUndoManager, RemoveActionsOfOneTarget)
{
    AppContext ctx;
    QEUndoManager& um = ctx.undoManager();
    Counter a, b;
    um.beginUndoGrouping();
    a.set(1, um);
    b.set(1, um);
    um.endUndoGrouping();
    a.set(2, um);
    um.endEventGroup();

    um.removeAllActionsWithTarget(&a);
    // The first group survives because it still holds the action of b.
    EXPECT_EQ(um.undoGroupCount(), 1u);  // the group of a alone is gone
    um.undo();
    // Removing actions does not run them: a keeps its 2, while undo takes b from 1 back to 0.
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(um.canUndo());

    // The undo above left a redo step for b, so this shows that the redo side is emptied as well.
    um.removeAllActions();
    EXPECT_FALSE(um.canRedo());
}

TEST(QEUndoManager, DisabledRegistrationRecordsNothing)
{
    AppContext ctx;
    QEUndoManager& um = ctx.undoManager();
    Counter c;
    // The value still changes while registration is off; only its inverse goes unrecorded. Closing
    // the event group afterwards must not leave an empty undo step.
    um.disableUndoRegistration();
    c.set(1, um);
    um.enableUndoRegistration();
    um.endEventGroup();
    EXPECT_FALSE(um.canUndo());
}
