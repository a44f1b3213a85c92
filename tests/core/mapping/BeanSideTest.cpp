/*
 * Checks how the Bean side of a response is derived from its JSON, and how new Beans are generated
 * from JSON. The first two tests give a fixture a body and compare the resulting fields, once
 * aligned with the JSON rows and once straight from the engine. The generation tests use two entry
 * points that differ in what they leave behind: createBeanForJsonField puts nested Beans into the
 * project and maps them, while createBeanForDictionary leaves the project alone and hands its
 * Beans back through the list.
 */
#include <gtest/gtest.h>

#include "MappingFixtures.h"
#include "json/JsonReader.h"
#include "mapping/ApiFieldTrees.h"

using namespace vantor;
using namespace vantor::test;

TEST(BeanSide, LinkedRootShowsItsBeanProperties)
{
    MappingFixture f(R"({"id":"u1","friends":[{"id":"u2"}],"age":3,"extra":{"k":1}})");
    f.bean("User", "api/_root_",
           {property("id", "String"), property("friends", "Array", "User"), property("nick", "String")});
    // User is now mapped at two keys, the root and its friends array, so each friend is laid out
    // with the properties of the same Bean as the root.
    f.project->addMapping("api/_root_/friends", "User");
    f.api->reloadMappingFields();

    auto rows = f.rows();
    // Left of the bar are name, type and value of the JSON row, right of it name, type and link
    // status of the Bean row: 2 for a match, 3 for a property without a member, 0 for no link.
    // Members come in name order, not in the order of the body.
    const std::vector<std::string> expected = {
        "_root_ Object | _root_ User 2",
        "  age Number 3 | Empty Empty 0",   // a scalar of the response without a property
        "  extra Object | extra Object 0",  // an object member without a Bean: kept
        "    k Number 1 | Empty Empty 0",
        "  friends Array | friends Array 2",  // its key maps to a Bean: matched to the property
        "    friends[0] Object | friends[0] User 2",
        "      - | friends Array 3",  // User's own properties, which this element lacks
        "      id String u2 | id String 2",
        "      - | nick String 3",
        "  id String u1 | id String 2",  // the property row, graded by the alignment
        "  - | nick String 3",           // a property no member matches
    };
    // Placeholders have neither value nor key; "-" stands for "Empty Empty" on the JSON side.
    std::vector<std::string> normalized;
    for (auto r : rows) {
        // The search text is 14 characters long, hence the skip of 14. A placeholder on the Bean
        // side stays as it is, because there a status follows instead of the bar.
        auto pos = r.find("Empty Empty | ");
        if (pos != std::string::npos)
            r = r.substr(0, pos) + "- | " + r.substr(pos + 14);
        normalized.push_back(r);
    }
    EXPECT_EQ(normalized, expected);

    // Paths are child indexes from the top: under root 0 the rows are age, extra, friends, id and
    // nick, so friends is 2 and nick is 4.
    auto friends = f.beanField({0, 2});
    EXPECT_EQ(friends->beanName().str(), "User");
    EXPECT_TRUE(friends->fromProperty());
    EXPECT_TRUE(friends->subFields()[0]->fromProperty());
    auto nick = f.beanField({0, 4});
    // A property row gets its key from the parent's key and its own name, even though the response
    // has no such member.
    EXPECT_EQ(nick->mappingKey().str(), "api/_root_/nick");
    EXPECT_EQ(nick->parentMappingKey().str(), "api/_root_");
    EXPECT_EQ(f.beanField({0})->beanName().str(), "User");
}

TEST(BeanSide, UnlinkedObjectsAndArraysOfScalars)
{
    MappingFixture f(R"({"nums":[1,2],"o":{"s":"x"}})");
    auto beanSide =
        QEMappingEngine::propertyFieldsFromJsonFields(ApiFieldTrees::of(*f.api).fields(), *f.project, "api");
    // Before the alignment, an object with no Bean keeps all its members, scalars at status 0.
    const FieldRef& root = *beanSide[0];
    ASSERT_EQ(root.subFields().size(), 2u);
    const FieldRef nums = root.subFields()[0];
    // An array of scalars needs no Bean: its element type stands in as the Bean name, and its
    // elements count as linked.
    EXPECT_EQ(nums.beanName().str(), "Number");
    for (const auto& e : nums.subFields())
        EXPECT_EQ(e->linkStatus(), QEField::kLinked);
    EXPECT_EQ(root.subFields()[1]->subFields()[0]->linkStatus(), QEField::kUnlinked);
    // The JSON tree is not changed by it.
    EXPECT_EQ(ApiFieldTrees::of(*f.api).fields()[0]->subFields()[0]->beanName().isSet(), false);
}

