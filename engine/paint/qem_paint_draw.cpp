/*
 * Paints one view of a project: an optional background fill, then one pass over the layers for
 * each code in the draw order, then the credits. Draw runs this sequence and lets
 * DrawBackgroundProjects in before each code, at code 51 or after all codes. The passes take no
 * project, mode or code as arguments, so project_, dispMode_, drawOrder_, wvecSlots_ and
 * currentCode_ must be set before a pass starts. DrawBackgroundProjects and DrawLinkedProject swap
 * such members for another project and put them back before returning. DrawLinkedProject goes
 * further and re-enters Draw for the whole linked project.
 */
#include <algorithm>
#include <cmath>

#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"
#include "util/gfx/zu_gdi.h"

namespace {

// Never drawn for background projects.
bool IsExcludedForBackground(int code)
{
    // Both ends of each range count, so 604 is excluded and 605 is not.
    return code == 0 || code == 2 || (code >= 601 && code <= 604) || (code >= 701 && code <= 704) ||
           (code >= 1701 && code <= 1704) || code == 1991 || code == 1992;
}

}  // namespace

// A non-zero value suppresses the overlays and the map notice as well as the credit text, since
// DrawCredits tests it before all three.
void QemPaint::SetCreditsOff(int off) { creditsOff_ = off; }

// Gives the device rectangle with a margin, cut down to the clip if backgroundInClip_ is set. With
// a device from 0 to 800 and a clip from 100.4 to 200.2, left is max(-1, 99) = 99 and right is
// min(802, 203) = 203. A clip outside the device yields left >= right, which the caller has to
// test for.
RECT QemPaint::BackgroundRect() const
{
    RECT r{RoundToInt(device_.x0) - 1, RoundToInt(device_.y0) - 1, RoundToInt(device_.x1) + 2,
           RoundToInt(device_.y1) + 2};
    // Every pixel the clip lets through is filled as over the whole device.
    if (backgroundInClip_) {
        r.left = std::max<LONG>(r.left, LONG(std::floor(clip_.x0)) - 1);
        r.top = std::max<LONG>(r.top, LONG(std::floor(clip_.y0)) - 1);
        r.right = std::min<LONG>(r.right, LONG(std::ceil(clip_.x1)) + 2);
        r.bottom = std::min<LONG>(r.bottom, LONG(std::ceil(clip_.y1)) + 2);
    }
    return r;
}

