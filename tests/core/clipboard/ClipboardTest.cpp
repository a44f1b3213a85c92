/*
 * Checks how clipboard text is given a kind and how model objects are built from it. copyForm
 * prepares an object and copyText joins such forms into one text; objectTypeForJsonString then
 * names the kind, and arrayForJsonString or the typed objectsForJsonString builds objects for a
 * kind the caller states. The tests pass the text between these calls as plain strings. Results
 * are reduced to short strings first, so that one comparison covers count, order, type and name.
 */
#include <gtest/gtest.h>

#include "../model/ModelFixtures.h"
#include "clipboard/QEClipboard.h"
#include "model/QEProject.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Turns the missing kind into the word "none", so a table can list recognised and rejected texts
// in the same column.
std::string kindText(std::string_view clipboardText)
{
    auto kind = QEClipboard::objectTypeForJsonString(clipboardText);
    return kind ? std::string(clipboardKindName(*kind)) : std::string("none");
}

// Gives entries such as "Api:GetUser" in the order received. The pointers are followed unchecked,
// so the list must not hold a null.
std::vector<std::string> names(const std::vector<std::shared_ptr<QEObject>>& objects)
{
    std::vector<std::string> out;
    for (const auto& o : objects)
        out.push_back(o->type() + ":" + o->name());
    return out;
}

// The order matters to the tests: GetUser and ListOrders are Apis 0 and 1, and Order, the only
// Bean with a property, is Bean 1.
std::shared_ptr<QEProject> exampleProject()
{
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->insertApis({makeApi("GetUser"), makeApi("ListOrders")});
    auto order = makeBean("Order");
    order->appendProperty(makeProperty("id", "Number"));
    project->insertBeans({makeBean("User"), order});
    return project;
}

}  // namespace

TEST(Clipboard, ClassifiesTextFromThisSystemAndElsewhere)
{
    AppContext ctx;
    // In the query rows, x&a= passes through its second piece, while a&b has no equals sign and
    // a=1=2 has two in its only piece. An unknown source type is treated differently by shape: a
    // single dictionary falls back to NewBean like foreign JSON, but a list that starts with one
    // gives no kind.
    const struct {
        const char* text;
        const char* kind;
    } cases[] = {
        // Not JSON: web addresses and query texts.
        {"https://example.org/users", "NewApi"},
        {"http://example.org/users?a=1&b=2", "NewApi"},
        {"a=1&b=2", "NewParam"},
        {"a&b", "none"},
        {"a=1=2", "none"},
        {"x&a=", "NewParam"},
        {"", "none"},
        {"hello world", "none"},
        {"{\"a\":", "none"},
        {"42", "none"},
        {"\"text\"", "none"},
        // A command line for curl, also behind white space and the cURL copy's comment lines.
        {"curl https://example.org/users", "CurlCommand"},
        {"  \n\tcurl -X POST \\\n  --url https://example.org", "CurlCommand"},
        {"# Set TOKEN to the bearer token first.\ncurl --url https://example.org", "CurlCommand"},
        {"curl", "none"},
        {"curling https://example.org", "none"},
        {"# curl https://example.org", "none"},
        {"wget https://example.org", "none"},
        // JSON written by another program.
        {"{\"name\":\"Ann\",\"age\":3}", "NewBean"},
        {"[{\"name\":\"Ann\"}]", "NewBeanArray"},
        {"{}", "NewBean"},
        {"[]", "none"},
        {"[1,2,3]", "none"},
        {"[[{}]]", "none"},
        {"{\"QEOBJECT_SOURCE_TYPE\":\"ApiHeader\"}", "NewBean"},
        {"{\"QEOBJECT_SOURCE_TYPE\":7}", "NewBean"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"ApiHeader\"}]", "none"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"File\"}]", "none"},
        // Model objects, single and as lists; mixed lists take the first element's kind.
        {"{\"QEOBJECT_SOURCE_TYPE\":\"Project\"}", "Project"},
        {"{\"QEOBJECT_SOURCE_TYPE\":\"ApiFolder\"}", "ApiFolder"},
        {"{\"QEOBJECT_SOURCE_TYPE\":\"ParamGroup\"}", "ParamGroup"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"Api\"},{\"QEOBJECT_SOURCE_TYPE\":\"Bean\"}]", "ApiArray"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"Bean\"},1]", "BeanArray"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"Param\"}]", "ParamArray"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"Property\"}]", "PropertyArray"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"BeanFolder\"}]", "BeanFolderArray"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"ApiResult\"}]", "ApiResultArray"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"ParamGroup\"}]", "ParamGroupArray"},
        {"[{\"QEOBJECT_SOURCE_TYPE\":\"Project\"}]", "ProjectArray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // kindText returns a std::string, so this compares characters; two plain C strings would
        // be compared by address.
        EXPECT_EQ(kindText(c.text), c.kind);
    }
    // Name and kind must convert both ways without loss. The sample takes in list, single, New and
    // command kinds.
    for (ClipboardKind k :
         {ClipboardKind::ProjectArray, ClipboardKind::NewParam, ClipboardKind::ParamGroup, ClipboardKind::CurlCommand})
        EXPECT_EQ(clipboardKindFromName(clipboardKindName(k)), k);
    EXPECT_EQ(clipboardKindFromName("Folder"), std::nullopt);
}

// Copies through text and back, checking that the kind found for the text fits the builder that is
// then asked for objects.
TEST(Clipboard, CopiedObjectsComeBackAsNewObjectsOfTheirKind)
{
    AppContext ctx;
    auto project = exampleProject();
    const auto& apis = project->apis()->allChildren();
    const auto& beans = project->beans()->allChildren();

    // Two Apis copied from the navigator.
    const std::string twoApis =
        QEClipboard::copyText({QEClipboard::copyForm(*apis[0]), QEClipboard::copyForm(*apis[1])});
    EXPECT_EQ(kindText(twoApis), "ApiArray");
    auto built = QEClipboard::arrayForJsonString(twoApis, ClipboardKind::ApiArray);
    EXPECT_EQ(names(built), (std::vector<std::string>{"Api:GetUser", "Api:ListOrders"}));
    // The addresses differ, so the paste made a separate object and did not hand back the one in
    // the project.
    EXPECT_NE(built[0].get(), apis[0].get());

    // A folder stands for all of its children; a Bean travels without its mappings.
    beans[1]->addMappingKey("GetUser/_root_");
    const std::string folders =
        QEClipboard::copyText({QEClipboard::copyForm(*project->apis()), QEClipboard::copyForm(*project->beans())});
    // The text holds an Api folder followed by a Bean folder. The first one sets the kind, and
    // building for that kind passes over the second, which leaves just the two Apis.
    EXPECT_EQ(kindText(folders), "ApiFolderArray");
    EXPECT_EQ(names(QEClipboard::arrayForJsonString(folders, ClipboardKind::ApiFolderArray)),
              (std::vector<std::string>{"Api:GetUser", "Api:ListOrders"}));
    const std::string beanFolder = QEClipboard::copyText({QEClipboard::copyForm(*project->beans())});
    // Copied alone, the same Bean folder yields its Beans. The typed call returns QEBean pointers,
    // so members such as beanName can be read without a cast.
    auto pastedBeans = QEClipboard::objectsForJsonString<QEBean>(beanFolder, ClipboardKind::BeanFolderArray);
    ASSERT_EQ(pastedBeans.size(), 2u);
    EXPECT_EQ(pastedBeans[1]->beanName(), "Order");
    EXPECT_EQ(pastedBeans[1]->properties().size(), 1u);
    const std::string oneBean = QEClipboard::copyText({QEClipboard::copyForm(*beans[1])});
    // Order was given a mapping above, so the missing key shows that copying leaves mappings out,
    // rather than that there were none to copy.
    EXPECT_EQ(oneBean.find("mappings"), std::string::npos);
    // One copied object is still written as a list, which is why the kind is BeanArray and not
    // Bean.
    EXPECT_TRUE(QEClipboard::objectsForJsonString<QEBean>(oneBean, ClipboardKind::BeanArray)[0]->mappings().empty());

    // A whole project with its Apis and Beans.
    const std::string projectText = QEClipboard::copyText({QEClipboard::copyForm(*project)});
    // Unlike a folder, a project is rebuilt as one object with its children inside.
    auto projects = QEClipboard::objectsForJsonString<QEProject>(projectText, ClipboardKind::ProjectArray);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]->apis()->allChildren().size(), 2u);
    EXPECT_EQ(projects[0]->beans()->allChildren().size(), 2u);
}

