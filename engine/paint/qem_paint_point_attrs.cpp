// The attribute drawings of nodes and points (codes 211 and 411): range
// circles from Circle-type fields and the lines joining the members of
// each point union; the styled ellipse they are drawn with.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/io/qem_db_form.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/element_pass.h"
#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/aurora_band.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_sys_api.h"
#include "util/gfx/zu_dib_gdi.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

// Draws two kinds of attribute graphics over the nodes and points of a layer. For circles, each
// record that passes the visibility, filter and scale tests has its circle cells decoded from raw
// bytes, turned into a device box and handed to the ellipse routine, which paints through the
// drawing surface when that is enabled for fills and through the device context otherwise. For
// unions, the member points are mapped to the device, joined by an open line and marked with dots,
// straight on the device context. Both loops count records from 1 and look for cancellation once
// every 1024 records.
constexpr uint32_t kHidden = 0x2;
// Tested only in redraw mode, where elements without this bit are skipped.
constexpr uint32_t kChanged = 0x20000000;
constexpr int kPatternAurora = 63;

// Copies the bytes out instead of casting the pointer, so `at` needs no alignment. T must be
// trivially copyable, and the caller must have checked that the bytes are there.
template <class T>
T Load(const uint8_t* p, int at)
{
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// Device rectangle of a circle around `centre`: (x - r, y - r, x + r, y + r).
RECT Around(const POINT& centre, int r)
{
    return RECT{centre.x - r, centre.y - r, centre.x + r, centre.y + r};
}

}  // namespace

namespace {

// The cell's pen and brush are the in-memory style records that the
// database's own stored forms describe.
constexpr QemField kCircleValueFields[] = {
    QemF<&CircleValue::pen>("Pen", QemDbForm::kCirclePenAt, QemDbForm::kCirclePenCell),
    QemF<&CircleValue::brush>("Brush", QemDbForm::kCircleBrushAt, QemDbForm::kCircleBrushCell),
    QemF<&CircleValue::radius>("Radius", 1500),
    QemF<&CircleValue::unit>("Unit", 1508),
};
// Positions are byte offsets from the start of the cell, with Radius at 1500 and Unit at 1508.
// They describe stored data, so moving one misreads existing cells.
constexpr QemLayout<CircleValue> kCircleValue{"CircleValue", CircleValue::kSize, kCircleValueFields};

}  // namespace

// Accepts a cell only if the buffer holds at least kSize bytes and the record's leading 32-bit
// integer equals kSize. On refusal `out` is left untouched; on success it is reset first, so no
// earlier contents survive.
int ReadCircleValue(const void* value, int64_t size, CircleValue& out)
{
    if (!value || size < CircleValue::kSize) return 0;
    const auto* p = static_cast<const uint8_t*>(value);
    if (Load<int32_t>(p, 0) != CircleValue::kSize) return 0;
    out = CircleValue();
    QemRead(kCircleValue, p, CircleValue::kSize, out);
    return 1;
}

// Uses the drawing surface when there is one and the device context alone otherwise. The source
// area has the same width and height as the target, starting at (sx, sy), so nothing is stretched.
void BlendDcRect(ZuGdi* gdi, CDC* dc, int x, int y, int width, int height, CDC* src, int sx, int sy,
                 int opacity)
{
    if (gdi) {
        AlphaBlendCopy(gdi, dc, x, y, width, height, src, sx, sy, opacity);
        return;
    }
    ZuDib::AlphaBlendRect(dc, RECT{x, y, x + width, y + height}, src, sx, sy, opacity, 0);
}

