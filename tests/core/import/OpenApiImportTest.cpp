/*
 * Feeds OpenAPI and Swagger descriptions to importOpenApi and checks the projects, Beans,
 * environments and notes made from them. Stored descriptions are compared as a whole with golden
 * files, and one is then examined in detail, down to the links between Beans and example
 * responses. The remaining tests write their text in place to try malformed, looping, clashing and
 * very large input. Each test or case first makes a Quiet, whose context stays alive while the
 * imported model is used.
 */
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "mapping/ApiFieldTrees.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Owns the context for one test and discards its log output. The sink is set in the constructor's
// body, when ctx has already been built.
struct Quiet {
    AppContext ctx;
    Quiet()
    {
        ctx.log().setSink([](std::string_view) {});
    }
};

// A refused import is recorded as a failure but doesn't stop the caller, who gets an outcome
// without projects. Callers that go on to use front() should therefore assert the number of
// projects first. The source name fills the first member of ImportOptions.
ImportOutcome imported(const std::string& text, const std::string& source = "api.yaml")
{
    ImportResult result = importOpenApi(text, ImportOptions{source});
    EXPECT_TRUE(result.ok()) << (result.error ? result.error->message : "");
    return result.ok() ? std::move(*result.outcome) : ImportOutcome{};
}

// The bean side of the selected result as the mapping view builds it: which rows are linked.
FieldRefList beanSide(QEApi& api)
{
    return ApiFieldTrees::of(api).beanFields();
}

}  // namespace

TEST(OpenApiImport, DescriptionsMatchTheirGoldenProjects)
{
    for (const char* name : {"petstore31.yaml", "store30.json", "swagger20.json"}) {
        Quiet quiet;
        const std::string fixture(name);
        // The golden file is named by the part before the first dot: petstore31.yaml is compared
        // with golden/petstore31.json. Two fixtures that differ in their extension alone would
        // share one file.
        expectGolden(fixture.substr(0, fixture.find('.')), importDump(imported(readImportFixture(fixture), fixture)));
    }
}

TEST(OpenApiImport, OperationsServersSecurityAndMappedBeans)
{
    Quiet quiet;
    const ImportOutcome outcome = imported(readImportFixture("petstore31.yaml"));
    ASSERT_EQ(outcome.projects.size(), 1u);
    const QEProject& project = *outcome.projects.front();
    EXPECT_EQ(project.name(), "Pet Store");
    EXPECT_EQ(project.baseUrl(), "https://eu.pets.example.com/v1");
    // The environments are read by index below, so their number is asserted first.
    ASSERT_EQ(project.environments().size(), 2u);
    EXPECT_EQ(project.environments()[1]->variableNamed("PROJECT_BASEURL")->value(), "http://localhost:8080/v1");
    EXPECT_EQ(project.environments()[0]->variableNamed("region")->value(), "eu");
    EXPECT_TRUE(project.environments()[0]->variableNamed("TOKEN")->isSecret());
    EXPECT_EQ(project.auth().type(), "bearer");

    auto getPet = apiNamed(project, "getPet");
    ASSERT_TRUE(getPet);
    // The path parameter becomes a variable reference, and its value 7 is kept in the first
    // environment.
    EXPECT_EQ(getPet->path(), "/pets/${petId}");
    EXPECT_EQ(project.environments()[0]->variableNamed("petId")->value(), "7");
    // An operation's own security wins over the project's: the project uses bearer, yet getPet has
    // none and createPet an API key.
    EXPECT_EQ(getPet->auth().type(), "none");
    EXPECT_EQ(apiNamed(project, "createPet")->auth().type(), "apikey");
    EXPECT_EQ(apiNamed(project, "createPet")->selectedParamGroup()->bodyText().str(),
              "{\n  \"name\": \"Tom\",\n  \"tag\": \"cat\"\n}");
    ASSERT_TRUE(apiNamed(project, "GET /categories/tree"));
    EXPECT_TRUE(mentions(outcome.leftOut, "'oauth' (oauth2)"));
    EXPECT_TRUE(mentions(outcome.leftOut, "'common.yaml#/components/schemas/Counts' points outside"));
    EXPECT_TRUE(mentions(outcome.leftOut, "'session' of 'listPets' is sent in a cookie"));

    const auto& list = *apiNamed(project, "listPets");
    ASSERT_EQ(list.selectedParamGroup()->getParams().size(), 2u);
    // A parameter with several values is kept as one JSON array text.
    EXPECT_EQ(list.selectedParamGroup()->getParams()[1]->paramValue(), R"(["cat","dog"])");
    ASSERT_EQ(list.apiHeaders().size(), 1u);
    EXPECT_EQ(list.apiHeaders()[0]->headerKey(), "X-Trace-Id");

    // Pet is one Bean for both of its uses; Category refers to itself.
    auto pet = project.beanFormName("Pet");
    ASSERT_TRUE(pet);
    std::vector<std::string> properties;
    // A property is written as name:type:Bean, with the last part empty for plain values. For an
    // array the type is Array and the last part names its elements, as in weights:Array:Number.
    for (const auto& p : pet->properties())
        properties.push_back(p->fieldName().str() + ":" + p->fieldType().str() + ":" + p->beanName().str());
    EXPECT_EQ(properties,
              (std::vector<std::string>{"name:String:", "tag:String:", "id:Number:", "category:Object:Category",
                                        "owner:Object:PetOwner", "vaccinated:Number:", "weights:Array:Number"}));
    auto category = project.beanFormName("Category");
    ASSERT_TRUE(category);
    // The reference back to Category is held by name, so a schema that contains itself needs one
    // Bean and no endless nesting.
    EXPECT_EQ(category->properties().back()->beanName().str(), "Category");

    // The stored examples show linked at once: given, and made from the schema.
    for (const char* name : {"listPets", "getPet", "GET /categories/tree"}) {
        auto api = apiNamed(project, name);
        ASSERT_TRUE(api && api->selectedResult()) << name;
        const FieldRefList rows = beanSide(*api);
        ASSERT_FALSE(rows.empty()) << name;
        EXPECT_EQ(rows.front().linkStatus(), QEField::kLinked) << name;
        // Every field of the example is linked (a property the given example lacks has no twin).
        for (const FieldRef& row : rows.front().subFields()) {
            const FieldRef json = row.twin();
            // Rows without a twin in the example, or with a twin of type Empty, are passed over,
            // since the example offers no value to link them to.
            if (json && !json.isType("Empty")) {
                EXPECT_EQ(row.linkStatus(), QEField::kLinked) << name << " " << row.fieldName().str();
            }
        }
    }
}

