/*
 * Keeps the open chart project, the navigation stores and the overlay lists together, and connects
 * them with the view, the main frame and the stored settings. OnNewDocument settles the route path
 * and makes the stores, AttachProject takes over a project and places the view, and
 * RestoreSettings loads the user's data, so it relies on the route path being set. For painting,
 * SetupPainter lends the painter lists held by the document. A timer saves changed stores during
 * the run, and OnCloseDocument writes the view position and whatever is still unsaved.
 */
#include "app/shell/kiv2_doc.h"

#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtWidgets/QApplication>
#include <cmath>
#include <limits>

#include "app/shell/declination_grid.h"
#include "app/shell/gps_track.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/qem_shell_project.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/wa_line_slots.h"
#include "engine/base/qem_style_xml.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_folder.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "platform/core/time_values.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_profile.h"
#include "util/gfx/style_records.h"
#include "util/ui/zu_recent_file_list.h"

namespace {

const QString kKivApp = QStringLiteral("KivApp");

// Width and height of a packed DIB pattern; false for anything else.
bool DibPatternSize(const PntPat& pattern, int& width, int& height)
{
    // A packed DIB begins with its header: four bytes of header size, four of width, four of
    // height. With fewer than 12 bytes the two reads below would run past the end.
    if (!pattern.PatternData.IsDib() || pattern.PatternData.Size() < 12) return false;
    const uint8_t* p = pattern.PatternData.Data();
    width = std::abs(qFromLittleEndian<int32_t>(p + 4));
    // The height of a DIB is negative when its rows run from the top down, so -16 has to count as
    // 16.
    height = std::abs(qFromLittleEndian<int32_t>(p + 8));
    return true;
}

// A local static is built at first use, so the factory can be set regardless of initialisation
// order. It is shared by the documents of the process, and while it is empty OnNewDocument creates
// no stores.
CKiv2Doc::NavigationFactory& NavFactory()
{
    static CKiv2Doc::NavigationFactory factory;
    return factory;
}

// Shared in the same way; without a reader a project's stored view is left unapplied.
CKiv2Doc::SavedViewReader& ViewReader()
{
    static CKiv2Doc::SavedViewReader reader;
    return reader;
}

// The stream layer goes by either title.
QemLayer* StreamLayer(QemMgr& project)
{
    // The second title is looked up only when the first finds nothing, so a project holding both
    // uses the first.
    QemLayer* layer = project.FindLayerByTitle(QStringLiteral("noAm"));
    return layer ? layer : project.FindLayerByTitle(QStringLiteral("潮流"));
}

}  // namespace

CKiv2Doc::CKiv2Doc()
    : streamTime_(QDateTime::currentDateTime()),
      message_([](const QString& text, unsigned type) { KivMessageBox(text, type); }),
      fileMessage_([](const QString& text) { KivMessageBox(text, MB_OK | MB_ICONWARNING); })
{
    BuildCommandMap();
}

// Takes effect the next time OnNewDocument runs without stores; a document that has them keeps
// them.
void CKiv2Doc::SetNavigationFactory(NavigationFactory factory) { NavFactory() = std::move(factory); }

void CKiv2Doc::SetSavedViewReader(SavedViewReader reader) { ViewReader() = std::move(reader); }

// The previous stores are destroyed here without being saved, so unsaved changes must be written
// beforehand. Null is accepted: a timer already running then finds no stores and does nothing.
void CKiv2Doc::SetNavigation(std::unique_ptr<DocNavigation> nav)
{
    nav_ = std::move(nav);
    StartAutoSave();
}

