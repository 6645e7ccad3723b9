// The program as the journey's crash step runs it in a process of its own,
// so that the step can kill it as a crash or a flat battery would: the
// application with the parts the real program joins to it, offscreen, its
// folder that of the settings file it is given (which the program then
// reads as its own: "kiv_journey_child.ini"). What it was asked to do it does through the
// main window, as a user would, and says so on its standard output:
//
//   kiv_journey_child <settings.ini> mark <name> <lon> <lat>
//       places a user mark with the mark tool, prints "added", and runs
//       on until it is killed;
//   kiv_journey_child <settings.ini> route <name> <lon> <lat> <lon> <lat>
//       draws a route of two waypoints with the route tool, names it in
//       its dialog, prints "added", and runs on;
//   kiv_journey_child <settings.ini> undo <name> <lon> <lat> <lon> <lat> <lon> <lat>
//       draws a route of two waypoints as "route" does, moves its second
//       waypoint to the third place (WP移動 of the chart's menu), waits
//       until the move is written, takes it back with 前回操作を取り消し of
//       the same menu, prints "added", and runs on;
//   kiv_journey_child <settings.ini> list
//       prints "mark <name>" and "route <name>" for each stored one, with
//       "waypoint <lon> <lat>" for each waypoint of the route, and ends.

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <cstdio>
#include <functional>

#include "app/nav/route_prop_dlg.h"
#include "app/nav/user_mark_dlg.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_files.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/program_parts.h"
#include "platform/ui/command_ui.h"
#include "platform/ui/dialog_item.h"
#include "resources/kiv_resources.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_popup_menu.h"
#include "util/ui/zu_track.h"

namespace {

void Say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QPoint ToScreen(CKiv2View& view, double lon, double lat)
{
    _FPOINT d;
    view.WorldToDevice(_FPOINT(lon, lat), d);
    return QPoint(int(d.x + 0.5), int(d.y + 0.5));
}

void Click(CKiv2View& view, const QPoint& at)
{
    QTest::mouseMove(&view, at);
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
}

// Runs the events until `done` says so, at most `ms` milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; !done(); waited += 25) {
        if (waited >= ms) return false;
        QTest::qWait(25);
    }
    return true;
}

