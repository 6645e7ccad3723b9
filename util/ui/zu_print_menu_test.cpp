/*
 * Drives the popup menu, the printer functions and the recent file list through their public
 * calls, with real Qt widgets and synthetic mouse and key events. Menu commands come back to a
 * window that records them, so a test has to let the event loop run before it looks. The printer
 * tests swap in a fake list, a recording warning function and a dialog that answers at once; these
 * hooks are shared by the whole process, so the fixture sets them and puts them back around each
 * test. The recent file tests check menu texts, shortened paths and what is left in the profile
 * after a write.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include "platform/core/posted_messages.h"
#include "platform/ui/command_ui.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_popup_menu.h"
#include "util/ui/zu_modal.h"
#include "util/ui/zu_print.h"
#include "util/ui/zu_recent_file_list.h"
#include "platform/core/testing/judges.h"

namespace {

// --- popup menu ---

struct CommandWindow : MessageReceiver, CmdUpdateTarget {
    // Ids of the commands received, in order of arrival; a test that opens several menus on one
    // target must clear it between them.
    std::vector<uintptr_t> commands;
    intptr_t OnMessage(PostedMessage& m) override
    {
        if (m.id == ZuPopupMenu::kWmCommand) commands.push_back(m.wparam);
        return 0;
    }
    // Gives the three outcomes of an update by id: 200 has no handler (false), 300 is handled and
    // disabled, any other id is handled and enabled.
    bool OnUpdateCommand(CCmdUI& ui) override
    {
        if (ui.id == 200) return false;  // no handler
        ui.Enable(ui.id != 300);
        return true;
    }
};

TEST(ZuPopupMenu, RightClickChoosesAndCommandsReachTheTarget)
{
    CommandWindow target;
    QMenu source;
    for (UINT id : {100u, 200u, 300u}) SetCommandId(source.addAction(QStringLiteral("item %1").arg(id)), id);
    // Made with new because the menu deletes itself once it closes; the guarded pointer below
    // turns null when that happens, so the raw pointer must not be used after the click.
    auto* popup = new ZuPopupMenu;
    QPointer<ZuPopupMenu> alive(popup);
    ASSERT_TRUE(popup->Show(&target, 10, 10, &source));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QList<QAction*> items = popup->actions();
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());  // no handler: disabled by the frame's setting
    EXPECT_FALSE(items[2]->isEnabled());  // its handler disabled it
    // The pointer has to rest on the item for longer than kSettleMs before the click, or the click
    // would choose nothing. The 50 ms on top keep the wait clear of the limit.
    const QPoint at = popup->actionGeometry(items[0]).center();
    QTest::mouseMove(popup, at);
    QTest::qWait(ZuPopupMenu::kSettleMs + 50);
    QTest::mousePress(popup, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(popup, Qt::RightButton, Qt::NoModifier, at);
    QTest::qWait(0);
    // The command does not have to arrive during the click itself, so the test waits up to two
    // seconds for it, then checks that it came exactly once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !target.commands.empty(); }, 2000));
    ASSERT_EQ(target.commands.size(), 1u);
    EXPECT_EQ(target.commands[0], 100u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000));  // deleted itself
    // Without a source menu Show returns false, so a temporary on the stack will do here.
    EXPECT_FALSE(ZuPopupMenu().Show(&target, 0, 0, nullptr));
}

// A click that comes before the pointer rested on an item (one meant for
// what lay under a menu not yet seen) chooses nothing and closes the menu,
// in a submenu as in the menu; a rested click chooses.
TEST(ZuPopupMenu, AClickBeforeThePointerRestsOnAnItemChoosesNothing)
{
    CommandWindow target;
    QMenu source;
    SetCommandId(source.addAction(QStringLiteral("top")), 100);
    QMenu* sub = source.addMenu(QStringLiteral("sub"));
    SetCommandId(sub->addAction(QStringLiteral("first of sub")), 101);
    // Opens a new popup on the same source menu for each case. The guarded pointer lets the caller
    // see whether the popup has already deleted itself.
    auto open = [&] {
        auto* popup = new ZuPopupMenu;
        EXPECT_TRUE(popup->Show(&target, 10, 10, &source));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        return QPointer<ZuPopupMenu>(popup);
    };
    // Clicks the centre of an item after resting on it for restMs; with 0 the click follows the
    // move at once.
    auto click = [](QMenu* menu, QAction* item, int restMs) {
        const QPoint at = menu->actionGeometry(item).center();
        // From the menu's edge onto the item (the pointer of the case before
        // stayed where this one clicks).
        QTest::mouseMove(menu, QPoint(1, 1));
        QTest::mouseMove(menu, at);
        if (restMs) QTest::qWait(restMs);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(0);
    };
    // Each place, menu and submenu, is tried without a rest and with one. Only the rested clicks
    // deliver an id: 100 from the menu, 101 from the submenu.
    struct Case {
        bool inSub;
        int restMs;
        std::vector<uintptr_t> chosen;
    } cases[] = {
        {false, 0, {}},
        {false, ZuPopupMenu::kSettleMs + 50, {100}},
        {true, 0, {}},
        {true, ZuPopupMenu::kSettleMs + 50, {101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inSub << " " << c.restMs);
        target.commands.clear();
        QPointer<ZuPopupMenu> popup = open();
        QMenu* menu = popup.data();
        // The submenu is opened from the keyboard, so the pointer has not rested on any of its
        // items before the click under test. The popup shows the source's own submenu object,
        // which is why sub can be watched and clicked directly.
        if (c.inSub) {
            popup->setActiveAction(sub->menuAction());
            QTest::keyClick(popup, Qt::Key_Right);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, 2000));
            menu = sub;
        }
        click(menu, menu->actions()[0], c.restMs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull() || !popup->isVisible(); }, 2000));
        // Leaves time for a command that should not come; checking at once could miss a late one
        // in the cases that expect none.
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(target.commands, c.chosen);
        if (popup) popup->close();
        // Runs the pending deletions now, so that the popup of this case is gone before the next
        // one opens on the same source.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// --- printers ---

struct FakePrinters : ZuPrinterList {
    // name -> has a default layout
    std::map<QString, bool> printers;
    // Kept beside the map because the map sorts its keys, while the tests rely on the order in
    // which printers were added.
    QStringList order;
    QStringList Names() override { return order; }
    // Matches the exact spelling only, so a name in another case opens only if the code under test
    // first finds the listed spelling.
    bool CanOpen(const QString& name) override { return printers.count(name) != 0; }
    bool DefaultLayout(const QString& name, QPageLayout& out) override
    {
        // The count is checked first because printers[name] would insert an unknown name, and
        // CanOpen would then report it as installed.
        if (!printers.count(name) || !printers[name]) return false;
        out = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5));
        return true;
    }
    void Add(const QString& name, bool layout)
    {
        printers[name] = layout;
        order.push_back(name);
    }
};

// Global because the recording function below is a free function with no object to write to; SetUp
// empties it for each test.
QStringList g_warnings;
void RecordWarning(QWidget*, const QString& text) { g_warnings.push_back(text); }

// Stands in for Qt's dialog: counts the calls and answers OK without a window. The choice of
// printer and the file check in DoModal still run, so a result of 2 must come from DoModal itself.
struct ShownDialog : ZuPrintDialog {
    int shown = 0;
    int RunPrintDialog() override
    {
        ++shown;
        return 1;
    }
};

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuSetPrinterList(&fake_);
        ZuSetWarningFunction(RecordWarning);
        // Without this a name that failed in an earlier test could still count as failed here.
        ZuResetPrinterCache();
        g_warnings.clear();
    }
    void TearDown() override
    {
        // The list must be restored before the fixture goes, since fake_ is destroyed with it and
        // the global pointer would be left dangling.
        ZuSetPrinterList(nullptr);
        ZuSetWarningFunction(nullptr);
        // Back to the default of 30 s, because a test may have set the retry time to 0.
        ZuSetBadPrinterRetryMs(30000);
        ZuResetPrinterCache();
    }
    FakePrinters fake_;
};

TEST_F(PrinterTest, DialogSwitchesFromAVanishedPrinterOrToAPdfFile)
{
    // No printer at all: the dialog still opens, on the PDF file.
    ShownDialog none;
    EXPECT_EQ(none.DoModal(), 1);
    EXPECT_EQ(none.shown, 1);
    EXPECT_TRUE(g_warnings.isEmpty());
    EXPECT_EQ(none.setup.printerName, ZuPdfPrinterName());
    EXPECT_TRUE(none.setup.outputFile.endsWith(QStringLiteral(".pdf")));
    // A PDF file that cannot be written is the one case told to the user.
    ShownDialog unwritable;
    // The folder does not exist, so the file cannot be created there.
    unwritable.setup = ZuPdfPrinterSetup(QStringLiteral("/nonexistent-folder/chart.pdf"));
    EXPECT_EQ(unwritable.DoModal(), 2);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_EQ(g_warnings[0], QStringLiteral("使用可能なプリンターがありません"));
    g_warnings.clear();

    // Added first, so a dialog that simply took the first name in the list would end on this
    // printer instead of Office.
    fake_.Add(QStringLiteral("NoMode"), false);  // cannot be chosen: no default layout
    fake_.Add(QStringLiteral("Office"), true);
    ShownDialog dialog;
    dialog.setup.printerName = QStringLiteral("Gone");
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.setup.printerName, QStringLiteral("Office"));
    EXPECT_EQ(dialog.setup.layout.pageSize().id(), QPageSize::A4);

    QStringList names;
    EXPECT_EQ(ZuSys::GetPrinterNames(names), 2);
    QByteArray buffer;
    EXPECT_EQ(EnumPrintersToBuffer(0, 4, buffer), 2);
    // "NoMode" and "Office" have 6 characters each and a terminating zero: 14 UTF-16 units of 2
    // bytes, 28 bytes in all.
    EXPECT_EQ(buffer.size(), (6 + 1 + 6 + 1) * 2);
    ZuPrinterSetup setup;
    EXPECT_FALSE(MakePrinterHandles(QStringLiteral("Office"), nullptr));
    EXPECT_FALSE(MakePrinterHandles(QStringLiteral("NoMode"), &setup));
    EXPECT_TRUE(MakePrinterHandles(QStringLiteral("Office"), &setup));
    EXPECT_TRUE(DevNamesPrinterExists(&setup));
    EXPECT_FALSE(DevNamesPrinterExists(nullptr));
}

TEST_F(PrinterTest, DevicesMatchWithoutCaseAndFailedNamesExpire)
{
    fake_.Add(QStringLiteral("Office"), true);
    auto printer = CreatePrinterDC(QString(), QStringLiteral("OFFICE"), nullptr);
    EXPECT_NE(printer, nullptr);  // the list matched "Office"
    EXPECT_EQ(CreatePrinterDC(QString(), QString(), nullptr), nullptr);

    // This failure marks the name. The printer is then added to the list, so the next null can
    // only come from the mark.
    EXPECT_EQ(CreatePrinterDC(QString(), QStringLiteral("Later"), nullptr), nullptr);
    fake_.Add(QStringLiteral("Later"), true);
    // Still known to fail within the retry time...
    EXPECT_EQ(CreatePrinterDC(QString(), QStringLiteral("Later"), nullptr), nullptr);
    // ...found once the mark has expired.
    ZuSetBadPrinterRetryMs(0);
    EXPECT_NE(CreatePrinterDC(QString(), QStringLiteral("Later"), nullptr), nullptr);

    ZuPrinterSetup setup;
    ASSERT_TRUE(MakePrinterHandles(QStringLiteral("Office"), &setup));
    // The fake's default layout is portrait, so landscape on the device proves that the layout of
    // the set-up was applied.
    setup.layout.setOrientation(QPageLayout::Landscape);
    auto fromNames = CreatePrinterDCFromNames(&setup, &setup);
    ASSERT_NE(fromNames, nullptr);
    EXPECT_EQ(fromNames->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(CreatePrinterDCFromNames(nullptr, nullptr), nullptr);
}

// The print dialog's "PDF ファイルに出力" with a file is the destination
// taken, and the device made from it writes that file.
TEST_F(PrinterTest, APdfFileChosenInTheDialogIsWhereThePrintGoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name outside ASCII, so the path has to survive as Unicode on its way from the dialog to
    // the file.
    const QString path = dir.filePath(QStringLiteral("海図.pdf"));
    fake_.Add(QStringLiteral("Office"), true);
    QPrinter chosen(QPrinter::HighResolution);
    chosen.setPrinterName(QStringLiteral("Office"));
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(path);
    chosen.setPageOrientation(QPageLayout::Landscape);
    ZuPrinterSetup setup;
    // The set-up starts on the queue, so TakeChoice has to replace the printer name as well as
    // fill in the file.
    ASSERT_TRUE(MakePrinterHandles(QStringLiteral("Office"), &setup));
    ZuPrintDialog::TakeChoice(chosen, setup);
    EXPECT_EQ(setup.printerName, ZuPdfPrinterName());
    EXPECT_EQ(setup.outputFile, path);
    EXPECT_TRUE(DevNamesPrinterExists(&setup));

    auto printer = CreatePrinterDCFromNames(&setup, &setup);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer->outputFileName(), path);
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    {
        // The inner scope ends the painter before the file is read; the PDF is complete only after
        // painting has ended.
        QPainter painter;
        ASSERT_TRUE(painter.begin(printer.get()));
        painter.drawLine(0, 0, 100, 100);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");

    // Choosing a queue again drops the file.
    QPrinter queue(QPrinter::HighResolution);
    // setup still holds the PDF file from the first choice, so this checks that TakeChoice clears
    // it.
    queue.setPrinterName(QStringLiteral("Office"));
    ZuPrintDialog::TakeChoice(queue, setup);
    EXPECT_FALSE(setup.IsPdfFile());
}

// The system's list against CUPS's own client, where a scheduler answers.
TEST(ZuPrinters, SystemListMatchesLpstat)
{
    if (KivTesting::FindJudge(QStringLiteral("lpstat")).isEmpty()) GTEST_SKIP() << "no lpstat";
    QProcess lpstat;
    KivTesting::StartJudge(lpstat, QStringLiteral("lpstat"), {QStringLiteral("-p")});
    if (!lpstat.waitForFinished(5000) || lpstat.exitCode() != 0) GTEST_SKIP() << "no CUPS scheduler";
    QStringList expected;
    // A line such as "printer Office is idle" yields its second word, "Office"; lines with another
    // start are passed over.
    for (const QString& line : QString::fromUtf8(lpstat.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("printer "))) expected << line.section(u' ', 1, 1);
    ZuSystemPrinterList system;
    QStringList names = system.Names();
    // Both lists are sorted because only the set of names has to agree, not the order.
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
}

// --- recent files ---

class RecentTest : public profile_testing::OwnProfileTest {};

TEST_F(RecentTest, MenuItemsAreNumberedWithMnemonicsForTheFirstNine)
{
    ZuRecentFileList list(0, QStringLiteral("RecentList"), QStringLiteral("FILE%d"), 10, 30);
    // Added from 10 down to 1, so chart1 is the newest. The list holds 10, so the eleventh entry
    // below pushes out chart10.
    for (int i = 10; i >= 1; --i) list.Add(QStringLiteral("/charts/area%1/chart%1.kiv").arg(i));
    list.Add(QStringLiteral("/charts/R&D/a&b.kiv"));  // drops the oldest
    QMenu menu;
    auto* before = menu.addAction(QStringLiteral("Open"));
    auto* slot = menu.addAction(QStringLiteral("Recent File"));
    SetCommandId(slot, 40801);
    auto* after = menu.addAction(QStringLiteral("Exit"));
    CCmdUI ui;
    ui.id = 40801;
    ui.menu = &menu;
    ui.index = 1;
    list.UpdateMenu(&ui);
    const QList<QAction*> items = menu.actions();
    // Open, ten files and Exit make 12: the placeholder item gives way to the files and does not
    // remain beside them.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items.front(), before);
    EXPECT_EQ(items.back(), after);
    // Each ampersand in the path is doubled so that the menu shows it; the single one before the
    // number makes the mnemonic.
    EXPECT_EQ(items[1]->text(), QStringLiteral(" &1  a&&b.kiv  (/charts/R&&D/)"));
    EXPECT_EQ(items[2]->text(), QStringLiteral(" &2  chart1.kiv  (/charts/area1/)"));
    EXPECT_EQ(items[9]->text().left(4), QStringLiteral(" &9 "));
    EXPECT_EQ(items[10]->text(), QStringLiteral("10  chart9.kiv  (/charts/area9/)"));
    // Ids run on from the placeholder's: the tenth file gets 40801 + 9 = 40810.
    EXPECT_EQ(CommandIdOf(items[10]), 40810u);
    // The index is left on the last file item: started at 1, ten items, so 10.
    EXPECT_EQ(ui.index, 10);
    EXPECT_TRUE(items[1]->isEnabled());

    // Updating again replaces the items rather than adding more.
    ui.index = 1;
    // The index had to go back to 1 first, since the update before left it at 10.
    list.UpdateMenu(&ui);
    EXPECT_EQ(menu.actions().size(), 12);
}

TEST_F(RecentTest, DisplayNamesShowTheFolderInBrackets)
{
    ZuRecentFileList list(0, QStringLiteral("RecentList"), QStringLiteral("FILE%d"), 4, 30);
    list.Add(QStringLiteral("/home/sailor/charts/very/deep/folder/tree/route.kiv"));
    list.Add(QStringLiteral("/work/here/plan.kiv"));
    QString text;
    // The newest entry has index 0, so plan.kiv comes first although it was added last.
    ASSERT_TRUE(list.GetDisplayName(text, 0, QStringLiteral("/work/here/"), 11));
    EXPECT_EQ(text, QStringLiteral(" plan.kiv  (/work/here/)"));
    ASSERT_TRUE(list.GetDisplayName(text, 1, QStringLiteral("/work/here/"), 11));
    // "/.../folder/tree/route.kiv" has 26 characters and fits the 30 given to the list; with
    // "deep/" as well it would have 31.
    EXPECT_EQ(text, QStringLiteral(" route.kiv  (/.../folder/tree/)"));
    EXPECT_FALSE(list.GetDisplayName(text, 2, QString(), 0));
    // The full path has 17 characters, one over the limit. "C:\...\file.txt" has 15, and keeping
    // "c\" would bring it to 17 again.
    EXPECT_EQ(AbbreviatePath(QStringLiteral("C:\\a\\b\\c\\file.txt"), 16, true),
              QStringLiteral("C:\\...\\file.txt"));
    // With a limit of 17 the same "c\" just fits, so a result may be exactly as long as the limit.
    EXPECT_EQ(AbbreviatePath(QStringLiteral("C:\\aaaa\\bb\\c\\file.txt"), 17, true),
              QStringLiteral("C:\\...\\c\\file.txt"));
    // The file name alone is longer than the limit of 10; it comes back whole, without folder or
    // dots.
    EXPECT_EQ(AbbreviatePath(QStringLiteral("C:\\a\\averyveryverylongname.txt"), 10, true),
              QStringLiteral("averyveryverylongname.txt"));
}

TEST_F(RecentTest, WritingLeavesExactlyTheEntriesAndEmptyListsOnlyDisable)
{
    {
        ZuRecentFileList longer(0, QStringLiteral("RecentList"), QStringLiteral("FILE%d"), 4);
        for (int i = 0; i < 4; ++i) longer.Add(QStringLiteral("/x/%1.kiv").arg(i));
        longer.WriteList();
    }
    // Entries are numbered from 1 with the newest first, so the file added first, 0.kiv, lands in
    // FILE4.
    EXPECT_EQ(ZuProfile::GetString(QStringLiteral("RecentList"), QStringLiteral("FILE4"), QString()),
              QStringLiteral("/x/0.kiv"));
    ZuRecentFileList list(0, QStringLiteral("RecentList"), QStringLiteral("FILE%d"), 4);
    list.ReadList();
    EXPECT_EQ(list[0], QStringLiteral("/x/3.kiv"));
    // Removed from the end, so the first removal does not shift the second index. 3.kiv and 2.kiv
    // remain.
    list.Remove(3);
    list.Remove(2);
    list.WriteList();
    // The default comes back only when the key is absent, so this shows that the shorter write
    // erased the old FILE3.
    EXPECT_EQ(
        ZuProfile::GetString(QStringLiteral("RecentList"), QStringLiteral("FILE3"), QStringLiteral("gone")),
        QStringLiteral("gone"));
    EXPECT_EQ(ZuProfile::GetString(QStringLiteral("RecentList"), QStringLiteral("FILE2"), QString()),
              QStringLiteral("/x/2.kiv"));

    // Nothing has been added to this list, so the update must keep the placeholder and its text
    // and only disable it.
    ZuRecentFileList empty(0, QStringLiteral("Other"), QStringLiteral("FILE%d"), 4);
    QMenu menu;
    auto* slot = menu.addAction(QStringLiteral("Recent File"));
    SetCommandId(slot, 40801);
    CCmdUI ui;
    ui.id = 40801;
    ui.menu = &menu;
    empty.UpdateMenu(&ui);
    EXPECT_FALSE(slot->isEnabled());
    EXPECT_EQ(slot->text(), QStringLiteral("Recent File"));
}

}  // namespace
