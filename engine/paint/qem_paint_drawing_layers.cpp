// The project's drawing layers in pass 8001: the KML layers (icons, texts,
// lines, polygons and circles in the current layer's frame) and the
// GeoJSON layers (markers with HTML or plain labels, lines, polygons,
// circles on the ground and circle markers on the screen, in degrees).
// Each element's own style values become pens and brushes; an opacity
// byte of 0 is an invisible colour.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/layer/qem_layer.h"
#include "engine/overlay/circle_ring.h"
#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/point_symbol.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr int kSolidSquarePen = 65792;  // geometric, square ends, solid
constexpr int kNoLine = 5;
// A text size from a file is kept to what a screen can show.
constexpr double kMaxTextPixels = 2000;

uint8_t Opacity(uint32_t colour) { return uint8_t(colour >> 24); }

ArcPen DrawingPen(int style, double widthPx96, uint32_t colour)
{
    ArcPen pen;
    pen.Style = style;
    pen.Width = float(std::clamp(widthPx96, 0.0, 1000.0) * 25.4 / 96);
    pen.Color = colour & 0xFFFFFF;
    pen.Alpha = Opacity(colour);
    return pen;
}

PolBrush DrawingBrush(uint32_t colour, int pattern, int mode)
{
    PolBrush brush;
    brush.Color = colour & 0xFFFFFF;
    brush.ColorTP = 0xFFFFFF;
    brush.Alpha = Opacity(colour);
    brush.Pattern = uint8_t(pattern);
    brush.Mode = uint8_t(mode);
    brush.SizeFix = 1;
    return brush;
}

LOGFONTW GuiFont()
{
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfWidth = 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

}  // namespace

int CjLineTypeToPenStyle(int lineType)
{
    switch (lineType) {
        case 1:
            return 65794;
        case 2:
            return 65793;
        case 3:
            return 65795;
        case 4:
            return 65796;
        case 5:
            return 65797;
        default:
            return kSolidSquarePen;
    }
}

int CjFillTypeToPattern(int fillType)
{
    static constexpr int kPatterns[8] = {8, 0, 2, 5, 3, 4, 6, 7};
    return fillType >= 0 && fillType < 8 ? kPatterns[fillType] : 0;
}

int DkHatchToPattern(int hatch)
{
    static constexpr int kPatterns[8] = {0, 6, 7, 5, 2, 3, 4, 0};
    return kPatterns[hatch & 7];
}

int DkCircleRingPoints(double diagonalPixels)
{
    const double n = std::isfinite(diagonalPixels) ? std::min(diagonalPixels / 10, 1e6) : 0;
    return std::clamp(RoundToInt(n), 64, 360);
}

void QemPaint::DrawDrawingLayers(int dkShapeDisp)
{
    if (!project_) return;
    if (dkShapeDisp == 0) {
        for (int i = project_->GetCJShapeCount() - 1; i >= 0; --i) {
            auto* layer = dynamic_cast<CJShape*>(project_->GetCJShape(i, 1));
            if (layer && layer->IsVisible()) DrawCJShapes(layer);
        }
        return;
    }
    for (int i = project_->GetDKShapeCount() - 1; i >= 0; --i) {
        auto* layer = dynamic_cast<DKShape*>(project_->GetDKShape(i, 1));
        if (layer && layer->IsVisible()) DrawDKShapes(layer, dkShapeDisp);
    }
}

void QemPaint::DrawDrawingLine(const _FPOINT* points, int count, const ArcPen& pen)
{
    if (count < 2 || (pen.Style & 0xF) == kNoLine) return;
    GridPenState state;
    InstallGridPen(pen, state);
    ClearPath();
    ResetPathCursor();
    PathMoveTo(points[0]);
    for (int i = 1; i < count - 1; ++i) PathLineToStep(points[i]);
    PathLineTo(points[count - 1]);
    StrokePath();
    RemoveGridPen(state);
}