// A mismatch between text and kind must end in an empty list, not in an error or in objects of
// another type.
TEST(Clipboard, BuildersGiveNothingForTextThatDoesNotHoldTheKind)
{
    AppContext ctx;
    const std::string api = R"({"QEOBJECT_SOURCE_TYPE":"Api","name":"A"})";
    // The long mixed list has five elements: Api A, the number 7, Bean B, a dictionary without a
    // type, and Api A again. Only the two Apis remain, and the duplicate is kept. In the folder
    // row the folder is replaced by its child, and the string after it is dropped.
    const struct {
        std::string text;
        ClipboardKind kind;
        std::vector<std::string> expected;
    } cases[] = {
        {api, ClipboardKind::Api, {"Api:A"}},
        {api, ClipboardKind::ApiArray, {}},                  // a dictionary for a list kind
        {"[" + api + "]", ClipboardKind::Api, {}},           // a list for a single kind
        {api, ClipboardKind::Bean, {}},                      // another kind's dictionary
        {"[" + api + "]", ClipboardKind::NewBeanArray, {}},  // New... kinds are made by the views
        {"a=1", ClipboardKind::NewParam, {}},
        {"not json", ClipboardKind::ApiArray, {}},
        // Mixed lists: the first element decides; other elements are passed over, not fatal.
        {"[" + api + R"(,7,{"QEOBJECT_SOURCE_TYPE":"Bean","name":"B"},{"name":"C"},)" + api + "]",
         ClipboardKind::ApiArray,
         {"Api:A", "Api:A"}},
        {R"([{"QEOBJECT_SOURCE_TYPE":"ApiFolder","children":[)" + api + R"(]},"x"])",
         ClipboardKind::ApiFolderArray,
         {"Api:A"}},
    };
    for (const auto& c : cases) {
        // The same text occurs in several rows, so the trace needs the kind as well to tell which
        // row failed.
        SCOPED_TRACE(c.text + " as " + std::string(clipboardKindName(c.kind)));
        EXPECT_EQ(names(QEClipboard::arrayForJsonString(c.text, c.kind)), c.expected);
    }
}
