#include "app/tools/sample_chart/sample_chart.h"

#include <cmath>
#include <cstring>

#include <QtCore/QDir>

#include "app/tools/palette_records.h"
#include "app/tools/sample_chart/sample_folder.h"
#include "engine/base/qem_bytes.h"
#include "engine/project/engine_startup.h"
#include "engine/base/qem_style_file.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/palette_window.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"

namespace {

using namespace SampleChartNames;

// Field types of the attribute databases.
constexpr int32_t kText = 0;
constexpr int32_t kInteger = 1;
constexpr int32_t kReal = 4;
constexpr int32_t kRotation = 16;
constexpr int32_t kEnum = 32;

bool Fail(QString* error, const QString& what)
{
    if (error) *error = what;
    return false;
}

void SetCredits(QemBase& object)
{
    const QStringList credits = SampleCredits();
    for (int i = 0; i < credits.size(); ++i) object.SetKeyPair(QStringLiteral("CREDIT%1").arg(i), credits[i]);
}

// A layer in longitude/latitude (JGD2000, which WGS 84 positions match
// within the data's accuracy) framed on the sample area.
std::unique_ptr<QemLayer> NewLayer(const QString& title, const SampleArea& area)
{
    auto layer = std::make_unique<QemLayer>();
    layer->SetTitle(title);
    CoordInfoRecord r = layer->Rec();
    r.Type = CoordInfo::kDegree;
    r.JGD = 1;
    r.DegQP[0] = {area.west, area.south};
    r.DegQP[1] = {area.east, area.south};
    r.DegQP[2] = {area.east, area.north};
    r.DegQP[3] = {area.west, area.north};
    layer->SetRecord(r);
    // Its labels stay inside the chart (where the display mode asks).
    layer->SetTextInScreen(1);
    SetCredits(*layer);
    return layer;
}

// A field of the kind's database; its index.
int32_t AddField(QemLayer& layer, int kind, int32_t type, const QString& name, bool renderKey = false)
{
    QemDb* db = layer.GetElmDb(kind);
    if (!db || !db->AddNamedField(type, name, 0, type == kText ? 64 : 16)) return -1;
    const int32_t index = db->GetFieldCount() - 1;
    if (renderKey) db->GetField(index)->RenderKey = 1;
    return index;
}

// A field's code list: the texts its values stand for.
void SetCodeLabels(QemDbField& field, const std::vector<std::pair<int32_t, const char16_t*>>& labels)
{
    field.labels = std::make_unique<std::vector<QemDbEnumLabel>>();
    for (const auto& [value, text] : labels) {
        QemDbEnumLabel label;
        label.value = value;
        SetSlotText(label.text, QString::fromUtf16(text));
        field.labels->push_back(label);
    }
}

// The light colours the sector painter knows, and the one structure class
// of the sample's lights.
const std::vector<std::pair<int32_t, const char16_t*>> kLightColourLabels = {
    {0, u"白"}, {1, u"緑"}, {2, u"赤"}, {3, u"黄"}};
const std::vector<std::pair<int32_t, const char16_t*>> kLightStructureLabels = {{0, u"灯台"}};

// The field's values are the element's label, in the current layer and in
// the others.
void ShowAsLabel(QemLayer& layer, int kind, int32_t field)
{
    QemDbField* f = layer.GetElmDb(kind)->GetField(field);
    f->DispKeyF = 1;
    f->DispKeyB = 1;
}

// The layer's render key field of `kind` gets `styleId` for record `index`.
void SetStyle(QemLayer& layer, int kind, int32_t field, int32_t index, int32_t styleId)
{
    layer.GetElmDb(kind)->SetValueInt(field, index, styleId);
}

// Closed ring -> one arc and one polygon (its outline drawn with `pen`).
bool AddRingPolygon(QemLayer& layer, const std::vector<_FPOINT>& ring, int32_t penField, int32_t brushField,
                    int32_t brush, QString* error)
{
    const int32_t arc = layer.AddArc(ring.data(), static_cast<int32_t>(ring.size()), 0);
    if (!arc) return Fail(error, QStringLiteral("%1: an arc could not be added").arg(layer.GetTitle()));
    SetStyle(layer, kElmArc, penField, arc, kPenNone);
    const int32_t pol = layer.AddPol(&arc, 1, 0, 0);
    if (!pol) return Fail(error, QStringLiteral("%1: a polygon could not be added").arg(layer.GetTitle()));
    SetStyle(layer, kElmPol, brushField, pol, brush);
    return true;
}

std::vector<_FPOINT> FrameRing(const SampleArea& a)
{
    return {{a.west, a.south}, {a.east, a.south}, {a.east, a.north}, {a.west, a.north}, {a.west, a.south}};
}

std::unique_ptr<QemLayer> BuildAreaLayer(const QString& title, const SampleArea& area, int32_t pen,
                                         int32_t brush, QString* error)
{
    auto layer = NewLayer(title, area);
    const int32_t penField = AddField(*layer, kElmArc, kInteger, QStringLiteral("線種"), true);
    const int32_t brushField = AddField(*layer, kElmPol, kInteger, QStringLiteral("塗り"), true);
    const int32_t nameField = AddField(*layer, kElmPol, kText, QStringLiteral("名称"));
    if (!AddRingPolygon(*layer, FrameRing(area), penField, brushField, brush, error)) return nullptr;
    SetStyle(*layer, kElmArc, penField, 1, pen);
    layer->GetElmDb(kElmPol)->SetValueText(nameField, 1,
                                           QStringLiteral("東京湾・浦賀水道・相模湾 (サンプル)"));
    return layer;
}

std::unique_ptr<QemLayer> BuildLandLayer(const SampleSource& source, QString* error)
{
    auto layer = NewLayer(kLand, source.area);
    const int32_t penField = AddField(*layer, kElmArc, kInteger, QStringLiteral("線種"), true);
    const int32_t brushField = AddField(*layer, kElmPol, kInteger, QStringLiteral("塗り"), true);
    for (const SampleLand& land : source.land) {
        if (land.rings.size() != 1) {
            Fail(error, QStringLiteral("land with lakes is not drawn by this sample"));
            return nullptr;
        }
        if (!AddRingPolygon(*layer, land.rings.front(), penField, brushField, kBrushLand, error))
            return nullptr;
    }
    layer->RebuildArcPolLinks(false);
    return layer;
}

std::unique_ptr<QemLayer> BuildShoreLayer(const SampleSource& source, QString* error)
{
    auto layer = NewLayer(kShore, source.area);
    const int32_t penField = AddField(*layer, kElmArc, kInteger, QStringLiteral("線種"), true);
    for (const SampleLand& land : source.land) {
        for (const std::vector<_FPOINT>& ring : land.rings) {
            for (const std::vector<_FPOINT>& run : ShorelineRuns(ring, source.area)) {
                const int32_t arc = layer->AddArc(run.data(), static_cast<int32_t>(run.size()), 0);
                if (!arc) {
                    Fail(error, QStringLiteral("%1: an arc could not be added").arg(kShore));
                    return nullptr;
                }
                SetStyle(*layer, kElmArc, penField, arc, kPenShore);
            }
        }
    }
    return layer;
}

// The sector text the light-sector painter reads: entries of a two-digit
// colour code (00 white) and the start and end bearings in three digits.
QString SectorText(const SampleLight& light)
{
    if (!light.hasSector) return QString();
    return QStringLiteral("00%1%2")
        .arg(std::lround(light.sectorFrom), 3, 10, QLatin1Char('0'))
        .arg(std::lround(light.sectorTo), 3, 10, QLatin1Char('0'));
}

// The light's chart label, calculated from its fields: the name over the
// characteristic and range, as the chart prints them beside the light.
const char16_t kLightAbbreviation[] = u"[名称] & \"\\r\\n\" & [灯質] & \" \" & ftostr([光達距離], 4) & \"M\"";

// A calculated field (field names in brackets) of the element kind.
int32_t AddCalculatedField(QemLayer& layer, int kind, int32_t type, const QString& name,
                           const QString& expression)
{
    QemDb* db = layer.GetElmDb(kind);
    if (!db) return -1;
    QemDbField field(type);
    field.calcKind = 3;
    field.SetCalcText(&expression);
    if (!db->AddFieldClone(&field)) return -1;
    const int32_t index = db->GetFieldCount() - 1;
    db->SetFieldName(index, &name);
    db->PrepareField(index);
    return index;
}

std::unique_ptr<QemLayer> BuildLightLayer(const SampleSource& source, QString* error)
{
    auto layer = NewLayer(kLights, source.area);
    const int32_t symbol = AddField(*layer, kElmPnt, kInteger, QStringLiteral("記号"), true);
    const int32_t number = AddField(*layer, kElmPnt, kInteger, QStringLiteral("灯台表番号"));
    const int32_t name = AddField(*layer, kElmPnt, kText, QStringLiteral("名称"));
    const int32_t character = AddField(*layer, kElmPnt, kText, QStringLiteral("灯質"));
    const int32_t range = AddField(*layer, kElmPnt, kReal, QStringLiteral("光達距離"));
    const int32_t sector = AddField(*layer, kElmPnt, kText, QStringLiteral("明弧/分弧"));
    const int32_t colour = AddField(*layer, kElmPnt, kEnum, QStringLiteral("灯色"));
    const int32_t shape = AddField(*layer, kElmPnt, kEnum, QStringLiteral("形状分類"));
    const int32_t note = AddField(*layer, kElmPnt, kText, QStringLiteral("備考"));
    // The label: the information levels switch this field of the light
    // layers on or off and never show their names.
    const int32_t abbreviation = AddCalculatedField(*layer, kElmPnt, kText, QStringLiteral("灯略記"),
                                                    QString::fromUtf16(kLightAbbreviation));
    if (shape < 0 || note < 0 || abbreviation < 0) {
        Fail(error, QStringLiteral("%1: the attribute fields could not be made").arg(kLights));
        return nullptr;
    }
    QemDb* db = layer->GetElmDb(kElmPnt);
    // The codes' texts and the range's unit travel with the data, as a
    // data set carries them: the inquiry shows 白 and 19.0 海里, not 0 and 19.0.
    db->GetField(range)->Disp2 = 1;
    SetSlotText(db->GetField(range)->Tail, QStringLiteral(" 海里"));
    db->GetField(range)->tailHidden = 0;
    SetCodeLabels(*db->GetField(colour), kLightColourLabels);
    SetCodeLabels(*db->GetField(shape), kLightStructureLabels);
    ShowAsLabel(*layer, kElmPnt, abbreviation);
    // The light list's entry in the tip over a resting mouse.
    for (int32_t field : {number, name, character, range, sector, note}) db->GetField(field)->Qdisp = 1;
    db->SetKeyPairInt(QStringLiteral("AttrTipEx"), 1);
    // The label stands beside the light's symbol, not over its dot; the
    // labels' pass is on, which also draws the lights' sectors.
    for (int bk : {0, 1})
        if (LayerDisp* disp = layer->GetLayerDisp(kElmPnt, bk)) {
            disp->LDShape[3] = 1;
            disp->LDShape[5] = 1;
        }
    for (const SampleLight& light : source.lights) {
        const _FPOINT at(light.lon, light.lat);
        const int32_t p = layer->AddPnt(1, &at, 0);
        if (!p) {
            Fail(error, QStringLiteral("%1: a light could not be added").arg(kLights));
            return nullptr;
        }
        db->SetValueInt(symbol, p, kPatternLight);
        db->SetValueInt(number, p, light.number);
        db->SetValueText(name, p, light.name);
        db->SetValueText(character, p, light.characteristic);
        db->SetValueDouble(range, p, light.range);
        db->SetValueText(sector, p, SectorText(light));
        db->SetValueInt(colour, p, 0);
        db->SetValueInt(shape, p, 0);
        db->SetValueText(note, p, light.note);
    }
    return layer;
}

std::unique_ptr<QemLayer> BuildPlaceLayer(const SampleSource& source, QString* error)
{
    auto layer = NewLayer(kPlaces, source.area);
    // Names would crowd a small-scale view (the index map's overview among
    // them): the layer shows from 1:1,500,000 in.
    ScaleDispControl scale;
    scale.Ctrl = 1;
    scale.MinDenomi = kPlacesSmallestScale;
    layer->SetScaleCtrl(scale);
    const int32_t symbol = AddField(*layer, kElmPnt, kInteger, QStringLiteral("記号"), true);
    const int32_t name = AddField(*layer, kElmPnt, kText, QStringLiteral("名称"));
    const int32_t kind = AddField(*layer, kElmPnt, kInteger, QStringLiteral("種別"));
    if (kind < 0) {
        Fail(error, QStringLiteral("%1: the attribute fields could not be made").arg(kPlaces));
        return nullptr;
    }
    ShowAsLabel(*layer, kElmPnt, name);
    QemDb* db = layer->GetElmDb(kElmPnt);
    for (const SamplePlace& place : source.places) {
        const _FPOINT at(place.lon, place.lat);
        const int32_t p = layer->AddPnt(1, &at, 0);
        if (!p) {
            Fail(error, QStringLiteral("%1: a place could not be added").arg(kPlaces));
            return nullptr;
        }
        db->SetValueInt(symbol, p, kPatternPlace);
        db->SetValueText(name, p, place.name);
        db->SetValueInt(kind, p, place.kind);
    }
    return layer;
}

// The land again, as the polygons the aground check reads: each with the
// land code in "分類". The source has no soundings, so no shallow area is
// coded. Drawn hollow: the land layer paints the land.
std::unique_ptr<QemLayer> BuildDepthAreaLayer(const SampleSource& source, QString* error)
{
    auto layer = NewLayer(kDepthAreas, source.area);
    const int32_t penField = AddField(*layer, kElmArc, kInteger, QStringLiteral("線種"), true);
    const int32_t brushField = AddField(*layer, kElmPol, kInteger, QStringLiteral("塗り"), true);
    const int32_t classField = AddField(*layer, kElmPol, kInteger, kDepthClassField);
    if (classField < 0) {
        Fail(error, QStringLiteral("%1: the attribute fields could not be made").arg(kDepthAreas));
        return nullptr;
    }
    QemDb* db = layer->GetElmDb(kElmPol);
    for (const SampleLand& land : source.land) {
        if (land.rings.size() != 1) {
            Fail(error, QStringLiteral("land with lakes is not drawn by this sample"));
            return nullptr;
        }
        if (!AddRingPolygon(*layer, land.rings.front(), penField, brushField, kBrushHollow, error))
            return nullptr;
        db->SetValueInt(classField, layer->GetPolCountEx(), kLandCode);
    }
    layer->RebuildArcPolLinks(false);
    return layer;
}

// The lighthouses as aids to navigation: their positions, numbers and names
// (the light list itself stays with the lights layer, which draws them).
std::unique_ptr<QemLayer> BuildAidLayer(const SampleSource& source, QString* error)
{
    auto layer = NewLayer(kAids, source.area);
    const int32_t symbol = AddField(*layer, kElmPnt, kInteger, QStringLiteral("記号"), true);
    const int32_t number = AddField(*layer, kElmPnt, kInteger, QStringLiteral("灯台表番号"));
    const int32_t name = AddField(*layer, kElmPnt, kText, QStringLiteral("名称"));
    if (name < 0) {
        Fail(error, QStringLiteral("%1: the attribute fields could not be made").arg(kAids));
        return nullptr;
    }
    QemDb* db = layer->GetElmDb(kElmPnt);
    for (const SampleLight& light : source.lights) {
        const _FPOINT at(light.lon, light.lat);
        const int32_t p = layer->AddPnt(1, &at, 0);
        if (!p) {
            Fail(error, QStringLiteral("%1: an aid could not be added").arg(kAids));
            return nullptr;
        }
        db->SetValueInt(symbol, p, kPatternLight);
        db->SetValueInt(number, p, light.number);
        db->SetValueText(name, p, light.name);
    }
    return layer;
}

// The layer the AIS targets are drawn on: no points of its own; its point
// records give the labels' font and colour and let the targets show.
std::unique_ptr<QemLayer> BuildAisLayer(const SampleArea& area)
{
    auto layer = NewLayer(kAis, area);
    for (int bk = 0; bk < 2; ++bk) {
        if (LayerDisp* disp = layer->GetLayerDisp(kElmPnt, bk)) {
            disp->LDShape[0] = 1;
            disp->LDShape[5] = 1;
            disp->FontColor = 0x00000000;
        }
    }
    return layer;
}

// An empty station layer with the fields its station list fills; the
// stream stations also hold the stream of the hour shown, which the
// program writes into them.
std::unique_ptr<QemLayer> BuildStationLayer(const QString& title, const SampleArea& area)
{
    auto layer = NewLayer(title, area);
    AddField(*layer, kElmPnt, kText, QStringLiteral("名称"));
    // The symbol follows from what the program writes (the stations'
    // names, and the stream of the hour): calculated, not stored.
    int32_t symbol = -1;
    if (title == kTidalStream) {
        AddField(*layer, kElmPnt, kInteger, QStringLiteral("Type"));
        AddField(*layer, kElmPnt, kInteger, QStringLiteral("方向"));
        AddField(*layer, kElmPnt, kReal, QStringLiteral("流速"));
        AddField(*layer, kElmPnt, kReal, QStringLiteral("日時"));
        symbol = AddCalculatedField(*layer, kElmPnt, kInteger, QStringLiteral("記号"),
                                    QStringLiteral("%1 + [Type]").arg(int(kPatternStreamStation)));
        // The arrow points where the stream sets (degrees true, clockwise);
        // a symbol turns the other way.
        const int32_t turn = AddCalculatedField(*layer, kElmPnt, kRotation, QStringLiteral("矢印の向き"),
                                                QStringLiteral("360 - [方向]"));
        if (QemDb* db = layer->GetElmDb(kElmPnt); db && turn >= 0) db->GetField(turn)->RenderSubKey = 1;
    } else {
        symbol = AddCalculatedField(*layer, kElmPnt, kInteger, QStringLiteral("記号"),
                                    QString::number(int(kPatternTideStation)));
    }
    if (QemDb* db = layer->GetElmDb(kElmPnt); db && symbol >= 0) db->GetField(symbol)->RenderKey = 1;
    return layer;
}

// ---- Drawing parameters ----

// The chart's light: a magenta flare pointing north-east from a black dot.
PntPat LightPattern()
{
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    std::vector<std::pair<double, double>> flare;
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {-0.9, 2.6}, {0.0, 5.5}, {0.9, 2.6}})
        flare.emplace_back(u * c + v * s, -u * s + v * c);
    return MakeSymbolPattern(kPatternLight, QStringLiteral("灯台"),
                             {{2, 0x00FF00FF, flare}, {0x12, 0x00000000, {{0.0, 0.0}, {0.6, 0.0}}}});
}

