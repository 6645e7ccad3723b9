#pragma once
// The sample chart data set: Tokyo Bay, the Uraga Channel and Sagami Bay
// from GSHHG, with a handful of lighthouses and place names, built through
// the engine's own classes into the data folder that the program's
// start-up load reads:
//
//   01.kiv          the chart project, password-enciphered, every layer
//                   embedded: sea, land, shoreline, index, place names,
//                   lights and the tidal-stream and tide station layers,
//                   which the start-up load fills from the tide tables
//   Index_map.kiv   the index-map project (land and the area frame)
//   Kaitei.kvd      the seabed drawing parameters (empty until relief data)
//   Safe_2m.kvd, Safe_5m.kvd, Safe_10m.kvd, All.kvd and their "-nt" night
//                   forms: the chart's drawing parameters per safe depth
//   shiomi/<year>/  the tide tables of this year and the next
//                   (sample_tides.h; written by the builder's program)
//
// Every project, layer and drawing-parameter set carries the credit texts
// (CREDIT0..) saying where its data came from and that it is a sample, not
// for navigation.

#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/tools/sample_chart/sample_source.h"

class QemLayer;
class QemMgr;
class RenderParams;

// Titles the start-up load and the application painter look for.
namespace SampleChartNames {
inline const QString kMainFile = QStringLiteral("01.kiv");
inline const QString kIndexFile = QStringLiteral("Index_map.kiv");
inline const QString kSeabedFile = QStringLiteral("Kaitei.kvd");
inline const QString kSea = QStringLiteral("海域");
inline const QString kLand = QStringLiteral("陸地");
inline const QString kShore = QStringLiteral("海岸線");
inline const QString kIndex = QStringLiteral("索引");
inline const QString kPlaces = QStringLiteral("地名");
inline const QString kLights = QStringLiteral("沿岸灯台");
// The tidal-stream stations go by the title the start-up load looks for
// first; the tide layer's stations also serve for the sun and moon.
inline const QString kTidalStream = QStringLiteral("noAm");
inline const QString kTide = QStringLiteral("潮位・月出没・日出没");
// What the navigation checks search: the land as the aground check's
// polygons (their "分類" code kLandCode, the class of land and other
// never-navigable areas), and the lighthouses as aids to navigation that
// the obstacle check finds. The targets of the AIS monitor are drawn on the
// layer kAis with the symbols of kAisParams.
inline const QString kDepthAreas = QStringLiteral("海岸線等深線等");
inline const QString kDepthClassField = QStringLiteral("分類");
constexpr int kLandCode = 150;
inline const QString kAids = QStringLiteral("航路標識点");
inline const QString kAis = QStringLiteral("AIS");
inline const QString kAisParams = QStringLiteral("AIS船舶");
inline const QString kParams = QStringLiteral("海図");
// The chart's quick-shape container goes by this title, and so do the
// drawing parameters whose point patterns are the user marks' symbols.
inline const QString kMarkSymbols = QStringLiteral("ユーザー記号");
inline const QString kSeabedParams = QStringLiteral("海底地形");
inline const QString kDispMode = QStringLiteral("標準");
// The depth sets' file names (".kvd"; "-nt.kvd" for the night look).
inline const QStringList kDepthSets = {QStringLiteral("Safe_2m"), QStringLiteral("Safe_5m"),
                                       QStringLiteral("Safe_10m"), QStringLiteral("All")};
// The smallest scale (denominator) at which place names show.
constexpr float kPlacesSmallestScale = 1.5e6f;
// Sea and land by day and by night (COLORREF).
constexpr unsigned kSeaColour = 0x00F8EAD2, kLandColour = 0x0096DCF5;
constexpr unsigned kNightSeaColour = 0x00302010, kNightLandColour = 0x00182830;
// The notice fixed to the top of the window (a screen overlay of the chart
// project): its text, ink and paper (COLORREF) and its gap to the top edge.
inline constexpr const char* kNoticeText = "SAMPLE - NOT FOR NAVIGATION";
constexpr unsigned kNoticeInk = 0x000000C8, kNoticePaper = 0x00E6F5FF;
constexpr int kNoticeInset = 4;
// The chart's legend: a picture above everything else (level 3) on the open
// sea south of Sagami Bay (longitude and latitude of its corners), shown
// about the scale of the whole chart only: zoomed in it would hide the
// water a boat is on, and in the index pane it would be a blot. Its rows:
// shoreline, land, sea and lighthouse.
inline const QString kLegendTitle = QStringLiteral("凡例");
constexpr double kLegendWest = 139.18, kLegendEast = 139.50, kLegendSouth = 34.875, kLegendNorth = 35.03;
constexpr float kLegendLargestScale = 300000.0f, kLegendSmallestScale = 3.0e6f;
}  // namespace SampleChartNames