TEST(OpenApiImport, HostileDocuments)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;  // of a refusal
        const char* says;  // in the refusal, or in a note
    };
    std::vector<Case> cases = {
        {"malformed YAML", "openapi: 3.0.0\ninfo:\n  title: [x\npaths: {}\n", 4, ""},
        {"malformed JSON", "{\"openapi\": \"3.0.0\",\n\"paths\": {\n}}}", 3, ""},
        {"no version", "info: {title: x}\npaths: {}\n", 0, "no \"openapi\" or \"swagger\""},
        {"unknown version", "openapi: 4.0.0\n", 0, "'4.0.0' is not supported"},
        {"not a mapping", "- openapi\n", 0, "not a mapping"},
        {"alias bomb",
         "openapi: 3.0.0\na: &a [x,x,x,x,x,x,x,x,x,x]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a,*a]\n"
         "c: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c,*c]\n"
         "e: &e [*d,*d,*d,*d,*d,*d,*d,*d,*d,*d]\nf: &f [*e,*e,*e,*e,*e,*e,*e,*e,*e,*e]\n"
         "g: &g [*f,*f,*f,*f,*f,*f,*f,*f,*f,*f]\nh: &h [*g,*g,*g,*g,*g,*g,*g,*g,*g,*g]\n",
         8, "expands to more than"},
        {"reference loop",
         "openapi: 3.0.0\ninfo: {title: Loop}\npaths:\n  /a:\n    get:\n      responses:\n        '200':\n"
         "          content:\n            application/json:\n              schema: {$ref: '#/components/schemas/A'}\n"
         "components:\n  schemas:\n    A: {$ref: '#/components/schemas/B'}\n    B: {$ref: '#/components/schemas/A'}\n",
         0, "leads back to itself"},
        {"allOf loop",
         "openapi: 3.0.0\ninfo: {title: Loop}\npaths:\n  /a:\n    get:\n      responses:\n        '200':\n"
         "          content:\n            application/json:\n              schema: {$ref: '#/components/schemas/A'}\n"
         "components:\n  schemas:\n    A: {allOf: [{$ref: '#/components/schemas/A'}, {properties: {x: {type: "
         "string}}}]}\n",
         0, "is made of itself"},
        {"external and dangling references",
         "openapi: 3.0.0\npaths:\n  /a:\n    $ref: 'https://example.com/paths.yaml#/a'\n  /b:\n    get:\n"
         "      parameters: [{$ref: '#/components/parameters/Nope'}]\n      responses: {}\n",
         0, "'https://example.com/paths.yaml#/a' points outside the document"},
    };
    // Each component holds the next one, C0 to C1 and so on, so following the references to the
    // end would nest 20,000 objects. The last one names C20000, which isn't defined, but the depth
    // limit of 128 is reached long before that.
    std::string chain =
        "openapi: 3.0.0\npaths:\n  /a:\n    get:\n      responses:\n        '200':\n          content:\n"
        "            application/json:\n              schema: {$ref: '#/components/schemas/C0'}\n"
        "components:\n  schemas:\n";
    for (int i = 0; i < 20000; ++i)
        chain += "    C" + std::to_string(i) + ": {type: object, properties: {next: {$ref: '#/components/schemas/C" +
                 std::to_string(i + 1) + "'}}}\n";
    cases.push_back({"a chain of twenty thousand components", chain, 0, "nest more than 128 objects deep"});
    for (const auto& c : cases) {
        Quiet quiet;
        const ImportResult result = importOpenApi(c.text, {});
        if (result.ok()) {
            // An import that succeeds where a line was expected fails here, so a refusal can't
            // quietly turn into a note.
            EXPECT_EQ(c.line, 0u) << c.name;
            EXPECT_TRUE(mentions(result.outcome->leftOut, c.says)) << c.name;
            continue;
        }
        EXPECT_EQ(result.error->line, c.line) << c.name << " -> " << result.error->message;
        EXPECT_NE(result.error->message.find(c.says), std::string::npos) << c.name << ": " << result.error->message;
    }
}

