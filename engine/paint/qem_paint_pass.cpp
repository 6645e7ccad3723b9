/*
 * Carries out one numbered step of a paint, the number being currentCode_. DrawPass and
 * DrawPassLayerMajor both offer the code to RunGlobalCode first, then divert 801 to 899 to the
 * wide-area drawing, and otherwise may walk the layers. DrawPass paints one code over the layers
 * per call, while the layer-major form waits for 9001 and then paints a whole draw order layer by
 * layer. WalkLayers picks and binds each layer, and DrawLayerCode turns the code into calls of the
 * element drawers. Texts held by textPainter_ go out late, at code 9999 or after each layer, and
 * keep clear of pictures still to come.
 */
#include <algorithm>
#include <cmath>

#include "common/sym/line_symbol.h"
#include "engine/base/qem_base.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/style/qem_disp_mode.h"

namespace {

// Mode 0 is the full redraw; any other value is a lighter one that leaves out the steps guarded by
// this test.
bool Full(int drawOption) { return drawOption == 0; }

// Text that is no whole number counts as 0, so a key cannot switch something on by accident: " 1 "
// gives 1, "yes" and "1.5" give 0.
int KeyInt(const QemBase* object, const char* key)
{
    const QString name = QString::fromLatin1(key);
    bool ok = false;
    const int v = FindKeyPairValue(&name, object->GetKeyPairs()).trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

// Returns true when the code is one of the global steps, even if the redraw mode or a display flag
// kept it from drawing: 31 in mode 1 draws nothing and still gives true. Both passes go on to
// their later stages whatever comes back.
bool QemPaint::RunGlobalCode(int code, bool layerMajor)
{
    const DispModeParams& p = *dispMode_->GetParams();
    const bool full = Full(redrawMode_);
    switch (code) {
        case 2:
            if (full && (p.Grid || p.Grid2.On)) DrawGrids(dispMode_);
            return true;
        case 21:
        case 22:
            // Codes 21 and 22 become image index 0 and 1.
            if (full && p.Wai) DrawWaiImages(code - 21);
            return true;
        case 31:
            if (full) DrawHMesh();
            return true;
        case 32:
        case 33:
        case 34:
            if (full) DrawTin();
            return true;
        case 41:
            if (full) {
                DrawCjTiles();
                DrawCjbk();
                // The one step here that depends on the pass: a layer-major paint leaves the WMTS
                // layers out.
                if (!layerMajor) DrawWmtsLayers();
                DrawWmsLayers();
                DrawCjbkDataSets();
                DrawImageList();
            }
            return true;
        case 61:
            return true;
        case 601:
            if (full) DrawOverlayPolygon();
            return true;
        case 602:
            // Not tied to a full redraw, so markers and numbered points are drawn again in the
            // lighter modes too.
            DrawMarkers();
            DrawNumberedPoints();
            return true;
        case 603:
            if (full) DrawOverlayPolyline();
            return true;
        case 604:
            if (full) DrawOverlayAreas();
            return true;
        case 901:
        case 902:
        case 903:
        case 904:
            // Codes 901 to 904 stand for picture levels 0 to 3, the same mapping ReserveLaterBoxes
            // uses for its bits.
            if (full && p.BkPicture) DrawPictures(code - 901);
            return true;
        case 8001:
            DrawQuickShapes();
            return true;
        case 8101:
            DrawScaleBar(settings_.ScaleBarMode, 0);
            return true;
        case 8102:
            DrawCornerOverlay(0);
            return true;
        case 8201:
            DrawEShape();
            return true;
        default:
            return false;
    }
}

// Gives the upright pixel box around a picture that labels must avoid. On false the box is left
// unwritten, so it may be read only after true.
bool QemPaint::PictureDeviceBox(QemPicture* picture, RECT& box)
{
    // Legends, bars, roses and tables are read, not seen through; an image
    // over the chart may cover all of it and leaves the labels alone.
    switch (picture->GetPictureType()) {
        case QemPicture::kPalette:
        case QemPicture::kPaletteSlave:
        case QemPicture::kScaleBar:
        case QemPicture::kCompass:
        case QemPicture::kDb:
        case QemPicture::kDb2:
            break;
        default:
            return false;
    }
    ZuRotRect place;
    _FPOINT corners[4];
    if (!GetDataRectInView(picture, &place, corners)) return false;
    _FPOINT d[4];
    for (int k = 0; k < 4; ++k)
        if (!MapToDeviceF(corners[k], d[k])) return false;
    // A rotated picture has no fixed first corner, so the extremes are taken over all four.
    const auto [x0, x1] = std::minmax({d[0].x, d[1].x, d[2].x, d[3].x});
    const auto [y0, y1] = std::minmax({d[0].y, d[1].y, d[2].y, d[3].y});
    // Put as a negated test so that a NaN extent is refused along with a huge one; either would
    // make the conversion to int below meaningless.
    if (!(x1 - x0 < 1e6 && y1 - y0 < 1e6)) return false;
    // Rounded outward so that partly covered pixels count: 10.2 to 19.6 becomes 10 to 20.
    box = RECT{int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1))};
    return true;
}

