/*
 * Feeds curl command lines to importCurl and checks the projects, Apis, variables and notes that
 * come out, or the error with its line. Imported Apis are flattened into one line of text by
 * summary, so that a table row can state a whole expected request. The last two tests go the other
 * way as well: curlCommandFor prints an Api as a command, and the printed text is compared or
 * searched. Each test creates an AppContext before it imports or builds anything.
 */
#include <gtest/gtest.h>

#include "import/Import.h"
#include "model/QEApi.h"
#include "model/QEParamGroup.h"
#include "model/QEProject.h"
#include "model/QEVariable.h"
#include "network/CurlCommand.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

// One line of what an Api holds, in the order a request is read: method, address, parameters,
// body, authentication, headers.
std::string summary(const QEApi& api)
{
    // Stays empty when the import set no method, as for a plain address or for -d, where the data
    // itself implies POST.
    std::string s = "method=" + api.requestMethodText();
    s += " url=" + api.url().value_or("") + api.path();
    const QEParamGroup& group = *api.selectedParamGroup();
    for (const auto& p : group.getParams())
        s += " get:" + p->paramKey() + "=" + p->paramValue();
    // A file parameter is shown by its path with an @ in front, as curl writes it; its value is
    // not used.
    for (const auto& p : group.postDatas())
        s += " post:" + p->paramKey() + "=" + (p->paramType() == "File" ? "@" + p->filename() : p->paramValue());
    // Another body kind adds nothing, so a form is visible only through its post: entries. The
    // word nobody marks an explicit choice of no body, which is different from a form that happens
    // to have no fields.
    if (group.bodyKind() == RequestBodyKind::Raw)
        s += " raw(" + group.bodyContentType() + "):" + std::string(group.bodyText().view());
    else if (group.bodyKind() == RequestBodyKind::None)
        s += " nobody";
    // Authentication is read by key, and a missing part becomes empty text. A type other than
    // bearer or basic leaves no trace in the line.
    const std::string auth = api.valueForKey("authType").value_or("");
    if (auth == "bearer")
        s += " bearer:" + api.valueForKey("authToken").value_or("");
    else if (auth == "basic")
        s += " basic:" + api.valueForKey("authUser").value_or("") + ":" + api.valueForKey("authPassword").value_or("");
    for (const auto& h : api.apiHeaders())
        s += " [" + h->headerKey() + ": " + h->headerValue() + "]";
    return s;
}

// Lists the variables in stored order, so expected strings depend on that order. A secret without
// a value shows up as TOKEN(secret)= with nothing after the sign.
std::string variables(const QEProject& project)
{
    std::string s;
    for (const auto& environment : project.environments())
        for (const auto& v : environment->variables())
            s += (s.empty() ? "" : " ") + v->name() + (v->isSecret() ? "(secret)" : "") + "=" + v->value();
    return s;
}

// An empty list gives an empty string, which is how a test can ask for no notes at all.
std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& line : lines)
        s += line + "\n";
    return s;
}

}  // namespace

