/*
 * Checks the Objective-C and Java client code that QEExportEngine generates from a project's Apis.
 * Tests build Apis with the export fixtures, ask for single method texts and, where a whole class
 * matters, export into a temporary folder and read the files back. In the generated code a wrapper
 * method gathers the parameters of a request, and a caller method calls the wrapper and builds the
 * request from its result. Common parameters and settings change these texts, so a test puts them
 * in place before it asks for any. Expected strings spell out tabs and line breaks, which makes
 * the layout part of the check.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportFixtures.h"
#include "TempDir.h"
#include "export/QEExportEngine.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;
namespace fs = std::filesystem;

namespace {

// GoogleTest makes a new fixture object for each test, so parameters and settings changed in one
// test do not reach the next.
struct ApiExportTest : ::testing::Test {
    ApiExportTest()
    {
        // Replaces the log's sink with one that drops its messages.
        ctx.log().setSink([](std::string_view) {});
        // The dictionary needs several calls to fill, so a lambda run on the spot builds it inside
        // the argument. The name Shop becomes the top folder of the exported files.
        project = QEProject::fromDict([] {
            JsonValue d = JsonValue::object();
            d.set("name", "Shop");
            d.set("baseUrl", "https://b.example.com");
            return d;
        }());
    }
    // Takes a path relative to the export folder, for example Shop/iOS/api/VantorCaller.h.
    std::string file(const std::string& path) const { return readFile(dir.path() / path); }

    // Members are built in this order and destroyed in reverse, so the context exists before the
    // project is made and is still there when the project goes away.
    AppContext ctx;
    TempDir dir;
    std::shared_ptr<QEProject> project;
};

}  // namespace

// Two Apis with the same method name and parameter names, one sending them by GET and one by POST,
// show which parts of a declaration depend on the kind of parameter.
TEST_F(ApiExportTest, ObjectiveCWrapperAndCallerDeclarations)
{
    // The strings after the project are the Api's name, its method name and its macro name, then
    // the base URL and the path. The last argument of exportParam here is false for GET and true
    // for POST.
    auto get = exportApi(*project, "login", "loginWith", "LOGIN", "${PROJECT_BASEURL}", "",
                         {exportGroup("G", {exportParam("name", "ada", false), exportParam("pwd", "x", false)})});
    auto post = exportApi(*project, "loginPost", "loginWith", "LOGIN_POST", "${PROJECT_BASEURL}", "",
                          {exportGroup("G", {exportParam("name", "ada", true), exportParam("pwd", "x", true)})});

    const ApiMethodTexts wrapper = QEExportEngine::iOSWrapperMethodForApi(*get);
    // The first parameter's name is capitalised and joined to the method name: loginWith and name
    // give loginWithName:. Later parameters keep their own spelling as labels, as pwd: does.
    EXPECT_EQ(wrapper.declare, "-(NSDictionary*)loginWithName:(NSString*)name pwd:(NSString*)pwd ");
    EXPECT_EQ(wrapper.comment, "/*\n\tApi:login, \n\t@param GET  name \n\t@param GET  pwd \n*/");
    // The dictionaries keep the parameters' order; a GET request gets no common POST data.
    EXPECT_NE(wrapper.implement.find("{\n\tNSMutableDictionary *getParams = [VantorOrderedDictionary "
                                     "dictionaryWithCapacity:5];\n\tNSMutableDictionary *postDatas = "
                                     "[VantorOrderedDictionary dictionaryWithCapacity:5];\n\n\n\tif (name) [getParams "
                                     "setObject:name forKey:@\"name\"];\n\tif (pwd) [getParams setObject:pwd "
                                     "forKey:@\"pwd\"];\n\t\n\n\treturn [self wrapCommonParamsWithGetParams:getParams "
                                     "postDatas:postDatas post:NO];\n}"),
              std::string::npos)
        << wrapper.implement;
    const ApiMethodTexts caller = QEExportEngine::iOSCallerMethodForApi(*get);
    // The caller takes the wrapper's parameters plus a closing delegate, and returns a request
    // object instead of a dictionary.
    EXPECT_EQ(caller.declare,
              "-(ASIFormDataRequest*)loginWithName:(NSString*)name pwd:(NSString*)pwd delegate:(id)delegate");
    EXPECT_NE(caller.implement.find("NSDictionary *wrapper = [_vantorWrapper loginWithName:name pwd:pwd ];"),
              std::string::npos);
    // A base URL that is just the placeholder, with no path, is written as the macro
    // kProjectBaseUrl, so it is not repeated as a literal. With no POST parameter in the group the
    // method is GET.
    EXPECT_NE(caller.implement.find("requestWithName:kRequest_LOGIN baseUrl:kProjectBaseUrl method:@\"GET\" "
                                    "headers:[NSArray array] getParams:"),
              std::string::npos)
        << caller.implement;

    // POST variables carry the prefix p_. It shows in the later label p_pwd: and in the variable
    // p_name, but the label joined to the method name stays loginWithName:.
    EXPECT_EQ(QEExportEngine::iOSWrapperMethodForApi(*post).declare,
              "-(NSDictionary*)loginWithName:(NSString*)p_name p_pwd:(NSString*)p_pwd ");
    // A demo call is picked by Api name and group name together and passes the group's stored
    // values as literals. Using at(0) makes an empty list throw instead of reading past its end.
    EXPECT_EQ(QEExportEngine::iOSCallerMethodForApi(*post).demoCalls.at(0),
              "if ([apiName isEqualToString:@\"loginPost\"] && [groupName isEqualToString:@\"G\"]) {\n\t\treturn "
              "[self loginWithName:@\"ada\" p_pwd:@\"x\" delegate:delegate];\n\t}");
}

