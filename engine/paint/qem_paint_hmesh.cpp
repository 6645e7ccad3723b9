// The project's elevation meshes on the chart (pass 31): one image of the
// visible part of the elevation frame (plus a cell on every side) that the
// elevation project renders, drawn at the window's corners or magnified as
// pixel blocks; and the mesh labels, a purple square and the height at
// each cell centre when the cells in view are sparse enough to read.
#include <algorithm>
#include <cmath>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/image_paint_support.h"
#include "engine/paint/label_text_state.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"

namespace {

// Red and blue 128, green 0, so it reads the same in either byte order.
constexpr COLORREF kLabelPurple = 0x800080;

QemHMeshMgr* MeshesOf(QemMgr* project)
{
    // Null without a project or when its manager is of another type; both callers test for it.
    return project ? dynamic_cast<QemHMeshMgr*>(project->GetHMeshMgr()) : nullptr;
}

}  // namespace

void QemPaint::DrawHMesh()
{
    if (IsCancelled()) return;
    QemHMeshMgr* meshes = MeshesOf(project_);
    if (!meshes || meshes->Display == 0 || !meshes->HasMeshes()) return;
    // The project's control applies even when the view has scale controls off.
    const QemScaleCtrl& sc = project_->GetHMeshScaleControl();
    const int oldScaleControl = scaleControlOn_;
    scaleControlOn_ = 1;
    const int visible = IsScaleVisible(ScaleControl{sc.Ctrl, float(sc.MinDenomi), float(sc.MaxDenomi)});
    // Put back before the result is looked at, so that the early return doesn't leave the switch
    // on.
    scaleControlOn_ = oldScaleControl;
    if (!visible) return;

    CoordInfo frame;
    frame.SetRecord(meshes->Rec());
    ZuRotRect inView;
    _FPOINT corners[4];
    // Written as a negated comparison so that a size that is not a number is refused too.
    if (!GetDataRectInView(&frame, &inView, corners) || !(inView.width > 0) || !(inView.height > 0)) return;
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0 && transform_->Mercator();
    const int projection = frame.GetProjectionFlag();
    const int affineOnly = projection == 0 && mercatorView ? 1 : 0;
    // The image is not rendered yet, so the placement is worked out for an imaginary 1000 by 1000
    // source. The part in view then comes back in thousandths of the frame.
    const FRect virtualSource(0, 0, 1000, 1000);
    FRect part;
    double zoom = 0;
    if (!CalcRectPlacement(&inView, 0, inView.angle, &virtualSource, &part, &zoom, affineOnly)) return;

    FRect E;
    if (!frame.GetExtent(E)) return;
    double cx = meshes->GetMaxCellSize(), cy = cx;
    // The margin is one cell of the largest size, turned into degrees for a degree frame. A local
    // scale of zero gives no margin instead of a division by zero.
    if (frame.IsDegree()) {
        cx = meshes->LocalSx > 0 ? cx / meshes->LocalSx : 0;
        cy = meshes->LocalSy > 0 ? cy / meshes->LocalSy : 0;
    }
    // With a frame from -40 to 40, part.x0 = 250 gives -40 + 0.25 * 80 = -20, less one cell. The
    // part counts y from the top and the frame from the bottom, hence 1 - part.y1 for the lower
    // edge.
    FRect window(E.x0 + part.x0 / 1000 * E.Width() - cx, E.y0 + (1 - part.y1 / 1000) * E.Height() - cy,
                 E.x0 + part.x1 / 1000 * E.Width() + cx, E.y0 + (1 - part.y0 / 1000) * E.Height() + cy);
    // The margin may reach past the meshes, so the window is cut back to the frame's extent.
    window = FRect(std::max(window.x0, E.x0), std::max(window.y0, E.y0), std::min(window.x1, E.x1),
                   std::min(window.y1, E.y1));
    if (!(window.x1 > window.x0) || !(window.y1 > window.y0)) return;
    double scale = 1;
    ZuDibPtr dib = meshes->RenderWindow(window, scale, 0, 0, nullptr, 0);
    if (!dib || IsCancelled()) return;
    // The frame now stands for the window the image shows.
    frame.SetRotRect(ZuRotRect::FromFRect(window));
    frame.Recalc();
    // The corners are taken again because the first ones belonged to the whole frame; with them
    // the image of the window would be stretched over all of it.
    if (!GetDataRectInView(&frame, &inView, corners)) return;
    _FPOINT bl, tl, br;
    if (!MapToDeviceF(corners[0], bl) || !MapToDeviceF(corners[1], tl) || !MapToDeviceF(corners[3], br))
        return;
    // An image whose width or height rounds to zero pixels is not drawn.
    if (std::lround(std::hypot(br.x - bl.x, br.y - bl.y)) <= 0 ||
        std::lround(std::hypot(tl.x - bl.x, tl.y - bl.y)) <= 0)
        return;

    DibColourArgs colours;
    colours.transparent = meshes->TransparencySwitch;
    colours.tpColor = meshes->TransparentColor;
    colours.blend = meshes->TranslucencyMode;
    colours.alpha = uint32_t(meshes->Alpha);
    colours.flags = affineOnly ? 0x100u : 0u;
    const int W = dib->biWidth, H = dib->biHeight;
    if (settings_.ImageUltraFine && !IsPrinting()) {
        const FRect source(0, 0, W, H);
        FRect shown;
        double z = 1.0;
        if (!CalcQuadPlacement(corners, &source, &shown, &z, affineOnly)) return;
        // The magnification is capped at 256 and so that neither side exceeds 4096 pixels: an
        // image 1000 wide gets at most 4.096. Below 2, or when DrawPixelBlocks reports failure,
        // DrawDib paints the image instead.
        z = std::min({z, 256.0, 4096.0 / W, 4096.0 / H});
        if (z >= 2 && DrawPixelBlocks(dib.get(), corners, shown, RoundedBlockFactor(z),
                                      mercatorView && projection == 1 ? &frame : nullptr, colours))
            return;
    }
    DrawDib(dib.get(), corners, colours.color, colours.bitPlanes, colours.transparent, colours.tpColor,
            colours.blend, colours.alpha, colours.flags);
}

