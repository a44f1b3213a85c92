/*
 * Exports a project, builds the result with gcc or javac and runs it as a process of its own. The
 * constructor does the export and the build once; run() and roundTrip() then start the built
 * program with its input on the command line and collect the results from files in the client's
 * folder. The drivers embedded below and these two methods form one protocol, so argument order
 * and output lines must change on both sides together. The result files have fixed names, so calls
 * on one client must not overlap.
 */
#include "ExportedClients.h"

#include "TempDir.h"
#include "export/ExportText.h"
#include "export/QEExportEngine.h"

namespace vantor::test {

namespace fs = std::filesystem;

namespace {

// The request class the Objective-C caller uses, as a stand-in that sends for real: it writes
// the request the caller set up (method, address, headers in order, POST data as a multipart
// form) onto a socket and reads the status of the answer. It waits for the answer, so a driver
// can run one request after the other.
const char* kSendingRequestHeader = R"(#import <Foundation/Foundation.h>
@interface ASIFormDataRequest : NSObject
{
	NSURL *_url; NSString *_method; NSMutableArray *_headers; NSMutableArray *_fields; id _delegate;
	NSDictionary *_userInfo; int _status; NSMutableData *_rawBody;
}
+ (id)requestWithURL:(NSURL *)url;
- (void)setRequestMethod:(NSString *)method;
- (void)addRequestHeader:(NSString *)header value:(NSString *)value;
- (void)setPostValue:(id)value forKey:(NSString *)key;
- (void)setData:(NSData *)data forKey:(NSString *)key;
- (void)appendPostData:(NSData *)data;
- (void)setDelegate:(id)delegate;
- (void)setUserInfo:(NSDictionary *)userInfo;
- (void)startAsynchronous;
- (int)responseStatusCode;
@end
)";

// The code counts references by hand, with retain, release and autorelease. Headers and fields are
// flat lists of name, value, name, value, which keeps their order. "Connection: close" matters
// because the answer is read until the server closes the connection. The status is the number
// after the first space, 200 for "HTTP/1.1 200 OK", and stays -1 when nothing could be sent. The
// service looked up is the URL's own port, so the address must name one. The raw string ends at
// the first closing parenthesis followed by a double quote, so the Objective-C text must not
// contain that pair.
const char* kSendingRequestImplementation = R"(#import "ASIFormDataRequest.h"
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void appendText(NSMutableData *data, NSString *text)
{
	[data appendData:[text dataUsingEncoding:NSUTF8StringEncoding]];
}

@implementation ASIFormDataRequest
+ (id)requestWithURL:(NSURL *)url
{
	ASIFormDataRequest *r = [[[self alloc] init] autorelease];
	r->_url = [url retain];
	r->_method = @"GET";
	r->_headers = [[NSMutableArray alloc] init];
	r->_fields = [[NSMutableArray alloc] init];
	return r;
}
- (void)setRequestMethod:(NSString *)method { [_method release]; _method = [method copy]; }
- (void)addRequestHeader:(NSString *)header value:(NSString *)value { [_headers addObject:header]; [_headers addObject:value]; }
- (void)setPostValue:(id)value forKey:(NSString *)key { [_fields addObject:key]; [_fields addObject:[value description]]; }
- (void)setData:(NSData *)data forKey:(NSString *)key { [_fields addObject:key]; [_fields addObject:data]; }
- (void)appendPostData:(NSData *)data { if (_rawBody == nil) _rawBody = [[NSMutableData alloc] init]; [_rawBody appendData:data]; }
- (void)setDelegate:(id)delegate { _delegate = delegate; }
- (void)setUserInfo:(NSDictionary *)userInfo { [_userInfo release]; _userInfo = [userInfo retain]; }
- (int)responseStatusCode { return _status; }
- (void)startAsynchronous
{
	_status = -1;
	NSString *address = [_url absoluteString];
	if (address == nil) {
		fprintf(stderr, "no address\n");
		return;
	}
	NSString *afterScheme = [address substringFromIndex:NSMaxRange([address rangeOfString:@"://"])];
	NSRange slash = [afterScheme rangeOfString:@"/"];
	NSString *target = slash.location == NSNotFound ? @"/" : [afterScheme substringFromIndex:slash.location];
	NSString *hostPort = slash.location == NSNotFound ? afterScheme : [afterScheme substringToIndex:slash.location];

	NSString *boundary = @"VantorStandInBoundary";
	// A form goes with POST (also empty) and with any other method that has fields; raw data
	// appended go instead of a form.
	BOOL post = _rawBody == nil && ([_method isEqualToString:@"POST"] || [_fields count] > 0);
	NSMutableData *body = [NSMutableData data];
	if (_rawBody != nil)
		[body appendData:_rawBody];
	NSUInteger i;
	for (i = 0; post && i + 1 < [_fields count]; i += 2) {
		id value = [_fields objectAtIndex:i + 1];
		appendText(body, [NSString stringWithFormat:@"--%@\r\nContent-Disposition: form-data; name=\"%@\"", boundary,
			[_fields objectAtIndex:i]]);
		if ([value isKindOfClass:[NSData class]]) {
			appendText(body, @"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\n");
			[body appendData:value];
		} else {
			appendText(body, @"\r\n\r\n");
			appendText(body, value);
		}
		appendText(body, @"\r\n");
	}
	if (post)
		appendText(body, [NSString stringWithFormat:@"--%@--\r\n", boundary]);

	NSMutableData *request = [NSMutableData data];
	appendText(request, [NSString stringWithFormat:@"%@ %@ HTTP/1.1\r\nHost: %@\r\nConnection: close\r\n", _method, target,
		hostPort]);
	for (i = 0; i + 1 < [_headers count]; i += 2)
		appendText(request, [NSString stringWithFormat:@"%@: %@\r\n", [_headers objectAtIndex:i], [_headers objectAtIndex:i + 1]]);
	if (post)
		appendText(request, [NSString stringWithFormat:@"Content-Type: multipart/form-data; boundary=%@\r\nContent-Length: %lu\r\n",
			boundary, (unsigned long)[body length]]);
	else if (_rawBody != nil)
		appendText(request, [NSString stringWithFormat:@"Content-Length: %lu\r\n", (unsigned long)[body length]]);
	appendText(request, @"\r\n");
	[request appendData:body];

	struct addrinfo hints, *found = NULL;
	memset(&hints, 0, sizeof hints);
	hints.ai_socktype = SOCK_STREAM;
	if (getaddrinfo([[_url host] UTF8String], [[[_url port] stringValue] UTF8String], &hints, &found) != 0) {
		fprintf(stderr, "cannot resolve %s\n", [address UTF8String]);
		return;
	}
	int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
	if (fd < 0 || connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
		fprintf(stderr, "cannot connect to %s\n", [address UTF8String]);
		freeaddrinfo(found);
		return;
	}
	freeaddrinfo(found);
	const char *bytes = [request bytes];
	size_t done = 0;
	while (done < [request length]) {
		ssize_t n = write(fd, bytes + done, [request length] - done);
		if (n <= 0)
			break;
		done += (size_t)n;
	}
	NSMutableData *answer = [NSMutableData data];
	char buffer[4096];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof buffer)) > 0)
		[answer appendBytes:buffer length:(NSUInteger)n];
	close(fd);
	[answer appendBytes:"" length:1];
	const char *line = [answer bytes];
	const char *space = strchr(line, ' ');
	if (space != NULL)
		_status = atoi(space + 1);
}
- (void)dealloc
{
	[_url release]; [_method release]; [_headers release]; [_fields release]; [_userInfo release]; [_rawBody release];
	[super dealloc];
}
@end
)";

