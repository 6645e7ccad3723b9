// A read KML document as a new project: drawing parameters from its styles,
// a geometry and a label layer per container (or one merged pair, and one
// pair per level-of-detail range), pictures for ground overlays and screen
// overlays.

#include <cmath>
#include <map>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/overlay/drawing_icon.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/kml_import_utils.h"
#include "engine/overlay/kml_reader.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_image_file.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entries.h"
#include "platform/core/crt_parse.h"
#include "platform/core/http_download.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_dib.h"

namespace {

// These names are the only link between the fields prepare creates and the values fill writes,
// both by lookup on the string. The import tests repeat several of them as literals, so a rename
// has to reach all of these places.
const QString kName = QStringLiteral("名前");
const QString kDesc = QStringLiteral("説明");
const QString kStyleField = QStringLiteral("@Style");
const QString kRender = QStringLiteral("@Render");
const QString kIconFactor = QStringLiteral("@アイコンファクター");
const QString kColor = QStringLiteral("@Color");
const QString kSize = QStringLiteral("@Size");
const QString kFolder = QStringLiteral("@Folder");
const QString kMulti = QStringLiteral("@MultiGeometry");
// Bit or-ed into LayerPol::Flag for the polygon of an inner ring.
constexpr uint32_t kHoleFlag = 8;

// Does nothing for a null table or a name that is already there, so callers can repeat it without
// making duplicates. dispKey sets both display keys, front and back.
void AddDefField(QemDb* db, const QString& name, int32_t type, uint8_t dispKey, uint8_t renderKey,
                 int32_t disp2)
{
    if (!db || db->FindField(name) >= 0) return;
    QemDbFieldDescriptor d;
    // The descriptor holds a pointer to the name, not a copy, so the string has to live at least
    // until AddFieldFromDef returns.
    d.name = &name;
    d.Type = type;
    d.CharSize = 8;
    d.FieldSize = 64;
    d.DispKeyF = d.DispKeyB = dispKey;
    d.RenderKey = renderKey;
    // Zero means "keep the descriptor's own default", not "store zero".
    if (disp2) d.Disp2 = disp2;
    db->AddFieldFromDef(d);
}

// The four fields that points, arcs, polygons and labels share. The name starts out as displayed
// here; setFlags decides its final display key once the records are in.
void AddCommonFields(QemDb* db)
{
    AddDefField(db, kName, kFieldString, 1, 0, 0);
    AddDefField(db, kDesc, kFieldString, 0, 0, 0);
    AddDefField(db, kStyleField, kFieldString, 0, 0, 0);
    AddDefField(db, kRender, kFieldInteger, 0, 1, 0);
}

// Images of icons and overlays: BMP, PNG (with its transparent entry),
// JPEG, GIF (with its transparent colour). The key is 0 or bit 31 with
// the colour (red in the low byte).
ZuDibPtr DecodeKmlImage(const QByteArray& bytes, int32_t& colorKey)
{
    // Cleared first, so that a JPEG, a BMP or an undecodable input leaves no key behind.
    colorKey = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto size = static_cast<size_t>(bytes.size());
    ZuDibPtr dib;
    ImageKit::PngExtras extras;
    if (ImageKit::DecodePngEx(data, size, dib, &extras) == ImageKit::kOk && dib) {
        // The low byte of the entry is a palette index, which means something only with 8 bits per
        // pixel or fewer.
        if ((extras.transparent & int32_t(0x80000000)) && dib->biBitCount <= 8) {
            const int index = extras.transparent & 0xFF;
            // A biClrUsed of 0 stands for a full palette, such as 256 entries at 8 bits. An index
            // beyond the palette leaves the key at 0.
            const int colours = dib->biClrUsed ? int(dib->biClrUsed) : 1 << dib->biBitCount;
            if (index < colours) {
                const RGBQUAD q = ZuDib::Colors(dib.get())[index];
                // Palette entry (10, 20, 30) becomes 0x801E140A. Bit 31 keeps a transparent black,
                // 0x80000000, apart from "no key".
                colorKey = int32_t(0x80000000u | uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 |
                                   uint32_t(q.rgbBlue) << 16);
            }
        }
        return dib;
    }
    // Each decoder starts from an empty pointer, so nothing a failed attempt left can pass for its
    // result.
    dib.reset();
    if (ImageKit::DecodeJpeg(data, size, dib) == ImageKit::kOk && dib) return dib;
    dib.reset();
    dib = DecodeBmpBytes(bytes);
    if (dib) return dib;
    int32_t transparent = -1;
    dib.reset();
    if (ImageKit::DecodeGif(data, size, dib, &transparent) == ImageKit::kOk && dib) {
        // The start value -1 and anything above 24 bits count as no transparent colour.
        if (transparent >= 0 && transparent < 0x1000000)
            colorKey = int32_t(0x80000000u | uint32_t(transparent));
        return dib;
    }
    return nullptr;
}

bool RangeOn(const ScaleDispControl& s) { return s.Ctrl != 0; }

// Exact comparison without tolerance: containers share a pair only if their regions and pixel
// limits gave identical scale limits.
bool SameRange(const ScaleDispControl& a, const ScaleDispControl& b)
{
    return a.Ctrl == b.Ctrl && a.MinDenomi == b.MinDenomi && a.MaxDenomi == b.MaxDenomi;
}

// Geometry and labelled points of one container, or of several that share the pair, with the scale
// range both layers were made for. Either pointer may be null: before the first use, after finish
// took the layer, or when it was dropped as empty.
struct LayerPair {
    std::unique_ptr<QemLayer> geometry;
    std::unique_ptr<QemLayer> label;
    ScaleDispControl range;
};

}  // namespace

