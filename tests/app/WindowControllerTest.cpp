#include <gtest/gtest.h>

#include "FakeUiHost.h"
#include "QEWindowController.h"
#include "runtime/AppContext.h"

using namespace vantor;

TEST(WindowController, TitleAndLastSavedPath)
{
    AppContext context;
    FakeUiHost host;
    QEWindowController controller(host);

    controller.resetTitle();
    EXPECT_EQ(host.title, "Vantor (Untitled)");
    EXPECT_TRUE(host.recentFiles.empty());

    controller.setSaveURL(std::string("/home/u/w.vantor"));
    controller.resetTitle();
    EXPECT_EQ(host.title, "Vantor (/home/u/w.vantor)");
    EXPECT_EQ(host.recentFiles, std::vector<std::string>{"/home/u/w.vantor"});
    EXPECT_EQ(context.userDefaults().string(QEWindowController::kLastSavedPathKey), "/home/u/w.vantor");

    // Clearing the location keeps the remembered path but shows the workspace as untitled.
    controller.setSaveURL(std::nullopt);
    controller.resetTitle();
    EXPECT_EQ(host.title, "Vantor (Untitled)");
    EXPECT_EQ(context.userDefaults().string(QEWindowController::kLastSavedPathKey), "/home/u/w.vantor");
}