// Runs the demo for each pair of arguments (Api name, group name), one request after the other;
// or, after "roundtrip", reads a JSON file into a Bean of a class and writes the Bean back out.
const char* kObjcDriver = R"(#import "VantorCaller.h"
#if __has_include("VantorBaseBean.h")
#import "VantorBaseBean.h"
#endif
int main(int argc, const char **argv)
{
	NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
#if __has_include("VantorBaseBean.h")
	if (argc == 5 && strcmp(argv[1], "roundtrip") == 0) {
		Class beanClass = NSClassFromString([NSString stringWithUTF8String:argv[2]]);
		NSData *data = [NSData dataWithContentsOfFile:[NSString stringWithUTF8String:argv[3]]];
		id json = [NSJSONSerialization JSONObjectWithData:data options:0 error:NULL];
		VantorBaseBean *bean = [[beanClass alloc] initWithDictionary:json];
		if (bean == nil)
			return 1;
		NSData *out = [NSJSONSerialization dataWithJSONObject:[bean toDictionary] options:0 error:NULL];
		[out writeToFile:[NSString stringWithUTF8String:argv[4]] atomically:NO];
		[bean release];
		[pool release];
		return 0;
	}
#endif
	VantorCaller *caller = [[VantorCaller alloc] init];
	int i;
	for (i = 1; i + 1 < argc; i += 2) {
		ASIFormDataRequest *request = [caller demoRunApi:[NSString stringWithUTF8String:argv[i]]
			group:[NSString stringWithUTF8String:argv[i + 1]] delegate:nil];
		if (request == nil)
			printf("none\n");
		else
			printf("%d\n", [request responseStatusCode]);
		fflush(stdout);
	}
	[caller release];
	[pool release];
	return 0;
}
)";

