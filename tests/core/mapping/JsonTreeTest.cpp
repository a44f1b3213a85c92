/*
 * Checks the field trees built from JSON response bodies: the names, types, values, mapping keys
 * and parent links of their fields. The first tests parse a body directly through tree(), while
 * the later ones go through a MappingFixture and read the trees that ApiFieldTrees holds for its
 * Api. Keys are paths such as api/_root_/items/id, and the tests pin down how arrays alter them.
 * The last tests look at the JSON tree paired with its bean tree, row by row.
 */
#include <gtest/gtest.h>

#include "MappingFixtures.h"
#include "json/JsonReader.h"
#include "mapping/ApiFieldTrees.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// The prefix "api" becomes the first segment of the keys, as in "api/_root_".
FieldRefList tree(const std::string& body)
{
    return QEMappingEngine::generateFieldsByJsonString(body, "api");
}

std::vector<std::string> childNames(const FieldRef& f)
{
    std::vector<std::string> out;
    for (const auto& c : f.subFields())
        out.push_back(c->fieldName());
    return out;
}

}  // namespace

TEST(JsonTree, ObjectMembersOrderedCaseInsensitivelyWithTypesValuesAndKeys)
{
    auto fields = tree(R"({"b":1,"A":"x","c":null,"d":true,"e":2.50,"f":{"g":[]}})");
    ASSERT_EQ(fields.size(), 1u);
    const FieldRef root = *fields[0];
    EXPECT_EQ(root.fieldName().str(), "_root_");
    EXPECT_EQ(root.fieldType().str(), "Object");
    EXPECT_EQ(root.mappingKey().str(), "api/_root_");
    EXPECT_FALSE(root.parentMappingKey().isSet());
    EXPECT_FALSE(root.parentField());

    // Rows are in sorted order, not body order: A precedes b although the body starts with b. A
    // boolean becomes a Number with value 1, 2.50 loses its trailing zero, and an object has an
    // empty value.
    struct Expect {
        const char* name;
        const char* type;
        const char* value;
    } expected[] = {{"A", "String", "x"}, {"b", "Number", "1"},   {"c", "Null", "Null"},
                    {"d", "Number", "1"}, {"e", "Number", "2.5"}, {"f", "Object", ""}};
    ASSERT_EQ(root.subFields().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const FieldRef c = *root.subFields()[i];
        EXPECT_EQ(c.fieldName().str(), expected[i].name);
        EXPECT_EQ(c.fieldType().str(), expected[i].type);
        EXPECT_EQ(c.fieldValue().str(), expected[i].value);
        EXPECT_EQ(c.mappingKey().str(), std::string("api/_root_/") + expected[i].name);
        EXPECT_EQ(c.parentMappingKey().str(), "api/_root_");
        EXPECT_EQ(c.parentField(), root);
    }
    // Index 5 is f, the last of the six sorted members. Its empty array still yields a field g,
    // one key segment deeper.
    const FieldRef g = *root.subFields()[5]->subFields()[0];
    EXPECT_EQ(g.fieldType().str(), "Array");
    EXPECT_EQ(g.mappingKey().str(), "api/_root_/f/g");
    EXPECT_EQ(g.parentMappingKey().str(), "api/_root_/f");
}

