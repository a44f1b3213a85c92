// The API export: the wrapper and caller classes of both languages and the demo list.

#include <algorithm>

#include "export/ExportNaming.h"
#include "export/ExportSupport.h"
#include "export/ExportText.h"
#include "export/QEExportEngine.h"
#include "network/ApiRequest.h"
#include "runtime/Log.h"
#include "util/Format.h"
#include "util/UrlAddress.h"

namespace vantor {

using namespace exporttext;
using exportnaming::ApiExport;
using exportnaming::ExportParam;
using exportsupport::joinPath;

namespace {

// Kept in capitals on purpose: apiAddress compares it with an upper-cased copy of the url, so a
// lower-case letter here would keep that test from ever matching.
constexpr std::string_view kBaseUrlPlaceholder = "${PROJECT_BASEURL}";

// Changes only the ASCII letters a to z and leaves other bytes alone, whatever the locale. The
// result has the same length as the input, so a position found in it is valid in the original text
// too.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Where an Api's requests go, as the run builds the address: its url with every
// "${PROJECT_BASEURL}" replaced by the project's base URL, joined with its path by
// urladdress::joinPath. A url that starts with the placeholder (in any letter case, as users
// write it) keeps the base URL apart, so the generated code can use its constant; `rest` is
// what follows the base URL in the url. Escaping and the query come at run time, in the
// generated request code, which follows the run's rules for them.
struct ApiAddress {
    // Decides how iOSCaller and javaCaller write the address: as their kProjectBaseUrl constant
    // where possible, or as a plain literal.
    bool fromBaseUrl = false;
    // When fromBaseUrl is false there is no base URL to take off, and this holds the whole url
    // with its placeholders replaced.
    std::string rest;
    // Kept apart from rest because javaCaller joins the two in the generated code, at run time,
    // instead of using full.
    std::string path;
    // The whole address: the base URL (when fromBaseUrl) and rest, joined with path.
    std::string full;
};

// The search goes on behind the inserted text, so a base URL that itself contains the placeholder
// is not expanded again and the loop ends. With the base URL "BASE", "a${PROJECT_BASEURL}b"
// becomes "aBASEb": the match is at 1 and the next search starts at 1 + 4 = 5, on the "b".
std::string withBaseUrl(std::string text, const std::string& baseUrl)
{
    for (std::size_t at = text.find(kBaseUrlPlaceholder); at != std::string::npos;
         at = text.find(kBaseUrlPlaceholder, at + baseUrl.size()))
        text.replace(at, kBaseUrlPlaceholder.size(), baseUrl);
    return text;
}

// An Api without a url counts as having an empty one, and an Api without a project has an empty
// base URL. For the url "${project_baseurl}/v1" fromBaseUrl is true, rest is "/v1", and full is
// the base URL plus "/v1" joined with the path.
ApiAddress apiAddress(const QEApi& api)
{
    const std::string url = api.url().value_or("");
    const std::string baseUrl = api.project() ? api.project()->baseUrl() : std::string();
    ApiAddress a;
    a.path = api.path();
    // The upper-cased copy serves the test alone. The remainder is cut from the original url, so
    // the letter case of what follows the placeholder is kept.
    if (upper(url).starts_with(kBaseUrlPlaceholder)) {
        a.fromBaseUrl = true;
        a.rest = withBaseUrl(url.substr(kBaseUrlPlaceholder.size()), baseUrl);
        a.full = urladdress::joinPath(baseUrl + a.rest, a.path);
    } else {
        a.rest = withBaseUrl(url, baseUrl);
        a.full = urladdress::joinPath(a.rest, a.path);
    }
    return a;
}

// Looks in the group's GET or POST list, whichever p belongs to, and compares the original keys,
// since p.name may have been changed into an identifier. With a repeated key the first one wins.
// The pointer is borrowed from the group; null means the group has no such parameter.
const QEParam* groupParam(const QEParamGroup& group, const ExportParam& p)
{
    for (const auto& candidate : group.params(p.post))
        if (candidate->paramKey() == p.param->paramKey())
            return candidate.get();
    return nullptr;
}

// The last path component of a file name split at its last dot; nothing when it is empty.
std::optional<std::pair<std::string, std::string>> resourceName(std::string_view filename)
{
    // Trailing slashes go first, so "a/b/" gives "b". A name made of slashes alone ends up empty
    // and gives nothing.
    while (!filename.empty() && filename.back() == '/')
        filename.remove_suffix(1);
    const std::size_t slash = filename.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    if (last.empty())
        return std::nullopt;
    // Only the last dot splits: "img/photo.tar.gz" gives "photo.tar" and "gz", "README" gives
    // "README" and an empty type, and ".png" gives an empty name and "png".
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos)
        return std::pair{std::string(last), std::string()};
    return std::pair{std::string(last.substr(0, dot)), std::string(last.substr(dot + 1))};
}

// The generated expression looks the file up in the app's bundle by name and type, so the folders
// of the file name are dropped. A file name with no last component becomes nil, which the
// generated wrapper code then leaves out of the request.
std::string objcFileData(std::string_view filename)
{
    const auto name = resourceName(filename);
    if (!name)
        return "nil";
    return format("[NSData dataWithContentsOfFile:[[NSBundle mainBundle] pathForResource:@\"%@\" ofType:@\"%@\"]]",
                  objcLiteral(name->first), objcLiteral(name->second));
}

// The exported parameter p decides between file data and text, while the group only supplies the
// value. That way the argument has the type which iOSWrapper and iOSCaller declared for p, even if
// the group's own entry differs.
std::string objcDemoValue(const QEParamGroup& group, const ExportParam& p)
{
    const QEParam* value = groupParam(group, p);
    if (!value)
        return "nil";
    if (p.file)
        return objcFileData(value->filename());
    return format("@\"%@\"", objcLiteral(value->paramValue()));
}

// Unlike the Objective-C counterpart, the File keeps the full file name with its folders, because
// it is opened as a path and not looked up in a bundle.
std::string javaDemoValue(const QEParamGroup& group, const ExportParam& p)
{
    const QEParam* value = groupParam(group, p);
    if (!value)
        return "null";
    if (p.file)
        return format("new File(\"%@\")", javaLiteral(value->filename()));
    return format("\"%@\"", javaLiteral(value->paramValue()));
}

// The two dictionaries a wrapper method fills. They keep their keys in the order they are set,
// so the query and the form list the parameters in the Api's order, as a run does.
constexpr const char* kObjcParamDictionaries =
    "\n\tNSMutableDictionary *getParams = [VantorOrderedDictionary dictionaryWithCapacity:5];\n\tNSMutableDictionary "
    "*postDatas = [VantorOrderedDictionary dictionaryWithCapacity:5];\n";

std::string objcComment(std::string_view text)
{
    return objcBlockComment(text, "\n\t\t");
}

std::string javaComment(std::string_view text)
{
    return javaBlockComment(text, "\n\t\t");
}

// ---------------------------------------------------------------- Objective-C

CommonParamTexts iOSCommon(const QEProject& project, const std::vector<ExportParam>& common)
{
    // The texts grow side by side, one entry per parameter. A GET parameter "token" becomes the
    // variable _token with the property token, a POST one becomes _p_token with p_token, so the
    // same name can occur on both sides. The demo code from demoCommonLines sets these properties
    // by the same names.
    CommonParamTexts t;
    t.comment = format("/*\n\tProject Name:%@\n", objcComment(project.name()));
    // This block and the dealloc text are opened before the loop and closed after it, so a project
    // without common parameters still gets well-formed, empty ones.
    t.varDecalre = "{\n";
    t.deallocDeclare = "-(void)dealloc\n{\n";
    std::string getBody, postBody;
    for (const ExportParam& p : common) {
        const std::string& k = p.name;
        // Two names are in play from here on: k is the identifier used in the generated code, key
        // is the original parameter key, escaped, which is what the server receives.
        const std::string key = objcLiteral(p.param->paramKey());
        if (!p.post) {
            t.comment +=
                format("\t@param GET  %@ %@\n", objcComment(p.param->paramKey()), objcComment(p.param->comment()));
            t.varDecalre += format("\t%@ *_%@;\n", p.type, k);
            t.propertyDeclare += format("@property (nonatomic, copy) %@ *%@;\n", p.type, k);
            t.synDeclare += format("@synthesize %@ = _%@;\n", k, k);
            t.deallocDeclare += format("\t[_%@ release];\n", k);
            // The generated test is needed because setObject:forKey: raises an exception for nil.
            // A common parameter the app has not set is simply left out of the request.
            getBody += format("\n\tif (_%@) [getParams setObject:_%@ forKey:@\"%@\"];", k, k, key);
        } else {
            t.comment +=
                format("\t@param POST %@ %@\n", objcComment(p.param->paramKey()), objcComment(p.param->comment()));
            // The instance variable is the one the synthesized property and dealloc use.
            t.varDecalre += format("\t%@ *_p_%@;\n", p.type, k);
            t.propertyDeclare += format("@property (nonatomic, copy) %@ *p_%@;", p.type, k);
            t.synDeclare += format("@synthesize p_%@ = _p_%@;", k, k);
            t.deallocDeclare += format("\t[_p_%@ release];\n", k);
            postBody += format("\n\tif (_p_%@) [postDatas setObject:_p_%@ forKey:@\"%@\"];", k, k, key);
        }
    }
    t.comment += "*/";
    t.varDecalre += "}\n";
    // The call to super has to stay behind the releases: under manual reference counting the
    // object is gone once it returns.
    t.deallocDeclare += "\n\t[super dealloc];\n}";
    t.declare = "-(NSDictionary*)commonParams";
    // The generated method returns both dictionaries inside one, under the keys "getParams" and
    // "postDatas". The caller methods read a wrapper's result under these same keys, so a change
    // here must be made in iOSCaller too.
    t.implement =
        format("%@\n%@\n{%@\n%@\n\t%@\n\n%@\n}", t.comment, t.declare, kObjcParamDictionaries, getBody, postBody,
               "\treturn [NSDictionary dictionaryWithObjectsAndKeys:getParams, @\"getParams\", postDatas, "
               "@\"postDatas\", nil];");
    return t;
}

// Leaves the comment block open. The wrapper and caller builders append one paramCommentLine per
// parameter and then the closing mark themselves.
std::string apiComment(const QEApi& api, bool java)
{
    return java ? format("/*\n\tApi:%@, %@\n", javaComment(api.name()), javaComment(api.comment()))
                : format("/*\n\tApi:%@, %@\n", objcComment(api.name()), objcComment(api.comment()));
}

// Shows the original key and not the identifier, so the generated documentation names the
// parameter as the server knows it.
std::string paramCommentLine(const ExportParam& p, bool java)
{
    const std::string key = java ? javaComment(p.param->paramKey()) : objcComment(p.param->paramKey());
    const std::string comment = java ? javaComment(p.param->comment()) : objcComment(p.param->comment());
    if (!p.post)
        return format("\t@param GET  %@ %@\n", key, comment);
    return format("\t@param POST %@ %@\n", key, comment);
}

// Builds an Objective-C selector piece by piece. With the method "loginWith", a GET parameter
// "name" and a POST parameter "pwd", the declaration reads
// "-(NSDictionary*)loginWithName:(NSString*)name p_pwd:(NSString*)p_pwd ". iOSCaller sends this
// very message, so the labels made here and there must stay the same.
ApiMethodTexts iOSWrapper(const ApiExport& e)
{
    ApiMethodTexts t;
    t.comment = apiComment(*e.api, false);
    t.declare = format("-(NSDictionary*)%@", e.method);
    std::string getBody, postBody;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const ExportParam& p = e.params[i];
        const std::string& k = p.name;
        const std::string key = objcLiteral(p.param->paramKey());
        // The first label runs on directly from the method name, so it gets a capital letter; the
        // labels after it stand alone and keep theirs.
        const std::string uk = QEExportEngine::upperFirstLetter(k);
        if (!p.post) {
            t.declare += format("%@:(%@*)%@ ", i == 0 ? uk : k, p.type, k);
            getBody += format("\n\tif (%@) [getParams setObject:%@ forKey:@\"%@\"];", k, k, key);
        } else {
            // A POST parameter's variable has the prefix "p_" in every position, but its label has
            // it only from the second position on. As the first parameter, "pwd" gives
            // "Pwd:(NSString*)p_pwd ".
            t.declare += i == 0 ? format("%@:(%@*)p_%@ ", uk, p.type, k) : format("p_%@:(%@*)p_%@ ", k, p.type, k);
            postBody += format("\n\tif (p_%@) [postDatas setObject:p_%@ forKey:@\"%@\"];", k, k, key);
        }
        t.comment += paramCommentLine(p, false);
    }
    t.comment += "*/";
    // The common POST data go with every POST request, as in a run, whether or not the method
    // takes POST fields of its own.
    t.implement =
        format("%@\n%@\n{%@\n%@\n\t%@\n\n%@\n}", t.comment, t.declare, kObjcParamDictionaries, getBody, postBody,
               format("\treturn [self wrapCommonParamsWithGetParams:getParams postDatas:postDatas post:%@];",
                      e.sendsForm ? "YES" : "NO"));
    return t;
}

