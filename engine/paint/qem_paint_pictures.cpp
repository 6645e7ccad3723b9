// The picture pass: images, metafiles, scale bars, background-project
// insets and attribute tables placed on a project, each in its own frame.
// Painting never changes the document: what a painter adjusts lives in
// copies of its own.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"
#include "engine/base/qem_style_xml.h"
#include "platform/core/host_facts.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// DrawProjectPicture turns back at this depth, so a project placed inside itself stops after a few
// levels instead of recursing without end.
constexpr int kNestingLimit = 5;
constexpr COLORREF kInsetKey = RGB(255, 254, 255);

double Distance(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// would give -2. Font heights are negative here, so the sign matters.
int RoundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Pictures whose image or metafile would not read are told once per
// picture and path, not on every paint.
void LogDamagedOnce(QemPicture* picture, const char* what)
{
    // Lives as long as the process. The key joins id and path, so a picture given a new path is
    // told again, and two pictures sharing a path are told separately.
    static std::set<QString> told;
    const QString key = QString::number(picture->GetId()) + u'|' + picture->GetPathName();
    if (!told.insert(key).second) return;
    qWarning("picture %d: %s could not be drawn (%s)", int(picture->GetId()), what,
             qPrintable(picture->GetPathName()));
}

}  // namespace

bool ComparePictureDrawOrder(const QemPicture* a, const QemPicture* b)
{
    // Strictly less, as a sort needs. Pictures of equal order count as equivalent, and
    // DrawPictures relies on its stable sort to keep them as gathered.
    return a->GetDrawOrder() < b->GetDrawOrder();
}

// Physical memory, not the address space: on 64-bit Linux the latter never
// limits anything, and a large inset would ask for gigabytes.
int64_t QemPaint::PictureMemoryBudget()
{
    // The budget is a quarter of the free memory, at most 1 GiB. With 2 GiB free that is 512 MiB;
    // when the query fails or gives 0, 256 MiB is assumed and the budget is 64 MiB.
    HostFacts::MemoryStatus status;
    uint64_t avail = 0;
    if (HostFacts::QueryMemoryStatus(status)) avail = status.availPhys;
    if (avail == 0) avail = 256ull << 20;
    return int64_t(std::min<uint64_t>(avail / 4, 1ull << 30));
}

int QemPaint::CalcBandRows(int width)
{
    // A width of zero or less gives no rows; any other width gives at least one, however small the
    // budget.
    if (width <= 0) return 0;
    const int64_t budget = std::min<int64_t>(PictureMemoryBudget(), 512ll << 20);
    // Four bytes to a pixel. A width of 1000 with 64 MiB gives 67108864 / 4001, or 16773 rows.
    return int(std::max<int64_t>(1, budget / (4ll * width + 1)));
}

// Halves both sides until the bitmap fits the budget, and again whenever the allocation fails, so
// the shape is roughly kept. width and height come back as the size really made, and the caller
// has to go on with those. For 10000 x 10000 and 64 MiB the result is 2500 x 2500.
bool QemPaint::CreateBandImage(QImage& out, int& width, int& height)
{
    const int64_t budget = PictureMemoryBudget();
    while (width > 1 && height > 1 && 4ll * width * height > budget) width /= 2, height /= 2;
    for (;;) {
        if (width < 1 || height < 1) return false;
        out = QImage(width, height, QImage::Format_RGB32);
        if (!out.isNull()) return true;
        // A side of one pixel cannot be halved again, so the failed allocation is final.
        if (width <= 1 || height <= 1) return false;
        width /= 2, height /= 2;
    }
}