TEST(OpenApiImport, EmptyAndClashingNamesAreDefaultedOrMadeUnique)
{
    Quiet quiet;
    // An object within an object, so that one response needs two Beans and both of their names
    // clash when it is used twice.
    const std::string object =
        R"({"type": "object", "properties": {"x": {"type": "object", "properties": {"y": {"type": "string"}}}}})";
    const std::string text =
        R"({"openapi": "3.0.0", "info": {"title": ""}, "paths": {)"
        R"("/a": {"get": {"operationId": "same", "responses": {"200": {"content": {"application/json": {"schema": )" +
        object +
        R"(}}}}}},)"
        R"("/b": {"get": {"operationId": "same", "responses": {"200": {"content": {"application/json": {"schema": )" +
        object +
        R"(}}}}}},)"
        R"("/c": {"get": {"operationId": "", "responses": {}}}}})";
    const ImportOutcome outcome = imported(text);
    ASSERT_EQ(outcome.projects.size(), 1u);
    const QEProject& project = *outcome.projects.front();
    EXPECT_EQ(project.name(), "API");
    std::vector<std::string> apis, beans;
    for (const auto& api : project.apis()->allChildren())
        apis.push_back(api->name());
    for (const auto& bean : project.beans()->allChildren())
        beans.push_back(bean->beanName());
    // The second "same" gets a number, and an empty operationId falls back to the method and path.
    EXPECT_EQ(apis, (std::vector<std::string>{"same", "same_1", "GET /c"}));
    // The inner Bean is named after the outer one and its key. For the second response the outer
    // name is SameResponse_1, which gives SameResponse1X without the underscore, and that is
    // already unique.
    EXPECT_EQ(beans, (std::vector<std::string>{"SameResponse", "SameResponseX", "SameResponse_1", "SameResponse1X"}));
}

TEST(OpenApiImport, ManyOperationsStayBounded)
{
    Quiet quiet;
    constexpr int kOperations = 100000;
    std::string text = R"({"openapi": "3.0.0", "info": {"title": "Wide"}, "paths": {)";
    for (int i = 0; i < kOperations; ++i) {
        // The number makes the paths differ while the operationId is "op" throughout, so the names
        // clash 99,999 times. The comma is left out before the first path, as JSON allows none
        // there.
        text += (i ? ",\"/r" : "\"/r") + std::to_string(i) +
                R"(/{id}": {"get": {"operationId": "op", "parameters": [{"name": "id", "in": "path"},)"
                R"({"name": "q", "in": "query", "example": 1}]}})";
    }
    text += "}}";
    const ImportOutcome outcome = imported(text, "wide.json");
    ASSERT_EQ(outcome.projects.size(), 1u);
    const auto& apis = outcome.projects.front()->apis()->allChildren();
    ASSERT_EQ(apis.size(), static_cast<std::size_t>(kOperations));
    // The first operation keeps the plain name, so the last one ends in 99999.
    EXPECT_EQ(apis.back()->name(), "op_" + std::to_string(kOperations - 1));
    // The 100,000 path parameters called id share a single variable; one per operation would make
    // the environment grow with the description.
    EXPECT_EQ(outcome.projects.front()->environments().front()->variables().size(), 1u);
}
