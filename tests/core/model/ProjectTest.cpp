/*
 * Checks how a project keeps its children, names, mapping table and undo history consistent, and
 * how the workspace list numbers and names projects. Each test creates its AppContext first,
 * because the notification log and the undo manager are reached through the current context. Tests
 * that undo call endEvent between steps, so that one undo takes back one step and not the setup
 * before it. Most expectations compare whole lists or tables, which pins order as well as content.
 */
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "model/WorkspaceProjectList.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Works for a container of pointers whose objects have name(), and keeps the container's order, so
// the comparisons below also check positions.
std::vector<std::string> names(const auto& list)
{
    std::vector<std::string> out;
    for (const auto& o : list)
        out.push_back(o->name());
    return out;
}

}  // namespace

TEST(Project, NewChildrenGetUniqueNamesAndParents)
{
    AppContext ctx;
    NotificationLog log;
    auto project = std::make_shared<QEProject>();
    // Equal names within one call clash with each other too: the first keeps Api, the second
    // becomes Api_1, and the third finds both taken and becomes Api_2.
    project->insertApis({makeApi("Api"), makeApi("Api"), makeApi("Api")});
    EXPECT_EQ(names(project->apis()->allChildren()), (std::vector<std::string>{"Api", "Api_1", "Api_2"}));
    for (const auto& api : project->apis()->allChildren())
        EXPECT_EQ(api->project(), project.get());
    // Three children inserted in one call give one pair of notifications, not a pair per child.
    // The log was opened before the project was built, so the exact match also shows that
    // construction announces nothing.
    EXPECT_EQ(log.names, (std::vector<std::string>{"QENOTIFICATION_PROJECT_APIS_CHANGED",
                                                   "QENOTIFICATION_PROJECT_CHILDREN_NUMBER_CHANGED"}));

    // A Bean whose class name and name are both taken: the class name is made unique first.
    project->insertBeans({makeBean("User")});
    auto twin = makeBean("User");
    twin->setName("User");
    project->insertBeans({twin});
    EXPECT_EQ(twin->beanName(), "User_1");
    EXPECT_EQ(twin->name(), "User_1");

    // Api, Api_1 and Api_2 are taken, so the default gets the next free suffix. No Bean is called
    // Bean yet, so the default Bean below needs none.
    auto defaultApi = project->apis()->defaultApi();
    EXPECT_EQ(defaultApi->name(), "Api_3");
    EXPECT_EQ(defaultApi->url(), std::optional<std::string>("${PROJECT_BASEURL}"));
    auto defaultBean = project->beans()->defaultBean();
    EXPECT_EQ(defaultBean->name(), "Bean");
    EXPECT_EQ(defaultBean->beanName(), "Bean");
    EXPECT_EQ(defaultBean->beanType(), "Object");

    auto p1 = project->defaultGetParam();
    // The second default is requested only after the first has been inserted; its name and key
    // then step on to Param_1 and Key_1. The flag keeps GET and POST parameters apart: p1 is found
    // with false but not with true, and the first POST default is still plain Param.
    project->insertParams({p1}, false);
    auto p2 = project->defaultGetParam();
    EXPECT_EQ(p2->name(), "Param_1");
    EXPECT_EQ(p2->paramKey(), "Key_1");
    EXPECT_EQ(p2->method(), "Get");
    EXPECT_EQ(project->defaultPostParam()->name(), "Param");
    EXPECT_TRUE(project->paramExists(*p1, false));
    EXPECT_FALSE(project->paramExists(*p1, true));
}