TEST(CurlImport, OptionsBecomeWhatTheApiHolds)
{
    AppContext ctx;
    const struct {
        const char* command;
        // Compared in full, so an extra parameter or header fails the row. When data is left out
        // because it comes from a file, the method has to be stated: -d @body.json gives
        // method=POST, whereas -d a=1 leaves it empty.
        const char* api;
        // Undecodable escapes show the difference: %ff in a query is kept and noted, while in -d
        // 'a=%ff' the whole text becomes a raw body and no note is expected.
        const char* leftOut;  // a part of the notes; "" for none at all
    } cases[] = {
        // The address: base URL, path, decoded query; no scheme is http as for curl.
        {"curl 'https://h.org/a/b?x=1&y=two%20words+too'",
         "method= url=${PROJECT_BASEURL}/a/b get:x=1 get:y=two words too", ""},
        {"curl h.org:8080/items", "method= url=${PROJECT_BASEURL}/items", ""},
        // Data: a form of pairs, JSON by its text or its type, other text raw with curl's type.
        {"curl -d a=1 -d 'b=x%20y' https://h.org/f", "method= url=${PROJECT_BASEURL}/f post:a=1 post:b=x y", ""},
        {"curl -XPOST -H 'Content-Type: application/json' --data '{\"a\":1}' https://h.org/i",
         "method=POST url=${PROJECT_BASEURL}/i raw(application/json):{\"a\":1}", ""},
        {"curl --data-raw '[1,2]' https://h.org/i", "method= url=${PROJECT_BASEURL}/i raw(application/json):[1,2]", ""},
        {"curl --data-binary 'hello' https://h.org/t",
         "method= url=${PROJECT_BASEURL}/t raw(application/x-www-form-urlencoded):hello", ""},
        {"curl -H 'content-type: text/csv' -d 'a=1' https://h.org/t",
         "method= url=${PROJECT_BASEURL}/t raw(text/csv):a=1", ""},
        {"curl --json '{\"a\":1}' https://h.org/j",
         "method= url=${PROJECT_BASEURL}/j raw(application/json):{\"a\":1} [Accept: application/json]", ""},
        {"curl --data-urlencode 'q=a b&c' --data-urlencode '=x y' -G https://h.org/s?p=1",
         "method= url=${PROJECT_BASEURL}/s get:p=1 get:q=a b&c get:x y=", ""},
        {"curl -X patch --data-binary @body.json https://h.org/z", "method=PATCH url=${PROJECT_BASEURL}/z",
         "reads a file"},
        {"curl -d @body.json https://h.org/z", "method=POST url=${PROJECT_BASEURL}/z", "reads a file"},
        {"curl --url=https://h.org/u --request=PUT -d ''", "method=PUT url=${PROJECT_BASEURL}/u", ""},
        {"curl -X PUT -H 'Content-Type:' --data-raw '' https://h.org/e", "method=PUT url=${PROJECT_BASEURL}/e nobody",
         ""},
        {"curl -I https://h.org/", "method=HEAD url=${PROJECT_BASEURL}/", ""},
        {"curl -X PROPFIND https://h.org/d", "method=PROPFIND url=${PROJECT_BASEURL}/d", "a run refuses it"},
        // Multipart: values and files by their path, never read.
        {"curl -F name=Ann -F 'pic=@/tmp/p.png' --form-string 'note=@not a file' https://h.org/up",
         "method= url=${PROJECT_BASEURL}/up post:name=Ann post:pic=@/tmp/p.png post:note=@not a file", ""},
        {"curl -F 'doc=@a.txt;type=text/x-special' https://h.org/up",
         "method= url=${PROJECT_BASEURL}/up post:doc=@a.txt", ";type=text/x-special"},
        {"curl -F a=1 https://h.org/up", "method= url=${PROJECT_BASEURL}/up post:a=1", "URL-encoded"},
        {"curl -F 'a=<notes.txt' https://h.org/up", "method=POST url=${PROJECT_BASEURL}/up", "reads a file"},
        // Headers of their own options; what a run sends anyway is not repeated.
        {"curl -sSLk -A 'agent/1' -e https://ref.org -b 'sid=1; t=2' --compressed https://h.org/p",
         "method= url=${PROJECT_BASEURL}/p [User-Agent: agent/1] [Referer: https://ref.org] [Cookie: sid=1; t=2]",
         "a run always checks the server's certificate"},
        {"curl -H 'Accept-Encoding: gzip, deflate' -H 'Expect:' -H 'X-A:  spaced  ' https://h.org/",
         "method= url=${PROJECT_BASEURL}/ [X-A: spaced  ]", ""},
        {"curl -b cookies.txt https://h.org/", "method= url=${PROJECT_BASEURL}/", "reads cookies from a file"},
        {"curl -H 'X-Only;' https://h.org/", "method= url=${PROJECT_BASEURL}/", "an Api's header has a value"},
        // Authentication: a reference stays one; a secret in the clear goes into a variable.
        {"curl -u \"alice:$PASS\" https://h.org/", "method= url=${PROJECT_BASEURL}/ basic:alice:${PASS}",
         "PASS has no value yet"},
        {"curl -H 'Authorization: Bearer abc123' https://h.org/me", "method= url=${PROJECT_BASEURL}/me bearer:${TOKEN}",
         ""},
        {"curl --oauth2-bearer \"${API_TOKEN}\" https://h.org/me",
         "method= url=${PROJECT_BASEURL}/me bearer:${API_TOKEN}", "API_TOKEN has no value yet"},
        {"curl https://bob:pw@h.org/me", "method= url=${PROJECT_BASEURL}/me basic:bob:${PASSWORD}", ""},
        // Escapes that decode to no UTF-8 text stay as written.
        {"curl 'https://b%bay:pw@h.org/a%ff?k%fe=v%e9'",
         "method= url=${PROJECT_BASEURL}/a%ff get:k%fe=v%e9 basic:b%bay:${PASSWORD}", "kept as written"},
        {"curl -G -d 'q=%ff' https://h.org/s", "method= url=${PROJECT_BASEURL}/s get:q=%ff", "kept as written"},
        {"curl -d 'a=%ff' https://h.org/f",
         "method= url=${PROJECT_BASEURL}/f raw(application/x-www-form-urlencoded):a=%ff", ""},
        {"curl -H 'Authorization: Token x' https://h.org/me",
         "method= url=${PROJECT_BASEURL}/me [Authorization: Token x]", ""},
        // The shell's quoting.
        {"curl $'https://h.org/a\\x41\\'' -H $'X-A: 1\\t2'", "method= url=${PROJECT_BASEURL}/aA' [X-A: 1\t2]", ""},
        {"curl \\\n  --request DELETE \\\n  \"https://h.org/x/\\$y\"", "method=DELETE url=${PROJECT_BASEURL}/x/$y", ""},
        {"curl -H \"X-Q: say \\\"hi\\\" \\\\ 'o'\" https://h.org/",
         "method= url=${PROJECT_BASEURL}/ [X-Q: say \"hi\" \\ 'o']", ""},
        {"curl https://h.org/a\\ b", "method= url=${PROJECT_BASEURL}/a b", ""},
        {"curl https://h.org/r > out.json 2>&1 </dev/null", "method= url=${PROJECT_BASEURL}/r", ""},
        // Unknown options are noted; the address is the word that is one.
        {"curl --frobnicate 3 https://h.org/k", "method= url=${PROJECT_BASEURL}/k", "--frobnicate"},
        {"curl '' h.org/k", "method= url=${PROJECT_BASEURL}/k", ""},
        {"curl -Z https://h.org/k", "method= url=${PROJECT_BASEURL}/k", "-Z"},
        {"curl --max-time 5 https://h.org/k", "method= url=${PROJECT_BASEURL}/k", "--max-time 5"},
        {"curl \"$BASE/users\"", "method= url=${BASE}/users", "BASE has no value yet"},
    };
    for (const auto& c : cases) {
        // Names the command in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.command);
        const ImportResult result = importCurl(c.command, {});
        ASSERT_TRUE(result.ok()) << result.error->describe("");
        ASSERT_EQ(result.outcome->projects.size(), 1u);
        const QEProject& project = *result.outcome->projects.front();
        ASSERT_EQ(project.apis()->allChildren().size(), 1u);
        EXPECT_EQ(summary(*project.apis()->allChildren().front()), c.api);
        const std::string notes = joined(result.outcome->leftOut);
        // The string_view compares characters; two const char pointers would compare addresses.
        // The empty case needs its own branch because find("") succeeds on any text and would
        // accept unexpected notes.
        if (std::string_view(c.leftOut).empty())
            EXPECT_EQ(notes, "");
        else
            EXPECT_NE(notes.find(c.leftOut), std::string::npos) << notes;
    }
}