TEST(JsonTree, ArraysNameTheirElementsPaddedByLength)
{
    // The index is padded with zeros to a width that grows with the array: 9 elements need one
    // digit, 12 need two and 150 need three. Without padding, items[10] would sort before items[2]
    // as text.
    struct Case {
        int count;
        const char* first;
        const char* last;
    } cases[] = {{9, "items[0]", "items[8]"}, {12, "items[00]", "items[11]"}, {150, "items[000]", "items[149]"}};
    for (const auto& c : cases) {
        std::string body = R"({"items":[)";
        for (int i = 0; i < c.count; ++i)
            body += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + "}";
        body += "]}";
        auto fields = tree(body);
        const FieldRef items = *fields[0]->subFields()[0];
        ASSERT_EQ(items.subFields().size(), static_cast<std::size_t>(c.count));
        const FieldRef first = *items.subFields().front();
        EXPECT_EQ(first.fieldName().str(), c.first);
        EXPECT_EQ(items.subFields().back()->fieldName().str(), c.last);
        // Object elements share the array's key, hence one Bean for all of them.
        EXPECT_EQ(first.mappingKey().str(), "api/_root_/items");
        EXPECT_EQ(first.parentMappingKey().str(), "api/_root_");
        EXPECT_EQ(first.parentField(), items);
        // The element index never enters the key of a member, so the id of each element shares
        // api/_root_/items/id.
        EXPECT_EQ(first.subFields()[0]->mappingKey().str(), "api/_root_/items/id");
    }

    // Scalar elements are keyed under the array's parent key.
    auto tags = tree(R"({"tags":["a","b",null,[1]]})")[0]->subFields()[0];
    EXPECT_EQ(childNames(*tags), (std::vector<std::string>{"tags[0]", "tags[1]", "tags[2]", "tags[3]"}));
    EXPECT_EQ(tags->subFields()[1]->mappingKey().str(), "api/_root_/tags[1]");
    EXPECT_EQ(tags->subFields()[2]->fieldType().str(), "Null");
    EXPECT_EQ(tags->subFields()[2]->fieldValue().str(), "Null");
    const FieldRef nested = *tags->subFields()[3];
    EXPECT_EQ(nested.fieldType().str(), "Array");
    // An element of a nested array appends its index to the name of the element holding it, giving
    // tags[3] and then tags[3][0]. The key still hangs directly under api/_root_.
    EXPECT_EQ(nested.subFields()[0]->fieldName().str(), "tags[3][0]");
    EXPECT_EQ(nested.subFields()[0]->mappingKey().str(), "api/_root_/tags[3][0]");
}

TEST(JsonTree, TopLevelArrays)
{
    auto objects = tree(R"([{"a":1},{"a":2}])");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->fieldName().str(), "_root_[0]");
    EXPECT_EQ(objects[1]->fieldName().str(), "_root_[1]");
    EXPECT_EQ(objects[0]->fieldType().str(), "Object");
    // Object elements of a top-level array take the plain root key without an index, just as
    // elements of items share the key of items.
    EXPECT_EQ(objects[0]->mappingKey().str(), "api/_root_");
    EXPECT_FALSE(objects[0]->parentMappingKey().isSet());

    auto scalars = tree(R"([true])");
    ASSERT_EQ(scalars.size(), 1u);
    // A scalar is keyed under the parent key of its array. A top-level array has no such key, so
    // the text (null) stands in its place.
    EXPECT_EQ(scalars[0]->mappingKey().str(), "(null)/_root_[0]");
    EXPECT_EQ(scalars[0]->fieldValue().str(), "1");
}

TEST(JsonTree, NoTreeForEmptyOrNonJsonBodies)
{
    // 42 and "text" are valid JSON, yet a bare scalar gives no tree either; the last body is an
    // object cut off after its key.
    for (const char* body : {"", "hello", "42", "\"text\"", "{\"a\":"}) {
        MappingFixture f(body);
        EXPECT_TRUE(ApiFieldTrees::of(*f.api).fields().empty()) << body;
        EXPECT_TRUE(ApiFieldTrees::of(*f.api).beanFields().empty()) << body;
    }
}

TEST(JsonTree, AThousandElementsSortLikeTheirNames)
{
    std::string body = "[";
    for (int i = 0; i < 1001; ++i)
        body += std::string(i ? "," : "") + "0";
    body += "]";
    MappingFixture f(R"({"n":)" + body + "}");
    auto rows = f.rows();
    // After the alignment's sort, index 1000 stands right before index 100.
    auto at = [&](const std::string& name) {
        // The name must match at the start of the row, behind four spaces for depth 2. The closing
        // bracket in the pattern keeps 100 from matching n[1000].
        return std::find_if(rows.begin(), rows.end(),
                            [&](const std::string& r) { return r.find("    n[" + name + "] ") == 0; }) -
               rows.begin();
    };
    // at() returns rows.size() for a missing name, so this rules out a match by accident below. In
    // text order 1000 comes first because '0' is less than ']' at the first differing character.
    ASSERT_LT(at("100"), static_cast<std::ptrdiff_t>(rows.size()));
    EXPECT_EQ(at("1000") + 1, at("100"));
}

TEST(JsonTree, TwinTablePairsBothDirections)
{
    MappingFixture f(R"({"a":{"b":1},"list":[{"x":"y"}]})");
    // The project has no Beans here, yet each JSON field still has a bean side to face, so both
    // pointers are set on each row.
    for (const auto& row : mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields())) {
        ASSERT_TRUE(row.json && row.bean);
        EXPECT_EQ(ApiFieldTrees::twinOf(*row.json), row.bean);
        EXPECT_EQ(ApiFieldTrees::twinOf(*row.bean), row.json);
    }
}
