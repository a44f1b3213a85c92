#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../export/ExportFixtures.h"
#include "json/JsonWriter.h"
#include "model/GlobalSetting.h"
#include "model/QEProject.h"
#include "network/ApiRequest.h"
#include "network/CurlCommand.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

// Workspaces made before an Api could name its method, body or authentication send exactly
// what they always sent: every request of the example project and of the export fixtures, for
// every parameter group, described field by field and as the cURL command, and every Api's
// dictionary form, compared with the text recorded before those features existed. Run with
// VANTOR_UPDATE_GOLDEN=1 to rewrite the file (only ever for a deliberate change).

namespace {

void describeRequest(std::ostringstream& out, const ApiRequest& built)
{
    const HttpRequest& r = built.request;
    out << "address: " << (built.address ? *built.address : std::string("(none)")) << "\n";
    out << "method: " << (r.method() == HttpRequest::Method::Post ? "POST" : "GET") << "\n";
    out << "url: " << r.url() << "\n";
    for (const auto& [name, value] : r.headers())
        out << "header: " << name << ": " << value << "\n";
    for (const auto& [key, value] : r.formValues())
        out << "value: " << key << "=" << value << "\n";
    for (const auto& file : r.formFiles())
        out << "file: " << file.key << "=" << file.path << "\n";
    out << "multipart: " << r.isMultipart() << "\n";
    for (const auto& left : built.leftOutHeaders)
        out << "left out: " << left.name << ": " << left.value << " (" << left.reason << ")\n";
    out << "common post data left out: " << built.commonPostDatasLeftOut << "\n";
    if (built.address)
        out << "curl:\n" << curlCommand(r) << "\n";
}

std::string describeProject(QEProject& project)
{
    std::ostringstream out;
    out << "== project " << project.name() << "\n";
    for (const auto& api : project.apis()->allChildren()) {
        out << "-- api " << api->name() << "\n";
        out << "dict: " << toJsonText(api->toDict()).value_or("(unwritable)") << "\n";
        const auto selected = api->selectedParamGroup();
        for (const auto& group : api->paramGroups()) {
            api->setSelectedParamGroup(group);
            out << "- group " << group->name() << "\n";
            describeRequest(out, buildApiRequest(*api));
        }
        api->setSelectedParamGroup(selected);
    }
    return out.str();
}

}  // namespace

TEST(OldWorkspaceRequests, AreBuiltByteForByteAsBefore)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    auto example = GlobalSetting::helloworldProject();
    ASSERT_NE(example, nullptr);
    auto shop = shopProject();
    auto awkward = awkwardProject();
    const std::string text = describeProject(*example) + describeProject(*shop) + describeProject(*awkward);

    const std::string path = std::string(VANTOR_TEST_SOURCE_DIR) + "/tests/core/network/golden/old-requests.txt";
    if (std::getenv("VANTOR_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << text;
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str());
}
