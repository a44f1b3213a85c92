/*
 * Drives an ApiDetailViewController the way a window would, with a host that supplies a clipboard
 * string, scripted parameter editors and prepared alert answers. The tests act on the view and
 * then compare the model, the preview text, the selected rows and the undo stack, so a change in
 * one that fails to reach the others shows up. They call settle() before they start to count or
 * take back undo groups, which keeps the setup apart from the action under test. Two further paths
 * are covered with real parts around the view: a run against a local HTTP server, and a whole
 * window that routes commands to the view and takes its Api away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "ApiDetailViewController.h"
#include "InspectorFixtures.h"
#include "QEWindowController.h"
#include "TestHttpServer.h"
#include "json/JsonWriter.h"
#include "network/ApiRun.h"

using namespace vantor;
using namespace vantor::test;
using namespace std::chrono_literals;

namespace {

// A workspace with a view that already shows its Api. The host lives in the base, so it is built
// before the view that refers to it and destroyed after it.
struct ApiView : InspectorWorkspace {
    ApiDetailViewController view{host};
    std::vector<ApiDetailChange> changes;
    ApiView()
    {
        // Connected before the first reloadApi, so changes also holds whatever loading announces.
        // A test that cares about one later step clears the list first.
        view.changed().connect([this](const ApiDetailChange& c) { changes.push_back(c); });
        view.reloadApi(api);
        settle();
    }
    std::string preview() const { return view.preview().plainText(); }
    // Looks through everything recorded since the list was last cleared; how often a change came,
    // and in which order, does not matter.
    bool saw(ApiDetailChange::Kind kind, ApiTable table) const
    {
        return std::any_of(changes.begin(), changes.end(),
                           [&](const auto& c) { return c.kind == kind && c.table == table; });
    }
};

}  // namespace

// Typing and storing are two stages: urlEdited and pathEdited reach only the preview, while
// urlEditingEnded and pathEditingEnded write to the Api, post notifications and can be undone.
TEST(ApiDetailView, AddressFieldsPreviewWhileTypedAndStoreWhenEditingEnds)
{
    ApiView w;
    EXPECT_EQ(w.view.urlText(), "${PROJECT_BASEURL}/orders?");
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins with"
    // and anything else is npos. The project's base URL has taken the place of ${PROJECT_BASEURL}
    // here.
    EXPECT_EQ(w.preview().rfind("https://shop.test/orders?\n\nMethod: GET", 0), 0u) << w.preview();

    std::vector<std::string> posted;
    // The address of posted is the observer's key. The lambda refers to posted, which is destroyed
    // before w, so the observer has to be removed under the same key before the test ends.
    w.ctx.notifications().observe<ObjectValueChangedNotification>(
        &posted, [&](const auto& n) { posted.push_back(n.className); });
    w.view.urlEdited("https://other.test/v2/");
    EXPECT_EQ(w.preview().rfind("https://other.test/v2/\n", 0), 0u);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(w.api->url(), "${PROJECT_BASEURL}/orders?");  // not stored while typing
    EXPECT_FALSE(w.undo().canUndo());
    w.view.pathEdited("list?");
    EXPECT_EQ(w.preview().rfind("https://other.test/v2/list?\n", 0), 0u);
    // Another change meanwhile does not throw away what is being typed.
    w.project->setValue("https://shop2.test", "baseUrl");
    EXPECT_EQ(w.view.urlText(), "https://other.test/v2/");
    w.settle();

    w.view.urlEditingEnded("https://other.test/v2/");
    w.view.pathEditingEnded("list?");
    EXPECT_EQ(w.api->url(), "https://other.test/v2/");
    EXPECT_EQ(w.api->path(), "list?");
    EXPECT_TRUE(w.ctx.isModified());
    // The first entry comes from the base URL set directly on the project; the two others are the
    // url and the path, one notification for each stored field.
    EXPECT_EQ(posted, (std::vector<std::string>{"QEProject", "QEApi", "QEApi"}));
    w.ctx.notifications().removeObserver(&posted);
    w.settle();

    // One undo step takes both fields back, and the view follows.
    w.undo().undo();
    EXPECT_EQ(w.api->url(), "${PROJECT_BASEURL}/orders?");
    EXPECT_EQ(w.view.urlText(), "${PROJECT_BASEURL}/orders?");
    EXPECT_EQ(w.view.pathText(), "");
    EXPECT_EQ(w.preview().rfind("https://shop2.test/orders?\n", 0), 0u) << w.preview();

    // The basic-information panel edits the Api too.
    w.view.basicInfoView().remarkEditingEnded("Lists the orders");
    EXPECT_EQ(w.api->comment(), "Lists the orders");
    EXPECT_TRUE(w.view.basicInfoView().nameEditingEnded("orders_v2"));
    EXPECT_EQ(w.api->name(), "orders_v2");
}

// Each case prepares a fresh workspace and compares the complete preview text, so blank lines,
// indentation and the order of the sections all count.
TEST(ApiDetailView, PreviewShowsWhatARunSends)
{
    const struct {
        const char* what;
        std::function<void(InspectorWorkspace&)> setUp;
        const char* expected;
    } cases[] = {
        {"no url", [](InspectorWorkspace& w) { w.api->setUrl(""); }, "Please specify url first."},
        {"an empty base URL gives an empty address line",
         [](InspectorWorkspace& w) {
             // The url itself is not empty, only what its placeholder turns into. That is why the
             // text starts with a line break instead of the request to specify a url.
             w.project->setBaseUrl("");
             w.api->setUrl("${PROJECT_BASEURL}");
         },
         "\n\nMethod: GET\n\nPost datas:\n{\n}\n\nHeaders:\n"},
        {"group and common GET parameters, the group's value winning",
         [](InspectorWorkspace& w) {
             // "page" is in both lists: the group's 2 goes out and the project's 9 is dropped, so
             // only lang is added from the common parameters. The space in "a b" is sent as %20.
             w.group()->insertParams({makeParam("page", "2"), makeParam("q", "a b")}, false);
             w.project->insertParams({makeParam("page", "9"), makeParam("lang", "de")}, false);
         },
         "https://shop.test/orders?page=2&q=a%20b&lang=de\n\nMethod: GET\n\nPost datas:\n{\n}\n\nHeaders:\n"},
        {"a file makes a multipart body",
         [](InspectorWorkspace& w) {
             // One File parameter is enough to turn the body into multipart/form-data. Its path
             // stays out of the preview, which shows a fixed text in its place, and a value with a
             // space, such as 1 2, is put in quotes while d1 is not.
             w.group()->insertParams({makeParam("f", "/tmp/a.png", true, "File"), makeParam("v", "1 2", true)}, true);
             w.project->insertParams({makeParam("device", "d1", true)}, true);
         },
         "https://shop.test/orders?\n\nMethod: POST, multipart/form-data\n\nPost datas:\n{\n    device = d1;\n"
         "    f = \"File binary data\";\n    v = \"1 2\";\n}\n\nHeaders:\n"},
        {"common POST data stay home with a GET",
         [](InspectorWorkspace& w) { w.project->insertParams({makeParam("device", "d1", true)}, true); },
         "https://shop.test/orders?\n\nMethod: GET\n\nPost datas:\n{\n}\n"
         "The project's common POST data go out only with a group that has POST data.\n\nHeaders:\n"},
        {"headers as sent, and those left out",
         [](InspectorWorkspace& w) {
             // Three of the four headers stay behind, each for its own reason. X-A and x-a are one
             // name because case does not count, and the later one wins; X-Empty has no value;
             // Content-Type gives way to the one the form body sets.
             w.group()->insertParams({makeParam("v", "1", true)}, true);
             w.api->insertApiHeaders({makeHeader("X-A", "1"), makeHeader("X-Empty", ""), makeHeader("x-a", "2"),
                                      makeHeader("Content-Type", "text/plain")});
         },
         "https://shop.test/orders?\n\nMethod: POST, application/x-www-form-urlencoded\n\nPost datas:\n{\n    v = 1;\n}"
         "\n\nHeaders:\nx-a: 2\nX-Empty:  (not sent: no name or no value)\n"
         "X-A: 1 (not sent: replaced by a later header of the same name)\n"
         "Content-Type: text/plain (not sent: the form body sets its own Content-Type)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InspectorWorkspace w;
        // The setup runs before the view exists, so the preview comes from loading the Api and not
        // from following its changes.
        c.setUp(w);
        ApiDetailViewController view(w.host);
        view.reloadApi(w.api);
        EXPECT_EQ(view.preview().plainText(), c.expected);
        // Calling front() on an empty list is undefined, so the test has to stop here when there
        // are no runs.
        ASSERT_FALSE(view.preview().runs().empty());
        const TextRun& first = view.preview().runs().front();
        EXPECT_TRUE(first.bold);
        EXPECT_EQ(first.fontSize, 12);
        if (first.text.front() != '\n') {  // an empty address leaves no run of its own
            // Red marks the message shown when the url is empty, blue an address. The case with
            // the empty base URL never gets here, since its first run starts with the line break.
            EXPECT_EQ(first.color, (w.api->url()->empty() ? RgbColor{255, 0, 0} : RgbColor{0, 0, 255}));
        }
    }
}

// The script plays the user inside the parameter editor. It runs during editParamAction, so
// whatever it typed is already in the model when that call returns.
TEST(ApiDetailView, ParametersAreAddedEditedAndRemovedWithUndo)
{
    ApiView w;
    ParamEditController* opened = nullptr;
    w.host.paramEditorScript = [&](ParamEditController& editor) {
        // The pointer only proves that the script ran. The view lets go of the controller once the
        // editor closes, so it must not be followed after editParamAction.
        opened = &editor;
        // The editor's own window turn ends the event that added the parameter.
        w.undo().endEventGroup();
        EXPECT_EQ(editor.layout(), ParamEditController::Layout::Get);
        EXPECT_EQ(editor.keyText(), "Key");
        editor.keyEditingEnded("page");
        editor.valueChanged("2");
        // The preview follows the editor while it is open.
        EXPECT_NE(w.preview().find("orders?page=2\n"), std::string::npos) << w.preview();
    };
    w.view.editParamAction(ApiDetailViewController::kAddGetParamTag);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(w.view.paramEditController(), nullptr);  // released once its window closed
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"page=2"}));
    EXPECT_EQ(w.view.selectedRows(ApiTable::GetParams), (IndexSet{0}));
    EXPECT_TRUE(w.saw(ApiDetailChange::Kind::Rows, ApiTable::GetParams));
    w.settle();

    // The edit is one step, the addition another.
    w.undo().undo();
    // A new parameter starts out as Key=Value, so taking back the edit alone brings that pair
    // back. The second undo empties the table, and the two redos walk the same way forward to
    // page=2.
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"Key=Value"}));
    EXPECT_NE(w.preview().find("orders?Key=Value\n"), std::string::npos);
    w.undo().undo();
    EXPECT_TRUE(w.group()->getParams().empty());
    w.undo().redo();
    w.undo().redo();
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"page=2"}));

    // A POST datum opens the POST layout; removing takes the selected rows.
    w.host.paramEditorScript = [](ParamEditController& editor) {
        EXPECT_EQ(editor.layout(), ParamEditController::Layout::Post);
        editor.cancel();
    };
    w.view.editParamAction(ApiDetailViewController::kAddPostDataTag);
    // Cancelling the editor does not take back the addition: the datum was inserted before the
    // editor opened and stays with its starting values.
    EXPECT_EQ(w.pairs(w.group()->postDatas()), (std::vector<std::string>{"Key=Value"}));
    // Nobody sets the method here; it follows the group's content. One POST datum makes it POST,
    // and removing that datum below makes it GET again.
    EXPECT_NE(w.preview().find("Method: POST"), std::string::npos);
    w.view.selectionDidChange(ApiTable::PostDatas, {0});
    w.view.editParamAction(ApiDetailViewController::kRemovePostDataTag);
    EXPECT_TRUE(w.group()->postDatas().empty());
    EXPECT_NE(w.preview().find("Method: GET"), std::string::npos);

    // Editing with no row selected opens nothing.
    const int before = w.host.editorsRun;
    // Neither table has a row to edit now: the GET selection is cleared here and the only POST
    // datum was removed above. The number of editors run must therefore stay the same.
    w.view.selectionDidChange(ApiTable::GetParams, {});
    w.view.editGetParamAction();
    w.view.editPostDataAction();
    EXPECT_EQ(w.host.editorsRun, before);
}

// Each case fills the tables, pastes one text into one of them and compares both tables, so a
// parameter that lands in the wrong table is noticed too.
TEST(ApiDetailView, PasteRulesOfTheParameterTables)
{
    const std::string copiedFiles =
        InspectorWorkspace::copyText(ParamList{makeParam("doc", "/tmp/d.pdf", true, "File")});
    const std::string copiedMixed = InspectorWorkspace::copyText(
        ParamList{makeParam("doc", "/tmp/d.pdf", true, "File"), makeParam("a", "7", true)});
    // Builds by hand what copying one Bean would give, a JSON array with a single object, to show
    // that a known kind of the wrong type is refused by a parameter table.
    const std::string copiedBean = "[" + toJsonText(std::make_shared<QEBean>()->copyDict()).value_or("") + "]";
    using Pairs = std::vector<std::string>;
    // Some cases step by step. In "c=1&d=0&c=2" the second c updates the parameter the first one
    // made, giving c=2, d=0. In the JSON with t, o, n and s, the existing t keeps its place and
    // loses its old value, then n, o and s are added in key order. With photo taken by a file,
    // photo=1 comes in as photo_1. Of the two copied parameters the file stays out of GET, and a
    // becomes a_1 because a is taken.
    const struct {
        const char* what;
        ApiTable table;
        // Both lists are in the group before the view loads; an empty one is not inserted at all.
        ParamList getBefore;
        ParamList postBefore;
        std::string text;
        // The two expected lists describe the tables after the paste, as key=value, or key=<path>
        // for a file.
        Pairs get;
        Pairs post;
    } cases[] = {
        {"a query text adds its pairs in order", ApiTable::GetParams, {}, {}, "a=1&b=2", {"a=1", "b=2"}, {}},
        {"a known key only takes the value", ApiTable::GetParams, {makeParam("a", "0")}, {}, "a=3", {"a=3"}, {}},
        {"a key written twice is one parameter with the last value",
         ApiTable::GetParams,
         {},
         {},
         "c=1&d=0&c=2",
         {"c=2", "d=0"},
         {}},
        {"an address's query into POST data", ApiTable::PostDatas, {}, {}, "http://x.test/p?x=1", {}, {"x=1"}},
        {"JSON members in key order",
         ApiTable::GetParams,
         {},
         {},
         R"({"b":2,"a":"x","c":1.50})",
         {"a=x", "b=2", "c=1.5"},
         {}},
        {"JSON members without text or number get no value",
         ApiTable::GetParams,
         {makeParam("t", "old")},
         {},
         R"({"t":true,"o":{},"n":null,"s":"v"})",
         {"t=", "n=", "o=", "s=v"},
         {}},
        {"a file POST datum is passed over",
         ApiTable::PostDatas,
         {},
         {makeParam("photo", "/p.png", true, "File")},
         "photo=1",
         {},
         {"photo=</p.png>", "photo_1=1"}},
        {"copied files stay out of GET", ApiTable::GetParams, {}, {}, copiedFiles, {}, {}},
        {"copied files go into POST", ApiTable::PostDatas, {}, {}, copiedFiles, {}, {"doc=</tmp/d.pdf>"}},
        {"copied parameters get unique keys and the table's method",
         ApiTable::GetParams,
         {makeParam("a", "0")},
         {},
         copiedMixed,
         {"a=0", "a_1=7"},
         {}},
        {"a Bean is no parameter", ApiTable::GetParams, {}, {}, copiedBean, {}, {}},
        {"plain words are nothing", ApiTable::PostDatas, {}, {}, "hello", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InspectorWorkspace w;
        if (!c.getBefore.empty())
            w.group()->insertParams(c.getBefore, false);
        if (!c.postBefore.empty())
            w.group()->insertParams(c.postBefore, true);
        ApiDetailViewController view(w.host);
        view.reloadApi(w.api);
        // Ends the undo group of the parameters inserted above, so that steps covers the setup and
        // the paste starts a group of its own.
        w.settle();
        const std::size_t steps = w.undo().undoGroupCount();
        const Pairs getBefore = w.pairs(w.group()->getParams());
        const Pairs postBefore = w.pairs(w.group()->postDatas());

        w.host.clipboard = c.text;
        // True says that the table takes the command, not that something was added: "hello"
        // changes nothing and still gives true.
        EXPECT_TRUE(view.editCommand(EditCommand::Paste, c.table));
        EXPECT_EQ(w.pairs(w.group()->getParams()), c.get);
        EXPECT_EQ(w.pairs(w.group()->postDatas()), c.post);
        // The method follows the table that was pasted into. The copied "a" was made as a POST
        // datum and must come out as "Get" here.
        for (const auto& p : w.group()->getParams())
            EXPECT_EQ(p->method(), "Get");
        for (const auto& p : w.group()->postDatas())
            EXPECT_EQ(p->method(), "Post");
        // New parameters are named after their key.
        for (const auto& list : {w.group()->getParams(), w.group()->postDatas()})
            for (const auto& p : list)
                EXPECT_EQ(p->name(), p->paramKey());

        // One undo takes the whole paste back.
        w.settle();
        // A paste without effect must leave no undo group behind. Undo is then not called, as it
        // would take back the setup instead.
        const bool changed = c.get != getBefore || c.post != postBefore;
        EXPECT_EQ(w.undo().undoGroupCount(), steps + (changed ? 1 : 0));
        if (changed)
            w.undo().undo();
        EXPECT_EQ(w.pairs(w.group()->getParams()), getBefore);
        EXPECT_EQ(w.pairs(w.group()->postDatas()), postBefore);
    }
}

// The table passed with each command stands for the one that has the focus; the rows come from the
// selection reported before.
TEST(ApiDetailView, CopyCutAndDeleteOnTheFocusedTable)
{
    ApiView w;
    w.group()->insertParams({makeParam("a", "1"), makeParam("b", "2"), makeParam("c", "3")}, false);
    // The rows are named in reverse, c before a, yet the copied list has to begin with a.
    w.view.selectionDidChange(ApiTable::GetParams, {2, 0});
    EXPECT_TRUE(w.view.editCommand(EditCommand::Copy, ApiTable::GetParams));
    const auto copied = QEClipboard::objectsForJsonString<QEParam>(w.host.clipboard, ClipboardKind::ParamArray);
    ASSERT_EQ(copied.size(), 2u);  // in row order
    EXPECT_EQ(copied[0]->paramKey(), "a");
    EXPECT_EQ(copied[1]->paramKey(), "c");

    EXPECT_TRUE(w.view.editCommand(EditCommand::Cut, ApiTable::GetParams));
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"b=2"}));
    // One row is left after the cut, so a selection may be empty or end at row 0; an index of 1 or
    // more would point past the table.
    EXPECT_TRUE(w.view.selectedRows(ApiTable::GetParams).empty() ||
                w.view.selectedRows(ApiTable::GetParams).back() < 1);
    w.view.selectionDidChange(ApiTable::GetParams, {0});
    EXPECT_TRUE(w.view.editCommand(EditCommand::Delete, ApiTable::GetParams));
    EXPECT_TRUE(w.group()->getParams().empty());

    // Results and groups are copied but never cut or deleted from the Edit menu.
    w.view.selectionDidChange(ApiTable::ParamGroups, {0});
    // False means that the table does not take the command, unlike a paste that is taken and adds
    // nothing.
    EXPECT_FALSE(w.view.editCommand(EditCommand::Cut, ApiTable::ParamGroups));
    EXPECT_FALSE(w.view.editCommand(EditCommand::Delete, ApiTable::Results));
    EXPECT_EQ(w.api->paramGroups().size(), 1u);
    // Nothing selected copies an empty list.
    w.view.selectionDidChange(ApiTable::PostDatas, {});
    // The empty list replaces what the cut had put on the clipboard, so a paste afterwards cannot
    // bring back older parameters.
    w.view.editCommand(EditCommand::Copy, ApiTable::PostDatas);
    EXPECT_EQ(w.host.clipboard, "[]");
}

// Follows the result list as it grows by pasting and shrinks by removing, and checks after the
// steps that the Api's selected result and the view's selected row still agree.
TEST(ApiDetailView, ResultsArePastedSelectedAndRemoved)
{
    ApiView w;
    // JSON from elsewhere becomes a local result, selected for the mapping view.
    w.host.clipboard = R"({"id":1,"name":"Ann"})";
    w.view.editCommand(EditCommand::Paste, ApiTable::Results);
    ASSERT_EQ(w.api->results().size(), 1u);
    auto offline = w.api->results()[0];
    EXPECT_EQ(offline->name(), "Offline Result");
    EXPECT_EQ(offline->responseStatus(), "Offline Result");
    EXPECT_EQ(offline->processString(), "N/A");
    EXPECT_EQ(offline->groupName(), "N/A");
    EXPECT_TRUE(offline->isLocal());
    // The response keeps the pasted text character for character; it is not parsed and written
    // again.
    EXPECT_EQ(offline->responseJsonString(), w.host.clipboard);
    EXPECT_EQ(w.api->selectedResult(), offline);
    EXPECT_EQ(w.view.selectedRows(ApiTable::Results), (IndexSet{0}));

    w.host.clipboard = R"([{"id":2}])";
    w.view.editCommand(EditCommand::Paste, ApiTable::Results);
    // The second pasted result finds its name taken and gets _1. An array of objects is accepted
    // just as a single object is.
    EXPECT_EQ(w.names(w.view.rows(ApiTable::Results)),
              (std::vector<std::string>{"Offline Result", "Offline Result_1"}));
    EXPECT_EQ(w.api->selectedResult(), w.api->results()[1]);
    // The selected position is stored as text, counted from zero, so the second row is "1".
    EXPECT_EQ(w.api->lastSelectedResultIndex(), "1");

    w.host.clipboard = "[1,2,3]";  // no kind: nothing
    w.view.editCommand(EditCommand::Paste, ApiTable::Results);
    EXPECT_EQ(w.api->results().size(), 2u);

    // A copied result comes in under a free name and is selected.
    w.view.selectionDidChange(ApiTable::Results, {0});
    EXPECT_EQ(w.api->selectedResult(), offline);
    w.view.editCommand(EditCommand::Copy, ApiTable::Results);
    w.view.editCommand(EditCommand::Paste, ApiTable::Results);
    // Copying row 0 offers the name "Offline Result" again. That and _1 are taken, so the copy
    // becomes _2, and the row selected is the new one, not the one copied.
    EXPECT_EQ(w.names(w.view.rows(ApiTable::Results)),
              (std::vector<std::string>{"Offline Result", "Offline Result_1", "Offline Result_2"}));
    EXPECT_EQ(w.view.selectedRows(ApiTable::Results), (IndexSet{2}));

    // Removing asks first; "No" keeps the result.
    w.host.alertAnswers = {1};
    w.view.removeResultAction();
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0].message, "Are you sure to delete the result?");
    EXPECT_EQ(w.host.alerts[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(w.host.alerts[0].defaultButton, 0);
    EXPECT_EQ(w.host.alerts[0].cancelButton, 1);
    EXPECT_EQ(w.api->results().size(), 3u);
    w.view.removeResultAction();  // the default: Yes
    EXPECT_EQ(w.api->results().size(), 2u);
    EXPECT_EQ(w.api->selectedResult(), w.api->results()[0]);  // the first row takes over

    // Removing the last one leaves no selected result and the index "0".
    w.api->removeResults({w.api->results()[1]});
    w.view.selectionDidChange(ApiTable::Results, {0});
    w.view.removeResultAction();
    EXPECT_TRUE(w.api->results().empty());
    EXPECT_EQ(w.api->selectedResult(), nullptr);
    EXPECT_EQ(w.api->lastSelectedResultIndex(), "0");
    EXPECT_FALSE(w.view.canRemoveResult());
    const std::size_t alerts = w.host.alerts.size();
    w.view.removeResultAction();  // nothing selected: nothing asked
    EXPECT_EQ(w.host.alerts.size(), alerts);
}

// The tables and the preview show the selected group, so each step that adds, chooses or removes a
// group is also checked through what they display.
TEST(ApiDetailView, ParameterGroupsAreAddedDuplicatedRemovedAndPasted)
{
    ApiView w;
    w.group()->insertParams({makeParam("a", "1")}, false);
    EXPECT_TRUE(w.view.dupSelectedGroupChecked());  // a new Api duplicates
    w.view.addParamGroupAction();
    ASSERT_EQ(w.api->paramGroups().size(), 2u);
    auto copy = w.api->paramGroups()[1];
    // The duplicate takes over the parameters of the group but not its name, and it becomes the
    // selected group at once.
    EXPECT_EQ(copy->name(), "Group_1");
    EXPECT_EQ(w.pairs(copy->getParams()), (std::vector<std::string>{"a=1"}));
    EXPECT_EQ(w.api->selectedParamGroup(), copy);
    EXPECT_EQ(w.view.selectedRows(ApiTable::ParamGroups), (IndexSet{1}));
    EXPECT_EQ(w.api->lastSelectedParamGroup(), "1");

    // Unchecked: an empty group. The check box is no undo step, but it is saved.
    w.settle();
    // Counted after settle(), so the group added above is already included and a difference could
    // come only from the check box.
    const std::size_t steps = w.undo().undoGroupCount();
    w.view.checkAction(ApiDetailViewController::kDupSelectedGroupTag, false);
    // The flag is kept as the text "0" or "1", not as a boolean.
    EXPECT_EQ(w.api->dupSelectedGroup(), "0");
    w.settle();
    EXPECT_EQ(w.undo().undoGroupCount(), steps);
    w.view.checkAction(ApiDetailViewController::kDupSelectedGroupTag, false);
    EXPECT_TRUE(w.ctx.isModified());
    w.view.addParamGroupAction();
    EXPECT_EQ(w.names(w.view.rows(ApiTable::ParamGroups)), (std::vector<std::string>{"Group", "Group_1", "Group_2"}));
    EXPECT_EQ(w.view.rowCount(ApiTable::GetParams), 0u);  // the tables show the new, empty group
    EXPECT_EQ(w.preview().rfind("https://shop.test/orders?\n", 0), 0u);

    // Choosing a group shows its parameters and sends them.
    w.view.selectionDidChange(ApiTable::ParamGroups, {0});
    EXPECT_EQ(w.api->selectedParamGroup(), w.api->paramGroups()[0]);
    EXPECT_EQ(w.view.rowCount(ApiTable::GetParams), 1u);
    EXPECT_EQ(w.preview().rfind("https://shop.test/orders?a=1\n", 0), 0u);

    // Removing takes the selected group; the first one is selected afterwards.
    w.view.selectionDidChange(ApiTable::ParamGroups, {2});
    // Row 2 is Group_2. The selection goes to the first group afterwards, not to the neighbour
    // Group_1.
    w.view.removeParamGroupAction();
    EXPECT_EQ(w.names(w.view.rows(ApiTable::ParamGroups)), (std::vector<std::string>{"Group", "Group_1"}));
    EXPECT_EQ(w.api->selectedParamGroup(), w.api->paramGroups()[0]);
    EXPECT_EQ(w.view.selectedRows(ApiTable::ParamGroups), (IndexSet{0}));

    // A copied group comes in under a free name.
    w.view.editCommand(EditCommand::Copy, ApiTable::ParamGroups);
    w.view.editCommand(EditCommand::Paste, ApiTable::ParamGroups);
    // Group_2 was removed above, so the name is free again and the pasted copy of "Group" takes
    // it.
    EXPECT_EQ(w.names(w.view.rows(ApiTable::ParamGroups)), (std::vector<std::string>{"Group", "Group_1", "Group_2"}));

    // The last group stays.
    w.api->removeParamGroups({w.api->paramGroups()[1], w.api->paramGroups()[2]});
    EXPECT_FALSE(w.view.canRemoveParamGroup());
    // With a single group left the action does nothing, so a caller that did not ask
    // canRemoveParamGroup() first does no harm.
    w.view.removeParamGroupAction();
    EXPECT_EQ(w.api->paramGroups().size(), 1u);
}

TEST(ApiDetailView, PagesAndCheckBoxes)
{
    ApiView w;
    EXPECT_EQ(w.view.currentTabIndex(), ApiDetailViewController::kApiPage);
    // A tab button carries the name of the page it leads to, not of the page shown: "Common" while
    // the Api page is open, "Api" after the switch. The bottom button works the same way.
    EXPECT_EQ(w.view.tabButtonTitle(), "Common");
    w.view.tabAction();
    EXPECT_EQ(w.view.currentTabIndex(), ApiDetailViewController::kCommonPage);
    EXPECT_EQ(w.view.tabButtonTitle(), "Api");
    EXPECT_EQ(w.view.bottomTabButtonTitle(), "Param Groups");
    w.view.bottomTabAction();
    EXPECT_EQ(w.view.bottomTabButtonTitle(), "Results");
    EXPECT_EQ(w.view.currentBottomTabIndex(), ApiDetailViewController::kGroupsPage);

    std::size_t notified = 0;
    w.ctx.notifications().observe<ObjectValueChangedNotification>(&notified, [&](const auto&) { ++notified; });
    // This option is written to the Api quietly, with no notification and no undo step, so
    // observers of changed values do not hear of it.
    w.view.checkAction(ApiDetailViewController::kAutoCreateResultTag, true);
    EXPECT_EQ(w.api->autoCreateNewResult(), "1");
    EXPECT_TRUE(w.view.autoCreateResultChecked());
    EXPECT_EQ(notified, 0u);
    EXPECT_FALSE(w.undo().canUndo());
    w.ctx.notifications().removeObserver(&notified);
}

TEST(ApiDetailView, ARunsFinishRefreshesTheView)
{
    TestHttpServer server;
    ApiView w;
    // The pause keeps the response back for 200 ms, so the checks right after start() see a run
    // that is still going.
    server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        server.pause(200ms);
        res.set_content(R"({"ok":true})", "application/json");
    });
    w.api->setUrl(server.url("/slow"));
    // With this on, each run below records a result of its own: one row after the first run, two
    // after the second.
    w.api->setAutoCreateNewResult("1");
    w.view.reloadApi(w.api);
    w.changes.clear();

    ASSERT_TRUE(ApiRun::of(*w.api).start());
    EXPECT_FALSE(w.view.resultsEnabled());
    // Nothing is recorded before the response is there.
    EXPECT_TRUE(w.api->results().empty());
    // Cleared again after the start, so the Rows and Selection changes found below can come only
    // from the end of the run.
    w.changes.clear();

    // The finish is delivered through the run loop, which has to be turned here; the ten seconds
    // only limit how long a stuck run can hold up the test.
    ASSERT_TRUE(w.ctx.runLoop()->runUntil([&] { return w.api->status() != QEApi::kRunning; }, 10s));
    EXPECT_TRUE(w.view.resultsEnabled());
    EXPECT_TRUE(w.saw(ApiDetailChange::Kind::Rows, ApiTable::Results));
    EXPECT_TRUE(w.saw(ApiDetailChange::Kind::Selection, ApiTable::Results));
    EXPECT_EQ(w.view.selectedRows(ApiTable::Results), (IndexSet{0}));
    // Column 3 of the results table holds the response status.
    EXPECT_EQ(ApiDetailViewController::cellText(ApiTable::Results, *w.api->results()[0], 3), "200 OK");

    // A second run adds a result, which the view selects when it finishes; no other result can
    // be chosen while the run is on.
    ASSERT_TRUE(ApiRun::of(*w.api).start());
    // The attempt to clear the selection is ignored while the run is on, so the first result stays
    // selected until the finish moves the selection to the new row.
    w.view.selectionDidChange(ApiTable::Results, {});
    EXPECT_EQ(w.api->selectedResult(), w.api->results()[0]);
    ASSERT_TRUE(w.ctx.runLoop()->runUntil([&] { return w.api->status() != QEApi::kRunning; }, 10s));
    EXPECT_EQ(w.view.rowCount(ApiTable::Results), 2u);
    EXPECT_EQ(w.view.selectedRows(ApiTable::Results), (IndexSet{1}));
}

// Here the window creates the view, so a plain workspace is used and the view is reached by
// choosing the Api in the project panel.
TEST(ApiDetailView, TheWindowRoutesTheEditMenuAndLetsGoOfARemovedApi)
{
    InspectorWorkspace ws;
    QEWindowController window(ws.host);
    window.projects().reloadProjects({ws.project});
    window.windowDidLoad(std::nullopt);
    auto& nav = window.projectPanelController();
    nav.itemExpansionChanged(ws.project, true);
    nav.itemExpansionChanged(ws.project->apis(), true);
    nav.selectionProposed({ws.api}, ws.api);
    // The pointer is used again after the Api has been deleted. The window keeps the controller,
    // which then only has no Api.
    ApiDetailViewController* view = window.apiDetailController();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->api(), ws.api);

    // Paste with the GET table focused lands there; with another view's table, nowhere.
    ws.host.clipboard = "a=1";
    EXPECT_TRUE(window.editCommand(EditCommand::Paste, ApiTable::GetParams));
    EXPECT_EQ(ws.pairs(ws.group()->getParams()), (std::vector<std::string>{"a=1"}));
    // A Bean's table belongs to another view and an empty responder to none; both are refused, and
    // the count below shows that nothing was added to the Api.
    EXPECT_FALSE(window.editCommand(EditCommand::Paste, BeanTable::Properties));
    EXPECT_FALSE(window.editCommand(EditCommand::Paste, InspectorResponder{}));
    EXPECT_EQ(ws.group()->getParams().size(), 1u);

    // Copy as cURL puts the command on the clipboard.
    ASSERT_TRUE(window.canCopyAsCurl());
    window.copyAsCurl();
    // The command is spread over several lines with the address quoted on its own line, and it
    // already includes the parameter pasted above.
    EXPECT_NE(ws.host.clipboard.find("\n  --url 'https://shop.test/orders?a=1' \\\n"), std::string::npos)
        << ws.host.clipboard;

    // The Api goes while its view is open: the view lets go of it and does nothing more.
    nav.deleteSelection();  // answered Yes
    EXPECT_EQ(window.detailView(), DetailView::None);
    EXPECT_EQ(view->api(), nullptr);
    EXPECT_FALSE(window.canCopyAsCurl());
    EXPECT_EQ(view->rowCount(ApiTable::GetParams), 0u);
    // The workspace still holds the removed Api, so the counts below can prove that these actions
    // no longer reach it through the view.
    view->editParamAction(ApiDetailViewController::kAddGetParamTag);
    view->addParamGroupAction();
    EXPECT_EQ(ws.api->paramGroups().size(), 1u);
    EXPECT_EQ(ws.group()->getParams().size(), 1u);

    // The same for a Bean and a project.
    auto other = std::make_shared<QEBean>();
    other->setName("Other");
    other->setBeanName("Other");
    ws.project->insertBeans({other});
    nav.itemExpansionChanged(ws.project->beans(), true);
    nav.selectionProposed({other}, other);
    ASSERT_NE(window.beanDetailController(), nullptr);
    // The window switched from no view to the Bean's view just by the selection; deleting the Bean
    // then empties that controller in the same way as the Api's.
    EXPECT_EQ(window.beanDetailController()->bean(), other);
    nav.deleteSelection();
    EXPECT_EQ(window.detailView(), DetailView::None);
    EXPECT_EQ(window.beanDetailController()->bean(), nullptr);

    // A project shows the project view; Copy as cURL is for Apis.
    nav.selectionProposed({ws.project}, ws.project);
    EXPECT_EQ(window.detailView(), DetailView::Project);
    ASSERT_NE(window.projectDetailController(), nullptr);
    EXPECT_EQ(window.projectDetailController()->project(), ws.project);
    // The command depends on what is selected now, not on the Api that was shown earlier.
    EXPECT_FALSE(window.canCopyAsCurl());
}