// A tide station: a tide staff (a ring crossed by the staff and its marks).
// A tidal-stream station: a diamond while no stream is known for the hour,
// else a dot on the station with the stream's arrow running from it (north
// in the pattern), turned to where the stream sets (and with the chart).
std::vector<PntPat> StationPatterns(bool night)
{
    const COLORREF c = night ? kNightStationColour : kStationColour;
    using Points = std::vector<std::pair<double, double>>;
    std::vector<PntPat> patterns;
    patterns.push_back(MakeSymbolPattern(kPatternTideStation, QStringLiteral("潮位観測所"),
                                         {{0x11, c, Points{{0.0, 0.0}, {1.8, 0.0}}},
                                          {1, c, Points{{0.0, -2.6}, {0.0, 2.6}}},
                                          {1, c, Points{{-0.8, 0.9}, {0.8, 0.9}}},
                                          {1, c, Points{{-0.8, -0.9}, {0.8, -0.9}}}},
                                         0.3f));
    patterns.push_back(MakeSymbolPattern(
        kPatternStreamStation, QStringLiteral("潮流観測点"),
        {{1, c, Points{{0.0, 1.8}, {1.4, 0.0}, {0.0, -1.8}, {-1.4, 0.0}, {0.0, 1.8}}}}, 0.3f));
    const double frame[4] = {-6.0, -6.0, 6.0, 6.0};
    PntPat arrow = MakeSymbolPattern(kPatternStream, QStringLiteral("潮流"),
                                     {{0x12, c, Points{{0.0, 0.0}, {0.6, 0.0}}},
                                      {1, c, Points{{0.0, 0.0}, {0.0, 4.2}}},
                                      {2, c, Points{{0.0, 6.0}, {-1.3, 3.4}, {1.3, 3.4}, {0.0, 6.0}}}},
                                     0.35f, frame);
    arrow.RotationMode = 1;
    patterns.push_back(arrow);
    return patterns;
}

