/*
 * Runs the commands of QEMappingEngine that turn JSON fields into Beans, properties and mapping
 * keys of a project. A test typically fills a MappingFixture with a body and some Beans, reloads
 * the Api's fields, picks a row from mappingRows and passes its JSON and bean sides to a command.
 * The reload has to come after the Beans are added, since the rows are read from trees built for
 * the project as it was. Results are then checked on the Beans, on the key mappings or on freshly
 * built rows, where link status 2 marks a linked field and 3 one that does not fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "MappingFixtures.h"
#include "json/JsonWriter.h"
#include "mapping/ApiFieldTrees.h"

using namespace vantor;
using namespace vantor::test;

// The rate is the share of the field's children that the Bean has as properties. A Bean is chosen
// only when its rate is above 0.5.
TEST(MatchingRate, BestBeanNeedsMoreThanHalf)
{
    MappingFixture f(R"({"a":1,"b":2,"c":3,"d":4})");
    f.bean("Y", "", {property("a", "Number"), property("b", "Number")});
    // X covers a, b and c of the four members, so its rate is 3 / 4 = 0.75. Y was added earlier
    // but covers two, 2 / 4 = 0.5.
    auto x = f.bean("X", "", {property("a", "Number"), property("b", "Number"), property("c", "Number")});
    std::vector<std::string> lines;
    // The sink collects log lines because the search reports its best rate there, even when it
    // ends up choosing no Bean.
    f.context.log().setSink([&](std::string_view l) { lines.emplace_back(l); });

    auto root = f.jsonField({0});
    EXPECT_DOUBLE_EQ(QEMappingEngine::countMatchingRateForField(*root, *x), 0.75);
    EXPECT_EQ(QEMappingEngine::bestBeanForField(*root, *f.project), x);
    EXPECT_EQ(lines.back(), "maxRate:0.750000 BestBean:X");

    // Equal rates: the first in folder order wins.
    f.bean("Z", "", {property("a", "Number"), property("b", "Number"), property("d", "Number")});
    // Z also reaches 0.75 with a, b and d, but it was inserted after X and an equal rate does not
    // replace the earlier find.
    EXPECT_EQ(QEMappingEngine::bestBeanForField(*root, *f.project), x);

    // Half is not enough.
    MappingFixture g(R"({"a":1,"b":2})");
    // g carries its own AppContext with its own log, so the sink has to be set again.
    g.context.log().setSink([&](std::string_view l) { lines.emplace_back(l); });
    g.bean("Half", "", {property("a", "Number")});
    // Half covers a but not b, which gives exactly 1 / 2. The log still names that rate, with
    // (null) for the Bean.
    EXPECT_EQ(QEMappingEngine::bestBeanForField(*g.jsonField({0}), *g.project), nullptr);
    EXPECT_EQ(lines.back(), "maxRate:0.500000 BestBean:(null)");
    // A field without children selects nothing.
    EXPECT_TRUE(std::isnan(QEMappingEngine::countMatchingRateForField(*g.jsonField({0, 0}), *x)));
}

TEST(MappingRules, WhichCommandsAreOpen)
{
    MappingFixture f(R"({"s":"x","n":null,"o":{"k":1},"list":[1]})");
    // Only the root key is mapped and only list has a property. That leaves s and n without a
    // property, and o without a Bean, which in turn closes mapping for its child k.
    f.bean("Root", "api/_root_", {property("list", "Array", "Number")});
    f.api->reloadMappingFields();
    auto rows = mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields());
    // Returns the first row in display order with that JSON name. An unknown name gives an empty
    // row whose sides must not be dereferenced, so ask only for names in the body.
    auto find = [&](const char* name) {
        for (const auto& r : rows)
            if (r.json && r.json->fieldName().str() == name)
                return r;
        return MappingRow{};
    };
    const QEProject& p = *f.project;
    auto s = find("s"), n = find("n"), o = find("o"), k = find("k"), list = find("list");

    EXPECT_TRUE(QEMappingEngine::canMapFromJsonField(*s.json, *s.bean, p));
    EXPECT_FALSE(QEMappingEngine::canMapFromJsonField(*n.json, *n.bean, p));  // Null
    EXPECT_TRUE(QEMappingEngine::canMapFromJsonField(*o.json, *o.bean, p));
    EXPECT_FALSE(QEMappingEngine::canMapFromJsonField(*k.json, *k.bean, p));        // parent row has no Bean
    EXPECT_FALSE(QEMappingEngine::canMapFromJsonField(*list.json, *list.bean, p));  // already a linked property

    // Creating a Bean is open for the object o and closed for the string s, although both can be
    // mapped.
    EXPECT_TRUE(QEMappingEngine::canCreateFromJsonField(*o.json, *o.bean, p));
    EXPECT_FALSE(QEMappingEngine::canCreateFromJsonField(*s.json, *s.bean, p));

    EXPECT_TRUE(QEMappingEngine::canSmartMapFromJsonField(*o.json, *o.bean, p));
    // Smart mapping accepts a plain scalar as well as an object.
    EXPECT_TRUE(QEMappingEngine::canSmartMapFromJsonField(*s.json, *s.bean, p));
    EXPECT_FALSE(QEMappingEngine::canSmartMapFromJsonField(*list.json, *list.bean, p));  // status 2

    EXPECT_TRUE(QEMappingEngine::canDeleteMapFromBeanField(*list.bean, p));
    EXPECT_FALSE(QEMappingEngine::canDeleteMapFromBeanField(*s.bean, p));  // a placeholder
    EXPECT_FALSE(QEMappingEngine::canDeleteMapFromBeanField(*o.bean, p));  // not from a property

    // The command itself refuses the rows that canMapFromJsonField closes: it returns false for
    // the null n and for k, whose parent has no Bean.
    EXPECT_FALSE(QEMappingEngine::mapJsonField(n.json, n.bean, *f.project, false));
    EXPECT_FALSE(QEMappingEngine::mapJsonField(k.json, k.bean, *f.project, false));
}

TEST(MappingCommands, MapOneFieldOfEachKind)
{
    MappingFixture f(R"({"s":"x","o":{"k":1},"tags":["a"],"items":[{"id":1}],"none":[null],"empty":[]})");
    auto root = f.bean("Root", "api/_root_");
    // Reloads before each lookup, because the previous command changed the project and its rows no
    // longer describe the current state.
    auto rowOf = [&](const char* name) {
        f.api->reloadMappingFields();
        for (const auto& r : mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields()))
            if (r.json && r.json->fieldName().str() == name)
                return r;
        return MappingRow{};
    };
    // The false means forceCreate is off, so the command goes all the way to adding the property.
    auto map = [&](const char* name) {
        auto r = rowOf(name);
        return QEMappingEngine::mapJsonField(r.json, r.bean, *f.project, false);
    };
    ASSERT_TRUE(map("s"));
    ASSERT_TRUE(map("o"));
    ASSERT_TRUE(map("tags"));
    ASSERT_TRUE(map("items"));
    ASSERT_TRUE(map("none"));
    ASSERT_TRUE(map("empty"));

    // Maps a property name to its type and bean name. For an array the second part tells what the
    // elements are: a scalar type, a Bean's name, Null, or nothing for an empty array.
    std::map<std::string, std::pair<std::string, std::string>> props;
    for (const auto& p : root->properties())
        props[p->fieldName()] = {p->fieldType(), p->beanName()};
    EXPECT_EQ(props["s"], (std::pair<std::string, std::string>{"String", ""}));
    EXPECT_EQ(props["o"], (std::pair<std::string, std::string>{"Object", "o"}));
    EXPECT_EQ(props["tags"], (std::pair<std::string, std::string>{"Array", "String"}));
    EXPECT_EQ(props["items"], (std::pair<std::string, std::string>{"Array", "items[0]"}));  // keeps the element name
    EXPECT_EQ(props["none"], (std::pair<std::string, std::string>{"Array", "Null"}));
    EXPECT_EQ(props["empty"], (std::pair<std::string, std::string>{"Array", ""}));
    // Mapping an object or an array of objects also registers the key of the field. For items that
    // key has no index, while the Bean keeps items[0] as its name.
    EXPECT_EQ(f.project->beanForMappingKey("api/_root_/o")->beanName(), "o");
    EXPECT_EQ(f.project->beanForMappingKey("api/_root_/items")->beanName(), "items[0]");

    // An existing Bean matching more than half is reused instead of generating one.
    MappingFixture g(R"({"owner":{"id":1,"name":"n"}})");
    auto groot = g.bean("Root", "api/_root_");
    auto user = g.bean("User", "", {property("id", "Number"), property("name", "String")});
    g.api->reloadMappingFields();
    auto rows = mappingRows(ApiFieldTrees::of(*g.api).fields(), ApiFieldTrees::of(*g.api).beanFields());
    // Row 0 is the root and row 1 its first child, owner. User has both id and name, so its rate
    // is 2 / 2 and it is taken.
    ASSERT_TRUE(QEMappingEngine::mapJsonField(rows[1].json, rows[1].bean, *g.project, false));
    EXPECT_EQ(g.project->beanForMappingKey("api/_root_/owner"), user);
    EXPECT_EQ(groot->properties()[0]->beanName().str(), "User");
    // Still just Root and User: the reuse added a mapping and a property but no Bean.
    EXPECT_EQ(g.project->beans()->allChildren().size(), 2u);

    // forceCreate stops right after the search, changing nothing.
    MappingFixture h(R"({"o":{"k":1}})");
    auto hroot = h.bean("Root", "api/_root_");
    h.api->reloadMappingFields();
    auto hrows = mappingRows(ApiFieldTrees::of(*h.api).fields(), ApiFieldTrees::of(*h.api).beanFields());
    // The call reports success even though neither a property nor a Bean was added.
    EXPECT_TRUE(QEMappingEngine::mapJsonField(hrows[1].json, hrows[1].bean, *h.project, true));
    EXPECT_TRUE(hroot->properties().empty());
    EXPECT_EQ(h.project->beans()->allChildren().size(), 1u);
}

TEST(SmartMapping, AMappedObjectUnderAMappedParent)
{
    // The same body is run twice with user mapped to User. Only the presence of a user property in
    // Root differs, and that decides whether the walk goes below user.
    const char* body = R"({"user":{"age":3,"name":"n"}})";
    // Its parent's Bean has no property for it: one property is added, nothing below.
    {
        MappingFixture f(body);
        auto root = f.bean("Root", "api/_root_");
        auto user = f.bean("User", "api/_root_/user", {property("name", "String")});
        f.api->reloadMappingFields();
        auto rows = mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields());
        ASSERT_EQ(rows[1].json->fieldName().str(), "user");
        // The bean side was found through the mapped key and not through a property of Root, which
        // is what makes the command add one.
        EXPECT_FALSE(rows[1].bean->fromProperty());
        EXPECT_TRUE(QEMappingEngine::smartMapJsonField(rows[1].json, rows[1].bean, *f.project));
        ASSERT_EQ(root->properties().size(), 1u);
        EXPECT_EQ(root->properties()[0]->beanName().str(), "User");
        // User still has only name; the missing age is left for another run.
        EXPECT_EQ(user->properties().size(), 1u);
    }
    // The row stands for a property already: the walk goes down and maps what is missing.
    {
        MappingFixture f(body);
        // With this property in place, the row already counts as linked from its parent.
        f.bean("Root", "api/_root_", {property("user", "Object", "User")});
        auto user = f.bean("User", "api/_root_/user", {property("name", "String")});
        f.api->reloadMappingFields();
        auto rows = mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields());
        EXPECT_TRUE(rows[1].bean->fromProperty());
        EXPECT_TRUE(QEMappingEngine::smartMapJsonField(rows[1].json, rows[1].bean, *f.project));
        // name was there before, so age is appended behind it at index 1 and name is not added
        // twice.
        ASSERT_EQ(user->properties().size(), 2u);
        EXPECT_EQ(user->properties()[1]->fieldName().str(), "age");
    }
}

// A command changes the project while it is still walking the trees it was given. Observers may
// rebuild the Api's trees in the middle of that walk, so the command must keep to its own snapshot
// and the old fields have to stay alive.
TEST(SmartMapping, WalkedTreesSurviveTheRebuildsItCauses)
{
    MappingFixture f(R"({"a":{"x":1},"b":{"y":2},"c":[{"z":3}]})");
    f.bean("Root", "api/_root_",
           {property("a", "Object", "A"), property("b", "Object", "B"), property("c", "Array", "C")});
    // A, B and C start without properties, so anything found in them afterwards was added by the
    // walk.
    f.bean("A", "api/_root_/a");
    f.bean("B", "api/_root_/b");
    f.bean("C", "api/_root_/c");
    // Rebuild the Api's trees on every change, as the mapping view does.
    AppContext::current().notifications().observe<ProjectBeansChangedNotification>(
        &f, [&](const ProjectBeansChangedNotification&) {
            // Asking for the fields straight after the reload makes the new trees exist while the
            // command is still running.
            f.api->reloadMappingFields();
            ApiFieldTrees::of(*f.api).fields();
        });
    AppContext::current().notifications().observe<BeanChildrenChangedNotification>(
        &f, [&](const BeanChildrenChangedNotification&) {
            f.api->reloadMappingFields();
            ApiFieldTrees::of(*f.api).fields();
        });
    // These two references hold the starting trees for the whole call, whatever the Api builds
    // meanwhile.
    auto json = ApiFieldTrees::of(*f.api).fields()[0];
    auto bean = ApiFieldTrees::of(*f.api).beanFields()[0];
    EXPECT_TRUE(QEMappingEngine::smartMapJsonField(json, bean, *f.project));
    // Whichever of A and B is filled second is filled after the change to the other has already
    // rebuilt the trees. Each gets its one member, x or y.
    for (const char* name : {"A", "B"})
        EXPECT_EQ(f.project->beanFormName(name)->properties().size(), 1u) << name;
    // An array row already linked to its property is not walked into.
    EXPECT_TRUE(f.project->beanFormName("C")->properties().empty());
    EXPECT_NE(ApiFieldTrees::of(*f.api).fields()[0], json);  // the Api holds newer trees now
}

TEST(SmartMapping, ASecondApiWithTheSameShapeReusesTheBeans)
{
    const char* body = R"({"id":1,"profile":{"age":3,"nick":"n"}})";
    // The Api's name starts its keys, so first/_root_ and second/_root_ are separate mappings even
    // for equal bodies.
    MappingFixture f(body, "first");
    auto second = std::make_shared<QEApi>();
    second->setName("second");
    second->setUrl("x");
    f.project->insertApis({second});
    // Selecting a response takes the same steps as MappingFixture::setBody: set the body, insert
    // the result, then switch to it.
    auto result = second->defaultApiResult();
    result->setResponseJsonString(body);
    second->insertResults({result});
    second->switchResult(result);

    // The order matters. The first Api finds no Beans and creates them; the second then finds full
    // matches and only adds its own keys.
    for (auto& api : {f.api, second}) {
        api->reloadMappingFields();
        ASSERT_TRUE(QEMappingEngine::smartMapJsonField(ApiFieldTrees::of(*api).fields()[0],
                                                       ApiFieldTrees::of(*api).beanFields()[0], *f.project));
    }
    ASSERT_EQ(f.project->beans()->allChildren().size(), 2u);  // _root_ and profile, shared
    auto root = f.project->beanFormName("_root_");
    std::vector<std::string> names;
    for (const auto& p : root->properties())
        names.push_back(p->fieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"id", "profile"}));  // no profile_1
    // The second Api's key leads to the Bean that the first one created.
    EXPECT_EQ(f.project->beanForMappingKey("second/_root_/profile")->beanName(), "profile");
    // Both Apis now map cleanly.
    for (auto& api : {f.api, second}) {
        api->reloadMappingFields();
        for (const auto& row : mappingRows(ApiFieldTrees::of(*api).fields(), ApiFieldTrees::of(*api).beanFields()))
            EXPECT_NE(row.bean->linkStatus(), QEField::kFailed) << api->name() << " " << row.bean->fieldName().str();
    }
}

TEST(SmartMapping, RetypesTheParentsPropertyToTheBeanItChose)
{
    // The parent's Bean already has a property user holding another Bean, the key of user is not
    // mapped and no Bean matches: smart mapping makes a Bean user, maps the key and points the
    // existing property at it (typed "Object" or typed with the Bean's name), in one undo step.
    for (const bool objectTyped : {true, false}) {
        SCOPED_TRACE(objectTyped ? "Object property" : "Bean-typed property");
        MappingFixture f(R"({"user":{"id":1,"name":"n"}})");
        // OldUser shares no member with the JSON user, whose members are id and name, so its rate
        // is 0 and the search cannot pick it.
        f.bean("OldUser", "", {property("login", "String"), property("mail", "String")});
        // The link to OldUser can be written in two ways: type Object with the Bean in the bean
        // name, or the Bean's name as the type itself.
        auto root = f.bean("Root", "api/_root_",
                           {objectTyped ? property("user", "Object", "OldUser") : property("user", "OldUser")});
        // Before the command the property user sits in a row of its own against an Empty
        // placeholder, with status 3, and does not pair with the JSON field user. Calling rows()
        // also reloads the trees that jsonField and beanField read below.
        EXPECT_EQ(f.rows().back(), "  Empty Empty | user OldUser 3");
        const JsonValue before = f.project->toDict();

        auto& undo = AppContext::current().undoManager();
        // Everything between begin and end forms one group, so the single undo() below has to take
        // back the new Bean, the key mapping and the retyped property together.
        undo.beginUndoGrouping();
        EXPECT_TRUE(QEMappingEngine::smartMapJsonField(f.jsonField({0, 0}), f.beanField({0, 0}), *f.project));
        undo.endUndoGrouping();

        EXPECT_EQ(f.project->beanForMappingKey("api/_root_/user")->beanName(), "user");
        ASSERT_EQ(root->properties().size(), 1u);  // retyped, not a second one
        EXPECT_EQ(root->properties()[0]->beanName().str(), "user");
        // A property typed Object keeps that type and changes only its bean name. One typed with a
        // Bean's name has the type itself replaced.
        EXPECT_EQ(root->properties()[0]->fieldType().str(), objectTyped ? "Object" : "user");
        EXPECT_EQ(f.rows(), (std::vector<std::string>{
                                "_root_ Object | _root_ Root 2",
                                "  user Object | user user 2",
                                "    id Number 1 | id Number 2",
                                "    name String n | name String 2",
                            }));
        // rows() has just reloaded the fields, so this reads the bean side as it is after the
        // command.
        EXPECT_TRUE(f.beanField({0, 0})->fromProperty());

        undo.undo();
        // The whole project is compared, so a leftover Bean, mapping or property would show up.
        EXPECT_EQ(toPrettyJson(f.project->toDict()), toPrettyJson(before));
    }
}

namespace {

// Each row's bean side ("type status"), by the path of JSON names down to it; a row whose JSON
// side is a placeholder is named by its bean side, after a "~".
std::map<std::string, std::string> beanSideByPath(MappingFixture& f)
{
    f.api->reloadMappingFields();
    std::map<std::string, std::string> out;
    std::vector<std::string> path;
    for (const auto& row : mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields())) {
        // Cuts the path back to the ancestors of this row. After slides[0]/meta at depth 3, the
        // row slides[1] at depth 2 keeps just _root_ and slides. This relies on parents coming
        // before their children.
        path.resize(static_cast<std::size_t>(row.depth));
        const bool placeholder = !row.json || row.json->isType("Empty");
        std::string name = placeholder ? "~" + (row.bean ? row.bean->fieldName().str() : std::string("-"))
                                       : row.json->fieldName().str();
        std::string key;
        for (const auto& p : path)
            key += p + "/";
        key += name;
        // The path is the map's key, so a later row with an equal path would replace an earlier
        // one.
        out[key] = row.bean ? row.bean->fieldType().str() + " " + std::to_string(row.bean->linkStatus()) : "-";
        // Leaves are pushed too; the resize for the next row drops them again.
        path.push_back(name);
    }
    return out;
}

// Lists the properties in their stored order as name:Type, with the bean name in angle brackets
// when there is one, for example items:Array<items> or title:String.
std::vector<std::string> propertiesOf(const QEBean& bean)
{
    std::vector<std::string> out;
    for (const auto& p : bean.properties())
        out.push_back(p->fieldName().str() + ":" + p->fieldType().str() +
                      (p->beanName().empty() ? "" : "<" + p->beanName().str() + ">"));
    return out;
}

}  // namespace

TEST(SmartMapping, BeansHoldTheMembersOfEveryElement)
{
    // The first slide lacks items, and has null where the others have a number and an object.
    MappingFixture f(R"({"slides":[{"title":"a","score":null,"meta":null},
        {"title":"b","score":2,"meta":{"by":"x"},"items":[{"id":1}]},
        {"title":null,"score":3,"meta":{"at":4},"items":[{"id":2,"label":"l"}]}]})");
    // One call on the root is expected to create the Beans for slides, meta and items as well.
    ASSERT_TRUE(QEMappingEngine::smartMapJsonField(f.jsonField({0}), f.beanField({0}), *f.project));

    // The union of the members, first seen first, each typed by its first value that is not null.
    const auto slides = f.project->beanForMappingKey("api/_root_/slides");
    ASSERT_TRUE(slides);
    // Smart mapping names the Bean after the array, whereas mapJsonField keeps an element name
    // such as items[0].
    EXPECT_EQ(slides->name(), "slides");
    // slides[0] supplies meta, score and title in sorted order, and items follows because
    // slides[1] is the first to have it. The types of meta and score come from slides[1], as both
    // are null in slides[0].
    EXPECT_EQ(propertiesOf(*slides),
              (std::vector<std::string>{"meta:Object<meta>", "score:Number", "title:String", "items:Array<items>"}));
    const auto meta = f.project->beanForMappingKey("api/_root_/slides/meta");
    ASSERT_TRUE(meta);
    // by is found only in slides[1] and at only in slides[2], so neither element alone would give
    // this Bean.
    EXPECT_EQ(propertiesOf(*meta), (std::vector<std::string>{"by:String", "at:Number"}));
    const auto items = f.project->beanForMappingKey("api/_root_/slides/items");
    ASSERT_TRUE(items);
    EXPECT_EQ(propertiesOf(*items), (std::vector<std::string>{"id:Number", "label:String"}));

    // The rows of the later elements link; the alignment grades each row as before (a null, or
    // a member that an element lacks, still faces a property it does not show).
    const auto rows = beanSideByPath(f);
    // Status 2 is expected where an element has a value of the property's type. Status 3 is
    // expected for the null score and title, and for slides[0]/~items, where the property faces a
    // placeholder because the element has no items.
    for (const auto& [path, expected] : std::vector<std::pair<std::string, std::string>>{
             {"_root_/slides/slides[1]/items", "Array 2"},
             {"_root_/slides/slides[1]/items/items[0]", "items 2"},
             {"_root_/slides/slides[1]/items/items[0]/id", "Number 2"},
             {"_root_/slides/slides[2]/items/items[0]/label", "String 2"},
             {"_root_/slides/slides[1]/meta", "meta 2"},
             {"_root_/slides/slides[1]/meta/by", "String 2"},
             {"_root_/slides/slides[2]/meta/at", "Number 2"},
             {"_root_/slides/slides[1]/score", "Number 2"},
             {"_root_/slides/slides[2]/score", "Number 2"},
             {"_root_/slides/slides[1]/title", "String 2"},
             {"_root_/slides/slides[0]/score", "Number 3"},
             {"_root_/slides/slides[0]/~items", "Array 3"},
             {"_root_/slides/slides[2]/title", "String 3"},
         }) {
        // Stops on a missing path first, since rows.at() would throw for it.
        ASSERT_TRUE(rows.count(path)) << path;
        EXPECT_EQ(rows.at(path), expected) << path;
    }
}

TEST(MappingCommands, AnArrayIsTypedByItsFirstElementThatIsNotNull)
{
    // list and nums begin with null and so test the skipping; none has nothing but nulls to choose
    // from.
    MappingFixture f(R"({"list":[null,{"a":1},{"b":"x"}],"nums":[null,3],"none":[null,null]})");
    auto root = f.bean("Root", "api/_root_");
    // Reloads on each call, as every mapped array changes Root and with it the rows.
    auto map = [&](const char* name) {
        f.api->reloadMappingFields();
        for (const auto& r : mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields()))
            if (r.json && r.json->fieldName().str() == name)
                return QEMappingEngine::mapJsonField(r.json, r.bean, *f.project, false);
        return false;
    };
    // list is typed by list[1] and nums by its second element, 3. With no other element to find,
    // none falls back to Null.
    for (const char* name : {"list", "nums", "none"})
        ASSERT_TRUE(map(name)) << name;
    // The Bean takes the name of the element it was made from, and the members of all of them.
    EXPECT_EQ(propertiesOf(*root),
              (std::vector<std::string>{"list:Array<list[1]>", "nums:Array<Number>", "none:Array<Null>"}));
    const auto list = f.project->beanForMappingKey("api/_root_/list");
    ASSERT_TRUE(list);
    // a comes from list[1] and b from list[2], merged although the two objects share no member.
    EXPECT_EQ(propertiesOf(*list), (std::vector<std::string>{"a:Number", "b:String"}));
}
