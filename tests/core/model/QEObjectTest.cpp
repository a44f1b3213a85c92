#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/ChildCollection.h"
#include "model/QEObject.h"
#include "model/UniqueNames.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

using namespace vantor;

namespace {

// The smallest concrete workspace object: the base fields and a kind.
class Item final : public QEObject {
public:
    explicit Item(std::string name = {}, ObjectKind kind = ObjectKind::Param) : QEObject(kind)
    {
        setName(std::move(name));
    }
    std::string_view className() const override { return "Item"; }
    static std::shared_ptr<Item> fromDict(const JsonValue& dict)
    {
        auto item = std::make_shared<Item>();
        item->readBaseDict(dict);
        return item;
    }
    std::shared_ptr<Item> copy() const
    {
        auto c = std::make_shared<Item>("", kind());
        c->copyBaseFrom(*this);
        return c;
    }
};

std::vector<std::shared_ptr<Item>> items(std::initializer_list<const char*> names)
{
    std::vector<std::shared_ptr<Item>> out;
    for (const char* n : names)
        out.push_back(std::make_shared<Item>(n));
    return out;
}

}  // namespace

TEST(QEObject, KindFixesTypeAndDescription)
{
    Item project("p", ObjectKind::Project), api("a", ObjectKind::Api), field("f", ObjectKind::Field);
    EXPECT_EQ(project.type(), "Project");
    EXPECT_EQ(project.typeName(), "Project");
    EXPECT_EQ(api.desc().substr(0, 36), "In current version, api supports htt");
    EXPECT_EQ(field.type(), "");
    EXPECT_EQ(field.desc(), "");
    EXPECT_EQ(Item("x", ObjectKind::Param).desc(), "This is the description of Param.");
    EXPECT_EQ(project.description(), "typeName:Project\nname:p\ndesc:" + project.desc() + "\ncomment:\n");
}

TEST(QEObject, UniqueNameRule)
{
    const auto siblings = items({"Api", "Api_1", "Report"});
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"Api", "Api_2"},      // taken, and so is Api_1
        {"Api_1", "Api_1_1"},  // always built from the first value
        {"api", "api"},        // case-sensitive
        {"Other", "Other"},   {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QEObject::objectValueByValue(nullptr, c.value, "name", siblings), c.expected) << c.value;

    // The object itself never counts as a clash.
    EXPECT_EQ(QEObject::objectValueByValue(siblings[0].get(), "Api", "name", siblings), "Api");
    EXPECT_FALSE(QEObject::objectValueExists(siblings[0].get(), "Api", "name", siblings));
    EXPECT_FALSE(QEObject::objectValueExists<Item>(nullptr, "Api", "name", {}));
    // A key no sibling has never matches.
    EXPECT_FALSE(QEObject::objectValueExists(nullptr, "", "noSuchKey", siblings));
}

TEST(QEObject, UniqueNamesGiveTheAnswersOfTheScan)
{
    // The set kept for one operation answers exactly as the scan over the same names, however
    // the names asked for repeat and clash with the rule's own candidates.
    const auto siblings = items({"a", "a_1", "a_3", "b_1", "A", ""});
    const std::vector<std::string> asked = {"a", "a",   "a_1", "b", "b",   "b",   "b_1", "a",
                                            "A", "a_2", "",    "",  "a_1", "a_1", "c",   "a"};
    // Asking only: every answer against the siblings alone.
    UniqueNames only(siblings, "name");
    for (const std::string& value : asked)
        EXPECT_EQ(only.unique(value), QEObject::objectValueByValue(nullptr, value, "name", siblings)) << value;
    // Claiming: each answer joins the names, as an object appended to the list would.
    UniqueNames growing(siblings, "name");
    auto list = siblings;
    for (const std::string& value : asked) {
        const std::string expected = QEObject::objectValueByValue(nullptr, value, "name", list);
        EXPECT_EQ(growing.claim(value), expected) << value;
        list.push_back(std::make_shared<Item>(expected));
    }
    // The object being renamed does not clash with itself.
    EXPECT_EQ(UniqueNames(siblings, "name", siblings[0].get()).unique("a"), "a");
}

