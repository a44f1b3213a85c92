#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "MappingFixtures.h"
#include "MemoryTesting.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "mapping/ApiFieldTrees.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Every row reached from the top through childRow, with the depth it was reached at.
std::vector<std::pair<FieldRow, int>> walkDown(const FieldTrees& t)
{
    std::vector<std::pair<FieldRow, int>> out;
    forEachMappingRow(t, [&](FieldRow row, int depth) { out.emplace_back(row, depth); });
    return out;
}

std::string rowsText(const FieldTrees& t)
{
    std::ostringstream out;
    renderMappingRows(t, out);
    return out.str();
}

JsonValue fieldJson(const FieldRef& f, bool json)
{
    if (!f)
        return nullptr;
    JsonValue v = JsonValue::object();
    v.set("name", f.fieldName().str());
    v.set("type", f.fieldType().str());
    if (json)
        v.set("value", f.fieldValue().str());
    else
        v.set("status", JsonValue::number(f.linkStatus()));
    v.set("key", f.mappingKey().str());
    return v;
}

}  // namespace

TEST(FieldTrees, StructureInConstantTimeForAnItemModel)
{
    MappingFixture f(R"({"list":[{"id":1,"tags":["a","b"]},{"id":2}],"meta":{"n":null},"s":"x"})");
    f.bean("Item", "api/_root_/list", {property("id", "Number"), property("gone", "String")});
    const FieldTreesPtr t = ApiFieldTrees::of(*f.api).trees();
    ASSERT_EQ(t->topCount(), 1u);
    EXPECT_EQ(t->parentRow(0), kNoFieldRow);
    EXPECT_EQ(t->rowInParent(0), 0u);

    const auto rows = walkDown(*t);
    ASSERT_EQ(rows.size(), t->rowCount());  // every row is reached exactly once
    for (const auto& [row, depth] : rows) {
        for (FieldSide side : {FieldSide::Json, FieldSide::Bean}) {
            if (!t->hasField(row, side))
                continue;
            const std::size_t n = t->childCount(row, side);
            for (std::size_t i = 0; i < n; ++i) {
                const FieldRow child = t->childRow(row, i);
                EXPECT_EQ(t->parentRow(child), row);
                EXPECT_EQ(t->rowInParent(child), i);
                EXPECT_TRUE(t->hasField(child, side));
            }
        }
        // The handle agrees with the snapshot.
        const FieldRef bean = t->field(row, FieldSide::Bean);
        if (depth > 0 && bean) {
            EXPECT_EQ(bean.parentField().row(), t->parentRow(row));
        }
    }
    // An item row: the Bean's property without a member is a failed row facing a placeholder.
    const FieldRef item = f.beanField({0, 0, 0});
    ASSERT_EQ(item.fieldType().str(), "Item");
    const FieldRef gone = item.child(0);
    EXPECT_EQ(gone.fieldName().str(), "gone");
    EXPECT_EQ(gone.linkStatus(), QEField::kFailed);
    EXPECT_TRUE(gone.twin().isType("Empty"));
    EXPECT_EQ(gone.twin().parentField(), item.twin());
}