// Marks the places of pictures painted after the texts as taken, since such a picture would
// otherwise cover labels already drawn. Does nothing in a light redraw, with pictures switched off
// or without a positive scale.
void QemPaint::ReserveLaterBoxes(LabelSpace& space)
{
    if (!project_ || !dispMode_ || !dispMode_->GetParams()->BkPicture || redrawMode_ != 0 || scale_ <= 0)
        return;
    // The picture levels whose pass comes after the flush.
    unsigned later = 0;
    bool flushed = false;
    for (const _QemPaintDrawOrder& entry : drawOrder_) {
        if (entry.ID == 9999) flushed = true;
        // One bit per level. With an order of 901, 9999, 903 only 903 follows the flush, which
        // sets bit 2 and gives 4.
        if (flushed && !entry.Skip && entry.ID >= 901 && entry.ID <= 904) later |= 1u << (entry.ID - 901);
    }
    later &= ~picturesLeft_;
    const int savedControl = scaleControlOn_;
    // Forced on for the visibility tests below and put back after the loop, because WalkLayers
    // sets this flag for the layer it is drawing.
    scaleControlOn_ = 1;
    for (int i = 0; later && i < project_->GetPictureCount(); ++i) {
        QemPicture* p = project_->GetPicture(i, 1);
        // The level must be known to lie in 0 to 3 before it is used as a shift count; a negative
        // shift would be undefined.
        if (!p || p->GetStatus() == 0 || p->GetLevel() < 0 || p->GetLevel() > 3 ||
            !(later & (1u << p->GetLevel())))
            continue;
        const ScaleDispControl& c = p->ScaleDisp;
        if (!IsScaleVisible(ScaleControl{c.Ctrl, c.MaxDenomi, c.MinDenomi})) continue;
        RECT box;
        if (PictureDeviceBox(p, box)) space.AddSymbol(box);
    }
    scaleControlOn_ = savedControl;
}

// Places and draws the texts collected so far. It can run several times in a paint, once per layer
// in the layer-major form, so the boxes of later pictures are reserved on the first run alone.
void QemPaint::FlushDeferredTexts()
{
    if (!textPainter_) return;
    // Before the context is synced: measuring may select its own objects.
    if (!laterBoxesReserved_) {
        laterBoxesReserved_ = true;
        ReserveLaterBoxes(textPainter_->GetSpace());
    }
    SyncDc();
    textPainter_->SetGraphics(gdi_);
    // Overdraw class 1 is also the one DrawLayerCode uses for codes 121, 221, 321 and 421.
    BeginOverdraw(1, paintLayer_, 0);
    textPainter_->Flush(dc_, 1);
    EndOverdraw(0);
}

// The code-major pass, called once per code: 101 draws the arcs of the other layers, 1101 those of
// the current one.
void QemPaint::DrawPass(const std::vector<PaintLayerEntry>& layers, std::vector<PaintLayerState>& layerStates,
                        std::vector<PaintLayerState>& entryStates)
{
    if (!project_ || !dispMode_) return;
    // Global steps run with the current layer bound; WalkLayers binds its own layers afterwards.
    BindLayer(project_->GetCurLayer());
    if (!SyncDc() && Full(redrawMode_)) ApplyClipRect(1);
    const int code = currentCode_;
    RunGlobalCode(code, false);
    if (code >= 801 && code <= 899) {
        if (Full(redrawMode_) && dispMode_->GetParams()->WaLine) DrawWideAreaCode(code, false, entryStates);
        return;
    }
    if (code == 9999) {
        // A cancelled paint leaves its collected texts undrawn.
        if (IsCancelled()) return;
        if (alignFlag_) FlushDeferredTexts();
        return;
    }
    WalkLayers(layers, layerStates, false);
}