TEST(CurlImport, ProjectsAndVariablesComeFromTheCommands)
{
    AppContext ctx;
    const std::string text =
        "# Set TOKEN to the bearer token first: the command takes it from the environment.\n"
        "curl -H 'Authorization: Bearer '\"${TOKEN}\" https://api.shop.example:8443/v1/users\n"
        "curl -u bob:s3cret -H \"X-Tenant: $TENANT\" https://other.example/v1/users; echo done\n"
        "curl -H 'Authorization: Bearer lit' -H 'X-Again: Bearer lit' https://api.shop.example:8443/v1/orders | jq .\n";
    const ImportResult result = importCurl(text, {});
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.outcome->projects.size(), 1u);
    const QEProject& project = *result.outcome->projects.front();
    // Named after the first command's host; a command on another origin keeps its own address.
    EXPECT_EQ(project.name(), "api.shop.example");
    // The port belongs to the origin, so it stays in the base URL.
    EXPECT_EQ(project.baseUrl(), "https://api.shop.example:8443");
    const auto& apis = project.apis()->allChildren();
    ASSERT_EQ(apis.size(), 3u);
    EXPECT_EQ(summary(*apis[0]), "method= url=${PROJECT_BASEURL}/v1/users bearer:${TOKEN}");
    // Both addresses end in users, and the second Api gets a suffix to keep the names apart.
    EXPECT_EQ(apis[1]->name(), "users_1");
    EXPECT_EQ(summary(*apis[1]),
              "method= url=https://other.example/v1/users basic:bob:${PASSWORD} [X-Tenant: ${TENANT}]");
    // TOKEN is already taken by the reference in the first command, so the literal lit goes into
    // TOKEN_1. Only the Authorization header is turned into authentication; X-Again has the same
    // text and stays an ordinary header.
    EXPECT_EQ(summary(*apis[2]), "method= url=${PROJECT_BASEURL}/v1/orders bearer:${TOKEN_1} [X-Again: Bearer lit]");
    // Secrets given in the clear are secret variables (never written into the file); those the
    // commands take from their shell have no value yet, and other variables without one are not
    // defined, so that a run refuses to send them empty.
    EXPECT_EQ(variables(project), "PASSWORD(secret)=s3cret TOKEN(secret)= TOKEN_1(secret)=lit");
    // The new environment is also the selected one, so its variables are the ones in effect.
    ASSERT_TRUE(project.selectedEnvironment());
    EXPECT_EQ(project.selectedEnvironment()->name(), "Imported");
    const std::string notes = joined(result.outcome->leftOut);
    EXPECT_NE(notes.find("line 3: The command echo is not curl"), std::string::npos) << notes;
    EXPECT_NE(notes.find("line 4: The command jq is not curl"), std::string::npos) << notes;
    // The names come in alphabetical order, not in order of use: TOKEN appears a line before
    // TENANT.
    EXPECT_NE(notes.find("TENANT, TOKEN have no value yet"), std::string::npos) << notes;

    // A source's name names the project.
    ImportOptions named;
    // The directory and the .sh ending are dropped, and the name wins over the host h.org.
    named.sourceName = "/tmp/requests/login.sh";
    EXPECT_EQ(importCurl("curl https://h.org/", named).outcome->projects.front()->name(), "login");
}