// Reached from both OnNewDocument and SetNavigation. The timer is made once, and starting it again
// just restarts the interval. Without an application object there is no event loop to serve it, so
// none is made.
void CKiv2Doc::StartAutoSave()
{
    if (!nav_ || !QCoreApplication::instance()) return;
    if (!autoSave_) {
        // Edits reach the stores by many ways (tools, dialogs, the route
        // list, undo): the stores' own modified flags are looked at rather
        // than each way asking for a save.
        autoSave_ = std::make_unique<QTimer>();
        autoSave_->setInterval(kAutoSaveMs);
        // The lambda holds a bare pointer to the document. That holds because the document owns
        // the timer, and the connection ends with it.
        QObject::connect(autoSave_.get(), &QTimer::timeout, [this] { SaveChangedStores(); });
    }
    autoSave_->start();
}

// Runs at each tick. A failed write is told of once and then kept quiet until a save succeeds:
// failure, failure, success, failure gives two messages, at the first and the fourth. The attempt
// itself is repeated at each tick while the store stays modified.
void CKiv2Doc::SaveChangedStores()
{
    // A message box below runs events, this timer's among them.
    if (!nav_ || saving_) return;
    saving_ = true;
    if (nav_->UserMarksModified()) {
        if (nav_->SaveUserMarks()) {
            marksFailTold_ = false;
        } else if (!marksFailTold_) {
            marksFailTold_ = true;
            fileMessage_(WriteFailedText(GetUserFilesFolder() + QStringLiteral("usermarks.uxml")));
        }
    }
    // The stores are tested again because the message box above runs events, and they may have
    // been replaced or removed meanwhile.
    if (nav_ && nav_->RoutesModified()) {
        if (nav_->SaveRoutes(routePath_)) {
            routesFailTold_ = false;
        } else if (!routesFailTold_) {
            routesFailTold_ = true;
            fileMessage_(WriteFailedText(routePath_));
        }
    }
    saving_ = false;
}

CKiv2Doc::~CKiv2Doc()
{
    // The wrapper is a view onto the project, so it goes first.
    shellProject_.reset();
    project_.reset();
}

bool CKiv2Doc::OnNewDocument()
{
    routePath_ = ZuProfile::GetString(kKivApp, QStringLiteral("RoutePath"),
                                      GetUserFilesFolder() + QStringLiteral("userroute.rxml"));
    // Stores set beforehand through SetNavigation win over the factory.
    if (!nav_ && NavFactory()) nav_ = NavFactory()(GetDataFolder());
    StartAutoSave();
    return true;
}

// Accepts a single path, the attach name, in any letter case. The declination grid is loaded
// before that test, so it is there even when the answer is false.
bool CKiv2Doc::OnOpenDocument(const QString& path)
{
    declination_ = std::make_unique<DeclinationGrid>();
    declination_->Load();
    if (path.compare(AttachName(), Qt::CaseInsensitive) != 0) return false;
    // Stays on until AttachProject has placed a project in the view and turns it off.
    if (view_) view_->SetAttaching(true);
    return true;
}

void CKiv2Doc::OnCloseDocument()
{
    if (view_) {
        ViewPos pos;
        view_->GetViewPos(pos);
        ZuProfile::WriteDouble(kKivApp, QStringLiteral("CX"), pos.cx);
        ZuProfile::WriteDouble(kKivApp, QStringLiteral("CY"), pos.cy);
        ZuProfile::WriteDouble(kKivApp, QStringLiteral("DX"), pos.width);
        ZuProfile::WriteDouble(kKivApp, QStringLiteral("DY"), pos.height);
        // Marks the four values above as present: AttachProject reads them back only when this is
        // 1.
        ZuProfile::WriteInt(kKivApp, QStringLiteral("View"), 1);
    }
    // The warnings below run events; a tick during them would start a second save of the same
    // stores.
    if (autoSave_) autoSave_->stop();
    if (!nav_) return;
    // A store that could not be written is told of: closing silently would
    // lose the user's marks or routes. The stores keep their modified flag.
    const bool marks = nav_->UserMarksModified();
    // SaveUserMarks returns 0 both for a failed write and for nothing to write, so the flag is
    // read first to tell the two apart.
    if (marks && !SaveUserMarks())
        fileMessage_(WriteFailedText(GetUserFilesFolder() + QStringLiteral("usermarks.uxml")));
    // Compacting comes before the flag is read, so that a change it flags is still written below.
    nav_->CompactRoutes();
    const bool routes = nav_->RoutesModified();
    if (routes && !SaveRoutes()) fileMessage_(WriteFailedText(routePath_));
}

