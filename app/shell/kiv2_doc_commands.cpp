// The document's command dispatcher: every chart command id reaches one
// handler with an argument list, so that commands also run without the
// mouse; most start a mouse tool by its class name.

#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>

#include "app/shell/kiv2_doc.h"
#include "app/shell/index_map_dlg.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/program_files.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "app/shell/kiv2_app.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/crt_format.h"
#include "platform/ui/command_ui.h"
#include "util/ui/zu_track.h"

namespace {

struct ToolCommand {
    const char* className;
    int mode;
};

// Commands that only start a tool.
const QMap<UINT, ToolCommand>& ToolCommands()
{
    static const QMap<UINT, ToolCommand> table = {
        {42102, {"QemTrackZoom", 0}},       {42103, {"QemTrackZoom", 1}},
        {42104, {"QemTrackZoom", 2}},       {42105, {"QemTrackZoom", 5}},
        {42442, {"QemTrackRangeOp", 0}},    {42443, {"QemTrackAttr2", 1}},
        {42462, {"QemTrackUserPt", 4}},     {42463, {"QemTrackUserPt", 2}},
        {42464, {"QemTrackUserPt", 1}},     {42465, {"QemTrackUserPt", 3}},
        {42501, {"QemTrackDrawRoute", 0}},  {42502, {"QemTrackDrawRoute", 1}},
        {42505, {"QemTrackDrawRoute", 2}},  {42506, {"QemTrackDrawRoute", 3}},
        {42507, {"QemTrackDrawRoute", 4}},  {42511, {"QemTrackDrawRoute", 10}},
        {42512, {"QemTrackDrawRoute", 11}},
    };
    return table;
}

}  // namespace

void CKiv2Doc::BuildCommandMap()
{
    commands_.On(42400, 44999, [this](UINT id) { OnCommand(id); });
    commands_.OnUpdate(42400, 44999, [this](CCmdUI& ui) { OnUpdateCommand(ui); });
    commands_.On(42000, 42399, [this](UINT id) { OnCommand(id); });
    commands_.OnUpdate(42000, 42399, [this](CCmdUI& ui) { OnUpdateCommand(ui); });
    commands_.On(57607, [this](UINT id) { OnCommand(id); });
    commands_.OnUpdate(57607, [this](CCmdUI& ui) { OnUpdateCommand(ui); });
    // Save and save-as are mapped and write nothing.
    commands_.On(57603, 57604, [](UINT) {});
    commands_.OnUpdate(57603, 57604, [this](CCmdUI& ui) { ui.Enable(IsReady()); });
}

int CKiv2Doc::RunCommand(UINT id, const QStringList& args)
{
    const auto tool = ToolCommands().constFind(id);
    if (tool != ToolCommands().constEnd())
        return StartTool(QString::fromLatin1(tool->className), args, tool->mode);
    switch (id) {
        case 42101:
        case 42121:
        case 42122:
        case 42123:
        case 42124:
        case 42125:
        case 42126:
        case 42127:
        case 42128:
        case 42129:
        case 42134:
            if (!view_ || !IsReady()) return -2;
            return view_->OnViewCommand(id);
        case 42111:
            RefreshView(0);
            return 1;
        case 42401:
            return OnZoomIn(args);
        case 42402:
            return OnZoomOut(args);
        case 42410:
            return ApplyInfoLevel(-1, args);
        case 42411:
        case 42412:
        case 42413:
            return ApplyInfoLevel(int(id) - 42410, args);
        case 42414:
            return OnSeabedRelief(args);
        case 42415:
            OnNightMode(args);
            return 1;
        case 42441:
            return OnPointQuery(args);
        case 42447:
            return OnRangeCircle(args);
        case 42448:
            return OnClearMarks(args);
        case 42407:
            return OnIndexMap(args);
        case 42517:
            return OnRouteUndo(args);
        case 42518:
            return OnRouteRedo(args);
        case 42491:
            return OpenHelpDocument(QStringLiteral("Kiv21.chm"));
        case 42492:
            return OpenHelpDocument(QStringLiteral("用語解説.chm"));
        case 42493:
            return OpenHelpDocument(QStringLiteral("解説.chm"));
        case 42494:
            return OnCautionNotices(args);
        case 57607:
            return OnPrint(args);
        default:
            // The dialogs' and the other documents' handlers join with their
            // parts; until then their commands are not possible.
            return DispatchExtra(id, args);
    }
}

