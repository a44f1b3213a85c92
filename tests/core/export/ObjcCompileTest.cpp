#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "ExportFixtures.h"
#include "ExportedClients.h"
#include "TempDir.h"
#include "export/QEExportEngine.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "model/GlobalSetting.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;
namespace fs = std::filesystem;

// The exported Objective-C is compiled by gcc against GNUstep base and run: Beans read each
// recorded response of the example project (as NSJSONSerialization gives it) and write it back,
// and the caller builds its requests through a stand-in of the request class.

namespace {

// A stand-in for the request class the caller uses: it records what the caller sets.
const char* kRequestStubHeader = R"(#import <Foundation/Foundation.h>
@interface ASIFormDataRequest : NSObject
{
	NSURL *_url; NSString *_method; NSMutableDictionary *_posted; NSMutableArray *_headers; id _delegate;
	NSDictionary *_userInfo; BOOL _started;
}
+ (id)requestWithURL:(NSURL *)url;
- (void)setRequestMethod:(NSString *)method;
- (void)addRequestHeader:(NSString *)header value:(NSString *)value;
- (void)setPostValue:(id)value forKey:(NSString *)key;
- (void)setData:(NSData *)data forKey:(NSString *)key;
- (void)setDelegate:(id)delegate;
- (void)setUserInfo:(NSDictionary *)userInfo;
- (void)startAsynchronous;
- (NSString *)summary;
@end
)";

// startAsynchronous only sets a flag, so the binary needs no network. summary sorts the posted
// keys because a dictionary has no fixed order, while headers stay in the order they were added;
// that makes a whole line comparable with a literal. Data values appear as their length only. The
// code retains and releases by hand, so it has to be compiled without automatic reference
// counting.
const char* kRequestStubImplementation = R"(#import "ASIFormDataRequest.h"
@implementation ASIFormDataRequest
+ (id)requestWithURL:(NSURL *)url
{
	ASIFormDataRequest *r = [[[self alloc] init] autorelease];
	r->_url = [url retain];
	r->_posted = [[NSMutableDictionary alloc] init];
	r->_headers = [[NSMutableArray alloc] init];
	return r;
}
- (void)setRequestMethod:(NSString *)method { [_method release]; _method = [method copy]; }
- (void)addRequestHeader:(NSString *)header value:(NSString *)value
{
	[_headers addObject:[NSString stringWithFormat:@"%@: %@", header, value]];
}
- (void)setPostValue:(id)value forKey:(NSString *)key { [_posted setObject:value forKey:key]; }
- (void)setData:(NSData *)data forKey:(NSString *)key
{
	[_posted setObject:[NSString stringWithFormat:@"<%lu bytes>", (unsigned long)[data length]] forKey:key];
}
- (void)setDelegate:(id)delegate { _delegate = delegate; }
- (void)setUserInfo:(NSDictionary *)userInfo { [_userInfo release]; _userInfo = [userInfo retain]; }
- (void)startAsynchronous { _started = YES; }
- (NSString *)summary
{
	NSMutableString *s = [NSMutableString stringWithFormat:@"%@ %@ name=%@ started=%d delegate=%@", _method,
		[_url absoluteString], [_userInfo objectForKey:@"name"], (int)_started, _delegate];
	NSArray *keys = [[_posted allKeys] sortedArrayUsingSelector:@selector(compare:)];
	NSUInteger i;
	for (i = 0; i < [keys count]; i++)
		[s appendFormat:@" %@=%@", [keys objectAtIndex:i], [_posted objectForKey:[keys objectAtIndex:i]]];
	for (i = 0; i < [_headers count]; i++)
		[s appendFormat:@" [%@]", [_headers objectAtIndex:i]];
	return s;
}
- (void)dealloc
{
	[_url release]; [_method release]; [_posted release]; [_headers release]; [_userInfo release];
	[super dealloc];
}
@end
)";