// An expression for a text that may hold references to secrets: the plain parts as literals,
// each secret asked of the caller's configuration by its name.
std::string objcTextExpression(std::string_view text)
{
    // Each piece becomes one expression. A secret is written as a lookup by name, so the exported
    // source holds the name and not the value.
    std::vector<std::string> parts;
    for (const auto& piece : parseSecretReferences(text))
        parts.push_back(piece.isVariable ? format("[VantorCaller secretNamed:@\"%@\"]", objcLiteral(piece.text))
                                         : format("@\"%@\"", objcLiteral(piece.text)));
    // An empty text yields no pieces, yet the generated call still needs an argument in this
    // place.
    if (parts.empty())
        return "@\"\"";
    if (parts.size() == 1)
        return parts.front();
    // Several pieces are joined when the generated code runs, as the secrets are not known before.
    // The plain part "Bearer " followed by the secret TOKEN gives an array of @"Bearer " and
    // [VantorCaller secretNamed:@"TOKEN"], joined with an empty separator.
    std::string list = "[[NSArray arrayWithObjects:";
    for (const auto& part : parts)
        list += part + ", ";
    return list + "NULL] componentsJoinedByString:@\"\"]";
}

// The Java form needs no array, as string literals and vantorSecret calls can be added up. The
// plain part "Bearer " followed by the secret TOKEN gives "Bearer " + vantorSecret("TOKEN").
std::string javaTextExpression(std::string_view text)
{
    std::string out;
    for (const auto& piece : parseSecretReferences(text)) {
        if (!out.empty())
            out += " + ";
        out += piece.isVariable ? format("vantorSecret(\"%@\")", javaLiteral(piece.text))
                                : format("\"%@\"", javaLiteral(piece.text));
    }
    return out.empty() ? std::string("\"\"") : out;
}

