/*
 * Fills a ProgramParts record through which the shell reaches the compass, the mouse tools, the
 * navigation stores and the tool windows. Running MakeProgramParts only stores function pointers
 * and lambdas, apart from AddRouteFileWindows, which is called at once on toolWindows. The
 * factories hand back a new object under its base class on each call, owned by the caller.
 */
#include "app/tools/program_parts.h"

#include <memory>

#include "app/nav/ais_monitor_dlg.h"
#include "app/nav/ais_test_dlg.h"
#include "app/nav/ais_text_export.h"
#include "app/nav/compass_bar.h"
#include "app/nav/gps_simulator_dlg.h"
#include "app/nav/nav_gps_sources.h"
#include "app/shell/gps_log_dlg.h"
#include "app/tools/about_dlg.h"
#include "app/tools/database_list_dlg.h"
#include "app/tools/map_tools.h"
#include "app/tools/nav_doc_parts.h"
#include "app/tools/qem_track.h"
#include "app/tools/route_file_dlgs.h"
#include "app/tools/search_all_dlg.h"
#include "app/tools/project_sources.h"

ProgramParts MakeProgramParts()
{
    ProgramParts parts;
    parts.registerTools = [] {
        RegisterMapTools();
        // What the inquiry, the marina list and snapping read of the slots.
        InstallProjectToolSources();
    };
    parts.makeCompass = []() -> std::unique_ptr<CompassBar> { return std::make_unique<nav::CompassBar>(); };
    // Answers the active tool while it has not ended and its document is the one this view shows.
    // GetDoc is null when the active document holds another project, so such a tool is not offered
    // to the view.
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
    parts.exportAisText = &AdminExportAisText;
    parts.showAbout = &ShowProgramAbout;
    // Runs before the three assignments below, which therefore stand whatever it puts in those
    // members.
    AddRouteFileWindows(parts.toolWindows);
    parts.toolWindows.searchWindow = &CSearchAllDlg::Open;
    parts.toolWindows.databaseList = &CDatabaseListDlg::Open;
    parts.toolWindows.gpsLogImport = [](GpsLogImportChoice& choice) { return CGpsLog2VecDlg::Ask(choice); };
    return parts;
}