void QemPaint::DrawDrawingIcon(const BITMAPINFOHEADER* image, const POINT& at, double scale, int opacity)
{
    if (!image || !dc_) return;
    const int64_t bytes = ZuDib::TotalBytes(image);
    if (bytes <= 0) return;
    PntPat pattern;
    pattern.PatternData.Set(QByteArray(reinterpret_cast<const char*>(image), qsizetype(bytes)));
    pattern.tpMode = 1;
    pattern.ColorTP = 0xFFFFFF;
    pattern.Spot.x = image->biWidth / 2;
    pattern.Spot.y = std::abs(image->biHeight) / 2;
    pattern.Factor = float(std::isfinite(scale) ? std::clamp(scale, 0.0, 100.0) : 1.0);
    pattern.Alpha = uint8_t(opacity);
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    PointSymbolRenderer(GetSymbolGdi(), dc_, &pattern, at.x, at.y, dpi / 96, int(dpi), 0, 1.0, -1, 0);
}

void QemPaint::DrawCJShapes(CJShape* layer)
{
    if (IsCancelled() || !layer || layer->GetValidCount() == 0 || !project_) return;
    QemLayer* current = project_->GetCurLayer();
    if (!current) return;
    layerScale_ = current->GetScaleDenomi();
    BindLayer(current);
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    const LOGFONTW baseFont = GuiFont();
    for (int i = 1; i <= layer->GetElmCount(); ++i) {
        CJShape::CJElm* elm = layer->GetValidElm(i);
        if (!elm) continue;
        FRect bounds;
        if (!elm->GetBounds(bounds) || ZuGeom::RectOutside(bounds, mapClip_)) continue;
        switch (elm->kind) {
            case CJShape::kPoint: {
                const auto& p = static_cast<const CJShape::CJPoint&>(*elm);
                POINT d;
                MapToDevice(p.position, d);
                DrawDrawingIcon(layer->GetIconImage(p.href), d, p.scale, 0);
                break;
            }
            case CJShape::kText: {
                const auto& t = static_cast<const CJShape::CJText&>(*elm);
                if (!dc_ || t.name.isEmpty()) break;
                const double h = -dpi * t.scale * 6 / 25.4;
                if (!std::isfinite(h) || std::fabs(h) <= 2 || std::fabs(h) > kMaxTextPixels) break;
                LOGFONTW lf = baseFont;
                lf.lfHeight = RoundToInt(h);
                lf.lfWeight = (t.tflag & 1) ? 800 : 400;
                lf.lfEscapement = lf.lfOrientation = rotText_ ? RoundToInt(RotationDeg() * 10) : 0;
                HFONT font = CreateFontIndirectW(lf);
                if (!font) break;
                HFONT oldFont = dc_->SelectObject(font);
                const uint32_t bk = uint32_t(t.bkColour);
                const COLORREF oldText = dc_->SetTextColor(COLORREF(t.colour) & 0xFFFFFF);
                const COLORREF oldBk = dc_->SetBkColor(bk & 0xFFFFFF);
                const int oldMode = dc_->SetBkMode(Opacity(bk) == 0 ? OPAQUE : TRANSPARENT);
                const QString text = t.name.left(TextPainter::kMaxTextUnits);
                POINT d;
                MapToDevice(t.position, d);
                const int side = std::abs(lf.lfHeight) * int(text.size());
                RECT box{d.x, d.y, d.x + side, d.y + side};
                dc_->DrawText(text, &box, DT_NOPREFIX | DT_NOCLIP);
                dc_->SetBkMode(oldMode);
                dc_->SetBkColor(oldBk);
                dc_->SetTextColor(oldText);
                dc_->SelectObject(oldFont);
                DeleteObject(font);
                break;
            }
            case CJShape::kLine: {
                const auto& l = static_cast<const CJShape::CJLine&>(*elm);
                if (Opacity(uint32_t(l.colour)) == 0) break;
                DrawDrawingLine(l.points.GetData(), l.points.GetSize(),
                                DrawingPen(CjLineTypeToPenStyle(l.lineStyle), l.width, uint32_t(l.colour)));
                break;
            }
            case CJShape::kPolygon:
            case CJShape::kCircle: {
                const auto& a = static_cast<const CJShape::CJPolygon&>(*elm);
                QShapeStyle style;
                const bool line = a.width > 0 && Opacity(uint32_t(a.lineColour)) != 0;
                style.pen = DrawingPen(line ? CjLineTypeToPenStyle(a.lineStyle) : kNoLine, a.width,
                                       uint32_t(a.lineColour));
                style.brush = DrawingBrush(uint32_t(a.fillColour), CjFillTypeToPattern(a.fillStyle), 1);
                style.stroke = line && (style.pen.Style & 0xF) != kNoLine;
                style.fill = style.brush.Pattern != 8 && Opacity(uint32_t(a.fillColour)) != 0;
                if (style.stroke || style.fill) DrawDrawingRing(a.ring.GetData(), a.ring.GetSize(), style);
                break;
            }
            default:
                break;
        }
    }
}