// Three groups share one method: G1 has both parameters, G2 lacks q, and G3 has a file parameter
// without a file name. The signature comes from the selected group, here the first, so the other
// groups must still fill all of its places.
TEST_F(ApiExportTest, DemoValuesFilesAndMissingParameters)
{
    auto api = exportApi(
        *project, "upload", "upload", "UP", "${project_baseurl}", "/user",
        {exportGroup("G1",
                     {exportParam("q", "x\"y", false), exportParam("pic", "", true, "File", "/tmp/photo.large.jpg")}),
         exportGroup("G2", {exportParam("pic", "", true, "File", "README")}),
         exportGroup("G3", {exportParam("q", "a\\b", false), exportParam("pic", "", true, "File", "")})});
    const ApiMethodTexts caller = QEExportEngine::iOSCallerMethodForApi(*api);
    // The checks below index three entries, one for each group, so a shorter list has to stop the
    // test here.
    ASSERT_EQ(caller.demoCalls.size(), 3u);
    // The file is looked up as a bundle resource: /tmp is dropped, and the name is split at its
    // last dot, so photo.large.jpg becomes photo.large and jpg. The quote inside x"y has to be
    // escaped to keep the generated literal closed.
    EXPECT_NE(caller.demoCalls[0].find("[self uploadQ:@\"x\\\"y\" p_pic:[NSData dataWithContentsOfFile:[[NSBundle "
                                       "mainBundle] pathForResource:@\"photo.large\" ofType:@\"jpg\"]] "
                                       "delegate:delegate]"),
              std::string::npos)
        << caller.demoCalls[0];
    // A group without the parameter passes nil rather than leaving a placeholder in the code.
    EXPECT_NE(caller.demoCalls[1].find("[self uploadQ:nil p_pic:[NSData dataWithContentsOfFile:[[NSBundle "
                                       "mainBundle] pathForResource:@\"README\" ofType:@\"\"]] delegate:delegate]"),
              std::string::npos)
        << caller.demoCalls[1];
    // The single backslash in a\b is doubled for the generated literal, and the empty file name
    // gives nil rather than a lookup with no name.
    EXPECT_NE(caller.demoCalls[2].find("[self uploadQ:@\"a\\\\b\" p_pic:nil delegate:delegate]"), std::string::npos)
        << caller.demoCalls[2];
    // "${PROJECT_BASEURL}" in any letter case with a path: the base URL and the path.
    EXPECT_NE(caller.implement.find("baseUrl:@\"https://b.example.com/user\""), std::string::npos) << caller.implement;

    const ApiMethodTexts java = QEExportEngine::javaCallerMethodForApi(*api);
    ASSERT_EQ(java.demoCalls.size(), 3u);
    // Java opens the file by its full path, so nothing is cut off or split as it is for the bundle
    // lookup.
    EXPECT_EQ(java.demoCalls[0],
              "if (apiName.equals(\"upload\") && groupName.equals(\"G1\")) {\n\t\treturn "
              "this.upload(\"x\\\"y\", new File(\"/tmp/photo.large.jpg\"));\n\t}");
    EXPECT_EQ(java.demoCalls[1],
              "if (apiName.equals(\"upload\") && groupName.equals(\"G2\")) {\n\t\treturn "
              "this.upload(null, new File(\"README\"));\n\t}");
    // Java joins base URL and path when the generated code runs, whereas the Objective-C text
    // above already contains the joined address.
    EXPECT_NE(java.implement.find("this.callApi(kRequest_UP, vantorJoinPath(kProjectBaseUrl, \"/user\"),"),
              std::string::npos)
        << java.implement;
}

