#include <gtest/gtest.h>

#include "ExportedClients.h"
#include "ImportTestSupport.h"
#include "TempDir.h"
#include "json/JsonReader.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

// An imported description exported as client code: both languages compile with the real
// compilers, and the Objective-C Bean of an answer reads the example the import stored for it
// and writes the same members back.

namespace {

// Every member of `expected` is in `actual`: strings equal, numbers of the same value, objects
// and arrays alike all the way down.
void expectKept(const JsonValue& expected, const JsonValue& actual, const std::string& where)
{
    if (expected.isObject()) {
        ASSERT_TRUE(actual.isObject()) << where;
        for (const JsonMember& m : expected.members()) {
            const JsonValue* back = actual.find(m.name());
            ASSERT_TRUE(back) << where << "/" << m.name();
            expectKept(m.value, *back, where + "/" + std::string(m.name()));
        }
    } else if (expected.isArray()) {
        ASSERT_TRUE(actual.isArray()) << where;
        ASSERT_EQ(expected.size(), actual.size()) << where;
        for (std::size_t i = 0; i < expected.size(); ++i)
            expectKept(expected[i], actual[i], where + "/" + std::to_string(i));
    } else if (expected.isString()) {
        EXPECT_EQ(actual.stringView(), expected.stringView()) << where;
    } else if (expected.isNumber()) {
        ASSERT_TRUE(actual.isNumber()) << where;
        EXPECT_EQ(std::stod(actual.numberDisplayText()), std::stod(expected.numberDisplayText())) << where;
    } else if (expected.isBool()) {
        // A Number property holds a truth value as 1 or true.
        EXPECT_TRUE(actual.isBool() || actual.isNumber()) << where;
    }
}

}  // namespace

TEST(ImportedExport, ImportedDescriptionsCompileAndTheirBeansReadTheirExamples)
{
    const struct {
        const char* fixture;
        std::vector<std::pair<std::string, std::string>> answers;  // Api, Bean
    } cases[] = {
        {"store30.json", {{"GET /orders/{orderId}", "GETOrdersOrderIdResponse"}, {"Order", "Card"}}},
        {"swagger20.json", {{"addAnimal", "Animal"}}},
    };
    for (const auto& c : cases) {
        AppContext ctx;
        ctx.log().setSink([](std::string_view) {});
        ImportResult result = importOpenApi(readImportFixture(c.fixture), {});
        ASSERT_TRUE(result.ok()) << c.fixture;
        const QEProject& project = *result.outcome->projects.front();
        TempDir dir;

        const ExportedClient java(ExportedClient::Language::Java, project, dir.path() / "java");
        EXPECT_TRUE(java.built()) << c.fixture << "\n" << java.buildOutput();

        const ExportedClient objc(ExportedClient::Language::ObjC, project, dir.path() / "objc");
        ASSERT_TRUE(objc.built()) << c.fixture << "\n" << objc.buildOutput();
        for (const auto& [apiName, beanName] : c.answers) {
            std::shared_ptr<QEApi> api;
            for (const auto& a : project.apis()->allChildren())
                if (a->name() == apiName)
                    api = a;
            ASSERT_TRUE(api && api->selectedResult()) << apiName;
            const std::string& body = api->selectedResult()->responseJsonString();
            const auto back = objc.roundTrip(beanName, body);
            ASSERT_TRUE(back) << apiName;
            const auto expected = parseJson(body);
            const auto actual = parseJson(*back);
            ASSERT_TRUE(expected && actual) << *back;
            expectKept(*expected, *actual, apiName);
        }
    }
}