void QemPaint::DrawDrawingRing(const _FPOINT* points, int count, const QShapeStyle& style)
{
    if (count < 3) return;
    BeginPolygon();
    for (int i = 0; i < count; ++i) AddPolygonVertex(points[i], 0);
    AddPolygonVertex(points[0], 1);
    DrawQShapeRing(ringPoints_.data(), ringCount_, style);
}

void QemPaint::DrawDKShapes(DKShape* layer, int dispBits)
{
    if (IsCancelled() || !layer || layer->GetValidCount() == 0 || !project_) return;
    QemLayer* current = project_->GetCurLayer();
    if (!current) return;
    layerScale_ = current->GetScaleDenomi();
    BindLayer(current);
    const SavedBinding saved = SaveBinding();
    // Positions are longitude and latitude: other frames see the view
    // through a temporary degree frame for the layer's walk.
    CoordInfo degrees;
    if (!current->IsDegree() && !current->IsPaper()) {
        degrees.SetCoordType(2);
        degrees.SetJgd(1);
        if (!BindViewToFrame(&degrees)) {
            RestoreBinding(saved);
            return;
        }
    }
    const LOGFONTW font = GuiFont();
    for (int i = 1; i <= layer->GetElmCount(); ++i) {
        if ((i & 255) == 0 && IsCancelled()) break;
        DrawDKElement(*layer, i, dispBits, font);
    }
    RestoreBinding(saved);
}

