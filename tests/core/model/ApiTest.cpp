/*
 * Pins down how an Api looks when new, how its groups, parameters, headers and results are named,
 * inserted, removed and restored by undo, how a result times itself, and how a url is cut into
 * parameters. The Api and ApiResult tests create an AppContext first, since they reach
 * notifications, undo and the clock through it. Objects come mostly from the default factories,
 * which choose a free name but insert nothing, so a separate insert call has to follow. endEvent()
 * is called before the notification log is read or an undo is made.
 */
#include <gtest/gtest.h>

#include "ModelFixtures.h"

using namespace vantor;
using namespace vantor::test;

TEST(Api, NewApiDefaults)
{
    AppContext ctx;
    auto api = std::make_shared<QEApi>();
    // An ASSERT leaves the test on failure, so the index 0 used below exists.
    ASSERT_EQ(api->paramGroups().size(), 1u);
    EXPECT_EQ(api->paramGroups()[0]->name(), "Group");
    EXPECT_EQ(api->selectedParamGroup(), api->paramGroups()[0]);
    EXPECT_TRUE(api->results().empty());
    EXPECT_TRUE(api->apiHeaders().empty());
    EXPECT_EQ(api->status(), QEApi::kIdle);
    EXPECT_EQ(api->autoCreateNewResult(), "0");
    EXPECT_EQ(api->dupSelectedGroup(), "1");
    EXPECT_FALSE(api->url().has_value());
}

TEST(Api, GroupsByDuplicationAndEmpty)
{
    AppContext ctx;
    auto api = makeApi("a");
    auto group = api->selectedParamGroup();
    // The flag picks the list: false is GET, true is POST. The group gets one parameter in both
    // lists, so the copy made below can be checked for both.
    group->insertParams({group->defaultGetParam()}, false);
    group->insertParams({group->defaultPostParam()}, true);

    auto dup = api->defaultParamGroup(true);
    EXPECT_EQ(dup->name(), "Group_1");
    ASSERT_EQ(dup->getParams().size(), 1u);
    EXPECT_NE(dup->getParams()[0], group->getParams()[0]);  // copies
    EXPECT_EQ(dup->getParams()[0]->paramKey(), "Key");
    // The copied parameter has to point to the new group and not to the one it was copied from.
    EXPECT_EQ(dup->getParams()[0]->parentGroup(), dup.get());
    EXPECT_EQ(dup->postDatas()[0]->method(), "Post");
    api->insertParamGroups({dup});
    // Group and Group_1 are in the Api by now. Asking twice gives Group_2 both times, because the
    // factory does not insert what it makes.
    EXPECT_EQ(api->defaultParamGroup(false)->name(), "Group_2");
    EXPECT_TRUE(api->defaultParamGroup(false)->getParams().empty());

    // The log starts after the insertion, so the single name expected below belongs to the
    // removal.
    NotificationLog log;
    api->removeParamGroups({dup});
    endEvent();
    EXPECT_EQ(api->paramGroups().size(), 1u);
    EXPECT_EQ(log.names, std::vector<std::string>{"QENOTIFICATION_API_CHILDREN_CHANGED"});
    ctx.undoManager().undo();
    // Undo puts back the same object at its old index 1, not an equal copy.
    EXPECT_EQ(api->paramGroups()[1], dup);
}

TEST(Api, ParametersGetUniqueNamesAndKeysPerMethod)
{
    AppContext ctx;
    auto api = makeApi("a");
    auto group = api->selectedParamGroup();
    ApiChildrenChangedNotification last;
    // The address of last identifies the observer, while its value keeps a copy of the latest
    // notification.
    ctx.notifications().observe<ApiChildrenChangedNotification>(
        &last, [&](const ApiChildrenChangedNotification& n) { last = n; });

    auto p = group->defaultGetParam();
    // Both parameters are made before either is inserted, so both start as Key. The insertion is
    // what renames the second one to Key_1.
    group->insertParams({p, group->defaultGetParam()}, false);
    EXPECT_EQ(group->getParams()[1]->name(), "Param_1");
    EXPECT_EQ(group->getParams()[1]->paramKey(), "Key_1");
    EXPECT_EQ(last.type, "param");
    EXPECT_EQ(last.api, api);
    // One notification covers both new rows.
    EXPECT_EQ(last.indexSet, (IndexSet{0, 1}));
    // The POST list is separate.
    EXPECT_EQ(group->defaultPostParam()->paramKey(), "Key");
}

TEST(Api, HeadersHaveNoUndoAndNoNotification)
{
    AppContext ctx;
    NotificationLog log;
    auto api = makeApi("a");
    auto h1 = api->defaultHeader();
    api->insertApiHeaders({h1});
    auto h2 = api->defaultHeader();
    EXPECT_EQ(h2->rowIndex(), 1);
    EXPECT_EQ(h2->headerKey(), "Key");  // no name rule
    api->insertApiHeaders({h2});
    api->removeApiHeaders({h1});
    EXPECT_EQ(api->apiHeaders(), HeaderList{h2});
    EXPECT_TRUE(log.names.empty());
    EXPECT_FALSE(ctx.undoManager().canUndo());
}

