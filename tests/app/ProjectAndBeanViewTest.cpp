/*
 * Drives the project and Bean detail views as a user would, with edited fields, selections, button
 * tags and Edit menu commands, and checks the model, the view's rows and the alerts. Each fixture
 * puts a view on top of the inspector workspace, whose fake host holds the clipboard and plays the
 * modal editors from scripts. Edits made between two settle() calls share one undo group, so where
 * settle() or endEventGroup() is called decides what the next undo takes back. The last test
 * pastes unfitting texts into the inspector tables and expects no change, no undo step and no
 * alert.
 */
#include <gtest/gtest.h>

#include "ApiDetailViewController.h"
#include "BeanDetailViewController.h"
#include "InspectorFixtures.h"
#include "ProjectDetailViewController.h"
#include "json/JsonWriter.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// The workspace is the base class, so host and project exist before view is built from them, and
// the view is destroyed first.
struct ProjectView : InspectorWorkspace {
    ProjectDetailViewController view{host};
    ProjectView()
    {
        view.reloadProject(project);
        settle();
    }
};

// The properties go in and the history is cleared before the view loads the Bean, so a test starts
// with two rows and nothing to undo. "items" also carries the bean name "String", which lets a
// test see whether a copy keeps it.
struct BeanView : InspectorWorkspace {
    BeanDetailViewController view{host};
    BeanView()
    {
        bean->insertProperties({makeProperty("id", "Number"), makeProperty("items", "Array", "String")});
        settle();
        undo().removeAllActions();
        view.reloadBean(bean);
    }
    // Gives "field:type" for each property in the Bean's order, so one comparison covers names,
    // types and positions.
    std::vector<std::string> fieldNames() const
    {
        std::vector<std::string> out;
        for (const auto& p : bean->properties())
            out.push_back(p->fieldName().str() + ":" + p->fieldType().str());
        return out;
    }
};

}  // namespace