// Returns 1 when the paint ran to its end and 0 when it had nothing to draw or was cancelled. The
// early returns leave before any painting, credits included, while a cancel inside the loop still
// reaches the credits and the rebinding of the layer at the end.
int QemPaint::Draw()
{
    if (!dispMode_ || view_.width <= 0 || view_.height <= 0) return 0;
    // A paint that starts while a stop is still requested is abandoned.
    if (settings_.CheckKill && longWork_ && longWork_->StopRequested()) return 0;
    if (!project_ || project_->GetLayerCount() <= 0) return 0;

    paintLayer_ = project_->GetCurLayer();
    geoJsonTilesFor_ = nullptr;
    SetupCurLayerTransform();
    BindLayer(paintLayer_);
    SetupCurLayerTransform();
    savedMapClip_ = mapClip_;

    // A redraw mode other than 0 leaves the existing background alone; further down it also turns
    // off background projects and the layer-major pass.
    if (redrawMode_ == 0 && !backgroundDrawn_ && sysPalette_ && dc_) {
        if (const PolBrush* brush = sysPalette_->GetPolBrush(200, true)) {
            if (brush->Mode == 1) {
                dc_->SetBkMode(TRANSPARENT);
                dc_->SetBkColor(0xFFFFFF);
            } else {
                dc_->SetBkMode(OPAQUE);
            }
            // The ZuGdi path is taken only if the object exists, fills are enabled for it and the
            // brush has the low bit of GdiplusFlag clear; otherwise a null pointer goes to the
            // fill and dc_ is what remains.
            ZuGdi* gdi = gdi_ && ZuGdi::UseForFills() && !(brush->GdiplusFlag & 1) ? gdi_ : nullptr;
            const RECT r = BackgroundRect();
            if (r.left < r.right && r.top < r.bottom) FillRectWithPolBrush(gdi, dc_, *brush, r);
        }
    }
    if (dc_) dc_->SetBkMode(TRANSPARENT);

    // Dividing by 25.4 turns millimetres into inches, so a size of 2.54 at 100 pixels per inch
    // becomes 10 pixels.
    if (sysEnv_) {
        minTextPixels_ = sysEnv_->MinTextSize / 25.4 * logPixels_;
        maxTextPixels_ = sysEnv_->MaxTextSize / 25.4 * logPixels_;
    }
    const DispModeParams& params = *dispMode_->GetParams();
    alignFlag_ = params.ChukiAlign;

    PaintStates states = NewStates(project_);
    // Bits 1, 4 and 8 choose when background projects are drawn, and bit 2 makes them use their
    // own display mode. A value of 13 resolves to timing 8; a value of 2 alone resolves to timing
    // 0, so no background project is drawn.
    int bkMode = redrawMode_ ? 0 : params.BackProject;
    std::vector<PaintStates> bkStates;
    if (bkMode) {
        // The states are built once, before the loop, and indexed like the background projects, so
        // they last across all the codes of this paint.
        for (int i = 0; i < project_->GetBkProjectCount(); ++i) {
            QemMgr* bk = project_->GetBkProject(i);
            bkStates.push_back(NewStates(bk));
            bkStates.back().wideArea = MakeSlotsOf(bk);
        }
    }
    std::vector<PaintLayerEntry> layers;
    BuildLayerList(project_, layers, &layerModes_);
    BuildDrawOrderMap();

    // The highest timing bit wins.
    const int timing = (bkMode & 8) ? 8 : (bkMode & 4) ? 4 : (bkMode & 1) ? 1 : 0;
    for (const _QemPaintDrawOrder& entry : drawOrder_) {
        // Set before the skip and cancel tests, because the passes, including those of background
        // projects under timing 1, work on this code.
        currentCode_ = entry.ID;
        if (entry.Skip) continue;
        if (IsCancelled()) break;
        if (timing == 1) {
            if (!IsExcludedForBackground(entry.ID))
                DrawBackgroundProjects(BkStep::BeforeCode, bkMode, bkStates);
            if (IsCancelled()) break;
        } else if (timing == 8 && entry.ID == 51) {
            DrawBackgroundProjects(BkStep::AtCode51, bkMode, bkStates);
            // The background step leaves its own last code in currentCode_. The current project
            // draws nothing for code 51 under this timing, as the entry only marks the place.
            currentCode_ = 51;
            if (IsCancelled()) break;
            continue;
        }
        if (params.DrawLayerMode && redrawMode_ == 0)
            DrawPassLayerMajor(layers, states.layers, states.entries);
        else
            DrawPass(layers, states.layers, states.entries);
    }
    if (timing == 4) DrawBackgroundProjects(BkStep::AfterCodes, bkMode, bkStates);

    // Each slot owns what the painters left in it.
    bkStates.clear();
    states = PaintStates();

    DrawCredits(nullptr);
    BindLayer(paintLayer_);
    SetupCurLayerTransform();
    return cancelled_ ? 0 : 1;
}

// One layer slot more than the project has layers: 3 layers give 4 slots. A negative count is
// treated as 0, and a null project gives an empty state.
QemPaint::PaintStates QemPaint::NewStates(QemMgr* project) const
{
    PaintStates s;
    if (!project) return s;
    s.layers.resize(size_t(std::max(project->GetLayerCount(), 0)) + 1);
    // The wide-area slots' entries join with their walks.
    return s;
}