// Returns 0 when the cell holds no usable circle or its radius cannot be converted, and 1 when the
// circle lies outside the view; otherwise the result is that of DrawStyledEllipse.
int QemPaint::DrawAttrCircle(int32_t record, const _FPOINT& mapPoint, QemDb* db, int32_t field)
{
    if (!db) return 0;
    QemDbCell cell;
    if (!db->GetCell(field, record, &cell, 10) || !cell.value || cell.isNull || !cell.field) return 0;
    if (cell.field->Type != kFieldCircle) return 0;
    CircleValue circle;
    if (!ReadCircleValue(cell.value, cell.field->GetValueSize(), circle)) return 0;
    // A radius that is no length cannot be converted.
    if (!std::isfinite(circle.radius) || std::fabs(circle.radius) > 1e7) return 0;
    RECT box;
    // Unit 1 is a radius in screen pixels, rescaled to the device resolution: radius 10 with
    // logPixels_ 600 and a 96 dpi screen gives 62.5, cut to 62. Any other unit is taken as metres
    // on the ground.
    if (circle.unit == 1) {
        POINT centre;
        MapToDevice(mapPoint, centre);
        const int screenDpi = ZuSysApi::Instance().GetScreenDpi();
        const int s = screenDpi > 0 ? screenDpi : (dc_ ? dc_->GetDeviceCaps(LOGPIXELSX) : 96);
        box = Around(centre, int(logPixels_ * circle.radius / std::max(s, 1)));
    } else {
        const CoordInfo* frame = GetSymbolFrame();
        double dx = 0, dy = 0;
        if (!frame || !const_cast<CoordInfo*>(frame)->MetresToDataLength(circle.radius, &dx, &dy, &mapPoint))
            return 0;
        // Opposite corners of the square around the circle, in map units. dx and dy are kept apart
        // because a metre need not have the same data length along both axes.
        const _FPOINT c1(mapPoint.x - dx, mapPoint.y + dy), c2(mapPoint.x + dx, mapPoint.y - dy);
        // Both corners beyond the same edge of the clip means the whole box is outside. That
        // counts as handled, hence 1.
        if (ZuGeom::PointOutCode(c1, mapClip_) & ZuGeom::PointOutCode(c2, mapClip_)) return 1;
        POINT d1, d2;
        if (transform_ && transform_->GetAngle() != 0) {
            // A turned view keeps the circle round.
            MapToDevice(mapPoint, d1);
            MapToDevice(c2, d2);
            // c2 is a corner of the box, so its distance from the centre is the radius times the
            // square root of 2. A corner 71 units away gives radius 50.
            const int h = int(std::hypot(double(d1.x - d2.x), double(d1.y - d2.y)) / std::sqrt(2.0));
            box = Around(d1, h);
        } else {
            MapToDevice(c1, d1);
            MapToDevice(c2, d2);
            // Sorted with min and max because the mapping may swap the corners' order;
            // DrawStyledEllipse draws nothing for a box with right left of left.
            box =
                RECT{std::min(d1.x, d2.x), std::min(d1.y, d2.y), std::max(d1.x, d2.x), std::max(d1.y, d2.y)};
        }
    }
    return DrawStyledEllipse(box.left, box.top, box.right, box.bottom, &circle.brush, &circle.pen);
}

