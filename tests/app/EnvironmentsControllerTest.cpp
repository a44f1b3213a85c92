/*
 * Drives the environments controller as its window and toolbar would, and checks the project, the
 * row changes it announces and the undo stack. The single test is one long story in which later
 * parts build on the rows and undo steps left by earlier ones. Each edit that should be undoable
 * on its own is followed by step(), and the recorded changes are cleared before a new part looks
 * at them.
 */
#include <gtest/gtest.h>

#include "EnvironmentsController.h"
#include "FakeUiHost.h"
#include "model/QEEnvironment.h"
#include "model/QEVariable.h"
#include "model/Variables.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

struct Fixture {
    AppContext ctx;
    FakeUiHost host;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    // Declared after host, which it refers to, and before changes, which is filled by a callback
    // holding this; a Fixture must therefore not be copied or moved.
    EnvironmentsController controller{host};
    std::vector<EnvironmentsChange> changes;

    Fixture()
    {
        project->setName("Shop");
        controller.changed().connect([this](const EnvironmentsChange& c) { changes.push_back(c); });
        controller.setProject(project);
    }
    // Ends the current undo group. Without it, edits made one after another would fall into one
    // group and be undone together.
    void step() { ctx.undoManager().endEventGroup(); }
    // The row changes of one kind since the last call, as "+rows"/"-rows"/"reset".
    std::vector<std::string> rows(EnvironmentsChange::Kind kind)
    {
        std::vector<std::string> out;
        for (const auto& c : changes) {
            if (c.kind != kind)
                continue;
            std::string text = c.rows.kind == RowChange::Kind::Inserted  ? "+"
                               : c.rows.kind == RowChange::Kind::Removed ? "-"
                                                                         : "reset";
            // Row numbers are joined without a separator: an insert of rows 1 and 2 would read
            // "+12".
            for (std::size_t r : c.rows.rows)
                text += std::to_string(r);
            out.push_back(text);
        }
        // Drops the changes of the other kinds as well, so asking for one kind loses whatever was
        // recorded for the rest.
        changes.clear();
        return out;
    }
};

using Rows = std::vector<std::string>;

}  // namespace

TEST(EnvironmentsController, EditsEnvironmentsAndVariablesThroughTheModelWithUndo)
{
    Fixture f;
    EXPECT_EQ(f.controller.choices(), std::vector<std::string>{"No Environment"});

    f.controller.addEnvironment();
    f.step();
    f.controller.addEnvironment();
    f.step();
    EXPECT_EQ(f.rows(EnvironmentsChange::Kind::Environments), (Rows{"+0", "+1"}));
    ASSERT_EQ(f.project->environments().size(), 2u);
    // The result is the refusal, if there is one; false means the name was accepted.
    EXPECT_FALSE(f.controller.renameEnvironment(0, "dev"));
    EXPECT_FALSE(f.controller.renameEnvironment(1, "staging"));
    f.step();
    // A taken or empty name comes back refused; the name stays.
    for (const std::string bad : {"dev", ""}) {
        auto refusal = f.controller.renameEnvironment(1, bad);
        ASSERT_TRUE(refusal) << bad;
        EXPECT_EQ(f.project->environments()[1]->name(), "staging");
    }
    EXPECT_EQ(f.controller.choices(), (std::vector<std::string>{"No Environment", "dev", "staging"}));

    // Choosing in the toolbar selects the project's environment; no undo step.
    f.controller.choose(2);
    EXPECT_EQ(f.project->selectedEnvironment(), f.project->environments()[1]);
    EXPECT_EQ(f.controller.chosen(), 2u);

    // Variables of the edited environment: added, named, valued, made secret (masked).
    f.controller.editEnvironment(1);
    f.changes.clear();
    f.controller.addVariable();
    f.step();
    EXPECT_EQ(f.rows(EnvironmentsChange::Kind::Variables), (Rows{"+0"}));
    using Column = EnvironmentsController::Column;
    EXPECT_FALSE(f.controller.setVariableText(0, Column::Name, "TOKEN"));
    f.step();
    EXPECT_FALSE(f.controller.setVariableText(0, Column::Value, "s3cr3t"));
    f.step();
    f.controller.setVariableSecret(0, true);
    f.step();
    EXPECT_EQ(f.controller.variableText(0, Column::Value), std::string(kMaskedSecret));
    EXPECT_EQ(f.controller.variableText(0, Column::Secret), "Secret");
    // The masked text handed back unchanged keeps the value.
    EXPECT_FALSE(f.controller.setVariableText(0, Column::Value, std::string(kMaskedSecret)));
    EXPECT_EQ(f.project->environments()[1]->variables()[0]->value(), "s3cr3t");
    EXPECT_TRUE(f.controller.setVariableText(0, Column::Name, "bad name"));

    // Undo takes back the secret flag, then the value, name and the variable itself.
    auto& undo = f.ctx.undoManager();
    // The first undo must reach the secret flag, which also shows that the masked text and the
    // refused "bad name" left no step of their own.
    undo.undo();
    EXPECT_EQ(f.controller.variableText(0, Column::Value), "s3cr3t");
    undo.undo();
    undo.undo();
    undo.undo();
    EXPECT_EQ(f.controller.variableCount(), 0u);
    f.changes.clear();
    // Removing the chosen environment chooses none; undo brings both back.
    f.controller.editEnvironment(1);
    f.controller.removeEnvironment();
    f.step();
    EXPECT_EQ(f.rows(EnvironmentsChange::Kind::Environments), (Rows{"-1"}));
    EXPECT_EQ(f.controller.chosen(), 0u);
    // Row 1 was being edited and is gone, so the editing moves to row 0, the one remaining.
    EXPECT_EQ(f.controller.editedRow(), std::optional<std::size_t>(0));
    undo.undo();
    EXPECT_EQ(f.controller.chosen(), 2u);
    EXPECT_EQ(f.rows(EnvironmentsChange::Kind::Environments), (Rows{"+1"}));
}