// Draws background projects from the last index down to 0, so that index 0 ends up on top where
// they overlap. Everything bind changes is restored at the bottom, so a new member changed here
// needs its own save and restore.
void QemPaint::DrawBackgroundProjects(BkStep step, int bkMode, std::vector<PaintStates>& states)
{
    QemMgr* const savedProject = project_;
    QemDispMode* const savedMode = dispMode_;
    const int savedExplicit = dispModeExplicit_;
    const int savedScaleControl = scaleControlOn_;
    const std::vector<_QemPaintDrawOrder> savedOrder = drawOrder_;
    WvecSlotSource* const savedSlots = wvecSlots_;
    const int savedBk = inBackgroundProject_;
    inBackgroundProject_ = 1;
    scaleControlOn_ = 1;

    // Makes background project i the painter's, with its own wide-area
    // slots; false when it is passed over.
    std::vector<PaintLayerEntry> layers;
    auto bind = [&](int i) {
        QemMgr* bk = savedProject->GetBkProject(i);
        // Assigned before the tests, so a project that is passed over still leaves project_ and
        // wvecSlots_ changed until the next bind or the final restore.
        project_ = bk;
        wvecSlots_ = size_t(i) < states.size() ? states[size_t(i)].wideArea.get() : nullptr;
        if (!bk || bk->GetLayerCount() <= 0 || !bk->IsVisible()) return false;
        ScaleControl control;
        // The scale range comes from the current project, so one range governs all its background
        // projects.
        const QemScaleCtrl& c = savedProject->GetBkScaleControl();
        control.control = c.Ctrl;
        control.first = float(c.MinDenomi);
        control.second = float(c.MaxDenomi);
        if (!IsScaleVisible(control)) return false;
        if (bkMode & 2) {
            dispMode_ = bk->GetDispMode();
            dispModeExplicit_ = 0;
            if (dispMode_) {
                drawOrder_ = dispMode_->GetDrawOrder();
                CompleteDrawOrder(drawOrder_);
            }
        } else {
            // An earlier project may have left its own mode and order here, so both are reset.
            dispMode_ = savedMode;
            drawOrder_ = savedOrder;
        }
        BuildLayerList(bk, layers, nullptr);
        return dispMode_ != nullptr;
    };
    auto stateOf = [&](int i) -> PaintStates& {
        static PaintStates none;
        return size_t(i) < states.size() ? states[size_t(i)] : none;
    };

    const int count = savedProject ? savedProject->GetBkProjectCount() : 0;
    switch (step) {
        case BkStep::BeforeCode:
            for (int i = count - 1; i >= 0; --i)
                if (bind(i)) DrawPass(layers, stateOf(i).layers, stateOf(i).entries);
            break;
        case BkStep::AtCode51:
            // Codes form the outer loop, so all projects finish one code before the next begins.
            // That is why each project is bound again for every code, and why the loop walks the
            // saved order instead of drawOrder_, which bind replaces.
            for (const _QemPaintDrawOrder& entry : savedOrder) {
                if (entry.Skip || IsExcludedForBackground(entry.ID)) continue;
                for (int i = count - 1; i >= 0; --i) {
                    if (!bind(i)) continue;
                    currentCode_ = entry.ID;
                    DrawPass(layers, stateOf(i).layers, stateOf(i).entries);
                }
            }
            break;
        case BkStep::AfterCodes:
            for (int i = count - 1; i >= 0; --i) {
                if (!bind(i)) {
                    if (IsCancelled()) break;
                    continue;
                }
                // Here each project is finished, in its own order when bit 2 is set, before the
                // next one starts.
                const std::vector<_QemPaintDrawOrder> order = drawOrder_;
                const bool layerMajor = dispMode_->GetParams()->DrawLayerMode != 0;
                for (const _QemPaintDrawOrder& entry : order) {
                    if (entry.Skip) continue;
                    if (IsCancelled()) break;
                    const int code = entry.ID;
                    // Codes 1101 to 1523 are not taken at their own place in the order, because
                    // each code from 101 to 523 draws its partner straight after itself: 215 is
                    // followed by 1215.
                    if ((code >= 1101 && code <= 1523) || IsExcludedForBackground(code)) continue;
                    currentCode_ = uint16_t(code);
                    if (layerMajor)
                        DrawPassLayerMajor(layers, stateOf(i).layers, stateOf(i).entries);
                    else
                        DrawPass(layers, stateOf(i).layers, stateOf(i).entries);
                    if (code >= 101 && code <= 523) {
                        currentCode_ = uint16_t(code + 1000);
                        if (layerMajor)
                            DrawPassLayerMajor(layers, stateOf(i).layers, stateOf(i).entries);
                        else
                            DrawPass(layers, stateOf(i).layers, stateOf(i).entries);
                        currentCode_ = uint16_t(code);
                    }
                }
                if (IsCancelled()) break;
            }
            break;
    }

    project_ = savedProject;
    wvecSlots_ = savedSlots;
    dispMode_ = savedMode;
    dispModeExplicit_ = savedExplicit;
    scaleControlOn_ = savedScaleControl;
    drawOrder_ = savedOrder;
    inBackgroundProject_ = savedBk;
}