TEST(ProjectDetailView, PasteRulesOfTheCommonParameters)
{
    // Both are made as GET parameters, so pasting them into the POST table shows whether their
    // method is changed.
    const std::string copiedTwo = InspectorWorkspace::copyText(ParamList{makeParam("a", "1"), makeParam("lang", "de")});
    const std::string copiedFile = InspectorWorkspace::copyText(ParamList{makeParam("doc", "/d.pdf", true, "File")});
    using Pairs = std::vector<std::string>;
    // Both lists are expected in full for each case, so a paste that also touched the other table
    // would fail.
    const struct {
        const char* what;
        ProjectTable table;
        std::string text;
        Pairs get;
        Pairs post;
    } cases[] = {
        {"a known key takes the value, a new one is added",
         ProjectTable::GetParams,
         "a=1&b=2",
         {"a=1", "b=2"},
         {"a=</f.png>"}},
        {"a file datum with the key is passed over",
         ProjectTable::PostDatas,
         "a=1&b=2",
         {"a=0"},
         {"a=</f.png>", "a_1=1", "b=2"}},
        {"JSON members in key order, other values without value",
         ProjectTable::GetParams,
         R"({"name":"text","age":3,"tags":["x"]})",
         {"a=0", "age=3", "name=text", "tags="},
         {"a=</f.png>"}},
        {"copied GET parameters become POST data with unique names",
         ProjectTable::PostDatas,
         copiedTwo,
         {"a=0"},
         {"a=</f.png>", "a_1=1", "lang=de"}},
        {"a copied file parameter is no common parameter",
         ProjectTable::PostDatas,
         copiedFile,
         {"a=0"},
         {"a=</f.png>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectView w;
        // The flag picks the list: false is GET, true is POST. Each case thus starts with a text
        // parameter "a" in one table and a file parameter "a" in the other.
        w.project->insertParams({makeParam("a", "0")}, false);
        w.project->insertParams({makeParam("a", "/f.png", true, "File")}, true);
        w.settle();
        // Kept because the file case adds nothing and makes no step of its own; an unconditional
        // undo there would take back the setup instead.
        const std::size_t steps = w.undo().undoGroupCount();
        w.host.clipboard = c.text;
        EXPECT_TRUE(w.view.editCommand(EditCommand::Paste, c.table));
        // In the first case a goes from 0 to 1 in place and b is appended. In the second the POST
        // "a" is a file and keeps its path, so the text value comes in as a_1. In the JSON case
        // the keys arrive as age, name, tags, with 3 turned into text and the array left without a
        // value.
        EXPECT_EQ(w.pairs(w.project->commonGetParams()), c.get);
        EXPECT_EQ(w.pairs(w.project->commonPostDatas()), c.post);
        // Covers the rows copied from GET parameters as well, which have to change their method on
        // the way in.
        for (const auto& p : w.project->commonPostDatas())
            EXPECT_EQ(p->method(), "Post");
        EXPECT_EQ(w.view.rowCount(c.table), c.table == ProjectTable::GetParams ? c.get.size() : c.post.size());
        // One undo takes the whole paste back.
        w.settle();
        // Undoes only when the paste has added a group; either way the count and both lists must
        // end where they began.
        if (w.undo().undoGroupCount() > steps)
            w.undo().undo();
        EXPECT_EQ(w.undo().undoGroupCount(), steps);
        EXPECT_EQ(w.pairs(w.project->commonGetParams()), (Pairs{"a=0"}));
        EXPECT_EQ(w.pairs(w.project->commonPostDatas()), (Pairs{"a=</f.png>"}));
    }
}

TEST(ProjectDetailView, CommonParametersAreAddedEditedInProjectModeAndRemoved)
{
    ProjectView w;
    // Runs for both add buttons below. The script leaves the editor open, so the fake host closes
    // it afterwards, and that close commits the typed key and value.
    w.host.paramEditorScript = [&](ParamEditController& e) {
        EXPECT_TRUE(e.projectMode());
        EXPECT_EQ(e.layout(), ParamEditController::Layout::Get);  // both kinds use the GET window
        e.keyEditingEnded("lang");
        e.valueChanged("de");
    };
    w.view.editParamAction(ProjectDetailViewController::kAddGetParamTag);
    EXPECT_EQ(w.pairs(w.project->commonGetParams()), (std::vector<std::string>{"lang=de"}));
    // The added row is selected, so a following command would act on it.
    EXPECT_EQ(w.view.selectedRows(ProjectTable::GetParams), (IndexSet{0}));
    w.view.editParamAction(ProjectDetailViewController::kAddPostDataTag);
    EXPECT_EQ(w.pairs(w.project->commonPostDatas()), (std::vector<std::string>{"lang=de"}));

    // Copy and cut, then remove with the buttons; nothing selected removes nothing.
    w.view.selectionDidChange(ProjectTable::GetParams, {0});
    // The paste below brings back what this cut put on the clipboard. It returns as plain "lang",
    // with no suffix, because the cut has freed the name.
    w.view.editCommand(EditCommand::Cut, ProjectTable::GetParams);
    EXPECT_TRUE(w.project->commonGetParams().empty());
    w.view.editCommand(EditCommand::Paste, ProjectTable::GetParams);
    EXPECT_EQ(w.pairs(w.project->commonGetParams()), (std::vector<std::string>{"lang=de"}));
    w.view.selectionDidChange(ProjectTable::PostDatas, {});
    // With an empty selection the button must leave the row alone; the same button removes it once
    // row 0 is selected.
    w.view.editParamAction(ProjectDetailViewController::kRemovePostDataTag);
    EXPECT_EQ(w.project->commonPostDatas().size(), 1u);
    // Closes the group holding the additions, so the undo below brings back the removed row and
    // does not go on to undo its creation.
    w.settle();
    w.view.selectionDidChange(ProjectTable::PostDatas, {0});
    w.view.editParamAction(ProjectDetailViewController::kRemovePostDataTag);
    EXPECT_TRUE(w.project->commonPostDatas().empty());
    // Removal is undoable.
    w.settle();
    w.undo().undo();
    EXPECT_EQ(w.project->commonPostDatas().size(), 1u);
    // Tables other than the parameters take no Edit menu command.
    EXPECT_FALSE(w.view.editCommand(EditCommand::Delete, ProjectTable::Apis));
}

TEST(ProjectDetailView, FieldsPagesListsAndTheNameField)
{
    ProjectView w;
    // The title and the position of the button change together: "Project" at 158 before the press,
    // "Common" at 58 after it.
    EXPECT_EQ(w.view.currentTabIndex(), ProjectDetailViewController::kCommonPage);
    EXPECT_EQ(w.view.tabButtonTitle(), "Project");
    EXPECT_EQ(w.view.tabButtonX(), 158);
    w.view.tabAction();
    EXPECT_EQ(w.view.tabButtonTitle(), "Common");
    EXPECT_EQ(w.view.tabButtonX(), 58);

    // Both edits fall into one event group, so a single undo reaches the base URL even though the
    // website was edited after it.
    w.view.baseUrlEditingEnded("https://api.shop.test");
    w.view.websiteUrlEditingEnded("https://shop.test");
    EXPECT_EQ(w.project->baseUrl(), "https://api.shop.test");
    EXPECT_EQ(w.project->websiteUrl(), "https://shop.test");
    w.settle();
    w.undo().undo();
    EXPECT_EQ(w.project->baseUrl(), "https://shop.test");
    // The field shows the restored address although the test does not reload the project.
    EXPECT_EQ(w.view.baseUrlText(), "https://shop.test");

    // The Apis and Beans lists follow the project.
    EXPECT_EQ(w.names(w.view.rows(ProjectTable::Apis)), (std::vector<std::string>{"orders"}));
    // Added through the model behind the view's back, so the second row can only appear if the
    // view follows the project.
    auto more = std::make_shared<QEApi>();
    more->setName("users");
    w.project->insertApis({more});
    EXPECT_EQ(w.names(w.view.rows(ProjectTable::Apis)), (std::vector<std::string>{"orders", "users"}));
    EXPECT_EQ(ProjectDetailViewController::cellText(ProjectTable::Beans, *w.bean, 1), "Order");

    // An empty name is refused by the field; a taken one by the model, and the field shows the
    // old name again.
    BasicInfoView& info = w.view.basicInfoView();
    EXPECT_EQ(info.typeName(), "Project");
    // False means the field itself refused the text. The old name is shown again and the model is
    // not changed.
    EXPECT_FALSE(info.nameEditingEnded(""));
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0].message, "Name can not be empty!");
    EXPECT_EQ(w.host.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(info.nameText(), "Shop");
    auto other = std::make_shared<QEProject>();
    other->setName("Admin");
    // The second project has to be in the same list for "Admin" to count as taken.
    w.list.reloadProjects({w.project, other});
    // True although the name is refused: the result speaks for the field's own check, and the
    // clash is found later by the model. Callers have to look at the project's name to know
    // whether it changed.
    EXPECT_TRUE(info.nameEditingEnded("Admin"));
    EXPECT_EQ(w.project->name(), "Shop");
    EXPECT_EQ(info.nameText(), "Shop");
    // The field where the name was typed says why, with no navigator to announce it.
    ASSERT_EQ(w.host.alerts.size(), 2u);
    EXPECT_EQ(w.host.alerts[1].message, "Project name already exists!");
    EXPECT_TRUE(info.nameEditingEnded("Shop 2"));
    EXPECT_EQ(w.project->name(), "Shop 2");
}

TEST(BeanDetailView, PastingJsonMembersAndCopiedProperties)
{
    BeanView w;
    w.host.clipboard = R"({"id":7,"title":"Ann","tags":["a"],"price":9.5,"none":null})";
    w.view.editCommand(EditCommand::Paste, BeanTable::Properties);
    // id exists already and keeps its place and type. The array and the null make no property, and
    // the two others are added in key order, price before title, not in the order of the text.
    EXPECT_EQ(w.fieldNames(), (std::vector<std::string>{"id:Number", "items:Array", "price:Number", "title:String"}));
    EXPECT_EQ(w.view.rowCount(BeanTable::Properties), 4u);
    w.settle();
    w.undo().undo();  // one step
    EXPECT_EQ(w.fieldNames(), (std::vector<std::string>{"id:Number", "items:Array"}));

    // Copied properties whose names clash come in under unique ones, at the end.
    w.view.selectionDidChange(BeanTable::Properties, {0, 1});
    w.view.editCommand(EditCommand::Copy, BeanTable::Properties);
    // The copy must be recognisable as properties, since the paste below goes by what the
    // clipboard holds.
    EXPECT_EQ(QEClipboard::objectTypeForJsonString(w.host.clipboard), ClipboardKind::PropertyArray);
    w.view.editCommand(EditCommand::Paste, BeanTable::Properties);
    // Both names are taken by the very rows that were copied, so the copies become id_1 and
    // items_1 while the originals stay as they were.
    EXPECT_EQ(w.fieldNames(), (std::vector<std::string>{"id:Number", "items:Array", "id_1:Number", "items_1:Array"}));
    EXPECT_EQ(w.bean->properties()[3]->name(), "items_1");
    // A copy keeps its bean name, and its parent is the Bean it was pasted into.
    EXPECT_EQ(w.bean->properties()[3]->beanName().str(), "String");
    EXPECT_EQ(w.bean->properties()[3]->parentBean(), w.bean.get());

    // Cut and Delete on the property table; other kinds paste nothing.
    w.view.selectionDidChange(BeanTable::Properties, {2, 3});
    w.view.editCommand(EditCommand::Cut, BeanTable::Properties);
    EXPECT_EQ(w.fieldNames(), (std::vector<std::string>{"id:Number", "items:Array"}));
    // Key and value pairs fit the parameter tables but not this one, so the count stays at 2.
    w.host.clipboard = "a=1&b=2";
    w.view.editCommand(EditCommand::Paste, BeanTable::Properties);
    EXPECT_EQ(w.bean->properties().size(), 2u);
    EXPECT_FALSE(w.view.editCommand(EditCommand::Paste, BeanTable::ConnectedApis));
}

TEST(BeanDetailView, PropertiesAreAddedAndEditedInTheEditor)
{
    BeanView w;
    bool first = false;
    w.host.propertyEditorScript = [&](PropertyWindowController& e) {
        // Read inside the script, while the editor is open; once it has closed, propertyEditor()
        // gives null.
        first = e.firstEdit();
        // Ends the group that added the property, so the edits below form a step of their own.
        // That is why one undo later leaves the new row as "Variable:String" instead of removing
        // it.
        w.undo().endEventGroup();
        e.nameEditingEnded("total");
        e.keyEditingEnded("total");
        // Index 1 is the type Number, as the expected "total:Number" shows.
        e.typeSelected(1);
    };
    w.view.editAction(BeanDetailViewController::kAddPropertyTag);
    EXPECT_TRUE(first);
    EXPECT_EQ(w.view.propertyEditor(), nullptr);
    EXPECT_EQ(w.fieldNames(), (std::vector<std::string>{"id:Number", "items:Array", "total:Number"}));
    // The new property is the third row, so index 2 is selected after two existing ones.
    EXPECT_EQ(w.view.selectedRows(BeanTable::Properties), (IndexSet{2}));
    EXPECT_EQ(w.view.cellText(BeanTable::Properties, 2, 0), "total");
    w.settle();
    w.undo().undo();
    EXPECT_EQ(w.fieldNames(), (std::vector<std::string>{"id:Number", "items:Array", "Variable:String"}));

    // A double-click is no first edit; nothing selected opens nothing.
    w.host.propertyEditorScript = [&](PropertyWindowController& e) { first = e.firstEdit(); };
    w.view.selectionDidChange(BeanTable::Properties, {0});
    w.view.editPropertyAction(true);
    // first was still true from the run above, so false also proves that this editor was really
    // opened.
    EXPECT_FALSE(first);
    w.view.selectionDidChange(BeanTable::Properties, {});
    // editorsRun counts the modal editors the host was asked to run, so an unchanged number shows
    // that none opened for an empty selection.
    const int runs = w.host.editorsRun;
    w.view.editAction(BeanDetailViewController::kEditPropertyTag);
    w.view.editAction(BeanDetailViewController::kRemovePropertiesTag);
    EXPECT_EQ(w.host.editorsRun, runs);
    EXPECT_EQ(w.bean->properties().size(), 3u);
    w.view.selectionDidChange(BeanTable::Properties, {2});
    w.view.editAction(BeanDetailViewController::kRemovePropertiesTag);
    EXPECT_EQ(w.bean->properties().size(), 2u);
}

TEST(BeanDetailView, ConnectedApisAndTheClassName)
{
    // The part before the first slash is the Api and the rest is the level. Parts equal to the
    // Api's name are dropped from the level, so "a/x/a/y" gives x/y. A key without a slash serves
    // as both.
    const struct {
        const char* key;
        const char* api;
        const char* level;
    } rows[] = {
        {"GetUser/data/list", "GetUser", "data/list"},
        {"orders/_root_", "orders", "_root_"},
        {"plain", "plain", "plain"},
        {"a/x/a/y", "a", "x/y"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        const ConnectedApi row = BeanDetailViewController::connectedApiForMappingKey(r.key);
        EXPECT_EQ(row.apiName, r.api);
        EXPECT_EQ(row.level, r.level);
    }

    BeanView w;
    // The second argument is the class name, which ties both keys to the Bean "Order". The view
    // loaded the Bean before these were added and still has to list them.
    w.project->addMapping("orders/_root_", "Order");
    w.project->addMapping("orders/_root_/data", "Order");
    ASSERT_EQ(w.view.connectedApis().size(), 2u);
    EXPECT_EQ(w.view.cellText(BeanTable::ConnectedApis, 1, 1), "_root_/data");
    w.settle();
    w.view.selectionDidChange(BeanTable::ConnectedApis, {0});
    // Only the selected row goes: its key is the beginning of the other key, and the longer one
    // must survive.
    w.view.editAction(BeanDetailViewController::kRemoveConnectedApiTag);
    EXPECT_EQ(w.bean->mappings(), (std::vector<std::string>{"orders/_root_/data"}));
    EXPECT_EQ(w.view.connectedApis().size(), 1u);
    w.settle();
    // Brings back "orders/_root_", which the class name check further down looks up with at() and
    // would throw on if it were missing.
    w.undo().undo();
    EXPECT_EQ(w.view.connectedApis().size(), 2u);

    // The class name: an empty one is refused by the field, a taken one by the model.
    EXPECT_EQ(w.view.tabButtonTitle(), "Bean");
    EXPECT_EQ(w.view.beanNameText(), "Order");
    EXPECT_FALSE(w.view.beanNameEditingEnded(""));
    // The empty name is stopped by the field, and the text goes back to "Order".
    EXPECT_EQ(w.host.alerts.back().message, "Class name can not be empty!");
    EXPECT_EQ(w.view.beanNameText(), "Order");
    auto item = std::make_shared<QEBean>();
    item->setName("Item");
    item->setBeanName("Item");
    // Puts a second Bean into the same project, which makes the class name "Item" taken.
    w.project->insertBeans({item});
    // As with the project's name, the field lets the text through and returns true; the model then
    // keeps "Order" and the view shows it again.
    EXPECT_TRUE(w.view.beanNameEditingEnded("Item"));
    EXPECT_EQ(w.bean->beanName(), "Order");
    EXPECT_EQ(w.view.beanNameText(), "Order");
    EXPECT_EQ(w.host.alerts.back().message, "Class name already exists!");
    EXPECT_TRUE(w.view.beanNameEditingEnded("Purchase"));
    EXPECT_EQ(w.bean->beanName(), "Purchase");
    // The mapping follows the new class name.
    EXPECT_EQ(w.project->mapping().beanMapping().at("orders/_root_"), "Purchase");

    // The Bean goes away: the view lets go of it.
    w.view.reloadBean(nullptr);
    // With no Bean loaded the table is empty, and the add button has to do nothing: the old Bean
    // keeps its two properties.
    EXPECT_EQ(w.view.rowCount(BeanTable::Properties), 0u);
    w.view.editAction(BeanDetailViewController::kAddPropertyTag);
    EXPECT_EQ(w.bean->properties().size(), 2u);
}

// What does not fit a table is pasted nowhere and said nothing about.
TEST(InspectorPaste, KindsThatDoNotFitDoNothing)
{
    // Supplies the copied texts. They are plain strings and are complete before the loop builds a
    // workspace for each paste.
    InspectorWorkspace source;
    source.group()->insertParams({makeParam("a", "1")}, false);
    const std::string api = InspectorWorkspace::copyText(ApiList{source.api});
    const std::string bean = InspectorWorkspace::copyText(BeanList{source.bean});
    const std::string group = InspectorWorkspace::copyText(ParamGroupList{source.group()});
    const std::string property = InspectorWorkspace::copyText(PropertyList{makeProperty("p", "String")});
    const std::string param = InspectorWorkspace::copyText(ParamList{makeParam("k", "v")});
    // Valid JSON, but its elements are neither objects nor pairs, so it tries the step after
    // parsing.
    const std::string numbers = "[1,2]";
    // Each list leaves out what its table does take: copied parameters are missing from the GET
    // tables, groups from the Api groups and properties from the Bean. The names do work as well:
    // the code below picks the view and the table by them, so a renamed entry could run against
    // the wrong one.
    const struct {
        const char* what;
        std::vector<std::string> texts;
    } tables[] = {
        {"Api GET table", {api, bean, group, property, numbers, "no pairs here", "[]"}},
        {"Api results", {api, bean, group, property, param, numbers, "a=1"}},
        {"Api groups", {api, bean, property, param, numbers, R"({"a":1})", "a=1"}},
        {"project GET table", {api, bean, group, property, numbers, "[{\"x\":1}]"}},
        {"Bean properties", {api, bean, group, param, numbers, "a=1", "http://x.test/?a=1", "[{\"a\":1}]"}},
    };
    for (const auto& t : tables) {
        for (const auto& text : t.texts) {
            SCOPED_TRACE(std::string(t.what) + ": " + text.substr(0, 40));
            // A new workspace for each text, so a change made by one paste cannot hide in the
            // starting state of the next.
            InspectorWorkspace w;
            w.bean->insertProperties({makeProperty("id", "Number")});
            w.settle();
            w.undo().removeAllActions();
            // The whole project is compared as text, so a paste that landed in some other table
            // would show too.
            const std::string before = toJsonText(w.project->toDict()).value_or("");
            w.host.clipboard = text;
            const std::string what = t.what;
            // Tests the beginning of the name: "Api" leads to the Api view, "project" to the
            // project view, and what is left goes to the Bean view.
            if (what.rfind("Api", 0) == 0) {
                ApiDetailViewController view(w.host);
                view.reloadApi(w.api);
                // "Api groups" matches neither comparison and falls through to the parameter
                // groups.
                const ApiTable table = what == "Api GET table" ? ApiTable::GetParams
                                       : what == "Api results" ? ApiTable::Results
                                                               : ApiTable::ParamGroups;
                view.editCommand(EditCommand::Paste, table);
            } else if (what.rfind("project", 0) == 0) {
                ProjectDetailViewController view(w.host);
                view.reloadProject(w.project);
                view.editCommand(EditCommand::Paste, ProjectTable::GetParams);
            } else {
                BeanDetailViewController view(w.host);
                view.reloadBean(w.bean);
                view.editCommand(EditCommand::Paste, BeanTable::Properties);
            }
            EXPECT_EQ(toJsonText(w.project->toDict()).value_or(""), before);
            // Checked apart from the text, because a paste could leave the data equal and still
            // record an empty step.
            EXPECT_FALSE(w.undo().canUndo());
            EXPECT_TRUE(w.host.alerts.empty());
        }
    }
}