TEST(QEObject, UniqueNamesKeepTheirAnswersAsTheyGrow)
{
    // Thousands of names, most of them clashing with each other and with the rule's own
    // candidates, claimed into a set that starts empty and grows many times over: each answer is
    // the rule's, worked out here from an ordered set of every name taken so far.
    std::set<std::string> held;
    auto rule = [&](const std::string& value) {
        if (!held.count(value))
            return value;
        for (long long n = 1;; ++n)
            if (std::string candidate = QEObject::uniqueCandidate(value, n); !held.count(candidate))
                return candidate;
    };
    UniqueNames names;
    for (int i = 0; i < 5000; ++i) {
        // A few stems asked for again and again, their "_n" forms, the empty name and one longer
        // than the blocks the texts are kept in.
        const int pick = (i * 7919) % 61;
        std::string value = pick < 40   ? "m" + std::to_string(pick % 13)
                            : pick < 55 ? "m" + std::to_string(pick % 5) + "_" + std::to_string(pick % 9)
                            : pick < 60 ? std::string()
                                        : std::string(20000, 'x');
        const std::string expected = rule(value);
        ASSERT_EQ(names.claim(value), expected) << i << " " << value.substr(0, 8);
        held.insert(expected);
        ASSERT_TRUE(names.isTaken(expected));
    }
    EXPECT_FALSE(names.isTaken("never asked for"));
    // Reserving room up front changes nothing in the answers.
    UniqueNames reserved;
    reserved.reserve(100);
    for (const std::string& name : held)
        reserved.take(name);
    for (const char* value : {"m1", "m1_1", "", "m4_4", "fresh"})
        EXPECT_EQ(reserved.unique(value), rule(value)) << value;
}

TEST(QEObject, DictionaryConstructorReadsLeniently)
{
    JsonValue dict = JsonValue::object();
    dict.set("oid", JsonValue::number("42"));
    dict.set("name", nullptr);
    dict.set("comment", JsonValue::array());
    dict.set("type", "Bogus");  // the kind is never read back
    auto item = Item::fromDict(dict);
    EXPECT_EQ(item->oid(), "42");
    EXPECT_EQ(item->name(), "");
    EXPECT_EQ(item->comment(), "[]");
    EXPECT_EQ(item->type(), "Param");
    EXPECT_EQ(item->rowIndex(), -1);

    struct Case {
        JsonValue value;
        bool expanded;
    } cases[] = {
        {"1", true},      {JsonValue::number("1"), true},
        {" 1x", true},    {JsonValue::number("1.7"), true},
        {"0", false},     {"2", false},
        {"true", false},  {true, true},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        JsonValue d = JsonValue::object();
        d.set("expanded", c.value);
        EXPECT_EQ(Item::fromDict(d)->expanded(), c.expanded) << c.value.string();
    }
    EXPECT_FALSE(Item::fromDict(JsonValue::object())->expanded());
    EXPECT_EQ(Item::fromDict(JsonValue::array())->name(), "");  // not even a dictionary
}

TEST(QEObject, DictionaryFormAndCopy)
{
    auto item = std::make_shared<Item>("n", ObjectKind::Api);
    item->setOid("o");
    item->setComment("c");
    item->setExpanded(true);
    item->setRowIndex(3);
    const JsonValue dict = item->toDict();
    std::vector<std::string> keys;
    for (const auto& m : dict.members())
        keys.emplace_back(m.name());
    EXPECT_EQ(keys, (std::vector<std::string>{"oid", "name", "comment", "type", "expanded", "QEOBJECT_SOURCE_TYPE"}));
    EXPECT_EQ(dict.find("expanded")->stringView(), "1");
    EXPECT_EQ(dict.find("QEOBJECT_SOURCE_TYPE")->stringView(), "Api");

    auto copy = item->copy();
    EXPECT_EQ(copy->name(), "n");
    EXPECT_EQ(copy->oid(), "o");
    EXPECT_EQ(copy->comment(), "c");
    EXPECT_EQ(copy->type(), "Api");
    EXPECT_FALSE(copy->expanded());
    EXPECT_EQ(copy->rowIndex(), -1);
}

TEST(QEObject, KeyedSetterRecordsUndoAndNotifies)
{
    AppContext ctx;
    auto item = std::make_shared<Item>("old");
    std::vector<std::string> posted;
    ctx.notifications().observe<ObjectValueChangedNotification>(
        &posted, [&](const ObjectValueChangedNotification& n) { posted.push_back(n.className); });

    // Equal value: nothing at all.
    item->setValue("old", "name");
    EXPECT_FALSE(ctx.isModified());
    EXPECT_FALSE(ctx.undoManager().canUndo());
    EXPECT_TRUE(posted.empty());

    item->setValue("new", "name");
    EXPECT_EQ(item->name(), "new");
    EXPECT_TRUE(ctx.isModified());
    EXPECT_EQ(posted, std::vector<std::string>{"Item"});
    ctx.undoManager().endEventGroup();

    ctx.undoManager().undo();
    EXPECT_EQ(item->name(), "old");
    EXPECT_EQ(posted.size(), 2u);
    ctx.undoManager().redo();
    EXPECT_EQ(item->name(), "new");

    // A field that held nothing comes back as "", not as something absent.
    item->setValue("remark", "comment");
    ctx.undoManager().undo();
    EXPECT_EQ(item->valueForKey("comment"), std::optional<std::string>(""));

    // Fixed texts are not writable through the setter.
    ctx.setModified(false);
    item->setValue("X", "type");
    EXPECT_EQ(item->type(), "Param");
    EXPECT_FALSE(ctx.isModified());
}