QString CKiv2Doc::WriteFailedText(const QString& path)
{
    return QStringLiteral("指定の %1 に書き込みできませんでした。\r\nアクセス権限があるか等確認下さい")
        .arg(path);
}

int CKiv2Doc::SaveUserMarks()
{
    if (!nav_ || !nav_->UserMarksModified()) return 0;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    return nav_->SaveUserMarks();
}

// As with the marks, 0 means either nothing to save or a write that failed.
int CKiv2Doc::SaveRoutes()
{
    if (!nav_ || !nav_->RoutesModified()) return 0;
    return nav_->SaveRoutes(routePath_);
}

TideData* CKiv2Doc::GetTidalStreams() const { return nav_ ? nav_->GetTidalStreams() : nullptr; }

int CKiv2Doc::FindUserMark(const FRect& pick, UserMark* out)
{
    return nav_ ? nav_->FindUserMark(pick, out) : -1;
}

int CKiv2Doc::HitRoute(const FRect& pick, int& route, int& position, int& wayPoint)
{
    // Set even without stores, so the caller does not go on with the values of an earlier hit.
    route = position = wayPoint = -1;
    return nav_ ? nav_->HitRoute(pick, route, position, wayPoint) : 0;
}

// Changes the store and the picture but writes no file; that is left to the save timer or to
// closing.
int CKiv2Doc::AddUserMark(const _FPOINT& at, const QString& name, const QString& tel, const QString& memo)
{
    if (!nav_) return 0;
    nav_->AddUserMark(at, name, tel, memo);
    RefreshView(0);
    return 1;
}

// The pointer is to the document's own list, which the next call clears and refills. It is never
// null: without stores, a view or bounds the list is empty.
const std::vector<OverlayAisTarget>* CKiv2Doc::CollectAisTargets()
{
    aisTargets_.clear();
    FRect bounds;
    if (nav_ && view_ && view_->GetViewBounds(bounds)) nav_->CollectAisTargets(bounds, aisTargets_);
    return &aisTargets_;
}

int CKiv2Doc::LoadTideStations()
{
    double extent[5] = {};
    if (!nav_ || !project_ || !QemMgr::GetFullExtent(project_.get(), extent)) return 0;
    ZuRotRect full;
    // The fifth value of the extent is not used: with the angle at 0 the bounds are those of an
    // upright rectangle.
    full.cx = extent[0], full.cy = extent[1], full.width = extent[2], full.height = extent[3], full.angle = 0;
    FRect area;
    full.GetBounds(area);
    const QDateTime now = QDateTime::currentDateTime();
    const int count = nav_->LoadTideStations(*project_, area, now);
    const int year = now.date().year();
    // The year of the loaded data is noted in the project, but just for the layers it has, and
    // whatever number of stations was loaded.
    if (StreamLayer(*project_)) project_->SetKeyPairInt(QStringLiteral("潮流データ"), year);
    if (project_->FindLayerByTitle(QStringLiteral("潮位・月出没・日出没")))
        project_->SetKeyPairInt(QStringLiteral("潮位・月出没・日出没データ"), year);
    return count;
}

// Following the clock means that the time is taken anew on each call; streamTime_ counts only
// while it is fixed.
QDateTime CKiv2Doc::StreamDisplayTime() const
{
    return streamTimeFixed_ ? streamTime_ : QDateTime::currentDateTime();
}