// Reads each "Class in out" triple of its arguments: the JSON file into a Bean of the class and
// the Bean back out as JSON. Then runs the caller lines given on standard input... (see below).
const char* kRoundTripFunction = R"(#import <Foundation/Foundation.h>
#import "VantorBaseBean.h"
static int roundTrip(int argc, const char **argv)
{
	int i;
	for (i = 1; i + 2 < argc; i += 3) {
		Class beanClass = NSClassFromString([NSString stringWithUTF8String:argv[i]]);
		NSData *data = [NSData dataWithContentsOfFile:[NSString stringWithUTF8String:argv[i + 1]]];
		id json = [NSJSONSerialization JSONObjectWithData:data options:0 error:NULL];
		VantorBaseBean *bean = [[beanClass alloc] initWithDictionary:json];
		if (beanClass == Nil || bean == nil) {
			fprintf(stderr, "cannot read %s as %s\n", argv[i + 1], argv[i]);
			return 1;
		}
		NSData *out = [NSJSONSerialization dataWithJSONObject:[bean toDictionary] options:0 error:NULL];
		[out writeToFile:[NSString stringWithUTF8String:argv[i + 2]] atomically:NO];
		[bean release];
	}
	return 0;
}
)";

// Whether two JSON values are the same (numbers by their double value: the platform's writer
// prints doubles with 17 digits and big integers as doubles).
bool sameJson(const JsonValue& a, const JsonValue& b)
{
    // Handled before the type check, so 7 and 7.0 are the same. Integers that round to one double
    // are too: 9007199254740993 equals 9007199254740992 here.
    if (a.isNumber() && b.isNumber())
        return std::stod(a.string()) == std::stod(b.string());
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i]))
                return false;
        return true;
    }
    if (a.isObject()) {
        // With unique names, equal counts and every member of a found in b mean the same set of
        // members, whatever their order.
        if (a.size() != b.size())
            return false;
        for (const JsonMember& m : a.members()) {
            const JsonValue* other = b.find(m.name());
            if (!other || !sameJson(m.value, *other))
                return false;
        }
        return true;
    }
    // Strings, booleans and null remain; they must be equal exactly.
    return a == b;
}

// Checks that every member the Bean maps came back with its value; counts them.
void expectMappedMembersKept(const JsonValue& in, const JsonValue& out, const QEBean& bean, const QEProject& project,
                             const std::string& where, int& checked)
{
    // The walk follows the Bean's properties, not the JSON. A JSON member that the Bean does not
    // map is passed over, and so is a property that this response lacks. A fatal assertion ends
    // only the current level of the recursion, which leaves the levels above to continue with
    // their next property.
    ASSERT_TRUE(out.isObject()) << where;
    for (const auto& p : bean.properties()) {
        const std::string key = p->fieldName();
        const JsonValue* value = in.find(key);
        if (!value)
            continue;
        const JsonValue* back = out.find(key);
        ASSERT_TRUE(back) << where << "/" << key << " is missing";
        // A container counts as well as what is in it: {"id":1,"user":{"name":"x"}} with all three
        // members mapped adds 3.
        ++checked;
        // Null when no Bean has that name; the value is then compared as a whole by sameJson.
        auto member = project.beanFormName(p->beanName().view());
        // The type of the recorded value is tested too, because a property declared as Object may
        // be null in a response; null goes to the plain comparison below.
        if (p->isType("Object") && member && value->isObject()) {
            expectMappedMembersKept(*value, *back, *member, project, where + "/" + key, checked);
        } else if (p->isType("Array") && member && value->isArray()) {
            ASSERT_TRUE(back->isArray()) << where << "/" << key;
            // Must hold before the loop, which indexes both arrays with the same i.
            ASSERT_EQ(back->size(), value->size()) << where << "/" << key;
            for (std::size_t i = 0; i < value->size(); ++i)
                expectMappedMembersKept((*value)[i], (*back)[i], *member, project,
                                        where + "/" + key + "/" + std::to_string(i), checked);
        } else {
            EXPECT_TRUE(sameJson(*value, *back)) << where << "/" << key;
        }
    }
}

