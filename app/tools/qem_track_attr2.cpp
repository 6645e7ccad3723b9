/*
 * Lets the user click stations on one layer, chosen by the tool's parameter, and shows what the
 * yearly tables hold for today. Start looks the layer up and ends the tool at once when it is
 * missing or when tide mode has nothing to show. Otherwise stations_ serves PickStation, which
 * turns a click into the nearest point record. That record number goes to one of the two show
 * functions, which resolve it to a station name and use the name to find the table. Boxes, flag
 * marks and the tide dialog go through the MarkToolSite.
 */
#include "app/tools/qem_track_attr2.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>

#include "app/nav/tide_data.h"
#include "app/nav/tide_dlg.h"
#include "app/nav/tide_tables.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/mark_tool_site.h"
#include "app/tools/track_host.h"
#include "engine/db/qem_db.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_long_work.h"

namespace {

constexpr int kPointType = 4;
constexpr int kNotFoundText = 53383;

}  // namespace

QemTrackAttr2::QemTrackAttr2() : QemTrack(kLevel) {}

QString QemTrackAttr2::StationLayerTitle(int mode)
{
    return mode == kStreams ? QStringLiteral("noAm") : QStringLiteral("潮位・月出没・日出没");
}

QString QemTrackAttr2::PromptOf(int mode)
{
    return mode == kStreams ? QStringLiteral("潮流地点情報照会中...")
                            : QStringLiteral("潮位・月出没・日出没地点情報照会中...");
}

