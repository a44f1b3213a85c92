/*
 * Drives the parameter, header and property editors through the calls a window would make, then
 * checks the model, the alerts the host collected and the undo stack. Edits reach the model while
 * the editor is still open. Closing commits the session as one undo step, with clashing names made
 * unique, and cancelling puts the old state back. The workspaces build the data and empty the undo
 * stack first, so undo checks start from nothing. settle() has to run between a finished session
 * and a look at the undo stack.
 */
#include <gtest/gtest.h>

#include "ApiDetailViewController.h"
#include "BeanDetailViewController.h"
#include "InspectorFixtures.h"
#include "ProjectDetailViewController.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// One object stands in for the three delegates and counts the finished callbacks. The counts show
// that a session is announced once, even when cancel() is followed by windowShouldClose().
struct Recorder : ParamEditDelegate, HeaderEditDelegate, PropertyEditDelegate {
    int params = 0, headers = 0, properties = 0;
    void paramEditDidFinished(ParamEditController&) override { ++params; }
    void headerEditDidFinished(HeaderEditorWindowController&) override { ++headers; }
    void propertyEditDidFinished(PropertyWindowController&) override { ++properties; }
};

// The Api "orders" with the GET parameters page and sort, and a POST file upload.
struct ParamWorkspace : InspectorWorkspace {
    Recorder delegate;
    ParamWorkspace()
    {
        // The last argument picks the list: false fills the GET parameters, true the POST data. So
        // page and sort are get(0) and get(1), and photo is postDatas().at(0).
        group()->insertParams({makeParam("page", "1"), makeParam("sort", "asc")}, false);
        group()->insertParams({makeParam("photo", "/tmp/p.png", true, "File")}, true);
        // Settle first, then clear: the inserts above must be gone from the undo stack, or
        // canUndo() would be true before a test has edited anything.
        settle();
        undo().removeAllActions();
    }
    std::shared_ptr<QEParam> get(std::size_t i) { return group()->getParams().at(i); }
    // The editor is given the address of this workspace's delegate, so it must not outlive the
    // workspace. The tests declare it after w, and it is therefore destroyed first.
    std::unique_ptr<ParamEditController> editor(const std::shared_ptr<QEParam>& param)
    {
        auto e = std::make_unique<ParamEditController>(host, ParamEditController::Layout::Get);
        e->setPEditDelegate(&delegate);
        e->reloadParam(param);
        return e;
    }
};

}  // namespace

TEST(ParamEditor, FieldsReachTheParameterAndARefusedNameOrKeyIsAnnounced)
{
    ParamWorkspace w;
    auto page = w.get(0);
    auto e = w.editor(page);
    EXPECT_EQ(e->nameText(), "page");
    EXPECT_EQ(e->valueText(), "1");
    EXPECT_TRUE(e->valueEditable());
    EXPECT_FALSE(e->browseEnabled());

    e->valueChanged("2");
    EXPECT_EQ(page->paramValue(), "2");  // at once: the preview follows
    // A sibling's key or name is refused with the alert and the field shows the old text.
    e->keyEditingEnded("sort");
    // ASSERT rather than EXPECT, since the next lines index into the list and would read past its
    // end if no alert had come.
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0].message, "Param key already exists!");
    EXPECT_EQ(w.host.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(e->keyText(), "page");
    EXPECT_EQ(page->paramKey(), "page");
    e->nameEditingEnded("sort");
    ASSERT_EQ(w.host.alerts.size(), 2u);
    EXPECT_EQ(w.host.alerts[1].message, "Param name already exists!");
    EXPECT_EQ(e->nameText(), "page");
    // A free key passes without an alert and is stored. The name stays "page", so from here on key
    // and name differ.
    e->keyEditingEnded("p");
    EXPECT_EQ(page->paramKey(), "p");
    // Nothing of the session is its own undo step while the editor is open.
    EXPECT_FALSE(w.undo().canUndo());

    EXPECT_TRUE(e->windowShouldClose());
    // The delegate hears of the end once, from windowShouldClose(); the refused and accepted edits
    // before it did not count as an end.
    EXPECT_EQ(w.delegate.params, 1);
    EXPECT_FALSE(e->isOpen());
    w.settle();
    // The committed edit is one step: back to page=1, and forward again.
    w.undo().undo();
    // A single undo takes back both the value (2 to 1) and the key (p to page). Were they separate
    // steps, this would read p=1 or page=2.
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"page=1", "sort=asc"}));
    w.undo().redo();
    // The pair is built from the key, not the name: the name is still "page" here, yet the text is
    // p=2.
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"p=2", "sort=asc"}));
    // Undo steps are recorded again after the editor.
    w.group()->insertParams({makeParam("x", "1")}, false);
    w.settle();
    // Two steps: the editor session brought back by redo, and the insert just made.
    EXPECT_EQ(w.undo().undoGroupCount(), 2u);
}