// Mode 0 hides the layer and leaves the choice between clock and fixed time as it was, 1 follows
// the clock, and other values fix the time. Without a stream layer nothing happens, and the stored
// settings stay untouched as well.
void CKiv2Doc::SetTidalStreamTime(int mode, const QDateTime& time)
{
    QemLayer* layer = project_ ? StreamLayer(*project_) : nullptr;
    if (!layer) return;
    layer->SetVisible(mode != 0);
    if (mode == 1) {
        streamTimeFixed_ = 0;
    } else if (mode != 0) {
        streamTimeFixed_ = 1;
        // An invalid time keeps the earlier one, so mode 2 without a time returns to the time
        // fixed last.
        if (time.isValid()) streamTime_ = time;
    }
    ZuProfile::WriteInt(kKivApp, QStringLiteral("TD1"), mode);
    // Written in mode 1 too, where it is the time held in streamTime_ and not the clock, so a
    // fixed time outlives a spell of following the clock.
    double ole = 0;
    if (TimeValues::DateTimeToOleDate(streamTime_, ole))
        ZuProfile::WriteDouble(kKivApp, QStringLiteral("TD2"), ole);
    RefreshViewAndBars();
    RefreshView(1);
}

int CKiv2Doc::OnRouteUndo(const QStringList& /*args*/)
{
    ViewPos pos;
    // The answer -3 covers both a document without stores and a step that could not be undone; the
    // view and the check marks are then left alone.
    if (!nav_ || !nav_->UndoRoute(pos)) return -3;
    ShowRestoredRoutes(pos);
    return 1;
}

int CKiv2Doc::OnRouteRedo(const QStringList& /*args*/)
{
    ViewPos pos;
    if (!nav_ || !nav_->RedoRoute(pos)) return -3;
    ShowRestoredRoutes(pos);
    return 1;
}

void CKiv2Doc::ShowRestoredRoutes(const ViewPos& pos)
{
    // The route check's marks told of the routes before the step: a hazard
    // they showed may be gone with it.
    checkLines_.clear();
    checkPoints_.clear();
    // A restored step without a usable size leaves the view where it is.
    if (view_ && pos.width > 0 && pos.height > 0) view_->SetViewPos(pos, 0);
    RefreshView(0);
}

void CKiv2Doc::RestoreStoredViewState()
{
    SavedViewPane pane;
    // The checks run in this order because the reader needs a project and the view is touched
    // last: if any of them fails, the view stays as it was.
    if (!view_ || !project_ || !ViewReader() || !ViewReader()(*project_, pane)) return;
    ViewPos pos;
    // The pane holds a plain rotated rectangle, so just that base part of the position is filled
    // and the rest keeps its defaults.
    static_cast<ZuRotRect&>(pos) = pane.viewPos;
    if (pos.width <= 0 || pos.height <= 0) return;
    view_->SetRotation(pane.rotation);
    view_->SetViewPos(pos, 0);
}

bool CKiv2Doc::IsModified() const { return project_ && project_->IsModified(); }

// A project without layers does not count as ready.
bool CKiv2Doc::IsReady() { return project_ && project_->GetLayerCount() > 0; }

ShellProject* CKiv2Doc::GetProject()
{
    if (!project_) return nullptr;
    // The wrapper is kept between calls and made anew when it belongs to a different project. The
    // caller gets a borrowed pointer that does not survive attaching another project.
    if (!shellProject_ || shellProject_->Project() != project_.get())
        shellProject_ = QemShellProject::View(project_.get());
    return shellProject_.get();
}

