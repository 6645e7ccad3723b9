#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/nav/ais_monitor_dlg.h"
#include "app/nav/ais_test_dlg.h"
#include "app/nav/compass_bar.h"
#include "app/nav/gps_simulator_dlg.h"
#include "app/nav/nav_gps_sources.h"
#include "app/shell/kiv2_app.h"
#include "app/tools/about_dlg.h"
#include "app/tools/map_tools.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/qem_track.h"
#include "resources/kiv_resources.h"

namespace {

// The libraries above the shell, as the program joins them to it.
ProgramParts MapParts()
{
    ProgramParts parts;
    parts.registerTools = &RegisterMapTools;
    parts.makeCompass = []() -> std::unique_ptr<CompassBar> { return std::make_unique<nav::CompassBar>(); };
    parts.findTool = [](const CKiv2View& view) -> ViewTool* {
        QemTrack* tool = QemTrack::GetActiveQemTrack();
        if (!tool || tool->IsEnded()) return nullptr;
        ViewDocument* doc = tool->GetDoc();
        return doc && doc == view.GetDocument() ? tool : nullptr;
    };
    parts.makeNavigation = [](const QString& dataFolder) -> std::unique_ptr<DocNavigation> {
        return std::make_unique<NavDocParts>(dataFolder);
    };
    parts.readSavedView = &ReadSavedView;
    parts.makeGpsSources = []() -> std::unique_ptr<GpsSources> { return std::make_unique<NavGpsSources>(); };
    parts.showNavTool = [](UINT id) {
        if (id == CKiv2App::kShowAisMonitor)
            AisMonitorDlg::Open();
        else if (id == CKiv2App::kShowAisLogReplay)
            CAisTestDlg::Open();
        else if (id == CKiv2App::kShowGpsSimulator)
            CGpsSimulatorDlg::Open();
    };
    parts.showAbout = &ShowProgramAbout;
    return parts;
}

}  // namespace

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

    CKiv2App app;
    app.SetProgramParts(MapParts());
    // The program's own switches; Qt has taken its own from the list.
    app.SetCommandLine(CKiv2App::CommandLineText(QApplication::arguments().mid(1)));
    if (!app.InitInstance()) return app.ExitInstance();
    int rc = QApplication::exec();
    int exitRc = app.ExitInstance();
    return rc != 0 ? rc : exitRc;
}