// Parameters that the project sends in common are left out of method signatures, yet they still
// count when the request method is chosen.
TEST_F(ApiExportTest, WhichApisAndParametersAreExported)
{
    // The final flag selects the common list: false for GET, true for POST. Both lists must be
    // filled before the texts are generated, because the signatures depend on them.
    project->insertParams({exportParam("token", "t", false)}, false);
    project->insertParams({exportParam("avatar", "", true, "File")}, true);
    // avatar is in the common POST list and name is not, so name is the only parameter left for
    // the method.
    auto login =
        exportApi(*project, "login", "login", "LOGIN", "${PROJECT_BASEURL}", "",
                  {exportGroup("G", {exportParam("name", "n", false), exportParam("avatar", "", true, "File")})});
    auto common = exportApi(*project, "me", "me", "ME", "${PROJECT_BASEURL}", "",
                            {exportGroup("G", {exportParam("token", "t", false)})});
    // The selected group is empty while another group has a parameter, which separates taking the
    // signature from the selected group from merging all groups.
    auto empty = exportApi(*project, "empty", "empty", "EMPTY", "${PROJECT_BASEURL}", "",
                           {exportGroup("Selected", {}), exportGroup("Other", {exportParam("a", "1", false)})});
    // An Api whose selected group is empty gets methods without parameters.
    EXPECT_EQ(QEExportEngine::iOSWrapperMethodForApi(*empty).declare, "-(NSDictionary*)empty");
    // With no parameter to join to the name, the delegate takes that place and is capitalised:
    // empty becomes emptyDelegate:.
    EXPECT_EQ(QEExportEngine::iOSCallerMethodForApi(*empty).declare,
              "-(ASIFormDataRequest*)emptyDelegate:(id)delegate");
    // Group Other does hold a=1, but the method has no place for it, so the demo call passes only
    // the delegate.
    EXPECT_EQ(QEExportEngine::iOSCallerMethodForApi(*empty).demoCalls.at(1),
              "if ([apiName isEqualToString:@\"empty\"] && [groupName isEqualToString:@\"Other\"]) {\n\t\treturn "
              "[self emptyDelegate:delegate];\n\t}");
    EXPECT_EQ(QEExportEngine::javaWrapperMethodForApi(*empty).declare, "public HashMap<String, Object> empty()");
    EXPECT_EQ(QEExportEngine::javaCallerMethodForApi(*empty).declare,
              "public HttpResponse empty() throws UnsupportedEncodingException");

    // The POST field is also a common one: the method takes only name, yet it stays a POST.
    const ApiMethodTexts wrapper = QEExportEngine::javaWrapperMethodForApi(*login);
    EXPECT_EQ(wrapper.declare, "public HashMap<String, Object> login(String name)");
    const ApiMethodTexts caller = QEExportEngine::javaCallerMethodForApi(*login);
    EXPECT_NE(caller.implement.find("HashMap<String, Object> wrapper = vantorWrapper.login(name);"), std::string::npos);
    // avatar no longer appears in the signature, but it is a POST field of the group. Deciding by
    // the remaining parameters would wrongly give GET.
    EXPECT_NE(caller.implement.find(", \"POST\", null);"), std::string::npos) << caller.implement;
    EXPECT_NE(QEExportEngine::iOSWrapperMethodForApi(*login).implement.find("postDatas:postDatas post:YES];"),
              std::string::npos);
    EXPECT_NE(QEExportEngine::iOSCallerMethodForApi(*login).implement.find(" method:@\"POST\" "), std::string::npos);
    // A parameter the project sends in common is no method parameter, but the Api still counts.
    EXPECT_EQ(QEExportEngine::iOSWrapperMethodForApi(*common).declare, "-(NSDictionary*)me");

    // The export has to succeed before its files can be read, and the folder it writes begins with
    // the project's name.
    ASSERT_TRUE(QEExportEngine::iOSExportApis({login, common, empty}, *project, dir.path().string()));
    const std::string callerH = file("Shop/iOS/api/VantorCaller.h");
    // The macros follow the order of the exported list, and each one stands for the Api's name.
    EXPECT_NE(callerH.find("#define kProjectBaseUrl @\"https://b.example.com\"\n\n#define kRequest_LOGIN "
                           "@\"login\"\n#define kRequest_ME @\"me\"\n#define kRequest_EMPTY @\"empty\"\n"),
              std::string::npos)
        << callerH;
    const std::string demoList = file("Shop/iOS/api/VantorDemoList.plist");
    EXPECT_NE(demoList.find("<string>login</string>"), std::string::npos);
    // A group without parameters is listed for the demo as well, so an Api such as empty can still
    // be chosen there.
    EXPECT_NE(demoList.find("<string>empty</string>\n\t\t<key>groupName</key>\n\t\t<string>Selected</string>"),
              std::string::npos)
        << demoList;
    for (const char* name : {"VantorWrapper.h", "VantorWrapper.m", "VantorCaller.h", "VantorCaller.m"})
        EXPECT_TRUE(fs::exists(dir.path() / "Shop/iOS/api" / name)) << name;

    // Both exports go into the same folder and stay apart through their iOS and JAVA subfolders.
    ASSERT_TRUE(QEExportEngine::javaExportApis({login, common, empty}, *project, dir.path().string()));
    EXPECT_TRUE(fs::exists(dir.path() / "Shop/JAVA/com/vantor/api/VantorWrapper.java"));
    EXPECT_TRUE(fs::exists(dir.path() / "Shop/JAVA/com/vantor/api/VantorCaller.java"));
}