TEST(ParamEditor, ClosingMakesNameAndKeyUniqueAmongTheSiblings)
{
    // Each row holds the texts typed before closing and those expected after it. In the first,
    // page is renamed to sort; the sibling sort already has that text, so the parameter ends as
    // sort_1.
    const struct {
        const char* what;
        bool projectMode;
        std::string name, key;
        std::string expectedName, expectedKey;
    } cases[] = {
        {"a clash gets the next free suffix", false, "sort", "sort", "sort_1", "sort_1"},
        {"the parameter itself is no clash", false, "page", "page", "page", "page"},
        {"free texts stay", false, "Page Number", "pg", "Page Number", "pg"},
        {"in project mode the project's list counts", true, "lang", "lang", "lang_1", "lang_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new workspace for each case, because closing renames the parameter and would change
        // the siblings for the next row.
        ParamWorkspace w;
        // The project's own list has a "page" too. Outside project mode it must not count: in the
        // second case the group's page keeps its name and does not become page_1.
        w.project->insertParams({makeParam("lang", "de"), makeParam("page", "9")}, false);
        // In project mode the edited parameter is the project's page=9, whose sibling is lang. The
        // group has no lang, so the expected lang_1 can only come from comparing with the
        // project's list.
        auto param = c.projectMode ? w.project->commonGetParams().at(1) : w.get(0);
        auto e = std::make_unique<ParamEditController>(w.host, ParamEditController::Layout::Get);
        e->setProject(w.project);
        e->setProjectMode(c.projectMode);
        e->reloadParam(param);
        // What the fields hold when the window closes (typed, not yet ended).
        e->nameTyped(c.name);
        e->keyTyped(c.key);
        // Closing settles a clash by adding a suffix, unlike nameEditingEnded() and
        // keyEditingEnded(), which refuse the text with an alert. No delegate is set here, so
        // closing must work without one.
        e->windowShouldClose();
        EXPECT_EQ(param->name(), c.expectedName);
        EXPECT_EQ(param->paramKey(), c.expectedKey);
    }
}

TEST(ParamEditor, TheTypeDecidesBetweenValueAndFile)
{
    ParamWorkspace w;
    auto photo = w.group()->postDatas().at(0);
    auto e = std::make_unique<ParamEditController>(w.host, ParamEditController::Layout::Post);
    e->reloadParam(photo);
    // makeParam() gave photo the type "File", and the editor has to derive the combo index from
    // that text when it loads the parameter.
    EXPECT_EQ(e->typeIndex(), ParamEditController::kFileTypeIndex);
    EXPECT_FALSE(e->valueEditable());
    EXPECT_TRUE(e->browseEnabled());

    // Browse stores the chosen file; cancelling the chooser keeps the old one.
    w.host.fileAnswers = {std::nullopt, std::string("/tmp/q.jpg")};
    e->browserFileAction();
    EXPECT_EQ(photo->filename(), "/tmp/p.png");
    e->browserFileAction();
    EXPECT_EQ(photo->filename(), "/tmp/q.jpg");
    EXPECT_EQ(e->fileText(), "/tmp/q.jpg");

    // Leaving the file type empties the file; coming back empties the value.
    e->comboBoxSelectionDidChange(0);
    EXPECT_EQ(photo->filename(), "");
    EXPECT_EQ(photo->paramType(), "String");
    EXPECT_TRUE(e->valueEditable());
    EXPECT_FALSE(e->browseEnabled());
    e->valueChanged("text");
    EXPECT_EQ(photo->paramValue(), "text");
    e->comboBoxSelectionDidChange(ParamEditController::kFileTypeIndex);
    EXPECT_EQ(photo->paramValue(), "");
    EXPECT_EQ(e->valueText(), "");
    EXPECT_FALSE(e->valueEditable());
    // The guard sits in valueChanged() itself: even a call that bypasses the disabled field must
    // leave the value empty while the type is File.
    e->valueChanged("ignored while a file is chosen");
    EXPECT_EQ(photo->paramValue(), "");
    // Index 2 is Number in this combo. The property editor orders its types differently and has
    // Number at 1.
    e->comboBoxSelectionDidChange(2);
    EXPECT_EQ(e->typeText(), "Number");
    e->windowShouldClose();
    EXPECT_EQ(photo->paramType(), "Number");
}

TEST(ParamEditor, CancelPutsTheParameterBack)
{
    ParamWorkspace w;
    auto page = w.get(0);
    // The counter's address doubles as the observer's identity, for observe() here and for
    // removeObserver() at the end.
    std::size_t announced = 0;
    w.ctx.notifications().observe<ObjectValueChangedNotification>(&announced, [&](const auto&) { ++announced; });
    auto e = w.editor(page);
    // Value, key, type and comment are all changed, so that cancel has to restore each of them and
    // not just the text fields.
    e->valueChanged("99");
    e->keyEditingEnded("pg");
    e->comboBoxSelectionDidChange(2);
    e->commentChanged("changed");
    // Taken just before cancel(), so the later comparison counts the notifications of the cancel
    // alone and not those of the edits.
    const std::size_t during = announced;
    e->cancel();
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"page=1", "sort=asc"}));
    EXPECT_EQ(page->paramType(), "String");
    EXPECT_EQ(page->comment(), "");
    EXPECT_GT(announced, during);  // the preview redraws the old request
    // Cancelling ends the session as well, so the delegate is told just as it is after a commit.
    EXPECT_EQ(w.delegate.params, 1);
    w.settle();
    EXPECT_FALSE(w.undo().canUndo());
    // A closed editor changes nothing more.
    e->valueChanged("100");
    EXPECT_EQ(page->paramValue(), "1");
    // Closing after a cancel is allowed and answers true, but must not announce the end a second
    // time: the count stays 1.
    EXPECT_TRUE(e->windowShouldClose());
    EXPECT_EQ(w.delegate.params, 1);
    // The observer writes to a local that dies before w does. Without the removal, a notification
    // sent while w is torn down could write to a dead variable.
    w.ctx.notifications().removeObserver(&announced);
}