// Web references go to Fetch, whose result is handed on as it is; the rest are read as local
// files. For those, true also means that out holds at least one byte.
bool KmlReader::LoadResolved(const QString& resolved, QByteArray& out)
{
    out.clear();
    if (resolved.isEmpty()) return false;
    const QString scheme = UrlScheme(resolved);
    if (scheme == u"http" || scheme == u"https") return Fetch(resolved, out);
    // A one-letter scheme passes as the drive letter of a path such as C:/maps/a.png; longer ones
    // other than http and https are refused.
    if (scheme.size() > 1) return false;
    // Files the document may name: inside its folder, or entries of its
    // archive unpacked by this read.
    if (!extractedFiles.count(resolved) && ::ResolveIconPath(resolved, baseFolder, filePath).isEmpty())
        return false;
    QFile file(resolved);
    // The size is tested before reading, so a file over the limit is not loaded into memory. A
    // file of exactly maxEntryBytes is accepted.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limits_.maxEntryBytes) return false;
    out = file.readAll();
    return !out.isEmpty();
}

// Null covers both an unreadable reference and bytes no decoder accepts; callers skip the overlay
// in either case.
ZuDibPtr KmlReader::LoadOverlayImage(const QString& reference, int32_t& colorKey)
{
    colorKey = 0;
    QByteArray bytes;
    if (!LoadResolved(reference, bytes)) return nullptr;
    return DecodeKmlImage(bytes, colorKey);
}

// Returns the number the icon is stored under, which is an earlier one than patternId if the same
// icon and scale came before, or 0 if it can't be loaded. Failures are not remembered here;
// CreateLayers keeps its own list of them.
int KmlReader::GetIconPattern(const QString& url, double scale, RenderParams& params, int patternId)
{
    // Scale is part of the key with six decimals, so one icon at 1.0 and at 1.1 makes two
    // patterns.
    const QString key = QString::asprintf("%s-%.6f", url.toUtf8().constData(), scale);
    if (const auto it = iconPatterns.find(key); it != iconPatterns.end()) return it->second;
    QByteArray bytes;
    if (!LoadResolved(url, bytes)) return 0;
    int32_t colorKey = 0;
    ZuDibPtr dib = DecodeKmlImage(bytes, colorKey);
    if (!dib) return 0;
    // An image without a key gets white as its transparent colour. A decoded key carries bit 31 as
    // well, so tpMode comes out as 1 in both cases.
    const uint32_t colour = colorKey ? uint32_t(colorKey) : 0x80FFFFFFu;
    PntPat pat;
    pat.Range0 = pat.Range1 = patternId;
    pat.tpMode = (colour & 0xFF000000u) ? 1 : 0;
    pat.ColorTP = colour & 0xFFFFFF;
    // The anchor is the middle in whole pixels: 4 for a width of 8, and also 4 for 9. The height
    // may be negative in a top-down bitmap, hence the abs.
    pat.Spot.x = double(dib->biWidth / 2);
    pat.Spot.y = double(std::abs(dib->biHeight) / 2);
    pat.Factor = float(scale);
    pat.Factor2 = 1.0f;
    const int64_t size = ZuDib::TotalBytes(dib.get());
    pat.PatternData = StyleBlob::FromData(dib.get(), size);
    pat.PatternSize = int32_t(size);
    // Long URLs are shortened to their file title; up to 261 characters they are kept whole.
    pat.SetCaption(url.size() < 262 ? url : UrlFileTitle(url));
    params.AddPntPats(&pat, 1, false);
    params.SetKeyPair(QStringLiteral("SYMURL%1").arg(patternId), url);
    // Entered last, so the cache holds only icons whose pattern is really in the parameters.
    iconPatterns[key] = patternId;
    return patternId;
}

