#include <gtest/gtest.h>

#include "AuthSettingsController.h"
#include "FakeUiHost.h"
#include "json/JsonWriter.h"
#include "model/QEApiFolder.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

struct Fixture {
    AppContext ctx;
    FakeUiHost host;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api = std::make_shared<QEApi>();
    AuthSettingsController controller{host};
    int changes = 0;

    Fixture()
    {
        project->setName("Shop");
        api->setName("users");
        project->insertApis({api});
        controller.changed().connect([this](const AuthSettingsChange&) { ++changes; });
        ctx.undoManager().endEventGroup();
    }
    void step() { ctx.undoManager().endEventGroup(); }
};

}  // namespace

// The same controller edits an Api's and a project's authentication; only the Api may take its
// project's. Each choice and field is one undo step, and a secret is never read back.
TEST(AuthSettings, AnApiOrAProjectChoosesEditsAndUndoes)
{
    using Field = AuthSettingsController::Field;
    struct Case {
        bool project;
        std::size_t bearer;  // the index of "Auth: Bearer"
        std::size_t none;
    };
    for (const Case c : {Case{false, 2, 1}, Case{true, 1, 0}}) {
        SCOPED_TRACE(c.project ? "project" : "Api");
        Fixture f;
        QEObject& owner = c.project ? static_cast<QEObject&>(*f.project) : *f.api;
        if (c.project)
            f.controller.showProject(f.project);
        else
            f.controller.showApi(f.api);
        EXPECT_EQ(f.controller.kinds().size(), c.project ? 4u : 5u);
        EXPECT_EQ(f.controller.kinds()[c.bearer], "Auth: Bearer");
        EXPECT_EQ(f.controller.chosenIndex(), 0u);  // the project's / none
        const std::string before = *toJsonText(f.project->toDict());

        f.changes = 0;
        f.controller.choose(c.bearer);
        f.step();
        EXPECT_GT(f.changes, 0);
        EXPECT_EQ(f.controller.chosenKind(), AuthKind::Bearer);
        f.controller.setText(Field::Token, "tok-secret");
        f.step();
        EXPECT_EQ(owner.valueForKey("authToken").value_or(""), "tok-secret");
        EXPECT_TRUE(f.controller.isSecretSet(Field::Token));
        EXPECT_EQ(f.controller.text(Field::Token), "");  // never read back
        f.controller.setText(Field::Token, "${TOKEN}");
        f.step();
        EXPECT_EQ(f.controller.text(Field::Token), "${TOKEN}");  // a reference is no secret

        f.controller.choose(c.none);
        f.step();
        EXPECT_EQ(f.controller.chosenKind(), AuthKind::None);
        // A project without authentication writes nothing for it; an Api says "none".
        EXPECT_EQ(owner.valueForKey("authType").value_or("?"), c.project ? "" : "none");

        auto& undo = f.ctx.undoManager();
        undo.undo();
        EXPECT_EQ(f.controller.chosenKind(), AuthKind::Bearer);
        undo.undo();
        EXPECT_EQ(owner.valueForKey("authToken").value_or(""), "tok-secret");
        undo.undo();
        undo.undo();
        EXPECT_EQ(f.controller.chosenIndex(), 0u);
        EXPECT_EQ(*toJsonText(f.project->toDict()), before);
    }
}
