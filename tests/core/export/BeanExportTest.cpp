/*
 * Exports small Beans into a temporary folder and compares the generated Objective-C, Java and
 * plist output with literal fragments, so tabs, line breaks and member order are part of what is
 * checked. Each test builds its Beans with exportBean, which also enters them in the fixture's
 * project, then runs QEExportEngine and reads the results back through the fixture. Expected paths
 * depend on the entry point: exportBeans sorts files below the project name and platform, while
 * iOSExportBean and javaExportBean write straight into the folder they are given. Referenced Beans
 * are entered in the project before the export runs.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>
#include <memory>

#include "ExportFixtures.h"
#include "TempDir.h"
#include "export/QEExportEngine.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so no Bean or exported file carries over. Members
// are constructed in the order they are declared and destroyed in reverse, so the context is there
// before the project and outlives it.
struct BeanExportTest : ::testing::Test {
    BeanExportTest()
    {
        // The sink drops each message, which keeps log lines out of the test output.
        ctx.log().setSink([](std::string_view) {});
        project->setName("Shop");
    }
    // Takes a path relative to the temporary folder, such as Shop/iOS/beans/User.h.
    std::string file(const std::string& path) const { return readFile(dir.path() / path); }

    AppContext ctx;
    TempDir dir;
    // exportBean stores the address of this project in each Bean, so the project has to live as
    // long as the Beans are used.
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
};

}  // namespace

// Checks member, accessor, import, parsing and export code for one Bean that refers both to itself
// and to another Bean.
TEST_F(BeanExportTest, ObjectiveCBuffersFollowThePatterns)
{
    // Two properties name Address and one names User itself, which gives the export a repeated
    // reference and a self-reference to handle.
    auto user = exportBean(*project, "User",
                           {exportProperty("id", "String", {}, "x"), exportProperty("age", "Number", {}, "42"),
                            exportProperty("friends", "Array", "User"), exportProperty("address", "Object", "Address"),
                            exportProperty("home", "Object", "Address")});
    // User refers to Address by name only, so Address can be made after it.
    exportBean(*project, "Address", {exportProperty("city", "String")});
    // ASSERT ends the test here on failure, since the reads below need the written files.
    ASSERT_TRUE(QEExportEngine::exportBeans({user}, *project, dir.path().string(), QEExportEngine::kPlatformIOS));

    const std::string h = file("Shop/iOS/beans/User.h");
    // An Array becomes NSMutableArray whatever its elements are, while an Object takes the class
    // of its Bean.
    EXPECT_NE(h.find("\n\tNSString *_id;\n\tNSNumber *_age;\n\tNSMutableArray *_friends;\n\tAddress *_address;"
                     "\n\tAddress *_home;\n"),
              std::string::npos)
        << h;
    // One @class per referenced Bean, in order of first use.
    EXPECT_NE(h.find("@class User;\n@class Address;\n\n"), std::string::npos) << h;
    // Strings and numbers are declared copy, arrays and Beans retain.
    EXPECT_NE(h.find("\n@property (nonatomic, copy) NSString *id;\n@property (nonatomic, copy) NSNumber *age;\n"
                     "@property (nonatomic, retain) NSMutableArray *friends;\n@property (nonatomic, retain) Address "
                     "*address;"),
              std::string::npos)
        << h;
    // The Bean's comment block stands even when the comment is empty.
    EXPECT_NE(h.find("/*\n\t\n*/\n@interface User : VantorBaseBean"), std::string::npos) << h;

    const std::string m = file("Shop/iOS/beans/User.m");
    EXPECT_NE(m.find("#import \"User.h\"\n#import \"Address.h\"\n"), std::string::npos) << m;
    // The imports for address and home would stand next to each other if the repeated reference
    // were written twice.
    EXPECT_EQ(m.find("#import \"Address.h\"\n#import \"Address.h\""), std::string::npos);
    // Defaults reach the macros as string literals, for numbers too: 42 is expected as @"42".
    // Arrays and Beans have no default and instead name the class to build.
    EXPECT_NE(m.find("\n\t\tVANTOR_DICT_ASSIGN_STRING(id, @\"x\");\n\t\tVANTOR_DICT_ASSIGN_NUMBER(age, @\"42\");\n\t\t"
                     "self.friends = [VantorBaseBean arrayForKey:@\"friends\" inDictionary:dict withClass:[User "
                     "class]];\n\t\tself.address = [VantorBaseBean objectForKey:@\"address\" inDictionary:dict "
                     "withClass:[Address class]];"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("\n\tVANTOR_DICT_EXPORT_BASICTYPE(id);\n\tVANTOR_DICT_EXPORT_BASICTYPE(age);\n\t"
                     "VANTOR_DICT_EXPORT_ARRAY_BEAN(friends);\n\tVANTOR_DICT_EXPORT_BEAN(address);"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("\n@synthesize id = _id;\n@synthesize age = _age;\n"), std::string::npos) << m;
    // The generated class releases its members by hand, so the code follows manual reference
    // counting.
    EXPECT_NE(m.find("\n\t[_id release];\n\t[_age release];\n"), std::string::npos) << m;
}

TEST_F(BeanExportTest, NumberDefaultsAreReadAsIntegers)
{
    // Each pair holds a default and the literal expected for it. Reading skips leading blanks and
    // stops at the first character that is no digit, so " -7 apples" gives -7 and 3.9 gives 3.
    // Text without a leading number gives 0, and twenty nines are held at the largest signed
    // 64-bit value.
    const std::pair<const char*, const char*> cases[] = {
        {"", "@\"0\""},    {"abc", "@\"0\""},
        {"42", "@\"42\""}, {" -7 apples", "@\"-7\""},
        {"3.9", "@\"3\""}, {"99999999999999999999", "@\"9223372036854775807\""}};
    PropertyList properties;
    // The index makes the names n0 to n5, so each result can be searched for separately.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        properties.push_back(exportProperty("n" + std::to_string(i), "Number", {}, cases[i].first));
    auto bean = exportBean(*project, "Numbers", properties);
    // This entry point adds no project or platform folders, hence the bare Numbers.m below.
    ASSERT_TRUE(QEExportEngine::iOSExportBean(*bean, *project, dir.path().string()));
    const std::string m = file("Numbers.m");
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(m.find("VANTOR_DICT_ASSIGN_NUMBER(n" + std::to_string(i) + ", " + cases[i].second + ");"),
                  std::string::npos)
            << cases[i].first;
}

// Covers arrays of basic types, an array without an element type, and a property whose type
// produces no code.
TEST_F(BeanExportTest, BasicArraysAndUnknownTypes)
{
    auto bean = exportBean(*project, "Bag",
                           {exportProperty("names", "Array", "String"), exportProperty("counts", "Array", "Number"),
                            exportProperty("unknown", "Array"), exportProperty("gone", "Null"),
                            exportProperty("note", "String", {}, {}, "kept")});
    ASSERT_TRUE(QEExportEngine::exportBeans({bean}, *project, dir.path().string(), QEExportEngine::kPlatformIOS));
    const std::string h = file("Shop/iOS/beans/Bag.h");
    const std::string m = file("Shop/iOS/beans/Bag.m");
    // String and Number elements are not Beans, so nothing needs a forward declaration.
    EXPECT_EQ(h.find("@class"), std::string::npos);
    EXPECT_NE(m.find("VANTOR_DICT_ASSIGN_ARRAY_BASICTYPE(names);"), std::string::npos);
    // An array with no element type is exported like one of basic values.
    EXPECT_NE(m.find("VANTOR_DICT_EXPORT_ARRAY_BASICTYPE(unknown);"), std::string::npos);
    // A property of another type makes no member and no accessor.
    EXPECT_EQ(m.find("gone"), std::string::npos) << m;
    EXPECT_NE(h.find("NSString *_note;\t\t\t//kept"), std::string::npos) << h;

    // The same Bean goes to a second platform, whose files stand in a folder of their own beside
    // the iOS ones.
    ASSERT_TRUE(QEExportEngine::exportBeans({bean}, *project, dir.path().string(), QEExportEngine::kPlatformJava));
    const std::string java = file("Shop/JAVA/com/vantor/beans/Bag.java");
    // The missing element type turns into Object in Java.
    EXPECT_NE(java.find("\n\tArrayList<String> names;\n\tArrayList<Number> counts;\n\tArrayList<Object> unknown;"),
              std::string::npos)
        << java;
    EXPECT_NE(java.find("import java.util.ArrayList;\n"), std::string::npos);
    EXPECT_EQ(java.find("import com.vantor.beans"), std::string::npos);
    // Three array properties must still give a single ArrayList import.
    EXPECT_EQ(java.find("ArrayList;\nimport java.util.ArrayList;"), std::string::npos);
    EXPECT_NE(java.find("\tpublic void setNames(ArrayList<String> names) {\n\t\tthis.names = names;\n\t}\n"
                        "\tpublic ArrayList<String> getNames() {\n\t\t return names;\n\t}\n"),
              std::string::npos)
        << java;
}

TEST_F(BeanExportTest, JavaBeanReferencesAreImportedOnce)
{
    // Item is used once as an object and once as an array element, and both uses have to share one
    // import.
    auto order = exportBean(*project, "Order",
                            {exportProperty("item", "Object", "Item"), exportProperty("items", "Array", "Item"),
                             exportProperty("total", "Number", {}, {}, "cents")});
    exportBean(*project, "Item", {});
    ASSERT_TRUE(QEExportEngine::javaExportBean(*order, *project, dir.path().string()));
    const std::string java = file("Order.java");
    // The import of the Bean comes before the one of ArrayList.
    EXPECT_NE(java.find("import com.vantor.beans.Item;\nimport java.util.ArrayList;\n"), std::string::npos) << java;
    EXPECT_NE(java.find("\n\tItem item;\n\tArrayList<Item> items;\n\tNumber total;\t\t\t//cents\n"), std::string::npos)
        << java;
    EXPECT_NE(java.find("\tpublic void setItem(Item item) {\n\t\tthis.item = item;\n\t}\n\tpublic Item getItem() "
                        "{\n\t\t return item;\n\t}\n"),
              std::string::npos)
        << java;
}

TEST_F(BeanExportTest, LayoutBeanListAndPlatforms)
{
    auto a = exportBean(*project, "A", {exportProperty("b", "Object", "B"), exportProperty("s", "String")});
    auto b = exportBean(*project, "B", {});
    // The display name now differs from the Bean name, so the list below shows which of the two
    // goes under which key.
    a->setName("Display A");

    // Another platform code writes nothing.
    EXPECT_TRUE(QEExportEngine::exportBeans({a, b}, *project, (dir.path() / "none").string(), 2));
    // The call above reports success, yet not even the destination folder is made.
    EXPECT_FALSE(fs::exists(dir.path() / "none"));

    ASSERT_TRUE(QEExportEngine::exportBeans({a, b}, *project, dir.path().string(), QEExportEngine::kPlatformIOS));
    // The base class pair stands one level above the Beans that derive from it.
    for (const char* path : {"Shop/iOS/VantorBaseBean.h", "Shop/iOS/VantorBaseBean.m", "Shop/iOS/beans/A.h",
                             "Shop/iOS/beans/A.m", "Shop/iOS/beans/B.h", "Shop/iOS/beans/B.m"})
        EXPECT_TRUE(fs::exists(dir.path() / path)) << path;
    const std::string list = file("Shop/iOS/beans/VantorBeanList.plist");
    EXPECT_NE(list.find("<plist version=\"1.0\">\n<array>\n\t<dict>\n\t\t<key>name</key>\n\t\t<string>Display "
                        "A</string>\n\t\t<key>beanName</key>\n\t\t<string>A</string>\n\t\t<key>properties</key>\n"
                        "\t\t<array>\n\t\t\t<dict>\n\t\t\t\t<key>name</key>\n\t\t\t\t<string>b</string>\n\t\t\t\t"
                        "<key>propertyName</key>\n\t\t\t\t<string>b</string>\n\t\t\t\t<key>propertyType</key>\n"
                        "\t\t\t\t<string>Object</string>\n\t\t\t\t<key>beanName</key>\n\t\t\t\t<string>B</string>"),
              std::string::npos)
        << list;
    // A Bean without properties keeps its entry, with an empty array instead of a missing key.
    EXPECT_NE(list.find("<key>beanName</key>\n\t\t<string>B</string>\n\t\t<key>properties</key>\n\t\t<array/>"),
              std::string::npos)
        << list;

    ASSERT_TRUE(QEExportEngine::exportBeans({a, b}, *project, dir.path().string(), QEExportEngine::kPlatformJava));
    EXPECT_TRUE(fs::exists(dir.path() / "Shop/JAVA/com/vantor/beans/A.java"));
    EXPECT_TRUE(fs::exists(dir.path() / "Shop/JAVA/com/vantor/beans/B.java"));
    // The Bean list belongs to the iOS export only.
    EXPECT_FALSE(fs::exists(dir.path() / "Shop/JAVA/com/vantor/beans/VantorBeanList.plist"));
}

TEST_F(BeanExportTest, RenamedMembersKeepTheirJsonKeys)
{
    // The names here cannot all be used as they are: some hold a hyphen, default is a reserved
    // word, and name and Name differ only in case. The comment holds the characters that end a C
    // comment.
    auto bean = exportBean(*project, "user-info",
                           {exportProperty("first-name", "String", {}, "a\"b"), exportProperty("name", "String"),
                            exportProperty("Name", "String"), exportProperty("default", "Number"),
                            exportProperty("links", "Array", "user-info")},
                           "ends */ here");
    ASSERT_TRUE(QEExportEngine::exportBeans({bean}, *project, dir.path().string(), QEExportEngine::kPlatformIOS));
    const std::string m = file("Shop/iOS/beans/user_info.m");
    EXPECT_NE(m.find("@implementation user_info"), std::string::npos);
    // A renamed member needs the macro that takes the JSON key separately, because the key can no
    // longer be derived from the member name. The quote in the default is escaped in the generated
    // literal.
    EXPECT_NE(m.find("VANTOR_DICT_ASSIGN_STRING_FOR_KEY(first_name, @\"first-name\", @\"a\\\"b\");"), std::string::npos)
        << m;
    EXPECT_NE(m.find("VANTOR_DICT_ASSIGN_STRING(name, @\"\");"), std::string::npos);
    // In Objective-C the properties name and Name would both get the setter setName:, so the later
    // one takes a suffix while its key stays Name.
    EXPECT_NE(m.find("VANTOR_DICT_ASSIGN_STRING_FOR_KEY(Name_1, @\"Name\", @\"\");"), std::string::npos) << m;
    EXPECT_NE(m.find("VANTOR_DICT_ASSIGN_NUMBER_FOR_KEY(default_, @\"default\", @\"0\");"), std::string::npos);
    // The class follows the renamed Bean, the key stays as it was.
    EXPECT_NE(m.find("arrayForKey:@\"links\" inDictionary:dict withClass:[user_info class]]"), std::string::npos);
    // A space between the star and the slash keeps the text from closing the comment block early.
    EXPECT_NE(m.find("/*\n\tends * / here\n*/"), std::string::npos);

    ASSERT_TRUE(QEExportEngine::exportBeans({bean}, *project, dir.path().string(), QEExportEngine::kPlatformJava));
    const std::string java = file("Shop/JAVA/com/vantor/beans/user_info.java");
    // In the Java class the original key is kept as a trailing comment.
    EXPECT_NE(java.find("String first_name;\t\t\t//JSON key \"first-name\"\n"), std::string::npos) << java;
    EXPECT_NE(java.find("Number default_;\t\t\t//JSON key \"default\"\n"), std::string::npos) << java;
    EXPECT_NE(java.find("public class user_info {"), std::string::npos);
}

// Reads the list back with libplist instead of matching text, so it has to parse as XML and give
// back the expected strings whatever escaping it uses.
TEST_F(BeanExportTest, TheBeanListHoldsEveryJsonKeyAsAPlistReaderReadsIt)
{
    // JSON keys may hold any character: controls (XML holds none but tab and line breaks, and a
    // reader turns a raw carriage return into a line feed), NUL, the noncharacter U+FFFF, markup.
    const std::vector<std::pair<std::string, std::string>> keys{
        {"a\x01"
         "b",
         "a\x01"
         "b"},
        {std::string("nul\0after", 9),
         "nul\xEF\xBF\xBD"
         "after"},
        {"cr\rlf\ntab\tesc\x1B", "cr\rlf\ntab\tesc\x1B"},
        {"<&>\"'", "<&>\"'"},
        {"non\xEF\xBF\xBF"
         "char",
         "non\xEF\xBF\xBD"
         "char"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    // Each pair holds a key and what a reader should get. They differ only for NUL and U+FFFF,
    // which come back as the replacement character U+FFFD.
    std::vector<std::shared_ptr<QEProperty>> properties;
    for (const auto& key : keys)
        properties.push_back(exportProperty(key.first, "String"));
    auto bean = exportBean(*project, "Keys", properties);
    bean->setName("Keys \x02 of a response");
    ASSERT_TRUE(QEExportEngine::exportBeans({bean}, *project, dir.path().string(), QEExportEngine::kPlatformIOS));

    const std::string xml = file("Shop/iOS/beans/VantorBeanList.plist");
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    ASSERT_TRUE(root) << xml;
    // The owner frees the tree even when an ASSERT below leaves the test early. Nodes taken from
    // the tree belong to the root and must not be freed separately.
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    // Uses the reported length rather than a terminating NUL, and turns a missing string into
    // readable text instead of building a string from a null pointer.
    const auto text = [](plist_t node) {
        std::uint64_t length = 0;
        const char* bytes = node ? plist_get_string_ptr(node, &length) : nullptr;
        return bytes ? std::string(bytes, length) : std::string("(none)");
    };
    plist_t entry = plist_array_get_item(root, 0);
    EXPECT_EQ(text(plist_dict_get_item(entry, "name")), "Keys \x02 of a response");
    plist_t list = plist_dict_get_item(entry, "properties");
    // The loop pairs keys and list items by index, so the sizes must agree first.
    ASSERT_EQ(plist_array_get_size(list), keys.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(text(plist_dict_get_item(plist_array_get_item(list, i), "name")), keys[i].second) << i;
}