// What the caller class gains when one of its Apis needs the general request: the secrets'
// configuration and a request of any method with a raw body or a form.
std::string objcGeneralDeclarations(const std::string& requestClass)
{
    // These declarations must match the methods in objcGeneralImplementations, and the selector
    // that iOSCaller writes for a general request. The text goes through format, where the one %@
    // takes the request class, so a literal %@ cannot be added to it.
    return format(
        "// The secrets of the authentication by name (TOKEN, PASSWORD, API_KEY or an Api's own): set\n"
        "// them here, or in the environment as VANTOR_VAR_<name>. None is written into the code.\n"
        "+ (void)setSecret:(NSString *)value forName:(NSString *)name;\n"
        "+ (NSString *)secretNamed:(NSString *)name;\n"
        "+ (NSString *)basicAuthorizationForUser:(NSString *)user password:(NSString *)password;\n\n"
        "// A request of any method: the raw body with its content type (when body is not NULL) or the\n"
        "// form of postDatas, and authQuery's name and value behind the GET pairs.\n"
        "+ (%@ *)requestWithName:(NSString *)name baseUrl:(NSString *)baseUrl method:(NSString *)method "
        "headers:(NSArray *)headers getParams:(NSDictionary *)getParams postDatas:(NSDictionary *)postDatas "
        "body:(NSString *)body contentType:(NSString *)contentType authQuery:(NSArray *)authQuery "
        "delegate:(id)delegate;\n\n",
        requestClass);
}

// Filled by fillTemplate and not by format, because the text has %@ markers of its own that must
// reach the generated code. The headers array is flat, name then value, and is read in steps of
// two. The separator before authQuery is worked out from the address built so far, so it fits with
// and without GET pairs. VantorEscape and VantorQuerySeparator must be known where this text is
// placed.
std::string objcGeneralImplementations(const std::string& requestClass)
{
    return fillTemplate(R"(static NSMutableDictionary *VantorSecrets = NULL;

+ (void)setSecret:(NSString *)value forName:(NSString *)name
{
	if (VantorSecrets == NULL)
		VantorSecrets = [[NSMutableDictionary alloc] init];
	[VantorSecrets setObject:value forKey:name];
}

+ (NSString *)secretNamed:(NSString *)name
{
	NSString *value = [VantorSecrets objectForKey:name];
	if (value == NULL)
		value = [[[NSProcessInfo processInfo] environment] objectForKey:[@"VANTOR_VAR_" stringByAppendingString:name]];
	if (value == NULL) {
		NSLog(@"No value for the secret %@: call setSecret:forName: or set VANTOR_VAR_%@", name, name);
		value = @"";
	}
	return value;
}

+ (NSString *)basicAuthorizationForUser:(NSString *)user password:(NSString *)password
{
	NSData *data = [[NSString stringWithFormat:@"%@:%@", user, password] dataUsingEncoding:NSUTF8StringEncoding];
	return [@"Basic " stringByAppendingString:[data base64EncodedStringWithOptions:0]];
}

+ ($$Request *)requestWithName:(NSString *)name baseUrl:(NSString *)baseUrl method:(NSString *)method headers:(NSArray *)headers getParams:(NSDictionary *)getParams postDatas:(NSDictionary *)postDatas body:(NSString *)body contentType:(NSString *)contentType authQuery:(NSArray *)authQuery delegate:(id)delegate
{
	NSMutableString *url = [NSMutableString stringWithString:VantorEscape(baseUrl, NO)];
	NSEnumerator *keys = [getParams keyEnumerator];
	NSString *key;
	BOOL first = YES;
	while ((key = [keys nextObject]) != nil) {
		[url appendString:(first ? VantorQuerySeparator(url) : @"&")];
		[url appendFormat:@"%@=%@", VantorEscape(key, YES), VantorEscape([getParams objectForKey:key], YES)];
		first = NO;
	}
	if (authQuery != NULL && [authQuery count] == 2) {
		[url appendString:VantorQuerySeparator(url)];
		[url appendFormat:@"%@=%@", VantorEscape([authQuery objectAtIndex:0], YES), VantorEscape([authQuery objectAtIndex:1], YES)];
	}

	$$Request *request = [$$Request requestWithURL:[NSURL URLWithString:url]];
	[request setRequestMethod:method];
	NSUInteger i;
	for (i = 0; i + 1 < [headers count]; i += 2)
		[request addRequestHeader:[headers objectAtIndex:i] value:[headers objectAtIndex:i + 1]];
	if (body != NULL) {
		if (contentType != NULL)
			[request addRequestHeader:@"Content-Type" value:contentType];
		[request appendPostData:[body dataUsingEncoding:NSUTF8StringEncoding]];
	} else if (postDatas != NULL) {
		keys = [postDatas keyEnumerator];
		while ((key = [keys nextObject]) != nil) {
			id value = [postDatas objectForKey:key];
			if ([value isKindOfClass:[NSData class]])
				[request setData:value forKey:key];
			else
				[request setPostValue:value forKey:key];
		}
	}
	[request setDelegate:delegate];
	[request setUserInfo:[NSDictionary dictionaryWithObject:name forKey:@"name"]];
	[request startAsynchronous];
	return request;
}

)",
                        {{"$$Request", requestClass}});
}