// className is what the binary looks up with NSClassFromString, so it is the name in the generated
// code. responseName serves the failure messages only, and bean tells which members to expect.
struct RoundTripCase {
    std::string className;
    std::string responseName;
    JsonValue response;
    std::shared_ptr<QEBean> bean;
};

// Passes all cases to one process as triples of class, input file and output file. The files are
// numbered by position, in0.json with out0.json and so on, and stay in dir for the caller to read.
// The binary's main must skip its first argument and give the rest to roundTrip.
void runRoundTrips(const fs::path& dir, const std::string& binary, const std::vector<RoundTripCase>& cases,
                   const QEProject& project)
{
    std::string args;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path in = dir / ("in" + std::to_string(i) + ".json");
        writeFile(in, *toJsonText(cases[i].response));
        args += " " + shellQuote(cases[i].className) + " " + shellQuote(in.string()) + " " +
                shellQuote((dir / ("out" + std::to_string(i) + ".json")).string());
    }
    // The word roundtrip is the argument that main skips: after the shift it takes the place of
    // argv[0], and the triples start at index 1 as roundTrip expects.
    const auto run = runCommand(shellQuote(binary) + " roundtrip" + args);
    ASSERT_EQ(run.status, 0) << run.output;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto back = parseJson(readFile(dir / ("out" + std::to_string(i) + ".json")));
        ASSERT_TRUE(back) << cases[i].responseName;
        int checked = 0;
        expectMappedMembersKept(cases[i].response, *back, *cases[i].bean, project, cases[i].responseName, checked);
        // Without this, a Bean that maps nothing in the response would pass, since nothing would
        // have been compared.
        EXPECT_GT(checked, 0) << cases[i].responseName;
    }
}

}  // namespace