// The box includes its right and bottom edges, so left 10 and right 20 make a width of 11. Either
// style may be null, which leaves out the fill or the outline. Returns 0 only for far-off
// coordinates; an empty box gives 1. The limit also keeps the sums and differences below within
// int.
int QemPaint::DrawStyledEllipse(int left, int top, int right, int bottom, const PolBrush* brush,
                                const ArcPen* pen)
{
    // Coordinates this far out are no ellipse anyone can see.
    constexpr int kFar = 1 << 24;
    auto far = [](int v) { return v < -kFar || v > kFar; };
    if (far(left) || far(top) || far(right) || far(bottom)) return 0;
    const int w = right - left + 1, h = bottom - top + 1;
    if (w <= 0 || h <= 0) return 1;
    // Scales the AURORA band with the map unless the brush has a fixed size: layerScale_ 2500 at
    // scale_ 5000 gives 0.5.
    const double k = brush && !brush->SizeFix && scale_ > 0 && layerScale_ > 0 ? layerScale_ / scale_ : 1.0;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The outline of the ellipse, for AURORA bands and surface gradients.
    auto outline = [&] {
        std::vector<POINT> points;
        int l, t, ow, oh;
        // The last argument is the ratio of the vertical to the horizontal half axis. A box of
        // 0..40 by 0..20 has its centre at (20, 10) and gives 11/21.
        MakeEllipsePolygon(POINT{cx, cy}, POINT{right + 1, cy}, &l, &t, &ow, &oh, &points,
                           double(cy - (top - 1)) / std::max(1, right + 1 - cx));
        if (!points.empty()) points.push_back(points.front());
        return points;
    };
    const bool aurora = brush && brush->Pattern == kPatternAurora;
    if (aurora) {
        // Millimetres to device units: a width of 5.08 at logPixels_ 100 and k 0.5 gives a band of
        // 10.
        const int band = RoundToInt(brush->AuroraWidth / 25.4 * logPixels_ * k);
        DrawEllipseAurora(gdi_ && ZuGdi::UseForFills() ? gdi_ : nullptr, dc_, *brush, left, top, w, h, band);
    }
    if (gdi_ && ZuGdi::UseForFills()) {
        if (brush && !aurora) {
            const POINT centre{cx, cy};
            const bool centred = brush->Mode == 3 || brush->Mode == 5;
            Gdiplus::Brush* made = nullptr;
            // Modes 4 and 5 shape the brush by the ellipse's outline, the others by a box two
            // units larger on each side. Modes 3 and 5 also pass the centre.
            if (brush->Mode == 4 || brush->Mode == 5) {
                const std::vector<POINT> ring = outline();
                made = gdi_->CreateBrushFromStyle(*brush, 0, ring.data(), int(ring.size()),
                                                  centred ? &centre : nullptr, resolutionRatio_);
            } else {
                const POINT box[4] = {{left - 2, top - 2},
                                      {right + 2, top - 2},
                                      {right + 2, bottom + 2},
                                      {left - 2, bottom + 2}};
                made = gdi_->CreateBrushFromStyle(*brush, 0, box, 4, centred ? &centre : nullptr,
                                                  resolutionRatio_);
            }
            if (made) {
                gdi_->FillEllipseWith(made, Gdiplus::Rect{left, top, w, h});
                ZuGdi::DeleteBrush(made);
            }
        }
        if (pen) {
            Gdiplus::Pen* made = gdi_->CreatePenFromStyle(*pen, logPixels_, 1);
            if (made) {
                gdi_->DrawEllipseWith(made, Gdiplus::Rect{left, top, w, h});
                ZuGdi::DeleteObject(made);
            }
        }
        return 1;
    }
    if (!dc_) return 1;
    HPEN gdiPen = pen ? CreatePenFromArcPen(*pen, logPixels_) : nullptr;
    // An AURORA brush has already been painted above, so no fill is made for it here and only the
    // outline follows.
    HBRUSH gdiBrush = brush && !aurora
                          ? CreateBrushFromPolBrush(brush, brush->Mode == 1 ? 3 : 2, resolutionRatio_)
                          : nullptr;
    auto select = [&](bool withBrush) {
        if (gdiPen)
            dc_->SelectObject(gdiPen);
        else
            dc_->SelectStockObject(NULL_PEN);
        if (withBrush && gdiBrush)
            dc_->SelectObject(gdiBrush);
        else
            dc_->SelectStockObject(NULL_BRUSH);
    };
    if (gdiBrush && brush->Alpha >= 1 && brush->Alpha <= 254 && brush->Mode != 1) {
        // Filled off the screen on a transparent bitmap and laid on at the
        // brush's opacity through the ellipse's own coverage: the box around
        // it stays as it was (a white ground would wash it over the map).
        // Only the part on the device is made.
        const int x0 = std::max(left, int(std::floor(clip_.x0))),
                  y0 = std::max(top, int(std::floor(clip_.y0)));
        // x1 and y1 are exclusive. With left -15, right 24 and a clip starting at 0, the scratch
        // image covers 0..25 while the ellipse is still drawn from -15 to 25 in it, so its shape
        // is not squeezed by the clipping.
        const int x1 = std::min(right + 1, int(std::ceil(clip_.x1))),
                  y1 = std::min(bottom + 1, int(std::ceil(clip_.y1)));
        if (x1 > x0 && y1 > y0) {
            QImage scratch(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
            scratch.fill(Qt::transparent);
            if (auto memory = CDC::FromImage(&scratch, logPixels_)) {
                memory->SelectStockObject(NULL_PEN);
                memory->SelectObject(gdiBrush);
                memory->Ellipse(left - x0, top - y0, left - x0 + w, top - y0 + h);
                memory->SelectStockObject(NULL_BRUSH);
                ZuDib::AlphaBlendRect(dc_, RECT{x0, y0, x1, y1}, memory.get(), 0, 0, brush->Alpha, 1);
            }
        }
        // The outline comes after the blend, on top of the fill and unaffected by the brush's
        // opacity.
        select(false);
        dc_->Ellipse(left, top, right + 1, bottom + 1);
    } else {
        // A TRANSPARENT hatch paints only its lines: the background is left
        // alone, as the colour-keyed copy of a memory bitmap would.
        const int oldMode = dc_->SetBkMode(brush && brush->Mode == 1 ? TRANSPARENT : dc_->GetBkMode());
        select(true);
        dc_->Ellipse(left, top, right + 1, bottom + 1);
        dc_->SetBkMode(oldMode);
    }
    // Selecting stock objects releases the pen and brush, which must not be deleted while
    // selected. The caller's earlier selection is not restored.
    dc_->SelectStockObject(BLACK_PEN);
    dc_->SelectStockObject(NULL_BRUSH);
    if (gdiPen) DeleteObject(gdiPen);
    if (gdiBrush) DeleteObject(gdiBrush);
    return 1;
}

// Collects the circle fields once for the layer, then tests each record from the cheap flags to
// the scale rules before reading any cell. A record with several circle fields gets one circle for
// each.
void QemPaint::DrawElementAttrCircles(ElementPass& pass)
{
    ElmStyleCache roles;
    std::vector<int32_t> labelFields;
    CollectAttrFields(pass.layer, pass.Kind(), roles, labelFields, 100, pass.other);
    std::vector<int32_t> circles;
    for (int32_t f : roles.circles)
        if (f >= 0) circles.push_back(f);
    if (circles.empty() || !pass.db) return;
    const int count =
        int(std::count_if(labelFields.begin(), labelFields.end(), [](int32_t f) { return f >= 0; }));
    // Text-field count as the label pass counts them.
    for (int32_t i = 1; i <= pass.count; ++i) {
        if ((i & 1023) == 1 && IsCancelled()) return;
        uint32_t flag = 0;
        _FPOINT p;
        int nodeKind = 0;
        if (!pass.Fetch(i, flag, p, nodeKind)) continue;
        if ((flag & kHidden) || (redrawMode_ && !(flag & kChanged))) continue;
        if (!MatchRenderKey(displayFilter_, pass.db, i)) continue;
        if (!LabelScaleAdmits(pass, roles, i, count)) continue;
        for (int32_t field : circles) DrawAttrCircle(i, p, pass.db, field);
    }
}

// Bits in 0x33 mean the record's own scale control has decided; without them the pattern's scale
// range decides. Of these, 0x02 and 0x20 admit: 0x02 gives true and 0x11 false. Bit 0x04 admits
// only beside a deciding bit, so 0x04 alone falls through to the pattern.
bool QemPaint::LabelScaleAdmits(ElementPass& pass, const ElmStyleCache& roles, int32_t i, int textFields)
{
    const int s = CheckRecordScaleCtrl(pass.db, roles, i, textFields, 1);
    if (s & 0x33) return (s & 0x26) != 0;
    return PatternAdmitsScale(pass, i);
}

void QemPaint::DrawPointUnionLines(ElementPass& pass)
{
    QemLayer* layer = pass.layer;
    if (!dc_ || printMode_ || !layer->GetKeyPairInt(QStringLiteral("@UnionLine"), 0)) return;
    if (!layer->HasLiveUnions(4)) return;
    int radius = int(logPixels_ * 6 / 96);
    HPEN pen = nullptr;
    const ArcPen* own = pass.params ? pass.params->GetArcPen(-1, true) : nullptr;
    if (own) {
        // This pen style suppresses the lines and the dots alike. The return comes before any GDI
        // object is created, so there is nothing to release.
        if ((own->Style & 0xF) == 5) return;
        pen = CreatePenFromArcPen(*own, logPixels_);
        // The dot radius is one and a half pen widths, at least 0.5 mm. A width of 1 at logPixels_
        // 254 gives 15.5, cut to 15.
        const double w = std::max(1.5 * own->Width, 0.5);
        radius = int(logPixels_ * w / 25.4 + 0.5);
    } else {
        // The colour is in COLORREF order, blue-green-red, so 0xC0C0FF is a pale red.
        pen = CreatePen(PS_SOLID, 5, 0xC0C0FF);
    }
    const PolBrush* ownBrush = pass.params ? pass.params->GetPolBrush(-1, true) : nullptr;
    HBRUSH brush =
        ownBrush ? CreateBrushFromPolBrush(ownBrush, 2, resolutionRatio_) : CreateSolidBrush(0xC0C0FF);
    HPEN oldPen = dc_->SelectObject(pen);
    HBRUSH oldBrush = dc_->SelectObject(brush);
    const int32_t unions = layer->GetUsedCount(24);
    std::vector<POINT> members;
    for (int32_t u = 1; u <= unions; ++u) {
        // Leaves the loop rather than the method, so the old objects are still restored and the
        // new ones deleted.
        if ((u & 1023) == 1 && IsCancelled()) break;
        const LayerUnion* group = layer->GetUnion(4, u);
        if (!group || group->Status != 1 || group->Count < 2 || !group->Members) continue;
        members.clear();
        for (int32_t m = 0; m < group->Count; ++m) {
            const LayerPnt* e = layer->GetPnt(group->Members[m]);
            // A member that cannot be found is dropped and its neighbours are joined directly,
            // which is why the count is checked again below.
            if (!e) continue;
            POINT d;
            MapToDevice(e->P, d);
            members.push_back(d);
        }
        if (members.size() < 2) continue;
        // Needed for every union, because the dots of the previous one left NULL_PEN selected.
        // Lines go first so that the dots cover their ends.
        dc_->SelectObject(pen);
        dc_->Polyline(members.data(), int(members.size()));
        dc_->SelectStockObject(NULL_PEN);
        for (const POINT& d : members)
            dc_->Ellipse(d.x - radius, d.y - radius, d.x + radius + 1, d.y + radius + 1);
    }
    dc_->SelectObject(oldPen);
    dc_->SelectObject(oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}