// Works in a fixed order: project title, drawing parameters, layers, then overlays. The styles
// must have their numbers before any record is written, because fill copies importId. The caller
// owns the returned project; null means the document had nothing to show or no project could be
// made.
QemMgr* KmlReader::CreateLayers()
{
    if (folders.empty() && groundOverlays.empty() && screenOverlays.empty()) return nullptr;
    const QString section = QStringLiteral("KMLImport");
    std::map<int32_t, const KmlFolder*> byId;
    int withPlacemarks = 0;
    // Walking backwards lets the container nearest the front win if an id occurs twice. The map
    // points into folders, which therefore must not change before MakeOverlays is done.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        byId[it->id] = &*it;
        if (!it->placemarks.empty()) ++withPlacemarks;
    }
    // Only containers with placemarks count, and the limit itself is still unmerged: by default
    // 100 give separate layers and 101 are merged.
    const bool merged = withPlacemarks > ZuProfile::GetInt(section, QStringLiteral("MaxFolder"), 100);

    std::unique_ptr<QemMgr> project = QemMgr::CreateNew();
    if (!project) return nullptr;
    // The last named top-level container in the list gives the title, and its description goes
    // with it. Unnamed ones are passed over together with their descriptions.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (it->depth == 0 && !it->name.isEmpty()) {
            project->SetTitle(&it->name);
            SetDescriptionKey(*project, it->description);
            break;
        }
    }
    // Read back from the project, so there is a usable value even if no container set one. The
    // parameters get this title here and each layer gets it in finish through SetRenderTitle, so
    // both have to use the same string.
    const QString title = project->GetTitle();

    // ---- Drawing parameters ----
    std::unique_ptr<RenderParams> params = RenderParams::Create();
    params->SetTitle(&title);
    PntPat defaultPat;
    if (QemMgr* system = QemMgr::GetSystemProject()) {
        if (RenderParams* kml = system->FindRenderParamsByTitle(QStringLiteral("KML"))) {
            if (kml->GetPntPatCount() > 0) PntPatCopy(defaultPat, *kml->GetPntPatAt(0));
        }
    }
    std::set<QString> failedIcons;
    int number = 0;
    for (auto& [id, style] : styles) {
        // Numbers start at 1 because 0 in the render field means "no style". The counter moves on
        // even if a style later takes over another's pattern, so the point patterns can have gaps.
        style.importId = ++number;
        if (style.iconHref.isEmpty()) {
            ArcPen pen;
            pen.Range0 = pen.Range1 = number;
            // Pixels at 96 to the inch become millimetres: a width of 2 gives about 0.53.
            pen.Width = float(style.lineWidth * 25.4 / 96.0);
            // With a line alpha of 0 the pen takes the colour and alpha of the fill and style 5
            // instead of 0x10000.
            const uint32_t from = (style.lineColor >> 24) ? style.lineColor : style.polyColor;
            pen.Style = (style.lineColor >> 24) ? 0x10000 : 5;
            pen.Color = from & 0xFFFFFF;
            pen.Alpha = uint8_t(from >> 24);
            params->AddArcPens(&pen, 1, false);
            PolBrush brush;
            brush.Range0 = brush.Range1 = number;
            brush.Color = style.polyColor & 0xFFFFFF;
            brush.Alpha = uint8_t(style.polyColor >> 24);
            // A fill alpha of 0 selects pattern 8. With 7f00ff00 the brush gets colour 00FF00,
            // alpha 7F and pattern 0.
            brush.Pattern = (style.polyColor >> 24) ? 0 : 8;
            params->AddPolBrushes(&brush, 1, false);
            // Styles with an icon skip the pen and brush above and get a point pattern alone.
            continue;
        }
        // Icons resolve against the document's own base (never the working
        // directory, which stays as it is).
        const int got =
            failedIcons.count(style.iconHref) ? 0 : GetIconPattern(style.iconHref, 1.0, *params, number);
        // The result may be the number of an earlier style with the same icon. Storing it in
        // importId makes this style's records use that shared pattern.
        if (got >= 1) {
            style.importId = got;
        } else {
            // Later styles with the same href then skip the load, which could be a download. The
            // style keeps its own number and gets a copy of the default pattern under it.
            failedIcons.insert(style.iconHref);
            PntPat pat;
            PntPatCopy(pat, defaultPat);
            pat.Range0 = pat.Range1 = number;
            pat.Factor = 1.0f;
            params->AddPntPats(&pat, 1, false);
        }
    }
    params->SortTables();
    // Without a single point pattern, one entry spans the whole 32-bit range, so that any render
    // number, 0 included, finds a symbol.
    if (params->GetPntPatCount() == 0) {
        PntPat pat;
        PntPatCopy(pat, defaultPat);
        pat.Range0 = int32_t(0x80000000u);
        pat.Range1 = 0x7FFFFFFF;
        params->AddPntPats(&pat, 1, true);
    }
    // Ownership moves to the project and params is empty from here on, so every table has to be
    // complete by now.
    project->AddRenderParams(params.release());

    // ---- Layers ----
    const int qdisp = ZuProfile::GetInt(section, QStringLiteral("QDisp"), 1);
    const int nameDisp = ZuProfile::GetInt(section, QStringLiteral("NameDisp"), 0);
    // Keeps the range of the last container that had one; ground overlays without a range of their
    // own fall back to it.
    ScaleDispControl lastRange;
    std::vector<LayerPair> rangePairs;
    LayerPair mergedPair;

    // In merged mode the container's visibility is ignored, since one layer then holds many
    // containers. A negative visibility leaves the layer's default alone.
    auto newLayer = [&](const KmlFolder& c, const QString& layerTitle, const ScaleDispControl& range) {
        auto layer = std::make_unique<QemLayer>();
        layer->SetCoordType(CoordInfo::kDegree);
        layer->SetJgd(1);
        SetDescriptionKey(*layer, c.description);
        if (!layerTitle.isEmpty()) layer->SetTitle(&layerTitle);
        if (!merged && c.visibility >= 0) layer->SetVisible(c.visibility);
        if (RangeOn(range)) layer->SetScaleCtrl(range);
        return layer;
    };
    // Has to run before the first record is written, because fill looks its fields up by name. The
    // folder field exists only in the merged pair, where the layer title no longer tells which
    // container a record came from.
    auto prepare = [&](QemLayer& geometry, QemLayer& label, bool folderField) {
        for (int kind : {kElmPnt, kElmArc, kElmPol}) AddCommonFields(geometry.GetElmDb(kind));
        AddDefField(geometry.GetElmDb(kElmPnt), kIconFactor, kFieldReal, 0, 1, 2);
        QemDb* lp = label.GetElmDb(kElmPnt);
        AddCommonFields(lp);
        AddDefField(lp, kIconFactor, kFieldReal, 0, 1, 2);
        AddDefField(lp, kColor, kFieldColor, 1, 0, 0);
        AddDefField(lp, kSize, kFieldTextSize, 1, 0, 0);
        if (folderField) {
            for (int kind : {kElmPnt, kElmArc, kElmPol})
                AddDefField(geometry.GetElmDb(kind), kFolder, kFieldString, 0, 0, 0);
            AddDefField(lp, kFolder, kFieldString, 0, 0, 0);
        }
        for (QemDb* db :
             {geometry.GetElmDb(kElmPnt), geometry.GetElmDb(kElmArc), geometry.GetElmDb(kElmPol), lp}) {
            if (!db) continue;
            db->SetKeyPair(QStringLiteral("FieldDesc"), kDesc);
        }
        geometry.GetElmDb(kElmPnt)->SetKeyPairInt(QStringLiteral("@SizeFactor"), 1);
        lp->SetKeyPairInt(QStringLiteral("@SizeFactor"), 1);
    };
    // Runs after the records are in and overrides the display key from AddCommonFields: names show
    // in label tables, while in geometry tables the NameDisp setting decides.
    auto setFlags = [&](QemDb* db, bool labelDb) {
        if (!db) return;
        if (QemDbField* f = db->GetField(db->FindField(kDesc))) {
            f->renderOption = 1;
            f->Qdisp = uint8_t(qdisp);
        }
        if (QemDbField* f = db->GetField(db->FindField(kName))) {
            f->Qdisp = uint8_t(qdisp);
            f->DispKeyF = f->DispKeyB = uint8_t(labelDb ? 1 : nameDisp);
        }
    };
    // Ties the parts of a MultiGeometry together by their group number. That field is not among
    // those of prepare, so a layer without any grouped part is skipped.
    auto unions = [](QemLayer& layer) {
        for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt}) {
            QemDb* db = layer.GetElmDb(kind);
            const int32_t f = db ? db->FindField(kMulti) : -1;
            // Elements of no MultiGeometry have no value and join nothing.
            if (f >= 0) layer.MakeUnionsByKey(kind, {f}, 1, 1, nullptr);
        }
    };
    // Takes the layer over, rebuilds its links and extents, sets its frame and hands it to the
    // project. The extents must be current before GetExtent is asked for the frame.
    auto finish = [&](std::unique_ptr<QemLayer> layer, bool geometry, bool marks) {
        layer->RebuildNodeLinks(0, nullptr);
        layer->UpdateAllExtents();
        layer->RebuildArcPolLinks(false);
        FRect r;
        int32_t c = layer->GetExtent(kElmPnt, 0, 0, r);
        if (geometry) c = layer->GetExtent(kElmArc, 0, c, r);
        // The frame grows outwards to whole minutes. The 1e-9 pushes an upper edge that lies on a
        // minute to the next one: 135.5 is minute 8130 and becomes 8131, so points on that edge
        // are inside the frame.
        const double m = 1.0 / 60.0;
        r.x0 = std::floor(r.x0 / m) * m;
        r.y0 = std::floor(r.y0 / m) * m;
        r.x1 = std::ceil(r.x1 / m + 1e-9) * m;
        r.y1 = std::ceil(r.y1 / m + 1e-9) * m;
        layer->SetRotRect(ZuRotRect::FromFRect(r));
        layer->SetRenderTitle(0, title);
        if (marks) {
            for (int bk : {0, 1})
                if (LayerDisp* d = layer->GetLayerDisp(kElmPnt, bk)) d->LDShape[3] = 1;
        }
        project->AddLayer(layer.release());
    };
    // A style map wins over a style of the same name and is followed for one step. If its target
    // doesn't exist the result is null, with no second try among the styles.
    auto styleOf = [&](const QString& url) -> const KmlStyle* {
        if (const auto m = styleMaps.find(url); m != styleMaps.end()) {
            const auto s = styles.find(m->second.styleUrl);
            return s == styles.end() ? nullptr : &s->second;
        }
        const auto s = styles.find(url);
        return s == styles.end() ? nullptr : &s->second;
    };
    // Expects a record that already exists. A null style gives render number 0 and, for points,
    // icon factor 1.0; label colour and size are then left unset.
    auto fill = [&](QemDb* db, int32_t record, const KmlPlacemark& p, const KmlStyle* style,
                    const QString& folderName, bool point, bool labelDb) {
        db->SetValueText(db->FindField(kName), record, p.name);
        db->SetValueText(db->FindField(kDesc), record, p.description);
        db->SetValueText(db->FindField(kStyleField), record, p.styleUrl);
        db->SetValueInt(db->FindField(kRender), record, style ? style->importId : 0);
        if (point)
            db->SetValueDouble(db->FindField(kIconFactor), record,
                               style && style->iconScale > 0 ? style->iconScale : 1.0);
        if (labelDb && style) {
            db->SetValueInt(db->FindField(kColor), record, int32_t(style->labelColor & 0xFFFFFF));
            DbTextSizeRecord size;
            size.tag = 40;
            // The label scale is turned into a height at 3.0 per unit, so a scale of 2 gives 6.0.
            size.H = style->labelScale * 3.0;
            db->SetValue(db->FindField(kSize), record, &size, 0, int32_t(sizeof size));
        }
        const int32_t folderField = db->FindField(kFolder);
        if (folderField >= 0) db->SetValueText(folderField, record, folderName);
        // Stops at the shorter list, so a name without a value is not written.
        for (size_t i = 0; i < p.attrNames.size() && i < p.attrValues.size(); ++i)
            SetTextAttr(db, p.attrNames[i], record, p.attrValues[i]);
    };

    for (const KmlFolder& c : folders) {
        if (c.placemarks.empty()) continue;
        ScaleDispControl range;
        LodToScaleRange(c.minLodPixels, c.maxLodPixels, c.region, range);
        LayerPair* current = nullptr;
        // The search matters in merged mode alone; otherwise the condition below makes a new pair
        // for each container, even if the ranges are equal.
        if (RangeOn(range)) {
            for (LayerPair& p : rangePairs)
                if (SameRange(p.range, range)) current = &p;
            lastRange = range;
        } else if (merged) {
            current = &mergedPair;
        }
        LayerPair single;
        if (!merged || !current || !current->geometry) {
            LayerPair made;
            // A pair shared by range keeps the name of the container that created it, while the
            // merged pair carries the project title.
            const QString layerTitle = merged && !RangeOn(range) ? title : c.name;
            made.geometry = newLayer(c, layerTitle, range);
            made.label = newLayer(c, layerTitle, range);
            made.range = range;
            prepare(*made.geometry, *made.label, merged && !RangeOn(range));
            if (RangeOn(range)) {
                rangePairs.push_back(std::move(made));
                // Taken after push_back, which may move the vector's elements. The pointer is not
                // kept beyond this container for the same reason.
                current = &rangePairs.back();
            } else if (merged) {
                mergedPair = std::move(made);
                current = &mergedPair;
            } else {
                single = std::move(made);
                current = &single;
            }
        }
        QemLayer& geometry = *current->geometry;
        QemLayer& label = *current->label;
        for (const KmlPlacemark& p : c.placemarks) {
            const KmlStyle* style = styleOf(p.styleUrl);
            // Two or more coordinates make a line or an outer ring; fewer fall through to the
            // point case.
            if (p.coordinates.size() >= 2) {
                const int32_t arc = geometry.AddArc(p.coordinates.data(), int32_t(p.coordinates.size()), 0);
                if (!arc) continue;
                QemDb* arcs = geometry.GetElmDb(kElmArc);
                // Set before the polygon branch, because the border arcs of a polygon get just
                // this number; names and attributes go to the polygon's record.
                arcs->SetValueInt(arcs->FindField(kRender), arc, style ? style->importId : 0);
                if (!p.isPolygon) {
                    fill(arcs, arc, p, style, c.name, false, false);
                    if (p.groupId > 0) SetIntAttr(arcs, kMulti, arc, p.groupId);
                    continue;
                }
                const int32_t pol = geometry.AddPol(&arc, 1, 0, -1);
                if (!pol) continue;
                QemDb* pols = geometry.GetElmDb(kElmPol);
                fill(pols, pol, p, style, c.name, false, false);
                // Each hole is an arc and a polygon of its own with the outer polygon as parent. A
                // ring that fails is left out without losing the outer polygon.
                for (const auto& ring : p.innerRings) {
                    if (ring.size() < 2) continue;
                    const int32_t inner = geometry.AddArc(ring.data(), int32_t(ring.size()), 0);
                    if (!inner) continue;
                    arcs->SetValueInt(arcs->FindField(kRender), inner, style ? style->importId : 0);
                    const int32_t hole = geometry.AddPol(&inner, 1, 0, pol);
                    if (LayerPol* h = hole ? geometry.GetPol(hole) : nullptr) h->Flag |= kHoleFlag;
                }
                if (p.groupId > 0) SetIntAttr(pols, kMulti, pol, p.groupId);
                continue;
            }
            _FPOINT at = p.coordinates.empty() ? p.position : p.coordinates.front();
            // Without coordinates the placemark's position serves instead, and a position of (0,
            // 0) is taken as none given. An explicit coordinate of 0,0 does not come here and
            // stays a point.
            if (p.coordinates.empty() && p.position.x == 0 && p.position.y == 0) continue;
            const bool labelled = style && style->hasLabelStyle;
            // A style with a label part sends the point to the label layer; points without a style
            // stay with the geometry.
            QemLayer& target = labelled ? label : geometry;
            const int32_t k = target.AddPnt(1, &at, 0);
            if (!k) continue;
            QemDb* pnts = target.GetElmDb(kElmPnt);
            fill(pnts, k, p, style, c.name, true, labelled);
            if (p.groupId > 0) SetIntAttr(pnts, kMulti, k, p.groupId);
        }
        unions(geometry);
        unions(label);
        for (int kind : {kElmPnt, kElmArc, kElmPol}) setFlags(geometry.GetElmDb(kind), false);
        setFlags(label.GetElmDb(kElmPnt), true);
        if (!merged) {
            // If labelled points are the only points, they move into the geometry layer, so a
            // container of lines and labels becomes one layer instead of two.
            if (current->label && current->label->CountLivePnts() > 0 && geometry.CountLivePnts() == 0) {
                geometry.AppendLayer(current->label.get(), 0xFFF, nullptr);
                current->label.reset();
            }
            // Layers without a range go to the project at once, in container order. Those with a
            // range wait for finishPair, so they come after them.
            if (!RangeOn(range)) {
                // Polygons need no test of their own, as each one is built on an arc.
                if (geometry.CountLivePnts() == 0 && geometry.CountLiveArcs() == 0)
                    current->geometry.reset();
                else
                    finish(std::move(current->geometry), true, false);
                if (current->label && current->label->CountLivePnts() > 0)
                    finish(std::move(current->label), false, false);
                current->label.reset();
            }
        }
    }
    // Same rule as for single containers: an empty layer is dropped, not added. The null tests are
    // needed because the merged pair may never have been made and a label layer may have been
    // appended to its geometry.
    auto finishPair = [&](LayerPair& pair) {
        if (pair.geometry) {
            if (pair.geometry->CountLivePnts() == 0 && pair.geometry->CountLiveArcs() == 0)
                pair.geometry.reset();
            else
                finish(std::move(pair.geometry), true, true);
        }
        if (pair.label) {
            if (pair.label->CountLivePnts() == 0)
                pair.label.reset();
            else
                finish(std::move(pair.label), false, true);
        }
    };
    if (merged) finishPair(mergedPair);
    for (LayerPair& pair : rangePairs) finishPair(pair);

    MakeOverlays(*project, byId, lastRange);
    return project.release();
}

