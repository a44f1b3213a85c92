#include <gtest/gtest.h>

#include "FakeUiHost.h"
#include "ImportController.h"
#include "ProjectPanelViewController.h"
#include "model/QEApiFolder.h"
#include "model/QEBeanFolder.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

const std::string kFixtures = std::string(VANTOR_TEST_SOURCE_DIR) + "/tests/core/import/fixtures/";

struct Workspace {
    AppContext ctx;
    FakeUiHost host;
    WorkspaceProjectList list;
    ImportController importer{host, list};

    Workspace()
    {
        auto shop = std::make_shared<QEProject>();
        shop->setName("Shop");
        list.reloadProjects({shop});
        ctx.undoManager().endEventGroup();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& p : list.projects())
            out.push_back(p->name());
        return out;
    }
};

}  // namespace

// The dialog's preview changes nothing; Import adds what it showed as one undo step, into new
// projects or into a project of the workspace.
TEST(ImportController, PreviewsThenImportsAsOneStep)
{
    Workspace w;
    w.importer.openFile(kFixtures + "store30.json");
    EXPECT_EQ(w.importer.sourceName(), "store30.json");
    EXPECT_EQ(w.importer.detectedFormat(), "OpenAPI / Swagger");
    EXPECT_EQ(w.importer.problem(), "");
    ASSERT_FALSE(w.importer.summary().empty());
    EXPECT_EQ(w.importer.summary().front(), "Project Store: 2 Apis, 2 results, 1 environment, 4 Beans");
    EXPECT_EQ(w.names(), std::vector<std::string>{"Shop"});
    EXPECT_EQ(w.importer.targets(), (std::vector<std::string>{"New projects", "Into \"Shop\""}));

    w.importer.chooseTarget(1);
    EXPECT_EQ(w.importer.summary().front(), "Project Shop: 2 Apis, 2 results, 1 environment, 4 Beans");
    w.importer.chooseTarget(0);
    ASSERT_TRUE(w.importer.canImport());
    const ProjectList made = w.importer.importNow();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Shop", "Store"}));
    EXPECT_EQ(made[0]->apis()->allChildren().size(), 2u);
    EXPECT_FALSE(w.importer.canImport());  // used up
    w.ctx.undoManager().endEventGroup();
    w.ctx.undoManager().undo();
    EXPECT_EQ(w.names(), std::vector<std::string>{"Shop"});

    // Into the workspace's project: its Apis and Beans join it, one step too.
    w.importer.openFile(kFixtures + "store30.json");
    w.importer.chooseTarget(1);
    const ProjectList into = w.importer.importNow();
    ASSERT_EQ(into.size(), 1u);
    EXPECT_EQ(into[0]->name(), "Shop");
    EXPECT_EQ(w.list.projects().at(0)->apis()->allChildren().size(), 2u);
    EXPECT_EQ(w.list.projects().at(0)->beans()->allChildren().size(), 4u);
    w.ctx.undoManager().endEventGroup();
    w.ctx.undoManager().undo();
    EXPECT_EQ(w.list.projects().at(0)->apis()->allChildren().size(), 0u);
    EXPECT_EQ(w.list.projects().at(0)->beans()->allChildren().size(), 0u);
}

// What cannot be imported says why, with the line where known, and offers no Import.
TEST(ImportController, RefusesWithItsReason)
{
    Workspace w;
    w.importer.openText("{\n \"openapi\": \"3.0.0\",\n \"paths\": [}\n", "broken.json");
    EXPECT_FALSE(w.importer.canImport());
    EXPECT_NE(w.importer.problem().find("broken.json:3"), std::string::npos) << w.importer.problem();

    w.importer.openFile(kFixtures + "shop.har");
    EXPECT_TRUE(w.importer.canImport());
    w.importer.chooseFormat(1);  // a cURL command it is not
    EXPECT_FALSE(w.importer.canImport());
    EXPECT_NE(w.importer.problem(), "");
    w.importer.chooseFormat(0);
    EXPECT_TRUE(w.importer.canImport());

    w.importer.openFile(kFixtures + "no-such-file.json");
    EXPECT_FALSE(w.importer.canImport());
    EXPECT_EQ(w.importer.problem(), "no-such-file.json could not be read.");
    EXPECT_EQ(w.names(), std::vector<std::string>{"Shop"});
}

// A curl command pasted on the navigator with nothing selected becomes a project of its own; one
// it cannot read is told, and changes nothing.
TEST(ImportController, ACurlCommandPastedWithoutAProject)
{
    Workspace w;
    ProjectPanelViewController panel{w.host, w.list};
    panel.viewDidLoad();
    panel.addObjectsFromJsonString("curl -X DELETE https://api.example.com/items/7 -H 'X-A: 1' --proxy p:1");
    ASSERT_EQ(w.list.projects().size(), 2u);
    const auto api = w.list.projects().at(1)->apis()->allChildren().at(0);
    EXPECT_EQ(api->requestMethodText(), "DELETE");
    ASSERT_EQ(w.host.alerts.size(), 1u);  // --proxy left out, and said so
    EXPECT_NE(w.host.alerts[0].informativeText.find("--proxy"), std::string::npos) << w.host.alerts[0].informativeText;
    w.ctx.undoManager().endEventGroup();
    w.ctx.undoManager().undo();
    EXPECT_EQ(w.list.projects().size(), 1u);

    panel.addObjectsFromJsonString("curl -H 'X: 1");
    EXPECT_EQ(w.list.projects().size(), 1u);
    ASSERT_EQ(w.host.alerts.size(), 2u);
    EXPECT_EQ(w.host.alerts[1].message, "The cURL command could not be pasted.");
}