PntPat PlacePattern()
{
    return MakeSymbolPattern(kPatternPlace, QStringLiteral("地名"),
                             {{0x12, 0x00404040, {{0.0, 0.0}, {0.4, 0.0}}}});
}

// The chart's pens, brushes and symbols. The night look darkens the paper
// colours, so that the screen does not dazzle on a dark bridge, and turns
// the symbols' colours as the painter's night look turns everything else
// (a day-bright magenta flare would dazzle as much).
std::unique_ptr<RenderParams> BuildChartParams(bool night)
{
    auto params = std::make_unique<RenderParams>();
    params->SetTitle(kParams);
    SetCredits(*params);
    const ArcPen pens[] = {
        MakeArcPen(kPenShore, QStringLiteral("海岸線"), night ? 0x00A0A0A0 : 0x00202020, 0.2f),
        MakeArcPen(kPenNone, QStringLiteral("描かない線"), 0x00000000, 0.0f, 5),
        MakeArcPen(kPenIndex, QStringLiteral("索引枠"), night ? 0x00000080 : 0x000000C0, 0.5f),
    };
    params->AddArcPens(pens, 3, true);
    // Paper-chart colours by day: buff land, pale blue sea.
    const PolBrush brushes[] = {
        MakePolBrush(kBrushLand, QStringLiteral("陸地"), night ? kNightLandColour : kLandColour),
        MakePolBrush(kBrushSea, QStringLiteral("海域"), night ? kNightSeaColour : kSeaColour),
        MakePolBrush(kBrushHollow, QStringLiteral("塗らない"), 0x00FFFFFF, 8),
    };
    params->AddPolBrushes(brushes, 3, true);
    std::vector<PntPat> patterns = {LightPattern(), PlacePattern()};
    if (night)
        for (PntPat& p : patterns) TurnVSymbolColours(p, &QemPaint::NightLookColour);
    // The stations' own patterns come with their night look.
    for (PntPat& p : StationPatterns(night)) patterns.push_back(std::move(p));
    params->AddPntPats(patterns.data(), int(patterns.size()), true);
    return params;
}