TEST(Project, NameRefusalsAndTheirMessages)
{
    AppContext ctx;
    NotificationLog log;
    WorkspaceProjectList list;
    auto a = std::make_shared<QEProject>(), b = std::make_shared<QEProject>();
    a->setName("A");
    b->setName("B");
    // Puts both projects in one list, which is where a project's name is compared with those of
    // its siblings.
    list.reloadProjects({a, b});
    auto api = makeApi("login"), other = makeApi("logout");
    a->insertApis({api, other});
    auto bean = makeBean("User"), bean2 = makeBean("Order");
    a->insertBeans({bean, bean2});
    auto property = makeProperty("id", "Number"), property2 = makeProperty("name", "String");
    bean->insertProperties({property, property2});
    auto group = api->selectedParamGroup();
    auto param = group->defaultGetParam();
    group->insertParams({param}, false);
    // Requested after the first parameter is in the group so that its key differs; the param key
    // case below then tries to take that key.
    auto param2 = group->defaultGetParam();
    group->insertParams({param2}, false);
    // The setup has marked the context as modified. Clearing the flag here lets the later check
    // speak for the refused edits alone.
    ctx.setModified(false);
    // The inserts may have left something to undo, so the test compares with this state instead of
    // expecting an empty history.
    const bool undoBefore = ctx.undoManager().canUndo();

    struct Case {
        // A lambda, so the edit runs inside the loop and not while the table is built. The
        // expected kept values, in contrast, are read before the first edit.
        std::function<std::optional<EditRefusal>()> edit;
        const char* message;
        std::string kept;
    } cases[] = {
        {[&] { return a->setValue("B", "name"); }, "Project name already exists!", "A"},
        {[&] { return a->setValue("", "name"); }, "Project name can not be empty!", "A"},
        {[&] { return api->setValue("logout", "name"); }, "Api name already exists!", "login"},
        {[&] { return api->setValue("", "name"); }, "Api name can not be empty!", "login"},
        {[&] { return bean->setValue("Order", "name"); }, "Bean name already exists!", "User"},
        {[&] { return bean->setValue("", "name"); }, "Bean name can not be empty!", "User"},
        {[&] { return bean->setValue("Order", "beanName"); }, "Class name already exists!", "User"},
        {[&] { return bean->setValue("", "beanName"); }, "Class name can not be empty!", "User"},
        {[&] { return property->setValue("name", "fieldName"); }, "Variable name already exists!", "id"},
        {[&] { return property->setValue("name", "name"); }, "Property name already exists!", "id"},
        {[&] { return param->setValue(param2->paramKey(), "paramKey"); }, "Param key already exists!",
         param->paramKey()},
        // A parameter's own current value is refused as well: the group does not exclude it.
        {[&] { return param->setValue(param->name(), "name"); }, "Param name already exists!", param->name()},
    };
    for (const auto& c : cases) {
        const std::size_t posted = log.names.size();
        const auto refused = c.edit();
        // ASSERT leaves the test on an empty optional, which the next lines would dereference.
        ASSERT_TRUE(refused) << c.message;
        EXPECT_EQ(refused->message, c.message);
        EXPECT_EQ(refused->kept, c.kept) << c.message;
        // A refusal goes back to the caller only: nothing is announced.
        EXPECT_EQ(log.names.size(), posted) << c.message;
    }
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(api->name(), "login");
    EXPECT_EQ(bean->beanName(), "User");
    EXPECT_FALSE(ctx.isModified());
    EXPECT_EQ(ctx.undoManager().canUndo(), undoBefore);

    // Renaming to its own name is allowed and, being no change, records nothing.
    EXPECT_FALSE(a->setValue("A", "name"));
    EXPECT_FALSE(bean->setValue("User", "beanName"));
    EXPECT_FALSE(ctx.isModified());

    // A common parameter (no group) is never refused.
    auto common = a->defaultGetParam();
    a->insertParams({common, a->defaultGetParam()}, false);
    common->setValue("Key_1", "paramKey");
    EXPECT_EQ(common->paramKey(), "Key_1");
}

TEST(Project, ApiRenameCarriesItsMappingKeys)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    // AB begins with A on purpose: renaming A must match the whole part before the slash. A bare
    // prefix test would also rewrite AB/_root_/x.
    auto api = makeApi("A"), api2 = makeApi("AB");
    project->insertApis({api, api2});
    auto user = makeBean("User");
    project->insertBeans({user});
    project->addMapping("A/_root_", "User");
    project->addMapping("A/_root_/x", "User");
    project->addMapping("AB/_root_/x", "User");
    // Closes the setup's undo group, so the undo at the end takes back the rename and leaves the
    // mappings in place.
    endEvent();

    BeanMappingTable posted;
    ctx.notifications().observe<ProjectMappingChangedNotification>(
        &posted, [&](const ProjectMappingChangedNotification& n) { posted = n.mapping; });
    api->setValue("B", "name");
    endEvent();
    const BeanMappingTable expected{{"AB/_root_/x", "User"}, {"B/_root_", "User"}, {"B/_root_/x", "User"}};
    EXPECT_EQ(project->mapping().beanMapping(), expected);
    EXPECT_EQ(posted, expected);
    // The Bean's own list keeps its insertion order: each renamed key takes the place of the old
    // one, so AB/_root_/x stays last although it comes first in the expected table.
    EXPECT_EQ(user->mappings(), (std::vector<std::string>{"B/_root_", "B/_root_/x", "AB/_root_/x"}));

    ctx.undoManager().undo();
    EXPECT_EQ(api->name(), "A");
    EXPECT_TRUE(project->mapping().beanMapping().count("A/_root_/x"));
    EXPECT_EQ(user->mappings().front(), "A/_root_");
}