// Needs no filling, as nothing in it depends on the project. The request derives from
// HttpEntityEnclosingRequestBase with its own getMethod, so that any method name can carry a body.
// URI normalization is switched off so the address is sent as it was built. A secret without a
// value throws here, whereas the Objective-C text logs a message and goes on with an empty string.
const char* kJavaGeneralImplementations =
    R"(	/** The secrets of the authentication by name (TOKEN, PASSWORD, API_KEY or an Api's own). None is written into the code. */
	private final java.util.Map<String, String> vantorSecrets = new java.util.HashMap<String, String>();

	/** Sets a secret; one not set is taken from the environment variable VANTOR_VAR_<name>. */
	public void setSecret(String name, String value) {
		vantorSecrets.put(name, value);
	}

	String vantorSecret(String name) {
		String value = vantorSecrets.get(name);
		if (value == null)
			value = System.getenv("VANTOR_VAR_" + name);
		if (value == null)
			throw new IllegalStateException("No value for the secret " + name + ": call setSecret or set VANTOR_VAR_" + name);
		return value;
	}

	static String vantorBasic(String user, String password) {
		return "Basic " + java.util.Base64.getEncoder().encodeToString((user + ":" + password).getBytes(java.nio.charset.StandardCharsets.UTF_8));
	}

	/**
	 * Runs a request of any method as a run of the Api in Vantor sends it: the address and GET
	 * pairs as callApi writes them, then authQuery's name and value; the raw body with its content
	 * type when body is not null, else the form entity (or none).
	 */
	@SuppressWarnings("unchecked")
	public HttpResponse callApiWith(String name, String url, Object getParams, Object postEntity, final String method, String[] headers, String body, String contentType, String[] authQuery) throws UnsupportedEncodingException {
		List<NameValuePair> pairs = (List<NameValuePair>) getParams;
		StringBuilder address = new StringBuilder(vantorEscape(url, false));
		for (int i = 0; i < pairs.size(); i++) {
			address.append(i == 0 ? vantorQuerySeparator(address.toString()) : "&");
			address.append(vantorEscape(pairs.get(i).getName(), true)).append('=').append(vantorEscape(pairs.get(i).getValue(), true));
		}
		if (authQuery != null) {
			address.append(vantorQuerySeparator(address.toString()));
			address.append(vantorEscape(authQuery[0], true)).append('=').append(vantorEscape(authQuery[1], true));
		}
		org.apache.http.client.methods.HttpEntityEnclosingRequestBase request = new org.apache.http.client.methods.HttpEntityEnclosingRequestBase() {
			@Override
			public String getMethod() {
				return method;
			}
		};
		request.setURI(java.net.URI.create(address.toString()));
		if (body != null) {
			org.apache.http.entity.ByteArrayEntity entity = new org.apache.http.entity.ByteArrayEntity(body.getBytes(java.nio.charset.StandardCharsets.UTF_8));
			if (contentType != null)
				entity.setContentType(contentType);
			request.setEntity(entity);
		} else if (postEntity != null) {
			request.setEntity((HttpEntity) postEntity);
		}
		request.setConfig(RequestConfig.custom().setNormalizeUri(false).build());
		for (int i = 0; headers != null && i + 1 < headers.length; i += 2)
			request.addHeader(headers[i], headers[i + 1]);
		try {
			return httpClient.execute(request);
		} catch (IOException e) {
			throw new UncheckedIOException("Request " + name + " failed", e);
		}
	}

)";

// The generated method passes its own arguments to the wrapper method, then hands the resulting
// dictionaries to a class method of VantorCaller that makes the request. The declaration and the
// inner call are built in one loop, so their labels keep in step with each other and with
// iOSWrapper.
ApiMethodTexts iOSCaller(const ApiExport& e, const std::string& requestClass)
{
    const QEApi& api = *e.api;
    ApiMethodTexts t;
    t.comment = apiComment(api, false);
    t.declare = "-(" + requestClass + "*)" + e.method;
    std::string call = format("NSDictionary *wrapper = [_vantorWrapper %@", e.method);
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const ExportParam& p = e.params[i];
        const std::string& k = p.name;
        const std::string uk = QEExportEngine::upperFirstLetter(k);
        if (!p.post) {
            const std::string& x = i == 0 ? uk : k;
            t.declare += format("%@:(%@*)%@ ", x, p.type, k);
            call += format("%@:%@ ", x, k);
        } else if (i == 0) {
            // A leading POST parameter drops the "p_" from its label, as in iOSWrapper. Different
            // labels would make the generated call name a method that the wrapper class does not
            // have.
            t.declare += format("%@:(%@*)p_%@ ", uk, p.type, k);
            call += format("%@:p_%@ ", uk, k);
        } else {
            t.declare += format("p_%@:(%@*)p_%@ ", k, p.type, k);
            call += format("p_%@:p_%@ ", k, k);
        }
        t.comment += paramCommentLine(p, false);
    }
    t.comment += "*/";
    // Without parameters the delegate is the first argument: "pingDelegate:", like "loginWithName:".
    t.declare += e.params.empty() ? "Delegate:(id)delegate" : "delegate:(id)delegate";
    call += "];";

    // The demo calls put each group's values straight in; a parameter the group lacks is nil.
    const std::string demoTemplate = format(
        "if ([apiName isEqualToString:@\"%@\"] && [groupName isEqualToString:$$Api.groupName]) {\n\t\treturn "
        "$$Api.callerbody;\n\t}",
        objcLiteral(api.name()));
    // Each parameter group gives one branch that compares the Api's and the group's name. For the
    // Api "login" and the group "ok" it returns something like [self loginWithName:@"abc"
    // p_pwd:nil delegate:delegate]. An Api without groups adds no branch.
    for (const auto& group : api.paramGroups()) {
        std::string selfCall = format("[self %@", e.method);
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            const ExportParam& p = e.params[i];
            const std::string value = objcDemoValue(*group, p);
            if (!p.post)
                selfCall += format("%@:%@ ", i == 0 ? QEExportEngine::upperFirstLetter(p.name) : p.name, value);
            else if (i == 0)
                selfCall += format("%@:%@ ", QEExportEngine::upperFirstLetter(p.name), value);
            else
                selfCall += format("p_%@:%@ ", p.name, value);
        }
        selfCall += e.params.empty() ? "Delegate:delegate]" : "delegate:delegate]";
        t.demoCalls.push_back(fillTemplate(
            demoTemplate,
            {{"$$Api.groupName", format("@\"%@\"", objcLiteral(group->name()))}, {"$$Api.callerbody", selfCall}}));
    }

    // Must be the same name that planApis defines with the macros; both are made from e.macro.
    const std::string requestName = format("kRequest_%@", e.macro);
    // The address is joined here, at export time, and written as one literal. Only a url that is
    // just the placeholder, with no path, refers to kProjectBaseUrl. Editing that constant in the
    // generated code therefore leaves the other Apis' addresses as they are, unlike in Java, where
    // the address is put together at run time.
    const ApiAddress address = apiAddress(api);
    const std::string url = address.fromBaseUrl && address.rest.empty() && address.path.empty()
                                ? std::string("kProjectBaseUrl")
                                : format("@\"%@\"", objcLiteral(address.full));
    // No nil here: GNUstep defines it as ((id)0), which a parameter named "id" (a common name)
    // would turn into nonsense. NULL ends the list as well.
    std::string headers = "[NSArray array]";
    if (!e.headers.empty()) {
        headers = "[NSArray arrayWithObjects:";
        for (const auto& [name, value] : e.headers)
            headers += format("@\"%@\", @\"%@\", ", objcLiteral(name), objcLiteral(value));
        headers += "NULL]";
    }
    // The header text made above is not used in this branch. The list is built anew because header
    // values may refer to secrets here and so have to become expressions.
    if (e.general) {
        // The general request: any method, a raw body, the secrets from the caller's configuration.
        std::vector<std::string> items;
        for (const auto& [name, value] : e.headers)
            items.push_back(format("@\"%@\", %@", objcLiteral(name), objcTextExpression(value)));
        // The password goes in as a reference to its variable, which objcTextExpression turns into
        // a lookup. The user name may hold references as well. The pair is appended after the
        // Api's own headers.
        if (e.basicUser)
            items.push_back(format("@\"Authorization\", [VantorCaller basicAuthorizationForUser:%@ password:%@]",
                                   objcTextExpression(*e.basicUser),
                                   objcTextExpression(secretReference(e.basicPasswordVariable))));
        // Each item is already a name and a value separated by a comma, so joining the items gives
        // the flat list that the generated method reads in steps of two.
        std::string list = "[NSArray array]";
        if (!items.empty()) {
            list = "[NSArray arrayWithObjects:";
            for (const auto& item : items)
                list += item + ", ";
            list += "NULL]";
        }
        // Exactly two entries, name and value: the generated method ignores an array of any other
        // count, and NULL means there is nothing to add.
        const std::string authQuery =
            e.authQuery ? format("[NSArray arrayWithObjects:%@, %@, NULL]", objcTextExpression(e.authQuery->first),
                                 objcTextExpression(e.authQuery->second))
                        : std::string("NULL");
        // The form is handed over only when the Api sends one, and the content type only together
        // with a raw body and when it is not empty. If both a body and a form were given, the
        // generated method would send the body and ignore the form.
        t.implement = format(
            "%@\n%@\n{\n\t%@\n\n\t%@\n}", t.comment, t.declare, call,
            format("\treturn [VantorCaller requestWithName:%@ baseUrl:%@ method:@\"%@\" headers:%@ getParams:[wrapper "
                   "objectForKey:@\"getParams\"] postDatas:%@ body:%@ contentType:%@ authQuery:%@ delegate:delegate];",
                   requestName, url, e.httpMethod, list, e.sendsForm ? "[wrapper objectForKey:@\"postDatas\"]" : "NULL",
                   e.rawBody ? format("@\"%@\"", objcLiteral(*e.rawBody)) : std::string("NULL"),
                   e.rawBody && !e.rawContentType.empty() ? format("@\"%@\"", objcLiteral(e.rawContentType))
                                                          : std::string("NULL"),
                   authQuery));
        return t;
    }
    // The ordinary request knows two methods, POST or GET, and passes the wrapper's POST data in
    // both cases.
    t.implement = format(
        "%@\n%@\n{\n\t%@\n\n\t%@\n}", t.comment, t.declare, call,
        format("\treturn [VantorCaller requestWithName:%@ baseUrl:%@ method:@\"%@\" headers:%@ getParams:[wrapper "
               "objectForKey:@\"getParams\"] postDatas:[wrapper objectForKey:@\"postDatas\"] delegate:delegate];",
               requestName, url, e.post ? "POST" : "GET", headers));
    return t;
}