TEST(ObjcExport, ExampleProjectCompilesAndItsBeansRoundTripEveryRecordedResponse)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    auto project = GlobalSetting::helloworldProject();
    ASSERT_TRUE(project);
    // The flags are the reverse of the Java tests: Objective-C on, Java off.
    ExportRequest request{project->beans()->allChildren(), project->apis()->allChildren(), true, false,
                          (dir.path() / "out").string()};
    const ExportResult result = QEExportEngine::exportProject(*project, request);
    ASSERT_TRUE(result.ok);

    const fs::path ios = dir.path() / "out/Helloworld/iOS";
    // Lies inside the exported iOS directory and is passed to objcCompileCommand along with it, so
    // that the generated caller finds ASIFormDataRequest.h there.
    const fs::path stub = dir.path() / "out/Helloworld/iOS/stub";
    fs::create_directories(stub);
    writeFile(stub / "ASIFormDataRequest.h", kRequestStubHeader);
    writeFile(stub / "ASIFormDataRequest.m", kRequestStubImplementation);
    // The caller part: the stand-in records what each generated caller method set up.
    writeFile(stub / "main.m", std::string(kRoundTripFunction) + R"(
#import "VantorCaller.h"
int main(int argc, const char **argv)
{
	NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
	int status = 0;
	if (argc > 1 && strcmp(argv[1], "roundtrip") == 0) {
		status = roundTrip(argc - 1, argv + 1);
	} else {
		VantorCaller *caller = [[VantorCaller alloc] init];
		caller.vantorWrapper.app_version = @"2.0";
		caller.vantorWrapper.p_device_id = @"dev 1";
		printf("%s\n", [[[caller usersPage:@"3" per_page:@"a&b" delegate:caller] summary] UTF8String]);
		printf("%s\n", [[[caller loginUsername:@"ada" p_password:@"p w" delegate:nil] summary] UTF8String]);
		printf("%s\n", [[[caller demoRunApi:@"user" group:@"Group_1" delegate:nil] summary] UTF8String]);
		printf("%s\n", [caller demoRunApi:@"status" group:@"Group" delegate:nil] == nil ? "no status" : "status");
		[caller release];
	}
	[pool release];
	return status;
}
)");
    const std::string binary = (dir.path() / "objc-driver").string();
    const auto compile = runCommand(objcCompileCommand(ios, {ios, ios / "beans", ios / "api", stub}, binary));
    ASSERT_EQ(compile.status, 0) << compile.output;

    std::vector<RoundTripCase> cases;
    for (const auto& api : project->apis()->allChildren()) {
        // The Bean for the top level of a response is registered under a key such as user/_root_.
        // An Api with several recorded results shares that one Bean among its cases.
        auto root = project->beanForMappingKey(api->name() + "/_root_");
        ASSERT_TRUE(root) << api->name();
        for (const auto& r : api->results()) {
            auto response = parseJson(r->responseJsonString());
            ASSERT_TRUE(response) << api->name();
            cases.push_back({root->beanName(), api->name() + "/" + r->name(), *response, root});
        }
    }
    // Fixes the number of recorded responses, so that a result lost from the example project does
    // not quietly reduce what is tested.
    ASSERT_EQ(cases.size(), 5u);
    runRoundTrips(dir.path(), binary, cases, *project);

    // Without arguments main takes its other branch and prints one line for each of four caller
    // calls.
    const auto calls = runCommand(shellQuote(binary));
    ASSERT_EQ(calls.status, 0) << calls.output;
    std::istringstream lines(calls.output);
    std::string users, login, demo, status;
    std::getline(lines, users);
    std::getline(lines, login);
    std::getline(lines, demo);
    std::getline(lines, status);
    // The method's own parameters in their order, then the common ones, as a run sends them.
    EXPECT_EQ(users.substr(0, users.find(" delegate=")),
              "GET https://api.example.com/v1/users?page=3&per_page=a%26b&app_version=2.0 name=users started=1");
    // The description of an object normally contains its address, which differs between runs. The
    // line is therefore compared only up to the delegate, and of the delegate just the class name.
    EXPECT_NE(users.find(" delegate=<VantorCaller"), std::string::npos) << users;
    EXPECT_EQ(login,
              "POST https://api.example.com/v1/login?app_version=2.0 name=login started=1 delegate=(null) "
              "device_id=dev 1 password=p w username=ada");
    // The demo sets the common parameters to their values in the project: the address is the
    // one a run of the Api sends.
    std::shared_ptr<QEApi> user;
    for (const auto& api : project->apis()->allChildren())
        if (api->name() == "user")
            user = api;
    ASSERT_TRUE(user);
    // requestUrlString uses the selected group, so Group_1, the group named in the driver's demo
    // call, must be selected before the two addresses can agree.
    for (const auto& group : user->paramGroups())
        if (group->name() == "Group_1")
            user->setSelectedParamGroup(group);
    EXPECT_EQ(*user->requestUrlString(), "https://api.example.com/v1/user?id=2&app_version=1.0.0&platform=linux");
    // Compares generated code with the library's own address. The same caller object had
    // app_version set to 2.0 before, so the 1.0.0 in this line shows that the demo call replaced
    // it.
    EXPECT_EQ(demo, "GET " + *user->requestUrlString() + " name=user started=1 delegate=(null)");
    // An Api without parameters is exported too.
    EXPECT_EQ(status, "status");
}