// Paints the pictures of one level in two steps: it gathers those that are visible at this scale
// and in this view, then sorts and draws them. Loading waits for the second step, so a picture out
// of view is not cached by this pass.
void QemPaint::DrawPictures(int level)
{
    if (IsCancelled() || scale_ <= 0 || !dispMode_ || !project_ || redrawMode_ != 0) return;
    if (!dispMode_->GetParams()->BkPicture) return;
    // Levels 0 to 7 have a bit each: one set in picturesLeft_ is skipped, and picturesDrawn_ notes
    // a level before its drawing starts, so an empty level is noted too. Other levels have no bit
    // and go through.
    if (level >= 0 && level < 8 && (picturesLeft_ & (1u << level))) return;
    if (level >= 0 && level < 8) picturesDrawn_ |= 1u << level;
    const int savedControl = scaleControlOn_;
    // Scale limits have to count while the list is gathered, whatever the painter's own switch
    // says. The loop below must not return early, or the switch would stay forced on.
    scaleControlOn_ = 1;
    std::vector<QemPicture*> list;
    const FRect nominal(0, 0, 1000, 1000);
    // Runs from the last picture to the first, so among pictures of equal draw order the lower
    // index is drawn later and lies on top.
    for (int i = project_->GetPictureCount() - 1; i >= 0; --i) {
        QemPicture* p = project_->GetPicture(i, 1);
        if (!p || p->GetLevel() != level || p->GetStatus() == 0) continue;
        const ScaleDispControl& s = p->ScaleDisp;
        if (!IsScaleVisible(ScaleControl{s.Ctrl, s.MaxDenomi, s.MinDenomi})) continue;
        ZuRotRect place;
        _FPOINT corners[4];
        // Written as a negated comparison so that a NaN size is turned away along with zero and
        // negative ones.
        if (!GetDataRectInView(p, &place, corners) || !(place.width > 0) || !(place.height > 0)) continue;
        FRect visible;
        if (!CalcQuadPlacement(corners, &nominal, &visible, nullptr, 0)) continue;
        list.push_back(p);
    }
    scaleControlOn_ = savedControl;
    if (IsCancelled() || list.empty()) return;
    std::stable_sort(list.begin(), list.end(), ComparePictureDrawOrder);
    // The clip each picture is kept to goes when the pass ends: the device
    // is left clipped as the pass found it.
    int savedClip = 0;
    for (QemPicture* p : list) {
        if (IsCancelled()) break;
        // An image that already has its bitmap header is left alone; DrawImagePicture can size it
        // from that and fetch pixels later.
        if (!(p->GetPictureType() == QemPicture::kImage && p->GetBitmapInfo())) project_->CachePicture(p);
        BeginOverdraw(5, p, 1);
        if (OverdrawActive()) {
            // Past the drawing area each picture keeps to its own box.
            ZuRotRect place;
            _FPOINT corners[4];
            // Saved once, before the first clip, and 0 means nothing saved yet. The single
            // RestoreDC after the loop then undoes the clips of all the pictures.
            if (!savedClip && dc_) savedClip = dc_->SaveDC();
            if (!GetDataRectInView(p, &place, corners) || !ClipToCorners(corners, 0)) {
                // Each BeginOverdraw needs its EndOverdraw, so this early way out has to close it
                // as well.
                EndOverdraw(1);
                continue;
            }
        }
        DrawPicture(p);
        // What it covers, in the paint's record of what labels keep clear of.
        RECT box;
        if (textPainter_ && PictureDeviceBox(p, box)) textPainter_->GetSpace().AddSymbol(box);
        EndOverdraw(1);
    }
    if (savedClip) {
        dc_->RestoreDC(savedClip);
        // The smooth graphics object is told separately to drop its clip, besides the device
        // context being restored.
        if (gdi_) gdi_->ResetClip();
    }
}

void QemPaint::DrawPicture(QemPicture* picture)
{
    if (IsCancelled() || !picture || picture->GetStatus() == 0 || scale_ <= 0) return;
    // Held in a local so that suspend and resume stay paired. The cases below break rather than
    // return for the same reason: a return would leave GDI+ suspended.
    const bool noGdiPlus = picture->NoGDIPlus != 0;
    if (noGdiPlus) SuspendGdiPlus();
    switch (picture->GetPictureType()) {
        case QemPicture::kImage:
            DrawImagePicture(picture);
            break;
        case QemPicture::kMetafile:
            DrawMetafilePicture(picture);
            break;
        case QemPicture::kPalette:
            DrawPalettePicture(picture);
            break;
        case QemPicture::kPaletteSlave:
            DrawPaletteSlavePicture(picture);
            break;
        case QemPicture::kScaleBar:
            DrawScaleBarPicture(picture);
            break;
        case QemPicture::kCompass:
            DrawCompassPicture(picture);
            break;
        case QemPicture::kProject:
            DrawProjectPicture(picture);
            break;
        case QemPicture::kDb:
        case QemPicture::kDb2:
            DrawTablePicture(picture);
            break;
        default:
            break;
    }
    if (noGdiPlus) ResumeGdiPlus();
}

