// The project's georeferenced background images (passes 21 and 22, and
// the quick redraw): each image whole, in pieces read from its file at a
// reduction, or magnified into pixel blocks; and the prefetch that fills
// the tile caches of the wide-area images in view without drawing.
#include <algorithm>
#include <cmath>

#include "engine/layer/qem_layer.h"
#include "engine/paint/dib_crop_enlarge.h"
#include "engine/paint/image_paint_support.h"
#include "engine/paint/image_placement.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_wide_image.h"

namespace {

// Finds the background images that fall in the view, works out which part of each image the view
// shows, and draws that part. RedrawQuick binds the current layer and runs DrawWaiImages for both
// groups; that picks the layers and hands each image to DrawWaiImage, which draws it in pieces, as
// enlarged blocks through DrawPixelBlocks, or whole. The prefetch methods repeat the selection and
// the placement but end in a cache request instead of a drawing call. Both paths need paintLayer_
// set beforehand, since its record is the frame the selection works in, and both stop between
// images once the paint is cancelled.
QemWai* WaiOf(QemMgr* project) { return project ? dynamic_cast<QemWai*>(project->GetWai()) : nullptr; }

// A TopLevel layer counts as transparent even with its Transparent flag off. A nonzero
// TransparentEx goes out with bits 0xC0 set, so 0x05 gives 0xC5; a zero one gives plain 1.
int LayerTransparency(const QemWaiLayer& layer)
{
    if (!layer.Transparent && !layer.TopLevel) return 0;
    return layer.TransparentEx ? int(layer.TransparentEx | 0xC0) : 1;
}

// A view box and an image box in Web Mercator, both with positive sizes.
bool MercatorBoxes(const WebMercatorTransform& m, const FRect& view, const FRect& image, FRect& vm, FRect& im)
{
    vm = m.ProjectRect(view);
    im = m.ProjectRect(image);
    // DrawWaiImage divides by the image box's width and height, so vm and im may be used only
    // after a true result. A size that is not a number fails the comparison too.
    return vm.Width() > 0 && vm.Height() > 0 && im.Width() > 0 && im.Height() > 0;
}

// Needs at least one corner, because the first is read unconditionally to start the box.
FRect BoundsOf(const _FPOINT* corners, int count)
{
    FRect b(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (int i = 1; i < count; ++i) {
        b.x0 = std::min(b.x0, corners[i].x), b.x1 = std::max(b.x1, corners[i].x);
        b.y0 = std::min(b.y0, corners[i].y), b.y1 = std::max(b.y1, corners[i].y);
    }
    return b;
}

}  // namespace

void QemPaint::RedrawQuick()
{
    if (view_.width <= 0 || view_.height <= 0) return;
    if (project_) paintLayer_ = project_->GetCurLayer();
    SetupCurLayerTransform();
    BindLayer(paintLayer_);
    SetupCurLayerTransform();
    QemWai* wai = WaiOf(project_);
    if (!wai || IsCancelled()) return;
    // This pair encloses both groups, and DrawWaiImages opens and closes its own inside it, so the
    // calls nest. A return added in between must not skip EndPaint.
    wai->BeginPaint();
    // Group 0 comes first and group 1, the TopLevel layers, second, so the latter lie over the
    // former.
    for (int group = 0; group < 2 && !IsCancelled(); ++group) DrawWaiImages(group);
    wai->EndPaint();
}

// Returns 1 only for a cancelled paint. Nothing selected, nothing visible and everything drawn all
// return 0.
int QemPaint::DrawWaiImages(int group)
{
    if (IsCancelled()) return 1;
    QemWai* wai = WaiOf(project_);
    if (!wai || !paintLayer_) return 0;
    CoordInfoRecord frame;
    paintLayer_->GetRecord(frame);
    std::vector<int> layers;
    if (wai->DrawAllLayer) {
        const int order = project_->GetKeyPairInt(QStringLiteral("@WaiLayerOrderMode"), 0);
        // The low two bits of the project's setting move up by one place: 3 is passed as 6, and 5
        // keeps only its lowest bit and is passed as 2.
        if (!wai->SelectDrawImages(frame, scale_, nullptr, layers, (order & 3) << 1)) return 0;
    } else {
        const int one = wai->SelectDrawLayers(frame, view_, clip_, scale_, nullptr, 0, nullptr);
        if (one < 0) return 0;
        layers.push_back(one);
    }
    // The display mode's scale switch holds only for this loop. The loop leaves by break or
    // continue, never by return, so the old value is put back below.
    const int oldScaleControl = scaleControlOn_;
    if (dispMode_) scaleControlOn_ = dispMode_->GetParams()->Background.ScaleCtrl;
    wai->BeginPaint();
    for (int position : layers) {
        if (IsCancelled()) break;
        QemWaiLayer* layer = wai->GetLayer(position);
        if (!layer) continue;
        // A slave layer follows the project layer that bears its title. If there is no such layer,
        // it is drawn like any other.
        if (layer->SlaveLayer) {
            if (QemLayer* tied = project_->FindLayer(layer->GetTitle())) {
                bool shown = tied->IsVisible();
                // A nonzero Status overrides the tied layer's own visibility: 1 shows it, any
                // other value hides it. Zero leaves the layer's own answer standing.
                if (const LayerDispMode* mode = GetLayerDispMode(tied); mode && mode->Status)
                    shown = mode->Status == 1;
                if (!shown) continue;
                if (scaleControlOn_ && !IsStyleScaleVisible(tied->GetScaleCtrl())) continue;
            }
        }
        if ((layer->TopLevel ? 1 : 0) != group) continue;
        // Suspending is matched by the resume after the image loop; cancelling ends that loop
        // without returning, so the resume is still reached.
        if (layer->NoGdiplus) SuspendGdiPlus();
        layer->SortImages(5);
        const int transparency = LayerTransparency(*layer);
        for (int i = 0; i < layer->GetItemCount() && !IsCancelled(); ++i)
            DrawWaiImage(layer, i, transparency);
        if (layer->NoGdiplus) ResumeGdiPlus();
    }
    wai->EndPaint();
    scaleControlOn_ = oldScaleControl;
    return IsCancelled() ? 1 : 0;
}

void QemPaint::DrawWaiImage(QemWaiLayer* layer, int index, int transparency)
{
    _QemWaiImage* image = layer ? layer->GetImage(index) : nullptr;
    // 40 is the size of a BITMAPINFOHEADER; an image whose header says otherwise is skipped, as
    // its width, height and depth are used below.
    if (!image || image->Hide == 1 || image->Header.biSize != 40 || IsCancelled()) return;
    CoordInfo frame;
    frame.SetRecord(image->Frame);
    ZuRotRect inView;
    _FPOINT inViewCorners[4];
    if (!GetDataRectInView(&frame, &inView, inViewCorners) || !(inView.width > 0) || !(inView.height > 0))
        return;
    // From here on the view is converted to the image's frame. The restorer has to stay in scope
    // until the last draw, because none of the returns below puts the transform back by itself.
    TransformRestorer restorer(*this);
    _FPOINT viewCorners[5];
    restorer.Convert(&frame, settings_.SemiCoordConv, viewCorners);

    ZuRotRect R;
    if (!frame.GetRotRect(R)) return;
    // The angle is taken out of R and kept in theta. The piece placement works on the upright
    // rectangle and passes theta separately, so leaving it in R would apply the turn twice.
    const double theta = R.angle;
    R.angle = 0;
    _FPOINT Q[4];
    frame.GetQuad(Q);
    // A top-down bitmap has a negative biHeight; only the number of rows matters here.
    const int W = image->Header.biWidth, H = std::abs(image->Header.biHeight);
    if (W <= 0 || H <= 0) return;
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0 && transform_->Mercator();
    const int projection = frame.GetProjectionFlag();
    const int affineOnly = projection == 0 && mercatorView ? 1 : 0;
    FRect win;
    double z = 1.0;
    const FRect source(0, 0, W, H);
    // win receives the view's box in image pixels and z the device pixels per image pixel: 0.25
    // means four image pixels fall on one device pixel, 3 means each covers three.
    if (!CalcQuadPlacement(Q, &source, &win, &z, affineOnly)) return;

    // Degree images spaced in Web Mercator: the window follows the view's
    // box in Mercator y rather than the affine fit.
    bool mercatorLayout = false;
    FRect Vm, Im;
    if (frame.IsDegree() && projection == 1 && std::fabs(theta) <= 1e-6 && transform_ &&
        transform_->Mercator()) {
        FRect imageBox;
        R.GetBounds(imageBox);
        if (MercatorBoxes(*transform_->Mercator(), BoundsOf(viewCorners, 4), imageBox, Vm, Im)) {
            // Columns follow the share of the image's Mercator width: W = 1000 with an image from
            // 0 to 100 and a view from 25 to 75 gives 250 to 750. Rows count down from the top
            // while Mercator y grows upwards, so the view's upper edge gives win.y0: H = 1000 and
            // a view from 60 to 80 in the same span gives rows 200 to 400.
            win.x0 = W * (Vm.x0 - Im.x0) / Im.Width();
            win.x1 = W * (Vm.x1 - Im.x0) / Im.Width();
            win.y0 = H * (1 - (Vm.y1 - Im.y0) / Im.Height());
            win.y1 = H * (1 - (Vm.y0 - Im.y0) / Im.Height());
            mercatorLayout = true;
        }
    }

    int32_t planes[9];
    DibColourArgs colours;
    colours.color = layer->Color;
    colours.bitPlanes = BitPlanesOf(layer->BitMask, planes);
    colours.transparent = transparency;
    colours.tpColor = layer->ColorTP;
    colours.blend = int(layer->Blend);
    colours.alpha = uint32_t(layer->Alpha);
    const uint32_t ownAlpha = image->Header.biBitCount == 32 ? 0x200 : 0;
    // Exactly one of 0x400 and 0x100 is set, 0x400 going with the Mercator window computed above.
    colours.flags = ownAlpha | (mercatorLayout ? 0x400u : 0x100u);

    const int kind = layer->GetReadMode(index);
    const bool covers = win.x0 <= 0 && win.x1 >= W && win.y0 <= 0 && win.y1 >= H;
    // Kinds 2 and 3 are always read in pieces. Kind 1 is only when part of it is out of view or it
    // shrinks to half or less: wholly in view at z = 0.8 it is loaded whole, at 0.5 it is read in
    // pieces.
    if (kind == 2 || kind == 3 || (kind == 1 && (!covers || z <= 0.5))) {
        const uint64_t budget = uint64_t(settings_.MaxImageSize) << 20;
        // A limit of 300 on a 600 dpi device halves z, so less data is read. The choice of path
        // above was made with the unreduced z, and win is not touched.
        if (settings_.MaxImageLogPixels > 0 && settings_.MaxImageLogPixels < deviceLogPixels_)
            z *= double(settings_.MaxImageLogPixels) / deviceLogPixels_;
        // Counted in 64 bits: a wide window at a high zoom passes 4 GiB.
        const double needed = std::max(0.0, (win.x1 - win.x0) * z * z * (win.y1 - win.y0) * 8);
        // n is first the number of budgets needed, then the pieces per side. A window of 4000 by
        // 3000 at z = 1 needs 96,000,000 bytes; with a 16 MiB budget that is 5 + 1 = 6, and the
        // root plus one gives 3 per side, 9 pieces in all. The cap keeps the conversion to 64 bits
        // in range.
        uint64_t n = needed >= 1.8e19 ? uint64_t(1) << 62 : uint64_t(needed) / budget + 1;
        if (n >= 2) n = uint64_t(std::sqrt(double(n)) + 1);
        const PixelWindow whole = WholePixelWindow(win, W, H);
        const int ww = whole.right - whole.left + 1, wh = whole.bottom - whole.top + 1;
        if (ww <= 0 || wh <= 0) return;
        // Never pieces narrower than a pixel.
        n = std::min<uint64_t>(n, uint64_t(std::min(ww, wh)));
        const int pieces = int(std::max<uint64_t>(n, 1));
        const int pw = ww / pieces, ph = wh / pieces;
        for (int k = 0; k < pieces && !IsCancelled(); ++k)
            for (int l = 0; l < pieces && !IsCancelled(); ++l) {
                RECT rect;
                rect.left = whole.left + l * pw;
                rect.top = whole.top + k * ph;
                // right and bottom are still inclusive here, so neighbours share one pixel line:
                // ten columns from 0 in three pieces become 0 to 3, 3 to 6 and 6 to 9. The last
                // piece runs to the window's edge and takes up the remainder of the division.
                rect.right = l == pieces - 1 ? whole.right : std::min(whole.right, int(rect.left) + pw);
                rect.bottom = k == pieces - 1 ? whole.bottom : std::min(whole.bottom, int(rect.top) + ph);
                // The readers take the far edges exclusive.
                rect.right += 1;
                rect.bottom += 1;
                // The placement goes by rect as it stands after the read, so the request is kept
                // apart for the second try at full size.
                RECT asked = rect;
                const BITMAPINFOHEADER* piece = layer->ReadImageRegion(index, rect, z <= 0.5 ? 1 / z : 1);
                if (!piece && z <= 0.5) {
                    rect = asked;
                    piece = layer->ReadImageRegion(index, rect, 1);
                }
                if (!piece || rect.right <= rect.left || rect.bottom <= rect.top) continue;
                // The shares are taken of the full image size, so the piece lands in the same
                // place whatever reduction it was read at.
                const double u0 = double(rect.left) / W, u1 = double(rect.right) / W;
                const double v0 = double(rect.top) / H, v1 = double(rect.bottom) / H;
                ZuRotRect place;
                if (mercatorLayout) {
                    // v counts down from the image's top and Mercator y upwards, so a, the lower
                    // left corner, uses v1, and b, the upper right, uses v0. Both are brought back
                    // to degrees, where the placement rectangle lives.
                    const _FPOINT a = transform_->Mercator()->Inverse(
                        _FPOINT(Im.x0 + Im.Width() * u0, Im.y0 + Im.Height() * (1 - v1)));
                    const _FPOINT b = transform_->Mercator()->Inverse(
                        _FPOINT(Im.x0 + Im.Width() * u1, Im.y0 + Im.Height() * (1 - v0)));
                    place.Set((a.x + b.x) / 2, (a.y + b.y) / 2, b.x - a.x, b.y - a.y);
                } else {
                    // Offsets are measured from the image's centre: a piece over the left half has
                    // u from 0 to 0.5 and its centre a quarter of the width left of R.cx.
                    place.Set(R.cx + ((u0 + u1) / 2 - 0.5) * R.width, R.cy - ((v0 + v1) / 2 - 0.5) * R.height,
                              (u1 - u0) * R.width, (v1 - v0) * R.height);
                    if (theta != 0) {
                        // The piece turns about its own centre: that centre is
                        // put where the whole image, turned about its centre,
                        // puts it, or the pieces fall apart.
                        _FPOINT c, at, centre;
                        transform_->Forward(_FPOINT(R.cx, R.cy), c);
                        // Inside this block whole is the placement matrix and hides the pixel
                        // window of the same name.
                        const ZuMatrix whole = RectPlacementMatrix(*transform_->Affine(), R, R.width / W,
                                                                   R.height / H, c, -theta);
                        whole.Map((u0 + u1) / 2 * W, (v0 + v1) / 2 * H, at.x, at.y);
                        transform_->Inverse(at, centre);
                        place.cx = centre.x, place.cy = centre.y;
                    }
                }
                auto* dib = const_cast<BITMAPINFOHEADER*>(piece);
                // A turned piece goes through DrawImage, which gets the rectangle and the angle;
                // an upright one goes through DrawDib with four corners, and only that call
                // receives colours.flags.
                if (theta != 0) {
                    DrawImage(dib, &place, colours.color, colours.bitPlanes, colours.transparent,
                              colours.tpColor, colours.blend, colours.alpha, 0, theta, 1);
                } else {
                    _FPOINT corners[4];
                    place.GetCorners(corners);
                    DrawDib(dib, corners, colours.color, colours.bitPlanes, colours.transparent,
                            colours.tpColor, colours.blend, colours.alpha, colours.flags);
                }
            }
        return;
    }

    if (!layer->PrepareImage(index, z) || IsCancelled() || !image->Dib) return;
    auto* dib = const_cast<BITMAPINFOHEADER*>(image->Dib);
    const int dw = dib->biWidth, dh = std::abs(dib->biHeight);
    // The bitmap in memory may differ in size from the header. Window and zoom are then worked out
    // again in its own pixels: a 4000 pixel wide image loaded at 1000 turns z = 0.2 into 0.8.
    if (dw != W || dh != H) {
        const FRect loaded(0, 0, dw, dh);
        if (!CalcQuadPlacement(Q, &loaded, &win, &z, affineOnly)) return;
    }
    if (dib->biBitCount == 32) colours.flags |= 0x200;
    // A zero from DrawPixelBlocks means nothing was drawn, and the ordinary DrawDib below takes
    // over.
    if (settings_.ImageUltraFine && z > 2 &&
        DrawPixelBlocks(dib, Q, win, RoundedBlockFactor(z), mercatorView ? &frame : nullptr, colours))
        return;
    DrawDib(dib, Q, colours.color, colours.bitPlanes, colours.transparent, colours.tpColor, colours.blend,
            colours.alpha, colours.flags);
}

// Cuts the visible pixels out of the bitmap, enlarges them by a whole factor and draws the result
// on its share of the image's quad. Returns 1 when drawn, 0 when there was nothing to cut or the
// cut failed.
int QemPaint::DrawPixelBlocks(BITMAPINFOHEADER* dib, const _FPOINT corners[4], const FRect& window,
                              int factor, CoordInfo* frame, const DibColourArgs& colours)
{
    if (!dib || factor < 1) return 0;
    const int W = dib->biWidth, H = std::abs(dib->biHeight);
    const PixelWindow p = WholePixelWindow(window, W, H);
    if (p.right < p.left || p.bottom < p.top) return 0;
    // The window counts rows from the top, the crop from the bottom: with H = 100, rows 10 to 19
    // start at 100 - 19 - 1 = 80 and are 10 high.
    ZuDibPtr piece =
        DibCropEnlarge(p.left, H - p.bottom - 1, p.right - p.left + 1, p.bottom - p.top + 1, factor, dib);
    if (!piece) return 0;
    _FPOINT at[4];
    const WebMercatorTransform* merc = transform_ ? transform_->Mercator() : nullptr;
    bool blended = false;
    // In a Web Mercator view the piece's corners are interpolated in Mercator coordinates and
    // converted back. If any corner fails to convert, the whole attempt is dropped and the corners
    // are interpolated in the image's own frame.
    if (merc && frame) {
        _FPOINT m[4];
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            _FPOINT deg;
            ok = frame->DataToDeg(corners[i], deg) != 0;
            m[i] = merc->Forward(deg);
        }
        if (ok) {
            _FPOINT pm[4];
            PieceCorners(m, p, W, H, pm);
            for (int i = 0; i < 4 && ok; ++i) ok = frame->DegToData(merc->Inverse(pm[i]), at[i]) != 0;
            blended = ok;
        }
    }
    if (!blended) PieceCorners(corners, p, W, H, at);
    DrawDib(piece.get(), at, colours.color, colours.bitPlanes, colours.transparent, colours.tpColor,
            colours.blend, colours.alpha, colours.flags);
    return 1;
}