TEST(FieldTrees, ASnapshotStaysWholeAndUnchangedWhileTheApiMovesOn)
{
    MappingFixture f(R"({"user":{"id":7,"name":"n"}})");
    std::vector<std::uint64_t> announced;
    f.context.notifications().observe<ApiFieldTreesChangedNotification>(&announced,
                                                                        [&](const ApiFieldTreesChangedNotification& n) {
                                                                            EXPECT_EQ(n.api, f.api);
                                                                            announced.push_back(n.revision);
                                                                        });

    ApiFieldTrees& owner = ApiFieldTrees::of(*f.api);
    const FieldTreesPtr before = owner.trees();
    const std::string text = rowsText(*before);
    EXPECT_EQ(owner.trees(), before);  // no change, no rebuild

    // A Bean of the project is something the trees derive from: they are due again at once,
    // whoever asks next, with nobody having to say so.
    f.bean("User", "api/_root_/user", {property("id", "Number")});
    EXPECT_FALSE(owner.isCurrent());
    const FieldTreesPtr withBean = owner.trees();
    EXPECT_LT(before->revision(), withBean->revision());
    EXPECT_NE(rowsText(*withBean), text);
    EXPECT_TRUE(announced.empty());

    // Another result (or a reload) moves the Api's own revision on, announced.
    f.api->reloadMappingFields();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.back(), f.api->fieldTreesRevision());
    const FieldTreesPtr after = owner.trees();
    EXPECT_EQ(after->revision(), owner.revision());
    EXPECT_LT(withBean->revision(), after->revision());
    EXPECT_EQ(rowsText(*after), rowsText(*withBean));

    // The old snapshot still reads as it did, its body included, after the result is gone.
    auto result = f.api->selectedResult();
    result->setResponseJsonString(R"({"other":1})");
    f.api->removeResults({result});
    f.api->reloadMappingFields();
    result.reset();
    EXPECT_EQ(rowsText(*before), text);
    EXPECT_EQ(before->body().str(), R"({"user":{"id":7,"name":"n"}})");
}

TEST(FieldTrees, ValuesAreReadFromTheBody)
{
    MappingFixture f(
        R"({"s":"a\"b\\c\u00e9\ud83d\ude00","e":"","n":[2.50,-0,1e2,123456789012345678901234567890,true,false,null]})");
    auto root = f.jsonField({0});
    // Members in name order: e, n, s.
    EXPECT_EQ(root->subFields()[2]->fieldValue().str(), "a\"b\\c\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(root->subFields()[0]->fieldValue().isSet());  // "" is a value
    EXPECT_FALSE(root->fieldValue().isSet());                 // an object has none
    std::vector<std::string> values;
    for (const auto& e : root->subFields()[1]->subFields())
        values.push_back(e->fieldValue().str());
    EXPECT_EQ(values,
              (std::vector<std::string>{"2.5", "-0", "100", "123456789012345678901234567890", "1", "0", "Null"}));

    // Not JSON, or nothing: no trees, and the snapshot says which.
    for (const char* body : {"[1,", "nope"}) {
        auto t = FieldTrees::build(SharedText(body), "api", nullptr, 1);
        EXPECT_FALSE(t->isJson()) << body;
        EXPECT_TRUE(t->isEmpty()) << body;
    }
    auto empty = FieldTrees::build(SharedText("[]"), "api", nullptr, 1);
    EXPECT_TRUE(empty->isJson());
    EXPECT_TRUE(empty->isEmpty());
}

