/*
 * Checks the dictionary form of the model: what the objects write with toDict() and what
 * fromDict() makes of complete, sparse and malformed input. A project filled by fullProject() is
 * saved, loaded and saved again, and both dictionaries must agree. The other tests feed small
 * hand-written JSON texts through parse() and look at defaults, skipped entries and converted
 * values. An AppContext is created before the objects in each test, and the last test also pushes
 * junk values through the whole loader.
 */
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "model/WorkspaceProjectList.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Bad JSON is recorded as a test failure that shows the text, and a default value is returned, so
// the caller can carry on without checking an optional.
JsonValue parse(const char* text)
{
    auto v = parseJson(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(JsonValue());
}

// Fills only the keys that have no value yet, so texts set earlier by the test are kept. An unset
// "sentSize" becomes "v-sentSize", which makes a mixed-up key visible in the comparison.
void setEveryText(QEObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (!object.valueForKey(key))
            object.assignValue(key, std::string("v-") + key);
}

// A project with every kind of object and every field set.
std::shared_ptr<QEProject> fullProject()
{
    // The order of the steps below matters: a group is filled before it is copied, a result is
    // started before its expanded items are set, and groups and results are inserted before one is
    // selected.
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setOid("p-1");
    project->setComment("the shop");
    project->setExpanded(true);
    project->setBaseUrl("https://shop.example.com");
    project->setWebsiteUrl("https://example.com");
    auto common = project->defaultGetParam();
    common->setParamKey("lang");
    common->setParamValue("de");
    project->insertParams({common}, false);
    // The type is Number because a value is saved for String and Number parameters, but not for a
    // File.
    auto commonPost = project->defaultPostParam();
    commonPost->setParamType("Number");
    commonPost->setParamValue("7");
    project->insertParams({commonPost}, true);

    auto api = makeApi("orders");
    api->setPath("/list");
    api->setMethod("GET");
    api->setExportPrefix("QE");
    api->setMacroName("ORDERS");
    api->setAutoCreateNewResult("1");
    api->setLastResultYOffset("12.5");
    api->expandedItems() = {"1", "3"};
    // The two runs differ in their flag and in having a colour, so a run without a colour is saved
    // as well as one with it.
    api->log().append(TextRun{"Request started...\n", 12, false, std::nullopt});
    api->log().append(TextRun{"Request failed...x\n", 12, true, RgbColor{160, 20, 35}});
    project->insertApis({api});
    auto group = api->selectedParamGroup();
    auto get = group->defaultGetParam();
    group->insertParams({get}, false);
    auto file = group->defaultPostParam();
    file->setParamType("File");
    file->setFilename("/tmp/a.png");
    file->setContentType("image/png");
    group->insertParams({file}, true);
    // Copied after both parameters are in, so the second group has a GET and a POST entry too.
    // Selecting it makes the saved selection differ from the first group, which a new Api selects
    // by itself.
    auto dupGroup = api->defaultParamGroup(true);
    api->insertParamGroups({dupGroup});
    api->setSelectedParamGroup(dupGroup);
    auto header = api->defaultHeader();
    header->setHeaderKey("Accept");
    header->setHeaderValue("application/json");
    api->insertApiHeaders({header});
    auto result = api->defaultApiResult();
    // The start and stop fill the date and time texts with real values, which setEveryText() then
    // leaves alone. The second result is not started and gets the placeholder texts instead.
    result->start();
    result->stop();
    result->setResponseStatus("HTTP/1.1 200 OK");
    result->setResponseHeaders("Content-Type:  application/json\n");
    result->setResponseJsonString(R"({"items":[{"id":1}]})");
    // Has to come after start(), which empties the expanded items.
    result->expandedItems() = {"0"};
    auto second = api->defaultApiResult();
    // An unset text is left out of the dictionary but loads as "" and is then written. Without
    // this filling, the second dictionary would have keys that the first one lacks.
    for (auto* r : {result.get(), second.get()})
        setEveryText(*r, {"dateline", "dateString", "processTime", "processString", "lastResultYOffset", "groupName",
                          "sentSize", "receivedSize"});
    api->insertResults({result, second});
    api->setSelectedResult(result);

    auto order = makeBean("Order");
    // The key follows the response set above: the Api name, then _root_ for the outer object, then
    // the member "items", whose elements share the key of the array.
    order->setMappingKey("orders/_root_/items");
    order->setIndex("3");
    auto id = makeProperty("id", "Number");
    id->setMappingKey("orders/_root_/items/id");
    id->setParentMappingKey("orders/_root_/items");
    id->setFieldValue("1");
    // A field inside a property checks that nested fields are saved along with their parent.
    auto child = std::make_shared<QEField>();
    setEveryText(*child, {"fieldName", "fieldType", "fieldValue", "parentMappingKey", "mappingKey", "beanName"});
    id->subFields().push_back(child);
    auto lines = makeProperty("lines", "Array", "Line");
    for (auto* p : {id.get(), lines.get()})
        setEveryText(*p, {"fieldName", "fieldType", "fieldValue", "parentMappingKey", "mappingKey", "beanName"});
    order->insertProperties({id, lines});
    // The Line Bean is added so that the Array property "lines" refers to a class the project has.
    project->insertBeans({order, makeBean("Line")});
    project->addMapping("orders/_root_/items", "Order");
    return project;
}

}  // namespace