// Leaves the painter bound to the project's current layer, which PrefetchWaiImages needs for its
// selection frame.
void QemPaint::PrefetchVisibleImages()
{
    if (!project_ || view_.width <= 0 || view_.height <= 0) return;
    paintLayer_ = project_->GetCurLayer();
    SetupCurLayerTransform();
    BindLayer(paintLayer_);
    PrefetchWaiImages();
}

// Tied layers, groups and scale control are not consulted, so images DrawWaiImages would leave out
// can be requested here as well.
void QemPaint::PrefetchWaiImages()
{
    if (IsCancelled()) return;
    QemWai* wai = WaiOf(project_);
    if (!wai || !paintLayer_) return;
    CoordInfoRecord frame;
    paintLayer_->GetRecord(frame);
    std::vector<int> layers;
    if (wai->DrawAllLayer) {
        wai->SelectDrawImages(frame, scale_, nullptr, layers, 0);
    } else {
        const int one = wai->SelectDrawLayers(frame, view_, clip_, scale_, nullptr, 0, nullptr);
        if (one >= 0) layers.push_back(one);
    }
    for (int position : layers) {
        QemWaiLayer* layer = wai->GetLayer(position);
        for (int i = 0; layer && i < layer->GetItemCount() && !IsCancelled(); ++i) PrefetchWaiImage(layer, i);
    }
}

