// The document's commands that open dialogs or edit the navigation stores:
// tide layers, routes and user marks, the zoom scale, the settings sheet
// and the tool windows. The stores and dialogs sit above the shell; each
// is reached through its one interface, which answers "none" (-2, not
// possible now) until its library joins.

#include <QtCore/QFileInfo>
#include <QtGui/QCursor>
#include <algorithm>
#include <cmath>

#include "app/shell/gps_track.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/crt_format.h"
#include "platform/core/time_values.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_track.h"

namespace {

// The commands here share one pattern: check that the needed layer, interface or dialog hook is
// there, run the dialog, then store the outcome and redraw the chart. Dialogs are reached through
// nav_ or through the hooks set with SetToolWindows, and track shapes through the accessor set
// with SetTrackShapes. Results are codes: 1 for done, 9 mostly for a dialog closed without OK, 0
// where a layer or track is not there, -2 for not possible now and -3 for a refused or failed
// action. Choices that should outlast the run are written to the profile under kKivApp.
const QString kKivApp = QStringLiteral("KivApp");
const QString kTideStations = QStringLiteral("潮位・月出没・日出没");

// The set is created on first use, so SetToolWindows can be called at any point of the start. Each
// hook begins empty, and the commands test it before calling.
DocToolWindows& ToolWindows()
{
    static DocToolWindows windows;
    return windows;
}

// The title "noAm" wins; "潮流" is tried only when no layer has it. Null means there is no project
// or neither title exists.
QemLayer* FindStreamLayer(QemMgr* project)
{
    if (!project) return nullptr;
    QemLayer* layer = project->FindLayerByTitle(QStringLiteral("noAm"));
    return layer ? layer : project->FindLayerByTitle(QStringLiteral("潮流"));
}

// The mode is always written, the time only when it converts to an OLE date. With an invalid time
// the TD2 value stored earlier therefore stays.
void WriteStreamTime(int mode, const QDateTime& time)
{
    ZuProfile::WriteInt(kKivApp, QStringLiteral("TD1"), mode);
    double ole = 0;
    if (TimeValues::DateTimeToOleDate(time, ole)) ZuProfile::WriteDouble(kKivApp, QStringLiteral("TD2"), ole);
}

}  // namespace

// Replaces the whole set at once: a hook left empty in the new set makes its command answer -2
// again.
void CKiv2Doc::SetToolWindows(DocToolWindows windows) { ToolWindows() = std::move(windows); }
const DocToolWindows& CKiv2Doc::GetToolWindows() { return ToolWindows(); }

// ---- save path ----

bool CKiv2Doc::Serialize(CFile& file, bool storing)
{
    // The file layer reports a failed read or write by exception; none
    // leaves the document.
    try {
        // The code is required by the calls but not passed on; callers learn only success or
        // failure.
        int code = 0;
        if (storing) return project_ && project_->WriteBinary(&file, &code, nullptr) > 0;
        // Reading goes into a fresh project that is attached only after ReadBinary reports more
        // than 0. A failed or interrupted read thus leaves the open project in place.
        std::unique_ptr<QemMgr> project = QemMgr::CreateNew();
        if (!project || project->ReadBinary(&file, &code, nullptr) <= 0) return false;
        AttachProject(std::move(project));
        return true;
    } catch (...) {
        return false;
    }
}

void CKiv2Doc::OnFileSave()
{
    // A project without a path would be saved as; neither writes anything.
    if (project_ && project_->GetPathName().isEmpty()) OnFileSaveAs();
}

// ---- tide layers ----