TEST(DictionaryForm, EveryObjectSurvivesARoundTrip)
{
    AppContext ctx;
    auto project = fullProject();
    const JsonValue dict = project->toDict();
    auto loaded = QEProject::fromDict(dict);
    // Compared as indented text, so a failure shows the lines that differ and not two long
    // single-line texts.
    EXPECT_EQ(toPrettyJson(loaded->toDict()), toPrettyJson(dict));

    // Spot checks on what was read back, not only on its dictionary form.
    auto api = loaded->apis()->allChildren().at(0);
    // The links from a child to its owner have to be set again while loading. The same holds for
    // the Beans and their properties below.
    EXPECT_EQ(api->project(), loaded.get());
    // Index 1 is the copied group, so the saved selection was used and not the default of the
    // first group.
    EXPECT_EQ(api->selectedParamGroup(), api->paramGroups().at(1));
    EXPECT_EQ(api->selectedResult(), api->results().at(0));
    EXPECT_EQ(api->log().plainText(), "Request started...\nRequest failed...x\n");
    EXPECT_EQ(api->paramGroups()[0]->postDatas()[0]->paramValue(), "");  // a File value is not saved
    EXPECT_EQ(api->paramGroups()[0]->postDatas()[0]->filename(), "/tmp/a.png");
    auto bean = loaded->beans()->allChildren().at(0);
    EXPECT_EQ(bean->project(), loaded.get());
    EXPECT_EQ(bean->properties()[0]->parentBean(), bean.get());
    EXPECT_EQ(bean->mappings(), std::vector<std::string>{"orders/_root_/items"});
    EXPECT_EQ(loaded->beanForMappingKey("orders/_root_/items"), bean);
}

TEST(DictionaryForm, KeysWrittenOnlyWhenSet)
{
    AppContext ctx;
    // A fresh result: unset texts are missing from the dictionary and read back as "".
    QEApiResult fresh;
    JsonValue dict = fresh.toDict();
    for (const char* key : {"dateline", "dateString", "processTime", "processString", "groupName", "sentSize"})
        EXPECT_FALSE(dict.contains(key)) << key;
    // Unlike the texts above, the response is written even while it is empty, and so are the local
    // flag and the list of expanded items.
    EXPECT_EQ(dict.find("responseJsonString")->stringView(), "");
    EXPECT_EQ(dict.find("isLocal")->stringView(), "0");
    EXPECT_TRUE(dict.find("expandedItems")->isArray());
    auto loaded = QEApiResult::fromDict(dict);
    EXPECT_EQ(loaded->dateline(), std::optional<std::string>(""));
    // After one load the text counts as set, though empty, so the next save writes the key that
    // the first one left out.
    EXPECT_TRUE(loaded->toDict().contains("dateline"));

    // A field writes its texts only when they are set.
    auto field = std::make_shared<QEField>();
    field->setFieldName("n");
    JsonValue fd = field->toDict();
    EXPECT_TRUE(fd.contains("fieldName"));
    EXPECT_FALSE(fd.contains("parentMappingKey"));
    EXPECT_TRUE(fd.find("subFields")->isArray());

    // A parameter carries its value only for String and Number.
    QEParam file;
    file.setParamType("File");
    file.setParamValue("secret");
    EXPECT_FALSE(file.toDict().contains("paramValue"));

    // The mapping table has no common keys.
    QEMapping mapping;
    mapping.beanMapping()["k"] = "B";
    // The whole text is compared, so any additional key would fail the test.
    EXPECT_EQ(toJsonText(mapping.toDict()), R"({"beanMapping":{"k":"B"}})");
}