void CKiv2Doc::SetExtraHandler(UINT id, std::function<int(CKiv2Doc&, const QStringList&)> handler)
{
    extraHandlers_[id] = std::move(handler);
}

int CKiv2Doc::DispatchExtra(UINT id, const QStringList& args)
{
    const auto it = extraHandlers_.find(id);
    if (it == extraHandlers_.end()) return 0;
    return it->second(*this, args);
}

void CKiv2Doc::OnUpdateCommand(CCmdUI& ui)
{
    const UINT id = ui.id;
    auto layerCheck = [&](const QString& title) {
        QemLayer* layer = project_ ? project_->FindLayerByTitle(title) : nullptr;
        ui.SetCheck(layer && layer->IsVisible() ? 1 : 0);
        ui.Enable(layer != nullptr);
    };
    switch (id) {
        case 42000:
            return;
        case 42102:
        case 42103:
        case 42134:
            if (view_)
                view_->OnUpdateViewCommand(ui);
            else
                ui.Enable(false);
            return;
        case 42491:
        case 42492:
        case 42493:
            ui.Enable(true);
            return;
        case 42401:
            ui.Enable(view_ && view_->CanZoomIn());
            return;
        case 42402:
            ui.Enable(view_ && view_->CanZoomOut());
            return;
        case 42411:
        case 42412:
        case 42413:
            ui.Enable(IsReady());
            ui.SetCheck(infoLevel_ == int(id) - 42410 ? 1 : 0);
            return;
        case 42414:
            layerCheck(QStringLiteral("海底地形"));
            if (nightMode_) ui.Enable(false);
            return;
        case 42415:
            ui.Enable(IsReady());
            ui.SetCheck(nightMode_ ? 1 : 0);
            return;
        case 42426:
            layerCheck(QStringLiteral("潮位・月出没・日出没"));
            return;
        case 42444:
            ui.Enable(project_ && project_->FindLayerByTitle(QStringLiteral("潮位・月出没・日出没")));
            return;
        case 42517:
            ui.Enable(nav_ && nav_->CanUndoRoute());
            return;
        case 42518:
            ui.Enable(nav_ && nav_->CanRedoRoute());
            return;
        default:
            ui.Enable(IsReady());
            return;
    }
}

int CKiv2Doc::StartTool(const QString& className, const QStringList& args, int mode)
{
    if (!IsReady()) return -2;
    std::unique_ptr<ZuTrack> tool = ZuTrack::CreateObject(className);
    // A tool whose class has not joined the program cannot start.
    if (!tool) return -2;
    tool->SetArgs(args);
    tool->SetParam(mode);
    if (!view_) return -2;
    return ZuTrack::PushOrBeep(std::move(tool)) ? 4 : 0;
}

int CKiv2Doc::StartZoomTool(const QStringList& args, int mode)
{
    return StartTool(QStringLiteral("QemTrackZoom"), args, mode);
}

void CKiv2Doc::CentreOnShip()
{
    // In navigation mode a zoom keeps the ship in view.
    CKiv2App* app = GetKiv2App();
    CToolDialogBar1* gps = GpsBar();
    _FPOINT ship;
    double speed = 0, course = 0;
    if (view_ && app && app->GetNaviMode() && gps && gps->GetLastFix(ship, speed, course))
        view_->CenterOn(ship, 0);
}