int CKiv2Doc::OnTidalStreamSettings(const QStringList& /*args*/)
{
    QemLayer* streams = FindStreamLayer(project_.get());
    if (!streams) return 0;
    if (!nav_) return -2;
    // One number holds the state: 0 hidden, 1 shown with the time not fixed, 2 shown with a fixed
    // time. A visible layer with streamTimeFixed_ set to 1 starts the dialog with 2.
    const int initial = !streams->IsVisible() ? 0 : (streamTimeFixed_ ? 2 : 1);
    int mode = initial;
    // Kept apart from the dialog's copy because the dialog receives the document itself and can
    // change streamTime_ while it is open.
    const QDateTime initialTime = streamTime_;
    QDateTime time = streamTime_;
    const int result = nav_->TideTimeDialog(*this, mode, time);
    if (result == -2) return -2;
    if (result != 1) {
        // The dialog may have tried other hours on the chart, and each try
        // was kept as the next start's choice: both go back.
        streams->SetVisible(initial != 0);
        streamTimeFixed_ = initial == 2 ? 1 : 0;
        streamTime_ = initialTime;
        WriteStreamTime(initial, streamTime_);
        RefreshViewAndBars();
        return 9;
    }
    streams->SetVisible(mode != 0);
    if (mode == 1) {
        streamTimeFixed_ = 0;
    } else if (mode != 0) {
        // An invalid time still fixes the display, but on the hour already held in streamTime_.
        streamTimeFixed_ = 1;
        if (time.isValid()) streamTime_ = time;
    }
    WriteStreamTime(mode, streamTime_);
    RefreshViewAndBars();
    return 1;
}

int CKiv2Doc::OnTideStations(const QStringList& /*args*/)
{
    // Mode 2 toggles, and the value returned is the state after the toggle, so TM records what is
    // now on the chart. It is 0 as well when the project has no such layer.
    const int shown = SetLayerGroupVisible(kTideStations, 2);
    ZuProfile::WriteInt(kKivApp, QStringLiteral("TM"), shown);
    ZuTrack::EndAll();
    RefreshViewAndBars();
    return 1;
}

int CKiv2Doc::OnTideCurve(const QStringList& args)
{
    QemLayer* stations = project_ ? project_->FindLayerByTitle(kTideStations) : nullptr;
    if (!stations) return 0;
    // The tool needs its stations on the chart, so a hidden layer is shown first. TM is not
    // written on this path; only the toggle command OnTideStations does that here.
    if (!stations->IsVisible()) {
        stations->SetVisible(1);
        RefreshViewAndBars();
    }
    return StartTool(QStringLiteral("QemTrackAttr2"), args, 2);
}

// ---- routes ----

int CKiv2Doc::OnRouteSettings(const QStringList& /*args*/)
{
    if (!nav_) return -2;
    CKiv2App* app = GetKiv2App();
    // The dialog is told whether the application is in navigation mode; without an application
    // object this counts as no.
    const int result = nav_->RouteListDialog(app && app->GetNaviMode());
    if (result == -2) return -2;
    // Routes are saved only after OK. Closing the dialog any other way still returns 1, unlike the
    // info dialogs below, which answer 9.
    if (result == 1) {
        SaveRoutes();
        RefreshViewAndBars();
    }
    return 1;
}

int CKiv2Doc::OnRouteFile(const QStringList& /*args*/)
{
    if (!ToolWindows().routePath || !nav_) return -2;
    // The hook edits a copy, so routePath_ keeps naming the file in use until the switch has
    // succeeded.
    QString path = routePath_;
    if (ToolWindows().routePath(path) != 1 || path.isEmpty()) return -3;
    // The same file, however the path is written (the file system's case
    // decides, so no comparison without case).
    const QString canonicalNew = QFileInfo(path).canonicalFilePath();
    // QFileInfo gives an empty canonical path for a file that does not exist. Without the
    // emptiness test, a new file and a missing current one would both give "" and be taken for the
    // same file.
    const bool same = path == routePath_ ||
                      (!canonicalNew.isEmpty() && canonicalNew == QFileInfo(routePath_).canonicalFilePath());
    if (same) {
        message_(QStringLiteral("現状と同一ファイル名です"), MB_OK | MB_ICONINFORMATION);
        return -3;
    }
    int switched = 0;
    {
        // The inner block ends the wait cursor before any of the message boxes below opens.
        const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
        switched = nav_->SwitchRouteFile(routePath_, path);
    }
    if (switched == -2) return -2;
    if (switched == -3) {
        message_(TextFormat(u"指定の %s を読み込めませんでした。\r\nルートファイルは変更しません", path),
                 MB_OK | MB_ICONINFORMATION);
        return -3;
    }
    // Whatever is neither 1, -2 nor -3 is reported as a failed write of the new file.
    if (switched != 1) {
        message_(WriteFailedText(path), MB_OK | MB_ICONINFORMATION);
        return -3;
    }
    // The path is taken over and stored only here, after the last failure exit, so the next start
    // does not pick a file that could not be used.
    routePath_ = path;
    ZuProfile::WriteString(kKivApp, QStringLiteral("RoutePath"), path);
    RefreshView(0);
    message_(QStringLiteral("ユーザールート設定ファイル を変更しました"), MB_OK | MB_ICONINFORMATION);
    return 1;
}