// Sizes the picture from its header, works out the zoom on the device, and only then asks for
// pixels: a reduced copy that suits the zoom if there is one, else the full image. The full image
// is loaded first only when there is no header to size from.
void QemPaint::DrawImagePicture(QemPicture* picture)
{
    if (IsCancelled()) return;
    ZuRotRect place;
    _FPOINT corners[4];
    if (!GetDataRectInView(picture, &place, corners)) return;
    const BITMAPINFOHEADER* info = picture->GetBitmapInfo();
    BITMAPINFOHEADER* dib = nullptr;
    auto fullImage = [&]() -> BITMAPINFOHEADER* {
        QemBase* image = picture->GetImage();
        auto* side = image ? dynamic_cast<QemSideImage*>(image) : nullptr;
        // The colour table may change during the draw and is put back.
        return side ? const_cast<BITMAPINFOHEADER*>(side->GetSideImageDibPtr()) : nullptr;
    };
    if (!info) {
        dib = fullImage();
        if (!dib) {
            LogDamagedOnce(picture, "image");
            return;
        }
        info = dib;
    }
    // A DIB stored top-down has a negative height, hence the absolute value.
    const FRect source(0, 0, info->biWidth, std::abs(info->biHeight));
    const int flag = picture->GetProjectionFlag() == 0 && transform_ && transform_->GetUseWebMercator() &&
                             transform_->Mercator()
                         ? 1
                         : 0;
    FRect visible;
    double zoom = 0;
    if (!CalcQuadPlacement(corners, &source, &visible, &zoom, flag)) return;
    if (!dib) {
        // Skipped when the full image was already fetched for its size. Otherwise the full image
        // is the fallback, and a picture with neither is logged and left out.
        dib = picture->GetReducedDib(zoom);
        if (!dib) dib = fullImage();
        if (!dib) {
            LogDamagedOnce(picture, "image");
            return;
        }
    }
    int transparent = picture->GetTransparent();
    // The extended value replaces the plain one and carries the two 0xC0 bits: 5 becomes 0xC5. It
    // counts only where transparency is on at all.
    if (transparent && picture->TransparentEx > 0) transparent = picture->TransparentEx | 0xC0;
    // Read by the DrawDib branch alone.
    uint32_t flags = 0;
    if (picture->GetImageDrawFlag()) flags |= 0x200;
    if (picture->IsDegree()) flags |= 0x100;
    if (picture->GetStatus() >= 2) flags |= 0x1000;
    const BitMaskInfo& mask = picture->GetBitMaskInfo();
    // The first word packs BitMask in the low byte and BitMaskC from bit 8, so 0x03 and 0x01 give
    // 0x0103; eight colours follow. When that word is zero, null is passed in place of the array.
    int32_t planes[9] = {int32_t(mask.BitMask | (mask.BitMaskC << 8))};
    for (int i = 0; i < 8; ++i) planes[1 + i] = int32_t(mask.Colors[size_t(i)]);
    const int32_t* bitPlanes = planes[0] ? planes : nullptr;
    const int suspend = picture->IsSuspendRotation();
    // The picture's own turn is in radians and the print's in degrees. Suspension drops the
    // print's share and keeps the picture's own.
    const double angle = picture->GetImageParam() + (suspend ? 0 : pictureAngleDeg_ * M_PI / 180);
    // A suspended picture takes the DrawImage way even at angle 0, because that call is the one
    // that is told about suspension.
    if (angle != 0 || suspend) {
        DrawImage(dib, &place, picture->GetImageColor(), bitPlanes, transparent, picture->GetTpColor(),
                  picture->GetAlphaFlag(), uint32_t(picture->GetAlpha()), suspend, angle, 0);
    } else {
        DrawDib(dib, corners, picture->GetImageColor(), bitPlanes, transparent, picture->GetTpColor(),
                picture->GetAlphaFlag(), uint32_t(picture->GetAlpha()), flags);
    }
}

void QemPaint::DrawMetafilePicture(QemPicture* picture)
{
    if (IsCancelled()) return;
    ZuRotRect place;
    _FPOINT corners[4];
    if (!GetDataRectInView(picture, &place, corners)) return;
    // The frame's own angle is taken out of the rectangle and added to the total below, so it is
    // applied once and not twice.
    const double a = place.angle;
    place.angle = 0;
    QemMetafile* metafile = picture->GetMetafile();
    HENHMETAFILE handle = metafile ? metafile->GetHandle() : nullptr;
    if (!handle) {
        // A picture with no path has nothing that could be damaged, so it is passed over without a
        // message.
        if (!picture->GetPathName().isEmpty()) LogDamagedOnce(picture, "metafile");
        return;
    }
    // Bit 1 is set on each call, 2 asks for a cleared background, and 4 marks a file holding EMF+
    // records alone, which is looked up only when there is a smooth graphics object.
    uint32_t options = 1;
    if (picture->GetClearBackground()) options |= 2;
    if (gdi_) {
        Gdiplus::MetafileHeader header;
        if (Gdiplus::Metafile::GetMetafileHeader(handle, &header) == Gdiplus::Ok && header.IsEmfPlusOnly())
            options |= 4;
    }
    const int suspend = picture->IsSuspendRotation();
    const double turn = suspend ? 0 : pictureAngleDeg_ * M_PI / 180;
    DrawMetafile(handle, &place, suspend, picture->GetImageParam() + a + turn, options);
}