void QemPaint::DrawHMeshLabels()
{
    // 0 switches the labels off and 1 asks for heights alone. Bit n + 1 asks for field n of the
    // cell table, so 6 means fields 0 and 1.
    const int setting = dispMode_ ? dispMode_->GetParams()->MeshLabel : 0;
    if (setting == 0 || IsCancelled() || !dc_) return;
    QemHMeshMgr* meshes = MeshesOf(project_);
    QemLayer* layer = project_ ? project_->GetCurLayer() : nullptr;
    if (!meshes || !meshes->HasMeshes() || !layer) return;
    ZuRotRect rect;
    if (!meshes->GetRotRect(rect) || !(rect.width > 0) || !(rect.height > 0)) return;
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0 && transform_->Mercator();
    const FRect virtualSource(0, 0, 1000, 1000);
    FRect part;
    double zoom = 0;
    // Serves only as a test that the meshes are in view; part and zoom are not used afterwards.
    if (!CalcRectPlacement(&rect, 0, rect.angle, &virtualSource, &part, &zoom,
                           meshes->GetProjectionFlag() == 0 && mercatorView ? 1 : 0))
        return;
    // The view's box in map units: its device corners taken back.
    const _FPOINT device[4] = {
        {clip_.x0, clip_.y0}, {clip_.x1, clip_.y0}, {clip_.x1, clip_.y1}, {clip_.x0, clip_.y1}};
    FRect window;
    for (int k = 0; k < 4; ++k) {
        _FPOINT m;
        if (!DeviceToMap(device[k], m)) return;
        // The first corner starts the box and the others widen it, so a turned view is covered
        // whole.
        window = k == 0 ? FRect(m.x, m.y, m.x, m.y)
                        : FRect(std::min(window.x0, m.x), std::min(window.y0, m.y), std::max(window.x1, m.x),
                                std::max(window.y1, m.y));
    }
    int32_t C = 0, R = 0;
    meshes->CountWindowCells(window, 2, C, R);
    // Smallest room for a label, at least 1 so that the divisions below are defined. In a 200 by
    // 100 clip with 40 by 20, five columns pass and six don't, while four rows pass and five
    // don't.
    const int px = std::max(1, settings_.HMeshTextPX), py = std::max(1, settings_.HMeshTextPY);
    // Columns may fill the width exactly, rows may not.
    if (C < 1 || R < 1 || C > int64_t(clip_.Width() / px) || R >= int64_t(clip_.Height() / py)) return;
    // Takes the same window and the same second argument as the count, so that the density test
    // holds for the cells drawn.
    std::unique_ptr<QemHMeshBuffer> buffer = meshes->MakeCellBuffer(window, 2, nullptr);
    if (!buffer || buffer->Columns < 1 || buffer->Rows < 1) return;
    QemDb* table = buffer->CellTable.get();
    std::vector<int32_t> fields;
    if (table)
        for (int32_t n = 0; n < table->GetFieldCount() && n < 7; ++n)
            if (setting & (1 << (n + 1))) fields.push_back(n);

    // A named object, so that it lasts through both loops. The loop returns to the alignment given
    // here after each upper text.
    const LabelTextState state(dc_, GetLayerDisp(layer, 4, 0), TA_CENTER | TA_TOP, kLabelPurple);
    const FRect& w = buffer->Window;
    // Cell sizes come from the buffer's own window, not from the box asked for.
    const double cw = w.Width() / buffer->Columns, ch = w.Height() / buffer->Rows;
    // Without a table, any setting falls back to plain heights.
    const bool detailed = setting != 1 && table;
    for (int32_t j = 0; j < buffer->Rows && !IsCancelled(); ++j) {
        const int32_t* row = buffer->Row(j);
        for (int32_t i = 0; i < buffer->Columns; ++i) {
            const int32_t v = row[i];
            // Cells outside the meshes get no square either.
            if (v == HMeshCellOutside) continue;
            POINT p;
            if (!MapToDevice(_FPOINT(w.x0 + (i + 0.5) * cw, w.y0 + (j + 0.5) * ch), p)) continue;
            // Rectangle leaves out its right and bottom edges, so this covers 5 by 5 pixels
            // centred on p.
            dc_->Rectangle(p.x - 2, p.y - 2, p.x + 3, p.y + 3);
            // These two values are codes, not heights. In plain mode they leave the square alone;
            // in detailed mode they are written as words.
            const bool reserved = v == HeightNoData || v == HeightWater;
            if (!detailed && reserved) continue;
            const QString height = v == HeightNoData  ? QStringLiteral("none")
                                   : v == HeightWater ? QStringLiteral("water")
                                                      : QString::asprintf("%.2f", v * buffer->HeightFactor);
            dc_->TextOut(p.x, p.y + 4, height);
            if (!detailed) continue;
            // Records count from 1, row by row: with 4 columns, cell i = 2 of row j = 1 is record
            // 7.
            const int32_t record = j * buffer->Columns + i + 1;
            QString above;
            // No requested field exists in the table, so the number in field 0 is shown.
            if (fields.empty()) {
                above = QStringLiteral("[%1]").arg(table->GetValueInt(0, record));
            } else {
                for (int32_t f : fields) above += u'[' + table->GetValueText(f, record, 1).left(256) + u']';
            }
            // The upper text hangs by its bottom edge above the square; the alignment then goes
            // back for the height of the next cell.
            dc_->SetTextAlign(TA_CENTER | TA_BOTTOM);
            dc_->TextOut(p.x, p.y - 4, above);
            dc_->SetTextAlign(TA_CENTER | TA_TOP);
        }
    }
}