namespace {

// The edit commands act on the view's selection and are disabled without
// one; sent anyway (without the mouse) they are not possible.
int EditSelected(DocNavigation* nav, CKiv2View* view, DocNavigation::RouteEdit edit, int index)
{
    if (!nav || !view || index < 0) return -2;
    ViewPos pos;
    // The current view position goes along with each edit. The callers react only to -2; any other
    // result counts as done and redraws the chart.
    view->GetViewPos(pos);
    return nav->EditRoutes(edit, index, pos);
}

}  // namespace

int CKiv2Doc::OnDeleteRoute(const QStringList& /*args*/)
{
    // Without a view the index becomes -1, which EditSelected turns into -2. The reverse and way
    // point commands below work the same way.
    const int result =
        EditSelected(nav_.get(), view_, DocNavigation::kDeleteRoute, view_ ? view_->GetSelRoute() : -1);
    if (result == -2) return -2;
    RefreshView(0);
    return 1;
}

int CKiv2Doc::OnReverseRoute(const QStringList& /*args*/)
{
    const int result =
        EditSelected(nav_.get(), view_, DocNavigation::kReverseRoute, view_ ? view_->GetSelRoute() : -1);
    if (result == -2) return -2;
    RefreshView(0);
    return 1;
}

int CKiv2Doc::OnDeleteWayPoint(const QStringList& /*args*/)
{
    const int result =
        EditSelected(nav_.get(), view_, DocNavigation::kDeleteWayPoint, view_ ? view_->GetSelWayPoint() : -1);
    if (result == -2) return -2;
    RefreshView(0);
    return 1;
}

int CKiv2Doc::OnRouteInfo(const QStringList& /*args*/)
{
    const int route = view_ ? view_->GetSelRoute() : -1;
    if (!nav_ || route < 0) return -2;
    const int result = nav_->RouteInfoDialog(route);
    if (result != 1) return result == -2 ? -2 : 9;
    RefreshView(0);
    return 1;
}

int CKiv2Doc::OnWayPointInfo(const QStringList& /*args*/)
{
    const int wayPoint = view_ ? view_->GetSelWayPoint() : -1;
    if (!nav_ || wayPoint < 0) return -2;
    const int result = nav_->WayPointInfoDialog(wayPoint);
    // -4 is passed on to the caller as it is, whereas OnRouteInfo reports everything except 1 and
    // -2 as 9.
    if (result == -2 || result == -4) return result;
    if (result != 1) return 9;
    RefreshView(0);
    return 1;
}

int CKiv2Doc::OnClearRouteCheck(const QStringList& /*args*/)
{
    // The range and bearing marks stay.
    hazardLines_.clear();
    hazardPoints_.clear();
    checkLines_.clear();
    checkPoints_.clear();
    RefreshView(0);
    return 1;
}

int CKiv2Doc::OnNewRouteByText(const QStringList& /*args*/)
{
    if (!nav_) return -2;
    std::vector<RouteTextPoint> points;
    QString name;
    const int typed = nav_->TypedRouteDialog(points, name);
    if (typed == -2) return -2;
    if (typed != 1) return 9;
    // Checked before anything is appended, which also guarantees that points[0] exists for the
    // bounds below.
    if (points.size() < 2) {
        message_(QStringLiteral("2点以上の入力が必要です"), MB_OK | MB_ICONINFORMATION);
        return -3;
    }
    // The route is added before its info dialog opens, because that dialog needs an index. Until
    // then it is provisional: KeepTypedRoute or DropTypedRoute must follow with the same index and
    // point count.
    const int route = nav_->AppendTypedRoute(name, points, SystemEnvMgr::GetStdSpeed());
    if (route < 0) return -3;
    // The box starts at the first point, not at zero, so it encloses only the typed points. Points
    // (3, 8) and (7, 2) give x 3 to 7 and y 2 to 8.
    FRect bounds(points[0].pos.x, points[0].pos.y, points[0].pos.x, points[0].pos.y);
    for (const RouteTextPoint& p : points) {
        bounds.x0 = std::min(bounds.x0, p.pos.x);
        bounds.y0 = std::min(bounds.y0, p.pos.y);
        bounds.x1 = std::max(bounds.x1, p.pos.x);
        bounds.y1 = std::max(bounds.y1, p.pos.y);
    }
    const int count = int(points.size());
    if (nav_->RouteInfoDialog(route) == 1) {
        ViewPos pos;
        if (view_) view_->GetViewPos(pos);
        nav_->KeepTypedRoute(route, count, pos);
        // Enlarged by 2 about its centre so that the route does not touch the edges of the view.
        bounds.ScaleAboutCenter(2);
        if (view_) view_->ZoomToRect(bounds, 0);
        RefreshView(0);
    } else {
        nav_->DropTypedRoute(route, count);
    }
    // Both outcomes answer 9, so the return value does not tell whether the route was kept.
    return 9;
}