TEST(BeanGeneration, FromAJsonField)
{
    MappingFixture f(R"({"user":{"name":"n","nick":null,"tags":["a"],"photos":[{"url":"u"}],"home":{"city":"c"},
        "empty":[],"mixed":[1,"a"]}})");
    // With user and user_1 both taken, the Bean generated for the member "user" has to move on to
    // user_2.
    f.bean("user", "");
    auto existing = f.bean("user_1", "");
    existing->setName("user_1");

    auto userField = f.jsonField({0, 0});
    BeanList made;
    auto bean = QEMappingEngine::createBeanForJsonField(*userField, *f.project, &made);
    EXPECT_EQ(bean->name(), "user_2");
    EXPECT_EQ(bean->beanName(), "user_2");
    EXPECT_EQ(bean->beanType(), "Object");
    EXPECT_EQ(bean->project(), f.project.get());

    // Collected by field name, so the checks below do not depend on the order of the properties.
    // Each pair holds the field type, then the Bean name.
    std::map<std::string, std::pair<std::string, std::string>> props;
    for (const auto& p : bean->properties())
        props[p->fieldName()] = {p->fieldType(), p->beanName()};
    EXPECT_EQ(props["name"], (std::pair<std::string, std::string>{"String", ""}));
    EXPECT_EQ(props["nick"], (std::pair<std::string, std::string>{"String", ""}));  // null becomes String
    EXPECT_EQ(props["tags"], (std::pair<std::string, std::string>{"Array", "String"}));
    EXPECT_EQ(props["photos"], (std::pair<std::string, std::string>{"Array", "photos"}));
    EXPECT_EQ(props["home"], (std::pair<std::string, std::string>{"Object", "home"}));
    // Without an element there is nothing to name, so the type is Array and the Bean name stays
    // empty.
    EXPECT_EQ(props["empty"], (std::pair<std::string, std::string>{"Array", ""}));
    // For [1,"a"] the result is Number, the type of the first element; the later string does not
    // change it.
    EXPECT_EQ(props["mixed"], (std::pair<std::string, std::string>{"Array", "Number"}));
    EXPECT_EQ(bean->properties()[0]->parentBean(), bean.get());

    // Nested Beans are inserted and mapped at once; the returned one is not.
    EXPECT_EQ(f.project->beanForMappingKey("api/_root_/user/photos")->beanName(), "photos");
    EXPECT_EQ(f.project->beanForMappingKey("api/_root_/user/home")->beanName(), "home");
    // The caller still has to insert the returned Bean. It is the last entry of the list here,
    // after the nested ones.
    EXPECT_EQ(f.project->beanFormName("user_2"), nullptr);
    EXPECT_EQ(made.back(), bean);
}

TEST(BeanGeneration, FromAParsedObject)
{
    AppContext context;
    auto project = std::make_shared<QEProject>();
    auto dict = parseJson(R"({"a":[{"b":1}],"z":null,"n":{"m":true},"list":[[1]]})");
    BeanList made;
    // No name is passed, so the outermost Bean is called NewBean.
    auto bean = QEMappingEngine::createBeanForDictionary(*dict, std::nullopt, *project, made);
    // One Bean each for the outer object, a and n. The null z and the nested array in list add
    // none. The outer Bean comes first here, unlike in createBeanForJsonField.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->beanName(), "NewBean");
    EXPECT_EQ(made[1]->beanName(), "a");
    EXPECT_EQ(made[2]->beanName(), "n");
    ASSERT_EQ(bean->properties().size(), 4u);
    // Members stay in text order.
    EXPECT_EQ(bean->properties()[0]->fieldName().str(), "a");
    EXPECT_EQ(bean->properties()[0]->fieldType().str(), "Array");
    EXPECT_EQ(bean->properties()[0]->beanName().str(), "a");
    EXPECT_EQ(bean->properties()[1]->fieldType().str(), "String");
    EXPECT_EQ(bean->properties()[3]->beanName().str(), "");  // a nested array decides nothing
    EXPECT_EQ(made[1]->properties()[0]->fieldType().str(), "Number");
    EXPECT_TRUE(project->beans()->allChildren().empty());  // nothing inserted
}

TEST(BeanGeneration, FromAParsedObjectTheElementsOfAnArrayDecideTogether)
{
    AppContext context;
    auto project = std::make_shared<QEProject>();
    // In a, n is null in the first element and an object in the other two, and b, c and d are each
    // missing from at least one.
    auto dict = parseJson(R"({"a":[{"b":1,"n":null},{"c":"x","b":2,"n":{"m":1}},{"d":null,"n":{"k":"v"}}],
        "e":[null,"s"],"f":[null,1],"g":[null,null],"h":[]})");
    BeanList made;
    auto bean = QEMappingEngine::createBeanForDictionary(*dict, std::nullopt, *project, made);
    auto describe = [](const QEBean& b) {
        std::vector<std::string> out;
        for (const auto& p : b.properties())
            out.push_back(p->fieldName().str() + ":" + p->fieldType().str() +
                          (p->beanName().empty() ? "" : "<" + p->beanName().str() + ">"));
        return out;
    };
    // A null gives way to a later element with a type, so [null,1] is an array of Number. When all
    // are null it falls back to String, and an empty array names no element type.
    EXPECT_EQ(describe(*bean), (std::vector<std::string>{"a:Array<a>", "e:Array<String>", "f:Array<Number>",
                                                         "g:Array<String>", "h:Array"}));
    ASSERT_EQ(made.size(), 3u);
    // Properties stand in order of first appearance: b and n from the first element, c from the
    // second, d from the third. The first null keeps n's place, and the later object sets its
    // type.
    EXPECT_EQ(describe(*made[1]), (std::vector<std::string>{"b:Number", "n:Object<n>", "c:String", "d:String"}));
    // Both objects found under n feed one Bean: m comes from the second element of a, k from the
    // third.
    EXPECT_EQ(describe(*made[2]), (std::vector<std::string>{"m:Number", "k:String"}));
}