// Chooses the command from a submenu of the chart's menu opened with a
// right click at `at`, with the keys, as a user without the mouse would.
bool ChooseFromChartMenu(CKiv2View& view, const QPoint& at, UINT id)
{
    QTest::mousePress(&view, Qt::RightButton, {}, at);
    QTest::mouseRelease(&view, Qt::RightButton, {}, at);
    ZuPopupMenu* popup = nullptr;
    WaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<ZuPopupMenu*>(w); menu && menu->isVisible()) popup = menu;
            return popup != nullptr;
        },
        2000);
    if (!popup) return false;
    for (QAction* a : popup->actions()) {
        QMenu* sub = a->menu();
        if (!sub) continue;
        for (QAction* b : sub->actions()) {
            if (CommandIdOf(b) != id) continue;
            popup->setActiveAction(a);
            QTest::keyClick(popup, Qt::Key_Right);
            if (!sub->isVisible()) sub->popup(popup->mapToGlobal(popup->actionGeometry(a).topRight()));
            if (!b->isEnabled()) return false;
            sub->setActiveAction(b);
            QTest::keyClick(sub, Qt::Key_Return);
            return true;
        }
    }
    popup->close();
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("usage: kiv_journey_child <settings.ini> mark|route|undo|list ...\n", stderr);
        return 2;
    }
    KivInitResources();
    const QString folder = QFileInfo(args[0]).absolutePath() + u'/';
    ProgramFiles::SetFolders(folder, folder);
    ZuProfile::SetFileName(args[0]);
    const QString mode = args[1];

    // Boxes of the start (the data set's notice) are closed as a user
    // would; the step's own dialogs are filled in below.
    std::function<bool(QDialog*)> answer;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&answer] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box && !(answer && answer(box))) box->reject();
    });
    closer.start(50);

    CKiv2App app;
    app.SetProgramParts(MakeProgramParts());
    // No speech server to wait for: the alarms' words are not this run's.
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
    if (!app.InitInstance()) return 3;
    CMainFrame* frame = app.GetMainFrame();
    if (!frame || !frame->GetActiveView() || !GetActiveDoc()) return 4;
    frame->resize(900, 640);
    frame->show();
    QApplication::processEvents();
    CKiv2View& view = *frame->GetActiveView();
    auto* parts = dynamic_cast<NavDocParts*>(GetActiveDoc()->GetNavigation());
    if (!parts) return 5;

    if (mode == QLatin1String("list")) {
        CUserMarks& marks = parts->Data().UserMarks();
        for (int i = 0; i < marks.GetCount(); ++i)
            if (marks.GetAt(i).valid > 0) Say(QStringLiteral("mark ") + marks.GetAt(i).name);
        RouteStore& routes = parts->Data().Routes();
        for (int i = 0; i < routes.GetRouteCount(); ++i) {
            const KivRoute& route = routes.routes[size_t(i)];
            if (route.valid <= 0) continue;
            Say(QStringLiteral("route ") + route.name);
            for (const int32_t n : route.wayPoints)
                if (const RouteWayPoint* w = routes.GetWayPoint(n))
                    Say(QStringLiteral("waypoint %1 %2").arg(w->pos.x, 0, 'f', 6).arg(w->pos.y, 0, 'f', 6));
        }
        app.ExitInstance();
        return 0;
    }
    frame->SendCommand(42101);  // plan mode
    const QString name = args.value(2);
    bool done = false;
    if (mode == QLatin1String("mark") && args.size() >= 5) {
        answer = [&](QDialog* dialog) {
            auto* mark = dynamic_cast<CUserMarkDlg*>(dialog);
            if (!mark) return false;
            if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(mark, CUserMarkDlg::kName)))
                edit->setText(name);
            if (auto* ok = dynamic_cast<QAbstractButton*>(GetDlgItem(mark, 1))) ok->click();
            done = true;
            return true;
        };
        frame->SendCommand(42463);
        Click(view, ToScreen(view, args[3].toDouble(), args[4].toDouble()));
    } else if ((mode == QLatin1String("route") && args.size() >= 7) ||
               (mode == QLatin1String("undo") && args.size() >= 9)) {
        answer = [&](QDialog* dialog) {
            auto* route = qobject_cast<CRoutePropDlg*>(dialog);
            if (!route) return false;
            if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(route, CRoutePropDlg::kName)))
                edit->setText(name);
            if (auto* ok = dynamic_cast<QAbstractButton*>(GetDlgItem(route, 1))) ok->click();
            done = true;
            return true;
        };
        frame->SendCommand(42501);
        Click(view, ToScreen(view, args[3].toDouble(), args[4].toDouble()));
        Click(view, ToScreen(view, args[5].toDouble(), args[6].toDouble()));
        const QPoint last = ToScreen(view, args[5].toDouble(), args[6].toDouble());
        QTest::mouseClick(&view, Qt::RightButton, {}, last);
    } else {
        return 2;
    }
    // The tool's dialog runs inside the click: by now it was answered.
    for (int i = 0; i < 200 && !done; ++i) QTest::qWait(25);
    if (!done) return 6;
    if (mode == QLatin1String("undo")) {
        // Written, moved and written again, then taken back: the undo is
        // what the file must keep.
        auto written = [parts] { return !parts->RoutesModified(); };
        const int saveMs = CKiv2Doc::kAutoSaveMs + 3000;
        if (!WaitFor(written, saveMs)) return 7;
        const QPoint second = ToScreen(view, args[5].toDouble(), args[6].toDouble());
        if (!ChooseFromChartMenu(view, second, 42512)) return 8;
        Click(view, ToScreen(view, args[7].toDouble(), args[8].toDouble()));
        if (!WaitFor([] { return !ZuTrack::GetActive() && !QApplication::activeModalWidget(); }, 5000))
            return 9;
        if (!parts->RoutesModified() || !WaitFor(written, saveMs)) return 10;
        if (!ChooseFromChartMenu(view, ToScreen(view, args[3].toDouble(), args[4].toDouble()), 42517))
            return 11;
    }
    Say(QStringLiteral("added"));
    // On until the step kills it: no close, no save at exit.
    return QApplication::exec();
}