// Takes ownership of the project; null detaches the present one. The view is placed in layers,
// each overriding the one before: full extent, then the view stored in the project, then the
// position from the settings.
void CKiv2Doc::AttachProject(std::unique_ptr<QemMgr> project)
{
    if (project) {
        if (QemFolder<QemDb>* dbs = project->GetDbFolder())
            dbs->SetOwnsItems(1, QemFolder<QemDb>::kWholeTree);
    }
    if (project && project.get() == project_.get()) {
        // The same object again: the document keeps its one owner.
        QemMgr* same = project.release();
        QemMgr::RefreshLinks(same);
        same->RebuildLayerIdList();
        if (view_) {
            // With a stored view state in the project, the view is left where it is instead of
            // being fitted.
            if (!same->GetBlob(256)) {
                view_->ZoomToFullExtent();
                view_->UpdateTransform();
            }
            view_->update();
        }
        return;
    }
    // Dropped before the assignment below deletes the old project it refers to.
    shellProject_.reset();
    project_ = std::move(project);
    if (project_) {
        QemMgr::RefreshLinks(project_.get());
        project_->RebuildLayerIdList();
        SetDocTitle(project_->GetTitle());
        SetDocPathName(project_->GetPathName(), true);
        if (view_) {
            view_->ZoomToFullExtent();
            view_->UpdateTransform();
            // A stored view state (blob 256) is where the chart was left:
            // applied over the fit, which would otherwise undo it.
            if (project_->GetBlob(256)) RestoreStoredViewState();
            view_->update();
            view_->SetAttaching(false);
        }
    } else {
        SetDocTitle(QString());
        // Cleared directly because SetDocPathName ignores an empty path and would keep the old
        // one.
        pathName_.clear();
        RefreshView(0);
        if (view_) view_->update();
    }

    if (view_ && ZuProfile::GetInt(kKivApp, QStringLiteral("View"), 0) == 1) {
        ViewPos pos;
        view_->GetViewPos(pos);
        // A missing value falls back to the view's present one, so a partly stored position still
        // gives a complete rectangle. The test below looks at the centre; the size is taken as
        // stored.
        pos.cx = ZuProfile::GetDouble(kKivApp, QStringLiteral("CX"), pos.cx);
        pos.cy = ZuProfile::GetDouble(kKivApp, QStringLiteral("CY"), pos.cy);
        pos.width = ZuProfile::GetDouble(kKivApp, QStringLiteral("DX"), pos.width);
        pos.height = ZuProfile::GetDouble(kKivApp, QStringLiteral("DY"), pos.height);
        // Only a position over the charted waters around Japan is taken.
        if (pos.cx > 100 && pos.cx < 170 && pos.cy > 15 && pos.cy < 55) view_->SetViewPos(pos, 0);
    }
    // Comes last, so that changes noted while attaching do not make a freshly opened project look
    // edited.
    if (project_) project_->ClearModified();
}

// Needs the project attached already, since the layer switches and the stream time work on its
// layers.
void CKiv2Doc::RestoreSettings()
{
    ApplyFontSize(SystemEnvMgr::GetFontSize());
    const int slot = ZuProfile::GetInt(kKivApp, QStringLiteral("Slot"), 0);
    const int night = ZuProfile::GetInt(kKivApp, QStringLiteral("Night"), 0);
    const int tide = ZuProfile::GetInt(kKivApp, QStringLiteral("TM"), 0);
    SetLayerGroupVisible(QStringLiteral("潮位・月出没・日出没"), tide);
    SetLayerGroupVisible(QStringLiteral("海底地形"), 0);
    SetLayerGroupVisible(QStringLiteral("海底地形小縮尺版"), 0);
    if (nav_) {
        // Files that exist but could not be read are told of; they are kept
        // aside, never replaced unseen by the empty stores.
        const QStringList messages = nav_->LoadUserData(routePath_);
        for (const QString& text : messages) fileMessage_(text);
    }
    if (TrackShapes* shapes = GetTrackShapes()) shapes->Load(TrackFilePath());
    {
        const int mode = ZuProfile::GetInt(kKivApp, QStringLiteral("TD1"), 0);
        // Falls back in steps: the stored time if it converts, otherwise the present one, which is
        // also the default when nothing is stored.
        QDateTime fixed = QDateTime::currentDateTime();
        double ole = 0;
        if (TimeValues::DateTimeToOleDate(fixed, ole)) {
            QDateTime stored;
            if (TimeValues::OleDateToDateTime(ZuProfile::GetDouble(kKivApp, QStringLiteral("TD2"), ole),
                                              stored))
                fixed = stored;
        }
        // Also writes both values back to the settings, provided the project has a stream layer.
        SetTidalStreamTime(mode, fixed);
    }
    nightMode_ = night;
    RestoreBackgroundMap();
    ApplyInfoLevel(slot, {});
    SetVisualManagerForNight(nightMode_);
}