// An overlay whose image can't be loaded is left out and the rest go on. Ground overlays are
// changed on the way: the region of one with four corners becomes their bounding box.
void KmlReader::MakeOverlays(QemMgr& project, const std::map<int32_t, const KmlFolder*>& byId,
                             const ScaleDispControl& lastRange)
{
    if (!groundOverlays.empty()) {
        std::unique_ptr<ZuProgress> child = progress ? progress->CreateChild() : nullptr;
        if (child) child->Begin(0x11, 1, -1, -1, -1);
        const int count = static_cast<int>(groundOverlays.size());
        for (int i = 0; i < count; ++i) {
            // A nonzero answer ends the loop early; pictures added so far stay in the project.
            if (child && child->SetPos(i, count)) break;
            KmlGroundOverlay& g = groundOverlays[size_t(i)];
            auto picture = std::make_unique<QemPicture>();
            picture->SetCoordType(CoordInfo::kDegree);
            picture->SetRotRect(ZuRotRect::FromFRect(g.region));
            if (g.hasQuad) {
                picture->SetQuad(g.quad);
                picture->Rec().CornersFixed = 1;
                FRect box;
                picture->GetExtent(box);
                g.region = box;
            }
            // Web images are not loaded during the import. The picture gets the address as its
            // path name and no image.
            if (g.href.contains(QLatin1String("http"))) {
                picture->SetMemFixMode(1);
                picture->SetImage(nullptr, QemPicture::kContent);
                picture->SetPathName(&g.href);
            } else {
                int32_t key = 0;
                ZuDibPtr dib = LoadOverlayImage(g.href, key);
                if (!dib) continue;
                auto image = std::make_unique<QemImage>();
                image->SetCoordType(CoordInfo::kDegree);
                // The image must lie exactly where its picture does, so with four corners it takes
                // over the picture's whole coordinate record instead of a rectangle.
                if (g.hasQuad) {
                    CoordInfoRecord record;
                    picture->GetCoordRecord(record);
                    image->SetRecord(record);
                } else {
                    image->SetRotRect(ZuRotRect::FromFRect(g.region));
                }
                image->AttachDib(std::move(dib));
                // Bit 31 only marks the key as present and is masked off; the remaining bytes
                // already have red lowest, as COLORREF needs.
                if (key) image->SetTransparentColor(COLORREF(uint32_t(key) & 0xFFFFFF));
                picture->SetImage(image.release(), QemPicture::kContent);
            }
            // The parent container's own range comes first; lastRange stays if the parent is
            // unknown or yields none.
            ScaleDispControl range = lastRange;
            if (const auto it = byId.find(g.parentId); it != byId.end()) {
                ScaleDispControl own;
                if (LodToScaleRange(it->second->minLodPixels, it->second->maxLodPixels, it->second->region,
                                    own))
                    range = own;
            }
            picture->SetScaleDispControl(range);
            picture->SetDrawOrder(g.drawOrder);
            // Four explicit corners already contain the orientation, so the rotation applies to
            // box overlays alone.
            if (!g.hasQuad) RotateImageQuad(*picture, g.rotation);
            picture->SetNoGdiPlus(g.rotation == 0 ? 1 : 0);
            QString pictureTitle = g.name;
            if (pictureTitle.isEmpty()) {
                const int slash = int(g.href.lastIndexOf(u'/'));
                // Name after the last slash: img/g.png gives g.png. With no slash, or one only at
                // the start, the whole href is the title.
                pictureTitle = slash > 0 ? g.href.mid(slash + 1) : g.href;
            }
            picture->SetTitle(&pictureTitle);
            if (g.visibility == 0) {
                picture->SetStatus(0);
                picture->SetVisible(0);
            }
            if (!g.linkName.isEmpty()) picture->SetKeyPair(QStringLiteral("LinkName"), g.linkName);
            project.AddPicture(picture.release());
        }
    }
    if (!screenOverlays.empty()) {
        std::vector<std::unique_ptr<QemBlockData>> list;
        for (const KmlScreenOverlay& s : screenOverlays) {
            int32_t key = 0;
            // Unlike ground overlays, web images are loaded here, since the overlay stores the
            // picture's bytes and not just its address.
            ZuDibPtr dib = LoadOverlayImage(s.href, key);
            if (!dib) continue;
            auto o = std::make_unique<QemScreenOverlay>();
            o->SetVisible(1);
            o->SetName(s.name);
            o->SetHref(s.href);
            const int64_t bytes = ZuDib::TotalBytes(dib.get());
            // This QByteArray constructor copies the header, palette and pixels, so the bitmap may
            // go at the end of the iteration.
            o->SetImage(QByteArray(reinterpret_cast<const char*>(dib.get()), qsizetype(bytes)), key, 0);
            auto num = [](const QString& t) { return CrtParse::ToDouble(QStringView(t)); };
            o->SetOverlayXY(num(s.overlayX), num(s.overlayY));
            o->SetOverlayUnits(UnitsCode(s.overlayXUnits), UnitsCode(s.overlayYUnits));
            o->SetScreenXY(num(s.screenX), num(s.screenY));
            o->SetScreenUnits(UnitsCode(s.screenXUnits), UnitsCode(s.screenYUnits));
            o->SetSize(num(s.sizeX), num(s.sizeY), UnitsCode(s.sizeXUnits), UnitsCode(s.sizeYUnits));
            o->SetRotation(s.rotation);
            LodToScaleRange(s.minLodPixels, s.maxLodPixels, s.region, *o->GetScaleRange());
            list.push_back(std::move(o));
        }
        project.SetScreenOverlays(std::move(list));
    }
}