// A value of any length is read only as far as it is shown: its start, its size and the whole of
// it streamed, all decoded exactly as fieldValue decodes it.
TEST(FieldTrees, TheStartSizeAndStreamOfAValueAgreeWithTheValue)
{
    const std::string escaped = std::string(5000, 'x') + R"(a\"b\\c\/\n\u00e9\ud83d\ude00)" + std::string(70000, 'y');
    MappingFixture f(R"({"s":")" + escaped + R"(","t":"\u00e9\u00e9\u00e9","n":2.50,"z":null})");
    auto root = f.jsonField({0});
    const auto fields = root->subFields();  // n, s, t, z
    for (const FieldRef& field : fields) {
        const std::string whole = field->fieldValue().str();
        const FieldTrees& t = *field.trees();
        EXPECT_EQ(t.fieldValueSize(field.row(), field.side()), whole.size());
        std::string streamed;
        std::size_t pieces = 0;
        EXPECT_TRUE(t.writeFieldValue(field.row(), field.side(), [&](std::string_view piece) {
            streamed.append(piece);
            ++pieces;
            return true;
        }));
        EXPECT_EQ(streamed, whole);
        EXPECT_LE(pieces, 3u);  // escapes are gathered, not handed out byte by byte
        for (std::size_t limit :
             {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5001}, std::size_t{5010},
              std::size_t{5011}, whole.size() - 1, whole.size(), whole.size() + 1}) {
            const FieldTrees::ValueStart start = t.fieldValueStart(field.row(), field.side(), limit);
            EXPECT_LE(start.text.size(), limit);
            EXPECT_EQ(start.complete, start.text == whole) << limit;
            EXPECT_EQ(whole.compare(0, start.text.size(), start.text), 0) << limit;
            // Cut at a character boundary, as close to the limit as that allows.
            EXPECT_GE(start.text.size() + 3, std::min(limit, whole.size())) << limit;
            EXPECT_TRUE(isValidUtf8(start.text)) << limit;
        }
    }
    // A sink that refuses stops the stream.
    const FieldRef& s = fields[1];
    std::size_t calls = 0;
    EXPECT_FALSE(s.trees()->writeFieldValue(s.row(), s.side(), [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(s.trees()->fieldValueSize(s.row(), s.side()), 5000 + 7 + 2 + 4 + 70000u);
}

// The closing quote of a long string is looked for a window of 64 KiB at a time: escapes that
// straddle the edge of a window (the escaped quote above all) read as anywhere else.
TEST(FieldTrees, EscapesAtTheEdgeOfASearchWindowReadAsAnywhereElse)
{
    constexpr std::size_t kWindow = std::size_t{64} << 10;
    for (std::size_t at : {kWindow - 2, kWindow - 1, kWindow, kWindow + 1, 2 * kWindow - 1}) {
        SCOPED_TRACE(at);
        const std::string raw = std::string(at, 'a') + R"(\"\u00e9\\)" + std::string(kWindow, 'b') + R"(\")";
        const std::string value = std::string(at, 'a') + "\"\xC3\xA9\\" + std::string(kWindow, 'b') + "\"";
        MappingFixture f(R"({"s":")" + raw + R"(","t":1})");
        const FieldRef s = f.jsonField({0})->subFields().at(0);
        ASSERT_EQ(s->fieldName().str(), "s");
        EXPECT_EQ(s->fieldValue().str(), value);
        const FieldTrees& t = *s.trees();
        EXPECT_EQ(t.fieldValueSize(s.row(), s.side()), value.size());
        std::string streamed;
        EXPECT_TRUE(t.writeFieldValue(s.row(), s.side(), [&](std::string_view piece) {
            streamed.append(piece);
            return true;
        }));
        EXPECT_EQ(streamed, value);
        for (std::size_t limit : {at, at + 1, at + 3, value.size() - 1, value.size()}) {
            const FieldTrees::ValueStart start = t.fieldValueStart(s.row(), s.side(), limit);
            EXPECT_EQ(start.complete, limit >= value.size()) << limit;
            EXPECT_EQ(value.compare(0, start.text.size(), start.text), 0) << limit;
            EXPECT_GE(start.text.size() + 1, limit) << limit;
        }
    }
}

TEST(FieldTrees, WhereTheBeanSideOutgrowsTheJsonSideRowsLackATwin)
{
    // The nested array [2] faces the scalar 1 once the scalars of grid[0] have left the bean
    // side: the bean side has a row there that the JSON side has not.
    MappingFixture f(R"({"grid":[[1,[2]]]})");
    std::vector<std::string> log;
    f.context.log().setSink([&](std::string_view line) { log.emplace_back(line); });
    f.bean("Row", "api/_root_/grid", {property("p", "String")});
    EXPECT_EQ(f.rows(), (std::vector<std::string>{
                            "_root_ Object | _root_ Object 0",
                            "  grid Array | grid Array 0",
                            "    grid[0] Array | grid[0] Row 2",
                            "      grid[0][0] Number 1 | grid[0][1] Array 0",
                            "        - | grid[0][1][0] Number 2",
                            "      grid[0][1] Array | p String 3",
                            "        grid[0][1][0] Number 2 | Empty Empty 0",
                        }));
    EXPECT_NE(std::find(log.begin(), log.end(), ""), log.end());  // as when the twin table failed
    const FieldTreesPtr t = ApiFieldTrees::of(*f.api).trees();
    const FieldRef one = f.jsonField({0, 0, 0, 0});
    EXPECT_EQ(one.childCount(), 0u);
    EXPECT_EQ(one.twin().childCount(), 1u);
    EXPECT_FALSE(one.twin().child(0).twin());
    EXPECT_EQ(t->childRowCount(one.row()), 1u);
}

TEST(MappingRowsOutput, StreamedRowsAreTheRowsAsText)
{
    MappingFixture f(
        R"({"code":0,"msg":"caf\u00e9 \"ok\"\n","data":{"items":[{"id":1},{"id":2,"x":[]}]},"grid":[[1,[2]]]})");
    f.bean("Row", "api/_root_/grid", {property("p", "String")});
    f.bean("Item", "api/_root_/data/items", {property("id", "String"), property("missing", "Number")});
    const FieldTreesPtr t = ApiFieldTrees::of(*f.api).trees();
    const auto rows = mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields());

    std::ostringstream text;
    renderMappingRows(*t, text);
    EXPECT_EQ(text.str(), renderMappingRows(rows));

    // The JSON form, as the whole array of rows would have printed.
    std::vector<JsonValue> expected;
    for (const auto& row : rows) {
        JsonValue r = JsonValue::object();
        r.set("depth", JsonValue::number(row.depth));
        r.set("json", fieldJson(row.json, true));
        r.set("bean", fieldJson(row.bean, false));
        expected.push_back(std::move(r));
    }
    std::ostringstream json;
    ASSERT_TRUE(writeMappingRowsJson(*t, json));
    EXPECT_EQ(json.str(), toPrettyJson(JsonValue::array(std::move(expected))));
    EXPECT_NE(json.str().find("\"json\": null"), std::string::npos);  // the uneven row is there
}