void QemPaint::DrawScaleBarPicture(QemPicture* picture)
{
    if (IsCancelled() || !dc_) return;
    ZuRotRect rect;
    if (!picture->GetRotRect(rect)) return;
    const FRect nominal(0, 0, 1000, 1000);
    FRect visible;
    if (!CalcRectPlacement(&rect, 0, 0, &nominal, &visible, nullptr, 1)) return;
    _FPOINT c[4], d[4];
    rect.GetCorners(c);
    for (int i = 0; i < 4; ++i) MapToDeviceF(c[i], d[i]);
    FRect box;
    // Without a turn the box is the span of the four device corners. Minimum and maximum are
    // needed because the corners' order on the device is not assumed.
    if (angle_ == 0) {
        double x0 = d[0].x, x1 = d[0].x, y0 = d[0].y, y1 = d[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, d[i].x), x1 = std::max(x1, d[i].x);
            y0 = std::min(y0, d[i].y), y1 = std::max(y1, d[i].y);
        }
        box = FRect(int(x0), int(y0), int(x1), int(y1));
    } else {
        // On a rotated view the bar stays level with the picture's sides.
        _FPOINT centre;
        MapToDeviceF(_FPOINT(rect.cx, rect.cy), centre);
        // Corners 0 and 3 span the width, 0 and 1 the height. With 200 by 40 around (300, 100) the
        // box runs from (200, 80) to (400, 120).
        const double w = Distance(d[0], d[3]), h = Distance(d[0], d[1]);
        box =
            FRect(int(centre.x - w / 2), int(centre.y - h / 2), int(centre.x + w / 2), int(centre.y + h / 2));
    }
    if (picture->GetClearBackground()) {
        HBRUSH brush = SelectBrush(200, 0);
        HGDIOBJ oldPen = dc_->SelectStockObject(NULL_PEN);
        // Rectangle leaves out its right and bottom edges, so one is added to each.
        dc_->Rectangle(int(box.x0), int(box.y0), int(box.x1) + 1, int(box.y1) + 1);
        dc_->SelectObject(oldPen);
        // Puts a stock brush in place first, since a brush must not be deleted while it is
        // selected.
        dc_->SelectStockObject(NULL_BRUSH);
        if (brush) DeleteObject(brush);
    }
    const int style = settings_.ScaleBarMode;
    const int kind = dispMode_ ? dispMode_->GetParams()->ScaleBar2 : 0;
    // The bar style fills the low byte and the display mode's kind sits above it: style 3 with
    // kind 2 gives 0x203.
    DrawHorzScaleBar((style & 0xFF) | (kind << 8), box);
}

// Draws symbol 321 of the project's system palette, or of the painter's own when the project has
// none; without that symbol nothing is drawn. The turn is summed in degrees from the view, the
// print, the picture and the grid, and the symbol is then shifted so that its drawn extent is
// centred on the picture.
void QemPaint::DrawCompassPicture(QemPicture* picture)
{
    if (IsCancelled() || !dc_) return;
    RenderParams* palette = project_ ? project_->GetSystemPalette() : nullptr;
    if (!palette) palette = sysPalette_;
    const PntPat* stored = palette ? palette->GetPntPat(321, true) : nullptr;
    if (!stored) return;
    ZuRotRect place;
    _FPOINT corners[4], d[4];
    if (!GetDataRectInView(picture, &place, corners)) return;
    for (int i = 0; i < 4; ++i)
        if (!MapToDeviceF(corners[i], d[i])) return;
    // Stays as it is for a layer in metres. In a degree layer each side is converted on its own,
    // as the two directions have different lengths to the degree.
    double groundW = place.width, groundH = place.height;
    if (paintLayer_ && paintLayer_->IsCoordType(2)) {
        paintLayer_->DegLengthToMeters(place.width, groundW, true);
        paintLayer_->DegLengthToMeters(place.height, groundH, false);
    }
    // Only a vector symbol turns and scales as a compass rose must.
    if (PntPatGetKind(*stored) != 2) return;
    if (picture->GetClearBackground()) {
        HBRUSH brush = SelectBrush(200, 0);
        HGDIOBJ oldPen = dc_->SelectStockObject(NULL_PEN);
        POINT ring[5];
        // The index wraps, so the fifth point repeats the first and closes the ring.
        for (int j = 0; j < 5; ++j) ring[j] = POINT{int(d[j % 4].x), int(d[j % 4].y)};
        dc_->Polygon(ring, 5);
        dc_->SelectObject(oldPen);
        dc_->SelectStockObject(NULL_BRUSH);
        if (brush) DeleteObject(brush);
    }
    // North on the rose follows the map's turn even where the picture's own
    // turn is suspended.
    double degrees = RotationDeg() + pictureAngleDeg_;
    if (!picture->IsSuspendRotation()) degrees += picture->GetImageParam() * 180 / M_PI;
    // North of the grid is not true north away from the frame's central
    // meridian: the rose turns by the convergence at its centre.
    if (QemLayer* current = project_ ? project_->GetCurLayer() : nullptr; current && settings_.CompassGamma)
        degrees += current->GetRectAuxAt(_FPOINT(place.cx, place.cy)) * 180 / M_PI;
    // The angle goes to this paint's copy: the palette's pattern stays as
    // the document has it.
    PntPat rose = *stored;
    // Ground metres over the scale denominator, in millimetres: 1500 m at 1:50,000 is 30 mm. The
    // shorter side is used, so a long frame does not stretch the rose.
    const double paperW = groundW / scale_ * 1000, paperH = groundH / scale_ * 1000;
    const double side = std::min(paperW, paperH);
    if (!(side > 0)) return;
    int x = int((d[0].x + d[2].x) / 2), y = int((d[0].y + d[2].y) / 2);
    // The rose is centred on the picture, whatever its symbol's origin.
    const _FPOINT at(x, y);
    // The symbol is laid out once as a region just to measure it. If x is 100 and the region spans
    // 110 to 130, its centre is 120, so x becomes 80 and the drawn rose is centred on 100. With no
    // region the position stays uncorrected.
    if (HRGN region = CreateVSymbolRegion(&rose, &at, side, degrees * M_PI / 180, logPixels_, 0, 0)) {
        RECT box{};
        GetRgnBox(region, &box);
        DeleteObject(region);
        x += x - (box.left + box.right) / 2;
        y += y - (box.top + box.bottom) / 2;
    }
    DrawPntPatAt(useGdiPlus_ ? gdi_ : nullptr, dc_, &rose, x, y, side, degrees * M_PI / 180, nullptr, nullptr,
                 logPixels_, 0, 0, 1);
}

