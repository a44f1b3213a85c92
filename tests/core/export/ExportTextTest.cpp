/*
 * Checks the text helpers the code export is built from, such as those for identifiers, literals,
 * comments, path components and template filling. Most tests walk a table of inputs with the
 * output expected for each language, and a failed row prints its input so that it can be found.
 * The last test is of another kind: it compares the embedded templates with their sources on disk
 * and so needs VANTOR_TEST_SOURCE_DIR to point at the source tree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "export/ExportSupport.h"
#include "export/ExportText.h"
#include "export/QEExportEngine.h"

using namespace vantor;
using namespace vantor::exporttext;

// The same name can be free in one language or role and taken in another, so each row names all
// three: "release" becomes "release_" as an Objective-C member and stays as it is in Java. A clash
// mostly gets a "_" behind the name. The "_" goes in front where the start of the name is the
// trouble, as with the digit of "2fa" or the macro prefix of "kRequest_login".
TEST(ExportText, IdentifiersKeepValidNamesAndMakeTheOthersValid)
{
    struct Case {
        const char* name;
        ExportLanguage language;
        IdentifierRole role;
        const char* expected;
    };
    const auto objc = ExportLanguage::ObjC;
    const auto java = ExportLanguage::Java;
    const auto member = IdentifierRole::BeanMember;
    const Case cases[] = {
        {"userName", java, member, "userName"},
        {"_id", objc, member, "_id"},
        {"id", objc, member, "id"},  // usable as a member name in Objective-C
        {"first-name", java, member, "first_name"},
        {"2fa", objc, member, "_2fa"},
        {"user id", java, member, "user_id"},
        {"caf\xC3\xA9", java, member, "caf_"},      // one "_" per character, not per byte
        {"\xF0\x9F\x98\x80x", objc, member, "_x"},  // a four-byte character
        {"", java, member, "__"},                   // "_" alone is a Java keyword
        {"", objc, member, "_"},
        {"default", java, member, "default_"},
        {"class", java, member, "class_"},
        {"new", java, member, "new_"},
        {"Class", java, member, "Class_"},  // its getter would be getClass()
        {"release", objc, member, "release_"},
        {"description", objc, member, "description_"},
        {"release", java, member, "release"},
        {"String", java, IdentifierRole::Class, "String_"},
        {"String", objc, IdentifierRole::Class, "String"},
        {"NSString", objc, IdentifierRole::Class, "NSString_"},
        {"delegate", objc, IdentifierRole::Parameter, "delegate_"},
        {"delegate", java, IdentifierRole::Parameter, "delegate"},
        {"postEntity", java, IdentifierRole::Parameter, "postEntity_"},
        {"getParams", java, IdentifierRole::CommonParam, "getParams_"},
        {"a$b", java, member, "a_b"},
        // Names the platform headers define as macros, and the names made from them.
        {"errno", objc, member, "errno_"},
        {"EOF", objc, member, "EOF_"},
        {"INFINITY", objc, member, "INFINITY_"},
        {"stdin", objc, member, "stdin_"},
        {"errno", java, member, "errno"},
        {"LP64", objc, member, "LP64_"},  // its instance variable _LP64 is predefined
        {"cmd", objc, member, "cmd_"},    // its instance variable _cmd is the selector
        {"errno", objc, IdentifierRole::Method, "errno_"},
        {"printf", objc, IdentifierRole::Class, "printf_"},
        {"NSRange", objc, IdentifierRole::Class, "NSRange_"},
        {"printf", objc, member, "printf"},  // a property does not redeclare the function
        // Names the generated code uses.
        {"kProjectBaseUrl", objc, member, "kProjectBaseUrl_"},
        {"kRequest_login", objc, member, "_kRequest_login"},  // every request macro starts so
        {"kRequest_login", java, IdentifierRole::Parameter, "_kRequest_login"},
        {"kRequest_login", java, member, "kRequest_login"},
        {"kProjectBaseUrl", java, IdentifierRole::Parameter, "kProjectBaseUrl_"},
        {"NSDictionary", objc, IdentifierRole::Parameter, "NSDictionary_"},
        {"_vantorWrapper", objc, IdentifierRole::Parameter, "_vantorWrapper_"},
        {"VantorCaller", objc, IdentifierRole::Parameter, "VantorCaller_"},
        {"vantorWrapper", java, IdentifierRole::Parameter, "vantorWrapper_"},
        {"HTTP", java, IdentifierRole::Parameter, "HTTP_"},
        {"Charset", java, IdentifierRole::CommonParam, "Charset_"},
        {"VantorOrderedDictionary", objc, IdentifierRole::Class, "VantorOrderedDictionary_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identifier(c.name, c.language, c.role), c.expected) << c.name;
        // The result goes back through isValidIdentifier with the same language and role, so the
        // two functions have to agree on which names are taken.
        EXPECT_TRUE(isValidIdentifier(identifier(c.name, c.language, c.role), c.language, c.role)) << c.name;
    }
}

// The expected texts are what stands between the quotes of the generated literal, so here they are
// escaped once more. The two languages differ only in the row with two question marks. The bell is
// written with three octal digits, the most an octal escape takes, so a digit that follows in the
// text cannot become part of it.
TEST(ExportText, LiteralsHoldExactlyTheirText)
{
    struct Case {
        const char* text;
        const char* objc;
        const char* java;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\"", "say \\\"hi\\\""},
        {"C:\\dir", "C:\\\\dir", "C:\\\\dir"},
        {"a\nb\r\tc", "a\\nb\\r\\tc", "a\\nb\\r\\tc"},
        {"bell\x07", "bell\\007", "bell\\007"},
        {"what?\?/", "what?\\?/", "what?\?/"},  // no trigraph can form in Objective-C
        {"\\u000a", "\\\\u000a", "\\\\u000a"},  // javac would read \u000a as a line break
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(objcLiteral(c.text), c.objc) << c.text;
        EXPECT_EQ(javaLiteral(c.text), c.java) << c.text;
    }
}

TEST(ExportText, CommentsNeverEndEarly)
{
    // Line comments stay on their line; Objective-C drops a line end the preprocessor would
    // splice onto the next line of code.
    EXPECT_EQ(objcLineComment("one\ntwo\r\nthree"), "one two three");
    EXPECT_EQ(objcLineComment("ends with \\"), "ends with");
    // gcc also splices lines when only blanks stand between the backslash and the line end, so the
    // blanks go together with the backslash. Without a backslash they are kept.
    EXPECT_EQ(objcLineComment("ends with \\  "), "ends with");
    EXPECT_EQ(objcLineComment("trailing blanks stay  "), "trailing blanks stay  ");
    EXPECT_EQ(javaLineComment("ends with \\"), "ends with \\");
    EXPECT_EQ(javaLineComment("x \\u000a y"), "x \\\\u000a y");
    EXPECT_EQ(javaLineComment("x \\\\u000a y"), "x \\\\u000a y");  // an even run starts no escape
    // Three backslashes are an odd run, so one more is added to make four.
    EXPECT_EQ(javaLineComment("x \\\\\\u000a y"), "x \\\\\\\\u000a y");

    // The second argument takes the place of each line break, which keeps the following lines
    // indented like the first.
    EXPECT_EQ(objcBlockComment("a */ b", "\n\t"), "a * / b");
    EXPECT_EQ(objcBlockComment("**/", "\n\t"), "** /");
    // The backslash goes because spliced lines could bring a "*" and a "/" together again.
    EXPECT_EQ(objcBlockComment("one\\\n*/two", "\n\t"), "one\n\t* /two");
    EXPECT_EQ(javaBlockComment("a\nb */", "\n\t"), "a\n\tb * /");
    EXPECT_EQ(javaBlockComment("\\u002a/", "\n\t"), "\\\\u002a/");
}