// ---- user marks ----

int CKiv2Doc::OnUserMarkManager(const QStringList& /*args*/)
{
    if (!nav_) return -2;
    const int result = nav_->UserMarkManagerDialog(*this);
    if (result == -2) return -2;
    // The manager may have flagged a chosen mark on the chart.
    if (!flagMarks_.empty()) {
        ClearFlagMarks();
        RefreshViewAndBars();
    }
    if (result == 1) {
        SaveUserMarks();
        RefreshViewAndBars();
    }
    return 1;
}

// ---- dialogs and windows ----

int CKiv2Doc::OnZoomScale(const QStringList& args)
{
    if (!view_) return -2;
    if (!ToolWindows().zoomScale) return -2;
    double current = 0;
    view_->QueryScale(current);
    double entered = 0;
    bool throughTool = false;
    // The hook gets the exact scale and a rounded one: 12500.4 is also passed as 12500, and
    // 12500.5 as 12501.
    if (ToolWindows().zoomScale(current, std::floor(current + 0.5), entered, throughTool) != 1) return 9;
    // Only a closer view is animated by the zoom tool.
    const bool viaTool = throughTool && entered < current;
    ViewPos pos;
    view_->GetViewPos(pos);
    // The negated test also refuses a value that is not a number. pos starts as the current view
    // and is passed with the new scale before either path uses it.
    if (!(entered > 0) || !view_->CalcExtentOnClient(pos, entered)) return -3;
    if (!viaTool) {
        if (view_->SetViewPos(pos, 0)) view_->Redraw(0);
        return 1;
    }
    view_->SetZoomTarget(pos);
    // repaint draws at once instead of queuing, so the target is on screen before the cursor moves
    // to the centre and the tool starts.
    view_->repaint();
    QCursor::setPos(view_->mapToGlobal(view_->rect().center()));
    StartTool(QStringLiteral("QemTrackZoom"), args, 4);
    return 1;
}

int CKiv2Doc::OnSettings(const QStringList& /*args*/)
{
    if (!nav_) return -2;
    // Only -2 is told apart; closing the sheet in any other way counts as done.
    return nav_->SettingsSheet(*this) == -2 ? -2 : 1;
}

int CKiv2Doc::OnMarinaList(const QStringList& /*args*/)
{
    if (!ToolWindows().databaseList) return -2;
    return ToolWindows().databaseList(*this, QStringLiteral("施設・境界線等")) ? 1 : -3;
}

int CKiv2Doc::OnSearch(const QStringList& /*args*/)
{
    if (!ToolWindows().searchWindow) return -2;
    return ToolWindows().searchWindow(*this) ? 1 : -3;
}

// ---- the GPS track ----

namespace {

// Holds the accessor set by SetTrackShapes. It is empty until then, and GetTrackShapes answers
// null, which the track commands check first.
CKiv2Doc::TrackShapesAccess& ShapesAccess()
{
    static CKiv2Doc::TrackShapesAccess access;
    return access;
}

}  // namespace

void CKiv2Doc::SetTrackShapes(TrackShapesAccess access) { ShapesAccess() = std::move(access); }

TrackShapes* CKiv2Doc::GetTrackShapes()
{
    return project_ && ShapesAccess() ? ShapesAccess()(*project_) : nullptr;
}

