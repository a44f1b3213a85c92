#include <gtest/gtest.h>

#include "MappingFixtures.h"
#include "mapping/ApiFieldTrees.h"

using namespace vantor;
using namespace vantor::test;

namespace {

const char* kBody = R"({"user":{"id":1,"name":"n","address":{"city":"c","zip":"z"},"tags":["a"]},
    "items":[{"sku":"s","qty":2},{"sku":"t","qty":3}],"meta":{"page":1}})";

// A mapping session as the mapping view runs it: each command on the row pair of the trees
// current when it starts, in its own undo group. With `rebuildAlways`, every notification
// (each Bean, property and mapping change, each keyed edit) has the Api's trees rebuilt at
// once, as a view that redraws on every change does; the commands keep walking the snapshot
// they started on.
struct Session {
    MappingFixture f{kBody};
    bool rebuildAlways;
    int rebuilds = 0;

    explicit Session(bool always) : rebuildAlways(always)
    {
        if (!always)
            return;
        f.context.notifications().observeAll(this, [this](std::string_view name) {
            if (name == ApiFieldTreesChangedNotification::name)
                return;
            f.api->reloadMappingFields();
            ApiFieldTrees::of(*f.api).trees();
            ++rebuilds;
        });
    }
    ~Session() { f.context.notifications().removeObserver(this); }

    // The row pair whose JSON field has this name (the first in display order).
    MappingRow row(const std::string& name)
    {
        if (!rebuildAlways)
            f.api->reloadMappingFields();
        for (const auto& r : mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields()))
            if (r.json && r.json->fieldName().str() == name)
                return r;
        ADD_FAILURE() << "no row " << name;
        return {};
    }

    template <class Command>
    void step(const std::string& name, Command&& command)
    {
        const MappingRow r = row(name);
        auto& undo = AppContext::current().undoManager();
        undo.beginUndoGrouping();
        command(r);
        undo.endUndoGrouping();
    }

    void run()
    {
        QEProject& p = *f.project;
        step("_root_",
             [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::smartMapJsonField(r.json, r.bean, p)); });
        step("name", [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::removeProperty(r.bean, p)); });
        step("name",
             [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::mapJsonField(r.json, r.bean, p, false)); });
        step("meta", [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::createBeanObject(r.json, r.bean, p)); });
        step("address", [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::removeProperty(r.bean, p)); });
        step("address",
             [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::smartMapJsonField(r.json, r.bean, p)); });
        step("items[0]",
             [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::createBeanObject(r.json, r.bean, p)); });
        step("user", [&](const MappingRow& r) { EXPECT_TRUE(QEMappingEngine::smartMapJsonField(r.json, r.bean, p)); });
    }
};

}  // namespace

TEST(MappingUnderRebuild, CommandsOnASnapshotGiveTheSameProjectWhateverTheRebuilds)
{
    Session quiet(false);
    quiet.run();
    const JsonValue expected = quiet.f.project->toDict();

    Session busy(true);
    busy.run();
    EXPECT_GT(busy.rebuilds, 20);
    EXPECT_EQ(busy.f.project->toDict(), expected);

    // What the commands did: Beans for the response, a property taken away and back, a Bean
    // of its own for meta, address linked again, and one for the item elements named items.
    std::vector<std::string> names;
    for (const auto& bean : busy.f.project->beans()->allChildren())
        names.push_back(bean->beanName());
    EXPECT_EQ(names, (std::vector<std::string>{"items", "meta", "address", "user", "_root_", "meta_1", "items_1"}));
    EXPECT_EQ(busy.f.project->beanForMappingKey("api/_root_/meta")->beanName(), "meta_1");
    EXPECT_EQ(busy.f.project->beanForMappingKey("api/_root_/user/address")->beanName(), "address");
    EXPECT_EQ(busy.f.project->beanForMappingKey("api/_root_/items")->beanName(), "items_1");
}