// Both kinds of separator become "_", so a name cannot add a folder level. "." and ".." stand for
// folders by themselves and lose their dots, while "..." is an ordinary name and stays. An empty
// name becomes "_", so there is always a component to create.
TEST(ExportText, PathComponentsStayBelowTheDestination)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Shop", "Shop"}, {"../etc", ".._etc"}, {"..", "__"},     {".", "_"},
        {"", "_"},        {"a/b\\c", "a_b_c"},  {"/abs", "_abs"}, {"...", "..."},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(pathComponent(name), expected) << name;
}

TEST(ExportText, TemplatesAreFilledInOnePass)
{
    // These values would trip a plain replace loop: "$Bean.properties" is also the start of
    // "$Bean.properties.vars", and the value of "$Project.name" is itself a placeholder, which a
    // second pass would turn into "User".
    const std::vector<std::pair<std::string_view, std::string>> values{{"$Bean.beanName", "User"},
                                                                       {"$Bean.properties.vars", "[vars]"},
                                                                       {"$Bean.properties", "[short]"},
                                                                       {"$Project.name", "$Bean.beanName"}};
    // The longest placeholder wins; inserted text is not searched again; an unknown "$" stays.
    EXPECT_EQ(fillTemplate("$Bean.beanName $Bean.properties.vars $Bean.properties.x $Project.name $x $", values),
              "User [vars] [short].x $Bean.beanName $x $");
}

// Platform 0 gives the Objective-C type and 1 the Java type. "Number" maps to a string type on
// both. An unknown or empty type, or another platform, gives no value instead of a default.
TEST(ExportText, UpperFirstLetterAndParameterTypes)
{
    EXPECT_EQ(QEExportEngine::upperFirstLetter("name"), "Name");
    EXPECT_EQ(QEExportEngine::upperFirstLetter("x"), "X");
    EXPECT_EQ(QEExportEngine::upperFirstLetter(""), "");
    EXPECT_EQ(QEExportEngine::upperFirstLetter("Name"), "Name");

    struct Case {
        const char* type;
        int platform;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"String", 0, "NSString"},  {"Number", 0, "NSString"}, {"File", 0, "NSData"},
        {"Other", 0, std::nullopt}, {"String", 1, "String"},   {"Number", 1, "String"},
        {"File", 1, "File"},        {"", 1, std::nullopt},     {"String", 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QEExportEngine::exportTypeNameForParamType(c.type, c.platform), c.expected) << c.type << c.platform;
}

TEST(ExportText, EmbeddedTemplatesAreTheReadableSources)
{
    // resources/templates holds the templates as text; make-strings.sh turns them into the
    // UTF-16 files the binaries embed. A template edited on one side only shows here.
    const std::filesystem::path sources = std::filesystem::path(VANTOR_TEST_SOURCE_DIR) / "resources/templates";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sources)) {
        if (entry.path().extension() != ".txt")
            continue;
        ++count;
        // A template is loaded by its file name without ".txt".
        const auto embedded = exportsupport::loadTemplate(entry.path().stem().string());
        ASSERT_TRUE(embedded) << entry.path();
        EXPECT_EQ(*embedded, vantor::test::readFile(entry.path())) << entry.path();
    }
    // The loop would pass without checking anything if the folder held no templates, so the number
    // is fixed. Change it whenever a template is added or removed.
    EXPECT_EQ(count, 11);
}