// Prints the same lines as the Objective-C driver: a status code, or "none" for a null response.
// Consuming the entity gives the connection back before the next call. An exception leaves main,
// so java exits with a nonzero status, which run() passes on.
const char* kJavaDriver = R"(import org.apache.http.HttpResponse;
import org.apache.http.util.EntityUtils;
import com.vantor.api.VantorCaller;

public class Driver {
	public static void main(String[] args) throws Exception {
		VantorCaller caller = new VantorCaller();
		for (int i = 0; i + 1 < args.length; i += 2) {
			HttpResponse response = caller.demoRun(args[i], args[i + 1]);
			if (response == null) {
				System.out.println("none");
			} else {
				System.out.println(response.getStatusLine().getStatusCode());
				EntityUtils.consume(response.getEntity());
			}
		}
	}
}
)";

}  // namespace

// The jars are joined with ":", the class path separator on Unix, so the result begins
// "/usr/share/java/httpclient.jar:/usr/share/java/httpcore.jar". The two commons jars are there
// because the HTTP client itself depends on them.
std::string javaClassPath()
{
    std::string path;
    for (const char* jar : {"httpclient", "httpcore", "httpmime", "commons-logging", "commons-codec"}) {
        if (!path.empty())
            path += ":";
        path += std::string("/usr/share/java/") + jar + ".jar";
    }
    return path;
}

// The command changes into dir first, so find lists the sources relative to it, and relative
// include folders or a relative output would be taken from there too. -Werror turns a warning in
// the generated code into a failed build, with unused variables excepted. The shell splits the
// output of find at blanks, so source paths below dir must not contain any.
std::string objcCompileCommand(const fs::path& dir, const std::vector<fs::path>& includes, const std::string& output)
{
    std::string command = "cd " + shellQuote(dir.string()) +
                          " && gcc -x objective-c $(gnustep-config --objc-flags) -O0 -g0 -Werror -Wno-unused-variable";
    for (const auto& include : includes)
        command += " -I" + shellQuote(include.string());
    // The libraries follow the sources because the linker resolves symbols from left to right.
    command += " $(find . -name '*.m' | sort) -o " + shellQuote(output) + " $(gnustep-config --base-libs)";
    return command;
}

