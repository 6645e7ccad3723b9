// The current layer's control points: their symbol, a box round the
// selected ones and the lines of the oblique survey grid (pass 1991), and
// each point's reference coordinates and weight or corner beside it
// (pass 1992).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/base/qem_style_xml.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/gcp_labels.h"
#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_str_point.h"
#include "util/core/zu_sys.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/gfx/zu_geom.h"

namespace {

// Both passes skip a point with this bit, but the joining of the oblique grid lines looks at
// status alone.
constexpr uint32_t kNeverDrawn = 0x2;
constexpr uint32_t kInPartialRedraw = 0x20000000;
constexpr uint32_t kErased = 0x10000000;
// Either of the two bits is enough, as the mask is tested for a nonzero result.
constexpr uint32_t kSelected = 0x1 | 0x20000;

const QString kSection = QStringLiteral("SystemEnvMgr");

// The null test must come first. A partial redraw keeps only the points marked for it; a full one
// ignores that mark.
bool Shown(const LayerNrmPnt* p, int partial)
{
    return p && p->status == 1 && !(p->flag & kNeverDrawn) && (!partial || (p->flag & kInPartialRedraw));
}

// The weight, or the sheet corner a negative code names.
QString WeightText(double w)
{
    const int code = RoundToInt(w);
    // The code is rounded first and then turned into an index: -2.9 gives -3, index 2, and so RT.
    // A value such as -5 is outside the table and is printed as a number.
    if (code <= -1 && code >= -4) {
        static const char16_t* const japanese[] = {u"左下", u"左上", u"右上", u"右下"};
        static const char16_t* const english[] = {u"LB", u"LT", u"RT", u"RB"};
        return QString::fromUtf16((ZuSys::IsJapanese() ? japanese : english)[-code - 1]);
    }
    return ZuStr::FormatDouble(w, 3);
}

// Packed DIB pattern: its width and height.
bool BitmapSize(const PntPat& p, int& w, int& h)
{
    // The size is checked before the header is read through the cast. Height is negative in a
    // top-down bitmap, hence the absolute values; on false, w and h are left as they were.
    if (!p.PatternData.IsDib() || p.PatternData.Size() < int64_t(sizeof(BITMAPINFOHEADER))) return false;
    const auto* head = reinterpret_cast<const BITMAPINFOHEADER*>(p.PatternData.Data());
    w = std::abs(head->biWidth), h = std::abs(head->biHeight);
    return true;
}

}  // namespace

// Kinds 4 and 5 fix a single coordinate, so they show just that one, the same that groups them
// into grid lines in DrawGcpMarkers, and no weight. Kinds 1 and 2 give y before x in their numeric
// form, the default x before y. The several-argument arg() fills all places in one pass, so
// inserted text is not searched for placeholders again.
QString GcpLabelText(const LayerNrmPnt& p, int degreeDecimals)
{
    const QString weight = WeightText(p.W);
    auto f = [](double v) { return ZuStr::FormatDouble(v, 3); };
    switch (p.kind) {
        case 2:
            if (degreeDecimals <= 0)
                return QStringLiteral("%1 %2 (%3)")
                    .arg(QString::fromUtf16(ZuStr::FormatLatLon(p.R.x, p.R.y, 1)), f(p.R.z), weight);
            return QStringLiteral("%1 %2 %3 [%4]")
                .arg(ZuStr::FormatDouble(p.R.y, degreeDecimals), ZuStr::FormatDouble(p.R.x, degreeDecimals),
                     f(p.R.z), weight);
        case 1:
            return QStringLiteral("%1 %2 %3 (%4)").arg(f(p.R.y), f(p.R.x), f(p.R.z), weight);
        case 4:
            return QStringLiteral("斜方眼X=") + f(p.R.y);
        case 5:
            return QStringLiteral("斜方眼Y=") + f(p.R.x);
        default:
            return QStringLiteral("%1 %2 %3 (%4)").arg(f(p.R.x), f(p.R.y), f(p.R.z), weight);
    }
}

