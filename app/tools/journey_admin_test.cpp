// The journey's administrator step: with an administrator check installed
// and the access code given, the chart's context menu has the 管理者
// submenu; its AIS text export turns a log of AIS sentences into the
// targets' lines in the file the user names, and its layer tool rewrites
// a copy of a chart layer in place, reading back as it was. Without the
// mode the submenu is absent.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include "app/tools/testing/journey.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/code_page.h"
#include "platform/ui/command_ui.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_popup_menu.h"

using namespace journey;

namespace {

// The whole path goes into the name field as a user may type it, so the
// folder the dialog is still reading cannot change which file is meant.
void ChooseInDialog(QFileDialog* files, const QString& path)
{
    files->selectFile(path);
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
    static_cast<QDialog*>(files)->accept();
}

const QString kAisLog = QStringLiteral(KIV_TESTDATA "/../../nav/testdata/sentences/ais.nmea");

ZuPopupMenu* VisiblePopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<ZuPopupMenu*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
}

QAction* AdminItem(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == QStringLiteral("管理者")) return a;
    return nullptr;
}

}  // namespace

TEST_F(JourneyTest, AdministratorToolsFromTheChartMenu)
{
    // The chart's menu, opened with a short right click on open water.
    auto openChartMenu = [this]() -> QMenu* {
        const QPoint water = ToScreen(kKannonzaki) + QPoint(60, 60);
        QTest::mousePress(&View(), Qt::RightButton, {}, water);
        QTest::mouseRelease(&View(), Qt::RightButton, {}, water);
        ZuPopupMenu* popup = nullptr;
        SpinUntil([&] { return (popup = VisiblePopup()) != nullptr; }, 3000);
        return popup;
    };
    // An item of the administrator submenu chosen as a user does: the
    // submenu opened, then the item clicked.
    auto chooseAdminItem = [&](UINT id) {
        QMenu* menu = openChartMenu();
        if (!menu) return false;
        QAction* admin = AdminItem(menu);
        if (!admin) {
            menu->close();
            return false;
        }
        // The pointer rests on each item before its click, as a user's does.
        QTest::mouseMove(menu, menu->actionGeometry(admin).center());
        Run(ZuPopupMenu::kSettleMs + 50);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(admin).center());
        QMenu* sub = admin->menu();
        if (!SpinUntil([&] { return sub->isVisible(); }, 3000)) {
            menu->close();
            return false;
        }
        for (QAction* a : sub->actions()) {
            if (CommandIdOf(a) != id) continue;
            QTest::mouseMove(sub, sub->actionGeometry(a).center());
            Run(ZuPopupMenu::kSettleMs + 50);
            QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(a).center());
            return true;
        }
        menu->close();
        return false;
    };
    // A user without the mode has no administrator submenu.
    ASSERT_EQ(app_->GetAdminMode(), 0);
    View().CenterOn(kKannonzaki, 0);
    ASSERT_TRUE(WaitForPaint());
    QMenu* menu = openChartMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(AdminItem(menu), nullptr);
    menu->close();
    Run(100);

    // The administrator's code, checked by the test's check.
    CKiv2App::SetAdminCheck([](const QString& code) { return code == u"journey-admin"; });
    app_->ParseSwitches(QStringLiteral("-Admin journey-admin"));
    struct Restore {
        ~Restore()
        {
            answer_ = nullptr;
            app_->LeaveAdminMode();
            CKiv2App::SetAdminCheck({});
        }
    } restore;
    ASSERT_EQ(app_->GetAdminMode(), 1);

    // A click that comes at once after the right click, meant for the chart
    // under a menu the display has not shown yet, chooses nothing: the
    // administrator submenu does not open (nor could its first command, a
    // data set's conversion that asks for its file, follow), and the menu
    // goes.
    {
        int asked = 0;
        answer_ = [&](QDialog* box) {
            ++asked;
            box->reject();
            return true;
        };
        QMenu* menu = openChartMenu();
        ASSERT_NE(menu, nullptr);
        QAction* admin = AdminItem(menu);
        ASSERT_NE(admin, nullptr);
        const QPointer<QMenu> sub = admin->menu();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(admin).center());
        Run(100);
        EXPECT_EQ(VisiblePopup(), nullptr);
        EXPECT_TRUE(sub.isNull() || !sub->isVisible());
        Run(300);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        answer_ = nullptr;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The answer goes to a folder of its own: in the log's folder the save
    // dialog's list, once read, could put the log's name in place of ours.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString out = dir.path() + QStringLiteral("/out/ais_res.txt");
    // The receiver's log of the sentences, under a name the dialog lists.
    const QString log = dir.path() + QStringLiteral("/ais.log");
    ASSERT_TRUE(QFile::copy(kAisLog, log));
    // The two file dialogs: the log to read, then the file to write.
    QStringList titles;
    // Each dialog is answered once; one that does not take the name is
    // closed the next time round.
    QList<QDialog*> answered;
    auto again = [&answered](QDialog* box) {
        if (!answered.contains(box)) {
            answered << box;
            return false;
        }
        box->reject();
        return true;
    };
    answer_ = [&](QDialog* box) {
        auto* files = qobject_cast<QFileDialog*>(box);
        if (!files) return false;
        if (again(box)) return true;
        const bool open = files->acceptMode() == QFileDialog::AcceptOpen;
        titles << (open ? QStringLiteral("open") : QStringLiteral("save"));
        ChooseInDialog(files, open ? log : out);
        return true;
    };
    ASSERT_TRUE(chooseAdminItem(40904));
    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(out); }, 10000)) << titles.join(u' ').toStdString();
    Run(100);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("open"), QStringLiteral("save")}));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    const QStringList lines = CodePage::Decode(932, bytes).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("MMSI,IMO,Ship Type,Navigation "
                       "Status,Name,CallSign,Destination,latitude,Longitude,Speed,Course,EPFD")));
    // The voyage report of the log (gpsdecode: IMO 9134270, type 70, "EVER
    // DIADEM", "3FOF8", "NEW YORK").
    bool voyage = false;
    for (const QString& line : lines)
        voyage =
            voyage || line.startsWith(QStringLiteral("351759000,9134270,70,0,EVER DIADEM,3FOF8,NEW YORK,"));
    EXPECT_TRUE(voyage) << bytes.toStdString();

    // A copy of the chart's current layer, rewritten in place.
    const QString nav = dir.path() + QStringLiteral("/sample.nav");
    QemLayer* source = Doc().GetQemMgr()->GetCurLayer();
    ASSERT_NE(source, nullptr);
    std::unique_ptr<QemLayer> copy = source->Dup(3);
    ASSERT_NE(copy, nullptr);
    {
        std::unique_ptr<ZuFile> file = ZuFile::CreateDefault(nav);
        ASSERT_TRUE(file && copy->WriteBinary(file.get(), nullptr, nullptr));
        file->Close();
    }
    titles.clear();
    answered.clear();
    answer_ = [&](QDialog* box) {
        auto* files = qobject_cast<QFileDialog*>(box);
        if (!files) return false;
        if (again(box)) return true;
        titles << QStringLiteral("open");
        ChooseInDialog(files, nav);
        return true;
    };
    const QDateTime before = QFileInfo(nav).lastModified();
    Run(20);
    ASSERT_TRUE(chooseAdminItem(40913));
    ASSERT_TRUE(SpinUntil([&] { return !titles.isEmpty() && !QFile::exists(nav + u'-'); }, 10000));
    Run(300);
    EXPECT_EQ(titles, QStringList{QStringLiteral("open")});
    EXPECT_TRUE(boxes_.filter(QStringLiteral("を読み出せません")).isEmpty());
    std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(nav);
    ASSERT_NE(memory, nullptr);
    QemLayer back;
    ASSERT_TRUE(back.ReadBinary(memory.get(), nullptr, nullptr));
    EXPECT_EQ(back.GetTitle(), copy->GetTitle());
    EXPECT_EQ(back.GetArcCountEx(), copy->GetArcCountEx());
    EXPECT_EQ(back.GetPntCountEx(), copy->GetPntCountEx());
    EXPECT_EQ(back.GetPolCountEx(), copy->GetPolCountEx());
    EXPECT_GE(QFileInfo(nav).lastModified(), before);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.nav-")}, QDir::Files), QStringList());
}