// Layers are drawn at code 9001 alone, so a call with 101 paints no layer. There is no branch for
// 9999, because the walk flushes the texts after each layer.
void QemPaint::DrawPassLayerMajor(const std::vector<PaintLayerEntry>& layers,
                                  std::vector<PaintLayerState>& layerStates,
                                  std::vector<PaintLayerState>& entryStates)
{
    if (!project_ || !dispMode_) return;
    if (!SyncDc()) ApplyClipRect(1);
    const int code = currentCode_;
    RunGlobalCode(code, true);
    if (code >= 801 && code <= 899) {
        if (Full(redrawMode_) && dispMode_->GetParams()->WaLine) {
            DrawWideAreaCode(code, true, entryStates);
            // Drawn once: the next layer's flush must not draw them again.
            if (alignFlag_) {
                FlushDeferredTexts();
                if (textPainter_) textPainter_->Clear();
            }
        }
        return;
    }
    if (code == 9001) WalkLayers(layers, layerStates, true);
}

// Slot 0 of layerStates belongs to the current layer and slot i + 1 to list entry i, so the vector
// needs one element more than the list. With three entries the steps visit entries 2, 1, 0 and
// then the current layer, using slots 3, 2, 1, 0. A shorter vector gives the drawers a null state.
void QemPaint::WalkLayers(const std::vector<PaintLayerEntry>& layers,
                          std::vector<PaintLayerState>& layerStates, bool layerMajor)
{
    QemLayer* const current = project_->GetCurLayer();
    const int code = currentCode_;
    const DispModeParams& p = *dispMode_->GetParams();
    // Entries from the last to the first, then the current layer on top.
    const int n = int(layers.size());
    for (int step = 0; step <= n; ++step) {
        const bool isCurrent = step == n;
        QemLayer* layer = isCurrent ? current : layers[size_t(n - 1 - step)].layer;
        if (!layer) continue;
        // The current layer is also in the list; without this it would be drawn twice in a
        // layer-major walk.
        if (!isCurrent && (layer == current || layers[size_t(n - 1 - step)].mode == 0)) continue;
        PaintLayerState* state = nullptr;
        const size_t slot = isCurrent ? 0 : size_t(n - step);
        if (slot < layerStates.size()) state = &layerStates[slot];

        if (!layerMajor) {
            // Codes 1000 to 1999 address the current layer and the rest the others, so one call
            // never draws both.
            if (isCurrent ? (code < 1000 || code > 1999) : (code >= 1000 && code <= 1999)) continue;
            if (!isCurrent && (redrawMode_ & 3) == 2) continue;
        }
        if (IsCancelled()) return;

        const DispModeElmFlags& block = isCurrent ? p.Foreground : p.Background;
        scaleControlOn_ = block.ScaleCtrl;
        layerScale_ = layer->GetScaleDenomi();
        if (block.ScaleCtrl) {
            if (!isCurrent) {
                // Another layer drops out as soon as the scale leaves its range. The current layer
                // needs both low bits of Ctrl for that: with 1 it stays visible, with 3 it goes.
                if (!layer->IsInScaleRange(scale_)) continue;
            } else if ((layer->GetScaleCtrl().Ctrl & 3) == 3 && !layer->IsInScaleRange(scale_)) {
                continue;
            }
        }
        if ((printMode_ || printLayout_) && KeyInt(layer, "NoPrint") > 0) continue;
        if (CLineSymbol* symbol = CLineSymbol::Global()) symbol->AttachPaint(this);
        BindLayer(layer);
        const int background = isCurrent ? 0 : 1;
        layerCode_ = uint16_t(code);
        if (!layerMajor) {
            DrawLayerCode(code, isCurrent ? code - 1000 : code, block, background, state, false);
        } else {
            for (const _QemPaintDrawOrder& entry : drawOrder_) {
                if (entry.Skip) continue;
                const int c = entry.ID;
                // Codes from 1000 up repeat the lower ones for the current layer, which this walk
                // already covers with the lower codes. 1523 and 1991 are let through, 1991 for the
                // current layer alone.
                if (c >= 1000 && c != 1523 && c != 1991) continue;
                if (c == 1991 && !isCurrent) continue;
                layerCode_ = uint16_t(c);
                DrawLayerCode(c, c >= 1000 ? c - 1000 : c, block, background, state, true);
                // Breaks instead of returning, so that texts this layer has already deferred are
                // still flushed below.
                if (IsCancelled()) break;
            }
            if (alignFlag_) {
                FlushDeferredTexts();
                if (textPainter_) textPainter_->Clear();
            }
        }
    }
}