// ---------------------------------------------------------------- Java

std::string javaAddPart(const ExportParam& p, const std::string& variable)
{
    const std::string key = javaLiteral(p.param->paramKey());
    // Both forms skip a null variable, so an unset parameter adds no part. The charset is named
    // for text so that characters outside ASCII are written as UTF-8.
    if (p.file)
        return format("\n\tif (%@ != null) postEntity.addPart(\"%@\", new FileBody(%@));", variable, key, variable);
    return format("\n\tif (%@ != null) postEntity.addPart(\"%@\", new StringBody(%@, Charset.forName(HTTP.UTF_8)));",
                  variable, key, variable);
}

// Makes the fields, their accessors and the method wrapCommonParamsWithParams, which every wrapper
// method from javaWrapper ends with. The generated method copies the GET list and appends the
// common pairs behind the Api's own, while the common POST parts are added to the very entity it
// was given.
CommonParamTexts javaCommon(const QEProject& project, const std::vector<ExportParam>& common)
{
    CommonParamTexts t;
    t.comment = format("/*\n\tProject Name:%@\n", javaComment(project.name()));
    std::string getAssigns, postAssigns;
    for (const ExportParam& p : common) {
        const std::string& k = p.name;
        const std::string key = javaLiteral(p.param->paramKey());
        if (!p.post) {
            t.comment +=
                format("\t@param GET  %@ %@\n", javaComment(p.param->paramKey()), javaComment(p.param->comment()));
            t.varDecalre += format("\n\t%@ %@;", p.type, k);
            // A GET parameter "token" gets setToken and getToken, a POST one setP_token and
            // getP_token. demoCommonLines calls the setters, so the naming has to agree there.
            const std::string uk = QEExportEngine::upperFirstLetter(k);
            t.synDeclare += format("\tpublic void set%@(String %@) {\n\t\tthis.%@ = %@;\n\t}\n", uk, k, k, k);
            t.synDeclare += format("\tpublic String get%@() {\n\t\t return %@;\n\t}\n", uk, k);
            getAssigns +=
                format("\n\tif (%@ != null) commonGetParams.add(new BasicNameValuePair(\"%@\", %@));", k, key, k);
        } else {
            t.comment +=
                format("\t@param POST  %@ %@\n", javaComment(p.param->paramKey()), javaComment(p.param->comment()));
            t.varDecalre += format("\n\t%@ p_%@;", p.type, k);
            if (p.file) {
                // A File field's accessors take and give the File its member holds.
                t.synDeclare += format("\tpublic void setP_%@(File p_%@) {\n\t\tthis.p_%@ = p_%@;\n\t}\n", k, k, k, k);
                t.synDeclare += format("\tpublic File getP_%@() {\n\t\t return p_%@;\n\t}\n", k, k);
            } else {
                t.synDeclare +=
                    format("\tpublic void setP_%@(String p_%@) {\n\t\tthis.p_%@ = p_%@;\n\t}\n", k, k, k, k);
                t.synDeclare += format("\tpublic String getP_%@() {\n\t\t return p_%@;\n\t}\n", k, k);
            }
            postAssigns += javaAddPart(p, "p_" + k);
        }
    }
    t.comment += "*/\n";
    std::string implement =
        "public HashMap<String, Object> wrapCommonParamsWithParams(ArrayList<BasicNameValuePair> getParams, "
        "MultipartEntity postEntity)  throws UnsupportedEncodingException{\n\t     ArrayList<BasicNameValuePair> "
        "commonGetParams = new ArrayList<BasicNameValuePair>(getParams);     \n\n$$common_assigns     "
        "\n\n\tHashMap<String, Object> commonParams = new "
        "HashMap<String, Object>();     \n\tcommonParams.put(\"getParams\", commonGetParams);     "
        "\n\tcommonParams.put(\"postEntity\", postEntity);     \n\n\treturn commonParams;\n}\n";
    // The placeholder is matched without regard to letter case.
    const std::string placeholder = "$$common_assigns";
    const auto found = std::search(implement.begin(), implement.end(), placeholder.begin(), placeholder.end(),
                                   [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    // GET and POST assignments go into the same spot, GET first. Without common parameters the
    // placeholder is replaced by an empty text, so that it does not show up in the generated code.
    if (found != implement.end())
        implement.replace(found, found + static_cast<std::ptrdiff_t>(placeholder.size()), getAssigns + postAssigns);
    t.implement = implement;
    t.all = format("%@\n%@\n%@\n%@\n", t.varDecalre, t.synDeclare, t.comment, t.implement);
    return t;
}

// Arguments are positional in Java, so the order of e.params is what ties this method to the call
// that javaCaller writes. With a GET "name" and a POST "pwd" the parameters read "(String name,
// String p_pwd)"; the prefix keeps a GET and a POST parameter of the same name apart.
ApiMethodTexts javaWrapper(const ApiExport& e)
{
    ApiMethodTexts t;
    t.comment = apiComment(*e.api, true);
    t.declare = format("public HashMap<String, Object> %@(", e.method);
    std::string getBody, postBody;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const ExportParam& p = e.params[i];
        const std::string& k = p.name;
        if (!p.post) {
            t.declare += i == 0 ? format("%@ %@", p.type, k) : format(", %@ %@", p.type, k);
            getBody += format("\n\tif (%@ != null) getParams.add(new BasicNameValuePair(\"%@\", %@));", k,
                              javaLiteral(p.param->paramKey()), k);
        } else {
            t.declare += i == 0 ? format("%@ p_%@", p.type, k) : format(", %@ p_%@", p.type, k);
            postBody += javaAddPart(p, "p_" + k);
        }
        t.comment += paramCommentLine(p, true);
    }
    t.comment += "*/";
    t.declare += ")";
    // The throws clause is added here and is not part of t.declare, whereas javaCaller puts its
    // clause into the declaration itself.
    t.implement = format("%@\n%@  throws UnsupportedEncodingException{\n%@\n%@\n\t%@\n\n%@\n}", t.comment, t.declare,
                         "\n\t\tArrayList<BasicNameValuePair> getParams = new "
                         "ArrayList<BasicNameValuePair>();\n\t\tMultipartEntity postEntity = new MultipartEntity();\n",
                         getBody, postBody, "\treturn this.wrapCommonParamsWithParams(getParams, postEntity);");
    return t;
}

// Follows the same steps as iOSCaller: call the wrapper method, then pass the parts of its result
// to callApi, or to callApiWith for a general request. The demo branches are built beside it, one
// per parameter group.
ApiMethodTexts javaCaller(const ApiExport& e)
{
    const QEApi& api = *e.api;
    ApiMethodTexts t;
    t.comment = apiComment(api, true);
    t.declare = format("public HttpResponse %@(", e.method);
    std::string call = format("HashMap<String, Object> wrapper = vantorWrapper.%@(", e.method);
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const ExportParam& p = e.params[i];
        const std::string& k = p.name;
        if (!p.post) {
            t.declare += i == 0 ? format("%@ %@", p.type, k) : format(", %@ %@", p.type, k);
            call += i == 0 ? format("%@", k) : format(", %@", k);
        } else {
            t.declare += i == 0 ? format("%@ p_%@", p.type, k) : format(", %@ p_%@", p.type, k);
            call += i == 0 ? format("p_%@", k) : format(", p_%@", k);
        }
        t.comment += paramCommentLine(p, true);
    }
    t.comment += "*/";

    const std::string demoTemplate =
        format("if (apiName.equals(\"%@\") && groupName.equals($$Api.groupName)) {\n\t\treturn $$Api.callerbody;\n\t}",
               javaLiteral(api.name()));
    for (const auto& group : api.paramGroups()) {
        std::string selfCall = format("this.%@(", e.method);
        // Every parameter must get an argument, in declaration order, even when the group lacks
        // it. javaDemoValue then gives null, which the wrapper's generated checks skip.
        for (std::size_t i = 0; i < e.params.size(); ++i)
            selfCall += (i == 0 ? "" : ", ") + javaDemoValue(*group, e.params[i]);
        selfCall += ")";
        t.demoCalls.push_back(fillTemplate(
            demoTemplate,
            {{"$$Api.groupName", format("\"%@\"", javaLiteral(group->name()))}, {"$$Api.callerbody", selfCall}}));
    }
    t.declare += ") throws UnsupportedEncodingException";
    call += ");";

    const std::string requestName = format("kRequest_%@", e.macro);
    // The base URL is the constant of the class, joined with the rest at run time by the rule
    // a run uses; any other address is known now.
    const ApiAddress address = apiAddress(api);
    // With the url "${PROJECT_BASEURL}/v1" and the path "users" the result is
    // vantorJoinPath(kProjectBaseUrl + "/v1", "users"); without a path it is kProjectBaseUrl +
    // "/v1". A url that does not start with the placeholder becomes a single literal.
    std::string url;
    if (!address.fromBaseUrl)
        url = format("\"%@\"", javaLiteral(address.full));
    else {
        url = address.rest.empty() ? "kProjectBaseUrl" : format("kProjectBaseUrl + \"%@\"", javaLiteral(address.rest));
        if (!address.path.empty())
            url = format("vantorJoinPath(%@, \"%@\")", url, javaLiteral(address.path));
    }
    std::string headers = "null";
    // Names and values alternate in one flat array: the headers A: 1 and B: 2 give new String[]
    // {"A", "1", "B", "2"}.
    if (!e.headers.empty()) {
        headers = "new String[] {";
        for (std::size_t i = 0; i < e.headers.size(); ++i)
            headers += format("%@\"%@\", \"%@\"", i ? ", " : "", javaLiteral(e.headers[i].first),
                              javaLiteral(e.headers[i].second));
        headers += "}";
    }
    // Builds its own header list, since values may contain secret references that have to become
    // vantorSecret calls. With no headers the argument is null, which the loop in callApiWith
    // checks for.
    if (e.general) {
        std::vector<std::string> items;
        for (const auto& [name, value] : e.headers)
            items.push_back(format("\"%@\", %@", javaLiteral(name), javaTextExpression(value)));
        if (e.basicUser)
            items.push_back(format("\"Authorization\", vantorBasic(%@, %@)", javaTextExpression(*e.basicUser),
                                   javaTextExpression(secretReference(e.basicPasswordVariable))));
        std::string list = "null";
        if (!items.empty()) {
            list = "new String[] {";
            for (std::size_t i = 0; i < items.size(); ++i)
                list += (i ? ", " : "") + items[i];
            list += "}";
        }
        // callApiWith reads the entries 0 and 1 whenever the array is not null, so both must be
        // present.
        const std::string authQuery = e.authQuery
                                          ? format("new String[] {%@, %@}", javaTextExpression(e.authQuery->first),
                                                   javaTextExpression(e.authQuery->second))
                                          : std::string("null");
        // The order of the arguments has to follow callApiWith in kJavaGeneralImplementations.
        // Several neighbours there are plain strings, so the Java compiler would not notice if,
        // say, the body and the content type changed places.
        t.implement =
            format("%@\n%@\n{\n\t%@\n\n\t%@\n}", t.comment, t.declare, call,
                   format("\treturn this.callApiWith(%@, %@, wrapper.get(\"getParams\"), %@, \"%@\", %@, %@, %@, %@);",
                          requestName, url, e.sendsForm ? "wrapper.get(\"postEntity\")" : "null", e.httpMethod, list,
                          e.rawBody ? format("\"%@\"", javaLiteral(*e.rawBody)) : std::string("null"),
                          e.rawBody && !e.rawContentType.empty() ? format("\"%@\"", javaLiteral(e.rawContentType))
                                                                 : std::string("null"),
                          authQuery));
        return t;
    }
    t.implement =
        format("%@\n%@\n{\n\t%@\n\n\t%@\n}", t.comment, t.declare, call,
               format("\treturn this.callApi(%@, %@, wrapper.get(\"getParams\"), wrapper.get(\"postEntity\"), "
                      "\"%@\", %@);",
                      requestName, url, e.post ? "POST" : "GET", headers));
    return t;
}

