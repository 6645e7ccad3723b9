// Legend pictures: the styles of a set of drawing parameters as a table of
// samples, captions and ranges scaled into the picture's rectangle. The
// layout is the drawing parameters' own; what it settles (column widths,
// the grid's rows and columns) stays in this paint, never in the document.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QtGui/QColor>

#include "engine/base/qem_style_xml.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/qem_paint_legends_samples.h"
#include "engine/project/qem_picture.h"
#include "engine/style/palette_window.h"
#include "engine/style/point_symbol.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entries.h"
#include "engine/style/style_gdi.h"
#include "engine/style/symbol_pen.h"
#include "engine/style/vector_symbol.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_sys.h"

namespace {

int RoundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

double Distance(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// One run of the palette layout on the drawing parameters, which are left
// as they were.
struct LegendLayout {
    std::vector<int> entries;
    int columns = 0, rows = 0;
    std::vector<int> rowHeights;
    std::vector<int32_t> widths;
};

bool RunLayout(RenderParams& params, int flags, LegendLayout& out, bool settleWidths)
{
    std::vector<int32_t> stored;
    params.GetColumnWidths(stored);
    PaletteWindow window;
    const bool hadWindow = params.GetPaletteWindow(window);
    const int ok = params.LayoutPalette(out.entries, out.columns, out.rows, out.rowHeights, flags);
    params.GetColumnWidths(out.widths);
    // Stored widths that cover every column stay in use.
    if (settleWidths && stored.size() >= out.widths.size()) out.widths = stored;
    params.SetColumnWidths(stored);
    if (hadWindow) params.SetPaletteWindow(window);
    return ok != 0;
}

LegendSymbolSamples* installedSamples = nullptr;

RECT Shrunk(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

QString RangeText(int32_t r0, int32_t r1)
{
    if (r0 == INT32_MIN && r1 == INT32_MAX)
        return ZuSys::IsJapaneseUI() ? QStringLiteral(u"デフォルト") : QStringLiteral("Default");
    if (r0 == r1) return TextFormat(u" %7d", r0);
    return TextFormat(u" %7d - %7d", r0, r1);
}

}  // namespace

LegendSymbolSamples* GetLegendSymbolSamples() { return installedSamples; }

void SetLegendSymbolSamples(LegendSymbolSamples* samples) { installedSamples = samples; }

void QemPaint::SetLegendBounds(const FRect& inside, const FRect& keepClear, LegendCover cover)
{
    legendInside_ = inside;
    legendClear_ = keepClear;
    legendCover_ = std::move(cover);
}

void QemPaint::PlaceLegendInBounds(double TW, double TH, double& x0, double& yTop, double& W, double& H) const
{
    const FRect& in = legendInside_;
    const FRect& bar = legendClear_;
    const double gap = logPixels_ * 2 / 25.4;
    // Whole inside the bounds where it fits, else at their top left; beside
    // the bar where there is room, else above it.
    const auto inside = [&](double x, double y, double w, double h) {
        x = std::max(in.x0, std::min(x, in.x1 - w));
        y = std::max(in.y0, std::min(y, in.y1 - h));
        if (bar.x1 > bar.x0 && x < bar.x1 && x + w > bar.x0 && y < bar.y1 && y + h > bar.y0) {
            if (bar.x1 + gap + w <= in.x1)
                x = bar.x1 + gap;
            else if (bar.y0 - gap - h >= in.y0)
                y = bar.y0 - gap - h;
        }
        return FRect(x, y, x + w, y + h);
    };
    if (!legendCover_) {
        const FRect at = inside(x0, yTop, W, H);
        x0 = at.x0, yTop = at.y0;
        return;
    }
    // On paper its texts keep their printed size, so a frame larger than
    // the table at that size only adds white over the chart: no larger.
    const double k = logPixels_ / 96.0;
    W = std::min(W, TW * k);
    H = std::min(H, TH * k);
    // Where its frame puts it, else the corner of the chart where it hides
    // least of what is drawn; smaller (its texts shrink to fit) only when
    // it would hide something wherever it stood, and then at the largest
    // size that hides about as little as the smallest.
    struct Choice {
        FRect place;
        double cover = 0;
    };
    std::vector<Choice> bySize;
    for (double f : {1.0, 0.8, 0.65}) {
        const double w = W * f, h = H * f;
        Choice pick{FRect(), std::numeric_limits<double>::infinity()};
        for (const FRect& place :
             {inside(x0, yTop, w, h), inside(in.x0, in.y0, w, h), inside(in.x1 - w, in.y0, w, h),
              inside(in.x0, in.y1 - h, w, h), inside(in.x1 - w, in.y1 - h, w, h)}) {
            const double c = legendCover_(place);
            if (c < pick.cover) pick = Choice{place, c};
        }
        bySize.push_back(pick);
        if (pick.cover <= 0) break;
    }
    double least = bySize.back().cover;
    for (const Choice& c : bySize) least = std::min(least, c.cover);
    FRect best = bySize.back().place;
    for (const Choice& c : bySize)
        if (c.cover <= least * 1.1) {
            best = c.place;
            break;
        }
    x0 = best.x0, yTop = best.y0;
    W = best.x1 - best.x0, H = best.y1 - best.y0;
}

COLORREF QemPaint::NightLookColour(COLORREF colour)
{
    const QColor c(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    float h = 0, sat = 0, l = 0;
    c.getHslF(&h, &sat, &l);
    const QColor night = QColor::fromHslF(h < 0 ? 0 : h, sat, (1 - l) * 0.55f);
    return COLORREF(night.red() | (night.green() << 8) | (night.blue() << 16)) | (colour & 0xFF000000);
}

void QemPaint::DrawLegendText(CDC* dc, const QString& text, int left, int top, int right, int bottom, int fit,
                              const LOGFONTW& font, int centre)
{
    if (text.isEmpty() || !dc) return;
    const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
    SIZE ext = dc->GetTextExtent(text);
    auto draw = [&](const SIZE& e) {
        const int x = centre ? (left + right - int(e.cx)) / 2 : left;
        dc->TextOut(x, (top + bottom - int(e.cy)) / 2, text);
    };
    if (!fit || (ext.cx < right - left && ext.cy < bottom - top - 2)) {
        draw(ext);
    } else if (ext.cx > 0 && ext.cy > 0) {
        LOGFONTW f = font;
        f.lfWidth = 0;
        f.lfHeight = -std::abs(int(font.lfHeight * double(right - left) / ext.cx * 0.85));
        if (std::abs(f.lfHeight) >= 3) {
            HFONT made = CreateFontIndirectW(f);
            HFONT old = dc->SelectObject(made);
            ext = dc->GetTextExtent(text);
            if (ext.cy >= bottom - top - 2 && ext.cy > 0) {
                f.lfHeight = -std::abs(int(f.lfHeight * double(bottom - top - 2) / ext.cy));
                dc->SelectObject(old);
                DeleteObject(made);
                made = CreateFontIndirectW(f);
                old = dc->SelectObject(made);
                ext = dc->GetTextExtent(text);
            }
            if (std::abs(f.lfHeight) >= 3) draw(ext);
            dc->SelectObject(old);
            DeleteObject(made);
        }
    }
    dc->SetTextAlign(oldAlign);
}

void QemPaint::DrawPalettePicture(QemPicture* picture)
{
    if (IsCancelled()) return;
    RenderParams* params = picture->GetPalette();
    if (params) DrawLegend(picture, *params, false);
}

void QemPaint::DrawPaletteSlavePicture(QemPicture* picture)
{
    if (IsCancelled()) return;
    RenderParams* params = picture->ResolvePaletteLink();
    if (params) DrawLegend(picture, *params, true);
}

void QemPaint::DrawLegend(QemPicture* picture, RenderParams& params, bool slave)
{
    if (!dc_) return;
    ZuRotRect place;
    _FPOINT corners[4];
    if (!GetDataRectInView(picture, &place, corners)) return;
    _FPOINT d[4];
    for (int i = 0; i < 4; ++i)
        if (!MapToDeviceF(corners[i], d[i])) return;
    double W = Distance(d[0], d[3]), H = Distance(d[0], d[1]);
    const int legendFlags = picture->LegendOptions;

    LegendLayout first, drawn;
    if (!RunLayout(params, slave ? 3 : 0, first, true)) return;
    if (slave) {
        if (!RunLayout(params, (legendFlags & 2) ? 3 : 1, drawn, false) || drawn.entries.empty()) return;
        drawn.widths = first.widths;
    } else {
        drawn = first;
    }
    PaletteWindow window;
    if (!params.GetPaletteWindow(window)) return;
    double TW = 0, TH = 0;
    for (int k = 0; k < first.columns && size_t(k) < first.widths.size(); ++k) TW += first.widths[size_t(k)];
    for (int h : first.rowHeights) TH += h;
    if (TW < 1 || TH < 1) return;
    const double fontHeight = std::abs(window.Font.lfHeight);
    const QString title = params.GetTitle();
    const double titleHeight = window.Title && !title.isEmpty() ? 2 * fontHeight : 0;
    TH += titleHeight;
    // A legend stays upright: its corner 0 is the bottom left on the device.
    double x0 = std::min({d[0].x, d[1].x, d[2].x, d[3].x});
    double yTop = std::max({d[0].y, d[1].y, d[2].y, d[3].y}) - H;
    const FRect& in = legendInside_;
    if (in.x1 > in.x0 && in.y1 > in.y0) PlaceLegendInBounds(TW, TH, x0, yTop, W, H);
    const double sx = W / TW, sy = H / TH;
    RECT box;
    if (slave) {
        box = RECT{int(std::ceil(x0)), int(std::ceil(yTop)), int(std::floor(TW * sx + x0)),
                   int(std::floor(TH * sy + yTop))};
    } else {
        box = RECT{RoundHalfAway(x0), RoundHalfAway(yTop), RoundHalfAway(TW * sx + x0), int(TH * sy + yTop)};
    }
    const bool night = IsNightLook() != 0;
    auto look = [night](COLORREF c) { return night ? NightLookColour(c) : c; };
    if (night)
        dc_->FillSolidRect(box, look(0xFFFFFF));
    else
        dc_->PatBlt(box.left, box.top, box.right - box.left, box.bottom - box.top, WHITENESS);

    const int dpi = logPixels_;
    LOGFONTW font = window.Font;
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    font.lfHeight = int(-std::abs(font.lfHeight) * dpi / 96.0 - 0.5);
    font.lfWidth = 0;
    HFONT made = CreateFontIndirectW(font);
    HFONT oldFont = dc_->SelectObject(made);
    dc_->SetTextColor(look(window.FontColor));
    dc_->SetBkMode(TRANSPARENT);
    const int titleBottom = RoundHalfAway(titleHeight * sy + yTop);
    if (titleHeight > 0)
        DrawLegendText(dc_, title, box.left + 8, RoundHalfAway(yTop), box.right - 8, titleBottom,
                       window.StretchText, font, 1);
    TEXTMETRICW tm;
    dc_->GetTextMetrics(&tm);
    const int textInset = int(dpi * window.FrameWidth / 25.4 * 2 + tm.tmAveCharWidth);
    const int sampleInset = int(dpi * window.PolFrameWidth / 25.4 * 2 + tm.tmAveCharWidth / 2.0);
    // Rows and cells outside the view enlarged 1.5 times are left out.
    const double cw = device_.Width() * 0.75, ch = device_.Height() * 0.75;
    const double mx = (device_.x0 + device_.x1) / 2, my = (device_.y0 + device_.y1) / 2;
    const FRect band(mx - cw, my - ch, mx + cw, my + ch);

    double cursor = titleHeight;
    std::vector<int> rowTops;
    for (int j = 0; j < drawn.rows && size_t(j) < drawn.rowHeights.size(); ++j) {
        const int top = RoundHalfAway(cursor * sy + yTop);
        const int bottom = RoundHalfAway((cursor + drawn.rowHeights[size_t(j)]) * sy + yTop);
        rowTops.push_back(top);
        cursor += drawn.rowHeights[size_t(j)];
        if (top > band.y1 || bottom < band.y0 || IsCancelled()) continue;
        double cx = 0;
        for (int k = 0; k < drawn.columns && size_t(k) < drawn.widths.size(); ++k) {
            const int left = RoundHalfAway(cx * sx + x0);
            const int right = RoundHalfAway((cx + drawn.widths[size_t(k)]) * sx + x0);
            cx += drawn.widths[size_t(k)];
            if (left > band.x1 || right < band.x0) continue;
            int entry = -1, kind = 0;
            if (!params.GetPaletteCell(k, j, drawn.entries, drawn.columns, drawn.rows, entry, kind)) continue;
            const int32_t ref = params.GetIdListEntry(entry);
            const PaletteEntry style = params.GetIdListStyle(entry);
            if (!style) continue;
            const char16_t* caption = style.pen     ? style.pen->Pen.Caption
                                      : style.brush ? style.brush->Brush.Caption
                                                    : style.pattern->Pattern.Caption;
            int32_t r0 = 0, r1 = 0, uses = 0;
            if (style.pen) {
                r0 = style.pen->Pen.Range0, r1 = style.pen->Pen.Range1, uses = style.pen->Usage;
            } else if (style.brush) {
                r0 = style.brush->Brush.Range0, r1 = style.brush->Brush.Range1, uses = style.brush->Usage;
            } else {
                r0 = style.pattern->Pattern.Range0, r1 = style.pattern->Pattern.Range1;
                uses = StyleRef::IsPntPat(ref) ? style.pattern->Usage : 0;
            }
            if (kind == 1) {
                QString text = QString::fromUtf16(caption);
                if (slave && (legendFlags & 1)) text = TextFormat(u"%s (%d)", text, uses);
                DrawLegendText(dc_, text, left + textInset, top, right - textInset, bottom,
                               window.StretchText, font, 0);
            } else if (kind == 2) {
                DrawLegendText(dc_, RangeText(r0, r1), left + textInset, top, right - textInset, bottom,
                               window.StretchText, font, 0);
            } else {
                DrawLegendSample(picture, window, style, ref, RECT{left, top, right, bottom}, textInset,
                                 sampleInset);
            }
        }
    }
    if (window.Frame) {
        HPEN pen = CreatePen(PS_SOLID, RoundHalfAway(window.FrameWidth / 25.4 * dpi), look(0));
        HPEN oldPen = dc_->SelectObject(pen);
        dc_->MoveTo(box.left, box.top);
        dc_->LineTo(box.right, box.top);
        for (int top : rowTops) {
            dc_->MoveTo(box.left, top);
            dc_->LineTo(box.right, top);
        }
        dc_->MoveTo(box.left, box.bottom);
        dc_->LineTo(box.right, box.bottom);
        double cx = 0;
        for (int k = 0; k < drawn.columns && size_t(k) < drawn.widths.size(); ++k) {
            const int x = RoundHalfAway(cx * sx + x0);
            dc_->MoveTo(x, k == 0 ? box.top : titleBottom);
            dc_->LineTo(x, box.bottom);
            cx += drawn.widths[size_t(k)];
        }
        dc_->MoveTo(box.right, box.top);
        dc_->LineTo(box.right, box.bottom);
        dc_->SelectObject(oldPen);
        DeleteObject(pen);
    }
    dc_->SelectObject(oldFont);
    DeleteObject(made);
}

void QemPaint::DrawLegendSample(QemPicture* picture, const PaletteWindow& window, const PaletteEntry& style,
                                int32_t ref, const RECT& cell, int textInset, int sampleInset)
{
    const int dpi = logPixels_;
    const int midY = (cell.top + cell.bottom) / 2;
    LegendSymbolSamples* samples = GetLegendSymbolSamples();
    if (style.pen) {
        const ArcPen& pen = style.pen->Pen;
        if (pen.Line2D >= 1 && samples &&
            samples->DrawLineSample(dc_, Shrunk(cell, 5), pen.Line2D, POINT{cell.left + textInset, midY},
                                    POINT{cell.right - textInset, midY}, int32_t(pen.Color & 0xFFFFFF)))
            return;
        if (pen.Line2D < 1 && ArcPenHasSymbolPat(pen)) {
            const RECT r{cell.left + textInset + 5, cell.top, cell.right - textInset - 5, cell.bottom};
            DrawArcPenSample(gdi_ && !(pen.GdiplusFlag & 1) ? gdi_ : nullptr, dc_, pen, r);
            return;
        }
        const int cap = pen.Style & 0xF00;  // round or square caps reach past the ends
        const int capped = (cap == 0 || cap == 0x100) ? int(pen.Width / 25.4 * dpi / 2) + 1 : 0;
        const int e = textInset + capped;
        ArcPen drawn = pen;
        if (IsNightLook()) drawn.Color = NightLookColour(pen.Color);
        HPEN made = CreatePenFromArcPen(drawn, dpi);
        HPEN old = dc_->SelectObject(made);
        dc_->MoveTo(cell.left + e, midY);
        dc_->LineTo(cell.right - e, midY);
        dc_->SelectObject(old);
        DeleteObject(made);
        return;
    }
    if (style.brush) {
        PolBrush brush = style.brush->Brush;
        const RECT r = Shrunk(cell, sampleInset);
        if (r.right <= r.left || r.bottom <= r.top) return;
        if (brush.ExBrush >= 1 && samples &&
            samples->DrawPatternSample(dc_, Shrunk(cell, 5), brush.ExBrush,
                                       brush.Mode == 1 ? int32_t(brush.Color & 0xFFFFFF) : -1))
            return;
        // A printed level-3 legend fills transparent brushes on white.
        if (picture->GetLevel() == 3 && brush.Mode == 1) brush.Mode = 0, brush.ColorTP = RGB(255, 255, 255);
        if (IsNightLook()) {
            brush.Color = NightLookColour(brush.Color);
            brush.ColorTP = NightLookColour(brush.ColorTP);
        }
        FillRectWithPolBrush(gdi_ && !(brush.GdiplusFlag & 1) ? gdi_ : nullptr, dc_, brush, r);
        if (window.PolFrame) {
            HPEN pen = CreatePen(PS_SOLID, RoundHalfAway(window.PolFrameWidth / 25.4 * dpi),
                                 IsNightLook() ? NightLookColour(0) : 0);
            HPEN oldPen = dc_->SelectObject(pen);
            HGDIOBJ oldBrush = dc_->SelectStockObject(NULL_BRUSH);
            dc_->Rectangle(r.left, r.top, r.right, r.bottom);
            dc_->SelectObject(oldBrush);
            dc_->SelectObject(oldPen);
            DeleteObject(pen);
        }
        return;
    }
    PntPat pattern = style.pattern->Pattern;
    const int cx = (cell.left + cell.right) / 2;
    const int kind = PntPatGetKind(pattern);
    if (kind & 0x20) {
        if (samples)
            samples->DrawPointSample(dc_, Shrunk(cell, 1), pattern.ExPat,
                                     pattern.tpMode == 1 ? int32_t(pattern.ColorTP & 0xFFFFFF) : -1);
        return;
    }
    if (kind == 1) {
        if (picture->GetLevel() == 3 && IsPrinting()) pattern.tpMode = 0;
        PointSymbolRenderer(gdi_ && !(pattern.GdiplusFlag & 1) ? gdi_ : nullptr, dc_, &pattern, cx, midY,
                            dpi / 96.0, dpi, 0, 1.0, -1, 0.0);
    } else if (kind == 2) {
        // By night the sample takes the night look, as the chart's symbols do.
        if (IsNightLook()) TurnVSymbolColours(pattern, &QemPaint::NightLookColour);
        // Fitted into the cell, upright, and centred on it whatever the
        // symbol's own anchor: a light's flare stays in its row.
        double side = std::min(cell.bottom - cell.top, cell.right - cell.left) * 0.9;
        if (StyleRef::IsTextBox(ref)) side *= 0.7;
        double mm = side / dpi * 25.4;
        const _FPOINT at(cx, midY);
        auto measure = [&](RECT& box) {
            HRGN region = CreateVSymbolRegion(&pattern, &at, mm, 0, dpi, 0, 0);
            if (!region) return false;
            GetRgnBox(region, &box);
            DeleteObject(region);
            return box.right > box.left && box.bottom > box.top;
        };
        int x = cx, y = midY;
        RECT box{};
        if (measure(box)) {
            // A symbol taller than wide is fitted by its height as well.
            const double room = std::min(side / (box.bottom - box.top), side / (box.right - box.left));
            if (room < 1 && (mm *= room, !measure(box))) box = RECT{cx, midY, cx, midY};
            x += cx - (box.left + box.right) / 2;
            y += midY - (box.top + box.bottom) / 2;
        }
        DrawPntPatAt(gdi_ && !(pattern.GdiplusFlag & 1) ? gdi_ : nullptr, dc_, &pattern, x, y, mm, 0, nullptr,
                     nullptr, dpi, 0, 0, 1);
    }
}