QString CKiv2Doc::TrackFilePath() { return GetUserFilesFolder() + QStringLiteral("gpsline.qshp"); }

GpsSources* CKiv2Doc::GpsParser() const
{
    CToolDialogBar1* bar = GpsBar();
    // Null without the GPS bar; the log readers below pass it on unchanged.
    return bar ? bar->GetSources() : nullptr;
}

int CKiv2Doc::LoadGpsTrack(const QString& path, int flags)
{
    TrackShapes* shapes = GetTrackShapes();
    if (!shapes) return 0;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    TrackShape shape;
    // A track needs at least two points. The log is read before the earlier track is removed, so
    // an unreadable file changes nothing.
    if (ReadGpsLog(path, shape.points, nullptr, (flags & 0x100) != 0, GpsParser()) < 2) return 0;
    // The text identifies the track for the replacement below. A log named day.1.log gives
    // kTrackTextGps followed by "day.1", since only the last suffix is dropped.
    shape.text = kTrackTextGps + QFileInfo(path).completeBaseName();
    // The same log read again (the day's log at each start of the
    // receiver) replaces its earlier track instead of piling up copies.
    shapes->RemoveTracks(flags & 0x1 ? QString() : shape.text);
    shape.colour = ZuProfile::GetColor(kKivApp, QStringLiteral("GpsLineColor"), 0xFF0000);
    shape.width = ZuProfile::GetDouble(kKivApp, QStringLiteral("GpsLineWidth"), 1);
    shape.alpha = ZuProfile::GetDouble(kKivApp, QStringLiteral("GpsLineAlpha"), 0.5);
    shape.fixed = 1;
    shapes->Add(shape);
    // A failed save leaves the track shown for this run only.
    shapes->SaveAs(TrackFilePath());
    // Flag 0x2 loads without moving or redrawing the view. Otherwise the view goes to the last
    // shape, the one just added.
    if (!(flags & 0x2)) {
        if (view_) view_->ZoomToRect(shapes->Extent(shapes->Count() - 1), 0);
        RefreshView(0);
    }
    return 1;
}

int CKiv2Doc::OnGpsLogImport(const QStringList& /*args*/)
{
    TrackShapes* shapes = GetTrackShapes();
    if (!shapes || !ToolWindows().gpsLogImport) return -2;
    GpsLogImportChoice choice;
    if (ToolWindows().gpsLogImport(choice) != 1) return 9;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    TrackShape shape;
    // Unlike LoadGpsTrack this never removes a track: importing one log twice gives two shapes.
    if (ReadGpsLog(choice.path, shape.points, nullptr, false, GpsParser()) < 2) {
        message_(choice.path + QStringLiteral(" :　読み出せません"), MB_OK | MB_ICONINFORMATION);
        return -3;
    }
    shape.colour = choice.colour;
    shape.width = choice.width;
    // Transparency counts in tenths: 3 gives an alpha of 0.7 and 10 gives 0. Zero or less is fully
    // opaque.
    shape.alpha = choice.transparency > 0 ? 1 - choice.transparency / 10.0 : 1;
    shape.fixed = 1;
    const double metres = TrackLengthMetres(shape.points);
    shape.text = kTrackTextLog + QFileInfo(choice.path).completeBaseName() + QStringLiteral("\r\n");
    if (!choice.remark.isEmpty()) shape.text += choice.remark + QStringLiteral("\r\n");
    shape.text +=
        TextFormat(u"総行程距離 : %.1f nm (%.1f km)", metres / 1852, metres / 1000) + QStringLiteral("\r\n");
    shapes->Add(shape);
    shapes->SaveAs(TrackFilePath());
    if (view_) view_->ZoomToRect(shapes->Extent(shapes->Count() - 1), 0);
    RefreshView(0);
    return 1;
}

int CKiv2Doc::OnGpsLogClear(const QStringList& /*args*/)
{
    TrackShapes* shapes = GetTrackShapes();
    if (!shapes) return -2;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    shapes->RemoveTracks();
    RefreshView(0);
    // The emptied store is saved too, or the file would still hold the cleared tracks.
    shapes->SaveAs(TrackFilePath());
    return 1;
}