// The legend's own drawing parameters: the chart's day look of what a
// sailor reads on the chart (the pens and fills that draw nothing stay
// out), every style of them listed.
std::unique_ptr<RenderParams> BuildLegendParams()
{
    const std::unique_ptr<RenderParams> chart = BuildChartParams(false);
    auto params = std::make_unique<RenderParams>();
    params->SetTitle(kLegendTitle);
    SetCredits(*params);
    params->AddArcPens(chart->GetArcPen(kPenShore, true), 1, true);
    const PolBrush brushes[] = {*chart->GetPolBrush(kBrushLand, true), *chart->GetPolBrush(kBrushSea, true)};
    params->AddPolBrushes(brushes, 2, true);
    params->AddPntPats(chart->GetPntPat(kPatternLight, true), 1, true);
    params->ResetPaletteList();
    PaletteWindow window = PaletteWindow::Defaults();
    window.Caption = window.Title = window.Frame = window.PolFrame = window.StretchText = 1;
    window.Range = 0;  // style numbers mean nothing at sea
    window.LayoutMode = 1;
    window.Dan = window.Retsu = 1;
    window.Font.lfHeight = -12;
    const QString face = QStringLiteral("MS UI Gothic");
    std::fill(std::begin(window.Font.lfFaceName), std::end(window.Font.lfFaceName), 0);
    for (qsizetype i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i)
        window.Font.lfFaceName[i] = face[i].unicode();
    window.FontColor = 0;
    params->SetPaletteWindow(window);
    params->SetModified(false);
    return params;
}

