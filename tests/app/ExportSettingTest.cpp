/*
 * Checks the export dialog's controller: what it preselects, how the select-all boxes and the row
 * selections follow each other, and what an export writes, says and remembers. Exports run against
 * a temporary folder, and the host's prepared answers replace the file chooser and the alert
 * buttons. A controller takes its selection from the constructor and the remembered platforms from
 * the user defaults, so windowDidLoad() is called before anything is checked or changed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportSettingController.h"
#include "FakeUiHost.h"
#include "TempDir.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;
using vantor::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<QEProject> makeProject(const std::string& name, int apis, int beans)
{
    auto p = std::make_shared<QEProject>();
    p->setName(name);
    p->setBaseUrl("http://example.invalid");
    ApiList apiList;
    for (int i = 0; i < apis; ++i) {
        auto a = std::make_shared<QEApi>();
        a->setName("api" + std::to_string(i));
        // The placeholder is stored as literal text; for i = 1 the URL is
        // "${PROJECT_BASEURL}/a1?".
        a->setUrl("${PROJECT_BASEURL}/a" + std::to_string(i) + "?");
        apiList.push_back(a);
    }
    p->insertApis(apiList);
    BeanList beanList;
    for (int i = 0; i < beans; ++i) {
        auto b = std::make_shared<QEBean>();
        b->setName("Bean" + std::to_string(i));
        b->setBeanName("Bean" + std::to_string(i));
        beanList.push_back(b);
    }
    p->insertBeans(beanList);
    return p;
}

std::vector<std::string> filesBelow(const fs::path& dir)
{
    std::vector<std::string> out;
    // The directory iterator throws on a missing folder, so a folder that was never created counts
    // as empty.
    if (!fs::exists(dir))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), dir).string());
    // Directory iteration has no fixed order; sorting makes the result the same on each run.
    std::sort(out.begin(), out.end());
    return out;
}

bool anyStartsWith(const std::vector<std::string>& files, const std::string& prefix)
{
    // Searching backwards from position 0 can match at the very start alone, so "Shop/iOS/api/"
    // does not match a path that has it further inside.
    return std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.rfind(prefix, 0) == 0; });
}

// The two projects differ in size (5 Apis and 3 Beans against 1 and 1), so the length of a list
// tells which project is loaded.
struct Fixture {
    AppContext ctx;
    FakeUiHost host;
    TempDir dir;
    std::shared_ptr<QEProject> shop = makeProject("Shop", 5, 3);
    std::shared_ptr<QEProject> other = makeProject("Other", 1, 1);
};

}  // namespace

TEST(ExportSetting, PreselectionAndTheSelectAllBoxes)
{
    Fixture f;
    const ApiList shopApis = f.shop->apis()->allChildren();
    const BeanList shopBeans = f.shop->beans()->allChildren();

    // A project chosen in the navigator: all its Apis and Beans, both boxes on.
    ExportSettingController all(f.host, {f.other, f.shop}, f.shop, shopApis, shopBeans);
    all.windowDidLoad();
    EXPECT_EQ(all.selectedProjectIndex(), 1);
    EXPECT_EQ(all.selectedApiRows(), (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(all.allApisChecked());
    EXPECT_TRUE(all.allBeansChecked());

    // Two of five: off; the other three by hand: on; the box off again clears the selection.
    ExportSettingController two(f.host, {f.other, f.shop}, f.shop, {shopApis[1], shopApis[3]}, {});
    two.windowDidLoad();
    EXPECT_EQ(two.selectedApiRows(), (std::set<int>{1, 3}));
    EXPECT_FALSE(two.allApisChecked());
    EXPECT_FALSE(two.allBeansChecked());
    // The box follows the rows: once the fifth Api is selected it turns on by itself.
    // checkAllApis() below works the other way and sets the rows from the box.
    two.setSelectedApiRows({0, 1, 2, 3, 4});
    EXPECT_TRUE(two.allApisChecked());
    two.checkAllApis(false);
    EXPECT_TRUE(two.selectedApiRows().empty());
    two.checkAllBeans(true);
    EXPECT_EQ(two.selectedBeanRows(), (std::set<int>{0, 1, 2}));

    // No project given: the first one; another project replaces the lists.
    ExportSettingController none(f.host, {f.other, f.shop}, nullptr, {}, {});
    none.windowDidLoad();
    EXPECT_EQ(none.selectedProject(), f.other);
    EXPECT_EQ(none.apis().size(), 1u);
    // Choosing another project swaps both lists, from 1 Api to 5 and from 1 Bean to 3.
    none.selectProject(1);
    EXPECT_EQ(none.apis().size(), 5u);
    EXPECT_EQ(none.beans().size(), 3u);
    EXPECT_EQ(none.projectNames(), (std::vector<std::string>{"Other", "Shop"}));

    // The platforms chosen last time.
    EXPECT_FALSE(none.iosChecked() || none.javaChecked());
    // Written after the other controllers have loaded, so a new one is needed to read it. The
    // missing key for iOS means that box stays off.
    f.ctx.userDefaults().setString(ExportSettingController::kJavaCheckedKey, "1");
    ExportSettingController remembered(f.host, {f.shop}, nullptr, {}, {});
    remembered.windowDidLoad();
    EXPECT_FALSE(remembered.iosChecked());
    EXPECT_TRUE(remembered.javaChecked());
}

TEST(ExportSetting, ExportRulesAlertsAndRememberedPlatforms)
{
    struct Case {
        const char* name;
        bool ios, java;
        bool apis, beans;
        std::vector<const char*> present;  // path prefixes below the destination
        std::vector<const char*> absent;
    };
    const std::vector<Case> cases = {
        {"only Java", false, true, true, true, {"Shop/JAVA/"}, {"Shop/iOS/"}},
        {"Beans only, both platforms", true, true, false, true, {"Shop/iOS/beans/", "Shop/JAVA/"}, {"Shop/iOS/api/"}},
        {"everything for iOS", true, false, true, true, {"Shop/iOS/beans/", "Shop/iOS/api/"}, {"Shop/JAVA/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // iOS is remembered from the start, so the "only Java" case must delete an existing key
        // and not merely leave it unset.
        f.ctx.userDefaults().setString(ExportSettingController::kObjcCheckedKey, "1");
        ExportSettingController d(f.host, {f.shop}, f.shop, {}, {});
        d.windowDidLoad();
        d.setIosChecked(c.ios);
        d.setJavaChecked(c.java);
        // The constructor got no rows, so the selection comes entirely from the two boxes. With
        // the Api box off, nothing may appear below Shop/iOS/api/.
        d.checkAllApis(c.apis);
        d.checkAllBeans(c.beans);
        // This folder does not exist yet; the export has to create it.
        d.setPath(f.dir.file("out"));
        d.exportAction();
        ASSERT_TRUE(d.finished());
        ASSERT_EQ(f.host.alerts.size(), 1u);
        EXPECT_EQ(f.host.alerts[0].message, "Export finished!");
        const auto files = filesBelow(f.dir.file("out"));
        for (const char* p : c.present)
            EXPECT_TRUE(anyStartsWith(files, p)) << p;
        for (const char* p : c.absent)
            EXPECT_FALSE(anyStartsWith(files, p)) << p;
        auto& defaults = f.ctx.userDefaults();
        // A platform that was off is remembered by the absence of its key, not by a stored "0".
        EXPECT_EQ(defaults.string(ExportSettingController::kObjcCheckedKey).has_value(), c.ios);
        EXPECT_EQ(defaults.string(ExportSettingController::kJavaCheckedKey).has_value(), c.java);
    }
}

TEST(ExportSetting, NoPlatformNoFolderAndAFolderThatCannotBeWritten)
{
    Fixture f;
    ExportSettingController d(f.host, {f.shop}, f.shop, f.shop->apis()->allChildren(), {});
    d.windowDidLoad();

    // The platform check comes first: no answer for the file chooser is prepared yet, and the
    // alert is the sole result.
    d.exportAction();
    ASSERT_EQ(f.host.alerts.size(), 1u);
    EXPECT_EQ(f.host.alerts[0].message, "Please select a platform first!");
    EXPECT_FALSE(d.finished());

    // Empty folder field, chooser cancelled: nothing written, nothing said.
    d.setIosChecked(true);
    f.host.fileAnswers.push_back(std::nullopt);
    d.exportAction();
    // Still the one alert from before: cancelling the chooser ends the export silently and leaves
    // the dialog open.
    EXPECT_EQ(f.host.alerts.size(), 1u);
    EXPECT_FALSE(d.finished());
    EXPECT_TRUE(filesBelow(f.dir.path()).empty());

    // A file where the project's folder would go: the user hears of it and can try again.
    test::writeFile(f.dir.file("blocked"), "a file, not a folder");
    // The folder field is still empty after the cancelled chooser, so the next export asks again
    // and gets this answer.
    f.host.fileAnswers.push_back(f.dir.file("blocked"));
    d.exportAction();
    ASSERT_EQ(f.host.alerts.size(), 2u);
    EXPECT_EQ(f.host.alerts[1].message, "Export failed!");
    EXPECT_FALSE(f.host.alerts[1].informativeText.empty());
    EXPECT_FALSE(d.finished());
    // The chosen path stays in the field after the failure, so the user can see and correct it.
    EXPECT_EQ(d.path(), f.dir.file("blocked"));
    // Platforms are remembered after a successful export, not after a failed one.
    EXPECT_FALSE(f.ctx.userDefaults().string(ExportSettingController::kObjcCheckedKey));

    // Another folder, and "Show in Folder" reveals the project's export folder.
    d.setPath(f.dir.file("good"));
    // Answer 1 is the second button, "Show in Folder"; the revealed path is the project's folder
    // inside the chosen one, not the chosen folder itself.
    f.host.alertAnswers = {1};
    d.exportAction();
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(f.host.revealed, std::vector<std::string>{f.dir.file("good") + "/Shop"});
    EXPECT_TRUE(fs::is_directory(f.dir.file("good") + "/Shop/iOS/api"));
}
