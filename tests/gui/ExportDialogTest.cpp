/*
 * Drives the export dialog through its own widgets, found by object name, and then looks at the
 * disk to see what was written. Selections pass from the dialog into the ExportSettingController,
 * which is read back directly for the chosen rows. The scripted host records the closing alert and
 * answers it with its default button, so nothing waits for a user. Output goes into a temporary
 * folder, and the AppContext's user defaults show that the iOS tick was stored.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ExportDialog.h"
#include "GuiTestSupport.h"
#include "TempDir.h"
#include "model/GlobalSetting.h"
#include "runtime/AppContext.h"

using namespace vantor;

TEST(ExportDialog, ExportsTwoBeansChosenByHandIntoAFolder)
{
    AppContext context;
    test::ScriptedUiHost host;
    test::TempDir dir;
    auto example = GlobalSetting::helloworldProject();
    ASSERT_NE(example, nullptr);
    ExportSettingController controller(host, {example}, example, {}, {});
    ExportDialog dialog(controller);
    dialog.show();

    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("projectCombo"));
    auto* beans = dialog.findChild<QListWidget*>(QStringLiteral("beansTable"));
    auto* apis = dialog.findChild<QListWidget*>(QStringLiteral("apisTable"));
    auto* allBeans = dialog.findChild<QCheckBox*>(QStringLiteral("allBeanCheck"));
    auto* ios = dialog.findChild<QCheckBox*>(QStringLiteral("iosCheck"));
    auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("pathField"));
    auto* exportBtn = dialog.findChild<QPushButton*>(QStringLiteral("exportBtn"));
    ASSERT_TRUE(combo && beans && apis && allBeans && ios && path && exportBtn);
    EXPECT_EQ(combo->currentText().toStdString(), "Helloworld");
    ASSERT_EQ(beans->count(), 7);
    EXPECT_EQ(apis->count(), 4);

    // All Beans by the box, then two by hand.
    allBeans->click();
    EXPECT_EQ(beans->selectedItems().size(), 7);
    // The box follows the list as well as driving it: emptying the selection has to untick it
    // again.
    beans->clearSelection();
    EXPECT_FALSE(allBeans->isChecked());
    beans->item(0)->setSelected(true);
    beans->item(1)->setSelected(true);
    EXPECT_EQ(controller.selectedBeanRows(), (std::set<int>{0, 1}));

    ios->click();
    QTest::keyClicks(path, QString::fromStdString(dir.file("out")));
    exportBtn->click();

    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].message, "Export finished!");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string beansDir = dir.file("out") + "/Helloworld/iOS/beans/";
    // Names are taken from the list itself, so the check does not depend on which Beans stand in
    // rows 0 and 1. Two names with two extensions make four expected files.
    const std::string first = beans->item(0)->text().toStdString();
    const std::string second = beans->item(1)->text().toStdString();
    for (const auto& name : {first, second})
        for (const char* ext : {".h", ".m"})
            EXPECT_TRUE(std::filesystem::exists(beansDir + name + ext)) << name << ext;
    // Row 2 was not selected and no Api was picked, so neither its header nor an api folder may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(beansDir + beans->item(2)->text().toStdString() + ".h"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out") + "/Helloworld/iOS/api"));
    EXPECT_EQ(context.userDefaults().string("VANTOR_EXPORT_OBJCCHECKED"), "1");
}