void CKiv2Doc::RefreshView(int updateNow)
{
    if (project_) {
        if (QemLayer* streams = StreamLayer(*project_)) {
            // The stream arrows are the labels of the second point record.
            if (LayerDisp* disp = streams->GetLayerDisp(4, 1)) disp->LDShape[3] = 1;
            // Streams are computed anew at each refresh, which is how the arrows keep up with the
            // clock when the time is not fixed.
            if (nav_) nav_->RefreshStreams(*project_, StreamDisplayTime());
        }
    }
    if (view_) view_->Redraw(updateNow);
}

void CKiv2Doc::SetDocTitle(const QString& text)
{
    // Cut to the capacity before use, so the window shows the same shortened title that is kept.
    // An empty title leaves the product name alone, without the dash.
    title_ = text.left(kTitleCapacity);
    if (CMainFrame* frame = ::GetMainFrame())
        frame->setWindowTitle(title_.isEmpty() ? GetProductName()
                                               : title_ + QStringLiteral(" - ") + GetProductName());
}

void CKiv2Doc::SetDocPathName(const QString& path, bool addToRecent)
{
    if (path.isEmpty()) return;
    pathName_ = path;
    if (addToRecent)
        if (CKiv2App* app = GetKiv2App()) app->AddToRecentFileList(path);
}

// ---- the painter ----

CToolDialogBar1* CKiv2Doc::GpsBar() const
{
    // A bar set on the document takes precedence over the frame's; with neither, callers get null
    // and must expect it.
    if (gpsBar_) return gpsBar_;
    CMainFrame* frame = ::GetMainFrame();
    return frame ? frame->GetToolDialogBar1() : nullptr;
}

RenderParams* CKiv2Doc::GetUserMarkSymbols()
{
    if (!project_) return nullptr;
    // When there are track shapes, their title decides which symbols of the project are used; the
    // system palette serves just when there are none.
    if (TrackShapes* shapes = GetTrackShapes()) return project_->FindRenderParamsByTitle(shapes->GetTitle());
    return project_->GetSystemPalette();
}

// The lists are lent by pointer, not copied into the painter, so the document has to outlive the
// paint, and the next call overwrites what an earlier painter was given.
void CKiv2Doc::SetupPainter(Kiv2QemPaint& painter)
{
    painter.NightMode = nightMode_;
    CKiv2App* app = GetKiv2App();
    painter.NaviMode = app ? app->GetNaviMode() : 0;
    CToolDialogBar1* gps = GpsBar();
    painter.GpsState = gps && gps->IsGpsMode() ? 1 : 0;
    painter.ShipLost = 0;
    painter.AisTargets = nullptr;
    painter.UserMarkArray = nullptr;
    painter.Routes = nullptr;
    if (nav_) {
        painter.AisTargets = CollectAisTargets();
        nav_->CopyUserMarks(overlayMarks_);
        painter.UserMarkArray = &overlayMarks_;
        nav_->CopyRoutes(overlayRoutes_);
        painter.Routes = &overlayRoutes_;
    }
    painter.UserMarkSymbols = GetUserMarkSymbols();
    painter.UserMarkSymbolsByTitle = 1;
    painter.BearingLines = bearingLines_;
    // Both conditions are needed for the live hazard marks. In plan mode with GPS running, the
    // marks of the route check are shown instead.
    if (painter.NaviMode && painter.GpsState > 0) {
        painter.MarkerLines = &hazardLines_;
        painter.MarkerPoints = &hazardPoints_;
        painter.SenseAreaDisp = SystemEnvMgr::GetSenseAreaDisp();
        painter.SenseAreaMode = SystemEnvMgr::GetSenseAreaMode();
        painter.SenseAreaCircle = SystemEnvMgr::GetSenseAreaCircle();
        painter.SenseAreaRadial = SystemEnvMgr::GetSenseAreaRadial();
        painter.SenseAreaWidthDeg = SystemEnvMgr::GetSenseAreaWidthDeg();
        if (gps) {
            painter.ShipValid =
                gps->GetLastFix(painter.ShipPos, painter.ShipSpeed, painter.ShipCourse) && gps->IsFixShown()
                    ? 1
                    : 0;
            // A fix the watchdog has given up on leaves the ship where it
            // was last known, in the lost look, until fixes return.
            if (!painter.ShipValid && gps->GetLastKnownPosition(painter.ShipPos)) {
                // Valid and lost together mean an old position; valid alone means a current fix.
                // The speed is zeroed because the last one no longer tells how the ship moves.
                painter.ShipValid = 1;
                painter.ShipLost = 1;
                painter.ShipSpeed = 0;
            }
        }
        painter.VectorLineDisp = SystemEnvMgr::GetVectorLineDisp();
        painter.VectorLineMin = SystemEnvMgr::GetVectorLineMin();
        painter.VectorLineTickDisp = SystemEnvMgr::GetVectorLineTickDisp();
        painter.VectorLineTickMin = SystemEnvMgr::GetVectorLineTickMin();
    } else {
        painter.MarkerLines = &checkLines_;
        painter.MarkerPoints = &checkPoints_;
    }
    // The trip's track, in plan mode as well.
    if (gps) gps->GetTrack(painter.Track);
}