TEST(HeaderEditor, AddEditRemoveCommitAsOneStepOrCancel)
{
    InspectorWorkspace w;
    w.api->insertApiHeaders({makeHeader("Accept", "application/json")});
    ApiDetailViewController view(w.host);
    view.reloadApi(w.api);
    w.settle();

    // The script runs inside view.editHeaders(), in place of the user, and the session ends when
    // it returns. An ASSERT in it leaves the lambda and not the test, which is why the outcome is
    // checked again after editHeaders().
    w.host.headerEditorScript = [&](HeaderEditorWindowController& e) {
        std::vector<HeaderEditorChange::Kind> kinds;
        // Listens just for the add. kinds is local to the script, so the connection is cut below
        // before later changes, such as those on closing, could reach a dead vector.
        const auto connection = e.changed().connect([&](const HeaderEditorChange& c) { kinds.push_back(c.kind); });
        e.addHeaderAction();
        ASSERT_EQ(e.headers().size(), 2u);
        // A new header starts with placeholder texts, is selected and has its row opened for
        // editing, so the user can type over it directly.
        EXPECT_EQ(e.headers()[1]->headerKey(), "Key");
        EXPECT_EQ(e.headers()[1]->headerValue(), "Value");
        EXPECT_EQ(e.selectedRow(), std::optional<std::size_t>(1));
        EXPECT_EQ(e.editRow(), std::optional<std::size_t>(1));
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), HeaderEditorChange::Kind::EditCell), kinds.end());
        e.changed().disconnect(connection);
        e.setCellText(1, HeaderEditorWindowController::Column::Key, "X-Token");
        e.setCellText(1, HeaderEditorWindowController::Column::Value, "abc");
        // The preview follows while the editor is open.
        EXPECT_NE(view.preview().plainText().find("X-Token: abc\n"), std::string::npos);
        // Adding left row 1 selected. Without moving to row 0, the removal would hit the new
        // X-Token header instead of Accept.
        e.selectRow(0);
        e.removeHeaderAction();
        EXPECT_EQ(e.headers().size(), 1u);
        EXPECT_EQ(view.preview().plainText().find("Accept:"), std::string::npos);
        EXPECT_TRUE(w.ctx.isModified());
    };
    view.editHeaders();
    EXPECT_EQ(view.headerEditorController(), nullptr);
    // Accept is gone and X-Token remains, still one header. The size alone would not show the
    // change, hence the look at the key.
    ASSERT_EQ(w.api->apiHeaders().size(), 1u);
    EXPECT_EQ(w.api->apiHeaders()[0]->headerKey(), "X-Token");
    w.settle();

    // The whole session is one undo step, and one redo.
    ASSERT_EQ(w.undo().undoGroupCount(), 1u);
    w.undo().undo();
    ASSERT_EQ(w.api->apiHeaders().size(), 1u);
    EXPECT_EQ(w.api->apiHeaders()[0]->headerKey(), "Accept");
    // The open view follows undo too: the preview shows the old header again without a reload from
    // the test.
    EXPECT_NE(view.preview().plainText().find("Accept: application/json\n"), std::string::npos);
    w.undo().redo();
    EXPECT_EQ(w.api->apiHeaders()[0]->headerKey(), "X-Token");
    EXPECT_EQ(w.api->apiHeaders()[0]->headerValue(), "abc");

    // Escape leaves the headers as they were.
    w.host.headerEditorScript = [](HeaderEditorWindowController& e) {
        // Both kinds of edit are pending when the script cancels: an added row 1, and a new value
        // in row 0, which is X-Token.
        e.addHeaderAction();
        e.setCellText(0, HeaderEditorWindowController::Column::Value, "changed");
        e.cancel();
    };
    w.settle();
    // Taken after settling, so a step still open is not mistaken for one that the cancelled
    // session left behind.
    const std::size_t steps = w.undo().undoGroupCount();
    view.editHeaders();
    ASSERT_EQ(w.api->apiHeaders().size(), 1u);
    EXPECT_EQ(w.api->apiHeaders()[0]->headerValue(), "abc");
    w.settle();
    EXPECT_EQ(w.undo().undoGroupCount(), steps);

    // Removing without a selection removes nothing.
    w.host.headerEditorScript = [](HeaderEditorWindowController& e) {
        e.selectRow(std::nullopt);
        e.removeHeaderAction();
    };
    view.editHeaders();
    EXPECT_EQ(w.api->apiHeaders().size(), 1u);
}

