/*
 * Follows an Api's settings from the model to the wire. A test sets string-keyed values on a
 * project, an Api or its selected parameter group, runs the Api through the context's run loop,
 * and compares the status, the log and what the test server recorded with what buildApiRequest and
 * curlCommandFor make of the same Api. A request that cannot be built properly has to fail with a
 * message in the log and never reach the server, which the request counts confirm. The last test
 * follows secret values through undo, saving, reloading, logs, cURL text and exported sources.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "../export/ExportFixtures.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "export/QEExportEngine.h"
#include "json/JsonTextCheck.h"
#include "json/JsonWriter.h"
#include "model/DictRead.h"
#include "model/QEProject.h"
#include "model/Variables.h"
#include "network/ApiRequest.h"
#include "network/ApiRun.h"
#include "network/CurlCommand.h"
#include "network/QENetworkManager.h"
#include "runtime/AppContext.h"
#include "secrets/SecretStore.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using namespace std::chrono_literals;
using vantor::test::ReceivedRequest;
using vantor::test::TempDir;
using vantor::test::TestHttpServer;

// An Api's method, body and authentication as they arrive at a server: sent by a run, and sent
// by curl running the command "Copy as cURL" gives, with the secret only in curl's environment.

namespace {

// The +, / and = would change under percent encoding, so the header comparison notices a token
// that was encoded on its way.
constexpr const char* kToken = "s3cr3t-T0ken/+=";
// The body must arrive byte for byte: the line breaks, the two-byte ü and the 2.50 would show
// whether something parsed it and wrote it anew.
const std::string kJsonBody = "{\n  \"name\": \"Zürich\",\n  \"tags\": [1, 2.50, true, null]\n}";
// Holds both kinds of quotes and an ampersand, which the cURL command has to carry through the
// shell unchanged.
const std::string kXmlBody = "<?xml version=\"1.0\"?>\n<order id=\"7\">it's &amp; more</order>";

struct Fixture {
    TestHttpServer server;
    AppContext context;
    TempDir dir;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();

    Fixture()
    {
        context.log().setSink([](std::string_view) {});
        project->setName("P");
        std::string base = server.url("/");
        // Drops the trailing slash, because the Api URLs put their own after ${PROJECT_BASEURL};
        // otherwise the path would become //echo.
        base.pop_back();
        project->setBaseUrl(base);
    }

    // The Api is inserted into the project, which is where its base URL and any inherited
    // authentication come from.
    std::shared_ptr<QEApi> api(const std::string& name)
    {
        auto a = std::make_shared<QEApi>();
        a->setName(name);
        a->setUrl("${PROJECT_BASEURL}/echo");
        project->insertApis({a});
        return a;
    }

    // Adds one post parameter to the selected group: a text value, or a file parameter when a path
    // is given.
    static void post(QEApi& a, const std::string& key, const std::string& value, const std::string& file = {})
    {
        auto group = a.selectedParamGroup();
        auto p = group->defaultPostParam();
        p->setParamKey(key);
        if (file.empty()) {
            p->setParamValue(value);
        } else {
            p->setParamType("File");
            p->setFilename(file);
        }
        group->insertParams({p}, true);
    }

    // Tells whether the run ended within the time limit, not whether it succeeded. A refused
    // request ends too, as kFailed, so callers check the status themselves.
    bool run(const std::shared_ptr<QEApi>& a)
    {
        EXPECT_TRUE(ApiRun::of(*a).start());
        return context.runLoop()->runUntil([&] { return a->status() != QEApi::kRunning; }, 20s);
    }
};

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // An empty text is found at each position, so the loop below would never end.
    if (what.empty())
        return;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Without the multipart boundary (random per request) and what the server adds about the
// connection.
ReceivedRequest normalized(ReceivedRequest r)
{
    std::erase_if(r.headers, [](const auto& h) {
        return h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
               h.first == "LOCAL_PORT";
    });
    // Taken by value before the headers are rewritten below, since the boundary has to be read
    // from the original text.
    const std::string type = r.header("Content-Type");
    const std::size_t at = type.find("boundary=");
    if (at != std::string::npos) {
        // "boundary=" has 9 characters. From "multipart/form-data; boundary=abc" this takes abc,
        // that is, everything up to the end of the header.
        const std::string boundary = type.substr(at + 9);
        replaceAll(r.body, boundary, "BOUNDARY");
        // The boundary stands in Content-Type as well as in the body. Other headers stay as
        // received and have to match on their own.
        for (auto& [name, value] : r.headers)
            replaceAll(value, boundary, "BOUNDARY");
    }
    return r;
}

// Form and Multipart are no settings of their own: the test below only adds parameters for them,
// and a file among these makes the body multipart. None, Json and Xml are chosen through bodyKind.
enum class Body { None, Form, Multipart, Json, Xml };

const char* bodyName(Body b)
{
    switch (b) {
        case Body::None:
            return "none";
        case Body::Form:
            return "form";
        case Body::Multipart:
            return "multipart";
        case Body::Json:
            return "json";
        case Body::Xml:
            return "xml";
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new kind is not handled.
    return "?";
}

}  // namespace

// Eight methods with five bodies give 40 rows. Each row sends the same Api twice, first by a run
// and then by curl, and expects the server to see the same request both times.
TEST(RequestMethods, EveryMethodWithEveryBodyArrivesAsARunAndCurlSendIt)
{
    Fixture f;
    const std::string upload = f.dir.file("photo.png");
    test::writeFile(upload, "PNGDATA");
    // The project authenticates every Api with a bearer token kept in the secret store.
    f.project->setValue("bearer", "authType");
    // The value comes first and the key second, here and in each setValue call below.
    f.project->setValue(kToken, "authToken");

    // The empty text stands for the automatic method, which becomes GET without a body and POST
    // with one.
    const std::vector<std::string> methods = {"", "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
    const std::vector<Body> bodies = {Body::None, Body::Form, Body::Multipart, Body::Json, Body::Xml};
    for (const std::string& method : methods) {
        for (Body body : bodies) {
            const std::string name = (method.empty() ? std::string("AUTO") : method) + "_" + bodyName(body);
            SCOPED_TRACE(name);
            auto a = f.api(name);
            a->setValue(method, "requestMethod");
            auto group = a->selectedParamGroup();
            switch (body) {
                case Body::None:
                    // The group does have a parameter, so this row shows that bodyKind "none"
                    // keeps it from being sent and from turning the automatic method into POST.
                    Fixture::post(*a, "ignored", "x");
                    group->setValue("none", "bodyKind");
                    break;
                case Body::Form:
                    // The ü, the space and the & each need encoding in a form body; an & sent as
                    // it is would split the value in two.
                    Fixture::post(*a, "name", "Zürich & co");
                    Fixture::post(*a, "n", "1");
                    break;
                case Body::Multipart:
                    Fixture::post(*a, "caption", "hi there");
                    Fixture::post(*a, "photo", "", upload);
                    break;
                case Body::Json:
                case Body::Xml:
                    // A raw body takes three values: its kind, the content type to announce and
                    // the text to send.
                    group->setValue("raw", "bodyKind");
                    group->setValue(body == Body::Json ? "application/json" : "application/xml", "bodyContentType");
                    group->setValue(body == Body::Json ? kJsonBody : kXmlBody, "bodyText");
                    break;
            }

            const std::string expectedMethod =
                !method.empty() ? method : (body == Body::None ? std::string("GET") : std::string("POST"));
            // The test server reads no body of a GET or an OPTIONS, and what it leaves unread
            // would spoil the next request on a kept connection: such a row has a server of its own.
            const bool bodyUnread = body != Body::None && (expectedMethod == "GET" || expectedMethod == "OPTIONS");
            std::optional<TestHttpServer> own;
            if (bodyUnread)
                own.emplace();
            // A server made for this row lives in the optional and ends with the row; otherwise
            // the shared one is used.
            TestHttpServer& server = own ? *own : f.server;
            // The shared server still holds the requests of earlier rows, and the checks below
            // count from zero.
            server.clearRequests();
            std::string base = server.url("/");
            base.pop_back();
            // Set anew in each row, since the row before may have pointed the project at a server
            // that no longer exists.
            f.project->setBaseUrl(base);
            // The run goes first, so requests[0] is the run's and requests[1] is curl's.
            ASSERT_TRUE(f.run(a));
            ASSERT_EQ(a->status(), QEApi::kSucceeded) << a->log().plainText();

            const CurlCommandResult curl = curlCommandFor(*a);
            ASSERT_TRUE(curl.command) << curl.error;
            const std::string& command = *curl.command;
            // The command may name the variable TOKEN but not contain its value, since the text is
            // meant to be copied.
            EXPECT_EQ(command.find(kToken), std::string::npos) << command;
            EXPECT_NE(command.find("# Set TOKEN to the bearer token"), std::string::npos) << command;
            // The token reaches curl through the environment only. The extra options are appended
            // to the command's last line, so the command has to end with the curl call itself and
            // not with a comment.
            const auto shell = test::runCommand("cd " + test::shellQuote(f.dir.path().string()) +
                                                " && export TOKEN=" + test::shellQuote(kToken) + "\n" + command +
                                                " --silent --show-error --output /dev/null");
            ASSERT_EQ(shell.status, 0) << shell.output << command;

            const auto requests = server.requests();
            // Exactly one request from each side; a repeated one would shift the indexes below.
            ASSERT_EQ(requests.size(), 2u);
            const ReceivedRequest byRun = normalized(requests[0]);
            const ReceivedRequest byCurl = normalized(requests[1]);
            EXPECT_EQ(byRun.method, expectedMethod);
            EXPECT_EQ(byCurl.method, byRun.method);
            EXPECT_EQ(byCurl.target, byRun.target);
            // The whole header lists are compared, so the command also has to account for headers
            // that curl would add by itself, such as Accept and User-Agent.
            EXPECT_EQ(byCurl.headers, byRun.headers) << command;
            EXPECT_EQ(byRun.header("Authorization"), std::string("Bearer ") + kToken);

            const std::string type = byRun.header("Content-Type");
            if (!bodyUnread) {
                EXPECT_EQ(byCurl.body, byRun.body);
            }
            // HEAD belongs here whatever the body: HEAD_json has to arrive without content and
            // without a content type.
            if (expectedMethod == "HEAD" || body == Body::None) {
                EXPECT_EQ(byRun.body, "");
                EXPECT_EQ(type, "");
                // POST, PUT and PATCH say that they carry nothing.
                const bool saysEmpty = expectedMethod == "POST" || expectedMethod == "PUT" || expectedMethod == "PATCH";
                // POST_none gives "0", while GET_none, DELETE_none and each HEAD row give no
                // length at all.
                EXPECT_EQ(byRun.header("Content-Length"), saysEmpty ? "0" : "");
            } else if (bodyUnread) {
                // Its type and length say that the body was sent.
                const char* expectedType = body == Body::Form        ? "application/x-www-form-urlencoded"
                                           : body == Body::Multipart ? "multipart/form-data"
                                           : body == Body::Json      ? "application/json"
                                                                     : "application/xml";
                // Compared as a prefix, because a charset or a boundary may follow the type.
                EXPECT_EQ(type.rfind(expectedType, 0), 0u) << type;
                if (body == Body::Json || body == Body::Xml) {
                    // The length counts bytes, not characters: the ü in the JSON body counts as
                    // two.
                    EXPECT_EQ(byRun.header("Content-Length"),
                              std::to_string((body == Body::Json ? kJsonBody : kXmlBody).size()));
                } else {
                    // No exact length is expected for an encoded form or a multipart body here,
                    // only that one was announced.
                    EXPECT_NE(byRun.header("Content-Length"), "");
                }
            } else if (body == Body::Form) {
                EXPECT_EQ(type, "application/x-www-form-urlencoded; charset=utf-8");
                // The ü becomes its two UTF-8 bytes C3 BC, the space %20 rather than a plus sign,
                // and the & %26. The parameters keep the order in which they were added.
                EXPECT_EQ(byRun.body, "name=Z%C3%BCrich%20%26%20co&n=1");
            } else if (body == Body::Multipart) {
                // Uses the recorded request rather than the normalized copy, so the body is split
                // at the boundary it was really sent with.
                const auto parts = test::parseMultipart(requests[0].body, requests[0].header("Content-Type"));
                ASSERT_EQ(parts.size(), 2u) << requests[0].body;
                EXPECT_EQ(parts[0].data, "hi there");
                EXPECT_EQ(parts[1].data, "PNGDATA");
            } else {
                EXPECT_EQ(type, body == Body::Json ? "application/json" : "application/xml");
                EXPECT_EQ(byRun.body, body == Body::Json ? kJsonBody : kXmlBody);
            }
            // What the preview notes: a body left out of HEAD, a body on GET or DELETE.
            const ApiRequest built = buildApiRequest(*a);
            const bool hasBody = body != Body::None;
            // Comparing two truth values checks both directions: the note appears for HEAD with a
            // body, and in no other row.
            EXPECT_EQ(expectedMethod == "HEAD" && hasBody,
                      std::any_of(built.notes.begin(), built.notes.end(),
                                  [](const std::string& n) { return n.rfind("HEAD takes no body", 0) == 0; }));
            // The automatic method gets no such note, since with a body it becomes POST. OPTIONS
            // with a body gets none either.
            EXPECT_EQ((method == "GET" || method == "DELETE") && hasBody,
                      std::any_of(built.notes.begin(), built.notes.end(), [](const std::string& n) {
                          return n.find("request with a body") != std::string::npos;
                      }));
        }
    }
}

// Four Apis in one project show the order of precedence: an authType of the Api's own, even
// "none", replaces the project's, and only an Api without one inherits it.
TEST(RequestMethods, AuthenticationKindsAndWhereTheyComeFrom)
{
    Fixture f;
    f.project->setValue("basic", "authType");
    f.project->setValue("alice", "authUser");
    // The colon is deliberate: Basic joins user and password with a colon and the first one
    // separates them, so alice:pa:ss is still unambiguous.
    f.project->setValue("pa:ss", "authPassword");

    // Inherited from the project.
    auto inherits = f.api("inherits");
    // Its own API key, in the query, from a variable of its own.
    auto keyed = f.api("keyed");
    keyed->setValue("apikey", "authType");
    keyed->setValue("api_key", "authKeyName");
    keyed->setValue("query", "authKeyPlacement");
    keyed->setValue("${MY_KEY}", "authKeyValue");
    // An API key header with the default variable API_KEY; none given.
    auto header = f.api("header");
    header->setValue("apikey", "authType");
    header->setValue("X-Api-Key", "authKeyName");
    // None at all, although the project has one.
    auto none = f.api("none");
    none->setValue("none", "authType");

    // Only MY_KEY gets a value. Its & and space have to be percent-encoded in the query, as the
    // target k%26y%201 below shows.
    f.context.service<RequestVariables>().values = {{"MY_KEY", "k&y 1"}};
    ASSERT_TRUE(f.run(inherits));
    ASSERT_TRUE(f.run(keyed));
    // True although nothing is sent: the refused run still ends, and its status is checked further
    // down.
    ASSERT_TRUE(f.run(header));
    ASSERT_TRUE(f.run(none));
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 3u);  // the header Api is refused: API_KEY has no value
    EXPECT_EQ(requests[0].header("Authorization"), "Basic YWxpY2U6cGE6c3M=");
    EXPECT_EQ(requests[1].target, "/echo?api_key=k%26y%201");
    // The key in the query replaces the project's Basic header instead of joining it.
    EXPECT_EQ(requests[1].header("Authorization"), "");
    EXPECT_EQ(requests[2].header("Authorization"), "");
    EXPECT_EQ(header->status(), QEApi::kFailed);
    EXPECT_NE(header->log().plainText().find("The API key refers to the variable API_KEY, which has no value."),
              std::string::npos)
        << header->log().plainText();

    // An authentication from a later version is kept as written, and refused by name.
    auto later = f.api("later");
    later->setValue("oauth2", "authType");
    EXPECT_EQ(buildApiRequest(*later).refusal.value_or(""),
              "The Api's authentication \"oauth2\" is not one this version knows.");
    // Read from a dictionary and written back, the unknown kind must survive, so that opening and
    // saving a workspace does not lose it.
    EXPECT_EQ(textOf(*QEApi::fromDict(later->toDict())->toDict().find("authType")), "oauth2");

    // The preview's text hides the secrets it shows.
    const ApiRequest built = buildApiRequest(*inherits);
    // The header holds the password only in its Base64 form, so secretTexts has to cover that
    // encoded text and not just "pa:ss". The scheme stays readable.
    EXPECT_EQ(maskSecrets(built.request.header("Authorization").value_or(""), built.secretTexts),
              "Basic " + std::string(kMaskedSecret));
    // The description gives the user in plain text but names only the variable that stands for the
    // password.
    EXPECT_EQ(built.authDescription, "Basic, user alice, password (PASSWORD)");

    // curl gets the user and a reference to the password, never the password.
    const auto curl = curlCommandFor(*inherits);
    ASSERT_TRUE(curl.command);
    // In double quotes the shell puts in the variable when the command is run, and a value with
    // spaces stays one argument.
    EXPECT_NE(curl.command->find("--user alice:\"${PASSWORD}\""), std::string::npos) << *curl.command;
    EXPECT_EQ(curl.command->find("pa:ss"), std::string::npos);
    const auto keyedCurl = curlCommandFor(*keyed);
    ASSERT_TRUE(keyedCurl.command);
    // The single quote ends the quoted URL just before the variable, since the shell expands
    // nothing inside single quotes.
    EXPECT_NE(keyedCurl.command->find("api_key='\"${MY_KEY}\""), std::string::npos) << *keyedCurl.command;
}

TEST(RequestMethods, TheMethodIsAnUndoableValueAndAnUnknownOneIsKeptButNotSent)
{
    Fixture f;
    auto a = f.api("a");
    EXPECT_EQ(a->requestMethod(), RequestMethod::Automatic);
    // Closes the event's group first, so the group opened next holds nothing but the method change
    // and one undo takes back just that.
    f.context.undoManager().endEventGroup();
    f.context.undoManager().beginUndoGrouping();
    a->setValue("PATCH", "requestMethod");
    f.context.undoManager().endUndoGrouping();
    EXPECT_EQ(a->requestMethod(), RequestMethod::Patch);
    f.context.undoManager().undo();
    // Undo brings back the empty text, which is how the automatic method is stored.
    EXPECT_EQ(a->requestMethodText(), "");

    // A file from elsewhere with a method this version does not know.
    JsonValue dict = a->toDict();
    EXPECT_EQ(dict.find("requestMethod"), nullptr);  // Automatic writes nothing
    dict.set("requestMethod", "PROPFIND");
    auto loaded = QEApi::fromDict(dict);
    // The enum only says Unknown; the text is kept beside it, so the next save writes PROPFIND
    // again.
    EXPECT_EQ(loaded->requestMethod(), RequestMethod::Unknown);
    ASSERT_NE(loaded->toDict().find("requestMethod"), nullptr);
    EXPECT_EQ(textOf(*loaded->toDict().find("requestMethod")), "PROPFIND");
    // Inserted into the project so that its URL resolves and the method is the one reason left for
    // the failure.
    f.project->insertApis({loaded});
    loaded->setName("loaded");
    ASSERT_TRUE(f.run(loaded));
    EXPECT_EQ(loaded->status(), QEApi::kFailed);
    EXPECT_NE(loaded->log().plainText().find("The request method \"PROPFIND\" is not one of"), std::string::npos)
        << loaded->log().plainText();
    // The cURL command is refused as well, so no text is handed out for a request the run would
    // not send.
    EXPECT_FALSE(curlCommandFor(*loaded).command);
    EXPECT_EQ(f.server.requestCount(), 0u);
}

TEST(RequestMethods, AJsonBodyThatDoesNotParseIsRefusedWithItsLineAndColumn)
{
    struct Case {
        std::string text;
        std::size_t line, column;
    };
    // Lines and columns count from 1. In the first case the } after the comma is the ninth
    // character; in the second the position is the start of the word tru, not its end. The fourth
    // counts characters: the 1 stands at column 11, though the two-byte ü and é put it at byte 13.
    // Empty text fails at 1, 1.
    const std::vector<Case> cases = {
        {"{\"a\": 1,}", 1, 9},
        {"{\n  \"a\": 1,\n  \"b\": tru\n}", 3, 8},
        {"[1, 2]\n x", 2, 2},
        {"{\"ü\": \"é\" 1}", 1, 11},
        {"", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto error = checkJsonText(c.text);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->column, c.column);
        EXPECT_FALSE(error->message.empty());
    }
    // No result means no error: this text is valid.
    EXPECT_FALSE(checkJsonText("{\"a\": [1, {\"b\": null}]}"));
    // Numbers keep their spelling, so 2.50 does not become 2.5, and an empty object stays on one
    // line.
    EXPECT_EQ(prettyPrintJsonText("{\"a\":[1,2.50],\"b\":{}}").value_or("-"),
              "{\n  \"a\": [\n    1,\n    2.50\n  ],\n  \"b\": {}\n}");
    // Text that does not parse gives no result rather than a half-formatted one.
    EXPECT_FALSE(prettyPrintJsonText("{"));

    Fixture f;
    auto a = f.api("a");
    a->selectedParamGroup()->setValue("raw", "bodyKind");
    // The charset parameter must not keep the type from being recognised as JSON and the body from
    // being checked.
    a->selectedParamGroup()->setValue("application/json; charset=utf-8", "bodyContentType");
    a->selectedParamGroup()->setValue("{\n  \"a\": 1,\n  \"b\": tru\n}", "bodyText");
    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(a->status(), QEApi::kFailed);
    // The same text as in the second case above, so the run has to report the same position.
    EXPECT_NE(a->log().plainText().find("The JSON body does not parse: line 3, column 8"), std::string::npos)
        << a->log().plainText();
    EXPECT_EQ(f.server.requestCount(), 0u);
}

// Shows that one buffer serves the group, the built request, its copies and the run. The address
// of the first byte is compared, because equal content would not reveal a copy.
TEST(RequestMethods, ALargeRawBodyIsSentOnceWithoutCopies)
{
    Fixture f;
    std::size_t received = 0;
    // Answers with a few bytes of its own rather than an echo, so the large body travels in one
    // direction only.
    f.server.route("PUT", "/sink", [&](const httplib::Request& req, httplib::Response& res) {
        received = req.body.size();
        res.set_content("{\"ok\":true}", "application/json");
    });
    auto a = f.api("big");
    a->setUrl("${PROJECT_BASEURL}/sink");
    a->setValue("PUT", "requestMethod");
    auto group = a->selectedParamGroup();
    group->setValue("raw", "bodyKind");
    group->setValue("application/octet-stream", "bodyContentType");
    // 100 shifted left by 20 is 104,857,600 bytes, or 100 MiB.
    constexpr std::size_t kSize = std::size_t{100} << 20;
    // Hands over a SharedText; the address taken on the next line is the one each later check
    // expects.
    group->setBodyText(SharedText(std::string(kSize, 'v')));
    const char* bytes = group->bodyText().str().data();

    // The request, its copies and the undo step all share the group's text.
    const ApiRequest built = buildApiRequest(*a);
    EXPECT_EQ(built.request.rawBody().str().data(), bytes);
    const HttpRequest copy = built.request;
    EXPECT_EQ(copy.rawBody().str().data(), bytes);

    ASSERT_TRUE(f.run(a));
    EXPECT_EQ(a->status(), QEApi::kSucceeded) << a->log().plainText();
    EXPECT_EQ(received, kSize);
    EXPECT_EQ(f.server.requestCount(), 1u);
    // After the run the group still holds the same buffer: sending neither took it away nor
    // replaced it.
    EXPECT_EQ(group->bodyText().str().data(), bytes);
}

// Three Apis share a project: one with a password, one with a key in the query and one that uses
// the project's token.
TEST(RequestMethods, SecretsStayOutOfTheFileTheLogTheCurlTextAndTheExport)
{
    Fixture f;
    // The password and the key below are this text with an ending, so one search for it finds any
    // of the three secrets.
    const std::string secret = "Zz9-very-secret-value";
    f.project->setValue("bearer", "authType");
    f.project->setValue(secret, "authToken");
    // Routes that do not echo the request: a response is stored as the server sent it.
    auto a = f.api("a");
    a->setUrl("${PROJECT_BASEURL}/status/200");
    a->setValue("basic", "authType");
    a->setValue("bob", "authUser");
    a->setValue(secret + "-pw", "authPassword");
    auto b = f.api("b");
    b->setUrl("${PROJECT_BASEURL}/status/200");
    b->setValue("apikey", "authType");
    b->setValue("key", "authKeyName");
    b->setValue("query", "authKeyPlacement");
    b->setValue(secret + "-key", "authKeyValue");
    auto c = f.api("c");  // inherits the project's token
    c->setUrl("${PROJECT_BASEURL}/status/200");
    // This does not affect the run: without an authType of its own the Api still uses the
    // project's bearer token, so GH_TOKEN needs no value.
    c->setValue("${GH_TOKEN}", "authToken");  // a reference is no secret: it is saved

    for (const auto& api : {a, b, c})
        ASSERT_TRUE(f.run(api));
    EXPECT_EQ(f.server.requestCount(), 3u);
    // The real value does go to the server. It consists of letters, digits and hyphens, so percent
    // encoding leaves it unchanged.
    EXPECT_EQ(f.server.requests()[1].target, "/status/200?key=" + secret + "-key");

    // The values are read back through the model; they follow a renamed Api, and an edit of one
    // is undone like any other.
    EXPECT_EQ(a->valueForKey("authPassword").value_or(""), secret + "-pw");
    // The result is false when the change is accepted, which has to hold here because the checks
    // that follow depend on the new name.
    ASSERT_FALSE(a->setValue("a2", "name"));
    EXPECT_EQ(a->valueForKey("authPassword").value_or(""), secret + "-pw");
    ASSERT_FALSE(f.project->setValue("P2", "name"));
    EXPECT_EQ(a->valueForKey("authPassword").value_or(""), secret + "-pw");
    EXPECT_EQ(f.project->valueForKey("authToken").value_or(""), secret);
    f.context.undoManager().endEventGroup();
    f.context.undoManager().beginUndoGrouping();
    a->setValue("other", "authPassword");
    f.context.undoManager().endUndoGrouping();
    EXPECT_EQ(a->valueForKey("authPassword").value_or(""), "other");
    f.context.undoManager().undo();
    EXPECT_EQ(a->valueForKey("authPassword").value_or(""), secret + "-pw");

    // A save puts them into the store under the workspace's id, and a workspace read from the
    // file gets them back from there.
    auto store = std::make_shared<MemorySecretStore>();
    WorkspaceDocument document(f.context);
    // The store has to be in place before the save below, which puts the secrets into it.
    document.secrets().setStore(store);
    document.projects().reloadProjects({f.project});
    const std::string path = f.dir.file("w.vantor");
    document.setSaveURL(path);
    f.context.setModified(true);
    ASSERT_TRUE(document.autoSaveAll()) << document.lastSaveError();
    // Read after the save, since the store's entries are filed under this id.
    const std::string id = document.secrets().workspaceId().value_or("");
    ASSERT_FALSE(id.empty());
    // The entries use the names at the time of the save, a2 and P2, although the value was set
    // while they were still called a and P.
    EXPECT_EQ(store->get(SecretKey{id, "P2", "", "auth:api/a2/authPassword"}).value_or(""), secret + "-pw");
    EXPECT_EQ(store->get(SecretKey{id, "P2", "", "auth:project/authToken"}).value_or(""), secret);
    EXPECT_EQ(store->get(SecretKey{id, "P2", "", "auth:api/b/authKeyValue"}).value_or(""), secret + "-key");
    EXPECT_EQ(store->size(), 3u);  // c's reference is in the file, not in the store
    {
        // The second context and document share only the file and the store with the first, so
        // whatever they show must have come from one of these two.
        AppContext other;
        WorkspaceDocument reread(other);
        reread.secrets().setStore(store);
        ASSERT_TRUE(reread.loadFile(path));
        EXPECT_TRUE(reread.loadWarnings().empty());
        const auto project = reread.projects().projects().front();
        EXPECT_EQ(project->valueForKey("authToken").value_or(""), secret);
        // Password, key and token are joined with bars, so a single comparison also shows that the
        // other two are empty: "|x|" means a key x and nothing else.
        std::map<std::string, std::string> passwords;
        for (const auto& api : project->apis()->allChildren())
            passwords[api->name()] = api->valueForKey("authPassword").value_or("") + "|" +
                                     api->valueForKey("authKeyValue").value_or("") + "|" +
                                     api->valueForKey("authToken").value_or("");
        EXPECT_EQ(passwords["a2"], secret + "-pw||");
        EXPECT_EQ(passwords["b"], "|" + secret + "-key|");
        EXPECT_EQ(passwords["c"], "||${GH_TOKEN}");
    }
    // Both the dictionary built from the live model and the file on disk are searched. The
    // reference and the kind of authentication must still be there, since loading needs them.
    const std::string saved = toJsonText(document.workspaceDictionary()).value_or("");
    EXPECT_EQ(saved.find(secret), std::string::npos);
    EXPECT_NE(saved.find("\"authToken\":\"${GH_TOKEN}\""), std::string::npos);
    EXPECT_NE(saved.find("\"authType\":\"basic\""), std::string::npos);
    std::ifstream in(path, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str().find(secret), std::string::npos);

    for (const auto& api : {a, b, c}) {
        SCOPED_TRACE(api->name());
        EXPECT_EQ(api->log().plainText().find(secret), std::string::npos);
        // The RTF text is produced separately from the plain one, so it is searched on its own.
        EXPECT_EQ(api->log().toRtf().find(secret), std::string::npos);
        const auto curl = curlCommandFor(*api);
        ASSERT_TRUE(curl.command);
        EXPECT_EQ(curl.command->find(secret), std::string::npos) << *curl.command;
    }

    // The export of the project names the secrets' variables, never their values.
    for (bool java : {false, true}) {
        // A fresh folder for each export, so the search below sees the files of one language at a
        // time.
        TempDir out;
        const ApiList apis{a, b, c};
        ASSERT_TRUE(java ? QEExportEngine::javaExportApis(apis, *f.project, out.path().string())
                         : QEExportEngine::iOSExportApis(apis, *f.project, out.path().string()));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) {
            // The recursive walk also yields folders, which have no content to read.
            if (!entry.is_regular_file())
                continue;
            std::ifstream source(entry.path(), std::ios::binary);
            std::stringstream text;
            text << source.rdbuf();
            EXPECT_EQ(text.str().find(secret), std::string::npos) << entry.path();
        }
    }
}