TEST(QEObject, IndexesForObjectsByIdentity)
{
    auto list = items({"a", "b", "c"});
    auto twin = std::make_shared<Item>("b");  // equal name, other instance
    auto idx = QEObject::indexesForObjects(std::vector<std::shared_ptr<Item>>{list[2], twin, list[0], list[2]}, list);
    EXPECT_EQ(idx, (IndexSet{0, 2}));

    // Many objects at once (the undo of a large paste) give the same: first places, by identity.
    std::vector<std::shared_ptr<Item>> many, wanted;
    for (int i = 0; i < 100; ++i)
        many.push_back(std::make_shared<Item>("x"));
    many.push_back(many[7]);  // a repeat counts at its first place
    for (int i = 99; i >= 0; i -= 3)
        wanted.push_back(many[static_cast<std::size_t>(i)]);
    wanted.push_back(twin);
    IndexSet expected;
    for (std::size_t i = 0; i < 100; ++i)
        if ((99 - i) % 3 == 0)
            expected.push_back(i);
    EXPECT_EQ(QEObject::indexesForObjects(wanted, many), expected);
}

TEST(ChildCollection, InsertPlacesByRowIndexAndMakesNamesUnique)
{
    AppContext ctx;
    auto list = items({"A", "B", "C"});
    int posts = 0;
    IndexSet posted;

    auto insert = [&](const std::vector<std::shared_ptr<Item>>& children) {
        return collection::insertChildren<Item>(list, children, {"name"}, {}, ctx.undoManager(), &list, {},
                                                [&](const IndexSet& idx) {
                                                    ++posts;
                                                    posted = idx;
                                                });
    };

    // Two appends go to 3 and 4 in the order given.
    auto x = items({"X", "Y"});
    EXPECT_EQ(insert(x), (IndexSet{3, 4}));
    EXPECT_EQ(list[3], x[0]);
    EXPECT_EQ(list[4], x[1]);
    EXPECT_EQ(posted, (IndexSet{3, 4}));

    // A hint inside the list places the child there; past the end means append.
    auto y = items({"A", "A"});
    y[0]->setRowIndex(1);
    y[1]->setRowIndex(99);
    EXPECT_EQ(insert(y), (IndexSet{1, 6}));
    EXPECT_EQ(list[1]->name(), "A_1");
    EXPECT_EQ(list[6]->name(), "A_2");  // compared with the earlier new child too
    EXPECT_EQ(posts, 2);

    // Equal hints are not allowed by callers; they must still not lose a child.
    auto z = items({"P", "Q"});
    z[0]->setRowIndex(0);
    z[1]->setRowIndex(0);
    insert(z);
    EXPECT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0], z[0]);
    EXPECT_EQ(list[1], z[1]);

    // A child that is in the list already, or comes twice, does not clash with its own name.
    auto again = list.back();
    const std::string name = again->name();
    insert({again});
    EXPECT_EQ(again->name(), name);
    auto twin = items({"T"});
    insert({twin[0], twin[0]});
    EXPECT_EQ(twin[0]->name(), "T");
}

TEST(ChildCollection, RemoveAndUndoPutsChildrenBack)
{
    AppContext ctx;
    auto list = items({"A", "B", "C", "D"});  // appended with rowIndex -1
    std::function<void(std::vector<std::shared_ptr<Item>>)> remove, insert;
    insert = [&](std::vector<std::shared_ptr<Item>> children) {
        collection::insertChildren<Item>(list, children, {"name"}, {}, ctx.undoManager(), &list,
                                         [&, children] { remove(children); }, {});
    };
    remove = [&](std::vector<std::shared_ptr<Item>> children) {
        collection::removeChildren<Item>(list, children, ctx.undoManager(), &list,
                                         [&](const auto& removed) { return [&, removed] { insert(removed); }; }, {});
    };

    auto b = list[1], d = list[3];
    remove({d, b, std::make_shared<Item>("stranger")});
    ASSERT_EQ(list.size(), 2u);
    ctx.undoManager().endEventGroup();
    ctx.undoManager().undo();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], b);
    EXPECT_EQ(list[3], d);
    ctx.undoManager().redo();
    EXPECT_EQ(list.size(), 2u);
}
