#pragma once
// The administrator submenu's tools (commands 40900-40999 of the
// application): the shipped data set's files rewritten into their
// distribution names and forms, the project saved elsewhere, and the test
// windows (AIS monitor, log replay, text export, GPS simulator, full
// screen).

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "platform/core/value_types.h"

class CMainFrame;
class QemMgr;

// The file choices of the tools: ZuFileDialog's open and save paths and its
// multi-select dialog unless a test puts its own in (null restores them).
struct AdminFileChooser {
    // One file; empty when nothing was chosen.
    std::function<QString(BOOL open, const QString& defaultExtension, const QString& filter, DWORD flags)>
        one;
    // Several files to open, in the order chosen; empty when none.
    std::function<QStringList(const QString& defaultExtension, const QString& filter, DWORD flags)> many;
};
void SetAdminFileChooser(AdminFileChooser chooser);
QString AdminChooseFile(BOOL open, const QString& defaultExtension, const QString& filter, DWORD flags);
QStringList AdminChooseFiles(const QString& defaultExtension, const QString& filter, DWORD flags);

// The input's folder and name without its extension (the output names are
// this plus the new extension).
QString AdminOutputStem(const QString& path);

// 40900: a ".qem" project with its "_templ" template's look saved as ".kiv".
void AdminConvertProjects();
// 40901: ".qmp" drawing parameters saved as ".kvd".
void AdminConvertDrawingParams();
// 40902: ".rez" rasters rewritten as ".kvi".
void AdminConvertRasters();
// 40913 (the program's name in the headers) and 40914 (the engine's):
// ".nav" layers rewritten in place, through a temporary beside each.
void AdminRewriteLayers();
void AdminRewriteLayersForEngine();
// 40912: the project saved under another name, staying bound to its own.
void AdminSaveProjectAs(QemMgr* project);
// 40907: full screen on or off; navigation mode keeps its bars hidden.
void AdminToggleFullScreen(CMainFrame* frame, int naviMode);
// 40908, 40909: out of full screen, the menu bar, toolbar and status bar
// shown or hidden.
void AdminShowFrameBars(CMainFrame* frame);
void AdminHideFrameBars(CMainFrame* frame);
