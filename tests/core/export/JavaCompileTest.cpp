/*
 * Turns a project into Java source through QEExportEngine inside a temporary directory and lets
 * javac judge the result, so a syntax or type error in the generated code shows up as a failed
 * compile. exportAndCompile leaves the classes in dir/classes, where two tests look for expected
 * class files and one starts a JVM on them. In that one, values go from the driver through the
 * generated caller and HTTP to a handler, which compares them and answers with a verdict that the
 * driver prints.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ExportFixtures.h"
#include "ExportedClients.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "export/QEExportEngine.h"
#include "model/GlobalSetting.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;
namespace fs = std::filesystem;

// The exported Java is compiled by javac against the HTTP client jars the generated code names,
// one javac run per exported tree; the Shop tree also runs: a driver calls a generated caller
// method against the in-process server, which checks what arrives.

namespace {

// Exports the project for Java into dir/out and compiles every source of the tree (and the
// extra sources) into dir/classes.
void exportAndCompile(const QEProject& project, const fs::path& dir, const std::vector<fs::path>& extra = {})
{
    // The two flags choose the Objective-C and the Java output, in that order; the Objective-C
    // tests pass true, false.
    ExportRequest request{project.beans()->allChildren(), project.apis()->allChildren(), false, true,
                          (dir / "out").string()};
    const ExportResult result = QEExportEngine::exportProject(project, request);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
    fs::create_directories(dir / "classes");
    // The cd makes out and classes relative to dir. The shell splits the unquoted $(find ...) at
    // whitespace, so exported paths must contain none; sort gives javac the same order on each
    // run.
    std::string command = "cd " + shellQuote(dir.string()) + " && javac -encoding UTF-8 -nowarn -Xlint:none -cp " +
                          shellQuote(javaClassPath()) + " -d classes $(find out -name '*.java' | sort)";
    for (const auto& source : extra)
        command += " " + shellQuote(source.string());
    const auto compile = runCommand(command);
    ASSERT_EQ(compile.status, 0) << compile.output;
}

}  // namespace

TEST(JavaExport, CallerSendsTheGetParametersAndMultipartFieldsTheServerExpects)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    // Remains as the failure message when the handler is not reached at all.
    std::string problem = "no request";
    server.Post("/api/users", [&](const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> fields;
        // A file part folds its name into the value, so one map comparison covers field names,
        // bytes and the file name.
        for (const auto& part : parseMultipart(req.body, req.get_header_value("Content-Type")))
            fields[part.name] = part.data + (part.fileName ? " file=" + *part.fileName : "");
        std::string query;
        // The raw target still has its escapes, so 4%202%26x is compared as sent and not as the
        // decoded "4 2&x".
        if (const auto q = req.target.find('?'); q != std::string::npos)
            query = req.target.substr(q + 1);
        const std::map<std::string, std::string> expected{
            {"caption", "hello w\xC3\xB6rld & more"}, {"avatar", "PNG\x01\x02 file=photo.png"}, {"device", "phone"}};
        // The method's own parameters first, then the common ones, each escaped as a run does.
        if (query != "user=4%202%26x&token=t0k")
            problem = "query " + query;
        else if (fields != expected)
            problem = "fields differ: " + std::to_string(fields.size()) + " fields, caption=" + fields["caption"] +
                      ", avatar=" + fields["avatar"] + ", device=" + fields["device"];
        else
            problem.clear();
        // An empty problem means a match. Otherwise the mismatch is also the response body, so the
        // driver's output shows it.
        res.status = problem.empty() ? 200 : 400;
        res.set_content(problem.empty() ? "accepted" : problem, "text/plain");
    });

    auto project = shopProject(server.url("/api"));
    writeFile(dir.path() / "photo.png", "PNG\x01\x02");
    writeFile(dir.path() / "Driver.java", R"(import java.io.File;
import org.apache.http.HttpResponse;
import org.apache.http.util.EntityUtils;
import com.vantor.api.VantorCaller;

public class Driver {
	public static void main(String[] args) throws Exception {
		VantorCaller caller = new VantorCaller();
		caller.getVantorWrapper().setToken("t0k");
		caller.getVantorWrapper().setP_device("phone");
		HttpResponse response = caller.uploadAvatar("4 2&x", "hello w\u00f6rld & more", new File(args[0]));
		System.out.println(response.getStatusLine().getStatusCode() + " " + EntityUtils.toString(response.getEntity()));
	}
}
)");
    exportAndCompile(*project, dir.path(), {dir.path() / "Driver.java"});
    // The cd lets both classes and photo.png resolve, as the driver opens args[0] relative to its
    // working directory.
    const auto run = runCommand("cd " + shellQuote(dir.path().string()) + " && java -cp " +
                                shellQuote("classes:" + javaClassPath()) + " Driver photo.png");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "200 accepted\n") << problem;
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().method, "POST");
}

TEST(JavaExport, ExampleProjectCompiles)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    auto project = GlobalSetting::helloworldProject();
    ASSERT_TRUE(project);
    exportAndCompile(*project, dir.path());
    // A successful javac run does not tell which classes it produced, so a caller and a Bean are
    // looked up by path.
    EXPECT_TRUE(fs::exists(dir.path() / "classes/com/vantor/api/VantorCaller.class"));
    EXPECT_TRUE(fs::exists(dir.path() / "classes/com/vantor/beans/UserListResponse.class"));
}

TEST(JavaExport, AwkwardNamesAndValuesCompile)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    auto project = awkwardProject();
    exportAndCompile(*project, dir.path());
    EXPECT_TRUE(fs::exists(dir.path() / "classes/com/vantor/beans/user_info.class"));
    // class is a reserved word in Java, hence the underscore.
    EXPECT_TRUE(fs::exists(dir.path() / "classes/com/vantor/beans/class_.class"));
}