// The legend picture, framed in longitude and latitude.
void AddLegend(QemMgr& project)
{
    auto picture = std::make_unique<QemPicture>();
    picture->SetTitle(kLegendTitle);
    picture->SetPalette(BuildLegendParams().release(), QemPicture::kContent);
    CoordInfoRecord r = picture->Rec();
    r.Type = CoordInfo::kDegree;
    r.JGD = 1;
    r.DegQP[0] = {kLegendWest, kLegendSouth};
    r.DegQP[1] = {kLegendWest, kLegendNorth};
    r.DegQP[2] = {kLegendEast, kLegendNorth};
    r.DegQP[3] = {kLegendEast, kLegendSouth};
    picture->SetCoordRecord(r);
    picture->Recalc();
    picture->SetLevel(3);
    ScaleDispControl scale = picture->ScaleDisp;
    scale.Ctrl = 1;
    scale.MaxDenomi = kLegendSmallestScale;
    scale.MinDenomi = kLegendLargestScale;
    picture->SetScaleDisp(scale);
    if (project.AddPicture(picture.get())) picture.release();
}

// A ship seen from above, bow up (y up), 6 mm long: dark grey hull with a
// black outline, turned to the target's heading by the painter.
PntPat AisShipPattern()
{
    const std::vector<std::pair<double, double>> hull = {{0.0, 3.5},   {1.3, 0.8},  {1.3, -2.5},
                                                         {-1.3, -2.5}, {-1.3, 0.8}, {0.0, 3.5}};
    const double frame[4] = {-3.5, -3.5, 3.5, 3.5};
    PntPat p = MakeSymbolPattern(kAisFirstShipType, QStringLiteral("AIS船舶"),
                                 {{2, 0x00505050, hull}, {1, 0x00000000, hull}}, 0.2f, frame);
    p.Range1 = kAisLastShipType;
    return p;
}