// Runs a complete nested Draw for another project. A null, empty, hidden or out-of-scale project
// draws nothing, but the restore below still runs.
void QemPaint::DrawLinkedProject(QemMgr* project)
{
    QemMgr* const savedProject = project_;
    QemLayer* const savedLayer = paintLayer_;
    QemDispMode* const savedMode = dispMode_;
    const int savedExplicit = dispModeExplicit_, savedScaleControl = scaleControlOn_;
    const int savedBackground = backgroundDrawn_, savedCredits = creditsOff_;
    const std::vector<_QemPaintDrawOrder> savedOrder = drawOrder_;
    WvecSlotSource* const savedSlots = wvecSlots_;
    // Holds the slots until this method returns; wvecSlots_ is only a raw pointer to them and is
    // set back before they go.
    const std::shared_ptr<WvecSlotSource> linkedSlots = MakeSlotsOf(project);
    scaleControlOn_ = 1;
    project_ = project;
    wvecSlots_ = linkedSlots.get();
    if (project && project->GetLayerCount() > 0 && project->IsVisible()) {
        ScaleControl control;
        const QemScaleCtrl& c = project->GetBkScaleControl();
        control.control = c.Ctrl;
        control.first = float(c.MinDenomi);
        control.second = float(c.MaxDenomi);
        if (IsScaleVisible(control)) {
            dispMode_ = project->GetDispMode();
            dispModeExplicit_ = 0;
            if (dispMode_) {
                drawOrder_ = dispMode_->GetDrawOrder();
                CompleteDrawOrder(drawOrder_);
            }
            // Keeps the nested Draw from filling over what is already painted, and creditsOff_
            // keeps it from adding a second set of credits.
            backgroundDrawn_ = 1;
            creditsOff_ = 1;
            Draw();
        }
    }
    project_ = savedProject;
    wvecSlots_ = savedSlots;
    paintLayer_ = savedLayer;
    dispMode_ = savedMode;
    dispModeExplicit_ = savedExplicit;
    scaleControlOn_ = savedScaleControl;
    backgroundDrawn_ = savedBackground;
    creditsOff_ = savedCredits;
    drawOrder_ = savedOrder;
    // The nested Draw rebinds the layer, the transform and savedMapClip_ for the linked project,
    // so these are built anew for the outer one, in the same order as at the start of Draw.
    if (project_) paintLayer_ = project_->GetCurLayer();
    SetupCurLayerTransform();
    BindLayer(paintLayer_);
    SetupCurLayerTransform();
    savedMapClip_ = mapClip_;
}

void QemPaint::DrawCredits(const FRect* rect)
{
    if (creditsOff_) return;
    // A null rectangle means the whole device.
    const FRect r = rect ? *rect : device_;
    DrawScreenOverlays(r);
    DrawMapNotice(r);
    DrawCreditText(r);
}

void QemPaint::DrawCreditText(const FRect& r)
{
    if (!project_ || !dc_) return;
    const QString text = GetCreditText(project_);
    if (text.isEmpty()) return;
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    // Scales the font height from 96 pixels per inch to the device, a factor of 1.5 at 144. Width
    // 0 lets GDI pick the width that fits the height.
    lf.lfHeight = int(-lf.lfHeight * logPixels_ / 96.0);
    lf.lfWidth = 0;
    lf.lfWeight = 600;
    HFONT font = CreateFontIndirectW(lf);
    HFONT old = dc_->SelectObject(font);
    // COLORREF values hold blue in the high byte, so this is dark blue text on a light yellow box,
    // which the opaque mode fills in behind the letters.
    dc_->SetTextColor(0x800000);
    dc_->SetBkColor(0x80FFFF);
    dc_->SetBkMode(OPAQUE);
    // The point passed to TextOut is the lower right corner of the text, so longer text grows to
    // the left.
    dc_->SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc_->TextOut(int(r.x1 - 8), int(r.y1 - 2), text);
    // The old font goes back first, since a font must not be deleted while it is selected into a
    // device context.
    dc_->SelectObject(old);
    DeleteObject(font);
}