// A failed export or compile leaves m_built false and the reason in m_buildOutput. run() and
// roundTrip() start the program without looking at m_built, so callers check built() first. The
// project is read only here; no reference to it is kept.
ExportedClient::ExportedClient(Language language, const QEProject& project, const fs::path& folder)
    : m_language(language), m_folder(folder)
{
    // Exactly one of the two language flags is true, so "out" receives the tree of one language
    // only.
    ExportRequest request{project.beans()->allChildren(), project.apis()->allChildren(), language == Language::ObjC,
                          language == Language::Java, (folder / "out").string()};
    const ExportResult result = QEExportEngine::exportProject(project, request);
    if (!result.ok) {
        m_buildOutput = result.errors.empty() ? "export failed" : result.errors.front();
        return;
    }
    // The project's folder is named through pathComponent, so it has to be looked up the same way:
    // a project "a/b\c" lies in "a_b_c".
    const fs::path tree = folder / "out" / exporttext::pathComponent(project.name());
    CommandResult compile;
    if (language == Language::ObjC) {
        const fs::path ios = tree / "iOS";
        // The stub folder lies inside the iOS folder because the compile command takes the .m
        // files below it; that is how the request class and main.m get into the program.
        const fs::path stub = ios / "stub";
        fs::create_directories(stub);
        writeFile(stub / "ASIFormDataRequest.h", kSendingRequestHeader);
        writeFile(stub / "ASIFormDataRequest.m", kSendingRequestImplementation);
        // The driver imports VantorBaseBean.h only if the compiler finds it, so the same main.m
        // also builds for an export without that header.
        writeFile(stub / "main.m", kObjcDriver);
        m_binary = (folder / "client").string();
        compile = runCommand(objcCompileCommand(ios, {ios, ios / "beans", ios / "api", stub}, m_binary));
    } else {
        writeFile(folder / "Driver.java", kJavaDriver);
        fs::create_directories(folder / "classes");
        // Driver.java lies next to "out", not in it, so it is named separately behind the files
        // find gives. Warnings are switched off here, unlike in the gcc build, where they are
        // errors. The explicit encoding makes the result independent of the machine's locale.
        compile =
            runCommand("cd " + shellQuote(folder.string()) + " && javac -encoding UTF-8 -nowarn -Xlint:none -cp " +
                       shellQuote(javaClassPath()) + " -d classes $(find out -name '*.java' | sort) Driver.java");
    }
    m_built = compile.status == 0;
    m_buildOutput = compile.output;
}

// One process handles all calls in the given order, each as two arguments. Standard output goes to
// a file of its own, so that the answers do not mix with the messages kept in log. If the client
// stops early, lines can hold fewer entries than there are calls; compare the number as well as
// the status.
ExportedClient::Run ExportedClient::run(const std::vector<DemoCall>& calls) const
{
    std::string args;
    for (const auto& [api, group] : calls)
        args += " " + shellQuote(api) + " " + shellQuote(group);
    const fs::path results = m_folder / "results.txt";
    // Java is started from the client's folder because the entry "classes" in its class path is
    // relative.
    const std::string command = m_language == Language::ObjC
                                    ? shellQuote(m_binary) + args
                                    : "cd " + shellQuote(m_folder.string()) + " && java -cp " +
                                          shellQuote("classes:" + javaClassPath()) + " Driver" + args;
    // The parentheses make the redirection cover the whole command. The shell opens the results
    // file before the cd inside takes effect, so that path is still resolved from the starting
    // folder.
    const CommandResult result = runCommand("(" + command + ") > " + shellQuote(results.string()));
    Run run;
    run.status = result.status;
    run.log = result.output;
    std::string line;
    // A line counts once its line feed is read: "200\nnone\n" gives "200" and "none".
    for (char c : readFile(results)) {
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        run.lines.push_back(line);
        line.clear();
    }
    return run;
}

// The Objective-C driver recognizes this mode by its argument count: program, "roundtrip", class,
// input and output make five. className must be the class name as generated, since it is looked up
// at run time. For an unknown class the lookup gives nil, the Bean is nil too, and the driver
// exits with 1, which becomes an empty result here. The Java driver has no such mode.
std::optional<std::string> ExportedClient::roundTrip(const std::string& className, const std::string& json) const
{
    if (m_language != Language::ObjC)
        return std::nullopt;
    const fs::path in = m_folder / "roundtrip-in.json";
    const fs::path out = m_folder / "roundtrip-out.json";
    // The JSON travels in a file, so its length and its quotes do not matter to the command line.
    writeFile(in, json);
    const CommandResult result = runCommand(shellQuote(m_binary) + " roundtrip " + shellQuote(className) + " " +
                                            shellQuote(in.string()) + " " + shellQuote(out.string()));
    if (result.status != 0)
        return std::nullopt;
    return readFile(out);
}

}  // namespace vantor::test