// ---------------------------------------------------------------- insets

void QemPaint::DrawProjectPicture(QemPicture* picture)
{
    if (IsCancelled() || nestDepth_ >= kNestingLimit) return;
    QemMgr* project = picture->GetBkProject();
    if (!project || !project->GetCurLayer()) return;
    DrawNestedProject(picture, project, picture->ViewRect);
}

// Paints another project into a bitmap with a painter of its own and lays the result over the
// picture's place. An inset with no turn inside or out is done in bands to limit memory; any other
// is painted whole. The outer painter does the turning and scaling when the bitmap is drawn.
void QemPaint::DrawNestedProject(QemPicture* picture, QemMgr* project, const ZuRotRect& given)
{
    if (!dc_ || !(given.width > 0) || !(given.height > 0)) return;
    // The inner view is kept in the project's map units; a renderer takes
    // the size of a degree view in metres.
    ZuRotRect inner = given;
    if (QemLayer* layer = project->GetCurLayer(); layer && layer->IsDegree()) {
        double mx = 0, my = 0;
        if (!layer->DegLengthToMeters(given.width, mx, true) ||
            !layer->DegLengthToMeters(given.height, my, false))
            return;
        inner.width = mx, inner.height = my;
    }
    ZuRotRect rect;
    if (!picture->GetRotRect(rect)) return;
    _FPOINT c[4], d[4];
    rect.GetCorners(c);
    for (int i = 0; i < 4; ++i)
        if (!MapToDeviceF(c[i], d[i])) return;
    const double rot = view_.angle + angle_;
    // 0 is a view without turn, 1 an inset that turns with the view, and -1 one that stays upright
    // although the view is turned.
    const int mode = rot == 0 ? 0 : picture->IsSuspendRotation() ? -1 : 1;
    // The inset's upright size on the device and where its centre lands.
    double w = 0, h = 0;
    _FPOINT centre;
    if (!MapToDeviceF(_FPOINT(rect.cx, rect.cy), centre)) return;
    double turn = 0;  // device angle of the inset's bottom edge, radians
    if (mode == 0) {
        double x0 = d[0].x, x1 = d[0].x, y0 = d[0].y, y1 = d[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, d[i].x), x1 = std::max(x1, d[i].x);
            y0 = std::min(y0, d[i].y), y1 = std::max(y1, d[i].y);
        }
        // The edges are rounded, and size and centre are taken from them, so the target falls on
        // whole pixels. Edges 10.4 and 110.6 become 10 and 111: width 101, centre 60.5.
        const int left = RoundHalfAway(x0), right = RoundHalfAway(x1);
        const int top = RoundHalfAway(y0), bottom = RoundHalfAway(y1);
        w = right - left, h = bottom - top;
        centre = _FPOINT(left + w / 2, top + h / 2);
    } else {
        w = int(Distance(d[0], d[3]));
        h = int(Distance(d[0], d[1]));
        if (mode == 1) turn = std::atan2(d[3].y - d[0].y, d[3].x - d[0].x);
    }
    // Also keeps the divisions by w and W further down away from zero.
    if (w < 1 || h < 1) return;
    const QRectF target(centre.x - w / 2, centre.y - h / 2, w, h);
    if (!target.intersects(QRectF(device_.x0, device_.y0, device_.Width(), device_.Height()))) return;

    const double reso = std::clamp(
        ZuProfile::GetDouble(QStringLiteral("SystemEnvMgr"), QStringLiteral("BkPicResoFactor"), 1.0), 0.25,
        4.0);
    const bool opaque = picture->GetClearBackground() != 0;
    // The bitmap may be finer or coarser than the device: 400 pixels at a factor of 2 make a
    // bitmap 800 wide.
    int W = std::max(1, int(w * reso)), H = std::max(1, int(h * reso));
    // A band is the upright view moved up by whole rows, which works only if neither the inset nor
    // its inner view is turned.
    const bool banded = mode == 0 && inner.angle == 0;
    int bandRows = banded ? std::min(H, CalcBandRows(W)) : H;
    QImage band;
    int bw = W, bh = bandRows;
    if (!CreateBandImage(band, bw, bh)) return;
    // CreateBandImage may have made the bitmap smaller, so everything after this has to use the
    // new width.
    const double shrink = double(bw) / W;  // below 1 when memory was short
    W = bw;
    if (banded) {
        // The full height shrinks by the same ratio as the width. If 8000 x 6000 in bands of 2000
        // comes back as 4000 x 1000, H becomes 3000, still three bands.
        H = std::max(1, int(H * shrink));
        bandRows = bh;
    } else {
        H = bh;
    }
    // Scale: the inner view's width over the bitmap's width on paper.
    double scale = scale_;
    // The width on paper comes from device pixels, not bitmap pixels. At 96 dpi 960 pixels are 254
    // mm, and an inner width of 2540 m then gives 1:10,000.
    const double paperMm = (banded ? w : (W - 1) / std::max(shrink * reso, 1e-9)) / logPixels_ * 25.4;
    if (paperMm > 0) scale = inner.width / (paperMm / 1000);
    // The resolution grows with the bitmap, so sizes set on paper keep their size once it is
    // scaled back: 800 pixels for 400 at 96 dpi makes 192.
    const int innerDpi = std::max(1, int(logPixels_ * (double(W) / w)));

    // From here to UnlockPainter there must be no return; a cancelled paint breaks out of the loop
    // and still restores and unlocks.
    QPainter* out = dc_->LockPainter();
    if (!out) return;
    out->save();
    out->setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin at the inset's centre, the turn goes about that centre and the target is the
    // same centred rectangle in each mode.
    out->translate(centre.x, centre.y);
    if (turn != 0) out->rotate(turn * 180 / M_PI);
    const QRectF local(-w / 2, -h / 2, w, h);

    for (int y = 0; y < H; y += bandRows) {
        if (IsCancelled()) break;
        const int rows = std::min(bandRows, H - y);
        // A see-through inset starts out in the key colour, which must be the same value the pixel
        // loop below looks for.
        band.fill(opaque ? QColor(255, 255, 255) : QColor(255, 254, 255));
        {
            std::unique_ptr<CDC> memory = CDC::FromImage(&band, innerDpi);
            // Brush patterns repeat every 8 pixels, so each band shifts the origin to continue the
            // one above. For y = 1003 it is 5, which is row 1008 of the whole, a multiple of 8.
            memory->SetBrushOrg(0, (8 - y % 8) % 8);
            std::unique_ptr<ZuGdi> gdi;
            ZuGdiManager* manager = ZuGdiManager::GetInstance();
            if (gdi_ && manager && manager->IsEnabled()) gdi.reset(manager->CreateGraphics(memory.get()));
            QemPaint nested;
            // Has to be set before Draw, since the nested painter compares it with kNestingLimit.
            nested.nestDepth_ = nestDepth_ + 1;
            ZuRotRect view = inner;
            // The inner turn is handed to BeginPaint as its angle argument, so it is taken out of
            // the view to count once.
            view.angle = 0;
            // Shifts the whole inset up by y so that its row y falls on the band's first row. With
            // H = 3000 and y = 1000 the area runs from -1000 to 1999.
            const FRect area = banded ? FRect(0, -y, W - 1, H - y - 1) : FRect(0, 0, W - 1, H - 1);
            nested.BeginPaint(gdi.get(), memory.get(), project, &view, &area, &area, banded ? 0 : inner.angle,
                              innerDpi, scale);
            nested.SetPrintMode(printMode_);
            nested.SetCreditsOff(1);
            // The key-coloured ground has to survive until its pixels are tested, so the nested
            // painter is told that the background is already there.
            if (!opaque) nested.SetBackgroundDrawn(1);
            nested.Draw();
        }
        // Taken after the block above has destroyed the nested painter and its context. Only rows
        // lines are copied, as the last band may be shorter.
        QImage part = band.copy(0, 0, W, rows);
        if (!opaque) {
            // The key colour lets the outer map show through.
            part = part.convertToFormat(QImage::Format_ARGB32);
            for (int r = 0; r < part.height(); ++r) {
                auto* px = reinterpret_cast<QRgb*>(part.scanLine(r));
                for (int x = 0; x < part.width(); ++x)
                    if ((px[x] & 0xFFFFFF) == 0xFFFEFF) px[x] = 0;
            }
        }
        // Bands are placed by their share of the height, so each starts where the one before
        // ended: rows 1000 to 2000 of 3000 on a 600-pixel inset cover 200 to 400.
        const QRectF strip(local.left(), local.top() + local.height() * y / H, local.width(),
                           local.height() * rows / H);
        out->drawImage(strip, part);
    }
    out->restore();
    dc_->UnlockPainter();
}