namespace {

// The Bean "Order" with the properties id (Number) and items (Array of String), in a project
// with the Beans Order and Item.
struct PropertyWorkspace : InspectorWorkspace {
    Recorder delegate;
    std::shared_ptr<QEBean> item = std::make_shared<QEBean>();
    PropertyWorkspace()
    {
        item->setName("Item");
        item->setBeanName("Item");
        // Placed behind the Bean "Order" of the base workspace. The order counts: it is the order
        // of the class list, and the first Bean becomes the default class of an Object property.
        project->insertBeans({item});
        bean->insertProperties({makeProperty("id", "Number"), makeProperty("items", "Array", "String")});
        settle();
        undo().removeAllActions();
    }
    std::shared_ptr<QEProperty> property(std::size_t i) { return bean->properties().at(i); }
    // There is no real window to load, so windowDidLoad() is called by hand, once the property and
    // the project are set.
    std::unique_ptr<PropertyWindowController> editor(const std::shared_ptr<QEProperty>& p)
    {
        auto e = std::make_unique<PropertyWindowController>(host);
        e->setProDelegate(&delegate);
        e->reloadProperty(p);
        e->setProject(project);
        e->windowDidLoad();
        return e;
    }
};

}  // namespace

TEST(PropertyEditor, TheTypeRuleGivesAndTakesTheClass)
{
    PropertyWorkspace w;
    EXPECT_EQ(PropertyWindowController::typeNames(), (std::vector<std::string>{"String", "Number", "Object", "Array"}));
    auto items = w.property(1);
    auto e = w.editor(items);
    EXPECT_TRUE(e->classComboEnabled());
    // An Array may hold plain values or Beans, so the list starts with String and Number. For an
    // Object, further down, it holds just the Beans.
    EXPECT_EQ(e->classNames(), (std::vector<std::string>{"String", "Number", "Order", "Item"}));

    e->typeSelected(1);  // Number: no class
    EXPECT_EQ(items->beanName().str(), "");
    EXPECT_FALSE(e->classComboEnabled());
    EXPECT_TRUE(e->classNames().empty());
    e->typeSelected(3);  // Array again: String
    EXPECT_EQ(items->beanName().str(), "String");
    EXPECT_TRUE(e->classComboEnabled());
    // The detour through Number empties the class, so the "Order" below must come from the default
    // for Object and cannot be left over from the Array.
    e->typeSelected(1);
    e->typeSelected(2);  // Object: the project's first Bean
    EXPECT_EQ(items->beanName().str(), "Order");
    EXPECT_EQ(e->classNames(), (std::vector<std::string>{"Order", "Item"}));
    e->classSelected("Item");
    EXPECT_EQ(items->beanName().str(), "Item");
    e->windowShouldClose();
    EXPECT_EQ(items->fieldType().str(), "Object");
    EXPECT_EQ(items->beanName().str(), "Item");
    w.settle();
    // One undo goes back past every type and class change of the session, to the Array of String
    // it began with.
    w.undo().undo();
    EXPECT_EQ(items->fieldType().str(), "Array");
    EXPECT_EQ(items->beanName().str(), "String");

    // An object in a project without Beans stays without class until the editor closes.
    InspectorWorkspace empty;
    // The base workspace brings a Bean of its own. With it removed, and lonely never inserted into
    // the project, there is no class to offer for an Object.
    empty.project->removeBeans(empty.project->beans()->allChildren());
    auto lonely = std::make_shared<QEBean>();
    lonely->setBeanName("Lonely");
    lonely->insertProperties({makeProperty("x", "String")});
    auto x = lonely->properties().at(0);
    PropertyWindowController e2(empty.host);
    e2.reloadProperty(x);
    e2.setProject(empty.project);
    e2.windowDidLoad();
    e2.typeSelected(2);
    EXPECT_EQ(x->beanName().str(), "");
    e2.windowShouldClose();
    // Closing fills the empty class with String, so the property does not leave the editor without
    // one.
    EXPECT_EQ(x->beanName().str(), "String");
}