void QemPaint::DrawGcpMarkers(int code)
{
    if ((code != 1991 && code != 1992) || !paintLayer_ || !dc_) return;
    const int32_t count = paintLayer_->GetUsedCount(8);
    if (count < 1) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    if (code == 1992) {
        if (ZuProfile::GetInt(kSection, QStringLiteral("GCPDispMask"), 0) & 1) return;
        LOGFONTW lf{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        // A negative height asks for the character height without internal leading. It is scaled
        // from 96 dpi to the output: -12 becomes -25 at 200 dpi.
        lf.lfHeight = -std::abs(lf.lfHeight) * dpi / 96;
        lf.lfWidth = 0;
        const int size = ZuProfile::GetInt(kSection, QStringLiteral("GCPFontSize"), 0);
        // The size is in points: 9 gives 9 * 96 / 72 = 12 px at 96 dpi and 24 at 192.
        if (size > 0) lf.lfHeight = int(-size * 96 / 72.0 * dpi / 96);
        const int decimals = ZuProfile::GetInt(kSection, QStringLiteral("GCPDegDisp"), 0);
        // A COLORREF holds blue in its high byte, so the default is a dark blue.
        const COLORREF colour = ZuProfile::GetColor(kSection, QStringLiteral("GCPTextColor"), 0x800000);
        HFONT font = CreateFontIndirectW(lf);
        dc_->SelectObject(font);
        dc_->SetTextAlign(TA_LEFT | TA_TOP);
        const int bk = dc_->SetBkMode(TRANSPARENT);
        for (int32_t i = 1; i <= count; ++i) {
            const LayerNrmPnt* p = paintLayer_->GetNrmPnt(i);
            if (!Shown(p, redrawMode_)) continue;
            POINT d;
            MapToDevice(p->P, d);
            dc_->SetTextColor(p->flag & kErased ? 0xFFFFFF : colour);
            dc_->TextOut(d.x, d.y, GcpLabelText(*p, decimals));
        }
        dc_->SetBkMode(bk);
        // The font must be out of the device context before it is deleted, so a stock font takes
        // its place first.
        dc_->SelectStockObject(SYSTEM_FONT);
        dc_->SetTextColor(0);
        DeleteObject(font);
        return;
    }

    const PntPat* found = sysPalette_ ? sysPalette_->GetPntPat(311, true) : nullptr;
    // This return also skips the grid lines further down. Past it sysPalette_ is known to be set,
    // which the later lookup of the grid pen relies on.
    if (!found || PntPatGetKind(*found) == 0) return;
    const PntPat pattern = *found;
    const int kind = PntPatGetKind(pattern);
    HPEN boxPen = SelectPen(101);
    // Without a brush the box is drawn as a frame and leaves the symbol inside it visible.
    dc_->SelectStockObject(NULL_BRUSH);
    ClearPath();
    for (int32_t i = 1; i <= count; ++i) {
        const LayerNrmPnt* p = paintLayer_->GetNrmPnt(i);
        if (!Shown(p, redrawMode_)) continue;
        POINT d;
        MapToDevice(p->P, d);
        FRect box;
        double scale = 1;
        if (kind == 2) {
            double r[4];
            if (!PntPatSymbolRect(pattern, r)) continue;
            // The symbol's rectangle is in millimetres about its spot, with y upwards, so top and
            // bottom change places. With a factor of 1 at 96 dpi, k is 3.78; a reach of 2 mm each
            // way round x 100 gives 92 to 107.
            const double k = dpi * pattern.Factor / 25.4;
            const double sx = pattern.Spot.x, sy = pattern.Spot.y;
            box = FRect(int(d.x - (sx - r[0]) * k), int(d.y - (r[3] - sy) * k), int(d.x + (r[2] - sx) * k),
                        int(d.y + (sy - r[1]) * k));
        } else if (kind == 1) {
            int w = 0, h = 0;
            if (!BitmapSize(pattern, w, h)) continue;
            const int hw = w * dpi / 96, hh = h * dpi / 96;
            box = FRect(d.x - hw, d.y - hh, d.x + hw, d.y + hh);
            scale = dpi / 96.0;
        } else {
            continue;
        }
        if (ZuGeom::RectOutside(box, device_)) continue;
        PointSymbolRenderer(nullptr, dc_, &pattern, d.x, d.y, scale, dpi, (p->flag & kErased) ? 1 : 0, 1.0,
                            -1, 0);
        if (p->flag & kSelected) {
            dc_->SelectObject(boxPen ? boxPen : HPEN(GetStockObject(BLACK_PEN)));
            dc_->Rectangle(int(box.x0), int(box.y0), int(box.x1), int(box.y1));
        }
    }
    // A pen still selected cannot be deleted properly, so the stock pen goes in first.
    dc_->SelectStockObject(BLACK_PEN);
    if (boxPen) DeleteObject(boxPen);

    // The oblique grid: type-4 points of one R1 and type-5 points of one R0
    // each make a line, joined in their order in the layer.
    std::map<double, std::vector<_FPOINT>> lines[2];
    std::vector<_FPOINT> ordinary;
    for (int32_t i = 1; i <= count; ++i) {
        const LayerNrmPnt* p = paintLayer_->GetNrmPnt(i);
        // Flags and partial redraw are not looked at here, so a point whose symbol was skipped
        // above still holds its line together.
        if (!p || p->status != 1) continue;
        if (p->kind == 4)
            lines[0][p->R.y].push_back(p->P);
        else if (p->kind == 5)
            lines[1][p->R.x].push_back(p->P);
        else
            ordinary.push_back(p->P);
    }
    // Three points of one value give two segments and a single point none. The values are compared
    // exactly, so points share a line only when theirs are equal.
    std::vector<std::pair<_FPOINT, _FPOINT>> segments;
    for (const auto& group : lines)
        for (const auto& [value, points] : group)
            for (size_t k = 0; k + 1 < points.size(); ++k) segments.push_back({points[k], points[k + 1]});
    // Without a segment the ordinary points do not get their second symbol either.
    if (segments.empty()) return;
    // The grid's pen and the ordinary points' second symbol follow the
    // output's resolution, so that printing keeps their look.
    const ArcPen* gridPen = sysPalette_->GetArcPen(143, true);
    HPEN dotted = CreatePen(PS_DOT, 1, 0x0000C0);
    HPEN made = gridPen ? CreatePenFromArcPen(*gridPen, dpi) : nullptr;
    dc_->SelectObject(made ? made : dotted);
    const int bk = dc_->SetBkMode(TRANSPARENT);
    // Smooth lines through the renderer's own drawing object: a second one
    // made on the same context would fight it for the device.
    ZuGdi* plus = gridPen && ZuGdiManager::GetInstance()->IsEnabled() ? GetSymbolGdi() : nullptr;
    // If no pen comes back, the segments are drawn with the pen selected in the device context.
    Gdiplus::Pen* plusPen = plus ? plus->CreatePenFromStyle(*gridPen, dpi, 1) : nullptr;
    if (plusPen) plus->SetPen(plusPen);
    for (const auto& [a, b] : segments) {
        POINT p, q;
        MapToDevice(a, p);
        MapToDevice(b, q);
        if (plusPen) {
            const POINT line[2] = {p, q};
            plus->DrawLines(line, 2);
        } else {
            dc_->MoveTo(p.x, p.y);
            dc_->LineTo(q.x, q.y);
        }
    }
    if (plusPen) {
        // The drawing object outlives this call, so it must let go of the pen before the pen is
        // deleted.
        plus->SetPen(nullptr);
        ZuGdi::DeleteObject(plusPen);
    }
    dc_->SetBkMode(bk);
    dc_->SelectStockObject(BLACK_PEN);
    if (made) DeleteObject(made);
    DeleteObject(dotted);
    // Drawn after the lines, so these symbols lie on top, at three quarters of the size: a bitmap
    // at 192 dpi gets 0.75 * 2 = 1.5.
    for (const _FPOINT& at : ordinary) {
        POINT d;
        MapToDevice(at, d);
        PointSymbolRenderer(nullptr, dc_, &pattern, d.x, d.y, 0.75 * (kind == 1 ? dpi / 96.0 : 1.0), dpi, 0,
                            1.0, -1, 0);
    }
}