std::unique_ptr<RenderParams> BuildAisParams()
{
    auto params = std::make_unique<RenderParams>();
    params->SetTitle(kAisParams);
    SetCredits(*params);
    const PntPat patterns[] = {AisShipPattern()};
    params->AddPntPats(patterns, 1, true);
    return params;
}

// The user marks' symbols, about 5 mm across, each with its name: what a
// sailor marks on a chart of his own.
std::unique_ptr<RenderParams> BuildMarkSymbolParams()
{
    using Points = std::vector<std::pair<double, double>>;
    constexpr COLORREF kNavy = 0x00600000, kRed = 0x000000E0, kWhite = 0x00FFFFFF;
    auto params = std::make_unique<RenderParams>();
    params->SetTitle(kMarkSymbols);
    SetCredits(*params);
    std::vector<PntPat> patterns;
    patterns.push_back(MakeSymbolPattern(
        kMarkAnchorage, QStringLiteral("錨地"),
        {{0x11, kNavy, Points{{0.0, 3.0}, {0.6, 3.0}}},
         {1, kNavy, Points{{0.0, 2.4}, {0.0, -2.6}}},
         {1, kNavy, Points{{-1.3, 1.6}, {1.3, 1.6}}},
         {1, kNavy, Points{{-2.4, -0.6}, {-1.8, -1.9}, {0.0, -2.6}, {1.8, -1.9}, {2.4, -0.6}}}},
        0.35f));
    patterns.push_back(
        MakeSymbolPattern(kMarkHarbour, QStringLiteral("マリーナ"),
                          {{2, kNavy, Points{{0.2, 3.2}, {0.2, -0.4}, {2.4, -0.4}}},
                           {2, kNavy, Points{{-0.2, 2.6}, {-0.2, -0.4}, {-1.9, -0.4}}},
                           {2, kNavy, Points{{-2.7, -0.9}, {2.7, -0.9}, {1.9, -2.2}, {-1.9, -2.2}}}}));
    patterns.push_back(MakeSymbolPattern(
        kMarkFishing, QStringLiteral("釣り場"),
        {{2, 0x00207020, Points{{-2.8, 0.0}, {-1.4, 1.3}, {0.6, 1.2}, {1.8, 0.0}, {0.6, -1.2}, {-1.4, -1.3}}},
         {2, 0x00207020, Points{{1.6, 0.0}, {2.9, 1.2}, {2.9, -1.2}}},
         {0x12, kWhite, Points{{-1.7, 0.3}, {-1.4, 0.3}}}}));
    patterns.push_back(MakeSymbolPattern(kMarkFuel, QStringLiteral("給油所"),
                                         {{2, 0x000070F0,
                                           Points{{0.0, 3.0},
                                                  {1.6, 0.2},
                                                  {1.5, -1.0},
                                                  {0.9, -1.9},
                                                  {0.0, -2.2},
                                                  {-0.9, -1.9},
                                                  {-1.5, -1.0},
                                                  {-1.6, 0.2}}}}));
    patterns.push_back(
        MakeSymbolPattern(kMarkHazard, QStringLiteral("危険"),
                          {{2, 0x0000E0FF, Points{{0.0, 2.8}, {2.9, -2.2}, {-2.9, -2.2}}},
                           {1, kRed, Points{{0.0, 2.8}, {2.9, -2.2}, {-2.9, -2.2}, {0.0, 2.8}}},
                           {1, kRed, Points{{0.0, 1.3}, {0.0, -0.6}}},
                           {0x12, kRed, Points{{0.0, -1.3}, {0.3, -1.3}}}},
                          0.35f));
    patterns.push_back(
        MakeSymbolPattern(kMarkBuoy, QStringLiteral("ブイ"),
                          {{2, kRed, Points{{-1.3, -2.0}, {1.3, -2.0}, {0.7, 1.2}, {-0.7, 1.2}}},
                           {0x12, kRed, Points{{0.0, 2.2}, {0.7, 2.2}}},
                           {1, kNavy, Points{{-2.4, -2.4}, {2.4, -2.4}}}}));
    patterns.push_back(MakeSymbolPattern(kMarkFlag, QStringLiteral("旗"),
                                         {{2, 0x00109010, Points{{-0.8, 3.0}, {2.4, 2.0}, {-0.8, 1.0}}},
                                          {1, 0x00000000, Points{{-0.8, -2.8}, {-0.8, 3.0}}}},
                                         0.3f));
    // Circles alone: framed on the outer one (their points span no height).
    const double spotFrame[4] = {-1.6, -1.6, 1.6, 1.6};
    patterns.push_back(MakeSymbolPattern(
        kMarkSpot, QStringLiteral("地点"),
        {{0x12, 0x00000000, Points{{0.0, 0.0}, {1.6, 0.0}}}, {0x12, kWhite, Points{{0.0, 0.0}, {0.7, 0.0}}}},
        0.2f, spotFrame));
    // The man-overboard mark: a lifebuoy, red with four white bands.
    std::vector<SymbolShape> mob = {{0x12, kRed, Points{{0.0, 0.0}, {2.8, 0.0}}}};
    for (int i = 0; i < 4; ++i) {
        const double a = M_PI / 4 + i * M_PI / 2, d = 0.35;
        Points band;
        for (const auto& [r, t] : {std::pair{1.5, -d}, {2.8, -d}, {2.8, d}, {1.5, d}})
            band.emplace_back(r * std::cos(a + t), r * std::sin(a + t));
        mob.push_back({2, kWhite, band});
    }
    mob.push_back({0x12, kWhite, Points{{0.0, 0.0}, {1.5, 0.0}}});
    mob.push_back({0x11, kRed, Points{{0.0, 0.0}, {2.8, 0.0}}});
    patterns.push_back(MakeSymbolPattern(kMarkMob, QStringLiteral("MOB (落水者)"), mob, 0.2f));
    params->AddPntPats(patterns.data(), int(patterns.size()), true);
    params->SetModified(false);
    return params;
}