TEST(PropertyEditor, RefusalsClosingAndCancel)
{
    PropertyWorkspace w;
    auto id = w.property(0);
    auto e = w.editor(id);
    e->setFirstEdit(true);
    EXPECT_FALSE(e->edited());
    // Typing marks the editor as edited but checks nothing. The check for a clash waits until the
    // editing of the field ends, so the one alert counted below belongs to "items".
    e->keyTyped("item");
    EXPECT_TRUE(e->edited());
    e->keyEditingEnded("items");
    EXPECT_FALSE(e->firstEdit());  // ends with the name or key
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0].message, "Variable name already exists!");
    EXPECT_EQ(w.host.alerts[0].informativeText, "");
    EXPECT_EQ(e->keyText(), "id");
    e->nameEditingEnded("items");
    EXPECT_EQ(w.host.alerts.at(1).message, "Property name already exists!");
    EXPECT_EQ(e->nameText(), "id");

    // Closing with a clashing name and field name stores unique ones.
    e->nameTyped("items");
    e->keyTyped("items");
    e->defaultChanged("0");
    e->commentChanged("the order's number");
    // The texts typed above clash with the sibling "items" in both fields. Closing adds the suffix
    // to each and raises no question, where ending the field's editing was refused.
    e->windowShouldClose();
    EXPECT_EQ(id->name(), "items_1");
    EXPECT_EQ(id->fieldName().str(), "items_1");
    EXPECT_EQ(id->defaultValue(), "0");
    EXPECT_EQ(id->comment(), "the order's number");
    EXPECT_EQ(w.delegate.properties, 1);

    // Escape: as before.
    auto items = w.property(1);
    auto c = w.editor(items);
    c->nameEditingEnded("lines");
    c->typeSelected(0);
    // Shows first that the edit had reached the model; otherwise the check after cancel() would
    // pass even if nothing had been changed.
    EXPECT_EQ(items->name(), "lines");
    c->cancel();
    EXPECT_EQ(items->name(), "items");
    EXPECT_EQ(items->fieldType().str(), "Array");
    EXPECT_EQ(items->beanName().str(), "String");
}
