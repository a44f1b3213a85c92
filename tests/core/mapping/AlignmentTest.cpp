/*
 * Checks how the fields of a JSON body are lined up, row by row, with the properties of the Beans
 * registered for its keys. Each test gives the fixture a body, adds Beans under mapping keys and
 * compares the rows as text. A row has the JSON field with its value on the left and the bean side
 * with a grade on the right, indented by depth. Where one side has no partner, an Empty
 * placeholder fills the gap, so both trees keep the same shape.
 */
#include <gtest/gtest.h>

#include "MappingFixtures.h"
#include "mapping/ApiFieldTrees.h"

using namespace vantor;
using namespace vantor::test;

TEST(Alignment, PlaceholdersAndGrades)
{
    MappingFixture f(R"({"a":"1","B":"2","c":"3"})");
    // The Bean lacks B and has an extra d, so a placeholder is needed on each side. The missing
    // property is graded 0, the property without JSON 3, and the matching ones 2. B sorts between
    // a and c because case is ignored.
    f.bean("X", "api/_root_", {property("a", "String"), property("c", "String"), property("d", "String")});
    EXPECT_EQ(f.rows(), (std::vector<std::string>{
                            "_root_ Object | _root_ X 2",
                            "  a String 1 | a String 2",
                            "  B String 2 | Empty Empty 0",
                            "  c String 3 | c String 2",
                            "  Empty Empty | d String 3",
                        }));
}

// Names sort by their bytes with letters folded, a name before the longer ones it begins, on
// both sides alike, however long a prefix they share (past sixteen bytes too).
TEST(Alignment, NamesSortByFoldedBytesHoweverLongTheSharedPrefix)
{
    const std::vector<std::string> sorted = {
        "b",
        "m",
        "member1",
        "member10",
        "Member2",
        "memberabcdefghij",
        "MEMBERABCDEFGHIJKLMNOP0",
        "memberabcdefghijklmnop1",
        "memberabcdefghijy",
        "memberAbcdefghijZ",
    };
    // The JSON members come in this order and the properties in another, shifted by three: the
    // first member is sorted[7], the first property sorted[0]. Neither side can then look right
    // just by keeping the order it was given.
    const std::vector<std::size_t> scrambled = {7, 2, 9, 0, 5, 3, 8, 1, 6, 4};
    std::string body = "{";
    std::vector<std::shared_ptr<QEProperty>> properties;
    for (std::size_t i : scrambled) {
        // The body starts as a single brace, so a size above 1 means that a member is already
        // there and a comma is due.
        body += (body.size() > 1 ? ",\"" : "\"") + sorted[i] + "\":\"v\"";
        properties.push_back(property(sorted[(i + 3) % sorted.size()], "String"));
    }
    MappingFixture f(body + "}");
    f.bean("X", "api/_root_", properties);
    std::vector<std::string> expected = {"_root_ Object | _root_ X 2"};
    for (const std::string& name : sorted)
        expected.push_back("  " + name + " String v | " + name + " String 2");
    EXPECT_EQ(f.rows(), expected);
}

TEST(Alignment, ScalarTypesMustAgree)
{
    MappingFixture f(R"({"id":"7"})");
    f.bean("X", "api/_root_", {property("id", "Number")});
    // Row 0 is the root, so the field is in row 1. The names match, but a quoted 7 is a String and
    // the property a Number, which gives grade 3. With the quotes gone, the same Bean gives 2.
    EXPECT_EQ(f.rows()[1], "  id String 7 | id Number 3");
    f.setBody(R"({"id":7})");
    EXPECT_EQ(f.rows()[1], "  id Number 7 | id Number 2");
}

TEST(Alignment, AnUnlinkedObjectShowsNoScalarsOnTheBeanSide)
{
    // No Bean is registered. Objects and arrays are still mirrored with grade 0 and plain members
    // become placeholders, but the array element is mirrored with grade 2. The value true is shown
    // as Number 1.
    MappingFixture f(R"({"s":"x","o":{"n":1},"l":[true]})");
    EXPECT_EQ(f.rows(), (std::vector<std::string>{
                            "_root_ Object | _root_ Object 0",
                            "  l Array | l Array 0",
                            "    l[0] Number 1 | l[0] Number 2",
                            "  o Object | o Object 0",
                            "    n Number 1 | Empty Empty 0",
                            "  s String x | Empty Empty 0",
                        }));
}

TEST(Alignment, SameNameOtherKeyMakesTwoRows)
{
    // An object inside a nested array: the node rule keys its Bean's rows under the key it
    // hands down (grid/grid[0][0]), while the JSON member x sits under the array's key.
    MappingFixture f(R"({"grid":[[{"x":"1"}]]})");
    f.bean("Row", "api/_root_/grid");
    f.bean("Cell", "api/_root_/grid/grid[0][0]", {property("x", "String")});
    EXPECT_EQ(f.rows(), (std::vector<std::string>{
                            "_root_ Object | _root_ Object 0",
                            "  grid Array | grid Array 0",
                            "    grid[0] Array | grid[0] Row 2",
                            "      grid[0][0] Object | grid[0][0] Cell 2",
                            "        Empty Empty | x String 3",
                            "        x String 1 | Empty Empty 0",
                        }));
    // The path has one index for each level: root, grid, grid[0], grid[0][0].
    auto cell = f.beanField({0, 0, 0, 0});
    EXPECT_EQ(cell->subFields()[0]->mappingKey().str(), "api/_root_/grid/grid[0][0]/x");
    // The index 1 is needed because the placeholder for the Bean's x comes first on the JSON side.
    // On the bean side the order is reversed, with x at 0 and the placeholder at 1.
    EXPECT_EQ(f.jsonField({0, 0, 0, 0, 1})->mappingKey().str(), "api/_root_/grid/x");
    EXPECT_TRUE(cell->subFields()[1]->isType("Empty"));
    // A placeholder has to know its parent just as a real field does.
    EXPECT_EQ(cell->subFields()[1]->parentField(), cell);
}

TEST(Alignment, ArraysWithFewerBeanSideElementsStillAlign)
{
    // A nested array under a key that has a Bean loses its scalar elements on the bean side.
    MappingFixture f(R"({"grid":[[1,2,3],[4]]})");
    f.bean("Root", "api/_root_", {property("grid", "Array", "Row")});
    // Row has no properties and its key is also that of the inner arrays, so all four numbers face
    // placeholders. The arrays differ in length, three and one, and each must be filled up to its
    // own count.
    f.bean("Row", "api/_root_/grid");
    auto rows = f.rows();
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "_root_ Object | _root_ Root 2",
                        "  grid Array | grid Array 2",
                        "    grid[0] Array | grid[0] Row 2",
                        "      grid[0][0] Number 1 | Empty Empty 0",
                        "      grid[0][1] Number 2 | Empty Empty 0",
                        "      grid[0][2] Number 3 | Empty Empty 0",
                        "    grid[1] Array | grid[1] Row 2",
                        "      grid[1][0] Number 4 | Empty Empty 0",
                    }));
    // Every row has its twin, so the mapping view can pair them.
    for (const auto& row : mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields()))
        EXPECT_EQ(ApiFieldTrees::twinOf(*row.json), row.bean);
}
