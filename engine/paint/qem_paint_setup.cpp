/*
 * Prepares a paint for its device, project and view and keeps the state that later drawing relies
 * on. BeginPaint comes first: it resets what an earlier paint left, settles resolution, view and
 * scale, and loads the project's filter rules, which FilterTextSize and FilterFont look up through
 * an index. BindLayer then moves the paint to one layer, for which ConvertViewCorners can carry
 * the view into that layer's coordinate frame. The clip methods cut both surfaces, the CDC and the
 * ZuGdi, to the same pixel rectangle.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/sym/line_symbol.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"

namespace {

// The 40 or 108 bytes of a TextSize or FontFace cell, only when the cell's
// field has that type and its size word says so.
template <class Record>
bool ReadRecordCell(QemDb* db, int32_t field, int32_t record, int32_t type, Record& out)
{
    QemDbCell cell;
    if (!db->GetCell(field, record, &cell, 1) || !cell.value || cell.isNull || !cell.field) return false;
    if (db->GetFieldTypeEx(field, 1, 1) != type) return false;
    // The copy is made before the size word is checked, so out may be overwritten even when the
    // result is false. Callers use it only after true.
    std::memcpy(&out, cell.value, sizeof(Record));
    return out.tag == int32_t(sizeof(Record));
}

// Gives the key of the font index. AddFontRule and FilterFont both build their key here, so a
// stored rule and a looked-up value are cut at the same place.
QString FaceName(const DbFontFaceRecord& r)
{
    // Forced end: a stored face may fill all 32 units.
    int n = 0;
    while (n < LF_FACESIZE && r.font.lfFaceName[n]) ++n;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(r.font.lfFaceName), n);
}

}  // namespace

// Null pointers for view, device and clip stand for empty rectangles, and a null project leaves
// its palette, environment and layer null. The angle is in radians.
void QemPaint::BeginPaint(ZuGdi* gdi, CDC* dc, QemMgr* project, const ZuRotRect* view, const FRect* device,
                          const FRect* clip, double angle, int resolution, double scale)
{
    gdi_ = callerGdi_ = gdi;
    dc_ = dc;
    SetProject(project);
    if (textPainter_) {
        textPainter_->SetGraphics(gdi);
        // What an earlier paint drew is not on this one's device.
        textPainter_->GetSpace().Clear();
    }
    laterBoxesReserved_ = false;

    deviceLogPixels_ = dc ? dc->GetDeviceCaps(LOGPIXELSX) : 96;
    // A device that reports no resolution counts as 96 dpi, which also keeps the ratio below from
    // a division by zero.
    if (deviceLogPixels_ < 1) deviceLogPixels_ = 96;
    // A given resolution wins over the device's own: 240 on a 120 dpi device makes the ratio 2.
    // With no resolution given, or with LogPixelsRate at 0, the ratio keeps its earlier value.
    if (resolution >= 1) {
        logPixels_ = resolution;
        if (ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("LogPixelsRate"), 1) != 0)
            resolutionRatio_ = double(resolution) / deviceLogPixels_;
    } else {
        logPixels_ = deviceLogPixels_;
    }

    elementOption_ = 0;
    picturesDrawn_ = 0;
    SetView(view ? *view : ZuRotRect(), device ? *device : FRect(), clip ? *clip : FRect());

    paintLayer_ = project ? project->GetCurLayer() : nullptr;
    LoadDrawOrder(project);
    sysPalette_ = project ? project->GetSystemPalette() : nullptr;
    sysEnv_ = project ? project->GetSysEnv() : nullptr;
    if (sysEnv_) {
        rotSymbol_ = sysEnv_->RotSymbol;
        rotText_ = sysEnv_->RotText;
    }

    // Has to come before the project is given angleDegrees_, which is worked out from the angle
    // here: 0.5 becomes about 28.65 degrees.
    SetRotation(angle);
    SetScale(scale);
    if (project) {
        project->SetPaintScale(scale);
        project->SetPaintAngle(angleDegrees_);
    }
    scaleControlOn_ = 0;
    textScale_ = scale;
    // An empty order would leave the paint without a sequence to follow, so the default one steps
    // in.
    if (drawOrder_.empty()) SetDefaultDrawOrder(drawOrder_);
    peekTimer_.start();

    // Rules of an earlier project must not leak into this one.
    ClearColorFilter();
    if (project) LoadColorFilter(project->FindDb(QStringLiteral("@ColorFilter@")));

    // The project's own key pair overrides the setting, but only if it reads as a whole number.
    // Other text leaves the setting in force.
    textNonAntialiased_ = settings_.TEXT_NONANTIALIASED;
    if (project) {
        const QString key = QStringLiteral("TEXT_NONANTIALIASED");
        const QString value = FindKeyPairValue(&key, project->GetKeyPairs());
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        if (ok) textNonAntialiased_ = v;
    }
}

// One record can carry several rules: field 0 holds flag bits, and a group of fields is read only
// if its bit is set and the table is wide enough. Flags 1 + 4 + 8 = 13 add a colour, a pen style
// and a line width rule from the same record.
void QemPaint::LoadColorFilter(QemDb* db)
{
    if (!db) return;
    // Loading fills the records; it changes nothing that is stored.
    db->LoadDeferred(0, nullptr);
    const QString modeKey = QStringLiteral("Mode");
    bool ok = false;
    // A Mode that is not a positive number leaves colorFilterMode_ as it is.
    const int mode = FindKeyPairValue(&modeKey, db->GetKeyPairs()).trimmed().toInt(&ok);
    if (ok && mode > 0) colorFilterMode_ = mode;
    const int32_t count = db->GetCount(0);
    const int32_t fields = db->GetFieldCount();
    // Records count from 1, while fields count from 0.
    for (int32_t r = 1; r <= count; ++r) {
        const int32_t flags = fields > 0 ? db->GetValueInt(0, r) : 0;
        // The low two bits form one number from 0 to 3, not two switches; 0 means that the record
        // has no colour rule.
        const int kind = flags & 3;
        if (kind && fields > 2) AddColorRule(db->GetValueColor(1, r), db->GetValueColor(2, r), kind);
        if ((flags & 4) && fields > 4)
            AddPenStyleRule(db->GetValueInt(3, r) & 15, db->GetValueInt(4, r) & 15);
        if ((flags & 8) && fields > 6)
            AddLineWidthRule(float(db->GetValueDouble(5, r)), float(db->GetValueDouble(6, r)));
        if ((flags & 16) && fields > 8)
            AddBrushKindRule(db->GetValueInt(7, r) & 0xFF, db->GetValueInt(8, r) & 0xFF);
        if ((flags & 32) && fields > 10) {
            DbTextSizeRecord from, to;
            // Both cells have to hold a valid record, otherwise the pair is dropped as a whole.
            if (ReadRecordCell(db, 9, r, kFieldTextSize, from) &&
                ReadRecordCell(db, 10, r, kFieldTextSize, to))
                AddTextSizeRule(from, to);
        }
        if ((flags & 64) && fields > 12) {
            DbFontFaceRecord from, to;
            if (ReadRecordCell(db, 11, r, kFieldFontFace, from) &&
                ReadRecordCell(db, 12, r, kFieldFontFace, to))
                AddFontRule(from, to);
        }
    }
}

// The two vectors run in parallel, so a rule's old and new size share one position, and the index
// stores that position under the height in thousandths: a height of 3 is filed under 3000. A rule
// that would change nothing is not stored.
void QemPaint::AddTextSizeRule(const DbTextSizeRecord& from, const DbTextSizeRecord& to)
{
    if (std::memcmp(&from, &to, sizeof from) == 0) return;
    textSizeFrom_.push_back(from);
    textSizeTo_.push_back(to);
    textSizeIndex_.emplace(std::llround(from.H * 1000), textSizeFrom_.size() - 1);
}

// Rules are filed under the face name alone. Several rules for one face share a key and are told
// apart by the fields that FilterFont compares.
void QemPaint::AddFontRule(const DbFontFaceRecord& from, const DbFontFaceRecord& to)
{
    if (std::memcmp(&from, &to, sizeof from) == 0) return;
    fontFrom_.push_back(from);
    fontTo_.push_back(to);
    fontIndex_.emplace(FaceName(from), fontFrom_.size() - 1);
}

// Returns 1 with the replacement in out, or 0 with the value itself in out. A null value leaves
// out untouched. FilterFont differs here: without a match it does not write to out at all.
int QemPaint::FilterTextSize(const DbTextSizeRecord* value, DbTextSizeRecord& out) const
{
    if (!value) return 0;
    // llround has no defined result for a NaN or infinite height, so such a value skips the search
    // and comes back unchanged.
    if (value->tag == int32_t(sizeof(DbTextSizeRecord)) && std::isfinite(value->H)) {
        // The key only narrows the search. Heights 3 and 3.0004 both round to 3000, and the
        // comparison to within 1e-10 then tells them apart.
        const auto range = textSizeIndex_.equal_range(std::llround(value->H * 1000));
        // The multimap keeps equal keys in insertion order: the first rule wins.
        for (auto it = range.first; it != range.second; ++it) {
            const DbTextSizeRecord& f = textSizeFrom_[it->second];
            if (std::fabs(f.H - value->H) <= 1e-10 && std::fabs(f.W - value->W) <= 1e-10 &&
                std::fabs(f.P - value->P) <= 1e-10 && f.tag == value->tag && f.F == value->F) {
                out = textSizeTo_[it->second];
                return 1;
            }
        }
    }
    out = *value;
    return 0;
}

int QemPaint::FilterFont(const DbFontFaceRecord* value, DbFontFaceRecord& out) const
{
    if (!value || value->tag != int32_t(sizeof(DbFontFaceRecord)) || fontIndex_.empty()) return 0;
    const auto range = fontIndex_.equal_range(FaceName(*value));
    for (auto it = range.first; it != range.second; ++it) {
        const DbFontFaceRecord& f = fontFrom_[it->second];
        // Bytes 8 to 11 of the two records are compared as a plain integer, copied out so that no
        // pointer of another type is read through.
        int32_t a8 = 0, b8 = 0;
        std::memcpy(&a8, reinterpret_cast<const char*>(&f) + 8, 4);
        std::memcpy(&b8, reinterpret_cast<const char*>(value) + 8, 4);
        // The index has matched the face name only. A rule for weight 400 must not catch the same
        // face at 700, so the colour code, weight and style marks have to agree too.
        if (SameFilterColor(int32_t(f.flags), int32_t(value->flags)) && a8 == b8 &&
            f.font.lfWeight == value->font.lfWeight && f.font.lfItalic == value->font.lfItalic &&
            f.font.lfUnderline == value->font.lfUnderline && f.font.lfStrikeOut == value->font.lfStrikeOut) {
            out = fontTo_[it->second];
            return 1;
        }
    }
    return 0;
}

int QemPaint::SyncDc() { return 0; }

void QemPaint::SetTextScreenRect(const RECT& rect)
{
    textScreenRect_ = rect;
    textInScreen_ = 1;
}

const CoordInfo* QemPaint::GetSymbolFrame() const { return paintLayer_; }

// Without a layer, or when the layer cannot convert the length, the millimetres come back
// unchanged as the data length.
double QemPaint::SymbolPaperToData(double mm, bool alongX) const
{
    double out = 0;
    if (!paintLayer_ || !paintLayer_->PaperLengthToData(mm, out, alongX)) return mm;
    return out;
}

// Lends the shared fill state to a symbol until a call with null gives it back. The state is saved
// by the first call only, so brush A, then brush B, then null restores what was there before A. A
// null with nothing saved does nothing. The pointer is kept in the state, so the brush must live
// until it is replaced or given back.
void QemPaint::SymbolSetFillBrush(const PolBrush* brush)
{
    PolygonFillState& fs = *polygonFill_;
    if (brush) {
        if (!symbolFill_.saved) symbolFill_ = {true, fs.brush, fs.fillEnabled, fs.wantLabelPoint};
        // A plain fill of the shape: no label point is looked for.
        fs.brush = brush;
        fs.fillEnabled = 1;
        fs.wantLabelPoint = 0;
    } else if (symbolFill_.saved) {
        fs.brush = symbolFill_.brush;
        fs.fillEnabled = symbolFill_.fillEnabled;
        fs.wantLabelPoint = symbolFill_.wantLabelPoint;
        symbolFill_.saved = false;
    }
}

void QemPaint::BindLayer(QemLayer* layer)
{
    if (!layer) return;
    paintLayer_ = layer;
    // Comes before the map clip is worked out, because it may replace the transform. Its result is
    // not needed: without a conversion the view stays in its own frame.
    ConvertViewCorners(layer, 0, nullptr);
    ViewRectToMap(clip_, mapClip_, viewCorners_);
    mapClipWide_ = mapClip_;
    mapClipWide_.ScaleAboutCenter(2);
    UpdatePixelStep();
}

namespace {

enum class FrameKind { Degree, Projected, Plane, Other };

// Kinds not named here become Other, and ConvertViewCorners converts neither from nor to that
// kind.
FrameKind KindOf(const CoordInfo& f)
{
    switch (f.GetFrameKind()) {
        case 2:
            return FrameKind::Degree;
        case 1:
            return FrameKind::Plane;
        case 4:
            return FrameKind::Projected;
        default:
            return FrameKind::Other;
    }
}

// Rectangles that merely touch do not intersect: a shared edge gives x0 == x1 and false. out is
// written in that case as well and then holds no usable rectangle.
bool Intersect(const FRect& a, const FRect& b, FRect& out)
{
    out = FRect(std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1));
    return out.x0 < out.x1 && out.y0 < out.y1;
}

bool DegreeInRange(const _FPOINT& p) { return p.x >= -180 && p.x <= 180 && p.y >= -90 && p.y <= 90; }

}  // namespace

// Returns 1 when the corners were converted and the transform was set up for the frame, 0 when the
// view stays as it is, and -1 when a corner falls outside the degree range. With a null frame,
// with the switch off and no force, or on -1, out is not written. The other 0 results hand back
// the view's own corners.
int QemPaint::ConvertViewCorners(CoordInfo* frame, int force, _FPOINT* out)
{
    if (!frame) return 0;
    if (!force && (!dispMode_ || !dispMode_->GetParams()->SemiCoordConv)) return 0;
    // An earlier call may have left the transform set up for another layer. Starting from the
    // view's own means that later returns without a conversion leave that one in place.
    RestoreTransform();
    _FPOINT corners[4];
    view_.GetCorners(corners);
    // The corners are in the current layer's frame.
    QemLayer* current = project_ ? project_->GetCurLayer() : paintLayer_;
    if (!current) current = paintLayer_;
    if (!current || current == frame) {
        if (out) std::copy(corners, corners + 4, out);
        return 0;
    }
    const FrameKind from = KindOf(*current), to = KindOf(*frame);
    _FPOINT converted[4];
    bool convert = true;
    for (int i = 0; i < 4 && convert; ++i) {
        const _FPOINT& p = corners[i];
        _FPOINT deg, res;
        int32_t zone = frame->Rec().RectKei;
        // Degrees on to the frame's own kind; false where they leave the globe.
        const auto fromDegrees = [&](const _FPOINT& d) {
            if (to == FrameKind::Degree) {
                if (!DegreeInRange(d)) return false;
                res = d;
            } else if (to == FrameKind::Projected) {
                frame->DegToProjected(d, res);
            } else {
                DegToRect(d, zone, res, current->IsJgd());
            }
            return true;
        };
        switch (from) {
            case FrameKind::Degree:
                if (to == FrameKind::Degree || to == FrameKind::Other) {
                    convert = false;
                } else {
                    // The result can be ignored: fromDegrees fails only for a degree target, and
                    // the branch above has already taken that out.
                    fromDegrees(p);
                }
                break;
            case FrameKind::Projected:
                // Equal UTM zones need no conversion, while different zones go by way of degrees.
                if (to == FrameKind::Other ||
                    (to == FrameKind::Projected && current->Rec().UtmZone == frame->Rec().UtmZone)) {
                    convert = false;
                    break;
                }
                current->ProjectedToDeg(p, deg);
                if (!fromDegrees(deg)) return -1;
                break;
            case FrameKind::Plane:
                if (to == FrameKind::Other || (to == FrameKind::Plane && current->Rec().RectKei == zone)) {
                    convert = false;
                } else if (to == FrameKind::Plane) {
                    // Two plane zones are converted directly, without the detour through degrees.
                    current->ConvertZone(p, zone, res);
                } else {
                    current->RectToDegEx(p, deg);
                    if (!fromDegrees(deg)) return -1;
                }
                break;
            case FrameKind::Other:
                convert = false;
                break;
        }
        // When a case has just cleared convert, res holds no result. The loop then ends, and
        // converted is not read.
        converted[i] = res;
    }
    if (!convert) {
        if (out) std::copy(corners, corners + 4, out);
        return 0;
    }
    ZuRotRect rect;
    ZuRotRect::FromCorners(converted, rect);
    // The converted view can lie turned against the new frame's axes. That turn is taken off the
    // drawing angle and the rectangle is set upright, so it counts once: an angle of 0.5 and a
    // turn of 0.01 leave 0.49.
    const double total = angle_ - rect.angle;
    rect.angle = 0;
    if (frame->IsDegree()) {
        // A degree view gives its size in metres: the corners span degrees.
        const _FPOINT centre(rect.cx, rect.cy);
        double w = 0, h = 0;
        // Both sizes are replaced together or not at all, so width and height stay in the same
        // unit.
        if (frame->DataLengthToMetres(rect.width, &w, nullptr, &centre) &&
            frame->DataLengthToMetres(rect.height, nullptr, &h, &centre) && w > 0 && h > 0)
            rect.width = w, rect.height = h;
        transform_->Setup(rect, device_, total, 1, frame, ViewTransform::ProjectionFlagOf(current));
    } else
        transform_->SetupAffine(rect, device_, total, 1);
    if (out) std::copy(converted, converted + 4, out);
    return 1;
}

namespace {

// Clips both surfaces to the device rectangle (l, t)-(r, b).
void ClipToRect(CDC* dc, ZuGdi* gdi, int l, int t, int r, int b)
{
    // Without a mapping, and with no inside-frame pen to shrink the path's
    // box, the rectangle path's region is the rectangle's pixels inside the
    // target: set at once (a pass sets it for every draw-order code).
    const HPEN pen = dc ? dc->GetCurrentPen() : nullptr;
    if (dc && dc->LogicalToDevice().isIdentity() &&
        !(pen && pen->Kind() == PS_INSIDEFRAME && pen->width > 1)) {
        // Reversed edges give a width or height of 0 here, and so an empty region.
        const QRect inside =
            QRect(l, t, std::max(r - l, 0), std::max(b - t, 0)) & QRect(QPoint(0, 0), dc->DeviceSize());
        // QRect::right() is the last column inside, while a region takes the edge after it, hence
        // the + 1. An empty overlap must select an empty region, which blocks all drawing; a null
        // region would lift the clip instead.
        HRGN region = inside.isEmpty() ? CreateRectRgn(0, 0, 0, 0)
                                       : CreateRectRgn(inside.left(), inside.top(), inside.right() + 1,
                                                       inside.bottom() + 1);
        dc->SelectClipRgn(region);
        DeleteObject(region);
        // The path's way leaves no path behind.
        dc->AbortPath();
    } else if (dc) {
        dc->BeginPath();
        dc->Rectangle(l, t, r, b);
        dc->EndPath();
        dc->SelectClipPath(RGN_COPY);
    }
    if (gdi) gdi->SetClipRect(Gdiplus::Rect{l, t, r - l, b - t}, 0);
}

}  // namespace

// Rounds outwards, so pixels that the clip covers in part can still be drawn: 10.5 to 50.2 gives
// the edges 10 and 51, which are the pixels 10 to 50.
void QemPaint::ApplyClipRect(int force)
{
    if (!clipSwitch_ && !force) return;
    const int l = int(std::floor(clip_.x0)), t = int(std::floor(clip_.y0));
    const int r = int(std::ceil(clip_.x1)), b = int(std::ceil(clip_.y1));
    ClipToRect(dc_, gdi_, l, t, r, b);
}

// Clips to the upright box around the mapped corners, not to the quad's own outline. Returns 0
// when that box misses the clip rectangle, which tells the caller to draw nothing; the surfaces
// then keep the clip they had. With the switch off and no force it returns 1 without clipping.
int QemPaint::ApplyClipQuad(const _FPOINT corners[4], int force)
{
    if (!clipSwitch_ && !force) return 1;
    FRect box;
    for (int i = 0; i < 4; ++i) {
        _FPOINT d;
        MapToDeviceF(corners[i], d);
        if (i == 0) {
            box = FRect(d.x, d.y, d.x, d.y);
        } else {
            box.x0 = std::min(box.x0, d.x), box.y0 = std::min(box.y0, d.y);
            box.x1 = std::max(box.x1, d.x), box.y1 = std::max(box.y1, d.y);
        }
    }
    FRect cut;
    if (!Intersect(box, clip_, cut)) return 0;
    // The far edges go one pixel further than in ApplyClipRect: a box from x = 20 to 30 gets the
    // edge 31, so pixel 30 can still be drawn.
    const int l = int(std::floor(cut.x0)), t = int(std::floor(cut.y0));
    const int r = int(std::ceil(cut.x1)) + 1, b = int(std::ceil(cut.y1)) + 1;
    ClipToRect(dc_, gdi_, l, t, r, b);
    return 1;
}

void QemPaint::DrawLine(const _FPOINT& a, const _FPOINT& b)
{
    PathMoveTo(a);
    PathLineTo(b);
}