namespace {

std::string rowsJson(const FieldTrees& t)
{
    std::ostringstream out;
    writeMappingRowsJson(t, out);
    return out.str();
}

// An array of `count` users, each with a nested address: enough nodes for a build to report
// progress along the way.
std::string usersBody(int count)
{
    std::string body = R"({"total":)" + std::to_string(count) + R"(,"users":[)";
    for (int i = 0; i < count; ++i) {
        if (i)
            body += ',';
        body += R"({"id":)" + std::to_string(i) + R"(,"name":"user \")" + std::to_string(i) +
                R"(","address":{"city":"C","zip":null},"tags":["a","b"]})";
    }
    return body + "]}";
}

}  // namespace

TEST(FieldTreesBuild, OffTheModelThreadGivesExactlyTheSynchronousSnapshot)
{
    MappingFixture f(usersBody(20000));
    f.bean("Root", "api/_root_", {property("total", "Number"), property("users", "Array")});
    f.bean("User", "api/_root_/users", {property("id", "Number"), property("nick", "String")});
    f.api->reloadMappingFields();
    ApiFieldTrees& owner = ApiFieldTrees::of(*f.api);

    std::vector<unsigned> seen;
    FieldTreesPtr landed;
    bool called = false;
    owner.buildInBackground(f.context.sharedDispatcher(), [&](const FieldTreesPtr& built) {
        landed = built;
        called = true;
    });
    EXPECT_TRUE(owner.isBuilding());
    // A second request for the same revision joins the build on its way.
    owner.buildInBackground(f.context.sharedDispatcher(), {});
    while (!called) {
        seen.push_back(owner.buildProgress());
        f.context.runLoop()->runOnce(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(owner.isBuilding());
    EXPECT_FALSE(owner.hasPendingBuilds());
    ASSERT_TRUE(landed);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](unsigned p) { return p > 0 && p < 1000; }));

    const FieldTreesPtr synchronous =
        FieldTrees::build(f.api->selectedResult()->responseBody(), "api", f.project.get(), owner.revision());
    EXPECT_EQ(rowsJson(*landed), rowsJson(*synchronous));
    EXPECT_GT(landed->rowCount(), 100000u);
    // The owner took it as its snapshot of that revision: no second build.
    EXPECT_TRUE(owner.isCurrent());
    EXPECT_EQ(owner.trees(), landed);
}

