// Writes the built-in docking layouts: kiv_std_wks <folder>. Run offscreen
// (QT_QPA_PLATFORM=offscreen); the files go to app/shell/resources.
//   StdWks   the frame's own layout: every bar shown where the frame docks it
//   StdWks0  plan mode: the index map alone
//   StdWks1  navigation mode: the GPS monitor, position and message bars
//            on the right, the index map on the left
#include <cstdio>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>

#include "app/shell/main_frame.h"
#include "app/shell/program_files.h"
#include "app/shell/shell_bars.h"
#include "util/core/zu_profile.h"

namespace {

// The window size the layouts are made at; Qt keeps the docks' sizes
// against it and fits them to the window a user opens.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

bool Write(const QString& path, bool navigation, bool planBars)
{
    CMainFrame frame;
    // No layout file and no built-in one: the bars where the frame docks them.
    ZuProfile::WriteInt(QStringLiteral("MainFrame"), QStringLiteral("ResetWks"), 1);
    if (!frame.LoadFrame()) return false;
    frame.resize(kWidth, kHeight);
    frame.show();
    QApplication::processEvents();
    const bool shipBars = navigation || !planBars;
    for (QDockWidget* bar : {static_cast<QDockWidget*>(frame.GetToolDialogBar1()),
                             static_cast<QDockWidget*>(frame.GetToolDialogBar2()),
                             static_cast<QDockWidget*>(frame.GetToolDialogBar3())})
        if (bar) bar->setVisible(shipBars);
    QApplication::processEvents();
    const int written = frame.SaveLayout(path);
    frame.hide();
    return written != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_std_wks <folder>\n");
        return 2;
    }
    // Settings and program folders of its own, so no user's layout is read.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    ProgramFiles::SetFolders(scratch.path() + u'/', scratch.path() + u'/');
    ZuProfile::SetFileName(scratch.path() + QStringLiteral("/kiv_std_wks.ini"));
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    const bool ok = Write(folder + QStringLiteral("StdWks"), false, false) &&
                    Write(folder + QStringLiteral("StdWks0"), false, true) &&
                    Write(folder + QStringLiteral("StdWks1"), true, false);
    ZuProfile::SetFileName();
    if (!ok) {
        std::fprintf(stderr, "kiv_std_wks: cannot write the layouts into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