// Style IDs of the drawing parameters "海図" (the values of each layer's
// render key field).
enum SampleStyle : int {
    kPenShore = 1,
    kPenNone = 2,  // land and sea outlines: the shoreline layer draws the coast
    kPenIndex = 3,
    kBrushLand = 1,
    kBrushSea = 2,
    kBrushHollow = 3,
    kPatternLight = 1,
    kPatternPlace = 2,
    kPatternTideStation = 3,
    // A tidal-stream station without a stream for the hour shown, and the
    // stream's arrow (the station's "Type" added to the first).
    kPatternStreamStation = 4,
    kPatternStream = 5,
};
// The tide and tidal-stream stations' magenta (COLORREF) by day and by night.
constexpr unsigned kStationColour = 0x00C800C8, kNightStationColour = 0x008C008C;

// The user marks' symbols of kMarkSymbols, by ID (a mark's symbol): the
// first is a new mark's, kMarkMob the man-overboard mark's.
enum SampleMarkSymbol : int {
    kMarkAnchorage = 1,
    kMarkHarbour,
    kMarkFishing,
    kMarkFuel,
    kMarkHazard,
    kMarkBuoy,
    kMarkFlag,
    kMarkSpot,
    kMarkMob = 24,
};

// The AIS ship symbol of "AIS船舶": one pattern for every ship type code.
constexpr int kAisFirstShipType = 0, kAisLastShipType = 255;

struct SampleSource {
    SampleArea area;
    std::vector<SampleLand> land;
    std::vector<SampleLight> lights;
    std::vector<SamplePlace> places;
};

// The three files of the source folder; false with a message.
bool ReadSampleSource(const QString& folder, SampleSource& out, QString* error);

// The credit texts every file carries, in order (CREDIT0, CREDIT1, ...).
QStringList SampleCredits();

// The objects, built in memory. Null with a message when the source cannot
// be turned into layers.
std::unique_ptr<QemMgr> BuildSampleMainProject(const SampleSource& source, const QString& version,
                                               QString* error);
std::unique_ptr<QemMgr> BuildSampleIndexProject(const SampleSource& source, QString* error);
std::unique_ptr<RenderParams> BuildSampleSeabedParams();

// Every object of the data set, built in memory.
// The notice as a packed DIB, and the project's screen overlays set to it.
QByteArray SampleNoticeDib();
void AddSampleNotice(QemMgr& project);

struct SampleChartSet {
    SampleChartSet();
    ~SampleChartSet();
    std::unique_ptr<QemMgr> main, index;
    std::unique_ptr<RenderParams> seabed;
    std::unique_ptr<RenderParams> day, night;  // the depth sets' parameters
};
// Reads the source folder and builds the set; false with a message.
bool BuildSampleChartSet(const QString& sourceFolder, SampleChartSet& set, QString* error);
// Writes a built set as WriteSampleChart does.
int WriteSampleChartSet(SampleChartSet& set, const QString& folder, const QString& password, QString* error);

// Reads the source folder and writes the data set into `folder` as a whole
// (created when missing; the files of an existing folder that the set does
// not name stay); the chart project enciphered with `password`. 1 written;
// 0 with a message, the folder as it was unless the message says otherwise.
int WriteSampleChart(const QString& sourceFolder, const QString& folder, const QString& password,
                     QString* error);
// The files of the data set, the chart project first.
QStringList SampleChartFiles();

// The engine's start-up registrations a program of its own (the builder, a
// test) needs to make and read these objects: class creation by name, the
// project look-up, the database search by link name and the file header's
// application name "KIV2".
void InstallSampleChartServices();