TEST(DictionaryForm, ReadingRules)
{
    AppContext ctx;
    // Text and number entries in the header list are skipped, index 7 lies beyond the single
    // result, and the log is not readable. The rest of the Api still has to load.
    auto api = QEApi::fromDict(parse(R"({"name":"a","status":"1","apiHeaders":[{"headerKey":"K"},"junk",3],
        "lastSelectedResultIndex":"7","results":[{"name":"Result"}],"log":"not base64!"})"));
    EXPECT_EQ(api->status(), QEApi::kFailed);  // saved while running
    ASSERT_EQ(api->apiHeaders().size(), 1u);
    EXPECT_EQ(api->apiHeaders()[0]->headerValue(), "");
    EXPECT_EQ(api->selectedResult(), nullptr);  // index out of range selects nothing
    EXPECT_TRUE(api->log().empty());
    ASSERT_EQ(api->paramGroups().size(), 1u);  // the file had no groups: the default one stays
    EXPECT_EQ(api->selectedParamGroup(), api->paramGroups()[0]);

    struct LocalCase {
        const char* json;
        bool isLocal;
    } locals[] = {
        {R"({"isLocal":"1"})", true}, {R"({"isLocal":1})", true}, {R"({"isLocal":"true"})", false}, {R"({})", false}};
    // The number 1 counts like the text "1", while the word "true" does not make a result local.
    for (const auto& c : locals)
        EXPECT_EQ(QEApiResult::fromDict(parse(c.json))->isLocal(), c.isLocal) << c.json;
    EXPECT_TRUE(QEApiResult::fromDict(parse(R"({"expandedItems":"3"})"))->expandedItems().empty());

    auto bean = QEBean::fromDict(parse(R"({"beanName":"B","mappings":["k1","k2","k1"],"linkStatus":"2"})"));
    // The second k1 is dropped and the first keeps its place.
    EXPECT_EQ(bean->mappings(), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(bean->linkStatus(), 2);

    auto param = QEParam::fromDict(parse(R"({"paramKey":"k","paramValue":"v"})"));
    EXPECT_EQ(param->paramType(), "");  // a parameter without a type loads with no value
    EXPECT_EQ(param->paramValue(), "");

    auto field = QEField::fromDict(parse(R"({"fieldName":12,"fieldValue":null,"subFields":[{"fieldName":"c"}]})"));
    // A number is taken over as its text. A null leaves the value set but empty, which differs
    // from a key that is missing.
    EXPECT_EQ(field->fieldName().str(), "12");
    EXPECT_TRUE(field->fieldValue().isSet());
    EXPECT_EQ(field->fieldValue().str(), "");
    ASSERT_EQ(field->subFields().size(), 1u);
    // Loading a plain field does not link its sub-fields back to it.
    EXPECT_EQ(field->subFields()[0]->parentField(), nullptr);
}

TEST(DictionaryForm, WorkspacesOfWrongShapeLoadWhatTheyCan)
{
    AppContext ctx;
    // The source type decides first: with "Clip" nothing is loaded, even though the list holds a
    // project.
    EXPECT_TRUE(QEProject::projectsForDictionary(parse(R"({"QEOBJECT_SOURCE_TYPE":"Clip","project_datas":[
        {"type":"Project"}]})"))
                    .empty());
    auto projects = QEProject::projectsForDictionary(parse(R"({"QEOBJECT_SOURCE_TYPE":"File","project_datas":[
        {"type":"Project","name":"P"},{"type":"Api"},"x",{"type":"Project","apis":"nope","beans":[1],
        "mapping":{"beanMapping":[]},"commonGetParams":{"a":1},"commonPostDatas":[{"paramKey":{"deep":[1]}}]}]})"));
    // Of the four entries, the Api and the plain text are skipped. The last project stays although
    // its members have the wrong shape, and it merely loses those.
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0]->name(), "P");
    EXPECT_TRUE(projects[1]->apis()->allChildren().empty());
    EXPECT_TRUE(projects[1]->mapping().beanMapping().empty());
    ASSERT_EQ(projects[1]->commonPostDatas().size(), 1u);
    // An object given where a text is expected is kept as its compact JSON text.
    EXPECT_EQ(projects[1]->commonPostDatas()[0]->paramKey(), R"({"deep":[1]})");

    // Every value of the wrong kind under every key of every object: nothing may crash.
    const char* junk[] = {"null", "1", "-2.5e3", "\"text\"", "[]", "[null,1,{}]", "{}", "true"};
    const char* keys[] = {"name",          "oid",         "apis",       "beans",     "children",
                          "results",       "paramGroups", "getParams",  "postDatas", "apiHeaders",
                          "properties",    "mappings",    "subFields",  "mapping",   "beanMapping",
                          "expandedItems", "status",      "linkStatus", "log",       "isLocal"};
    // 8 values under 20 keys give 160 texts. Some pairs are valid, such as an empty list under
    // "apis", so the loop checks that loading holds up and not what was read.
    for (const char* value : junk) {
        for (const char* key : keys) {
            std::string object = std::string("{\"") + key + "\":" + value + "}";
            // The pair is placed in the project itself, in an Api and in a Bean. For the keys
            // "apis" and "beans" the project text therefore names that member twice.
            std::string text = R"({"QEOBJECT_SOURCE_TYPE":"File","project_datas":[{"type":"Project",)" +
                               std::string("\"") + key + "\":" + value + R"(,"apis":{"children":[)" + object +
                               R"(]},"beans":{"children":[)" + object + "]}}]}";
            auto loaded = QEProject::projectsForDictionary(parse(text.c_str()));
            ASSERT_EQ(loaded.size(), 1u) << text;
            // Saving again shows that the loaded objects are still usable after the junk was read.
            EXPECT_TRUE(loaded[0]->toDict().isObject());
        }
    }
}