void QemPaint::DrawDKElement(DKShape& layer, int number, int dispBits, const LOGFONTW& baseFont)
{
    DKShape::DKElm* elm = layer.GetValidElm(number);
    if (!elm || elm->hidden == 1) return;
    FRect bounds;
    if (!elm->GetBounds(bounds) || ZuGeom::RectOutside(bounds, mapClip_)) return;
    const double dpi = logPixels_ > 0 ? logPixels_ : 96;
    auto pen = [](double weight, uint32_t colour) {
        const bool none = !(weight > 0) || Opacity(colour) == 0;
        return DrawingPen(none ? kNoLine : kSolidSquarePen, weight, colour);
    };
    auto areaStyle = [&](double weight, uint32_t colour, uint32_t fillColour, int mode) {
        QShapeStyle style;
        style.pen = pen(weight, colour);
        const bool filled = Opacity(fillColour) != 0;
        const int h = layer.GetHatch() & 7;
        style.brush =
            DrawingBrush(fillColour, filled ? DkHatchToPattern(h) : 8, mode < 0 ? (h ? 1 : 0) : mode);
        style.stroke = (style.pen.Style & 0xF) != kNoLine;
        style.fill = filled;
        return style;
    };
    switch (elm->kind) {
        case DKShape::kPoint: {
            const auto& p = static_cast<const DKShape::DKPoint&>(*elm);
            POINT d;
            MapToDevice(p.position, d);
            const BITMAPINFOHEADER* icon = p.iconOpacity != 0 ? layer.GetIconImage(p.iconUrl) : nullptr;
            if (icon) DrawDrawingIcon(icon, d, p.iconScale, std::clamp(p.iconOpacity, 0, 255));
            if (!dc_) break;
            if (!p.html.isEmpty()) {
                if (!textPainter_) break;
                // The HTML drawer fetches nothing a text names.
                textPainter_->SetDpi(dpi);
                textPainter_->SetGraphics(gdi_);
                textPainter_->DrawText(dc_, d, p.html.left(TextPainter::kMaxTextUnits), baseFont, 0, 0, 0, 0,
                                       0, 0, nullptr, nullptr, 1.0, 1, 0, 0, 0, 1.0, 0, 1, 0, 0, nullptr);
            } else if ((dispBits & 2) && !p.name.isEmpty()) {
                const double factor = std::isfinite(p.textFactor) ? p.textFactor : 0;
                const int height = -RoundToInt(std::min(dpi * factor * 10 / 96, kMaxTextPixels));
                if (std::abs(height) <= 2) break;
                LOGFONTW lf = baseFont;
                lf.lfHeight = height;
                HFONT font = CreateFontIndirectW(lf);
                if (!font) break;
                HFONT oldFont = dc_->SelectObject(font);
                const COLORREF oldText = dc_->SetTextColor(COLORREF(p.textColor) & 0xFFFFFF);
                const int oldMode = dc_->SetBkMode(TRANSPARENT);
                const UINT oldAlign = dc_->SetTextAlign(TA_LEFT | TA_TOP);
                int x = d.x + 2;
                if (icon) x += (icon->biWidth / 2 + 4) * int(dpi) / 96;
                const int y = d.y - std::abs(height) / 2;
                dc_->TextOut(x, y, p.name.left(TextPainter::kMaxTextUnits));
                dc_->SetTextAlign(oldAlign);
                dc_->SetBkMode(oldMode);
                dc_->SetTextColor(oldText);
                dc_->SelectObject(oldFont);
                DeleteObject(font);
            }
            break;
        }
        case DKShape::kLine: {
            const auto& l = static_cast<const DKShape::DKLine&>(*elm);
            if (Opacity(l.color) == 0) break;
            DrawDrawingLine(l.points.GetData(), l.points.GetSize(), pen(l.weight, l.color));
            break;
        }
        case DKShape::kPolygon: {
            const auto& a = static_cast<const DKShape::DKPolygon&>(*elm);
            const QShapeStyle style = areaStyle(a.weight, a.color, a.fillColor, -1);
            if (style.stroke || style.fill) DrawDrawingRing(a.ring.GetData(), a.ring.GetSize(), style);
            break;
        }
        case DKShape::kCircle: {
            const auto& c = static_cast<const DKShape::DKCircle&>(*elm);
            if (!std::isfinite(c.radius) || !(c.radius > 0)) break;
            _FPOINT lo, hi;
            MapToDeviceF(_FPOINT(bounds.x0, bounds.y0), lo);
            MapToDeviceF(_FPOINT(bounds.x1, bounds.y1), hi);
            const int n = DkCircleRingPoints(std::hypot(hi.x - lo.x, hi.y - lo.y));
            ZuArray<_FPOINT> ring;
            MakeCircleRing(c.center, c.radius, ring, n, 0);
            const QShapeStyle style = areaStyle(c.weight, c.color, c.fillColor, -1);
            if (style.stroke || style.fill) DrawDrawingRing(ring.GetData(), ring.GetSize(), style);
            break;
        }
        case DKShape::kCircleMarker: {
            const auto& c = static_cast<const DKShape::DKCircle&>(*elm);
            if (!std::isfinite(c.radius)) break;
            POINT d;
            MapToDevice(c.center, d);
            const int r = int(dpi * std::clamp(c.radius, 0.0, 10000.0) / 96);
            const QShapeStyle style = areaStyle(c.weight, c.color, c.fillColor, 0);
            DrawStyledEllipse(d.x - r, d.y - r, d.x + r, d.y + r, style.fill ? &style.brush : nullptr,
                              style.stroke ? &style.pen : nullptr);
            break;
        }
        default:
            break;
    }
}