int CKiv2Doc::OnZoomIn(const QStringList& /*args*/)
{
    if (!view_) return -2;
    CentreOnShip();
    view_->ZoomIn();
    return 1;
}

int CKiv2Doc::OnZoomOut(const QStringList& /*args*/)
{
    if (!view_) return -2;
    CentreOnShip();
    view_->ZoomOut();
    return 1;
}

int CKiv2Doc::OnPointQuery(const QStringList& args)
{
    ZuTrack* active = ZuTrack::GetActive();
    if (active && active == pointQuery_) {
        ZuTrack::PopActive();
        pointQuery_ = nullptr;
        return 1;
    }
    const int result = StartTool(QStringLiteral("QemTrackAttr"), args, 0);
    pointQuery_ = result == 4 ? ZuTrack::GetActive() : nullptr;
    return result;
}

int CKiv2Doc::OnRangeCircle(const QStringList& args)
{
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    if (keys & Qt::ControlModifier) {
        if (bearingLines_.empty()) return 1;
        bearingLines_.clear();
        RefreshView(0);
        return 1;
    }
    // Rings start at the ship once the GPS monitor reports a shown fix.
    return StartTool(QStringLiteral("QemTrackCircle"), args, 0);
}

int CKiv2Doc::OnClearMarks(const QStringList& /*args*/)
{
    hazardLines_.clear();
    hazardPoints_.clear();
    checkLines_.clear();
    checkPoints_.clear();
    bearingLines_.clear();
    RefreshView(0);
    return 1;
}

void CKiv2Doc::RefreshViewAndBars()
{
    RefreshView(0);
    if (CToolDialogBar1* gps = GpsBar()) gps->OnBarRefresh();
}

int CKiv2Doc::OnIndexMap(const QStringList& /*args*/)
{
    CIndexMapDlg dialog(GetMainFrame());
    if (indexMapRun_) {
        if (indexMapRun_(dialog) != 1 || !dialog.IsChosen()) return 9;
    } else if (dialog.DoModal() != 1 || !dialog.IsChosen()) {
        return 9;
    }
    if (!view_) return 9;
    view_->CenterOn(dialog.GetPoint(), 0);
    if (view_->CalcScale() > kIndexMapMaxScale) view_->SetScale(kIndexMapMaxScale, 0, 0);
    view_->Redraw(0);
    return 1;
}

// ---- help, caution notices and print ----

int OpenHelpDocument(const QString& fileName)
{
    // The folder searched is the program's ("beside the program"); a
    // missing compiled help is stood for by its PDF, HTML or text version.
    const QFileInfo name(fileName);
    QString found = ProgramFiles::FindFile(fileName);
    for (const char* extension : {".pdf", ".html", ".txt"}) {
        if (!found.isEmpty()) break;
        found = ProgramFiles::FindFile(name.completeBaseName() + QString::fromLatin1(extension));
    }
    if (found.isEmpty()) return -1;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(found)) ? 1 : 0;
}

QString CKiv2Doc::CautionNoticeText() const
{
    QString text;
    if (!project_) return text;
    for (int i = 0; i < kCautionNotices; ++i) {
        const QString value = project_->GetKeyPair(TextFormat(u"注意!メッセージ%d", i));
        if (!value.isEmpty()) text += value + QStringLiteral("\r\n");
    }
    return text;
}

int CKiv2Doc::OnCautionNotices(const QStringList& /*args*/)
{
    const QString text = CautionNoticeText();
    if (!text.isEmpty()) {
        if (message_)
            message_(text, MB_OK);
        else
            KivMessageBox(text, MB_OK);
    }
    return 1;
}

int CKiv2Doc::OnPrint(const QStringList& args)
{
    if (!IsReady() || !view_) return -2;
    // No tool keeps running over the printed chart.
    ZuTrack::EndAll();
    return quickPrint_ ? quickPrint_(*this, args) : -2;
}