// Writes the code that gives the wrapper's common parameters their values from the project, ahead
// of the demo calls. The member and setter names must be those made by iOSCommon and javaCommon,
// including the "p_" and "P_" prefixes of POST parameters. File parameters become bundle data in
// Objective-C and a File in Java.
std::string demoCommonLines(const std::vector<ExportParam>& common, bool java)
{
    std::string out = "\n\t//Setting common params, you may do this some where else\n";
    for (const ExportParam& p : common) {
        const std::string& k = p.name;
        if (java) {
            if (!p.post)
                out += format("\n\tvantorWrapper.set%@(\"%@\");", QEExportEngine::upperFirstLetter(k),
                              javaLiteral(p.param->paramValue()));
            else if (p.file)
                out += format("\n\tvantorWrapper.setP_%@(new File(\"%@\"));", k, javaLiteral(p.param->filename()));
            else
                out += format("\n\tvantorWrapper.setP_%@(\"%@\");", k, javaLiteral(p.param->paramValue()));
        } else {
            if (!p.post)
                out += format("\n\t_vantorWrapper.%@ = @\"%@\";", k, objcLiteral(p.param->paramValue()));
            else if (p.file)
                out += format("\n\t_vantorWrapper.p_%@ = %@;", k, objcFileData(p.param->filename()));
            else
                out += format("\n\t_vantorWrapper.p_%@ = @\"%@\";", k, objcLiteral(p.param->paramValue()));
        }
    }
    out += "\n\n";
    return out;
}

