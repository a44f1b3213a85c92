/*
 * Exports projects whose names clash with the platform, with the generated code or with each
 * other, and lets the real compilers judge the result. Most tests build a project from a
 * dictionary and the fixtures, make an ExportedClient for each language and check built(); some
 * then run the client and compare what the local HTTP server received. The first test takes its
 * clashing names from the table kCollisions, while the others make their own. They need gcc with
 * GNUstep, and most also javac and the HTTP client jars, on the machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "ExportFixtures.h"
#include "ExportedClients.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "export/QEExportEngine.h"
#include "json/JsonReader.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;
namespace fs = std::filesystem;

// Names from JSON keys and parameter keys that the platform headers or the generated code
// already give a meaning to. Both exports are compiled with them by the real compilers and
// driven against the server: the code must build, and every name must still reach the server
// (or the JSON) under its own key.

namespace {

using Language = ExportedClient::Language;
constexpr Language kLanguages[] = {Language::ObjC, Language::Java};

// Decides which part of the first test picks a row up. A new value needs code there as well, or
// its rows are not tried.
enum class Place {
    BeanMember,  // a JSON key of the Bean "Colliding"
    GetParam,    // a GET parameter of the Api "mixed"
    PostField,   // a POST field of the Api "mixed"
    CommonGet,   // a common GET parameter of the project
    CommonPost,  // a common POST field of the project
    ApiMethod,   // the export prefix of an Api without parameters
    ApiMethod2,  // the export prefix of an Api with two GET parameters a and b
};

// One name at one place. A name that matters in several places has a row for each, as "errno" has
// as a Bean member, a GET parameter and a method.
struct Collision {
    const char* name;
    Place place;
    const char* why;
};

// The order of the rows counts: parameters are made in this order, and the expected addresses and
// fields follow it. GetParam and PostField rows end up in the parameter list of one method, so a
// name should not appear under both.
const Collision kCollisions[] = {
    {"errno", Place::BeanMember, "a macro of errno.h"},
    {"EOF", Place::BeanMember, "a macro of stdio.h"},
    {"INFINITY", Place::BeanMember, "a macro of math.h"},
    {"NAN", Place::BeanMember, "a macro of math.h"},
    {"EINVAL", Place::BeanMember, "a macro of errno.h"},
    {"stdin", Place::BeanMember, "a macro of stdio.h"},
    {"DOMAIN", Place::BeanMember, "a macro of glibc's math.h"},
    {"si_pid", Place::BeanMember, "a macro of signal.h"},
    {"linux", Place::BeanMember, "predefined by gcc"},
    {"true", Place::BeanMember, "a macro of stdbool.h"},
    {"LP64", Place::BeanMember, "its instance variable _LP64 is predefined"},
    {"cmd", Place::BeanMember, "its instance variable _cmd is every method's selector"},
    {"kProjectBaseUrl", Place::BeanMember, "the caller's base URL macro"},
    {"kRequest_other", Place::BeanMember, "a request macro of the caller"},
    {"VANTOR_DICT_EXPORT_BEAN", Place::BeanMember, "a macro of the base Bean"},
    {"kProjectBaseUrl", Place::GetParam, "the caller's base URL (macro, constant)"},
    {"kRequest_other", Place::GetParam, "another Api's request macro"},
    {"kRequest_mixed", Place::GetParam, "its own Api's request name"},
    {"NSDictionary", Place::GetParam, "the caller's local is one"},
    {"NSMutableDictionary", Place::GetParam, "the wrapper's locals are some"},
    {"VantorOrderedDictionary", Place::GetParam, "the wrapper makes its locals with it"},
    {"NSArray", Place::GetParam, "the caller makes the header list with it"},
    {"VantorCaller", Place::GetParam, "the caller's class, which starts the request"},
    {"_vantorWrapper", Place::GetParam, "the caller's wrapper (Objective-C)"},
    {"vantorWrapper", Place::GetParam, "the caller's wrapper (Java)"},
    {"HTTP", Place::GetParam, "HTTP.UTF_8 in the wrapper's POST fields"},
    {"errno", Place::GetParam, "a macro of errno.h"},
    {"id", Place::GetParam, "GNUstep's nil is ((id)0)"},
    {"Charset", Place::PostField, "Charset.forName in the wrapper's POST fields"},
    {"EOF", Place::PostField, "a macro of stdio.h"},
    {"Charset", Place::CommonGet, "a field of the wrapper, which reads Charset.forName"},
    {"NAN", Place::CommonGet, "a macro of math.h"},
    {"EINVAL", Place::CommonPost, "a macro of errno.h"},
    {"HTTP", Place::CommonPost, "a field p_HTTP next to HTTP.UTF_8"},
    {"errno", Place::ApiMethod, "a macro, as the wrapper method's name"},
    {"vantorJoinPath", Place::ApiMethod2, "a helper of the Java caller with two texts"},
};

// The counter runs on from call to call, so no two parameters made here share a value. A value
// that arrives under the wrong key is therefore noticed.
std::vector<std::shared_ptr<QEParam>> paramsAt(Place place, bool post, int& counter)
{
    std::vector<std::shared_ptr<QEParam>> out;
    for (const Collision& c : kCollisions)
        if (c.place == place)
            out.push_back(exportParam(c.name, "v" + std::to_string(++counter), post));
    return out;
}

// Keys and values are joined as they are, without percent-encoding. This matches the address the
// server sees only as long as they consist of letters, digits and "_", as those used here do. An
// empty list gives an empty text, so the caller has to leave out the "&" next to it.
std::string query(const std::vector<std::shared_ptr<QEParam>>& params)
{
    std::string out;
    for (const auto& p : params)
        out += (out.empty() ? "" : "&") + p->paramKey() + "=" + p->paramValue();
    return out;
}

}  // namespace

// The whole table goes into one project, so the names also have to get along with each other. For
// each language the request lines are compared in order, then the form fields of the first
// request, and for Objective-C the Bean's JSON as well.
TEST(ExportedNames, NamesThePlatformOrTheGeneratedCodeUseStillBuildAndReachTheServer)
{
    AppContext ctx;
    // An empty sink keeps log lines out of the test output.
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;

    int counter = 0;
    // These come first and so take the first numbers: Charset=v1 and NAN=v2 here, then EINVAL=v3
    // and HTTP=v4 for the common POST fields.
    const auto commonGet = paramsAt(Place::CommonGet, false, counter);
    const auto commonPost = paramsAt(Place::CommonPost, true, counter);
    JsonValue dict = JsonValue::object();
    dict.set("name", "Collisions");
    // The port is that of the running server, so the server has to exist before the project is
    // made.
    dict.set("baseUrl", "http://127.0.0.1:" + std::to_string(server.port()));
    JsonValue get = JsonValue::array();
    for (const auto& p : commonGet)
        get.push_back(p->toDict());
    dict.set("commonGetParams", std::move(get));
    JsonValue post = JsonValue::array();
    for (const auto& p : commonPost)
        post.push_back(p->toDict());
    dict.set("commonPostDatas", std::move(post));
    auto project = QEProject::fromDict(dict);

    std::vector<std::shared_ptr<QEProperty>> members;
    std::string json = "{";
    for (const Collision& c : kCollisions) {
        if (c.place != Place::BeanMember)
            continue;
        members.push_back(exportProperty(c.name, "String"));
        // The text is longer than one character once a member follows the brace, so the comma
        // stands only between members. Each value contains its own key, so swapped members are
        // noticed later.
        json += std::string(json.size() > 1 ? "," : "") + "\"" + c.name + "\":\"value of " + c.name + "\"";
    }
    json += "}";
    exportBean(*project, "Colliding", members);

    const auto getParams = paramsAt(Place::GetParam, false, counter);
    const auto postFields = paramsAt(Place::PostField, true, counter);
    std::vector<std::shared_ptr<QEParam>> mixed = getParams;
    mixed.insert(mixed.end(), postFields.begin(), postFields.end());
    exportApi(*project, "mixed", "mixed", "mixed", "${PROJECT_BASEURL}", "/echo", {exportGroup("Group", mixed)});
    // This Api gives the caller the request macro that the "kRequest_other" rows clash with.
    exportApi(*project, "other", "other", "other", "${PROJECT_BASEURL}", "/echo", {exportGroup("Group", {})});
    std::vector<DemoCall> calls{{"mixed", "Group"}, {"other", "Group"}};
    // calls and want run in parallel: each entry is the request line expected for the call at the
    // same position. A method's own parameters come before the common ones. "other" is expected as
    // a GET although the project has common POST fields; those alone do not turn a request into a
    // POST.
    std::vector<std::string> want{"POST /echo?" + query(getParams) + "&" + query(commonGet),
                                  "GET /echo?" + query(commonGet)};
    for (const Collision& c : kCollisions) {
        if (c.place != Place::ApiMethod && c.place != Place::ApiMethod2)
            continue;
        std::vector<std::shared_ptr<QEParam>> params;
        // Two text parameters give the method the same signature as the helper of that name. With
        // another number of parameters Java would accept it as an overload, and nothing would be
        // tested.
        if (c.place == Place::ApiMethod2)
            params = {exportParam("a", "1", false), exportParam("b", "2", false)};
        // Only the export prefix carries the clashing name; the Api itself is called "errnoApi",
        // for example.
        const std::string name = std::string(c.name) + "Api";
        exportApi(*project, name, c.name, name, "${PROJECT_BASEURL}", "/echo", {exportGroup("Group", params)});
        calls.emplace_back(name, "Group");
        // "errnoApi" is expected as "GET /echo?Charset=v1&NAN=v2" and "vantorJoinPathApi" as "GET
        // /echo?a=1&b=2&Charset=v1&NAN=v2".
        want.push_back("GET /echo?" + (params.empty() ? "" : query(params) + "&") + query(commonGet));
    }
    // The POST fields of the method, then the common ones: each under its own key.
    std::vector<std::pair<std::string, std::string>> wantFields;
    for (const auto& p : postFields)
        wantFields.emplace_back(p->paramKey(), p->paramValue());
    for (const auto& p : commonPost)
        wantFields.emplace_back(p->paramKey(), p->paramValue());

    for (Language language : kLanguages) {
        const char* name = ExportedClient::name(language);
        const ExportedClient client(language, *project, dir.path() / name);
        EXPECT_TRUE(client.built()) << name << "\n" << client.buildOutput();
        // A failed build skips only this language, so the other one is still tried.
        if (!client.built())
            continue;
        // Without this the second language would be compared with the requests of both runs.
        server.clearRequests();
        const ExportedClient::Run run = client.run(calls);
        EXPECT_EQ(run.status, 0) << name << run.log;
        std::vector<std::string> got;
        // Comparing in order of arrival works because each driver waits for an answer before it
        // makes the next call.
        for (const auto& r : server.requests())
            got.push_back(r.method + " " + r.target);
        EXPECT_EQ(got, want) << name << run.log;
        // The first request is that of "mixed", the only call with POST fields. If the client sent
        // nothing, the comparison above has already failed, and front() must not be called on an
        // empty list.
        if (!server.requests().empty()) {
            const ReceivedRequest r = server.requests().front();
            std::vector<std::pair<std::string, std::string>> fields;
            for (const auto& part : parseMultipart(r.body, r.header("Content-Type")))
                fields.emplace_back(part.name, part.data);
            EXPECT_EQ(fields, wantFields) << name;
        }

        // The Bean reads and writes every member under its JSON key.
        if (language == Language::ObjC) {
            const auto back = client.roundTrip("Colliding", json);
            // The assertions in this block protect the values read right after them. A failure
            // leaves the whole test, so the Java client, which comes second, is not tried then.
            ASSERT_TRUE(back) << json;
            const auto in = parseJson(json);
            const auto out = parseJson(*back);
            ASSERT_TRUE(in && out) << *back;
            // Members are looked up by name and not by position, because the driver passes them
            // through an NSDictionary, which keeps no order. The loop goes over the input, so a
            // lost or renamed member is found; an additional one in the output is not.
            for (const JsonMember& m : in->members()) {
                const JsonValue* value = out->find(m.name());
                ASSERT_TRUE(value) << m.name() << " is missing from " << *back;
                EXPECT_EQ(value->stringView(), m.value.stringView()) << m.name();
            }
        }
    }
}

// The parameter is named like the macro or constant that holds the base URL. If it took the place
// of that constant inside the generated method, the request would go to "elsewhere" and not to the
// server. One request with the parameter in its address shows that both meanings stayed apart.
TEST(ExportedNames, AParameterNamedLikeTheBaseUrlConstantLeavesTheAddressAlone)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    JsonValue dict = JsonValue::object();
    dict.set("name", "BaseUrl");
    dict.set("baseUrl", "http://127.0.0.1:" + std::to_string(server.port()));
    auto project = QEProject::fromDict(dict);
    exportApi(*project, "find", "find", "FIND", "${PROJECT_BASEURL}", "/echo",
              {exportGroup("Group", {exportParam("kProjectBaseUrl", "elsewhere", false)})});
    for (Language language : kLanguages) {
        const char* name = ExportedClient::name(language);
        const ExportedClient client(language, *project, dir.path() / name);
        EXPECT_TRUE(client.built()) << name << "\n" << client.buildOutput();
        if (!client.built())
            continue;
        server.clearRequests();
        const ExportedClient::Run run = client.run({{"find", "Group"}});
        EXPECT_EQ(run.lines, std::vector<std::string>{"200"}) << name << run.log;
        // front() below needs a request, and exactly one shows that the client did not send twice.
        ASSERT_EQ(server.requestCount(), 1u) << name << run.log;
        EXPECT_EQ(server.requests().front().target, "/echo?kProjectBaseUrl=elsewhere") << name;
    }
}

// The names come from the compiler and not from a fixed list, so the test follows the headers of
// the machine it runs on. They all become members of a single Bean class.
TEST(ExportedNames, EveryMacroOfThePlatformHeadersCanNameAMember)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    // The object-like macros Foundation brings along here, as the compiler lists them; a
    // member "_X" would have the instance variable "_" + "_X", so "X" is tried for each "_X".
    writeFile(dir.path() / "import.m", "#import <Foundation/Foundation.h>\n");
    // With -E -dM gcc prints the macros defined at the end of the file, its own predefined ones
    // included, in place of the preprocessed source.
    const CommandResult dump = runCommand("cd " + shellQuote(dir.path().string()) +
                                          " && gcc -x objective-c $(gnustep-config --objc-flags) -E -dM import.m");
    ASSERT_EQ(dump.status, 0) << dump.output;
    std::set<std::string> names;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("#define "))
            continue;
        // The name starts at position 8, behind "#define ", and ends before the next blank or "(".
        // For "#define EOF (-1)" the blank is at 11, which gives 3 characters. When neither is
        // found, the length is larger than the rest of the line, and substr takes all of it.
        const std::string name = line.substr(8, line.find_first_of(" (", 8) - 8);
        // The length is checked first because the name may reach the end of the line. In "#define
        // MAX(a,b)" the "(" stands directly behind the name, while in the line for EOF a blank
        // does.
        if (line.size() > 8 + name.size() && line[8 + name.size()] == '(')
            continue;  // function-like: only a "(" behind the name calls it
        // The set keeps each name once, also when the headers define both "X" and "_X"; a Bean
        // with the same member twice would test something else.
        names.insert(name);
        // The length check keeps a lone "_" from adding an empty name.
        if (name.size() > 1 && name[0] == '_')
            names.insert(name.substr(1));
    }
    // If the dump could not be read as expected, few names or none would be left and the test
    // would pass without testing much.
    ASSERT_GT(names.size(), 1000u);

    JsonValue dict = JsonValue::object();
    dict.set("name", "Macros");
    auto project = QEProject::fromDict(dict);
    std::vector<std::shared_ptr<QEProperty>> members;
    for (const std::string& name : names)
        members.push_back(exportProperty(name, "String"));
    auto bean = exportBean(*project, "Macros", members);
    // The engine is called directly with one Bean, no Apis and Objective-C only. ExportedClient
    // would add its driver and link a whole program, which this test does not need.
    const ExportResult result =
        QEExportEngine::exportProject(*project, {{bean}, {}, true, false, (dir.path() / "out").string()});
    ASSERT_TRUE(result.ok);
    // The compiler's syntax check is enough here, and quick for a class of thousands of members.
    const fs::path ios = dir.path() / "out/Macros/iOS";
    // -I. finds the base Bean's header in the iOS folder and -Ibeans the headers of the Beans. The
    // base class is checked along with the Bean.
    const CommandResult check =
        runCommand("cd " + shellQuote(ios.string()) +
                   " && gcc -x objective-c $(gnustep-config --objc-flags) -Werror -fsyntax-only -I. -Ibeans "
                   "beans/Macros.m VantorBaseBean.m");
    // One unusable name can cause a great many messages, so only the start of the output is shown.
    EXPECT_EQ(check.status, 0) << check.output.substr(0, 4000);
}

// Only the two builds are checked; no client is run. The list mixes names taken in one language
// with names taken in the other, and each client has to build with all of them.
TEST(ExportedNames, BeanClassesNamedLikeWhatThePlatformDeclaresStillBuild)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    JsonValue dict = JsonValue::object();
    dict.set("name", "Classes");
    auto project = QEProject::fromDict(dict);
    // Classes, types, functions, variables and macros of Foundation and the C library, the
    // generated classes, the request class, and Java's own classes.
    const char* names[] = {"NSObject",
                           "NSString",
                           "NSRange",
                           "NSInteger",
                           "NSLog",
                           "printf",
                           "time",
                           "index",
                           "FILE",
                           "stdin",
                           "EOF",
                           "VantorBaseBean",
                           "VantorCaller",
                           "VantorOrderedDictionary",
                           "ASIFormDataRequest",
                           "String",
                           "Object",
                           "ArrayList"};
    std::string previous;
    for (const char* name : names) {
        // Every class has this plain member, so the first one, which has nothing to refer to, is
        // not empty.
        std::vector<std::shared_ptr<QEProperty>> members{exportProperty("name", "String")};
        // Each refers to the one before, so the references follow the new names.
        if (!previous.empty())
            members.push_back(exportProperty("link", "Object", previous));
        exportBean(*project, name, members);
        previous = name;
    }
    // The Api is never called here; it is there for the caller class that both drivers are
    // compiled against.
    exportApi(*project, "ping", "ping", "PING", "${PROJECT_BASEURL}", "", {exportGroup("Group", {})});
    for (Language language : kLanguages) {
        const ExportedClient client(language, *project, dir.path() / ExportedClient::name(language));
        EXPECT_TRUE(client.built()) << ExportedClient::name(language) << "\n" << client.buildOutput().substr(0, 4000);
    }
}

// The order in which the Beans are added is part of the expectation: "User" comes first and keeps
// its name, "user" becomes "user_1" and "USER" becomes "USER_2". The compilers alone would not
// notice two classes sharing a file on a system that ignores case, so the file names are compared
// here as well.
TEST(ExportedNames, BeanFilesDifferingInCaseOnlyGetNamesOfTheirOwn)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    JsonValue dict = JsonValue::object();
    dict.set("name", "Files");
    auto project = QEProject::fromDict(dict);
    exportBean(*project, "User", {exportProperty("name", "String")});
    exportBean(*project, "user", {exportProperty("id", "String")});
    exportBean(*project, "USER", {exportProperty("key", "String")});
    // The references use the names as the project knows them, and the export has to carry the new
    // ones into the generated types. The three members point to three different classes, so a
    // mix-up between them shows.
    exportBean(*project, "Team",
               {exportProperty("lead", "Object", "User"), exportProperty("members", "Array", "user"),
                exportProperty("admin", "Object", "USER")});
    exportApi(*project, "ping", "ping", "PING", "${PROJECT_BASEURL}", "", {exportGroup("Group", {})});

    for (Language language : kLanguages) {
        const char* name = ExportedClient::name(language);
        const fs::path folder = dir.path() / name;
        const ExportedClient client(language, *project, folder);
        EXPECT_TRUE(client.built()) << name << "\n" << client.buildOutput().substr(0, 4000);

        // One file per class, no two of them one file on a file system that ignores case (the
        // usual one on a Mac); the class inside is named as its file.
        const fs::path beans =
            language == Language::ObjC ? folder / "out/Files/iOS/beans" : folder / "out/Files/JAVA/com/vantor/beans";
        // Iterating over a missing folder would throw, so a failed export ends the test here with
        // a plain message.
        ASSERT_TRUE(fs::is_directory(beans)) << name;
        const std::string ext = language == Language::ObjC ? ".h" : ".java";
        std::set<std::string> folded;
        for (const auto& entry : fs::directory_iterator(beans)) {
            std::string file = entry.path().filename().string();
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            for (char& c : file)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // insert reports false when the lowered name is already there. The extension is part
            // of the name, so the .h and .m files of one class do not count as a clash.
            EXPECT_TRUE(folded.insert(file).second) << name << ": " << file;
        }
        for (const std::string cls : {"User", "user_1", "USER_2"}) {
            // The " :" or " {" behind the name makes the match exact: a class called "User_1"
            // would not pass for "User".
            const std::string declaration =
                language == Language::ObjC ? "@interface " + cls + " :" : "public class " + cls + " {";
            EXPECT_NE(readFile(beans / (cls + ext)).find(declaration), std::string::npos) << name << ": " << cls;
        }
        const std::string team = readFile(beans / ("Team" + ext));
        // In Java the element type shows in the field itself. In Objective-C the forward
        // declaration in the header is looked for instead.
        EXPECT_NE(team.find(language == Language::ObjC ? "@class user_1;" : "ArrayList<user_1> members;"),
                  std::string::npos)
            << team;
        EXPECT_NE(team.find(language == Language::ObjC ? "USER_2 *_admin;" : "USER_2 admin;"), std::string::npos)
            << team;
    }
}

// The longest file name here is 240 characters plus ".java", 245 in all. That leaves 10 characters
// below the limit of 255 for anything a temporary name adds to it.
TEST(ExportedNames, ALongClassNameIsExported)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    JsonValue dict = JsonValue::object();
    dict.set("name", "Files");
    auto project = QEProject::fromDict(dict);
    // 240 characters: its files (".java", ".h", ".m") fit in a name of 255; the temporary files
    // they are written through must too.
    const std::string longName(240, 'L');
    exportBean(*project, longName, {exportProperty("x", "String")});
    // A second class refers to the long name, so it also has to work as a type in another file.
    exportBean(*project, "Holder", {exportProperty("held", "Object", longName)});
    exportApi(*project, "ping", "ping", "PING", "${PROJECT_BASEURL}", "", {exportGroup("Group", {})});
    for (Language language : kLanguages) {
        const char* name = ExportedClient::name(language);
        const fs::path folder = dir.path() / name;
        const ExportedClient client(language, *project, folder);
        EXPECT_TRUE(client.built()) << name << "\n" << client.buildOutput().substr(0, 4000);
        // "Files" is the project's name from the dictionary above, so this path changes with it.
        const fs::path beans =
            language == Language::ObjC ? folder / "out/Files/iOS/beans" : folder / "out/Files/JAVA/com/vantor/beans";
        // The build alone would not show under which name the class was written, so the file is
        // looked up by its full, unshortened name.
        EXPECT_TRUE(fs::exists(beans / (longName + (language == Language::ObjC ? ".m" : ".java")))) << name;
    }
}