void UseParams(QemLayer& layer)
{
    const QString& title = layer.GetTitle() == kAis ? kAisParams : kParams;
    for (int kind : {kElmArc, kElmNode, kElmPol, kElmPnt}) layer.SetRenderTitle(kind, title);
}

// A new display mode draws nothing of any layer: the chart's modes show
// lines, points, fills and their labels of every layer within its scale
// range, and keep the painted chart for repaints that change nothing.
void ShowChart(DispModeParams& params)
{
    for (DispModeElmFlags* block : {&params.Foreground, &params.Background}) {
        block->ArcLine = block->ArcAttrib = 1;
        block->Pnt = block->PntAttrib = 1;
        block->PolFill = block->PolAttrib = 1;
        block->ScaleCtrl = 1;
    }
    params.IndirectDraw = 1;
    // Labels are moved apart where they would print over each other, and
    // kept inside the window and the chart.
    params.ChukiAlign = 1;
    params.InScreenText = 1;
}

// Attaches the layers in drawing order (first drawn first) and makes the
// display modes from them.
void Assemble(QemMgr& project, std::vector<std::unique_ptr<QemLayer>>& layers, const QString& current)
{
    for (auto& layer : layers) {
        UseParams(*layer);
        for (int kind : {kElmArc, kElmPol, kElmPnt})
            if (QemDb* db = layer->GetElmDb(kind)) db->Refresh(0);
        project.AddLayer(layer.release());
    }
    project.AddRenderParams(BuildChartParams(false).release());
    if (project.FindLayerByTitle(kAis)) project.AddRenderParams(BuildAisParams().release());
    if (QemLayer* layer = project.FindLayerByTitle(current)) project.SetCurLayer(layer->GetId(), 0);
    if (QemDispMode* mode = project.GetDispMode()) {
        mode->InitFromProject(&project, 0);
        ShowChart(*mode->GetParams());
    }
    auto mode = std::make_unique<QemDispMode>();
    mode->SetTitle(kDispMode);
    ShowChart(*mode->GetParams());
    if (project.AddDispMode(mode.get(), 1)) mode.release();
    project.RebuildLayerIdList();
}

}  // namespace

QStringList SampleCredits()
{
    return {
        QStringLiteral("サンプルデータです。航海には使用できません (SAMPLE DATA, NOT FOR NAVIGATION)。"),
        QStringLiteral(
            "海岸線・陸地: GSHHG 2.3.7 full resolution (Wessel & Smith; LGPL-3.0)、GMT 6.4.0 で抽出。"),
        QStringLiteral("灯台: 海上保安庁の公表値 (位置・灯質・光達距離・明弧)。"),
        QStringLiteral("地名: 表示用のおおよその位置です。"),
    };
}

bool ReadSampleSource(const QString& folder, SampleSource& out, QString* error)
{
    const QDir dir(folder);
    return ReadSampleLand(dir.filePath(QStringLiteral("gshhg_land.txt")), out.land, error) &&
           ReadSampleLights(dir.filePath(QStringLiteral("lights.tsv")), out.lights, error) &&
           ReadSamplePlaces(dir.filePath(QStringLiteral("places.tsv")), out.places, error);
}

std::unique_ptr<QemMgr> BuildSampleMainProject(const SampleSource& source, const QString& version,
                                               QString* error)
{
    std::vector<std::unique_ptr<QemLayer>> layers;
    layers.push_back(BuildAreaLayer(kSea, source.area, kPenNone, kBrushSea, error));
    layers.push_back(BuildLandLayer(source, error));
    layers.push_back(BuildShoreLayer(source, error));
    layers.push_back(BuildAreaLayer(kIndex, source.area, kPenIndex, kBrushHollow, error));
    layers.push_back(BuildPlaceLayer(source, error));
    layers.push_back(BuildLightLayer(source, error));
    layers.push_back(BuildStationLayer(kTidalStream, source.area));
    layers.push_back(BuildStationLayer(kTide, source.area));
    layers.push_back(BuildDepthAreaLayer(source, error));
    layers.push_back(BuildAidLayer(source, error));
    layers.push_back(BuildAisLayer(source.area));
    for (const auto& layer : layers)
        if (!layer) return nullptr;
    layers[3]->SetKeyPair(QStringLiteral("SVer"), version);
    // The one chart area of the set, as the about box and the start-up
    // notice list the installed areas.
    layers[3]->SetKeyPairInt(QStringLiteral("AreaCode"), 1);
    layers[3]->SetKeyPair(QStringLiteral("AreaName"), QStringLiteral("東京湾・相模湾 (サンプル)"));
    layers[3]->SetKeyPair(QStringLiteral("Ver"), QStringLiteral("1.00"));

    auto project = std::make_unique<QemMgr>(1);
    project->SetTitle(QStringLiteral("サンプル海図 東京湾・相模湾"));
    SetCredits(*project);
    project->SetKeyPair(QStringLiteral("SVer"), version);
    // The light-sector painter draws only when the project asks for it.
    project->SetKeyPairInt(QStringLiteral("灯台明弧"), 1);
    AddSampleNotice(*project);
    Assemble(*project, layers, kLand);
    AddLegend(*project);
    // The marks' symbols, found through the title of the chart's quick-shape
    // container (which the track file then keeps).
    project->AddRenderParams(BuildMarkSymbolParams().release());
    project->GetQShape()->SetTitle(kMarkSymbols);
    return project;
}