// A refused text gives an error with a line and a message, and no outcome is looked at.
TEST(CurlImport, RefusesWhatIsNoCommandWithTheLine)
{
    AppContext ctx;
    const struct {
        // Text that is not UTF-8 is refused both as a raw byte in the command and as the escape
        // \xff inside $'...', which yields that byte only after the quoting is resolved.
        const char* text;
        // Counted from 1 at the place where the trouble begins: an unclosed quote is reported at
        // its opening, so the second row gives 2 although the text runs on. It is 0 when the text
        // has no command at all, as with an empty text or a comment alone.
        std::size_t line;
        const char* message;
    } cases[] = {
        {"curl 'https://h.org/", 1, "single quote that is never closed"},
        {"curl \\\n  -H \"X: 1\n\n", 2, "double quote that is never closed"},
        {"curl https://h.org/\ncurl \\\n  $'abc", 3, "$'...' quote that is never closed"},
        {"curl -s", 1, "has no address"},
        {"curl ''", 1, "has no address"},
        {"curl https://h.org/\ncurl -d \xff https://h.org/", 2, "not UTF-8"},
        {"curl \\\n -d $'\\xff' https://h.org/", 2, "not UTF-8"},
        {"echo curl https://h.org/", 1, "no curl command"},
        {"", 0, "no curl command"},
        {"# curl https://h.org/", 0, "no curl command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ImportResult result = importCurl(c.text, {});
        // Must be fatal, because the next lines dereference the error.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->line, c.line);
        EXPECT_NE(result.error->message.find(c.message), std::string::npos) << result.error->message;
    }
}

// The system's own cURL text, imported again, describes the same request: the command printed
// for the imported Api is the command it was imported from.
TEST(CurlImport, TheSystemsOwnCommandsComeBackAsTheSameRequest)
{
    AppContext ctx;
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setBaseUrl("https://api.shop.example");
    // Adds an Api that shares the project's base URL by reference. An empty method leaves the
    // choice to the content of the request.
    auto make = [&](const std::string& name, const std::string& method) {
        auto api = std::make_shared<QEApi>();
        api->setName(name);
        api->setUrl("${PROJECT_BASEURL}");
        api->setPath("/v1/" + name);
        // A plain pointer: the project is held by the shared_ptr above, which has to live as long
        // as its Apis are used.
        api->setProject(project.get());
        api->assignValue("requestMethod", method);
        project->apis()->allChildren().push_back(api);
        return api;
    };
    // Fills the selected group. A non-empty file turns the parameter into a file upload whose path
    // is in the filename, and the value stays as given, empty for the photo below.
    auto param = [](QEApi& api, const std::string& key, const std::string& value, bool isPost,
                    const std::string& file = {}) {
        auto p = QEParam::makeUnnamed(isPost);
        p->setName(key);
        p->setParamKey(key);
        p->setParamValue(value);
        if (!file.empty()) {
            p->setParamType("File");
            p->setFilename(file);
        }
        api.selectedParamGroup()->appendParam(p, isPost);
    };
    auto header = [](QEApi& api, const std::string& name, const std::string& value) {
        auto h = std::make_shared<QEApiHeader>();
        h->setHeaderKey(name);
        h->setHeaderValue(value);
        api.insertApiHeaders({h});
    };

    auto search = make("search", "");
    // The literal %20 is the hard part: it must travel as %2520, or it would come back as a space.
    // The plus sign and the ampersand have a meaning in a query as well and need escaping too.
    param(*search, "q", "it's \"quoted\" & spaced = 1+1 %20", false);
    param(*search, "page", "2", false);
    auto update = make("update", "PUT");
    update->selectedParamGroup()->assignValue("bodyKind", "raw");
    update->selectedParamGroup()->assignValue("bodyContentType", "application/json");
    update->selectedParamGroup()->assignValue("bodyText", "{\"name\": \"Zürich\", \"n\": [1, 2]}");
    update->assignValue("authType", "bearer");
    // A reference, not a secret in the clear, so it has to return as ${TOKEN} and not as a new
    // variable.
    update->assignValue("authToken", "${TOKEN}");
    auto form = make("form", "POST");
    param(*form, "a", "1", true);
    param(*form, "b", "x y&z=ü", true);
    auto upload = make("upload", "");
    // The shell would run $(photo) if it were printed unquoted or in double quotes, so the text
    // has to come back literally. The path on the next line contains quotes and a space, and the
    // test creates no such file.
    param(*upload, "caption", "my $(photo)", true);
    param(*upload, "photo", "", true, "/tmp/my \"photo\".png");
    auto login = make("login", "");
    login->assignValue("authType", "basic");
    login->assignValue("authUser", "alice");
    login->assignValue("authPassword", "${PASSWORD}");
    auto headers = make("headers", "DELETE");
    // Both kinds of quote, backticks and a dollar sign: none may be acted on by the shell, and
    // $HOME must not turn into a variable reference.
    header(*headers, "X-Quote", "it's \"q\" `x` $HOME");
    header(*headers, "Accept", "application/json");
    auto text = make("text", "POST");
    text->selectedParamGroup()->assignValue("bodyKind", "raw");
    // No content type is given here, unlike in update above. The line feed and the tab must
    // survive the quoting.
    text->selectedParamGroup()->assignValue("bodyText", "line 1\nline 2\t'x'");
    auto empty = make("empty", "PATCH");
    // States that there is no body, which the printed command has to convey for PATCH; a form
    // without fields is a different setting.
    empty->selectedParamGroup()->assignValue("bodyKind", "none");

    for (const auto& api : project->apis()->allChildren()) {
        SCOPED_TRACE(api->name());
        const CurlCommandResult original = curlCommandFor(*api);
        ASSERT_TRUE(original.command) << original.error;
        // Works from the printed text alone, into a new project that shares nothing with the first
        // one.
        const ImportResult imported = importCurl(*original.command, {});
        ASSERT_TRUE(imported.ok()) << imported.error->describe("");
        // Other notes are allowed: ${TOKEN} and ${PASSWORD} have no value in the command, which
        // the importer reports. Only something left out would mean a changed request.
        EXPECT_EQ(joined(imported.outcome->leftOut).find("left out"), std::string::npos)
            << joined(imported.outcome->leftOut);
        const QEProject& again = *imported.outcome->projects.front();
        EXPECT_EQ(again.baseUrl(), project->baseUrl());
        const auto& apis = again.apis()->allChildren();
        ASSERT_EQ(apis.size(), 1u);
        const CurlCommandResult back = curlCommandFor(*apis.front());
        ASSERT_TRUE(back.command) << back.error;
        // Comparing commands instead of Apis ignores details such as the Api's name, which is not
        // part of a request.
        EXPECT_EQ(*back.command, *original.command);
    }
}

// What the reference markers of a secret stand for never comes from a value: a command that
// brings them in gets them back quoted, so no shell reads an expansion (and runs what it holds).
TEST(CurlImport, MarkersInAValueStayQuotedInTheCommand)
{
    AppContext ctx;
    // The C++ literal keeps \x01 and \x02 as escapes for the importer, which decodes them inside
    // $'...' into the bytes 1 and 2. One pair is in a header and one in the user name, so two ways
    // into the printed command are covered.
    const ImportResult imported =
        importCurl("curl -H $'X-Trap: \\x01x:-$(touch PWNED)\\x02' -u $'\\x01u-`id`\\x02:pw' https://h.org/", {});
    ASSERT_TRUE(imported.ok());
    const CurlCommandResult printed =
        curlCommandFor(*imported.outcome->projects.front()->apis()->allChildren().front());
    ASSERT_TRUE(printed.command) << printed.error;
    // In the output the bytes themselves are back, within single quotes, where the shell takes
    // $(touch PWNED) as plain text.
    EXPECT_NE(printed.command->find("--header 'X-Trap: \x01x:-$(touch PWNED)\x02'"), std::string::npos)
        << *printed.command;
    // These are the forms that would appear if the bytes had been taken for markers: x:-$(touch
    // PWNED) would become an expansion with a default, and the shell would run the command in it.
    EXPECT_EQ(printed.command->find("${x:-"), std::string::npos) << *printed.command;
    EXPECT_EQ(printed.command->find("${u-"), std::string::npos) << *printed.command;
}
