#include "app/shell/help_key.h"

#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include "app/shell/kiv2_app.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_files.h"
#include "app/shell/testing/shell_sandbox.h"
#include "platform/ui/command_ui.h"
#include "platform/ui/testing/url_catcher.h"
#include "util/ui/zu_dialog_base.h"
#include "util/ui/zu_property.h"

namespace {

// F1 pressed in `widget` through the application's filters, as a user's
// key arrives; the help ids asked for.
std::vector<UINT> PressF1(QWidget* widget, bool toolTakes = false)
{
    std::vector<UINT> asked;
    HelpKeyFilter filter([&](UINT id) { asked.push_back(id); }, [&] { return toolTakes; });
    qApp->installEventFilter(&filter);
    QTest::keyClick(widget, Qt::Key_F1);
    qApp->removeEventFilter(&filter);
    return asked;
}

TEST(HelpKey, F1AsksForThePageOfWhatHasTheKey)
{
    QMainWindow frame;
    auto* edit = new QLineEdit(&frame);
    frame.setCentralWidget(edit);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    edit->setFocus();
    EXPECT_EQ(PressF1(edit), std::vector<UINT>{HelpKeyFilter::kMainWindowHelpId});
    // A mouse tool that takes F1 keeps it.
    EXPECT_TRUE(PressF1(edit, true).empty());
    // Other keys and F1 with a modifier pass.
    std::vector<UINT> asked;
    HelpKeyFilter filter([&](UINT id) { asked.push_back(id); });
    qApp->installEventFilter(&filter);
    QTest::keyClick(edit, Qt::Key_F2);
    QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
    qApp->removeEventFilter(&filter);
    EXPECT_TRUE(asked.empty());

    // A dialog: its template's page, from any of its controls.
    ZuDialogBase dialog(1057, &frame);
    auto* field = new QLineEdit(dialog.Body() ? dialog.Body() : &dialog);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    EXPECT_EQ(PressF1(field), std::vector<UINT>{0x20000 + 1057});
}

TEST(HelpKey, TheIdOfAMenuItemAndOfAPropertySheetsShownPage)
{
    QWidget window;
    QMenu menu;
    QAction* zoom = menu.addAction(QStringLiteral("拡大"));
    SetCommandId(zoom, 42401);
    menu.addAction(QStringLiteral("見出し"));
    EXPECT_EQ(HelpKeyFilter::HelpIdOf(&menu, &window), HelpKeyFilter::kMainWindowHelpId);  // none highlighted
    menu.setActiveAction(zoom);
    EXPECT_EQ(HelpKeyFilter::HelpIdOf(&menu, &window), 0x10000u + 42401);
    menu.setActiveAction(menu.actions().at(1));  // an item without a command
    EXPECT_EQ(HelpKeyFilter::HelpIdOf(&menu, &window), HelpKeyFilter::kMainWindowHelpId);

    ZuPropertySheetBase sheet(0);
    sheet.AddPage(new ZuPropertyBase(1051));
    sheet.AddPage(new ZuPropertyBase(1053));
    sheet.OnInitDialog();
    ASSERT_NE(sheet.GetTabs(), nullptr);
    sheet.GetTabs()->setCurrentIndex(1);
    EXPECT_EQ(HelpKeyFilter::HelpIdOf(nullptr, &sheet), 0x20000u + 1053);
    EXPECT_EQ(HelpKeyFilter::HelpIdOf(nullptr, nullptr), HelpKeyFilter::kMainWindowHelpId);
}

// The pages the build wrote, as an installed copy finds them in its data
// folder: the main window's and the route dialog's open in the browser.
TEST(HelpKey, TheShippedPagesOpenInTheBrowser)
{
    ShellSandbox sandbox;
    ProgramFiles::SetFolders(sandbox.Program(), QStringLiteral(KIV_HELP_FOLDER));
    UrlCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    struct Case {
        UINT id;
        const char* page;
    } cases[] = {
        {HelpKeyFilter::kMainWindowHelpId, "/Help/D00128.htm"},
        {0x20000 + 1057, "/Help/D01057.htm"},
        {0x10000 + 42401, "/Help/M42401.htm"},
    };
    for (const Case& c : cases) {
        browser.opened.clear();
        QString name;
        EXPECT_EQ(ShowHelpPage(c.id, 1, &name), 1) << c.page;
        ASSERT_EQ(browser.opened.size(), 1) << c.page;
        EXPECT_EQ(browser.opened[0].toLocalFile(),
                  QDir::cleanPath(QStringLiteral(KIV_HELP_FOLDER) + QLatin1String(c.page)));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Every item of the main window's menus has its page.
    for (const UINT id : CMainFrame::Menu128Commands())
        EXPECT_TRUE(
            QFileInfo::exists(QStringLiteral(KIV_HELP_FOLDER "/Help/M%1.htm").arg(id, 5, 10, QChar(u'0'))))
            << id;
}

}  // namespace