TEST(ObjcExport, AwkwardNamesAndValuesCompileAndKeepTheirJsonKeys)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    auto project = awkwardProject();
    ExportRequest request{project->beans()->allChildren(), project->apis()->allChildren(), true, false,
                          (dir.path() / "out").string()};
    const ExportResult result = QEExportEngine::exportProject(*project, request);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());

    const fs::path ios = dir.path() / "out/.._Evil_Project/iOS";
    // Checked before the stub directory is made, because create_directories would create a missing
    // parent itself and hide a wrong export path. The name starts with two dots but is a single
    // path component, so the tree remains below out.
    ASSERT_TRUE(fs::is_directory(ios));
    const fs::path stub = ios / "stub";
    fs::create_directories(stub);
    writeFile(stub / "ASIFormDataRequest.h", kRequestStubHeader);
    writeFile(stub / "ASIFormDataRequest.m", kRequestStubImplementation);
    // This main always does both parts, the round trips and then two demo calls. With no triples
    // the loop in roundTrip does not run and it returns 0, so the second run below yields just the
    // request lines.
    writeFile(stub / "main.m", std::string(kRoundTripFunction) + R"(
#import "VantorCaller.h"
int main(int argc, const char **argv)
{
	NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
	int status = roundTrip(argc - 1, argv + 1);
	VantorCaller *caller = [[VantorCaller alloc] init];
	printf("%s\n", [[[caller demoRunApi:@"get-user" group:@"Group \"one\"" delegate:nil] summary] UTF8String]);
	printf("%s\n", [[[caller demoRunApi:@"get-user" group:@"Sparse" delegate:nil] summary] UTF8String]);
	[caller release];
	[pool release];
	return status;
}
)");
    const std::string binary = (dir.path() / "objc-awkward").string();
    const auto compile = runCommand(objcCompileCommand(ios, {ios, ios / "beans", ios / "api", stub}, binary));
    ASSERT_EQ(compile.status, 0) << compile.output;

    // The keys include some that are no identifiers (2fa, user id), words reserved in C or Java
    // (default, class, new), a pair that differs only in case (name, Name) and names of NSObject
    // methods (release, description). In the raw string the backslashes belong to the JSON, so
    // first-name is Ada "A" followed by a line feed.
    auto sample = parseJson(R"({"first-name":"Ada \"A\"\n","2fa":7,"user id":"u1","café":"crème","default":"d",
        "class":{"id":"c1","Class":"k"},"new":[{"id":"n1","Class":"m"}],"name":"n","Name":"N","release":"r",
        "description":[1,"two",null],"raw":{"any":[true]}})");
    ASSERT_TRUE(sample);
    auto userInfo = project->beanFormName("user-info");
    // The generated class has an underscore where the Bean's name has a hyphen.
    std::vector<RoundTripCase> cases{{"user_info", "user-info", *sample, userInfo}};
    runRoundTrips(dir.path(), binary, cases, *project);
    // Every member came back under its own JSON key, not under the name it has in the code.
    auto back = parseJson(readFile(dir.path() / "out0.json"));
    ASSERT_TRUE(back);
    // Needed besides runRoundTrips, which passes over a key that the Bean does not map; here a
    // missing mapping fails.
    for (const char* key : {"first-name", "2fa", "user id", "café", "default", "class", "new", "name", "Name",
                            "release", "description", "raw"})
        EXPECT_TRUE(back->find(key)) << key;
    EXPECT_EQ(back->find("first-name")->stringView(), "Ada \"A\"\n");

    // Standard error is dropped so that diagnostics cannot mix with the lines read below.
    const auto calls = runCommand("(" + shellQuote(binary) + " roundtrip 2>/dev/null)");
    ASSERT_EQ(calls.status, 0) << calls.output;
    // The demo passes each group's values, nil where a group lacks a parameter, and the common
    // POST field named like a Java keyword still goes out under its key. The quote and the
    // backslash of the base URL are escaped, as a run escapes them.
    std::istringstream lines(calls.output);
    std::string first, sparse;
    std::getline(lines, first);
    std::getline(lines, sparse);
    // %5Cn is a backslash and the letter n; a line feed would have been %0A. The backslash in the
    // project's value thus survived being written as an Objective-C string literal.
    EXPECT_EQ(
        first,
        "POST https://x.example.com/%22quoted%22%5Cpath/users/me?first-name=a%5Cb&delegate=d&p_x=1&getParams=a%22b&"
        "app-version=1.0%5Cn name=get-user started=1 delegate=(null) class=c new=n x=2");
    // first-name, delegate and p_x are gone from the query and new from the body, names included:
    // a nil argument leaves its parameter out instead of sending it empty. getParams and
    // app-version are in both lines.
    EXPECT_EQ(sparse,
              "POST https://x.example.com/%22quoted%22%5Cpath/users/me?getParams=a%22b&app-version=1.0%5Cn "
              "name=get-user started=1 delegate=(null) class=c x=3");
}
