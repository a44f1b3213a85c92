/*
 * Feeds HAR texts to importHar and checks what comes back: either an error with a line and a
 * message, or an outcome with projects and notes on what was left out. The first test reads a
 * stored recording and follows it down through project, Api, parameters, headers, results and
 * environment. The others build their texts with har() and entry(), so that a row shows just the
 * part it is about. The outcome may be read only after ok() has been asserted, since a refused
 * import carries an error in its place.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ImportTestSupport.h"
#include "import/Import.h"
#include "model/QEApi.h"
#include "model/QEParamGroup.h"
#include "model/QEProject.h"
#include "model/QEVariable.h"
#include "runtime/AppContext.h"
#include "util/Base64.h"
#include "util/Utf8.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// A file that can't be opened gives an empty string and no failure here, so a wrong name shows up
// later as a refused import. Binary mode keeps the bytes as stored, line ends included.
std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(VANTOR_TEST_SOURCE_DIR) + "/tests/core/import/fixtures/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& line : lines)
        s += line + "\n";
    return s;
}

// A HAR text of the given entries, each a JSON object text.
std::string har(const std::vector<std::string>& entries)
{
    std::string text = R"({"log":{"version":"1.2","entries":[)";
    // The comma goes before an entry and is skipped for the first, so an empty list still gives a
    // valid "entries":[].
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text + "]}}";
}

// The arguments are pasted in without escaping: method and url must hold no quotes or backslashes,
// and response must itself be JSON text. With the default "{}" the entry has a response object
// without status or content.
std::string entry(const std::string& method, const std::string& url, const std::string& response = "{}")
{
    return R"({"startedDateTime":"2024-05-01T10:00:00Z","time":1,"request":{"method":")" + method + R"(","url":")" +
           url + R"(","headers":[]},"response":)" + response + "}";
}

}  // namespace

TEST(HarImport, EntriesBecomeApisPerHostWithTheirResponsesAsResults)
{
    AppContext ctx;
    const ImportResult result = importHar(fixture("shop.har"), {});
    // The text after << is evaluated on failure alone, so error is dereferenced just when the
    // import was refused. ASSERT then leaves the test before outcome is read.
    ASSERT_TRUE(result.ok()) << result.error->describe("shop.har");
    const auto& projects = result.outcome->projects;
    ASSERT_EQ(projects.size(), 2u);
    const QEProject& shop = *projects[0];
    EXPECT_EQ(shop.name(), "api.shop.example");
    EXPECT_EQ(shop.baseUrl(), "https://api.shop.example");
    EXPECT_EQ(projects[1]->name(), "auth.example");
    // The name is the bare host, while the base URL keeps the scheme and the port.
    EXPECT_EQ(projects[1]->baseUrl(), "http://auth.example:8080");

    // One Api for the same method and path, its runs as results, the latest selected.
    const auto users = apiNamed(shop, "users");
    ASSERT_TRUE(users);
    EXPECT_EQ(users->requestMethodText(), "GET");
    EXPECT_EQ(users->path(), "/v1/users");
    // The size is asserted before index 1 is used, as a shorter list would be read past its end.
    ASSERT_EQ(users->selectedParamGroup()->getParams().size(), 2u);
    EXPECT_EQ(users->selectedParamGroup()->getParams()[1]->paramValue(), "a b");
    ASSERT_EQ(users->results().size(), 2u);
    EXPECT_EQ(users->selectedResult(), users->results()[1]);
    const QEApiResult& first = *users->results()[0];
    EXPECT_EQ(first.responseStatus(), "HTTP/2 200 OK");
    EXPECT_EQ(first.responseHeaders(), "content-type:  application/json\n");
    // The time is text: Unix seconds with three decimals, so milliseconds survive and a whole
    // second still ends in .000. The offset is taken off first: 12:20:31+02:00 is 10:20:31 UTC,
    // 37231 seconds into its day, which is the remainder of 1714558831 divided by 86400.
    EXPECT_EQ(first.dateline().value_or(""), "1714558830.123");
    EXPECT_TRUE(first.bodyIsJson());
    // The second ran at the same moment as 12:20:31+02:00; its body was base64.
    EXPECT_EQ(users->results()[1]->dateline().value_or(""), "1714558831.000");
    EXPECT_EQ(users->results()[1]->responseJsonString(), R"({"users":[{"id":2,"name":"Bo","admin":false}]})");
    // Pseudo-headers, the connection's headers and the session's cookies stay behind; the bearer
    // token is the authentication, its value a secret variable.
    std::string headers;
    // Joining the headers in order lets one comparison check both what is there and that nothing
    // else is.
    for (const auto& h : users->apiHeaders())
        headers += h->headerKey() + ": " + h->headerValue() + "\n";
    EXPECT_EQ(headers, "accept: application/json\n");
    // The Api holds a reference; the token itself is looked up by name in the selected
    // environment, which therefore has to exist.
    EXPECT_EQ(users->valueForKey("authToken").value_or(""), "${TOKEN}");
    ASSERT_TRUE(shop.selectedEnvironment());
    const auto token = shop.selectedEnvironment()->variableNamed("TOKEN");
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->isSecret());
    EXPECT_EQ(token->value(), "tok-123");

    const auto orders = apiNamed(shop, "orders");
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->requestMethodText(), "POST");
    EXPECT_EQ(orders->selectedParamGroup()->bodyKindText(), "raw");
    EXPECT_EQ(orders->selectedParamGroup()->bodyContentType(), "application/json");
    EXPECT_EQ(orders->selectedParamGroup()->bodyText().view(), R"({"item":7,"qty":2})");
    EXPECT_EQ(orders->results().front()->responseStatus(), "HTTP/1.1 201 Created");

    // A request that got no answer keeps its result without a status line.
    const auto root = apiNamed(shop, "api.shop.example");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->results().size(), 1u);
    EXPECT_EQ(root->results().front()->responseStatus(), "");

    const auto login = apiNamed(*projects[1], "login");
    ASSERT_TRUE(login);
    const auto& form = login->selectedParamGroup()->postDatas();
    ASSERT_EQ(form.size(), 2u);
    EXPECT_EQ(form[1]->paramKey(), "pass");
    EXPECT_EQ(form[1]->paramValue(), "x y");
    EXPECT_EQ(login->results().front()->responseStatus(), "HTTP/1.1 302 Found");

    // The notes are joined, so the text may stand in whichever note, and a failure prints the
    // whole list.
    EXPECT_NE(joined(result.outcome->leftOut).find("1 requests carried cookies"), std::string::npos)
        << joined(result.outcome->leftOut);
}

TEST(HarImport, RefusesWhatIsNoHarAndLeavesOutWhatItCannotKeep)
{
    AppContext ctx;
    // These 4096 bytes are four times the limit set below, and their base64 text of 5464
    // characters is over it too, so the row holds whether the limit is applied before or after
    // decoding.
    const std::string big = base64Encode(std::string(4096, 'x'));
    ImportOptions small;
    small.maxBodyBytes = 1024;
    // A row with a line expects a refusal there, where 0 stands for a refusal tied to no line,
    // such as valid JSON without the log. A row without one expects an import. An empty list of
    // entries imports to nothing, but a list in which no entry is usable is refused.
    const struct {
        std::string text;
        std::optional<std::size_t> refusedAtLine;  // none: imported
        std::string message;                       // in the refusal or the notes
        std::vector<std::string> apis;             // the names of the first project's Apis
    } cases[] = {
        {"{\n  \"log\": {\n    \"entries\": [,]\n  }\n}", 3, "not JSON", {}},
        {"{\"log\":", 1, "not JSON", {}},
        {R"({"a":1})", 0, "no \"log\" with \"entries\"", {}},
        {R"({"log":{"entries":{}}})", 0, "no \"log\" with \"entries\"", {}},
        {"[1,2]", 0, "no \"log\" with \"entries\"", {}},
        {har({R"({"request":{"url":""}})", R"("text")"}), 0, "No entry", {}},
        {har({}), std::nullopt, "", {}},
        // Names: the path's last segment, else the host; clashes are numbered.
        {har({entry("GET", "https://h.org/a/item"), entry("GET", "https://h.org/b/item"),
              entry("PUT", "https://h.org/a/item"), entry("GET", "https://h.org//"), entry("GET", "https://h.org")}),
         std::nullopt,
         "",
         {"item", "item_1", "item_2", "h.org", "h.org_1"}},
        {har({entry("GET", "https://h.org/x"), R"({"request":{"method":"GET"}})"}),
         std::nullopt,
         "Entry 2 has no request with an address",
         {"x"}},
        {har({entry("GET", "https://h.org/big",
                    R"({"status":200,"content":{"encoding":"base64","text":")" + big + R"("}})")}),
         std::nullopt,
         "over the limit of 1024",
         {"big"}},
        {har({entry("GET", "https://h.org/img",
                    R"({"status":200,"content":{"mimeType":"image/png","encoding":"base64","text":"/9j/AAEC"}})")}),
         std::nullopt,
         "",
         {"img"}},
        {har({entry("GET", "https://h.org/bad", R"({"status":200,"content":{"encoding":"base64","text":"@@@"}})")}),
         std::nullopt,
         "not base64",
         {"bad"}},
        {har({entry("GET", "https://h.org/a%ff?k=%fe", R"({"status":200,"content":{"text":"{}"}})")}),
         std::nullopt,
         "Entry 1 has escapes in its address that decode to bytes which are no UTF-8 text",
         {"a%ff"}},
    };
    for (const auto& c : cases) {
        // Cut to 200 characters, as the row with the large body would flood the output.
        SCOPED_TRACE(c.text.substr(0, 200));
        const ImportResult result = importHar(c.text, small);
        if (c.refusedAtLine) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error->line, *c.refusedAtLine);
            EXPECT_NE(result.error->message.find(c.message), std::string::npos) << result.error->message;
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error->message;
        // An empty message is found at position 0 of whatever text, so rows with "" demand nothing
        // of the notes.
        EXPECT_NE(joined(result.outcome->leftOut).find(c.message), std::string::npos)
            << joined(result.outcome->leftOut);
        // Every body is UTF-8, as a workspace holds only text (binary bodies as a run reads them).
        for (const auto& project : result.outcome->projects)
            for (const auto& api : project->apis()->allChildren())
                for (const auto& r : api->results())
                    EXPECT_TRUE(isValidUtf8(r->responseJsonString()));
        std::vector<std::string> names;
        // The import of no entries has no project, and front() on an empty vector is undefined.
        // The names then stay empty and equal the row's empty list.
        if (!result.outcome->projects.empty())
            for (const auto& api : result.outcome->projects.front()->apis()->allChildren())
                names.push_back(std::string(api->name()));
        // Order counts as well: item, item_1 and item_2 follow the entries, so a later clash must
        // not rename an earlier Api.
        EXPECT_EQ(names, c.apis);
    }
}

// A large recording: every entry its own Api of one project, each name made unique once.
TEST(HarImport, ManyEntriesWithClashingNames)
{
    AppContext ctx;
    // Large enough that trying the suffixes from 1 again for each clash would take about five
    // billion tries, half of 100,000 squared.
    constexpr std::size_t kEntries = 100000;
    std::vector<std::string> entries;
    entries.reserve(kEntries);
    // The number in the path keeps the Apis apart while the last segment is the same throughout,
    // so their names clash. The body is escaped once for the HAR: {\"n\":5} in the text is read
    // back as {"n":5}.
    for (std::size_t i = 0; i < kEntries; ++i)
        entries.push_back(entry("GET", "https://h.org/" + std::to_string(i) + "/item",
                                R"({"status":200,"content":{"text":"{\"n\":)" + std::to_string(i) + R"(}"}})"));
    const ImportResult result = importHar(har(entries), {});
    ASSERT_TRUE(result.ok());
    const auto& apis = result.outcome->projects.front()->apis()->allChildren();
    ASSERT_EQ(apis.size(), kEntries);
    EXPECT_EQ(apis.front()->name(), "item");
    // The first Api keeps the plain name, so the last of 100,000 gets the suffix 99,999.
    EXPECT_EQ(apis.back()->name(), "item_" + std::to_string(kEntries - 1));
    EXPECT_EQ(apis.back()->selectedResult()->responseJsonString(), "{\"n\":" + std::to_string(kEntries - 1) + "}");
}