// Chains the branches into one if / else if sequence, so the first match wins. Three calls give an
// "if" and two "else if"; no calls give an empty text, and the demo method goes straight to its
// final return.
std::string demoCalls(const std::vector<std::string>& calls)
{
    std::string out;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        out += "\t";
        if (i > 0)
            out += "else ";
        out += calls[i];
        out += "\n";
    }
    return out;
}

// An Api alone, for the operations that take one: its names as if it were the only one.
ApiExport soleExport(const QEApi& api, ExportLanguage language)
{
    // An Api that belongs to no project is still accepted and is named without common parameters.
    const QEProject* project = api.project();
    const auto common = project ? exportnaming::commonParams(*project, language) : std::vector<ExportParam>{};
    // apiExports wants shared pointers; the Api is only read, so an aliasing pointer will do.
    const std::shared_ptr<QEApi> alias(std::shared_ptr<QEApi>(), const_cast<QEApi*>(&api));
    // The aliasing pointer owns nothing, so it neither deletes the Api nor keeps it alive. The
    // result refers back to the Api, which must therefore outlive it. Taking the front relies on
    // apiExports giving an entry for the one Api in the list.
    return exportnaming::apiExports({alias}, common, language).front();
}

}  // namespace

// Uses the same builder as planApis, so the text shown for a project is the one a full export
// writes.
CommonParamTexts QEExportEngine::iOSCommonParamsForProject(const QEProject& project)
{
    return iOSCommon(project, exportnaming::commonParams(project, ExportLanguage::ObjC));
}

ApiMethodTexts QEExportEngine::iOSWrapperMethodForApi(const QEApi& api)
{
    return iOSWrapper(soleExport(api, ExportLanguage::ObjC));
}

ApiMethodTexts QEExportEngine::iOSCallerMethodForApi(const QEApi& api)
{
    return iOSCaller(soleExport(api, ExportLanguage::ObjC), requestClassName());
}

CommonParamTexts QEExportEngine::javaCommonParamsForProject(const QEProject& project)
{
    return javaCommon(project, exportnaming::commonParams(project, ExportLanguage::Java));
}

ApiMethodTexts QEExportEngine::javaWrapperMethodForApi(const QEApi& api)
{
    return javaWrapper(soleExport(api, ExportLanguage::Java));
}

ApiMethodTexts QEExportEngine::javaCallerMethodForApi(const QEApi& api)
{
    return javaCaller(soleExport(api, ExportLanguage::Java));
}