void QemPaint::PrefetchWaiImage(QemWaiLayer* layer, int index)
{
    _QemWaiImage* image = layer ? layer->GetImage(index) : nullptr;
    if (!image || image->Hide == 1 || image->Header.biSize != 40) return;
    CoordInfo frame;
    frame.SetRecord(image->Frame);
    ZuRotRect rect;
    _FPOINT corners[4];
    if (!GetDataRectInView(&frame, &rect, corners) || !(rect.width > 0) || !(rect.height > 0)) return;
    const int W = image->Header.biWidth, H = std::abs(image->Header.biHeight);
    if (W <= 0 || H <= 0) return;
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0;
    const FRect source(0, 0, W, H);
    FRect win;
    double z = 1.0;
    if (!CalcRectPlacement(&rect, 0, rect.angle, &source, &win, &z,
                           frame.GetProjectionFlag() == 0 && mercatorView ? 1 : 0))
        return;
    // Only read mode 3 has a tile cache to fill; the other modes end here.
    if (layer->GetReadMode(index) != 3) return;
    QemWideImage* wide = layer->OpenWideImage(index);
    if (!wide) return;
    const PixelWindow p = WholePixelWindow(win, W, H);
    RECT r{p.left, p.top, p.right + 1, p.bottom + 1};
    // Reduction follows the same rule as drawing, 4 for z = 0.25 and 1 above a half, with zero
    // kept out of the division. Drawing may still ask for a coarser one where MaxImageLogPixels
    // lowers its z.
    wide->Prefetch(r, z > 0 && z <= 0.5 ? 1 / z : 1);
}