std::unique_ptr<QemMgr> BuildSampleIndexProject(const SampleSource& source, QString* error)
{
    std::vector<std::unique_ptr<QemLayer>> layers;
    layers.push_back(BuildAreaLayer(kSea, source.area, kPenNone, kBrushSea, error));
    layers.push_back(BuildLandLayer(source, error));
    layers.push_back(BuildAreaLayer(kIndex, source.area, kPenIndex, kBrushHollow, error));
    for (const auto& layer : layers)
        if (!layer) return nullptr;
    auto project = std::make_unique<QemMgr>(1);
    project->SetTitle(QStringLiteral("索引図 (サンプル)"));
    SetCredits(*project);
    Assemble(*project, layers, kLand);
    return project;
}

std::unique_ptr<RenderParams> BuildSampleSeabedParams()
{
    auto params = std::make_unique<RenderParams>();
    params->SetTitle(kSeabedParams);
    SetCredits(*params);
    return params;
}

SampleChartSet::SampleChartSet() = default;
SampleChartSet::~SampleChartSet() = default;

bool BuildSampleChartSet(const QString& sourceFolder, SampleChartSet& set, QString* error)
{
    SampleSource source;
    if (!ReadSampleSource(sourceFolder, source, error)) return false;
    set.main = BuildSampleMainProject(source, QStringLiteral("1"), error);
    set.index = set.main ? BuildSampleIndexProject(source, error) : nullptr;
    if (!set.main || !set.index) return false;
    set.seabed = BuildSampleSeabedParams();
    set.day = BuildChartParams(false);
    set.night = BuildChartParams(true);
    return true;
}

int WriteSampleChartSet(SampleChartSet& set, const QString& folder, const QString& password, QString* error)
{
    // The files are written into a work folder that replaces the data folder
    // only once every file is in it: the program never starts on part of a
    // set.
    SampleFolder out(folder);
    if (!out.Begin(error)) return 0;
    const QDir dir(out.WorkPath());
    int code = 0;
    // The distribution form: enciphered with the data-set password whatever
    // the extension (the project's own save would write ".kiv" plain).
    set.main->SetPassword(&password, 0);
    if (!set.main->QemBase::Save(dir.filePath(kMainFile), nullptr, 1, &code, nullptr))
        return Fail(error, QStringLiteral("%1: not written (code %2)").arg(kMainFile).arg(code));
    if (!set.index->Save(dir.filePath(kIndexFile), nullptr, 0, &code, nullptr))
        return Fail(error, QStringLiteral("%1: not written (code %2)").arg(kIndexFile).arg(code));
    if (!set.seabed->Save(dir.filePath(kSeabedFile), nullptr, 0, &code, nullptr))
        return Fail(error, QStringLiteral("%1: not written (code %2)").arg(kSeabedFile).arg(code));
    // Without relief data every safe-depth level draws the same chart; the
    // information-level and night commands load these sets.
    for (RenderParams* params : {set.day.get(), set.night.get()}) {
        for (const QString& name : kDepthSets) {
            const QString file =
                name + (params == set.night.get() ? QStringLiteral("-nt.kvd") : QStringLiteral(".kvd"));
            if (!params->Save(dir.filePath(file), nullptr, 0, &code, nullptr))
                return Fail(error, QStringLiteral("%1: not written (code %2)").arg(file).arg(code));
        }
    }
    return out.Commit(kMainFile, error) ? 1 : 0;
}

int WriteSampleChart(const QString& sourceFolder, const QString& folder, const QString& password,
                     QString* error)
{
    SampleChartSet set;
    if (!BuildSampleChartSet(sourceFolder, set, error)) return 0;
    return WriteSampleChartSet(set, folder, password, error);
}

QStringList SampleChartFiles()
{
    QStringList files{kMainFile, kIndexFile, kSeabedFile};
    for (const QString& night : {QString(), QStringLiteral("-nt")})
        for (const QString& name : kDepthSets) files << name + night + QStringLiteral(".kvd");
    return files;
}

void InstallSampleChartServices()
{
    // The builder writes no images and reads no resources: the engine's
    // defaults serve for the rest.
    InstallEngineServices(QemEngineStartup());
}