TEST(Project, BeanClassRenameFollowsEverywhere)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    auto user = makeBean("User"), list = makeBean("UserList");
    project->insertBeans({user, list});
    list->insertProperties({makeProperty("users", "Array", "User"), makeProperty("owner", "Object", "User")});
    project->addMapping("api/_root_/users", "User");
    endEvent();

    // The class name is what mappings and properties refer to, so changing it must rewrite the
    // mapping value and the bean name of both properties in the other Bean. Otherwise the lookup
    // by key at the end would no longer reach this object.
    user->setValue("Member", "beanName");
    EXPECT_EQ(project->mapping().beanMapping().at("api/_root_/users"), "Member");
    for (const auto& p : list->properties())
        EXPECT_EQ(p->beanName().str(), "Member");
    EXPECT_EQ(project->beanForMappingKey("api/_root_/users"), user);
}

TEST(Project, MappingEntriesKeepTableAndBeanInStep)
{
    AppContext ctx;
    NotificationLog log;
    auto project = std::make_shared<QEProject>();
    auto user = makeBean("User");
    project->insertBeans({user});
    // Drops what inserting the Bean announced, so that front() below is the first notification
    // from addMapping.
    log.names.clear();

    project->addMapping("k", "User");
    // Adding the same pair again must not list the key twice in the Bean; one removeMapping then
    // empties both sides.
    project->addMapping("k", "User");
    EXPECT_EQ(user->mappings(), std::vector<std::string>{"k"});
    EXPECT_EQ(log.names.front(), "QENOTIFICATION_PROJECT_BEANS_CHANGED");
    project->removeMapping("k", "User");
    EXPECT_TRUE(user->mappings().empty());
    EXPECT_TRUE(project->mapping().beanMapping().empty());
    // Ends the group that holds the adds and the removal, so the undo below covers only the
    // addMapping that follows.
    endEvent();
    // One undo of the whole event restores table and Bean together.
    project->addMapping("k", "User");
    endEvent();
    ctx.undoManager().undo();
    EXPECT_TRUE(project->mapping().beanMapping().empty());
    EXPECT_TRUE(user->mappings().empty());
}

TEST(Project, RemovingBeansTakesReferringPropertiesAndOneUndoBringsAllBack)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    auto user = makeBean("User"), order = makeBean("Order"), other = makeBean("Other");
    project->insertBeans({user, order, other});
    // The friends property refers to its own Bean, so the removal also has to cope with a
    // self-reference and undo has to restore it.
    user->insertProperties({makeProperty("id", "Number"), makeProperty("friends", "Array", "User")});
    order->insertProperties({makeProperty("buyer", "Object", "User"), makeProperty("total", "Number")});
    other->insertProperties({makeProperty("tag", "String", "User")});  // scalar: stays
    project->addMapping("orders/_root_/buyer", "User");
    project->addMapping("users/_root_", "User");
    project->addMapping("orders/_root_", "Order");
    endEvent();
    // The dictionary form serves as a snapshot: comparing it after undo covers Beans, properties
    // and mappings in one check.
    const JsonValue before = project->toDict();

    NotificationLog log;
    project->removeBeans({user});
    endEvent();
    EXPECT_EQ(names(project->beans()->allChildren()), (std::vector<std::string>{"Order", "Other"}));
    // Only buyer goes, being an Object property that refers to User; total has no such reference.
    // Likewise both User mappings vanish while the Order mapping stays.
    EXPECT_EQ(names(order->properties()), std::vector<std::string>{"total"});
    EXPECT_EQ(other->properties().size(), 1u);
    EXPECT_EQ(project->mapping().beanMapping(), (BeanMappingTable{{"orders/_root_", "Order"}}));
    // The project's notifications come after the undo group has closed, last of all.
    ASSERT_GE(log.names.size(), 2u);
    // The size check before this keeps the unsigned size() - 2 from wrapping around.
    EXPECT_EQ(log.names[log.names.size() - 2], "QENOTIFICATION_PROJECT_BEANS_CHANGED");
    EXPECT_EQ(log.names.back(), "QENOTIFICATION_PROJECT_CHILDREN_NUMBER_CHANGED");

    ctx.undoManager().undo();
    EXPECT_EQ(project->toDict(), before);
    ctx.undoManager().redo();
    EXPECT_EQ(project->beans()->allChildren().size(), 2u);
}