void CKiv2Doc::DrawFlagMarks(Kiv2QemPaint& painter) { painter.SetFlagMarks(flagMarks_); }

double CKiv2Doc::GetMagneticDeclination(const _FPOINT& at)
{
    // The grid is made by OnOpenDocument; until then the declination is 0.
    return declination_ ? declination_->Lookup(at.x, at.y) : 0;
}

double CKiv2Doc::GetSourceChartScale(const _FPOINT& at)
{
    return project_ ? WaLineSourceChartScale(*project_, at) : 0;
}

// ---- flag marks ----

void CKiv2Doc::ClearFlagMarks()
{
    const bool had = !flagMarks_.empty();
    RenderParams* palette = project_ ? project_->GetSystemPalette() : nullptr;
    // Has to run while the list is still filled, as the places to repaint come from the marks. A
    // mark whose pattern or screen position is not available is skipped here but removed all the
    // same.
    for (const _FLAGMARK& mark : flagMarks_) {
        if (!view_ || !palette) break;
        const PntPat* pattern = palette->GetPntPat(mark.kind == 1 ? 302 : 301, true);
        int w = 0, h = 0;
        if (!pattern || PntPatGetKind(*pattern) != 1 || !DibPatternSize(*pattern, w, h)) continue;
        POINT p{};
        if (!view_->WorldToClient(mark.point, p)) continue;
        // The area reaches one pattern size plus a pixel to each side, so it covers the symbol
        // wherever its anchor lies. For a 16 by 16 pattern at 100, 100 it starts at 83, 83 and is
        // 34 wide and high.
        view_->update(QRect(p.x - w - 1, p.y - h - 1, 2 * w + 2, 2 * h + 2));
    }
    flagMarks_.clear();
    // The marks are painted with the chart: a kept chart picture is made
    // again without them.
    if (had && view_) view_->Redraw(0);
}

void CKiv2Doc::SetFlagMark(const _FPOINT& point, int kind)
{
    // Setting replaces: the earlier marks go first, so exactly one remains afterwards.
    ClearFlagMarks();
    AddFlagMark(point, kind);
}

void CKiv2Doc::AddFlagMark(const _FPOINT& point, int kind)
{
    _FLAGMARK mark;
    mark.point = point;
    mark.kind = kind;
    // Stored before the redraw is asked for, so that the new picture already includes the mark.
    flagMarks_.push_back(mark);
    // Shown by the next paint of the chart, which hands the list to its
    // painter: a kept chart picture is made again.
    if (view_) view_->Redraw(0);
}
