/*
 * Loads the example project from its resource for every test and checks that its parts agree with
 * each other. The tests follow the data from project settings and Apis to the recorded results,
 * and then to the Beans and the mapping table. collectObjects() walks a recorded response and
 * gives its objects the same kind of keys the table uses, such as "users/_root_", so the table can
 * be compared in both directions. Editing a response in the resource therefore means adjusting its
 * Content-Length header, Beans and mapping entries as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "json/JsonReader.h"
#include "model/GlobalSetting.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;

// The example project is what a new user sees first: it must load, fill every view, and its
// Beans and mapping table must agree with the responses it ships, or the mapping view shows
// failures on the first start.

namespace {

// Returns the first Api of that name in list order, or null if there is none.
std::shared_ptr<QEApi> apiNamed(const QEProject& project, const std::string& name)
{
    for (const auto& api : project.apis()->allChildren())
        if (api->name() == name)
            return api;
    return nullptr;
}

// Reads one value from a header text with one header per line. The name must match in case and be
// followed by a colon and two spaces, so "Content-Length:  42" gives "42". A missing header gives
// an empty text, just like a header without a value.
std::string headerValue(const std::string& headerText, const std::string& name)
{
    const std::string prefix = name + ":  ";
    std::size_t pos = 0;
    while (pos < headerText.size()) {
        std::size_t end = headerText.find('\n', pos);
        // The last line may lack a line break. It then ends with the text, and pos moves past the
        // end, which stops the loop.
        if (end == std::string::npos)
            end = headerText.size();
        std::string line = headerText.substr(pos, end - pos);
        // Searching backwards from position 0 can match only at the start of the line, so a name
        // in the middle of a value is not taken.
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
        pos = end + 1;
    }
    return {};
}

// The type word a property made from a JSON member has.
std::string typeWord(const JsonValue& v)
{
    // The order does not matter, as a value has one kind. Booleans count as Number, and whatever
    // is left, null included, as String.
    if (v.isObject())
        return "Object";
    if (v.isArray())
        return "Array";
    if (v.isNumber() || v.isBool())
        return "Number";
    return "String";
}

// Every object position of a response by mapping key, with the first object seen there.
void collectObjects(const JsonValue& object, const std::string& key, std::map<std::string, const JsonValue*>& out)
{
    // emplace keeps an entry that is already there, so the first object of an array stands for its
    // key. The map holds pointers into the parsed response, which must outlive it.
    out.emplace(key, &object);
    for (const JsonMember& m : object.members()) {
        const std::string memberKey = key + "/" + std::string(m.name());
        if (m.value.isObject()) {
            collectObjects(m.value, memberKey, out);
        } else if (m.value.isArray()) {
            // Object elements of an array share the array's own key.
            for (const JsonValue& e : m.value.elements())
                if (e.isObject())
                    collectObjects(e, memberKey, out);
        }
    }
}

// Gives each test its own context and a freshly loaded project. The context is declared first, so
// it exists before SetUp() loads the project and is destroyed after the project is released. A
// fatal failure in SetUp() keeps the test body from running, so the tests can use the project
// without a null check.
class ExampleProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = GlobalSetting::helloworldProject();
        ASSERT_NE(project, nullptr) << "the example resource is missing or not a JSON object";
    }

    AppContext ctx;
    std::shared_ptr<QEProject> project;
};

}  // namespace

TEST_F(ExampleProjectTest, HasProjectSettingsAndCommonParameters)
{
    EXPECT_EQ(project->name(), "Helloworld");
    EXPECT_EQ(project->baseUrl(), "https://api.example.com/v1");

    // A list of pairs and not a map, so the order of the parameters is checked as well.
    std::vector<std::pair<std::string, std::string>> get;
    for (const auto& p : project->commonGetParams()) {
        get.emplace_back(p->paramKey(), p->paramValue());
        EXPECT_EQ(p->method(), "Get");
    }
    EXPECT_EQ(get, (std::vector<std::pair<std::string, std::string>>{{"app_version", "1.0.0"}, {"platform", "linux"}}));
    ASSERT_EQ(project->commonPostDatas().size(), 1u);
    EXPECT_EQ(project->commonPostDatas()[0]->method(), "Post");
    EXPECT_FALSE(project->commonPostDatas()[0]->paramValue().empty());
}

TEST_F(ExampleProjectTest, ApisCoverListDetailPostAndHeaders)
{
    std::vector<std::string> names;
    for (const auto& api : project->apis()->allChildren())
        names.push_back(api->name());
    EXPECT_EQ(names, (std::vector<std::string>{"users", "user", "login", "status"}));

    // Every url carries the "?" the address builder does not add, so the common GET
    // parameters form a query.
    auto users = apiNamed(*project, "users");
    // The Api's own parameters come first and the common ones of the project follow them.
    EXPECT_EQ(users->requestUrlString(),
              "https://api.example.com/v1/users?page=1&per_page=2&app_version=1.0.0&platform=linux");
    for (const auto& api : project->apis()->allChildren()) {
        auto address = api->requestUrlString();
        ASSERT_TRUE(address) << api->name();
        const std::size_t common = address->find("app_version=1.0.0");
        ASSERT_NE(common, std::string::npos) << *address;
        // Guards the next line: position 0 minus one would wrap round to a huge index.
        ASSERT_GT(common, 0u);
        EXPECT_TRUE((*address)[common - 1] == '?' || (*address)[common - 1] == '&')
            << *address << ": the common parameters must follow a '?' or '&'";
    }

    auto user = apiNamed(*project, "user");
    // The sizes are asserted because the lines below index into the lists.
    ASSERT_EQ(user->paramGroups().size(), 2u);
    EXPECT_EQ(user->paramGroups()[0]->name(), "Group");
    EXPECT_EQ(user->paramGroups()[1]->name(), "Group_1");
    ASSERT_EQ(user->paramGroups()[0]->getParams().size(), 1u);
    ASSERT_EQ(user->paramGroups()[1]->getParams().size(), 1u);
    EXPECT_EQ(user->paramGroups()[0]->getParams()[0]->paramKey(), "id");
    // The two groups send different values, so switching between them changes the request.
    EXPECT_NE(user->paramGroups()[0]->getParams()[0]->paramValue(),
              user->paramGroups()[1]->getParams()[0]->paramValue());
    EXPECT_EQ(user->selectedParamGroup(), user->paramGroups()[0]);

    auto login = apiNamed(*project, "login");
    ASSERT_NE(login->selectedParamGroup(), nullptr);
    EXPECT_FALSE(login->selectedParamGroup()->postDatas().empty()) << "a POST Api needs POST data to be sent as POST";
    for (const auto& p : login->selectedParamGroup()->postDatas())
        EXPECT_EQ(p->method(), "Post");

    auto status = apiNamed(*project, "status");
    ASSERT_FALSE(status->apiHeaders().empty());
    EXPECT_EQ(status->apiHeaders()[0]->headerKey(), "Accept");
    EXPECT_EQ(status->apiHeaders()[0]->headerValue(), "application/json");
}

TEST_F(ExampleProjectTest, EveryApiHasARecordedJsonResult)
{
    for (const auto& api : project->apis()->allChildren()) {
        // Adds the Api name to any failure in this round of the loop, and the inner trace adds the
        // result name.
        SCOPED_TRACE(api->name());
        ASSERT_NE(api->selectedResult(), nullptr);
        for (const auto& result : api->results()) {
            SCOPED_TRACE(result->name());
            auto body = parseJson(result->responseJsonString());
            ASSERT_TRUE(body);
            EXPECT_TRUE(body->isObject());
            EXPECT_EQ(result->responseStatus(), "HTTP/1.1 200 OK");
            EXPECT_FALSE(result->isLocal());
            EXPECT_EQ(result->parentApi(), api.get());
            // The length is counted in bytes, as size() does, so a character that takes two bytes
            // in the body counts twice.
            EXPECT_EQ(headerValue(result->responseHeaders(), "Content-Length"),
                      std::to_string(result->responseJsonString().size()));
            // The group a result names is one the Api has.
            bool groupFound = false;
            // A result without a group name equals none of the names, so it fails here too and is
            // shown as "(unset)".
            for (const auto& g : api->paramGroups())
                groupFound = groupFound || g->name() == result->groupName();
            EXPECT_TRUE(groupFound) << result->groupName().value_or("(unset)");
        }
    }
}

TEST_F(ExampleProjectTest, MappingTableAndBeansAgree)
{
    std::set<std::string> classNames;
    for (const auto& bean : project->beans()->allChildren()) {
        // insert() reports whether the name was new. Two Beans with one class name would make the
        // lookup by name ambiguous.
        EXPECT_TRUE(classNames.insert(bean->beanName()).second) << "duplicate class " << bean->beanName();
        EXPECT_EQ(bean->beanType(), "Object");
        // A Bean lists exactly the keys the table maps to it, its own key among them.
        for (const auto& key : bean->mappings()) {
            // This loop goes from the Beans to the table and the next one from the table to the
            // Beans. Both are needed: a key missing on one side is noticed only by the loop that
            // starts from the other.
            auto it = project->mapping().beanMapping().find(key);
            ASSERT_NE(it, project->mapping().beanMapping().end()) << key;
            EXPECT_EQ(it->second, bean->beanName()) << key;
        }
        EXPECT_NE(std::find(bean->mappings().begin(), bean->mappings().end(), bean->mappingKey()),
                  bean->mappings().end())
            << bean->beanName();
    }
    for (const auto& [key, beanName] : project->mapping().beanMapping()) {
        auto bean = project->beanFormName(beanName);
        // Stops the test on a missing Bean, because the next check reads its mappings.
        ASSERT_NE(bean, nullptr) << key << " -> " << beanName;
        EXPECT_NE(std::find(bean->mappings().begin(), bean->mappings().end(), key), bean->mappings().end()) << key;
    }
    for (const auto& bean : project->beans()->allChildren()) {
        for (const auto& p : bean->properties()) {
            const std::string type = p->fieldType().str();
            if (type != "Object" && type != "Array")
                continue;
            // For an Object the reference names a Bean, and for an Array it names the type of the
            // elements, which may be a plain one.
            const std::string& ref = p->beanName().str();
            EXPECT_TRUE(ref == "String" || ref == "Number" || project->beanFormName(ref))
                << bean->beanName() << "." << p->name() << " refers to " << ref;
        }
    }
}

// The Beans are what mapping the shipped responses would give: every object position of every
// response is mapped, and its Bean has one property per member, of the member's type.
TEST_F(ExampleProjectTest, BeansDescribeTheRecordedResponses)
{
    const auto& table = project->mapping().beanMapping();
    // Gathers the keys of all responses for the comparison with the table at the end.
    std::set<std::string> positions;
    for (const auto& api : project->apis()->allChildren()) {
        for (const auto& result : api->results()) {
            auto body = parseJson(result->responseJsonString());
            ASSERT_TRUE(body && body->isObject()) << api->name();
            std::map<std::string, const JsonValue*> objects;
            // The outer object of an Api's response has the key "users/_root_", and an object
            // member "data" would have "users/_root_/data".
            collectObjects(*body, api->name() + "/_root_", objects);
            for (const auto& [key, object] : objects) {
                SCOPED_TRACE(key);
                positions.insert(key);
                auto bean = project->beanForMappingKey(key);
                // A position without a Bean ends the test here, before its properties are read.
                ASSERT_NE(bean, nullptr);
                // Both sides are sets, so the order of members and properties does not matter.
                std::set<std::string> members;
                for (const JsonMember& m : object->members())
                    members.insert(std::string(m.name()));
                std::set<std::string> fieldNames;
                for (const auto& p : bean->properties()) {
                    fieldNames.insert(p->fieldName().str());
                    EXPECT_EQ(p->name(), p->fieldName().str());
                    const JsonValue* value = object->find(p->fieldName().str());
                    // A missing or null member says nothing about the type. A property without a
                    // member is still caught by the comparison of the name sets below.
                    if (!value || value->isNull())
                        continue;
                    EXPECT_EQ(p->fieldType().str(), typeWord(*value)) << p->name();
                    const std::string memberKey = key + "/" + p->fieldName().str();
                    if (value->isObject()) {
                        // at() throws when the table lacks the key, which ends the test as a
                        // failure and does not add an empty entry.
                        EXPECT_EQ(p->beanName().str(), table.at(memberKey)) << p->name();
                    } else if (value->isArray() && !value->empty()) {
                        // The first element decides, and the check for an empty array above makes
                        // sure there is one. An array of texts expects "String", and one of
                        // objects expects the class mapped to the array's key.
                        const JsonValue& first = (*value)[0];
                        EXPECT_EQ(p->beanName().str(), first.isObject() ? table.at(memberKey) : typeWord(first))
                            << p->name();
                    }
                }
                EXPECT_EQ(fieldNames, members);
            }
        }
    }
    std::set<std::string> tableKeys;
    for (const auto& entry : table)
        tableKeys.insert(entry.first);
    // Every response position already has a Bean at this point, so this mainly finds table keys
    // left over from members that are gone.
    EXPECT_EQ(tableKeys, positions) << "the table maps a key no response has";
}

TEST_F(ExampleProjectTest, DictionaryFormRoundTrips)
{
    const JsonValue dict = project->toDict();
    // Compares the values themselves and not their text, with the first save as the reference.
    EXPECT_EQ(QEProject::fromDict(dict)->toDict(), dict);
    const JsonValue* source = dict.find("QEOBJECT_SOURCE_TYPE");
    ASSERT_NE(source, nullptr);
    // A single project in dictionary form marks itself as "Project".
    EXPECT_EQ(source->stringView(), "Project");
}