TEST(FieldTreesBuild, ACancelledBuildLandsAsNothingAndAnOlderRevisionIsNotTaken)
{
    MappingFixture f(usersBody(40000));
    ApiFieldTrees& owner = ApiFieldTrees::of(*f.api);
    std::vector<FieldTreesPtr> landed;
    auto collect = [&](const FieldTreesPtr& built) { landed.push_back(built); };
    auto settle = [&] {
        while (owner.hasPendingBuilds())
            f.context.runLoop()->runOnce(std::chrono::milliseconds(1));
    };

    owner.buildInBackground(f.context.sharedDispatcher(), collect);
    owner.cancelBuilds();
    settle();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0], nullptr);
    EXPECT_FALSE(owner.isCurrent());

    // A build overtaken by a change is cancelled by the next one; only the newest is taken.
    landed.clear();
    owner.buildInBackground(f.context.sharedDispatcher(), collect);
    f.api->reloadMappingFields();
    owner.buildInBackground(f.context.sharedDispatcher(), collect);
    settle();
    ASSERT_EQ(landed.size(), 2u);
    ASSERT_TRUE(landed[1]);
    EXPECT_EQ(landed[1]->revision(), owner.revision());
    EXPECT_TRUE(owner.isCurrent());
    EXPECT_EQ(rowsJson(*landed[1]), rowsJson(*owner.trees()));

    // A body that is not JSON gives empty trees, as the synchronous build does.
    f.setBody("not json");
    FieldTreesBuild plainBuild(f.api->selectedResult()->responseBody(), "api", f.project.get(), owner.revision());
    auto plain = plainBuild.run();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isJson());
    EXPECT_TRUE(plain->isEmpty());
}

TEST(FieldTreesBuild, AnOwnerGoingAwayMidBuildWaitsForItsThread)
{
    MappingFixture f(usersBody(40000));
    bool called = false;
    {
        auto api = f.api->copy();  // its results with it, no project
        ASSERT_TRUE(api->selectedResult());
        ApiFieldTrees::of(*api).buildInBackground(f.context.sharedDispatcher(),
                                                  [&](const FieldTreesPtr&) { called = true; });
    }
    // The thread was stopped and joined with its owner; what it posted does nothing.
    while (f.context.runLoop()->pending() > 0)
        f.context.runLoop()->runOnce(std::chrono::milliseconds(1));
    EXPECT_FALSE(called);
}

// A response there is no memory to read gives empty trees that say so (with the body's size),
// in the synchronous build and the one off the model's thread alike, whether the parser's
// buffers or the nodes ran out. A body that is not JSON is still plain not-JSON under the limit.
TEST(FieldTrees, ABodyThereIsNoMemoryToReadSaysSo)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizer's shadow memory";
    constexpr std::size_t kBytes = std::size_t{48} << 20;
    const SharedText body = SharedText::withReadPadding(denseJsonArray(kBytes), kJsonReadPadding);
    const SharedText notJson = SharedText::withReadPadding(std::string(kBytes, 'x'), kJsonReadPadding);
    for (const std::size_t headroom : {kBytes, 7 * kBytes}) {
        const int code = runWithAddressSpaceHeadroom(headroom, [&] {
            AppContext ctx;
            ctx.log().setSink([](std::string_view) {});
            int failures = 0;
            const FieldTreesPtr trees = FieldTrees::build(body, "api", nullptr, 3);
            if (!trees->outOfMemory() || trees->isJson() || !trees->isEmpty() ||
                trees->unreadBytes() != body.view().size() || trees->revision() != 3)
                failures |= 1;
            FieldTreesBuild build(body, "api", nullptr, 4);
            const FieldTreesPtr background = build.run();
            if (!background || !background->outOfMemory() || background->unreadBytes() != body.view().size())
                failures |= 2;
            const FieldTreesPtr plain = FieldTrees::build(notJson, "api", nullptr, 5);
            if (plain->outOfMemory() || plain->isJson())
                failures |= 4;
            return failures;
        });
        EXPECT_EQ(code, 0) << "headroom " << (headroom >> 20)
                           << " MiB (1: the build, 2: the build off the thread, 4: a body that is not JSON)";
    }
}