// ---------------------------------------------------------------- tables

void QemPaint::DrawTablePicture(QemPicture* picture)
{
    if (IsCancelled() || !dc_) return;
    // A kDb picture has its table at hand; a kDb2 one has to resolve its link. A missing or empty
    // table draws nothing, not even its frame.
    QemDb* db = picture->GetPictureType() == QemPicture::kDb ? picture->GetDb() : picture->ResolveDbLink();
    if (!db || db->GetCount(0) <= 0) return;
    ZuRotRect rect;
    if (!picture->GetRotRect(rect)) return;
    _FPOINT c[4], d[4];
    rect.GetCorners(c);
    for (int i = 0; i < 4; ++i)
        if (!MapToDeviceF(c[i], d[i])) return;
    const double rot = view_.angle + angle_;
    const int mode = rot == 0 ? 0 : picture->IsSuspendRotation() ? -1 : 1;
    _FPOINT centre;
    if (!MapToDeviceF(_FPOINT(rect.cx, rect.cy), centre)) return;
    double w, h, turn = 0;
    if (mode == 0) {
        double x0 = d[0].x, x1 = d[0].x, y0 = d[0].y, y1 = d[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, d[i].x), x1 = std::max(x1, d[i].x);
            y0 = std::min(y0, d[i].y), y1 = std::max(y1, d[i].y);
        }
        const int left = RoundHalfAway(x0), right = RoundHalfAway(x1);
        const int top = RoundHalfAway(y0), bottom = RoundHalfAway(y1);
        w = right - left, h = bottom - top;
        centre = _FPOINT(left + w / 2, top + h / 2);
    } else {
        w = int(Distance(d[0], d[3])), h = int(Distance(d[0], d[1]));
        if (mode == 1) turn = std::atan2(d[3].y - d[0].y, d[3].x - d[0].x);
    }
    if (w < 1 || h < 1) return;
    // Covers the graphics mode and the world transform set below; the RestoreDC at the end puts
    // both back.
    const int saved = dc_->SaveDC();
    if (turn != 0) {
        const double cs = std::cos(turn), sn = std::sin(turn);
        XFORM xf{float(cs), float(sn), float(-sn), float(cs), float(centre.x), float(centre.y)};
        // SetWorldTransform works only in the advanced mode, so this comes first.
        dc_->SetGraphicsMode(GM_ADVANCED);
        dc_->SetWorldTransform(xf);
        // The transform already moves the origin to the centre, so the table is laid out around
        // (0, 0).
        centre = _FPOINT(0, 0);
    }
    const int left = int(std::lround(centre.x - w / 2)), top = int(std::lround(centre.y - h / 2));
    const int right = left + int(w), bottom = top + int(h);
    DrawTableBody(picture, db, left, top, right, bottom);
    dc_->RestoreDC(saved);
}

