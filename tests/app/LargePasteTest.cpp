/*
 * Pastes lists of up to 50,001 key and value pairs through the inspector tables and the navigator,
 * and checks the rows, their names, the question asked and the undo step. The text builders fill
 * the fake host's clipboard, a view or panel runs its paste command, and the tests then look
 * mainly at the model for the result. With no answer queued the fake host returns the alert's
 * default button, which lets a large paste go through. settle() closes the event's undo group, so
 * the tests call it between a paste and the undo that takes it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ApiDetailViewController.h"
#include "BeanDetailViewController.h"
#include "InspectorFixtures.h"
#include "LargePaste.h"
#include "ProjectPanelViewController.h"

using namespace vantor;
using namespace vantor::test;

// Pastes of many rows: every new row is named by the unique-name rule in constant time (a set of
// the names taken, kept for the paste), and a paste of more than 10,000 rows asks first. How
// long they take is measured in bench/bench_paste.cpp, not here.

namespace {

// The builders and the checks share this form, so a check can turn a key back into its number:
// substr(1) of "k42" gives 42.
std::string key(std::size_t i)
{
    return "k" + std::to_string(i);
}

// {"k0":"v0","k1":"v1",...}
std::string objectWithKeys(std::size_t n)
{
    std::string text = "{";
    // The comma goes in front of each member but the first, so n = 0 gives an empty object with no
    // stray comma.
    for (std::size_t i = 0; i < n; ++i)
        text += (i ? ",\"" : "\"") + key(i) + "\":\"v" + std::to_string(i) + "\"";
    return text + "}";
}

// https://shop.test/find?k0=v0&k1=v1...
std::string addressWithKeys(std::size_t n)
{
    // The & stands before each pair but the first, so a test can append "&k0=again" to the result
    // and still have a well-formed query.
    std::string text = "https://shop.test/find?";
    for (std::size_t i = 0; i < n; ++i)
        text += (i ? "&" : "") + key(i) + "=v" + std::to_string(i);
    return text;
}

// The navigator over the inspector's workspace, with one row selected.
struct Navigator {
    ProjectPanelViewController panel;
    Navigator(InspectorWorkspace& w, const NavigatorItem& selected) : panel(w.host, w.list)
    {
        // Written before viewDidLoad, so the panel finds this default in place when it loads.
        w.ctx.userDefaults().setString("VANTOR_ALREADY_EXECUTED", "1");
        panel.viewDidLoad();
        // The project is opened before the two folders inside it, from the outside in.
        panel.itemExpansionChanged(w.project, true);
        panel.itemExpansionChanged(w.project->apis(), true);
        panel.itemExpansionChanged(w.project->beans(), true);
        // A single item is passed both as the whole selection and as the second argument. The
        // tests give the project when an address is pasted and the Bean when an object is.
        panel.selectionProposed({selected}, selected);
    }
};

}  // namespace

TEST(LargePaste, TheQuestionGroupsTheCount)
{
    // Commas fall every three digits from the right: 1234567 gets two, 10001 gets one and 999
    // none.
    EXPECT_EQ(largePasteQuestion(50000, "parameters"), "Paste 50,000 parameters?");
    EXPECT_EQ(largePasteQuestion(10001, "properties"), "Paste 10,001 properties?");
    EXPECT_EQ(largePasteQuestion(1234567, "Apis"), "Paste 1,234,567 Apis?");
    EXPECT_EQ(largePasteQuestion(999, "Beans"), "Paste 999 Beans?");
}

TEST(LargePaste, FiftyThousandKeysIntoAGetTable)
{
    InspectorWorkspace w;
    // k1 is taken as a name (of a parameter with another key); k2 is a key, which takes its value.
    auto named = makeParam("other", "x");
    named->setName("k1");
    w.group()->insertParams({named, makeParam("k2", "old")}, false);
    w.settle();
    // With the setup's history gone, the undo at the end can take back nothing but the paste.
    w.undo().removeAllActions();
    ApiDetailViewController view(w.host);
    view.reloadApi(w.api);
    w.settle();

    // 50,000 members arrive, but k2 is already a key in the table and only has its value replaced,
    // so the question counts the 49,999 rows to be added.
    w.host.clipboard = objectWithKeys(50000);
    EXPECT_TRUE(view.editCommand(EditCommand::Paste, ApiTable::GetParams));
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0].message, "Paste 49,999 parameters?");

    const ParamList& params = w.group()->getParams();
    // Stops the test before params[1] is read. The updated k2 keeps its place behind the row named
    // k1, and the new rows start at index 2.
    ASSERT_EQ(params.size(), 2u + 49999u);
    EXPECT_EQ(params[1]->paramValue(), "v2");
    // The new rows are checked without relying on their order: 49,999 different numbers below
    // 50,000 leave out exactly one.
    std::vector<bool> seen(50000);
    for (std::size_t i = 2; i < params.size(); ++i) {
        const auto& p = params[i];
        // rfind with position 0 looks at the first character alone. This check and the range check
        // below come before the number is used as an index.
        ASSERT_EQ(p->paramKey().rfind('k', 0), 0u);
        const std::size_t k = std::stoul(p->paramKey().substr(1));
        ASSERT_LT(k, seen.size());
        EXPECT_FALSE(seen[k]) << p->paramKey();
        seen[k] = true;
        // The key k1 was free and stays as it is, but the name k1 belonged to the row with the key
        // "other", so this one row is named k1_1.
        EXPECT_EQ(p->name(), k == 1 ? "k1_1" : key(k));
        EXPECT_EQ(p->paramValue(), "v" + std::to_string(k));
        EXPECT_EQ(p->method(), "Get");
    }
    EXPECT_EQ(view.rowCount(ApiTable::GetParams), 50001u);

    // One undo step takes the whole paste back, the updated value too.
    w.settle();
    w.undo().undo();
    EXPECT_EQ(w.pairs(w.group()->getParams()), (std::vector<std::string>{"other=x", "k2=old"}));
}

TEST(LargePaste, CopiedParametersAreNamedAsOneAtATimeWould)
{
    // Named against the table first, then kept apart from each other as they go in: a, a_1,
    // a_1_1, a_1_2 ("%@_%d" is always built from the first value).
    InspectorWorkspace w;
    w.group()->insertParams({makeParam("a", "0")}, false);
    ApiDetailViewController view(w.host);
    view.reloadApi(w.api);
    // Against the table, the two a's become a_1 and the copied a_1 stays. Going in, the first a_1
    // is free, the second finds it taken and becomes a_1_1, and the third finds both taken and
    // becomes a_1_2.
    w.host.clipboard =
        InspectorWorkspace::copyText(ParamList{makeParam("a", "1"), makeParam("a", "2"), makeParam("a_1", "3")});
    EXPECT_TRUE(view.editCommand(EditCommand::Paste, ApiTable::GetParams));
    std::vector<std::string> names, keys;
    for (const auto& p : w.group()->getParams()) {
        names.push_back(p->name());
        keys.push_back(p->paramKey());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a_1", "a_1_1", "a_1_2"}));
    // makeParam gives a parameter the same name and key, and the renaming has to keep the two
    // equal.
    EXPECT_EQ(keys, names);
    EXPECT_TRUE(w.host.alerts.empty());
}

TEST(LargePaste, AnAddressWithFiftyThousandParametersIntoTheNavigator)
{
    InspectorWorkspace w;
    Navigator n(w, w.project);
    // A repeated key keeps its last value and its first place.
    w.host.clipboard = addressWithKeys(50000) + "&k0=again";
    n.panel.pasteFromClipboard();
    // The address holds 50,001 pairs, yet the question says 50,000, so the repeated k0 is folded
    // before the rows are counted.
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0].message, "Paste 50,000 parameters?");

    const auto& apis = w.project->apis()->allChildren();
    // Index 0 is the workspace's own "orders"; the pasted address becomes a new Api behind it.
    ASSERT_EQ(apis.size(), 2u);
    const ParamList& params = apis[1]->selectedParamGroup()->getParams();
    ASSERT_EQ(params.size(), 50000u);
    std::vector<bool> seen(50000);
    for (const auto& p : params) {
        const std::size_t k = std::stoul(p->paramKey().substr(1));
        ASSERT_LT(k, seen.size());
        EXPECT_FALSE(seen[k]);
        seen[k] = true;
        EXPECT_EQ(p->name(), p->paramKey());
        EXPECT_EQ(p->paramValue(), k == 0 ? "again" : "v" + std::to_string(k));
    }
}

TEST(LargePaste, AnObjectWithFiftyThousandKeysIntoTheNavigator)
{
    InspectorWorkspace w;
    Navigator n(w, w.bean);
    w.host.clipboard = objectWithKeys(50000);
    n.panel.pasteFromClipboard();
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0].message, "Paste 50,000 properties?");

    const auto& beans = w.project->beans()->allChildren();
    ASSERT_EQ(beans.size(), 2u);
    EXPECT_EQ(beans[1]->name(), "NewBean");
    const PropertyList& properties = beans[1]->properties();
    ASSERT_EQ(properties.size(), 50000u);
    // Here the order matters too: the properties follow the text, while sorted keys would put k10
    // ahead of k2. ASSERT ends the test at the first wrong row instead of reporting thousands.
    for (std::size_t i = 0; i < properties.size(); ++i) {
        ASSERT_EQ(properties[i]->name(), key(i));
        ASSERT_EQ(properties[i]->fieldName().str(), key(i));
        ASSERT_EQ(properties[i]->fieldType().str(), "String");
    }
}

TEST(LargePaste, MoreThanTenThousandRowsAskFirst)
{
    // One way to paste many rows: the clipboard text for a count, the paste itself, and how to
    // count the rows afterwards. rows reads the model, because the view or panel made by paste is
    // gone by then.
    struct Target {
        const char* what;
        std::function<std::string(std::size_t)> text;
        std::function<void(InspectorWorkspace&)> paste;
        std::function<std::size_t(InspectorWorkspace&)> rows;  // the rows the paste adds to
        const char* kind;
    };
    const Target targets[] = {
        {"a GET table", objectWithKeys,
         [](InspectorWorkspace& w) {
             ApiDetailViewController view(w.host);
             view.reloadApi(w.api);
             view.editCommand(EditCommand::Paste, ApiTable::GetParams);
         },
         [](InspectorWorkspace& w) { return w.group()->getParams().size(); }, "parameters"},
        {"a Bean's properties", objectWithKeys,
         [](InspectorWorkspace& w) {
             BeanDetailViewController view(w.host);
             view.reloadBean(w.bean);
             view.editCommand(EditCommand::Paste, BeanTable::Properties);
         },
         [](InspectorWorkspace& w) { return w.bean->properties().size(); }, "properties"},
        {"an address into the navigator", addressWithKeys,
         [](InspectorWorkspace& w) { Navigator(w, w.project).panel.pasteFromClipboard(); },
         [](InspectorWorkspace& w) {
             const auto& apis = w.project->apis()->allChildren();
             // After a refused paste the project still has just its first Api, so there is no
             // apis[1] to read and the count is 0.
             return apis.size() < 2 ? 0 : apis[1]->selectedParamGroup()->getParams().size();
         },
         "parameters"},
        {"an object into the navigator", objectWithKeys,
         [](InspectorWorkspace& w) { Navigator(w, w.bean).panel.pasteFromClipboard(); },
         [](InspectorWorkspace& w) {
             const auto& beans = w.project->beans()->allChildren();
             return beans.size() < 2 ? 0 : beans[1]->properties().size();
         },
         "properties"},
    };
    struct Case {
        std::size_t count;
        std::optional<int> answer;  // none: not asked
        bool pasted;
    };
    for (const Target& t : targets) {
        // The limit itself, 10,000, passes without a question; one row more asks. The answers are
        // button indexes in the order checked below, so 1 is "No" and 0 is "Yes".
        for (const Case& c : {Case{10000, std::nullopt, true}, Case{10001, 1, false}, Case{10001, 0, true}}) {
            SCOPED_TRACE(std::string(t.what) + ", " + std::to_string(c.count) + " rows");
            InspectorWorkspace w;
            if (c.answer)
                w.host.alertAnswers.push_back(*c.answer);
            w.host.clipboard = t.text(c.count);
            t.paste(w);
            if (c.answer) {
                ASSERT_EQ(w.host.alerts.size(), 1u);
                // The expected text comes from the same function the first test checks against
                // literal strings.
                EXPECT_EQ(w.host.alerts[0].message, largePasteQuestion(c.count, t.kind));
                EXPECT_EQ(w.host.alerts[0].buttons, (std::vector<std::string>{"Yes", "No"}));
            } else {
                EXPECT_TRUE(w.host.alerts.empty());
            }
            // The target tables start empty or do not exist yet, so the row count has to equal the
            // pasted count exactly.
            EXPECT_EQ(t.rows(w), c.pasted ? c.count : 0u);
            // No pastes nothing: no step to undo either.
            w.settle();
            // The workspace starts with an empty history, so a step found here can only come from
            // the paste.
            EXPECT_EQ(w.undo().canUndo(), c.pasted);
        }
    }
}