void QemTrackAttr2::Start()
{
    QemTrack::Start();
    QemMgr* project = GetQemMgr();
    stations_ = project ? project->FindLayerByTitle(StationLayerTitle(GetParam())) : nullptr;
    // The stream layer also goes by its other title, as the tide service
    // and the document find it.
    if (!stations_ && project && GetParam() == kStreams)
        stations_ = project->FindLayerByTitle(TideData::StreamLayerAltTitle());
    // Neither title matched, or there is no project. The tool ends without a message, and the
    // later steps may rely on stations_ being set.
    if (!stations_) {
        Finish();
        return;
    }
    // Without stations or tables a click could only ever say "nothing
    // here": the sailor is told why once, and no tool is left waiting.
    if (GetParam() == kTides) {
        // Only tide mode is checked up front. In stream mode a missing table shows up at the
        // click, in ShowStreamStationInfo.
        const QString reason =
            TidesUnavailable(stations_, GetMarkToolSite().TideDataFolder(), QDate::currentDate().year());
        if (!reason.isEmpty()) {
            // The view is fetched while the tool still runs, because the status text is written
            // after Finish.
            CKiv2View* view = GetHomeView();
            Finish();
            GetTrackHost().SetStatusText(view, 1, reason, 255);
            GetMarkToolSite().MessageBox(reason, MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    // Resume is what sets the prompt, so a fresh start and a return from suspension show the same
    // text.
    Resume();
    GetMarkToolSite().ActivateMainWindow();
}

void QemTrackAttr2::End()
{
    QemTrack::End();
    GetMarkToolSite().ClearFlagMarks();
}

void QemTrackAttr2::Resume() { SetPrompt(PromptOf(GetParam())); }

void QemTrackAttr2::OnLButtonDown(CKiv2View* view, unsigned, const _FPOINT& point)
{
    PickStation(view, point);
}

// Hit-tests only the station layer, so other elements under the click never compete. The return
// value tells whether a station was hit, not whether a table was found: a station without data
// still gives 1.
int QemTrackAttr2::PickStation(CKiv2View* view, const _FPOINT& point)
{
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    if (!view || !stations_) return 0;
    ElmHitList hits;
    double scale = 0;
    if (!StartApertureHits(view, hits, scale)) return 0;
    stations_->HitTest(point, kPointType, &hits, 0, scale, nullptr);
    hits.SortByDistance();
    MarkToolSite& site = GetMarkToolSite();
    // Old marks go before the result is known, so a miss leaves no flag from the previous click.
    site.ClearFlagMarks();
    _ITEMID id;
    _FPOINT nearest;
    // After the sort, hit 0 is the nearest station. It supplies both the record and the position
    // for the flag.
    if (hits.GetCount() == 0 || !hits.GetHit(0, &id, nullptr, &nearest, nullptr)) {
        const QString text = LoadToolString(kNotFoundText);
        ShowError(text.isEmpty() ? QStringLiteral("検索要素が見つかりません") : text);
        return 0;
    }
    site.SetFlagMark(nearest, 0);
    // The item part of the id is the point's record number, the same number the layer's database
    // takes in GetValueText.
    const int record = int(id.item);
    if (GetParam() == kStreams)
        ShowStreamStationInfo(stations_, record);
    else
        ShowTideStationInfo(stations_, record);
    return 1;
}

void QemTrackAttr2::Draw(CKiv2View* view, const _FPOINT& point, int)
{
    QemMgr* project = GetQemMgr();
    if (project && project->GetSysEnv() && project->GetSysEnv()->CrossHair2) DrawCrossHair(view, point);
}

// Runs the cheap checks first: the year folder, then the station count, and only then the table
// files. The first station with a tide, sun or moon table ends the search with an empty string, so
// only a dataset without tables makes it try each station.
QString TidesUnavailable(QemLayer* stations, const QString& dataFolder, int year)
{
    // The stations are read from the year's own list, so a missing year
    // folder and an empty layer go together.
    if (dataFolder.isEmpty() || !QFileInfo(TideYearFolder(dataFolder, year)).isDir())
        return TextFormat(u"%d年の潮汐表がありません(データセットに shiomi/%d/ がありません)", year, year);
    // A null layer or database falls through as a count of 0 and gets the "no station" reason.
    QemDb* db = stations ? stations->GetElmDb(kPointType) : nullptr;
    const int32_t count = db ? db->GetCount(0) : 0;
    if (!stations || stations->GetLivePntCount() == 0 || count < 1)
        return TextFormat(u"%d年の潮汐表に表示範囲の地点がありません", year);
    // Records count from 1, so the last one is count itself.
    for (int32_t r = 1; r <= count; ++r) {
        const QString name = db->GetValueText(0, r, 0).left(255);
        std::vector<TideDayRecord> tides;
        std::vector<SunDayRecord> sun;
        std::vector<MoonDayRecord> moon;
        if (TideTableFile(name, year, tides, dataFolder) || SunTableFile(name, year, sun, dataFolder) ||
            MoonTableFile(name, year, moon, dataFolder))
            return QString();
    }
    return TextFormat(u"%d年の潮汐表に地点の潮位・日出没・月出没の表がありません", year);
}

// Gives an empty name when the layer or its point database is missing. The name is also the key
// for the table files, so it must match how they are looked up.
QString TideStationName(QemLayer* layer, int record)
{
    QemDb* db = layer ? layer->GetElmDb(kPointType) : nullptr;
    return db ? db->GetValueText(0, record, 0).left(255) : QString();
}

void ShowStreamStationInfo(QemLayer* layer, int record)
{
    MarkToolSite& site = GetMarkToolSite();
    const QString name = TideStationName(layer, record);
    const QDateTime now = QDateTime::currentDateTime();
    // Tables are indexed from 0 while dayOfYear starts at 1: 1 January is row 0, and 31 December
    // of a leap year is row 365. A table of 365 rows has no such row, so the size test below turns
    // that day into the "no information" message.
    const int day = now.date().dayOfYear() - 1;
    std::vector<StreamDayRecord> table;
    if (!TidalStreamTableFile(name, now.date().year(), table, site.TideDataFolder()) ||
        day >= int(table.size())) {
        site.MessageBox(QemTrackAttr2::kNoInformation, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const StreamDayRecord& r = table[size_t(day)];
    site.MessageBox(TextFormat(u"%d %s\r\n", r.dayKey, r.TideName()), MB_OK | MB_ICONINFORMATION);
}

void ShowTideStationInfo(QemLayer* layer, int record)
{
    MarkToolSite& site = GetMarkToolSite();
    const QString name = TideStationName(layer, record);
    const QDateTime now = QDateTime::currentDateTime();
    const int day = now.date().dayOfYear() - 1, year = now.date().year();
    const QString folder = site.TideDataFolder();
    std::vector<TideDayRecord> tides;
    std::vector<SunDayRecord> sun;
    std::vector<MoonDayRecord> moon;
    // One table covering today is enough, and the later files are not read once one is found. The
    // rows serve only as this test: the dialog is given the folder, date and name, not the
    // vectors.
    const bool found = (TideTableFile(name, year, tides, folder) && day < int(tides.size())) ||
                       (SunTableFile(name, year, sun, folder) && day < int(sun.size())) ||
                       (MoonTableFile(name, year, moon, folder) && day < int(moon.size()));
    if (!found) {
        site.MessageBox(QemTrackAttr2::kNoInformation, MB_OK | MB_ICONINFORMATION);
        return;
    }
    CTideTableDlg dialog(folder, GetMainFrame());
    dialog.date = now;
    dialog.stationName = name;
    site.RunTideDialog(dialog);
}