// Follows one GET and one POST common parameter into each piece of class text: fields, accessors,
// clean-up, comment and body.
TEST_F(ApiExportTest, CommonParameters)
{
    // 7 is the stored sample value and who the description, which appears in the comment; the
    // value turns up only in the exported Java caller at the end of this test.
    project->insertParams({exportParam("userId", "7", false, "String", {}, "who")}, false);
    project->insertParams({exportParam("token", "s\"t", true)}, true);
    const CommonParamTexts objc = QEExportEngine::iOSCommonParamsForProject(*project);
    EXPECT_EQ(objc.comment, "/*\n\tProject Name:Shop\n\t@param GET  userId who\n\t@param POST token \n*/");
    // The field name is an underscore plus the variable name, so the POST variable p_token gives
    // _p_token, and the GET variable userId gives _userId.
    EXPECT_EQ(objc.varDecalre, "{\n\tNSString *_userId;\n\tNSString *_p_token;\n}\n");
    EXPECT_EQ(objc.propertyDeclare,
              "@property (nonatomic, copy) NSString *userId;\n@property (nonatomic, copy) NSString *p_token;");
    EXPECT_EQ(objc.synDeclare, "@synthesize userId = _userId;\n@synthesize p_token = _p_token;");
    // The properties are declared copy, and under manual reference counting the object owns those
    // copies. Each field must be released before [super dealloc], after which the object may no
    // longer be used.
    EXPECT_EQ(objc.deallocDeclare,
              "-(void)dealloc\n{\n\t[_userId release];\n\t[_p_token release];\n\n\t[super "
              "dealloc];\n}");
    EXPECT_EQ(objc.declare, "-(NSDictionary*)commonParams");

    const CommonParamTexts java = QEExportEngine::javaCommonParamsForProject(*project);
    // The Java comment is not the Objective-C one: it has two spaces after POST and ends with a
    // line break. Sharing one text between the two would fail here.
    EXPECT_EQ(java.comment, "/*\n\tProject Name:Shop\n\t@param GET  userId who\n\t@param POST  token \n*/\n");
    EXPECT_EQ(java.varDecalre, "\n\tString userId;\n\tString p_token;");
    EXPECT_NE(java.synDeclare.find("\tpublic void setUserId(String userId) {"), std::string::npos);
    EXPECT_NE(java.synDeclare.find("\tpublic String getUserId() {"), std::string::npos);
    // Only the first letter is raised for an accessor, so p_token gives setP_token and the
    // underscore stays.
    EXPECT_NE(java.synDeclare.find("\tpublic void setP_token(String p_token) {"), std::string::npos);
    // Unset values are skipped, so a null never becomes a parameter. The variable is p_token, but
    // the name sent is still token; the prefix exists only inside the generated code.
    EXPECT_NE(java.implement.find("\n\tif (userId != null) commonGetParams.add(new BasicNameValuePair(\"userId\", "
                                  "userId));\n\tif (p_token != null) postEntity.addPart(\"token\", new "
                                  "StringBody(p_token, Charset.forName(HTTP.UTF_8)));     \n"),
              std::string::npos)
        << java.implement;
    // all joins four of the pieces in a fixed order, each followed by a line break: fields,
    // accessors, comment, body.
    EXPECT_EQ(java.all, java.varDecalre + "\n" + java.synDeclare + "\n" + java.comment + "\n" + java.implement + "\n");

    auto api = exportApi(*project, "a", "a", "A", "${PROJECT_BASEURL}", "",
                         {exportGroup("G", {exportParam("q", "1", false)})});
    ASSERT_TRUE(QEExportEngine::javaExportApis({api}, *project, dir.path().string()));
    const std::string caller = file("Shop/JAVA/com/vantor/api/VantorCaller.java");
    // The exported caller hands the sample values to the wrapper through the setters, with the
    // quote in s"t escaped as in any other literal.
    EXPECT_NE(caller.find("\n\tvantorWrapper.setUserId(\"7\");\n\tvantorWrapper.setP_token(\"s\\\"t\");\n\n"),
              std::string::npos)
        << caller;
}

