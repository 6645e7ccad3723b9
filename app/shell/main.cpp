#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>

#include "app/shell/kiv2_app.h"
#include "app/tools/program_parts.h"
#include "common/sym/monitor_api.h"
#include "resources/kiv_resources.h"

int main(int argc, char* argv[])
{
    if (!CKiv2App::DisplayAvailable(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                                    qEnvironmentVariable("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr,
                     "kiv2: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                     "start it from a desktop session.\n");
        return 1;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(CKiv2App::AppName());
    QApplication::setOrganizationName(QStringLiteral("KIV"));
    // The program's strings and cursors (":/kiv").
    KivInitResources();
    // The icon of the menu entry and of ".kiv" files; the desktop entry's
    // name lets Wayland match the window to that entry.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/kiv/icons/kiv2-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("kiv2"));

    // The monitors' EDID blocks, for legend samples drawn to true size: the
    // running program's alone, tests never read the machine's.
    SetMonitorConnectorRoot(QStringLiteral("/sys/class/drm"));
    CKiv2App app;
    app.SetProgramParts(MakeProgramParts());
    // The program's own switches; Qt has taken its own from the list.
    app.SetCommandLine(CKiv2App::CommandLineText(QApplication::arguments().mid(1)));
    if (!app.InitInstance()) return app.ExitInstance();
    int rc = QApplication::exec();
    int exitRc = app.ExitInstance();
    return rc != 0 ? rc : exitRc;
}