// Paints from back to front: fill, cell texts, inner lines, frame. Columns share the width by
// field size and rows share the height equally, so the table fills its rectangle whatever the
// number of records.
void QemPaint::DrawTableBody(QemPicture* picture, QemDb* db, int left, int top, int right, int bottom)
{
    const int dpi = logPixels_;
    if (picture->Fill) {
        HBRUSH fill = CreateSolidBrush(picture->FillColor & 0xFFFFFF);
        HGDIOBJ oldPen = dc_->SelectStockObject(NULL_PEN);
        HBRUSH oldBrush = dc_->SelectObject(fill);
        dc_->Rectangle(left, top, right + 1, bottom + 1);
        dc_->SelectObject(oldBrush);
        dc_->SelectObject(oldPen);
        DeleteObject(fill);
    }
    LOGFONTW font = picture->Font;
    // Ends the face name by force, in case the stored array is filled to its last character.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    // Height 0 is the default size, as for any font (a new table has one).
    if (font.lfHeight == 0) font.lfHeight = -12;
    // Stored heights count at 96 dpi whatever their sign, and the result is negative, which means
    // character height. A height of 12 at 300 dpi is -37.5, less a half, so -38.
    font.lfHeight = int(-std::abs(font.lfHeight) * dpi / 96.0 - 0.5);
    double margin = 1;
    // Text that is not fixed in size grows and shrinks with the map: made for 1:50,000 and drawn
    // at 1:25,000, both height and margin double.
    if (picture->SizeFix == 0 && scale_ > 0) {
        const double ratio = picture->GetScaleDenomi() / scale_;
        if (ratio > 0) {
            font.lfHeight = RoundHalfAway(font.lfHeight * ratio);
            margin = ratio;
        }
    }
    // Text of three pixels or less is left out; lines and frame are still drawn.
    const bool texts = std::abs(font.lfHeight) > 3;
    const bool selected = picture->SelectedRec != 0;
    const int n = selected ? db->GetMarkedCount() : db->GetCount(0);
    // The field names take a row of their own, so N counts rows to draw while n counts records.
    const int N = n + (picture->FieldName ? 1 : 0);
    std::vector<int> shown;
    double sum = 0;
    for (int f = 0; f < db->GetFieldCount(); ++f) {
        const QemDbField* field = db->GetField(f);
        if (!field || field->hide[0]) continue;
        shown.push_back(f);
        sum += field->FieldSize;
    }
    // Without visible fields there is no width to share out and the division below would fail. The
    // fill is already painted by then.
    if (sum < 1) return;
    std::vector<double> startX, widthX;
    double x = left;
    for (int f : shown) {
        // Fields of size 10 and 20 in 300 pixels get 100 and 200. Positions stay fractional so
        // that rounding does not add up across columns.
        const double cw = (right - left) * db->GetField(f)->FieldSize / sum;
        startX.push_back(x), widthX.push_back(cw);
        x += cw;
    }
    // Rows count from 1, and asking for row N + 1 gives the bottom edge, which the last row uses
    // as its end.
    auto rowTop = [&](int i) { return N > 0 ? top + double(bottom - top) * (i - 1) / N : double(top); };
    if (texts && N > 0) {
        HFONT made = CreateFontIndirectW(font);
        HFONT oldFont = dc_->SelectObject(made);
        dc_->SetBkMode(TRANSPARENT);
        dc_->SetTextColor(picture->TextColor);
        const UINT oldAlign = dc_->SetTextAlign(TA_LEFT | TA_TOP);
        auto cell = [&](size_t k, int row, const QString& text) {
            const double y0 = rowTop(row), y1 = rowTop(row + 1);
            RECT r{RoundHalfAway(startX[k] + margin), RoundHalfAway(y0 + margin),
                   RoundHalfAway(startX[k] + widthX[k] - margin) - 1, RoundHalfAway(y1 - margin) - 1};
            // The values 0, 1 and 2 are DrawText's left, centre and right, so the clamped number
            // can serve as the flag itself.
            const int align = std::clamp(db->GetField(shown[k])->Align, 0, 2);
            dc_->DrawText(text, &r, UINT(align) | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        };
        int row = 1;
        if (picture->FieldName) {
            for (size_t k = 0; k < shown.size(); ++k) cell(k, row, db->GetField(shown[k])->GetName());
            ++row;
        }
        char16_t buffer[1001];
        for (int r = 1; r <= n && !IsCancelled(); ++r, ++row) {
            int32_t record = r;
            // A selection entry that does not resolve leaves its row empty.
            if (selected && !db->GetMarked(r - 1, &record)) continue;
            for (size_t k = 0; k < shown.size(); ++k) {
                // Emptied for each cell, so a value that writes nothing shows as blank and not as
                // the text of the cell before.
                buffer[0] = 0;
                db->GetValueTextMulti(shown[k], record, buffer, 1000, 1, u" ");
                // The buffer has one place more than the length passed, and that place is closed
                // by hand.
                buffer[1000] = 0;
                cell(k, row, QString::fromUtf16(buffer));
            }
        }
        dc_->SetTextAlign(oldAlign);
        // The old font goes back in before the made one is deleted, as with the pens and brushes
        // below.
        dc_->SelectObject(oldFont);
        DeleteObject(made);
    }
    if (picture->Line) {
        // Line widths are millimetres on paper: 0.25 mm at 300 dpi is 2.95, so 3 pixels. A width
        // that rounds to 0 still gives a line one pixel wide.
        HPEN pen = CreatePen(PS_SOLID, RoundHalfAway(picture->LineWidth / 25.4 * dpi), picture->LineColor);
        HPEN old = dc_->SelectObject(pen);
        // Starts at 1 and stops before N, so only lines between rows are drawn; the outer edge
        // belongs to Frame. The columns below likewise skip the first.
        for (int i = 1; i < N; ++i) {
            const int y = int(top + double(bottom - top) * i / N + 0.5);
            dc_->MoveTo(left, y);
            dc_->LineTo(right, y);
        }
        for (size_t k = 1; k < startX.size(); ++k) {
            const int lx = int(startX[k] + 0.5);
            dc_->MoveTo(lx, top);
            dc_->LineTo(lx, bottom);
        }
        dc_->SelectObject(old);
        DeleteObject(pen);
    }
    if (picture->Frame) {
        HPEN pen = CreatePen(PS_SOLID, RoundHalfAway(picture->FrameWidth / 25.4 * dpi), picture->FrameColor);
        HPEN old = dc_->SelectObject(pen);
        // With a solid brush still selected, Rectangle would paint over the finished cells.
        HGDIOBJ oldBrush = dc_->SelectStockObject(NULL_BRUSH);
        dc_->Rectangle(left, top, right, bottom);
        dc_->SelectObject(oldBrush);
        dc_->SelectObject(old);
        DeleteObject(pen);
    }
}