// Three Apis whose names clash or are no identifiers go into one export, because names can only be
// made unique across the whole class.
TEST_F(ApiExportTest, MethodAndMacroNamesAreIdentifiersAndUnique)
{
    // Method and macro names are empty, so both come from the Api's name, and the hyphen in
    // get-user becomes an underscore: get_user.
    auto a = exportApi(*project, "get-user", "", "", "${PROJECT_BASEURL}", "",
                       {exportGroup("G", {exportParam("id", "1", false)})});
    // The given names also turn into get_user, with the same String parameter. Java would reject a
    // second such method, so this later one gets the suffix _1.
    auto b = exportApi(*project, "getUser", "get-user", "get-user", "${PROJECT_BASEURL}", "",
                       {exportGroup("G", {exportParam("id", "2", false)})});
    // getUser is a valid identifier already. It equals the second Api's name, but that Api's
    // method is called get_user_1, so nothing has to be renamed.
    auto c = exportApi(*project, "other", "getUser", "X", "${PROJECT_BASEURL}", "",
                       {exportGroup("G", {exportParam("name", "n", false)})});
    ASSERT_TRUE(QEExportEngine::javaExportApis({a, b, c}, *project, dir.path().string()));
    const std::string wrapper = file("Shop/JAVA/com/vantor/api/VantorWrapper.java");
    EXPECT_NE(wrapper.find("public HashMap<String, Object> get_user(String id)"), std::string::npos) << wrapper;
    EXPECT_NE(wrapper.find("public HashMap<String, Object> get_user_1(String id)"), std::string::npos) << wrapper;
    // The same name with other parameter types is a valid overload and stays as it is.
    EXPECT_NE(wrapper.find("public HashMap<String, Object> getUser(String name)"), std::string::npos) << wrapper;
    const std::string caller = file("Shop/JAVA/com/vantor/api/VantorCaller.java");
    // The constants get the same suffix as the methods, while their values keep the Api names
    // unchanged: get-user, getUser and other. Only the identifiers are adapted.
    EXPECT_NE(caller.find("kRequest_get_user = \"get-user\";\n\tpublic static final String kRequest_get_user_1 = "
                          "\"getUser\";\n\tpublic static final String kRequest_X = \"other\";"),
              std::string::npos)
        << caller;
}

// The class name is looked up when a text is made, so a changed setting shows in the next call
// without rebuilding the Api.
TEST_F(ApiExportTest, TheRequestClassIsASetting)
{
    auto api = exportApi(*project, "a", "a", "A", "${PROJECT_BASEURL}", "",
                         {exportGroup("G", {exportParam("q", "1", false)})});
    // With nothing stored, the built-in default applies; this has to be checked before the setting
    // is written.
    EXPECT_EQ(QEExportEngine::requestClassName(), "ASIFormDataRequest");
    ctx.userDefaults().setString(QEExportEngine::kRequestClassKey, "MyRequest");
    EXPECT_EQ(QEExportEngine::iOSCallerMethodForApi(*api).declare,
              "-(MyRequest*)aQ:(NSString*)q delegate:(id)delegate");
    ASSERT_TRUE(QEExportEngine::iOSExportApis({api}, *project, dir.path().string()));
    // The name must change in the import, the factory method and the demo runner alike, since one
    // leftover would refer to a class the generated code does not import.
    const std::string callerH = file("Shop/iOS/api/VantorCaller.h");
    EXPECT_NE(callerH.find("#import \"MyRequest.h\""), std::string::npos);
    EXPECT_NE(callerH.find("+ (MyRequest *)requestWithName:"), std::string::npos);
    EXPECT_NE(file("Shop/iOS/api/VantorCaller.m").find("-(MyRequest*)demoRunApi:(NSString*)apiName"),
              std::string::npos);
    // A setting that is no class name still gives code that compiles.
    ctx.userDefaults().setString(QEExportEngine::kRequestClassKey, "My Request");
    // The space becomes an underscore, as characters that are not allowed in method names do.
    EXPECT_EQ(QEExportEngine::requestClassName(), "My_Request");
}
