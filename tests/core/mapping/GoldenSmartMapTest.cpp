/*
 * Runs smart mapping over stored responses, starting from an empty project, and compares the
 * Beans, mapping table and aligned rows with a stored text. Each case name selects a .json input
 * and an .expected result in the golden folder. After the comparison, the same project is mapped
 * again and then undone, so the steps of the test build on each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "MappingFixtures.h"
#include "TempDir.h"
#include "json/JsonWriter.h"
#include "mapping/ApiFieldTrees.h"

using namespace vantor;
using namespace vantor::test;

namespace {

std::filesystem::path goldenDir()
{
    return std::filesystem::path(VANTOR_TEST_SOURCE_DIR) / "tests/core/mapping/golden";
}

// The Beans with their properties, the mapping table and the aligned rows, as text.
std::string describe(MappingFixture& f)
{
    std::string out = "# Beans\n";
    for (const auto& bean : f.project->beans()->allChildren()) {
        out += bean->beanName() + " (" + bean->name() + ")\n";
        for (const auto& p : bean->properties()) {
            out += "  " + p->fieldName().str() + ": " + p->fieldType().str();
            if (!p->beanName().empty())
                out += " <" + p->beanName().str() + ">";
            out += "\n";
        }
    }
    out += "# Mapping\n";
    for (const auto& [key, bean] : f.project->mapping().beanMapping())
        out += key + " -> " + bean + "\n";
    out += "# Rows\n";
    // The rows are rendered from freshly reloaded fields, so they reflect the Beans and mappings
    // listed above them.
    f.api->reloadMappingFields();
    out += renderMappingRows(mappingRows(ApiFieldTrees::of(*f.api).fields(), ApiFieldTrees::of(*f.api).beanFields()));
    return out;
}

void checkGolden(const std::string& name, const std::string& actual)
{
    const auto path = goldenDir() / (name + ".expected");
    // With this variable set, the expected file is overwritten with the current output and nothing
    // is compared, so changes to the golden files need reading before they are kept.
    if (std::getenv("VANTOR_UPDATE_GOLDEN")) {
        writeFile(path, actual);
        return;
    }
    EXPECT_EQ(actual, readFile(path)) << "golden file " << path;
}

// Smart mapping on every top-level row, each in one undo group, as the view runs it.
void smartMapAll(MappingFixture& f)
{
    auto& undo = AppContext::current().undoManager();
    undo.beginUndoGrouping();
    for (std::size_t i = 0; i < ApiFieldTrees::of(*f.api).fields().size(); ++i) {
        // Mapping one row can add Beans that affect the next, so both sides are fetched anew on
        // each pass and paired by the same index.
        f.api->reloadMappingFields();
        ASSERT_TRUE(QEMappingEngine::smartMapJsonField(ApiFieldTrees::of(*f.api).fields()[i],
                                                       ApiFieldTrees::of(*f.api).beanFields()[i], *f.project));
    }
    undo.endUndoGrouping();
}

}  // namespace

class GoldenSmartMap : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenSmartMap, FromAnEmptyProjectAndBackByOneUndo)
{
    MappingFixture f(readFile(goldenDir() / (std::string(GetParam()) + ".json")), "users");
    // Without top-level rows the mapping loop would do nothing and the later checks would say
    // little.
    ASSERT_FALSE(ApiFieldTrees::of(*f.api).fields().empty());
    const JsonValue before = f.project->toDict();

    smartMapAll(f);
    checkGolden(GetParam(), describe(f));
    // Mapping again finds everything in place and changes nothing.
    const JsonValue mapped = f.project->toDict();
    smartMapAll(f);
    EXPECT_EQ(f.project->toDict(), mapped);

    auto& undo = AppContext::current().undoManager();
    undo.undo();  // the second, empty pass left no step; this takes back the mapping
    EXPECT_TRUE(f.project->beans()->allChildren().empty());
    EXPECT_TRUE(f.project->mapping().beanMapping().empty());
    EXPECT_EQ(toPrettyJson(f.project->toDict()), toPrettyJson(before));
}

// A new case needs its name here and a .json file in the golden folder; a run with
// VANTOR_UPDATE_GOLDEN set writes the .expected file.
INSTANTIATE_TEST_SUITE_P(Responses, GoldenSmartMap, ::testing::Values("users", "top_array"));