TEST(Api, ResultNamingAndUndoableInsertion)
{
    AppContext ctx;
    auto api = makeApi("a");
    auto r0 = api->defaultApiResult();
    EXPECT_EQ(r0->name(), "Result");
    EXPECT_EQ(r0->groupName(), std::optional<std::string>("Group"));
    EXPECT_EQ(r0->parentApi(), api.get());
    api->insertResults({r0});
    auto r1 = api->defaultApiResult();
    api->insertResults({r1});
    EXPECT_EQ(r1->name(), "Result_1");
    EXPECT_EQ(api->defaultApiResult()->name(), "Result_2");
    // Removing r0 frees the plain name, although Result_1 stays.
    api->removeResults({r0});
    endEvent();
    // With only Result_1 left, the next one is Result again.
    EXPECT_EQ(api->defaultApiResult()->name(), "Result");
    ctx.undoManager().undo();
    EXPECT_EQ(api->results().front(), r0);

    // These results are not made by the Api's factory, so their clashing name is settled when they
    // are inserted.
    auto local = std::make_shared<QEApiResult>();
    local->setName("Offline Result");
    api->insertResults({local});
    auto local2 = std::make_shared<QEApiResult>();
    local2->setName("Offline Result");
    api->insertResults({local2});
    EXPECT_EQ(local2->name(), "Offline Result_1");
}

TEST(ApiResult, TimingWithMillisecondResolution)
{
    AppContext ctx;
    // The date text depends on the time zone. In UTC, 1000 seconds after the epoch is 00:16:40,
    // hence "00:16" below.
    setenv("TZ", "UTC", 1);
    tzset();
    auto clock = std::make_unique<ManualClock>(1000.12345);
    // The context takes ownership of the clock, and this plain pointer stays behind to move the
    // time on.
    ManualClock* c = clock.get();
    ctx.setClock(std::move(clock));

    QEApiResult r;
    // Filled beforehand so that start() can be seen to clear it.
    r.expandedItems() = {"1", "4"};
    r.start();
    EXPECT_EQ(r.dateline(), std::optional<std::string>("1000.123"));
    EXPECT_EQ(r.dateString(), std::optional<std::string>("1970-01-01 00:16"));
    EXPECT_TRUE(r.expandedItems().empty());
    EXPECT_EQ(r.lastResultYOffset(), std::optional<std::string>("0"));
    c->advance(0.25);
    r.stop();
    EXPECT_EQ(r.processTime(), std::optional<std::string>("0.250"));
    EXPECT_EQ(r.processString(), std::optional<std::string>("0.250s"));

    QEApiResult local;
    local.resetAsLocal();
    EXPECT_TRUE(local.isLocal());
    EXPECT_EQ(local.processTime(), std::optional<std::string>("N/A"));
    EXPECT_EQ(local.processString(), std::optional<std::string>("N/A"));
    EXPECT_EQ(local.groupName(), std::optional<std::string>("N/A"));
    EXPECT_EQ(local.dateString(), std::optional<std::string>("1970-01-01 00:16"));
    unsetenv("TZ");
    tzset();
}

TEST(Param, ParseUrlString)
{
    // values keeps the last value of a repeated key, while keys lists the keys in order with
    // repeats. nullopt stands for a text with no parameter part, and an empty list for one whose
    // pieces gave no valid pair.
    struct Case {
        const char* text;
        std::map<std::string, std::string> values;
        std::optional<std::vector<std::string>> keys;
    } cases[] = {
        {"http://h/p?a=1&b=2&a=3", {{"a", "3"}, {"b", "2"}}, std::vector<std::string>{"a", "b", "a"}},
        {"x=1&y", {{"x", "1"}}, std::vector<std::string>{"x"}},
        {"http://h/p", {}, std::nullopt},
        {"https://h/p?q=1?b=2", {}, std::vector<std::string>{}},  // pieces joined: "q=1b=2" has two "="
        {"https://h/p?q=1?&b=2", {{"q", "1"}, {"b", "2"}}, std::vector<std::string>{"q", "b"}},
        {"k=a=b&m=%20", {{"m", "%20"}}, std::vector<std::string>{"m"}},                   // no decoding
        {"HTTP://h?a=1", {{"HTTP://h?a", "1"}}, std::vector<std::string>{"HTTP://h?a"}},  // the whole text
    };
    for (const auto& c : cases) {
        auto parsed = QEParam::parseUrlString(c.text);
        EXPECT_EQ(parsed.values, c.values) << c.text;
        EXPECT_EQ(parsed.allKeys, c.keys) << c.text;
    }
}