// The code is the step as ordered, base the same step without the current layer's offset of 1000:
// 1101 arrives as base 101. In a code-major pass the block's flags decide here whether a drawer is
// called; in a layer-major one many drawers are called regardless and get the flag's address.
void QemPaint::DrawLayerCode(int code, int base, const DispModeElmFlags& block, int background,
                             PaintLayerState* state, bool layerMajor)
{
    const bool full = Full(redrawMode_) || layerMajor;
    const bool test = !layerMajor;
    const uint8_t* arc = &block.ArcLine;
    const uint8_t* node = &block.TNode;
    const uint8_t* point = &block.Pnt;
    const uint8_t* polygon = &block.PolFill;
    const uint8_t* frame = &block.Frame;
    QemLayer* const layer = paintLayer_;
    // Keeps BeginOverdraw and EndOverdraw paired around a drawer, whatever the drawer returns.
    auto bracket = [&](int overdrawClass, auto&& call) {
        BeginOverdraw(overdrawClass, layer, 0);
        call();
        EndOverdraw(0);
    };
    switch (base) {
        case 1:
            if (full) DrawLayerFrame(frame, background);
            break;
        case 101:
            if (!test || block.ArcLine || block.ArcVertex || block.ArcArrow)
                bracket(3, [&] { DrawArcs(arc, background, base); });
            break;
        case 111:
            if (!test || block.ArcAttrib) DrawArcs(arc, background, base);
            break;
        case 113:
            DrawArcCharts(arc, background);
            break;
        case 121:
            if (!test || block.ArcAttrib) bracket(1, [&] { DrawArcs(arc, background, base); });
            break;
        case 201:
            if (!test || block.TNode || block.JNode) bracket(2, [&] { DrawNodes(node, background, base); });
            break;
        case 211:
            if (!test || block.NodeAttrib) bracket(2, [&] { DrawNodes(node, background, base); });
            break;
        case 213:
            DrawNodeCharts(node, background);
            break;
        case 221:
            if (!test || block.NodeAttrib) bracket(1, [&] { DrawNodes(node, background, base); });
            break;
        case 301:
        case 302:
        case 303:
        case 304:
            // Each of the four codes serves one fill level, so a layer's polygons are filled in a
            // single one of them: level 2 at 303.
            if (!test || (layer->PolFillLevel == base - 301 && layer->HasLivePols()))
                bracket(4, [&] { DrawPolygons(polygon, background, base, state); });
            break;
        case 312:
            DrawPolygonCentrePoints(background);
            break;
        case 313:
            DrawPolygonCharts(polygon, background);
            break;
        case 321:
            bracket(1, [&] { DrawPolygons(polygon, background, base, state); });
            break;
        case 401:
            if (!test || block.Pnt) bracket(2, [&] { DrawPoints(point, background, base); });
            break;
        case 411:
            if (!test || block.PntAttrib) bracket(2, [&] { DrawPoints(point, background, base); });
            break;
        case 413:
            DrawPointCharts(point, background);
            break;
        case 421:
            if (!test || block.PntAttrib) bracket(1, [&] { DrawPoints(point, background, base); });
            break;
        case 511:
        case 512:
            if (full) DrawImageLayer(frame, background, base);
            break;
        case 523:
            if (full) DrawCellGrid(frame, background, base);
            break;
        // The argument does not follow the code order: 701 passes 2 and 702 passes 1.
        case 701:
            DrawSelectionMarks(2);
            break;
        case 702:
            DrawSelectionMarks(1);
            break;
        case 703:
            DrawSelectionMarks(3);
            break;
        case 704:
            DrawSelectionMarks(4);
            break;
        default:
            break;
    }
    // Bases 991 and 992 match no case above, so the full code is tested here. Both walks let these
    // codes through for the current layer only.
    if (code == 1991 || (code == 1992 && !layerMajor)) {
        if (!dispMode_->GetParams()->HideBpos) DrawGcpMarkers(code);
        if (dispMode_->GetParams()->MeshLabel) DrawHMeshLabels();
    }
}

// The tiles go first, so the slots are painted over them.
void QemPaint::DrawWideAreaCode(int code, bool layerMajor, std::vector<PaintLayerState>& entryStates)
{
    DrawGeoJsonTiles(code, layerMajor);
    DrawWvecSlots(code, layerMajor, entryStates);
}