TEST(Project, FolderFilter)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    project->insertApis({makeApi("User"), makeApi("Status"), makeApi("Account")});
    // Matches the keyword anywhere in the name and ignores case: User and Status contain "us",
    // Account does not.
    project->apis()->filterChildren("us");
    EXPECT_EQ(names(project->apis()->children()), (std::vector<std::string>{"User", "Status"}));
    project->insertApis({makeApi("Bonus")});  // refiltered on every change
    EXPECT_EQ(names(project->apis()->children()), (std::vector<std::string>{"User", "Status", "Bonus"}));
    // An empty keyword lifts the filter, so all four APIs are listed again.
    project->apis()->filterChildren("");
    EXPECT_EQ(project->apis()->children().size(), 4u);

    // Case is ignored for all of Unicode, on the name and on the keyword.
    project->insertApis({makeApi("Übersicht"), makeApi("STRASSE"), makeApi("Ωmega")});
    struct Case {
        const char* keyword;
        std::vector<std::string> found;
    };
    // Lowercasing character by character isn't enough here: ß has to equal SS, and u with a
    // combining mark has to equal the single character Ü. The split literals end the hex escapes,
    // since a following b would be read as one more hex digit.
    const std::vector<Case> cases = {
        {"üb", {"Übersicht"}},
        {"ÜB", {"Übersicht"}},
        {"u\xCC\x88"
         "b",
         {"\xC3\x9C"
          "bersicht"}},  // u + combining diaeresis
        {"straße", {"STRASSE"}},
        {"ωME", {"Ωmega"}},
        {"\xFF", {}},  // not UTF-8: nothing matches, nothing breaks
    };
    for (const auto& c : cases) {
        // Each call filters the full set anew and not the previous result, so STRASSE is found
        // right after a keyword that had hidden it.
        project->apis()->filterChildren(c.keyword);
        EXPECT_EQ(names(project->apis()->children()), c.found) << c.keyword;
    }
}

TEST(WorkspaceProjects, RowsUniqueNamesAndUndoPlacement)
{
    AppContext ctx;
    NotificationLog log;
    WorkspaceProjectList list;
    auto make = [](const char* n) {
        auto p = std::make_shared<QEProject>();
        p->setName(n);
        return p;
    };
    auto a = make("A"), b = make("B"), c = make("C");
    list.reloadProjects({a, b, c});
    // Rows count from 1 because row 0 is the header entry; three projects therefore give four
    // rows.
    EXPECT_EQ(a->rowIndex(), 1);
    EXPECT_EQ(c->rowIndex(), 3);
    EXPECT_EQ(list.rowCount(), 4u);
    EXPECT_EQ(list.projectAtRow(0), nullptr);  // the header entry
    EXPECT_EQ(a->allProjectsRefs(), &list);

    // Removing the first and undoing puts it back at the top, under the header entry.
    list.removeProjects({a});
    endEvent();
    EXPECT_EQ(list.projectAtRow(1), b);
    ctx.undoManager().undo();
    EXPECT_EQ(list.projectAtRow(1), a);
    EXPECT_EQ(list.projects().size(), 3u);

    // Two new projects named A into a list that has A: A_1 and A_2, appended.
    IndexSet posted;
    ctx.notifications().observe<ProjectRootChangedNotification>(
        &posted, [&](const ProjectRootChangedNotification& n) { posted = n.indexSet; });
    auto x = make("A"), y = make("A");
    list.insertProjects({x, y});
    EXPECT_EQ(x->name(), "A_1");
    EXPECT_EQ(y->name(), "A_2");
    // The posted indexes are rows, not list positions: A, B and C fill rows 1 to 3, so the new
    // projects land on 4 and 5.
    EXPECT_EQ(posted, (IndexSet{4, 5}));
    // A, A_1 and A_2 are taken by now, which makes A_3 the first free name; Z is free and comes
    // back unchanged.
    EXPECT_EQ(list.newProjectNameByName("A"), "A_3");
    EXPECT_EQ(list.newProjectNameByName("Z"), "Z");
    EXPECT_TRUE(list.projectNameExists("A_1"));
    // Asked through a project, the check leaves out that project itself, so A_1 is no clash for x
    // although the list reports the name as taken.
    EXPECT_TRUE(x->projectNameExists("B"));
    EXPECT_FALSE(x->projectNameExists("A_1"));  // itself
}