// Collects all texts in memory and adds the finished files to the plan; nothing is written here.
// Each Api's wrapper and caller texts are appended to a few long strings, which then fill the
// templates' placeholders. A platform other than the two known ones adds no files.
void QEExportEngine::planApis(ExportFiles& files, const ApiList& apis, const QEProject& project, int platform)
{
    const std::string projectName = project.name();
    const std::string date = exportsupport::exportDate();
    if (platform == kPlatformIOS) {
        const std::string folder = joinPath({pathComponent(projectName), "iOS", "api"});
        const auto wrapperH = exportsupport::loadTemplate("iOS_ApiWrapper_Template_h");
        const auto wrapperM = exportsupport::loadTemplate("iOS_ApiWrapper_Template_m");
        const auto callerH = exportsupport::loadTemplate("iOS_ApiCaller_Template_h");
        const auto callerM = exportsupport::loadTemplate("iOS_ApiCaller_Template_m");
        const std::string requestClass = requestClassName();
        // This one list serves the wrapper's common members, the naming of the Apis and the demo
        // code. Computing it separately for each could let the names drift apart.
        const auto common = exportnaming::commonParams(project, ExportLanguage::ObjC);
        const CommonParamTexts c = iOSCommon(project, common);

        std::string macros = format("#define kProjectBaseUrl @\"%@\"\n\n", objcLiteral(project.baseUrl()));
        // The block of instance variables comes first because Objective-C accepts it only at the
        // head of an interface, before properties and methods.
        std::string wrapperDeclarations = format("%@\n%@\n%@;\n\n", c.varDecalre, c.comment, c.propertyDeclare);
        wrapperDeclarations += format("%@;\n", c.declare);
        std::string wrapperImplementations = format("%@\n\n%@\n\n%@\n", c.synDeclare, c.deallocDeclare, c.implement);
        std::string callerDeclarations, callerImplementations;
        std::vector<std::string> calls;
        JsonValue demoList = JsonValue::array();
        // All Apis are named in one call and not one at a time, because the names depend on which
        // other Apis are exported with them. The texts of the single-Api operations can differ
        // from these for that reason.
        const auto exports = exportnaming::apiExports(apis, common, ExportLanguage::ObjC);
        for (const ApiExport& e : exports) {
            const ApiMethodTexts wrapper = iOSWrapper(e);
            const ApiMethodTexts caller = iOSCaller(e, requestClass);
            macros += format("#define kRequest_%@ @\"%@\"\n", e.macro, objcLiteral(e.api->name()));
            wrapperDeclarations += format("%@\n%@;\n\n", wrapper.comment, wrapper.declare);
            wrapperImplementations += format("%@\n\n", wrapper.implement);
            callerDeclarations += format("%@\n%@;\n\n", caller.comment, caller.declare);
            callerImplementations += format("%@\n\n", caller.implement);
            calls.insert(calls.end(), caller.demoCalls.begin(), caller.demoCalls.end());
            // Each entry holds the same pair of names that the demo method compares, one per
            // parameter group, in the order of the demo calls. An app can show the list and pass a
            // chosen entry to demoRunApi:group:delegate:.
            for (const auto& group : e.api->paramGroups()) {
                JsonValue entry = JsonValue::object();
                entry.set("name", e.api->name());
                entry.set("groupName", group->name());
                demoList.push_back(std::move(entry));
            }
        }
        // One general Api is enough to need the helpers, and they are added once however many
        // there are. In the implementation they stand in front, so the static VantorSecrets is
        // defined ahead of the code using it.
        if (std::any_of(exports.begin(), exports.end(), [](const ApiExport& e) { return e.general; })) {
            callerDeclarations = objcGeneralDeclarations(requestClass) + callerDeclarations;
            callerImplementations = objcGeneralImplementations(requestClass) + callerImplementations;
        }
        // The common parameters are set before any branch is tried, and the method returns nil
        // when no Api and group match.
        const std::string demo = "-(" + requestClass +
                                 "*)demoRunApi:(NSString*)apiName group:(NSString*)groupName delegate:(id)delegate" +
                                 "\n{" + demoCommonLines(common, false) + demoCalls(calls) + "\treturn nil;\n}";

        const std::string projectComment = objcLineComment(projectName);
        // Takes the values by copy so it can add the entries that the four templates share. A
        // template that could not be loaded leaves out its own file and does not stop the others.
        const auto fill = [&](const std::optional<std::string>& text, const char* name,
                              std::vector<std::pair<std::string_view, std::string>> values) {
            if (!text)
                return;
            values.insert(values.begin(), {{"$Project.name", projectComment}, {"$date", date}});
            values.push_back({"$Request.class", requestClass});
            files.add(joinPath({folder, name}), fillTemplate(*text, values));
        };
        fill(wrapperH, "VantorWrapper.h", {{"$Api.decalres", wrapperDeclarations}});
        fill(wrapperM, "VantorWrapper.m", {{"$Api.implementations", wrapperImplementations}});
        fill(callerH, "VantorCaller.h", {{"$Api.macros", macros}, {"$Api.decalres", callerDeclarations}});
        fill(callerM, "VantorCaller.m",
             {{"$Api.implementations", callerImplementations}, {"$Api.run_demo_method", demo}});
        // Made from the collected list without a template, so it is planned even if a template is
        // absent, and with no groups it holds an empty array.
        files.add(joinPath({folder, "VantorDemoList.plist"}), exportsupport::xmlPropertyList(demoList));
    } else if (platform == kPlatformJava) {
        const std::string folder = joinPath({pathComponent(projectName), "JAVA", "com", "vantor", "api"});
        const auto wrapperT = exportsupport::loadTemplate("java_ApiWrapper_Template");
        const auto callerT = exportsupport::loadTemplate("java_ApiCaller_Template");
        const auto common = exportnaming::commonParams(project, ExportLanguage::Java);
        const CommonParamTexts c = javaCommon(project, common);

        // Starts with the common fields, accessors and wrapCommonParamsWithParams, which the Api
        // methods appended below call.
        std::string implementations = format("%@\n", c.all);
        std::string macros =
            format("\tpublic static final String kProjectBaseUrl = \"%@\";\n\n", javaLiteral(project.baseUrl()));
        std::string demo =
            "public HttpResponse demoRun(String apiName, String groupName) throws UnsupportedEncodingException{\n";
        std::string callerImplementations;
        std::vector<std::string> calls;
        const auto exports = exportnaming::apiExports(apis, common, ExportLanguage::Java);
        // The string is still empty at this point, so the helpers come ahead of the Api methods
        // without having to be put in front later, as the Objective-C branch does.
        if (std::any_of(exports.begin(), exports.end(), [](const ApiExport& e) { return e.general; }))
            callerImplementations = kJavaGeneralImplementations;
        for (const ApiExport& e : exports) {
            const ApiMethodTexts wrapper = javaWrapper(e);
            const ApiMethodTexts caller = javaCaller(e);
            macros +=
                format("\tpublic static final String kRequest_%@ = \"%@\";\n", e.macro, javaLiteral(e.api->name()));
            implementations += format("%@\n", wrapper.implement);
            callerImplementations += format("%@\n\n", caller.implement);
            calls.insert(calls.end(), caller.demoCalls.begin(), caller.demoCalls.end());
        }
        // Closes the method opened above. An Api and group that match no branch lead to null.
        demo += demoCommonLines(common, true) + demoCalls(calls) + "\treturn null;\n}";

        const std::string projectComment = javaLineComment(projectName);
        // As on the Objective-C side, a template that is not there drops only its own file. Java
        // gets no demo list, just the demoRun method inside the caller class.
        if (wrapperT)
            files.add(joinPath({folder, "VantorWrapper.java"}),
                      fillTemplate(*wrapperT, {{"$Project.name", projectComment},
                                               {"$date", date},
                                               {"$Api.implementations", implementations}}));
        if (callerT)
            files.add(joinPath({folder, "VantorCaller.java"}),
                      fillTemplate(*callerT, {{"$Project.name", projectComment},
                                              {"$date", date},
                                              {"$Api.implementations", callerImplementations},
                                              {"$Api.macros", macros},
                                              {"$Api.run_demo_method", demo}}));
    }
}

// Plans every file first and then passes them to a single write step, whose result is returned.
// Texts are therefore complete before the destination folder is touched.
bool QEExportEngine::iOSExportApis(const ApiList& apis, const QEProject& project, const std::string& folderPath)
{
    ExportFiles files;
    planApis(files, apis, project, kPlatformIOS);
    return exportsupport::writePlanned(folderPath, files);
}

bool QEExportEngine::javaExportApis(const ApiList& apis, const QEProject& project, const std::string& folderPath)
{
    ExportFiles files;
    planApis(files, apis, project, kPlatformJava);
    return exportsupport::writePlanned(folderPath, files);
}

}  // namespace vantor
