// The node and point painters' symbol and mark passes (codes 201 and
// 401): each element's patterns, chosen by its render key and sized,
// turned and coloured by its attributes, then the position marks. A
// selected element gets a box around its symbol, or the circle-and-cross
// (points), square or circle (nodes) where it has none.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "common/sym/line_symbol.h"
#include "engine/base/qem_style_xml.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/db/qem_db_text_forms.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_style.h"
#include "engine/paint/element_pass.h"
#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/point_symbol.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"

namespace {

constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kPen102 = 0x4;
// Two separate bits; either one is enough to have the element's position put on the selection mark
// list.
constexpr uint32_t kSelectedOrMarked = 0x20001;
constexpr uint32_t kErased = 0x10000000;
constexpr uint32_t kChanged = 0x20000000;
constexpr uint32_t kEraseMark = 0x40000000;
// The union of kErased, kSelectedOrMarked and kPen102: an element with one of these bits gets its
// mark without a halo.
constexpr uint32_t kNoHalo = 0x10020005;
// Sizes the pattern arrays here and in DrawElementSymbol, which passes 100 as its maximum. That
// number must not outgrow this one.
constexpr int kMaxPatterns = 100;
// These bounds are checked before factors and sizes from styles or attributes are turned into int
// coordinates, where an oversized double has no defined result.
constexpr double kMaxPixelsPerUnit = 1e5;
constexpr double kMaxSymbolUnits = 1e5;
constexpr double kMaxBitmapPixels = 1e6;

bool Inside(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

bool Outside(const FRect& r, double left, double top, double right, double bottom)
{
    // A box that merely touches the edge is not outside. A NaN edge makes its comparison false and
    // so does not reject the box.
    return right < r.x0 || left > r.x1 || bottom < r.y0 || top > r.y1;
}

bool IsCatchAll(const PntPat& p) { return p.Range0 == INT32_MIN && p.Range1 == INT32_MAX; }

bool CellPresent(QemDb* db, int32_t field, int32_t record, QemDbCell& cell)
{
    // The tests run left to right: a negative field number means the layer lacks that attribute,
    // and GetCell is then not called.
    return field >= 0 && db->GetCell(field, record, &cell, 10) != 0 && cell.value && !cell.isNull;
}

// A packed DIB's pixel size; false for a header that is not one.
bool DibSize(const PntPat& p, int& w, int& h)
{
    if (p.PatternData.Size() < int64_t(sizeof(BITMAPINFOHEADER))) return false;
    BITMAPINFOHEADER head;
    std::memcpy(&head, p.PatternData.Data(), sizeof head);
    w = head.biWidth;
    h = std::abs(head.biHeight);
    // Zero sizes are refused because callers divide by w; the upper bound keeps the later pixel
    // arithmetic within range.
    return w > 0 && h > 0 && w <= 1000000 && h <= 1000000;
}

}  // namespace

// Collects the patterns to draw for one record, in drawing order, and returns their number, 0 if
// there is nothing to draw. The caller's out must have room for maximum entries. Hidden patterns
// go first, then catch-alls, then surplus base patterns.
int QemPaint::FindPntPatsForRecord(QemDb* db, int32_t field, int32_t record, RenderParams* params,
                                   PntPat** out, int maximum) const
{
    if (!params || !db || field < 0 || maximum < 1) return 0;
    int32_t key = 0;
    if (!GetRenderKey(db, field, record, key)) return 0;
    PntPat* found[kMaxPatterns];
    const int n = params->FindPntPats(key, found, kMaxPatterns);
    if (n <= 0) return 0;
    auto admitted = [this](const PntPat* p) {
        return PntPatGetKind(*p) != 0 && IsStyleScaleVisible(p->ScaleDispControl);
    };
    // A single match needs no sorting and is kept even if it is a catch-all, since nothing more
    // specific competes with it.
    if (n == 1) {
        if (!admitted(found[0])) return 0;
        out[0] = found[0];
        return 1;
    }
    PntPat* kept[kMaxPatterns];
    int m = 0;
    for (int i = 0; i < n && m < maximum; ++i)
        if (admitted(found[i])) kept[m++] = found[i];
    // A hidden symbol stays hidden however many patterns match its key.
    if (m == 0) return 0;
    // Remembered because the next step can empty the list: if two catch-alls are the only matches,
    // both are removed and this one is put back at the end.
    PntPat* const first = kept[0];
    if (m > 1) {
        // Runs from the end so that closing a gap does not move an entry that is still to be
        // looked at.
        for (int i = m; i-- > 0;) {
            if (!IsCatchAll(*kept[i])) continue;
            std::copy(kept + i + 1, kept + m, kept + i);
            --m;
        }
    }
    if (m > 1) {
        std::sort(kept, kept + m,
                  [](const PntPat* a, const PntPat* b) { return ComparePntPatOrder(&a, &b) < 0; });
        // One base pattern, then only the overlays.
        for (int i = m - 1; i >= 1; --i) {
            if (PntPatStackOrder(*kept[i]) != 0) continue;
            std::copy(kept + i + 1, kept + m, kept + i);
            --m;
        }
    }
    if (m == 0) kept[m++] = first;
    std::copy(kept, kept + m, out);
    return m;
}

// Fills the pass with what its drawing methods share: display fields, styles, attribute database,
// switches and mark sizes. It must run before any of them, and pass.code is set by the caller. A
// null entry from GetLayerDisp leaves the pass's default display fields in place.
void QemPaint::InitElementPass(ElementPass& pass, int node, const uint8_t* group, int other)
{
    QemLayer* layer = paintLayer_;
    const int kind = node ? 2 : 4;
    pass.layer = layer;
    pass.node = node;
    pass.other = other;
    pass.count = node ? layer->GetNodeCountEx() : layer->GetPntCountEx();
    if (const LayerDisp* disp = GetLayerDisp(layer, kind, other)) pass.disp = *disp;
    pass.params = GetLayerRenderParams(layer, kind);
    pass.db = layer->GetElmDb(kind);
    // The per-layer entries that would carry display filters are never
    // filled, so every record passes.
    displayFilter_ = nullptr;
    if (dc_) dc_->SetBkMode(TRANSPARENT);
    const LayerDispFields& d = pass.disp;
    if (node) {
        // Index 0 and 1 are the two node kinds. One switch governs the symbols of both, while
        // their marks have a switch each; for points below, the same LDShape positions mean other
        // things.
        pass.symbols[0] = group[0] && d.LDShape[2];
        pass.symbols[1] = group[1] && d.LDShape[2];
        pass.marks[0] = group[0] && d.LDShape[0];
        pass.marks[1] = group[1] && d.LDShape[1];
    } else {
        pass.symbols[0] = group[0] && d.LDShape[1];
        pass.marks[0] = group[0] && d.LDShape[0];
        // Reverse order goes together with the duplicate grid: of several points on one device
        // pixel, the highest numbered comes first and the others are skipped.
        pass.reverse = d.LDAttrib[4];
        pass.dup = std::make_unique<DupCheckGrid>(d.LDAttrib[4] != 0);
        pass.paintFlag = layer->GetKeyPairInt(QStringLiteral("@PaintFlag"), 0);
    }
    pass.suppressed = selMarkMode_ == 1 || (selMarkMode_ == 2 && !other);
    std::vector<uint8_t> flags;
    GetElementDispFlags(layer, kind, flags);
    FindSymbolAttrFields(pass.db, flags, pass.fields);
    const DispModeParams* modeParams = dispMode_ ? dispMode_->GetParams() : nullptr;
    // When set, positions of selected elements are collected in SelMarkList during the symbol and
    // mark passes.
    pass.deferMarks = modeParams && modeParams->SelectionMark;
    const double metric = sysEnv_ ? (node ? sysEnv_->NodeMetric : sysEnv_->PntMetric) : 2.5;
    pass.r = MarkRadius(metric, logPixels_);
    // Half the side of the node's square, or half the span of the point's cross. With r = 10 that
    // is 8 for nodes and 7 for points; 0.705 is close to 1/√2, so the cross ends near the circle.
    pass.c = node ? int(pass.r * 2.5 / 3 + 0.5) : int(pass.r * 0.705);
    pass.limits = ReadSymbolLimits(sysEnv_, logPixels_);
}

// Runs the one pass that code names on the current layer's points. The result is 0 both when there
// was nothing to do and when the user cancelled, otherwise 1, even for a code that matches no
// branch. The group array is read up to index 3.
int QemPaint::DrawPoints(const uint8_t* group, int other, int code)
{
    QemLayer* layer = paintLayer_;
    if (!layer || !group) return 0;
    if (layer->GetPntCountEx() < 1) return 0;
    // A redraw touches changed points only, so without one the whole setup is spared.
    if (redrawMode_ && !layer->AnyPntWithFlag(kChanged)) return 0;
    ElementPass pass;
    pass.code = code;
    InitElementPass(pass, 0, group, other);
    // Marks and boxes go through the device context's pens.
    const int savedGdiPlus = std::exchange(useGdiPlus_, 0);
    if (code == 401) {
        if (pass.symbols[0]) DrawElementSymbols(pass);
        // Marks follow the symbols so that they lie on top of them.
        if (pass.marks[0] && !IsCancelled()) DrawPointMarks(pass);
    } else if (code == 411 && group[3]) {
        DrawElementAttrCircles(pass);
        if (!IsCancelled()) DrawPointUnionLines(pass);
    } else if (code == 421 && group[3]) {
        DrawElementLabels(pass);
    }
    useGdiPlus_ = savedGdiPlus;
    return IsCancelled() ? 0 : 1;
}

// The node counterpart of DrawPoints, with the same results and the same need to restore
// useGdiPlus_. Changed elements are not looked for in advance; the element loops filter them
// during a redraw.
int QemPaint::DrawNodes(const uint8_t* group, int other, int code)
{
    QemLayer* layer = paintLayer_;
    if (!layer || !group) return 0;
    if (layer->GetNodeCountEx() < 1) return 0;
    ElementPass pass;
    pass.code = code;
    InitElementPass(pass, 1, group, other);
    const int savedGdiPlus = std::exchange(useGdiPlus_, 0);
    if (code == 201) {
        // One enabled node kind is enough to start the pass; DrawElementSymbols then tests the
        // switch of each node's own kind.
        if (pass.symbols[0] || pass.symbols[1]) {
            if (dc_) dc_->SelectStockObject(NULL_BRUSH);
            DrawElementSymbols(pass);
        }
        if ((pass.marks[0] || pass.marks[1]) && !IsCancelled()) DrawNodeMarks(pass);
    } else if (code == 211 && group[3]) {
        DrawElementAttrCircles(pass);
    } else if (code == 221 && group[3]) {
        DrawElementLabels(pass);
    }
    useGdiPlus_ = savedGdiPlus;
    return IsCancelled() ? 0 : 1;
}

// Prepares what is the same for the whole layer, namely the selection pen, the two looks, usage
// tracking and the path, then filters the elements and hands each remaining one to
// DrawElementSymbol.
void QemPaint::DrawElementSymbols(ElementPass& pass)
{
    if (pass.db) pass.sizeFactor = pass.db->GetKeyPairInt(QStringLiteral("@SizeFactor"), 0);
    // This pen stays selected through the loop; DrawElementMarker and the device context branch of
    // DrawSelectionBox draw with it without choosing one themselves.
    HPEN selectionPen = SelectPen(pass.other ? 103 : 101);
    if (dc_) dc_->SelectStockObject(NULL_BRUSH);
    const ArcPen* pen101 = PaletteArcPen(101);
    const PolBrush* brush200 = GetPolBrush(200);
    SymbolDrawOptions& selected = pass.selectedLook;
    selected.MaskMode = 16;
    selected.MaskColor = pen101 ? pen101->Color : 0xFF00FF;
    selected.MaskWidth = 0.0;
    selected.OutlineMaskWidth = -1.0;
    // Pen widths are in millimetres: 0.25 at 96 dpi gives about 0.94, plus 0.1.
    selected.LineMaskWidth = pen101 ? pen101->Width / 25.4 * logPixels_ + 0.1 : 3.0;
    // Copied after the widths are set, so both looks share them and differ in mask mode and
    // colour.
    pass.plainLook = selected;
    pass.plainLook.MaskMode = 0;
    pass.plainLook.MaskColor = brush200 ? brush200->Color : 0xFFFFFF;
    // Symbol use is counted only for style sets listed in styleUseSet_.
    pass.tracking = pass.params && styleUseSet_.count(pass.params->GetId()) ? 1 : 0;
    pass.lineSymbols = pass.disp.LDAttrib[3] ? CLineSymbol::Global() : nullptr;
    ClearPath();
    ResetPathCursor();

    const int32_t n = pass.count;
    for (int32_t k = 1; k <= n; ++k) {
        // Cancellation is polled once per 1024 elements, starting with the first.
        if ((k & 1023) == 1 && IsCancelled()) break;
        const int32_t i = pass.reverse ? n + 1 - k : k;
        uint32_t flag = 0;
        _FPOINT p;
        int nodeKind = 0;
        if (!pass.Fetch(i, flag, p, nodeKind) || !pass.symbols[nodeKind]) continue;
        if ((flag & kHidden) || (redrawMode_ && !(flag & kChanged))) continue;
        if (fastPaint_ && !Inside(mapClipWide_, p)) continue;
        if (!MatchRenderKey(displayFilter_, pass.db, i)) continue;
        DrawElementSymbol(pass, i, flag, p, nodeKind);
    }
    // Draws what is still held in the path while the selection pen is selected.
    StrokePath();
    // The pen has to leave the device context before it is deleted, as GDI does not delete a
    // selected pen.
    if (dc_) dc_->SelectStockObject(NULL_PEN);
    if (selectionPen) DeleteObject(selectionPen);
}

// Draws one element: finds its patterns, reads the attributes that alter them, then draws the
// patterns in order, as a line symbol, a vector symbol or a bitmap. A selected element without a
// pattern gets the plain marker instead.
void QemPaint::DrawElementSymbol(ElementPass& pass, int32_t i, uint32_t flag, const _FPOINT& p, int nodeKind)
{
    POINT d;
    MapToDevice(p, d);
    // Comes first, so an element skipped as a duplicate leaves no selection mark position either.
    if (pass.dup && pass.dup->IsEnabled() && pass.dup->CheckAndAdd(d)) return;
    if (pass.deferMarks && (flag & kSelectedOrMarked) && Inside(mapClip_, p))
        SelMarkList(pass.node ? 1 : 4, 0).push_back(d);

    QemDb* db = pass.db;
    const SymbolAttrFields& f = pass.fields;
    double size = 0, rotation = 0, height = 0;
    int drawFlag = 1;
    // Minus one stands for no attribute colour; the 64-bit type keeps it apart from every 32-bit
    // colour value.
    int64_t colour = -1;
    int alpha = -1;
    PntPat* found[kMaxPatterns];
    int n = 0;
    if (pass.params && f.renderKey >= 0)
        n = FindPntPatsForRecord(db, f.renderKey, i, pass.params, found, 100);
    // Without a pattern the attributes have nothing to act on, so their cells are not read.
    if (n >= 1) {
        QemDbCell cell;
        if (CellPresent(db, f.size, i, cell)) size = db->GetValueDouble(f.size, i, 10);
        if (CellPresent(db, f.rotation, i, cell)) rotation = db->GetValueDouble(f.rotation, i, 10);
        if (CellPresent(db, f.drawFlag, i, cell)) drawFlag = db->GetValueInt(f.drawFlag, i, 10);
        if (CellPresent(db, f.colour, i, cell)) colour = db->GetValueColor(f.colour, i, 10);
        // A size box is taken only from a cell that really holds one.
        if (CellPresent(db, f.sizeBox, i, cell) && cell.field &&
            cell.field->GetValueSize() >= int32_t(sizeof(DbTextSizeRecord))) {
            DbTextSizeRecord box;
            std::memcpy(&box, cell.value, sizeof box);
            // A valid box overrides the plain size and is the only source of a separate height.
            if (box.tag == int32_t(sizeof box)) {
                size = box.W;
                height = box.H;
            }
        }
        if (CellPresent(db, f.alpha, i, cell)) {
            double percent = db->GetValueDouble(f.alpha, i, 10);
            // Out-of-range percentages are clamped and a value that is not finite counts as fully
            // opaque. 50 becomes 128; 0.1 rounds to 0 and leaves the element undrawn, along with
            // its selection box.
            percent = std::isfinite(percent) ? std::clamp(percent, -1.0, 100.0) : 100.0;
            alpha = int(std::lround(percent * 255 / 100));
            if (alpha < 1) return;
        }
    }
    if (n == 0) {
        if (pass.Marker(flag)) DrawElementMarker(pass, d, nodeKind);
        return;
    }
    // Attribute values no symbol can take count as absent.
    auto sane = [](double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit ? v : 0.0; };
    size = sane(size, kMaxSymbolUnits);
    height = sane(height, kMaxSymbolUnits);
    rotation = sane(rotation, 1e6);
    // Only 24-bit colours go through the filter. It can veto the whole element or hand back
    // another colour, which then replaces the attribute's.
    if (colour >= 0 && colour < 0x1000000) {
        uint32_t c = uint32_t(colour);
        if (FilterColor(c)) return;
        colour = c;
    }
    const double dpmm = logPixels_ / 25.4;
    // A layer without a reference scale keeps its symbols at their own size.
    const double ratio = scale_ > 0 && layerScale_ > 0 ? layerScale_ / scale_ : 1.0;
    const bool marker = pass.Marker(flag);
    const int erase = (flag & kErased) ? 1 : 0;
    for (int j = 0; j < n; ++j) {
        // Factor, alpha, options and pattern bytes are changed below for this element alone; the
        // pattern in the style set must stay as it is for the next one.
        PntPat copy = *found[j];
        if (alpha >= 0) copy.Alpha = uint8_t(alpha);
        // RotationMode 1 adds the view's angle and 2 leaves it out; otherwise rotSymbol_ decides.
        // With a view angle of 30 and an attribute rotation of 15, the symbol turns by 45 or by
        // 15.
        double base = rotSymbol_ ? angleDegrees_ : 0;
        if (copy.RotationMode == 1) base = angleDegrees_;
        if (copy.RotationMode == 2) base = 0;
        const double angle = base + rotation;
        if (pass.paintFlag) ++paintCount_;
        // Bit 0 of GdiplusFlag sends this pattern through the device context even when GDI+ is
        // there.
        ZuGdi* gdi = (copy.GdiplusFlag & 1) ? nullptr : gdi_;
        const int kind = PntPatGetKind(copy);
        auto countUse = [&] {
            if (pass.tracking) CountStyleInParams(4, pass.params->GetId(), copy.Range0, 1);
        };

        // The line symbol library gets the first chance. If it lacks the symbol, its extent is out
        // of view or DrawPoint does not return 1, the pattern falls through to the vector and
        // bitmap branches.
        if ((kind & 0x20) && pass.lineSymbols && copy.ExPat >= 1 && pass.lineSymbols->UseSymbol(copy.ExPat)) {
            FRect extent;
            if (pass.lineSymbols->GetPointSymbolRect(copy.ExPat, p, extent) &&
                !Outside(mapClip_, extent.x0, extent.y0, extent.x1, extent.y1)) {
                // The selected look wins, nodes and elements with a non-zero draw flag get none,
                // and a point whose draw flag is 0 gets the plain look.
                const SymbolDrawOptions* look = pass.MarkerFirst(flag)    ? &pass.selectedLook
                                                : (pass.node || drawFlag) ? nullptr
                                                                          : &pass.plainLook;
                const double handed = rotSymbol_ ? rotation : rotation - angleDegrees_;
                // Later assignments win: the override colour gives way to the pattern's ColorTP,
                // and that to the attribute colour if the pattern accepts one.
                uint32_t drawColour = OverrideColor(uint32_t(copy.ExPat), 0xFFFFFFFEu);
                if (copy.tpMode == 1 && copy.ColorTP != 0) drawColour = copy.ColorTP;
                if ((PntPatUseAttrColor(copy) & 1) && colour != -1) drawColour = uint32_t(colour);
                if (pass.lineSymbols->DrawPoint(copy.ExPat, p, handed, look, int32_t(drawColour)) == 1) {
                    countUse();
                    continue;
                }
            }
        }

        if ((kind & 3) == 2) {
            // Without a usable attribute colour, the symbol's own main colour has to pass the
            // filter whenever a colour map or filter mode is active.
            if (!(colour >= 0 && colour < 0x1000000) && (!colorMap_.empty() || colorFilterMode_)) {
                const COLORREF own = VSymbolMainColor(&copy, COLORREF(colour));
                // Getting back the value that was handed in means there is no main colour to
                // filter.
                if (own != COLORREF(colour)) {
                    uint32_t c = own;
                    if (FilterColor(c)) continue;
                    if (colorFilterMode_) {
                        colour = c;
                        copy.Options |= 1;
                    }
                }
            }
            double rect[4];
            if (!PntPatSymbolRect(copy, rect)) continue;
            const double rw = rect[2] - rect[0], rh = rect[3] - rect[1];
            double sx = copy.Factor, sy = copy.Factor2;
            // With sizeFactor 0 the size attribute is a width in millimetres: 6 on a symbol 12
            // wide gives a factor of 0.5. With 1 it is a multiplier and is applied further down.
            if (pass.sizeFactor == 0) {
                // A symbol without extent cannot be sized: left out.
                if (size > 0) {
                    if (!(rw > 0)) continue;
                    sx = size / rw;
                }
                if (height > 0) {
                    if (!(rh > 0)) continue;
                    sy = height / rh;
                }
            }
            sx *= dpmm;
            sy *= dpmm;
            // Ground-sized symbols take neither the scale ratio nor the pixel limits; their
            // scaling is handed to the renderer in u.
            const int ground = PntPatGroundSize(copy);
            if (!ground && !pass.disp.SizeFix) sx *= ratio, sy *= ratio;
            // Factors from files and attributes: a box no device can hold is left out.
            if (!(std::fabs(sx) < kMaxPixelsPerUnit) || !(std::fabs(sy) < kMaxPixelsPerUnit) ||
                !(std::fabs(rw) < kMaxSymbolUnits) || !(std::fabs(rh) < kMaxSymbolUnits) ||
                !(std::fabs(copy.Spot.x - rect[0]) < kMaxSymbolUnits) ||
                !(std::fabs(copy.Spot.y - rect[1]) < kMaxSymbolUnits))
                continue;
            // A vertical factor that is not positive means that the horizontal one serves both
            // ways.
            const double syBox = sy > 0 ? sy : sx;
            // The upright box around the symbol, with y flipped between symbol and device. A
            // symbol from 0 to 10 with its spot at 5 and sx = 2, drawn at x = 100, spans 90 to
            // 110.
            RECT box{int(d.x - (copy.Spot.x - rect[0]) * sx), int(d.y - (rect[3] - copy.Spot.y) * syBox),
                     int(d.x + (rect[2] - copy.Spot.x) * sx), int(d.y + (copy.Spot.y - rect[1]) * syBox)};
            if (Outside(clip_, box.left, box.top, box.right, box.bottom)) continue;
            // Specks are left out before the limits run, so the minimum limit does not enlarge
            // them.
            if (box.right - box.left < 2 && box.bottom - box.top < 2) continue;
            // Takes the device resolution out again, since the renderer receives logPixels_
            // separately; the size attribute and the scale ratio remain in the factor.
            copy.Factor = float(sx / dpmm);
            copy.Factor2 = float(sy / dpmm);
            if (pass.sizeFactor == 1 && size > 0) copy.Factor *= float(size), copy.Factor2 *= float(size);
            double k = 1.0, u = 1.0;
            if (ground) {
                // A scale_ of 500 gives u = 2. Without a positive scale a ground size has no
                // meaning in pixels, so the symbol is left out.
                if (!(scale_ > 0)) continue;
                u = 1000 / scale_;
            } else if (!pass.disp.SizeFix) {
                k = ratio;
            }
            if (!ground) {
                bool skip = false;
                // Acts only if both sides are beyond the limit. Mode 1 drops the symbol, other
                // non-negative modes bring its width to the limit and keep its proportions: 4 by 2
                // with a limit of 8 becomes 8 by 4. The factors, k and the box must change
                // together, or the box no longer fits what is drawn.
                auto limit = [&](const SymbolLimit& l, bool below) {
                    const int w = box.right - box.left, h = box.bottom - box.top;
                    if (l.mode < 0 ||
                        (below ? !(w < l.pixels && h < l.pixels) : !(w > l.pixels && h > l.pixels)))
                        return;
                    // An empty width is caught here because the next step divides by it.
                    if (l.mode == 1 || w <= 0) {
                        skip = true;
                        return;
                    }
                    const double factor = double(l.pixels) / w;
                    k *= factor;
                    copy.Factor = float(copy.Factor * factor);
                    copy.Factor2 = float(copy.Factor2 * factor);
                    const int newHeight = int(double(h) / w * l.pixels + 0.5);
                    // The box grows or shrinks about its own middle, which need not be the
                    // element's point.
                    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
                    box.left = cx - l.pixels / 2;
                    box.right = box.left + l.pixels;
                    box.top = cy - newHeight / 2;
                    box.bottom = box.top + newHeight;
                };
                limit(pass.limits.minimum, true);
                // The maximum is tested against the box as the minimum left it.
                if (!skip) limit(pass.limits.maximum, false);
                if (skip) continue;
            }
            // Turning rewrites the pattern's bytes, so the last result is kept in the pass and
            // reused when the next symbol has the same pattern and angle. It holds a single entry,
            // so an element with several patterns replaces it each time.
            if (pass.turnedFrom == found[j] && pass.turnedAngle == float(angle)) {
                copy.PatternData = pass.turned;
            } else {
                PntPatSetSymbolRotation(copy, float(angle));
                pass.turnedFrom = found[j];
                pass.turnedAngle = float(angle);
                pass.turned = copy.PatternData;
            }
            // A stretched symbol takes its turn from the call, not its bytes.
            const double turn = copy.Factor2 > 0 ? angle : 0.0;
            PointSymbolRenderer(gdi, dc_, &copy, d.x, d.y, u, logPixels_, erase, k, int(colour), turn);
            // An erased symbol no longer occupies its place, so it is not recorded.
            if (!erase) NoteSymbolDrawn(d, box, angle);
            // Drawn after the symbol so that the box is not covered by it.
            if (marker) DrawSelectionBox(pass, d, box, angle);
            countUse();
        } else if ((kind & 3) == 1) {
            int w0 = 0, h0 = 0;
            if (!DibSize(copy, w0, h0) || !(std::fabs(copy.Factor) < kMaxPixelsPerUnit)) continue;
            double w, h, u, k = 1.0;
            if (!pass.node) {
                // Multiplied in 64 bits and then cut to whole pixels: 33 at 120 dpi gives 41, not
                // 41.25.
                w = double(int64_t(w0) * logPixels_ / 96);
                h = double(int64_t(h0) * logPixels_ / 96);
                u = logPixels_ / 96.0;
                if (size > 0) {
                    // An attribute size takes the place of the pattern's own factor instead of
                    // multiplying it.
                    copy.Factor = 1.0f;
                    if (pass.sizeFactor == 0) {
                        // At 254 dpi a size of 10 mm is 100 pixels. A bitmap 50 pixels wide then
                        // gets u = 2, and its height follows in proportion.
                        w = size / 25.4 * logPixels_;
                        h = w * h0 / w0;
                        u = size / (double(w0) / logPixels_ * 25.4);
                    } else {
                        w *= size, h *= size, u *= size;
                    }
                }
                if (!pass.disp.SizeFix && scale_ > 0) {
                    k = ratio;
                    w *= k, h *= k;
                }
                if (copy.Factor > 0) w *= copy.Factor, h *= copy.Factor;
            } else {
                // Nodes keep whole pixels and leave the scale ratio to the renderer.
                int64_t wi = int64_t(w0) * logPixels_ / 96, hi = int64_t(h0) * logPixels_ / 96;
                u = logPixels_ / 96.0;
                if (size > 0) {
                    copy.Factor = 1.0f;
                    if (pass.sizeFactor == 0) {
                        wi = int64_t(size / 25.4 * logPixels_);
                        hi = wi * h0 / w0;
                        u = size / (double(w0) / logPixels_ * 25.4);
                    } else {
                        wi = int64_t(double(wi) * size), hi = int64_t(double(hi) * size);
                        u = logPixels_ / 96.0 * size;
                    }
                }
                // The ratio goes into k alone, so the limits and the clip test below see a node's
                // size before scaling, unlike a point's.
                if (!pass.disp.SizeFix && scale_ > 0) k = ratio;
                w = double(wi), h = double(hi);
            }
            // Written as a negated comparison so that NaN is rejected as well.
            if (!(w < kMaxBitmapPixels && h < kMaxBitmapPixels)) continue;
            bool skip = false;
            auto limit = [&](const SymbolLimit& l, bool below) {
                if (l.mode < 0 || (below ? !(w < l.pixels && h < l.pixels) : !(w > l.pixels && h > l.pixels)))
                    return;
                if (l.mode == 1 || !(w > 0)) {
                    skip = true;
                    return;
                }
                // A bitmap of 400 by 200 against a maximum of 100 gets k times 0.25 and becomes
                // 100 by 50. Nodes cut the new height to whole pixels.
                k *= l.pixels / w;
                h = pass.node ? std::trunc(h / w * l.pixels) : h / w * l.pixels;
                w = l.pixels;
            };
            limit(pass.limits.minimum, true);
            if (!skip) limit(pass.limits.maximum, false);
            if (skip) continue;
            // Nodes apply the pattern's factor after the limits, points before them, so a node's
            // final size may lie beyond a limit.
            if (pass.node && copy.Factor > 0)
                w = std::trunc(w * copy.Factor), h = std::trunc(h * copy.Factor);
            // Tests a box reaching the full width and height to each side, twice the bitmap's
            // upright extent.
            if (Outside(clip_, d.x - w, d.y - h, d.x + w, d.y + h)) continue;
            PointSymbolRenderer(gdi, dc_, &copy, d.x, d.y, u, logPixels_, erase, k, int(colour), angle);
            if (!erase)
                NoteSymbolDrawn(d,
                                RECT{RoundToInt(d.x - w / 2), RoundToInt(d.y - h / 2),
                                     RoundToInt(d.x + w / 2), RoundToInt(d.y + h / 2)},
                                angle);
            if (marker) {
                // For points the box is a tenth larger than the bitmap, 110 pixels around 100; for
                // nodes it is twice as large.
                const double a = pass.node ? w : w * 0.55, b = pass.node ? h : h * 0.55;
                const RECT box{RoundToInt(d.x - a), RoundToInt(d.y - b), RoundToInt(d.x + a),
                               RoundToInt(d.y + b)};
                DrawSelectionBox(pass, d, box, angle);
            }
            countUse();
        } else if (marker) {
            // A pattern that is neither vector nor bitmap has no box to outline, so a selected
            // element gets the plain marker.
            DrawElementMarker(pass, d, nodeKind);
        }
    }
}

// Records the area a symbol takes up in the text painter's space. Without a text painter there is
// nothing to keep it in.
void QemPaint::NoteSymbolDrawn(const POINT& d, const RECT& box, double angleDeg)
{
    if (!textPainter_) return;
    RECT drawn = box;
    if (angleDeg != 0 && std::isfinite(angleDeg)) {
        // Turned either way about its point: the box of both holds it.
        const double t = angleDeg * 3.14159265358979323846 / 180, c = std::cos(t), s = std::abs(std::sin(t));
        // Starts as the bare point and grows with each turned corner, so the result includes the
        // point itself. A centred box of 20 by 10 turned by 90 degrees becomes 10 by 20.
        drawn = RECT{d.x, d.y, d.x, d.y};
        for (const int x : {int(box.left), int(box.right)})
            for (const int y : {int(box.top), int(box.bottom)})
                for (const double sn : {s, -s}) {
                    const double u = x - d.x, v = y - d.y;
                    const int rx = int(std::lround(d.x + u * c - v * sn)),
                              ry = int(std::lround(d.y + u * sn + v * c));
                    drawn.left = std::min<LONG>(drawn.left, rx);
                    drawn.right = std::max<LONG>(drawn.right, rx);
                    drawn.top = std::min<LONG>(drawn.top, ry);
                    drawn.bottom = std::max<LONG>(drawn.bottom, ry);
                }
    }
    textPainter_->GetSpace().AddSymbol(drawn);
}

// Outlines the symbol of a selected element. The GDI+ branch makes its own pen; the other relies
// on the selection pen that DrawElementSymbols has selected into the device context.
void QemPaint::DrawSelectionBox(ElementPass& pass, const POINT& d, const RECT& box, double angleDeg)
{
    if (gdi_) {
        const ArcPen* pen = PaletteArcPen(pass.other ? 103 : 101);
        if (!pen) return;
        Gdiplus::Pen* made = gdi_->CreatePenFromStyle(*pen, logPixels_, 1);
        if (!made) return;
        Gdiplus::Pen* previous = gdi_->SetPen(made);
        DrawRotatedBox(gdi_, dc_, d, box, angleDeg);
        // The previous pen goes back before the temporary one is deleted, so the GDI+ wrapper is
        // not left holding a deleted pen.
        gdi_->SetPen(previous);
        ZuGdi::DeleteObject(made);
        return;
    }
    if (!dc_) return;
    // The box is drawn as a polygon, which would be filled with the current brush and cover the
    // symbol.
    dc_->SelectStockObject(NULL_BRUSH);
    DrawRotatedBox(nullptr, dc_, d, box, angleDeg);
}

// Stands in for a missing symbol on a selected element, drawn with the pen already selected in the
// device context.
void QemPaint::DrawElementMarker(ElementPass& pass, const POINT& d, int nodeKind)
{
    if (!dc_) return;
    dc_->SelectStockObject(NULL_BRUSH);
    const int r = pass.r, c = pass.c;
    if (pass.node) {
        // GDI leaves out the right and bottom edges, hence the added 1: with c = 5 the square
        // covers 11 pixels, centred on the point.
        if (nodeKind == 0)
            dc_->Rectangle(d.x - c, d.y - c, d.x + c + 1, d.y + c + 1);
        else
            dc_->Ellipse(d.x - r, d.y - r, d.x + r + 1, d.y + r + 1);
        return;
    }
    // The cross waits in the path until the StrokePath below, while the circle is drawn at once.
    PathAddDeviceSegment(d.x - c, d.y - c, d.x + c + 1, d.y + c + 1);
    PathAddDeviceSegment(d.x - c, d.y + c, d.x + c + 1, d.y - c - 1);
    dc_->Ellipse(d.x - r, d.y - r, d.x + r + 1, d.y + r + 1);
    StrokePath();
}

namespace {

// The pens of a marks pass, deleted with it.
struct MarkPens {
    HPEN selection = nullptr, p102 = nullptr, erase = nullptr;
    HPEN mark[2] = {}, halo[2] = {};
    // The pens must be out of the device context by now; both mark painters select BLACK_PEN as
    // their last step for that reason. A copy of this struct would delete the same pens twice.
    ~MarkPens()
    {
        for (HPEN pen : {selection, p102, erase, mark[0], mark[1], halo[0], halo[1]})
            if (pen) DeleteObject(pen);
    }
};

// Pen 101's definition in another width and colour.
HPEN DerivedPen(const ArcPen& base, float width, COLORREF colour, int dpi)
{
    // Works on a copy so that the palette's pen stays unchanged; what is not overridden here still
    // comes from the base pen.
    ArcPen pen = base;
    pen.Width = width;
    pen.Color = colour;
    return CreatePenFromArcPen(pen, dpi);
}

// Lets a palette without this pen still give a usable one, in black with the default settings of
// ArcPen.
HPEN PenOrBlack(const ArcPen* pen, int dpi)
{
    if (pen) return CreatePenFromArcPen(*pen, dpi);
    ArcPen black;
    black.Color = 0;
    return CreatePenFromArcPen(black, dpi);
}

void CrossLines(CDC* dc, int x, int y, int c)
{
    // LineTo stops before its end point, so the end is one further: with x = 100 and c = 5 the
    // line covers 95 to 105. It draws at once with the selected pen, whereas the path keeps its
    // segments for later.
    dc->MoveTo(x - c, y - c);
    dc->LineTo(x + c + 1, y + c + 1);
    dc->MoveTo(x - c, y + c);
    dc->LineTo(x + c + 1, y - c - 1);
}

}  // namespace

// Ties a mark to the scale range of its element's symbol. An element without styles, without a
// pattern or with an empty pattern kind has no such range, so its mark is shown.
bool QemPaint::PatternAdmitsScale(ElementPass& pass, int32_t i)
{
    if (!pass.params || pass.fields.renderKey < 0) return true;
    const PntPat* pattern = FindStyleByRenderKey(pass.db, pass.fields.renderKey, i, pass.params);
    return !pattern || PntPatGetKind(*pattern) == 0 || IsStyleScaleVisible(pattern->ScaleDispControl);
}

// With deferred marks, records a selected element in view. During a redraw it instead wipes the
// old selection mark of one that is no longer selected but carries the erase bit.
void QemPaint::NoteMarkSelection(ElementPass& pass, uint32_t flag, const _FPOINT& p, const POINT& d)
{
    if (!pass.deferMarks || !Inside(mapClip_, p)) return;
    if (flag & kSelectedOrMarked)
        SelMarkList(pass.node ? 1 : 4, 0).push_back(d);
    else if (redrawMode_ && (flag & kEraseMark))
        EraseSelectionMark(d.x, d.y, 1);
}

// Draws a circle and cross at each point. Crosses drawn without a halo are collected in the path
// and stroked when the pen changes, so consecutive points with the same pen share one stroke.
void QemPaint::DrawPointMarks(ElementPass& pass)
{
    if (!dc_) return;
    const ArcPen* pen101 = PaletteArcPen(101);
    const ArcPen* markPen = PaletteArcPen(pass.other ? 132 : 131);
    const PolBrush* brush200 = GetPolBrush(200);
    // The mask and halo pens are made from these: without them no marks.
    if (!pen101 || !markPen || !brush200) return;
    dc_->SelectStockObject(NULL_BRUSH);
    if (!IsStyleScaleVisible(markPen->ScaleDispControl)) return;
    SyncDc();
    MarkPens pens;
    pens.selection = PenOrBlack(PaletteArcPen(pass.other ? 103 : 101), logPixels_);
    pens.mark[0] = CreatePenFromArcPen(*markPen, logPixels_);
    pens.p102 = PenOrBlack(PaletteArcPen(102), logPixels_);
    // The mark's own width in the colour of brush 200, so that drawing over an old mark covers its
    // full line.
    pens.erase = DerivedPen(*pen101, markPen->Width, brush200->Color, logPixels_);
    pens.halo[0] = DerivedPen(*pen101, markPen->Width, LabelContrastColor(markPen->Color), logPixels_);
    const int halo = sysEnv_ && (sysEnv_->PntPattern & 1);
    const int r = pass.r, c = pass.c;
    // The symbol pass has just used this same grid. Without the reset, the mark of a point whose
    // symbol was drawn would be skipped as a duplicate.
    if (pass.dup) pass.dup->Reset();
    ClearPath();
    ResetPathCursor();

    QemLayer* layer = pass.layer;
    // No pen counts as selected yet, so the first point selects its own.
    HPEN current = nullptr;
    const int32_t n = pass.count;
    for (int32_t k = 1; k <= n; ++k) {
        if ((k & 1023) == 1 && IsCancelled()) break;
        const int32_t i = pass.reverse ? n + 1 - k : k;
        const LayerPnt* e = layer->GetPnt(i);
        if (!e || e->Status != 1) continue;
        const uint32_t flag = e->Flag;
        if ((flag & kHidden) || (redrawMode_ && !(flag & kChanged))) continue;
        if (fastPaint_ && !Inside(mapClipWide_, e->P)) continue;
        if (!PatternAdmitsScale(pass, i) || !MatchRenderKey(displayFilter_, pass.db, i)) continue;
        POINT d;
        MapToDevice(e->P, d);
        // Comes before the duplicate test, so selected points sharing a pixel are still recorded.
        NoteMarkSelection(pass, flag, e->P, d);
        if (pass.dup && pass.dup->IsEnabled() && pass.dup->CheckAndAdd(d)) continue;
        // The order sets the priority: erasing beats selection, selection beats pen 102, and the
        // normal mark pen comes last.
        HPEN want = (flag & kErased)                    ? pens.erase
                    : pass.MarkerFirst(flag)            ? pens.selection
                    : (!pass.other && (flag & kPen102)) ? pens.p102
                                                        : pens.mark[0];
        if (want != current) {
            // The crosses collected so far belong to the old pen and must be stroked before the
            // new one is selected.
            StrokePath();
            dc_->SelectObject(want);
            current = want;
        }
        if (!halo || (flag & kNoHalo)) {
            PathAddDeviceSegment(d.x - c, d.y - c, d.x + c + 1, d.y + c + 1);
            PathAddDeviceSegment(d.x - c, d.y + c, d.x + c + 1, d.y - c - 1);
        } else {
            // The halo is the same mark in a contrasting colour, shifted one pixel left, right, up
            // and down; the mark itself then goes on top.
            dc_->SelectObject(pens.halo[0]);
            for (int s : {-1, 1}) {
                CrossLines(dc_, d.x + s, d.y, c);
                dc_->Ellipse(d.x + s - r, d.y - r, d.x + s + r + 1, d.y + r + 1);
            }
            for (int s : {-1, 1}) {
                CrossLines(dc_, d.x, d.y + s, c);
                dc_->Ellipse(d.x - r, d.y + s - r, d.x + r + 1, d.y + s + r + 1);
            }
            // The device context must again hold the pen that current names, or the comparison for
            // the next point would skip a needed change.
            dc_->SelectObject(current);
            CrossLines(dc_, d.x, d.y, c);
        }
        dc_->Ellipse(d.x - r, d.y - r, d.x + r + 1, d.y + r + 1);
    }
    StrokePath();
    dc_->SelectStockObject(BLACK_PEN);
}

// Draws a square or a circle at each node, by kind. Index 0 and 1 of the pens and switches follow
// the kind, and a kind whose pen is out of its scale range is switched off by itself.
void QemPaint::DrawNodeMarks(ElementPass& pass)
{
    if (!dc_) return;
    int on[2] = {pass.marks[0], pass.marks[1]};
    const ArcPen* pen101 = PaletteArcPen(101);
    const PolBrush* brush200 = GetPolBrush(200);
    const ArcPen* markPen[2] = {PaletteArcPen(pass.other ? 124 : 122), PaletteArcPen(pass.other ? 123 : 121)};
    // The mask and halo pens are made from these: without them no marks.
    if (!pen101 || !brush200 || !markPen[0] || !markPen[1]) return;
    for (int kind = 0; kind < 2; ++kind)
        if (!IsStyleScaleVisible(markPen[kind]->ScaleDispControl)) on[kind] = 0;
    if (!on[0] && !on[1]) return;
    SyncDc();
    dc_->SelectStockObject(NULL_BRUSH);
    MarkPens pens;
    pens.selection = PenOrBlack(PaletteArcPen(pass.other ? 103 : 101), logPixels_);
    pens.p102 = PenOrBlack(PaletteArcPen(102), logPixels_);
    // The width of kind 1's pen serves the erase pen and both halo pens.
    const float width = markPen[1]->Width;
    pens.erase = DerivedPen(*pen101, width, brush200->Color, logPixels_);
    for (int kind = 0; kind < 2; ++kind) {
        pens.mark[kind] = CreatePenFromArcPen(*markPen[kind], logPixels_);
        pens.halo[kind] = DerivedPen(*pen101, width, LabelContrastColor(markPen[kind]->Color), logPixels_);
    }
    const int halo = sysEnv_ && (sysEnv_->TNodePattern & 1);
    const int r = pass.r, c = pass.c;
    auto shape = [&](int kind, int x, int y) {
        if (kind == 0)
            dc_->Rectangle(x - c, y - c, x + c + 1, y + c + 1);
        else
            dc_->Ellipse(x - r, y - r, x + r + 1, y + r + 1);
    };

    QemLayer* layer = pass.layer;
    for (int32_t i = 1; i <= pass.count; ++i) {
        if ((i & 1023) == 1 && IsCancelled()) break;
        const LayerNode* e = layer->GetNode(i);
        if (!e || e->Status != 1) continue;
        // A count of exactly 1 makes the node kind 0, the square; any other count, zero included,
        // gives the circle.
        const int kind = e->Count == 1 ? 0 : 1;
        const uint32_t flag = e->Flag;
        if (!on[kind] || (flag & kHidden) || (redrawMode_ && !(flag & kChanged))) continue;
        // Nodes out of view are skipped in every mode, not just in fast painting as with points.
        if (!Inside(mapClip_, e->P)) continue;
        if (!PatternAdmitsScale(pass, i) || !MatchRenderKey(displayFilter_, pass.db, i)) continue;
        POINT d;
        MapToDevice(e->P, d);
        NoteMarkSelection(pass, flag, e->P, d);
        HPEN pen = (flag & kErased)                    ? pens.erase
                   : pass.MarkerFirst(flag)            ? pens.selection
                   : (!pass.other && (flag & kPen102)) ? pens.p102
                                                       : pens.mark[kind];
        if (halo && !(flag & kNoHalo)) {
            dc_->SelectObject(pens.halo[kind]);
            shape(kind, d.x - 1, d.y);
            shape(kind, d.x + 1, d.y);
            shape(kind, d.x, d.y - 1);
            shape(kind, d.x, d.y + 1);
            // With a halo the mark on top uses the normal pen of its kind, whatever was chosen
            // above.
            pen = pens.mark[kind];
        }
        dc_->SelectObject(pen);
        shape(kind, d.x, d.y);
    }
    StrokePath();
    dc_->SelectStockObject(BLACK_PEN);
}

// Turns the box about the given centre. The angle is negated because device y grows downwards: at
// 90 degrees a corner to the right of the centre moves above it.
void RotatedBoxCorners(const POINT& centre, const RECT& box, double angleDeg, POINT out[4])
{
    const double theta = -angleDeg * 3.141592653589793 / 180;
    const double cs = std::cos(theta), sn = std::sin(theta);
    // The corners go round the box from top left through bottom left and bottom right to top
    // right. The outline and the corner marks rely on neighbours being next to each other.
    const double xs[4] = {double(box.left - centre.x), double(box.left - centre.x),
                          double(box.right - centre.x), double(box.right - centre.x)};
    const double ys[4] = {double(box.top - centre.y), double(box.bottom - centre.y),
                          double(box.bottom - centre.y), double(box.top - centre.y)};
    for (int k = 0; k < 4; ++k) {
        out[k].x = int(xs[k] * cs - ys[k] * sn) + centre.x;
        out[k].y = int(xs[k] * sn + ys[k] * cs) + centre.y;
    }
}

// Gives the three points of an angle at corner k + 1, with arms a quarter of the sides long. For
// corners (0,0), (0,40), (40,40), (40,0) and k = 0 these are (0,30), (0,40) and (10,40).
void RotatedBoxCornerMark(const POINT corners[4], int k, POINT out[3])
{
    const POINT& K = corners[k];
    const POINT& N = corners[(k + 1) % 4];
    const POINT& F = corners[(k + 2) % 4];
    out[0] = POINT{int(0.25 * K.x + 0.75 * N.x), int(0.25 * K.y + 0.75 * N.y)};
    out[1] = N;
    out[2] = POINT{int(0.25 * F.x + 0.75 * N.x), int(0.25 * F.y + 0.75 * N.y)};
}

// Draws through gdi if it is given, otherwise through dc, with the pen the caller has selected
// there.
void QemPaint::DrawRotatedBox(ZuGdi* gdi, CDC* dc, const POINT& centre, const RECT& box, double angleDeg)
{
    if (!gdi && !dc) return;
    POINT corners[4];
    RotatedBoxCorners(centre, box, angleDeg, corners);
    // This setting replaces the closed outline with four corner marks, one for each k.
    if (settings_.DrawPatRect) {
        for (int k = 0; k < 4; ++k) {
            POINT mark[3];
            RotatedBoxCornerMark(corners, k, mark);
            if (gdi) {
                gdi->DrawLines(mark, 3);
            } else {
                dc->MoveTo(mark[0].x, mark[0].y);
                dc->LineTo(mark[1].x, mark[1].y);
                dc->LineTo(mark[2].x, mark[2].y);
            }
        }
        return;
    }
    if (gdi) {
        // DrawLines does not close the figure, so the first corner is repeated; Polygon below
        // closes it by itself.
        const POINT ring[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
        gdi->DrawLines(ring, 5);
    } else {
        dc->Polygon(corners, 4);
    }
}
