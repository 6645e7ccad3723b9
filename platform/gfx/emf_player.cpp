// Playing an enhanced metafile's GDI records through a device context: the
// frame mapping, the records' coordinate state, clipping and object table.
#include "platform/gfx/emf_player_internal.h"

#include <cmath>
#include <cstring>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace emf_player {

namespace {

// Record-level SaveDC nesting beyond this is ignored: each level copies the
// context's whole state, and a file must not be able to multiply that.
constexpr size_t kMaxSaveDepth = 1024;

// The matrix elements come from floats in a file and may be infinite or not a number. Products of
// large finite values can overflow too, which is why combined transforms are tested as well as
// those read.
bool Finite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Six consecutive floats in the order m11, m12, m21, m22, dx, dy. The caller must already have
// checked that the 24 bytes from `off` lie inside the record.
QTransform XformAt(const Rec& r, uint32_t off)
{
    return QTransform(r.F(off), r.F(off + 4), r.F(off + 8), r.F(off + 12), r.F(off + 16), r.F(off + 20));
}

// Pixels covered by a rectangle (right and bottom excluded) after `t`: exact
// while `t` keeps the axes, else the pixels whose centres its image covers
// within `bound` (a rotated rectangle is rasterised, so only where it can
// matter: the device).
QRegion MappedRect(const QTransform& t, const QRectF& r, const QRect& bound)
{
    // A QRect made from two points includes both corners, hence the - 1: edges at 2 and 5 cover
    // pixels 2 to 4. A rectangle that shrinks to no width or height is invalid as a QRect and
    // becomes an empty region. `bound` is not used on this branch.
    if (t.type() <= QTransform::TxScale) {
        const QRectF m = t.mapRect(r);
        const QRect q(QPoint(ToInt(m.left()), ToInt(m.top())),
                      QPoint(ToInt(m.right()) - 1, ToInt(m.bottom()) - 1));
        return q.isValid() ? QRegion(q) : QRegion();
    }
    QPainterPath p;
    p.addPolygon(t.map(QPolygonF(r)));
    return RegionFromPath(p, bound);
}

}  // namespace

// Prepares the context for the records. `base` takes the reference device's pixels to the pixels
// of `dc`. The caller must have saved the context beforehand, because nearly all its state is
// overwritten here and this class does not put it back. The existing clip is read first and kept
// as a limit that the records cannot widen.
Player::Player(CDC* dc, const EnhMetaFileObj& mf, const QTransform& base) : dc_(dc), mf_(mf), base_(base)
{
    const ENHMETAHEADER& h = mf.header;
    // Reference device resolution, for the metric map modes.
    const double umX = h.szlMicrometers.cx > 0 ? h.szlMicrometers.cx / 1000.0 : h.szlMillimeters.cx;
    // Micrometres are preferred because they are finer; whole millimetres serve when they are
    // missing. For example, 200000 micrometres are 200 mm, and 1000 pixels over them give 5 pixels
    // per millimetre. If a size is missing altogether, the member keeps its initial value.
    const double umY = h.szlMicrometers.cy > 0 ? h.szlMicrometers.cy / 1000.0 : h.szlMillimeters.cy;
    if (umX > 0 && h.szlDevice.cx > 0) pxPerMmX_ = h.szlDevice.cx / umX;
    if (umY > 0 && h.szlDevice.cy > 0) pxPerMmY_ = h.szlDevice.cy / umY;
    objects_.assign(std::max<size_t>(1, h.nHandles), nullptr);

    RegionObj clip;
    // A result of 1 means that there is a clip. Otherwise baseClip_ stays unset, which ApplyClip
    // reads as no limit, unlike an empty region, which would hide everything.
    if (dc_->GetClipRgn(&clip) == 1) baseClip_ = clip.region;

    // The records assume a context in its default state, whatever the caller
    // left selected; the caller's state comes back after playback.
    dc_->AbortPath();
    // A world transform needs the advanced graphics mode, so this comes before ApplyTransform.
    // MM_TEXT with both origins at zero makes the context's own page mapping do nothing: the
    // records' map mode is worked into the world transform instead and must not count twice.
    dc_->SetGraphicsMode(GM_ADVANCED);
    dc_->SetMapMode(MM_TEXT);
    dc_->SetWindowOrg(0, 0);
    dc_->SetViewportOrg(0, 0);
    dc_->SelectStockObject(BLACK_PEN);
    dc_->SelectStockObject(WHITE_BRUSH);
    dc_->SelectStockObject(SYSTEM_FONT);
    dc_->SelectPalette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    dc_->SetTextColor(0);
    dc_->SetBkColor(RGB(255, 255, 255));
    dc_->SetBkMode(OPAQUE);
    dc_->SetPolyFillMode(ALTERNATE);
    dc_->SetROP2(R2_COPYPEN);
    dc_->SetStretchBltMode(BLACKONWHITE);
    dc_->SetTextAlign(TA_LEFT | TA_TOP | TA_NOUPDATECP);
    dc_->SetTextCharacterExtra(0);
    dc_->SetArcDirection(AD_COUNTERCLOCKWISE);
    ApplyTransform();
    // The brush origin is set in device pixels, so the reference device's origin is mapped by
    // hand; the world transform does not do it.
    const QPointF org = base_.map(QPointF(0, 0));
    dc_->SetBrushOrg(ToInt(org.x()), ToInt(org.y()));
    // This follows ApplyTransform so that the current position starts at the origin of the
    // records' own coordinates.
    dc_->MoveTo(0, 0);
    ApplyClip();
}

// Frees what the records created and did not delete. The context should have been restored by
// then, so that none of these objects is still selected in it.
Player::~Player()
{
    for (HGDIOBJ o : objects_)
        if (o) DeleteObject(o);
}

// Plays the records from `first` up to but not including `last`, stopping early at an end record.
// A `last` beyond the list is cut back, and a `first` at or past it plays nothing. Records before
// `first` are not replayed for their state: a range starts from whatever state the player has.
void Player::Play(size_t first, size_t last)
{
    last = std::min(last, mf_.records.size());
    for (size_t i = first; i < last; ++i) {
        const EmfRecord& e = mf_.records[i];
        if (e.type == EMR_EOF) break;
        Record(Rec{e.type, e.size, e.data});
    }
}

// Tells which records need a usable transform. EMR_MOVETOEX is among them although it paints
// nothing, because its point must be mapped. Transform, object and attribute records are not, so
// they still take effect while drawing is suspended, and a later transform can end the suspension.
bool Player::Draws(DWORD type)
{
    switch (type) {
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_SETPIXELV:
        case EMR_ANGLEARC:
        case EMR_ELLIPSE:
        case EMR_RECTANGLE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_LINETO:
        case EMR_ARCTO:
        case EMR_POLYDRAW:
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH:
        case EMR_FILLRGN:
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
        case EMR_PAINTRGN:
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_PLGBLT:
        case EMR_SETDIBITSTODEVICE:
        case EMR_STRETCHDIBITS:
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
        case EMR_POLYDRAW16:
        case EMR_POLYTEXTOUTA:
        case EMR_POLYTEXTOUTW:
        case EMR_SMALLTEXTOUT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
        case EMR_GRADIENTFILL:
        case EMR_MOVETOEX:
        case EMR_EXTFLOODFILL:
            return true;
        default:
            return false;
    }
}

void Player::Record(const Rec& r)
{
    // While the records' transform cannot be inverted nothing can be placed.
    if (!drawable_ && Draws(r.type)) return;
    // `need` counts from the start of the record, whose first 8 bytes are its type and size. A
    // record with one 32-bit field at offset 8 therefore needs 12. Records too short for their
    // fields are skipped, and the state stays as it was.
    const auto u = [&](uint32_t need) { return r.Has(0, need); };
    switch (r.type) {
        // ---- coordinate spaces
        case EMR_SETMAPMODE:
            if (u(12)) SetMapMode(r.I(8));
            break;
        case EMR_SETWINDOWEXTEX:
        case EMR_SETVIEWPORTEXTEX:
            // The extents can be changed in the two free modes alone; the fixed modes have their
            // own. A zero extent would make the page mapping divide by zero or collapse, so it is
            // refused.
            if (u(16) && r.I(8) != 0 && r.I(12) != 0 &&
                (st_.mapMode == MM_ISOTROPIC || st_.mapMode == MM_ANISOTROPIC)) {
                (r.type == EMR_SETWINDOWEXTEX ? st_.windowExt : st_.viewportExt) = SIZE{r.I(8), r.I(12)};
                ApplyTransform();
            }
            break;
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTORGEX:
            if (u(16)) {
                (r.type == EMR_SETWINDOWORGEX ? st_.windowOrg : st_.viewportOrg) = r.Pt(8);
                ApplyTransform();
            }
            break;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX:
            if (u(24) && r.I(12) != 0 && r.I(20) != 0 &&
                (st_.mapMode == MM_ISOTROPIC || st_.mapMode == MM_ANISOTROPIC)) {
                SIZE& e = r.type == EMR_SCALEWINDOWEXTEX ? st_.windowExt : st_.viewportExt;
                // The product is formed in 64 bits before the division, since two 32-bit factors
                // can exceed 32 bits. An extent of 1000 scaled by 3/2 becomes 1500. An extent of 1
                // scaled by 1/2 would become 0, so that record is ignored.
                const int64_t cx = int64_t(e.cx) * r.I(8) / r.I(12);
                const int64_t cy = int64_t(e.cy) * r.I(16) / r.I(20);
                if (cx != 0 && cy != 0 && std::abs(cx) <= INT32_MAX && std::abs(cy) <= INT32_MAX) {
                    e = SIZE{LONG(cx), LONG(cy)};
                    ApplyTransform();
                }
            }
            break;
        case EMR_SETWORLDTRANSFORM:
            if (u(32)) {
                const QTransform t = XformAt(r, 8);
                // A matrix that cannot be inverted is dropped and the previous world transform
                // stays in force.
                if (Finite(t) && t.isInvertible()) {
                    st_.world = t;
                    ApplyTransform();
                }
            }
            break;
        case EMR_MODIFYWORLDTRANSFORM:
            if (u(36)) {
                const QTransform t = XformAt(r, 8);
                QTransform w = st_.world;
                // In Qt's products the left factor acts on a point first. With a world that moves
                // x by 10 and a record that doubles it, x = 3 gives 16 by left multiplication (6,
                // then + 10) and 26 by right multiplication (13, then doubled).
                switch (r.U(32)) {
                    case MWT_IDENTITY:
                        w = QTransform();
                        break;
                    case MWT_LEFTMULTIPLY:
                        w = t * st_.world;
                        break;
                    case MWT_RIGHTMULTIPLY:
                        w = st_.world * t;
                        break;
                    case 4:
                        w = t;
                        break;  // set
                    default:
                        // An unknown mode leaves the function at once, with the world transform
                        // untouched.
                        return;
                }
                // Two matrices that are each acceptable can still overflow when multiplied, so the
                // product is tested again before it is stored.
                if (Finite(w) && w.isInvertible()) {
                    st_.world = w;
                    ApplyTransform();
                }
            }
            break;
        case EMR_SAVEDC:
            SaveState();
            break;
        case EMR_RESTOREDC:
            if (u(12)) RestoreState(r.I(8));
            break;

        // ---- clipping
        case EMR_EXTSELECTCLIPRGN:
            ExtSelectClipRgn(r);
            break;
        case EMR_INTERSECTCLIPRECT:
            ClipRect(r, false);
            break;
        case EMR_EXCLUDECLIPRECT:
            ClipRect(r, true);
            break;
        case EMR_OFFSETCLIPRGN:
            OffsetClip(r);
            break;
        case EMR_SELECTCLIPPATH:
            SelectClipPath(r);
            break;
        case EMR_SETMETARGN:
            SetMetaRgn();
            break;

        // ---- objects
        case EMR_CREATEPEN:
            CreatePen(r);
            break;
        case EMR_EXTCREATEPEN:
            ExtCreatePen(r);
            break;
        case EMR_CREATEBRUSHINDIRECT:
            CreateBrush(r);
            break;
        case EMR_CREATEMONOBRUSH:
            CreatePatternBrush(r, true);
            break;
        case EMR_CREATEDIBPATTERNBRUSHPT:
            CreatePatternBrush(r, false);
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            CreateFont(r);
            break;
        case EMR_CREATEPALETTE:
            CreatePalette(r);
            break;
        case EMR_SELECTOBJECT:
        case EMR_SELECTPALETTE:
            Select(r);
            break;
        case EMR_DELETEOBJECT:
            if (u(12)) Delete(r.U(8));
            break;
        case EMR_REALIZEPALETTE:
            dc_->RealizePalette();
            break;

        // ---- attributes
        case EMR_SETBKMODE:
            if (u(12)) dc_->SetBkMode(r.I(8));
            break;
        case EMR_SETBKCOLOR:
            // The high byte of a colour value can mark it as a palette reference. Masking it off
            // leaves plain red, green and blue, here and in the other colour fields.
            if (u(12)) dc_->SetBkColor(r.U(8) & 0xFFFFFF);
            break;
        case EMR_SETTEXTCOLOR:
            if (u(12)) dc_->SetTextColor(r.U(8) & 0xFFFFFF);
            break;
        case EMR_SETTEXTALIGN:
            if (u(12)) dc_->SetTextAlign(r.U(8));
            break;
        case EMR_SETPOLYFILLMODE:
            if (u(12)) dc_->SetPolyFillMode(r.I(8));
            break;
        case EMR_SETROP2:
            // A raster operation outside the defined range is ignored and the previous one stays
            // selected.
            if (u(12) && r.I(8) >= R2_BLACK && r.I(8) <= R2_WHITE) dc_->SetROP2(r.I(8));
            break;
        case EMR_SETSTRETCHBLTMODE:
            if (u(12)) dc_->SetStretchBltMode(r.I(8));
            break;
        case EMR_SETARCDIRECTION:
            if (u(12) && (r.I(8) == AD_COUNTERCLOCKWISE || r.I(8) == AD_CLOCKWISE))
                dc_->SetArcDirection(r.I(8));
            break;
        case EMR_SETBRUSHORGEX:
            if (u(16)) {
                // The brush origin is in the reference device's pixels.
                const QPointF p = base_.map(QPointF(r.I(8), r.I(12)));
                // The range is tested before rounding because the result must fit an int; 1e9 is
                // well inside its limit of about 2.1e9.
                if (std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < 1e9 &&
                    std::abs(p.y()) < 1e9)
                    dc_->SetBrushOrg(static_cast<int>(std::lround(p.x())),
                                     static_cast<int>(std::lround(p.y())));
            }
            break;

        // ---- drawing
        case EMR_MOVETOEX:
            // A refused point leaves the current position where it was, so a following line starts
            // from the earlier point.
            if (u(16) && InRange(r.Pt(8))) dc_->MoveTo(r.I(8), r.I(12));
            break;
        case EMR_LINETO:
            if (u(16) && InRange(r.Pt(8))) dc_->LineTo(r.I(8), r.I(12));
            break;
        case EMR_SETPIXELV:
            if (u(20) && InRange(r.Pt(8))) dc_->SetPixelV(r.I(8), r.I(12), r.U(16) & 0xFFFFFF);
            break;
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
            Poly(r, false);
            break;
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            Poly(r, true);
            break;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
            PolyPoly(r, false);
            break;
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            PolyPoly(r, true);
            break;
        case EMR_POLYDRAW:
            PolyDraw(r, false);
            break;
        case EMR_POLYDRAW16:
            PolyDraw(r, true);
            break;
        case EMR_ELLIPSE:
        case EMR_RECTANGLE:
        case EMR_ROUNDRECT:
            Box(r);
            break;
        case EMR_ARC:
        case EMR_ARCTO:
        case EMR_CHORD:
        case EMR_PIE:
            ArcLike(r);
            break;
        case EMR_ANGLEARC:
            // The radius is unsigned in the record, so a negative number stored there reads as a
            // huge one and fails the same limit. Both angles must be finite.
            if (u(28) && InRange(r.Pt(8)) && r.U(16) <= uint32_t(kMaxCoord) && std::isfinite(r.F(20)) &&
                std::isfinite(r.F(24)))
                dc_->AngleArc(r.I(8), r.I(12), r.U(16), r.F(20), r.F(24));
            break;

        // ---- paths
        case EMR_BEGINPATH:
            // The path is gathered by the context itself: between these two records the drawing
            // calls add to it, and the player holds no copy.
            dc_->BeginPath();
            break;
        case EMR_ENDPATH:
            dc_->EndPath();
            break;
        case EMR_CLOSEFIGURE:
            dc_->CloseFigure();
            break;
        case EMR_FILLPATH:
            dc_->FillPath();
            break;
        case EMR_STROKEPATH:
            dc_->StrokePath();
            break;
        case EMR_STROKEANDFILLPATH:
            dc_->StrokeAndFillPath();
            break;
        case EMR_FLATTENPATH:
            dc_->FlattenPath();
            break;
        case EMR_WIDENPATH:
            WidenPath();
            break;
        case EMR_ABORTPATH:
            dc_->AbortPath();
            break;

        // ---- regions, text, bitmaps, gradients
        case EMR_FILLRGN:
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
        case EMR_PAINTRGN:
            Regions(r);
            break;
        case EMR_EXTTEXTOUTW:
            ExtTextOut(r, true);
            break;
        case EMR_EXTTEXTOUTA:
            ExtTextOut(r, false);
            break;
        case EMR_POLYTEXTOUTW:
            PolyTextOut(r, true);
            break;
        case EMR_POLYTEXTOUTA:
            PolyTextOut(r, false);
            break;
        case EMR_SMALLTEXTOUT:
            SmallTextOut(r);
            break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
            Blt(r);
            break;
        case EMR_STRETCHDIBITS:
            StretchDIBits(r);
            break;
        case EMR_SETDIBITSTODEVICE:
            SetDIBitsToDevice(r);
            break;
        case EMR_MASKBLT:
            MaskBlt(r);
            break;
        case EMR_PLGBLT:
            PlgBlt(r);
            break;
        case EMR_GRADIENTFILL:
            GradientFill(r);
            break;
        case EMR_EXTFLOODFILL:
            FloodFill(r);
            break;

        // Comments belong to the EMF+ player; the rest
        // (colour management, layout, mapper flags, miter limit, palette
        // changes) leaves a true-colour picture as it is.
        default:
            break;
    }
}

// ---------------------------------------------------------------- coordinate spaces

void Player::FixedExtents(int mode, SIZE& window, SIZE& viewport) const
{
    // The extents a fixed map mode implies, in the reference device's pixels:
    // so many units per millimetre (x) and per millimetre (y).
    double per = 0;
    // `per` is the number of logical units in a millimetre. Twips, for instance, have 1440 to the
    // inch, about 56.69 to the millimetre. Any mode not listed, MM_TEXT among them, gets one unit
    // per pixel.
    switch (mode) {
        case MM_LOMETRIC:
            per = 10;
            break;
        case MM_HIMETRIC:
            per = 100;
            break;
        case MM_LOENGLISH:
            per = 100 / 25.4;
            break;
        case MM_HIENGLISH:
            per = 1000 / 25.4;
            break;
        case MM_TWIPS:
            per = 1440 / 25.4;
            break;
        default:
            window = SIZE{1, 1};
            viewport = SIZE{1, 1};
            return;
    }
    // Extents are integers, so both sides are taken over 1000 mm to keep three decimals of the
    // ratio. With 4 pixels per millimetre, MM_LOMETRIC gives a window of 10000 and a viewport of
    // 4000 by -4000. The minimum of 1 keeps an extent from becoming zero.
    const int dx = std::max(1, ToInt(pxPerMmX_ * 1000));
    const int dy = std::max(1, ToInt(pxPerMmY_ * 1000));
    window = SIZE{std::max(1, ToInt(per * 1000)), std::max(1, ToInt(per * 1000))};
    // The y extent is negative because y grows upwards in the metric and English modes, while
    // device rows grow downwards.
    viewport = SIZE{dx, -dy};
}

// Changes the mode and, on entering a free mode from a fixed one, gives the extents a starting
// value: always the low-metric scale for MM_ISOTROPIC, the scale of the old mode for
// MM_ANISOTROPIC. Moving between the two free modes keeps the extents the records have set. Modes
// out of range are ignored.
void Player::SetMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
    const int old = st_.mapMode;
    if (mode == MM_ISOTROPIC && old != MM_ISOTROPIC && old != MM_ANISOTROPIC)
        FixedExtents(MM_LOMETRIC, st_.windowExt, st_.viewportExt);
    else if (mode == MM_ANISOTROPIC && old != MM_ISOTROPIC && old != MM_ANISOTROPIC)
        FixedExtents(old, st_.windowExt, st_.viewportExt);  // the old mode's scale carries over
    st_.mapMode = mode;
    ApplyTransform();
}

QTransform Player::Page() const
{
    // The resolutions are passed per inch: 4 pixels per millimetre become 101.6.
    return MapModeTransform(st_.mapMode, pxPerMmX_ * 25.4, pxPerMmY_ * 25.4, st_.windowOrg, st_.windowExt,
                            st_.viewportOrg, st_.viewportExt);
}

// Puts the whole chain into the context as one world transform: the records' world first, then
// their map mode, then `base_` into the target. It must run after any change to these parts of
// st_. If the result cannot be inverted, the context keeps its former transform and drawable_
// turns false, so that nothing is placed by the outdated one.
void Player::ApplyTransform()
{
    const QTransform t = st_.world * Page() * base_;
    drawable_ = Finite(t) && t.isInvertible();
    if (!drawable_) return;
    const XFORM xf{static_cast<float>(t.m11()), static_cast<float>(t.m12()), static_cast<float>(t.m21()),
                   static_cast<float>(t.m22()), static_cast<float>(t.dx()),  static_cast<float>(t.dy())};
    // The matrix was narrowed to floats, so the context has the last word: if it refuses the
    // transform, drawing is suspended as well.
    drawable_ = dc_->SetWorldTransform(xf);
}

// Saves the context and the player's own state as a pair. Either both stacks grow or neither does,
// so the size of saved_ is the number of context levels that the records have open. RestoreState
// counts on this.
void Player::SaveState()
{
    if (saved_.size() >= kMaxSaveDepth) return;
    if (!dc_->SaveDC()) return;
    saved_.push_back(st_);
}

void Player::RestoreState(int level)
{
    // Relative levels count back from the current one; positive levels count
    // from the start of playback. Levels outside the records' own are ignored,
    // so the caller's saved states are never touched.
    const int n = static_cast<int>(saved_.size());
    // With three saved states, level -1 gives target 2 and restores the newest, while level 1
    // gives target 0 and restores the oldest. Level 0 gives -1 and is refused.
    const int target = level < 0 ? n + level : level - 1;  // states kept after the restore
    if (target < 0 || target >= n) return;
    // The context is always asked for a relative level: target 0 of three states is -3. That
    // reaches the right state however many levels the caller had saved before playback.
    if (!dc_->RestoreDC(target - n)) return;
    st_ = saved_[static_cast<size_t>(target)];
    // The restored state leaves the stack together with all those above it, so it is copied into
    // st_ first.
    saved_.resize(static_cast<size_t>(target));
    // drawable_ is not part of the saved state and has to be worked out again from the restored
    // transform.
    ApplyTransform();
    ApplyClip();
}

// ---------------------------------------------------------------- clipping

QRegion Player::Whole() const { return QRegion(QRect(QPoint(0, 0), dc_->DeviceSize())); }

// Sets the context's clip to the intersection of the caller's clip, the meta region and the
// records' clip, skipping those that are unset. It always starts from the stored regions, not from
// the context's present clip, so a clip that has been widened takes effect as well. Call it after
// any change to st_.meta or st_.clip.
void Player::ApplyClip()
{
    std::optional<QRegion> eff = baseClip_;
    for (const auto* r : {&st_.meta, &st_.clip})
        if (*r) eff = eff ? eff->intersected(**r) : **r;
    // Unset everywhere means no clip at all. An empty region, by contrast, goes on to be selected
    // and lets nothing through.
    if (!eff) {
        dc_->SelectClipRgn(nullptr);
        return;
    }
    RegionObj tmp;
    tmp.region = *eff;
    dc_->SelectClipRgn(&tmp);
}

QRegion Player::LogicalRect(const RECT& r) const
{
    // The corners may come in any order, and a QRectF with a negative size would be mapped
    // wrongly, so the edges are sorted first. The mapping is the context's current one, which is
    // valid only while drawable_ is true.
    const QRectF q(QPointF(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                   QPointF(std::max(r.left, r.right), std::max(r.top, r.bottom)));
    return MappedRect(dc_->LogicalToDevice(), q, Whole().boundingRect());
}

bool Player::ReadRegion(const Rec& r, uint32_t off, uint32_t cb, QRegion& out) const
{
    // A region header (size, type, count, bytes, bounds) and its rectangles,
    // in the reference device's pixels.
    if (!r.Has(off, cb) || cb < 32) return false;
    const uint32_t hdr = r.U(off);
    const uint32_t count = r.U(off + 8);
    // The header size is compared with `cb` first, so the subtraction cannot wrap. The product is
    // taken in 64 bits: a count of 0x10000000 times 16 would be 0 in 32 bits and would pass.
    if (hdr < 32 || hdr > cb || uint64_t(count) * 16 > cb - hdr) return false;
    std::vector<QRect> rects;
    QPainterPath rotated;
    rotated.setFillRule(Qt::WindingFill);
    // While the base transform keeps the axes, each rectangle maps to a rectangle and can be
    // handled exactly. Otherwise all of them go into one path that is rasterised once. Its winding
    // rule keeps overlapping rectangles filled, where the odd-even rule would punch holes.
    const bool axes = base_.type() <= QTransform::TxScale;
    for (uint32_t i = 0; i < count; ++i) {
        const RECT rc = r.Rc(off + hdr + 16 * i);
        if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
        const QRectF q(QPointF(rc.left, rc.top), QPointF(rc.right, rc.bottom));
        if (axes) {
            for (const QRect& m : MappedRect(base_, q, QRect())) rects.push_back(m);
        } else {
            rotated.addPolygon(base_.map(QPolygonF(q)));
            rotated.closeSubpath();
        }
    }
    if (axes) {
        // United pairwise, level by level: one rectangle at a time costs the
        // square of their number, which a file may make large.
        std::vector<QRegion> level(rects.begin(), rects.end());
        while (level.size() > 1) {
            std::vector<QRegion> next;
            next.reserve(level.size() / 2 + 1);
            // An odd region at the end moves up unchanged, so 5 regions become 3, then 2, then 1.
            for (size_t i = 0; i < level.size(); i += 2)
                next.push_back(i + 1 < level.size() ? level[i].united(level[i + 1]) : level[i]);
            level.swap(next);
        }
        out = level.empty() ? QRegion() : level.front();
    } else {
        out = RegionFromPath(rotated, Whole().boundingRect());
    }
    // A region without rectangles is valid and leaves `out` empty. False is kept for damaged data,
    // so that the caller can tell the two apart.
    return true;
}

// Combines a region stored in the record with the records' clip. The region is in reference device
// pixels, so it goes through base_ alone and the records' world and map mode have no effect on it.
void Player::ExtSelectClipRgn(const Rec& r)
{
    if (!r.Has(0, 16)) return;
    const uint32_t cb = r.U(8);
    const int mode = r.I(12);
    if (mode < RGN_AND || mode > RGN_COPY) return;
    if (cb == 0) {
        // No region: only a copy means anything, and it removes the clip.
        if (mode == RGN_COPY) {
            st_.clip.reset();
            ApplyClip();
        }
        return;
    }
    QRegion rg;
    if (!ReadRegion(r, 16, cb, rg)) return;
    // Without a clip the whole device surface stands in for it, so that subtracting or
    // exclusive-or has something to work on.
    const QRegion cur = st_.clip ? *st_.clip : Whole();
    switch (mode) {
        case RGN_AND:
            st_.clip = cur.intersected(rg);
            break;
        case RGN_OR:
            st_.clip = cur.united(rg);
            break;
        case RGN_XOR:
            st_.clip = cur.xored(rg);
            break;
        case RGN_DIFF:
            st_.clip = cur.subtracted(rg);
            break;
        default:
            st_.clip = rg;
            break;
    }
    ApplyClip();
}

// Narrows the clip by a rectangle in logical coordinates, or cuts the rectangle out of it. While
// drawable_ is false the context still holds an older transform, which would put the rectangle in
// the wrong place, so the record is skipped. With no clip set, intersecting simply yields the
// rectangle.
void Player::ClipRect(const Rec& r, bool exclude)
{
    if (!r.Has(0, 24) || !drawable_) return;
    const QRegion rect = LogicalRect(r.Rc(8));
    if (exclude)
        st_.clip = (st_.clip ? *st_.clip : Whole()).subtracted(rect);
    else
        st_.clip = st_.clip ? st_.clip->intersected(rect) : rect;
    ApplyClip();
}

void Player::OffsetClip(const Rec& r)
{
    if (!r.Has(0, 16) || !drawable_ || !st_.clip) return;
    const QTransform t = dc_->LogicalToDevice();
    // An offset is a distance, not a point. Subtracting the mapped origin removes the translation:
    // with a scale of 2 and a shift of 50, an offset of 10 maps to 70 - 50 = 20 pixels.
    const QPointF d = t.map(QPointF(r.I(8), r.I(12))) - t.map(QPointF(0, 0));
    // Written as a negated comparison so that a value that is not a number fails it too.
    if (!(std::abs(d.x()) < 1e6 && std::abs(d.y()) < 1e6)) return;
    st_.clip->translate(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
    ApplyClip();
}

void Player::SelectClipPath(const Rec& r)
{
    if (!r.Has(0, 12)) return;
    // Combine the path with the records' clip alone, then narrow again.
    if (st_.clip) {
        // The context's clip normally includes the caller's clip and the meta region. If it were
        // combined as it stands, those limits would become part of st_.clip and, with a union, the
        // result would be wrong.
        RegionObj tmp;
        tmp.region = *st_.clip;
        dc_->SelectClipRgn(&tmp);
    } else {
        dc_->SelectClipRgn(nullptr);
    }
    if (dc_->SelectClipPath(r.I(8))) {
        RegionObj out;
        // The context did the combining, so the outcome is read back from it. When the path is
        // refused, st_.clip keeps its value and the ApplyClip below brings back the full clip in
        // either case.
        if (dc_->GetClipRgn(&out) == 1)
            st_.clip = out.region;
        else
            st_.clip.reset();
    }
    ApplyClip();
}

// Moves the clip into the meta region and leaves the clip unset. The visible area stays the same,
// but later clip records can no longer widen it beyond the meta region; restoring a saved state
// can.
void Player::SetMetaRgn()
{
    if (st_.clip) st_.meta = st_.meta ? st_.meta->intersected(*st_.clip) : *st_.clip;
    st_.clip.reset();
    ApplyClip();
}

void Player::WidenPath()
{
    // Widening unites the outline's pieces, at a cost that grows with the
    // square of their number: a long path, or a dash pattern repeated along
    // one, is refused (the path is dropped) and dashes are left out.
    constexpr int kMaxWidenPoints = 4096;
    // With no buffers this asks only for the number of points. A negative result means that there
    // is no finished path to widen.
    const int n = dc_->GetPath(nullptr, nullptr, 0);
    if (n < 0) return;
    if (n > kMaxWidenPoints) {
        dc_->AbortPath();
        return;
    }
    const HPEN pen = dc_->GetCurrentPen();
    const int kind = pen ? pen->Kind() : PS_SOLID;
    // Solid, null and inside-frame pens have no dashes, so the context can widen with the current
    // pen as it is.
    if (!pen || kind == PS_SOLID || kind == PS_NULL || kind == PS_INSIDEFRAME) {
        dc_->WidenPath();
        return;
    }
    LOGBRUSH lb;
    lb.lbColor = pen->color;
    // Replaces the dash style alone; the other style bits, such as end caps and joins, still shape
    // the widened outline.
    const DWORD style = (static_cast<DWORD>(pen->style) & ~static_cast<DWORD>(PS_STYLE_MASK)) | PS_SOLID;
    HPEN solid = pen->extended || pen->width > 1
                     ? ::ExtCreatePen(style | PS_GEOMETRIC, static_cast<DWORD>(std::max(1, pen->width)), lb,
                                      0, nullptr)
                     : ::CreatePen(PS_SOLID, pen->width, pen->color);
    if (!solid) {
        dc_->AbortPath();
        return;
    }
    // The metafile may have deleted its pen while selected: only the context
    // keeps it alive, so hold it across the swap before selecting it back.
    const GdiRef<PenObj> keep(pen);
    // The order matters: the original pen has to be selected again before the temporary one is
    // deleted, so that the context is not left holding a deleted pen.
    dc_->SelectObject(solid);
    dc_->WidenPath();
    dc_->SelectObject(pen);
    DeleteObject(solid);
}

// ---------------------------------------------------------------- objects

HGDIOBJ Player::Object(uint32_t index) const
{
    // A flag bit marks an index as a stock object, and the rest is its number: with the flag
    // removed, 7 is BLACK_PEN. Numbers above DC_PEN give null, as do indexes beyond the table.
    if (index & ENHMETA_STOCK_OBJECT) {
        const uint32_t stock = index & ~ENHMETA_STOCK_OBJECT;
        return stock <= DC_PEN ? GetStockObject(static_cast<int>(stock)) : nullptr;
    }
    return index < objects_.size() ? objects_[index] : nullptr;
}

// Takes over ownership of `obj`: it is either stored in the table, to be freed by Delete or the
// destructor, or deleted here. Callers must not use it afterwards. A null object, from a creation
// that failed, leaves the slot as it was.
void Player::Put(uint32_t index, HGDIOBJ obj)
{
    if (!obj) return;
    // Index 0 stands for the metafile itself; indexes outside the table are
    // refused. A slot still in use is freed first rather than leaked.
    if (index == 0 || index >= objects_.size()) {
        DeleteObject(obj);
        return;
    }
    if (objects_[index]) DeleteObject(objects_[index]);
    objects_[index] = obj;
}

void Player::Delete(uint32_t index)
{
    // Slot 0 and empty slots are passed over, so a second delete of the same index does nothing.
    if (index == 0 || index >= objects_.size() || !objects_[index]) return;
    DeleteObject(objects_[index]);  // a context still holding it keeps it alive
    objects_[index] = nullptr;
}

void Player::Select(const Rec& r)
{
    if (!r.Has(0, 12)) return;
    HGDIOBJ o = Object(r.U(8));
    // A missing object leaves the previous selection in place, so drawing goes on with the old
    // pen, brush or font.
    if (!o) return;
    switch (o->kind) {
        case GdiKind::Pen:
        case GdiKind::Brush:
        case GdiKind::Font:
            dc_->SelectObject(o);
            break;
        case GdiKind::Palette:
            dc_->SelectPalette(static_cast<HPALETTE>(o), FALSE);
            break;
        default:
            break;  // bitmaps and regions are not selected from records
    }
}

void Player::CreatePen(const Rec& r)
{
    if (!r.Has(0, 28)) return;
    int style = r.I(12);
    // An undefined line style becomes solid while the other bits of the style are kept.
    if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) style = (style & ~PS_STYLE_MASK) | PS_SOLID;
    // The width is the x of a point at offset 16; its y, at 20, is not used. Negative widths
    // become 0.
    Put(r.U(8), ::CreatePen(style, std::clamp(r.I(16), 0, kMaxCoord), r.U(24) & 0xFFFFFF));
}

void Player::ExtCreatePen(const Rec& r)
{
    // Index, the pattern's bitmap (offsets and sizes), then the pen: style,
    // width, brush style, colour, hatch, dash count and the dashes.
    if (!r.Has(0, 52)) return;
    const uint32_t style = r.U(28);
    const uint32_t count = r.U(48);
    // The count comes from the file, so its size in bytes is computed in 64 bits before the bounds
    // are checked.
    if (!r.Has(52, uint64_t(count) * 4)) return;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Cosmetic pens are one pixel whatever the file says.
    const DWORD width = geometric ? std::min<DWORD>(r.U(32), kMaxCoord) : 1;
    LOGBRUSH lb;
    lb.lbStyle = r.U(36);
    lb.lbColor = r.U(40) & 0xFFFFFF;
    lb.lbHatch = r.U(44);
    // Pattern pens draw solid in their colour.
    if (lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED) lb.lbStyle = BS_SOLID;
    std::vector<DWORD> dashes;
    const int kind = static_cast<int>(style & PS_STYLE_MASK);
    // The dash list is read for user-defined styles alone, and at most 16 entries of it; each
    // length is limited to kMaxCoord.
    if (kind == PS_USERSTYLE)
        for (uint32_t i = 0; i < std::min<uint32_t>(count, 16); ++i)
            dashes.push_back(std::min<DWORD>(r.U(52 + 4 * i), kMaxCoord));
    HPEN pen = ::ExtCreatePen(style, width, lb, static_cast<DWORD>(dashes.size()),
                              dashes.empty() ? nullptr : dashes.data());
    if (!pen) {
        // A style this layer refuses (or a dash list it cannot take) draws solid.
        const DWORD solid =
            (style & ~static_cast<DWORD>(PS_STYLE_MASK)) | (kind == PS_NULL ? PS_NULL : PS_SOLID);
        // The second attempt passes no dashes. A null pen stays null, since drawing it solid would
        // add outlines that the picture does not have. If this fails too, Put ignores the null
        // result.
        pen = ::ExtCreatePen(solid, width, lb, 0, nullptr);
    }
    Put(r.U(8), pen);
}

void Player::CreateBrush(const Rec& r)
{
    if (!r.Has(0, 24)) return;
    LOGBRUSH lb;
    lb.lbStyle = r.U(12);
    lb.lbColor = r.U(16) & 0xFFFFFF;
    lb.lbHatch = r.U(20);
    // A hatch number past the last defined pattern cannot be drawn, so the brush fills with its
    // plain colour.
    if (lb.lbStyle == BS_HATCHED && lb.lbHatch > HS_DIAGCROSS) lb.lbStyle = BS_SOLID;
    // Only these three carry what they need in the record itself.
    if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED) lb.lbStyle = BS_SOLID;
    if (lb.lbStyle != BS_HATCHED) lb.lbHatch = 0;
    Put(r.U(8), CreateBrushIndirect(lb));
}

void Player::CreatePatternBrush(const Rec& r, bool mono)
{
    // Index, usage, then the bitmap's header and rows (offsets and sizes).
    if (!r.Has(0, 32)) return;
    Dib dib;
    // The arguments are the offset and size of the header, the offset and size of the rows, and
    // the colour usage. A bitmap that cannot be read creates no brush, and the slot keeps what it
    // held.
    if (!ReadDib(r, r.U(16), r.U(20), r.U(24), r.U(28), r.U(12), dib)) return;
    HBRUSH brush = nullptr;
    if (mono || (dib.Header().biBitCount == 1 && r.U(12) == DIB_PAL_COLORS)) {
        // Ones take the background colour, zeros the text colour.
        HBITMAP bmp = MonoBitmap(dib);
        if (!bmp) return;
        brush = ::CreatePatternBrush(bmp);
        // The bitmap served only to make the brush and is not in the object table, so it has to be
        // freed here.
        DeleteObject(bmp);
    } else {
        // The record may hold the header and the rows apart, while the brush call takes one block
        // with the rows directly behind the header and table. The colours are passed on as RGB.
        const std::vector<uint8_t> packed = dib.Packed();
        brush = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
    }
    Put(r.U(8), brush);
}

void Player::CreateFont(const Rec& r)
{
    // Index, then a LOGFONTW (more may follow: full name, style, script).
    if (!r.Has(0, 12 + 92)) return;
    // Sizes are bounded so that no later negation or scaling can overflow.
    constexpr int32_t kMaxFont = 1 << 20;
    LOGFONTW lf;
    // The 92 bytes of the LOGFONTW start at offset 12: five 32-bit numbers, eight single bytes
    // from 32 to 39, then 32 UTF-16 units of face name from 40.
    lf.lfHeight = std::clamp(r.I(12), -kMaxFont, kMaxFont);
    lf.lfWidth = std::clamp(r.I(16), -kMaxFont, kMaxFont);
    lf.lfEscapement = r.I(20);
    lf.lfOrientation = r.I(24);
    lf.lfWeight = r.I(28);
    lf.lfItalic = r.d[32];
    lf.lfUnderline = r.d[33];
    lf.lfStrikeOut = r.d[34];
    lf.lfCharSet = r.d[35];
    lf.lfOutPrecision = r.d[36];
    lf.lfClipPrecision = r.d[37];
    lf.lfQuality = r.d[38];
    lf.lfPitchAndFamily = r.d[39];
    // Stops one unit short of the array, so a name that fills its field cannot take the place of
    // the terminator.
    for (int i = 0; i < LF_FACESIZE - 1; ++i) {
        const WCHAR c = EmfU16(r.d + 40 + 2 * i);
        if (!c) break;
        lf.lfFaceName[i] = c;
    }
    Put(r.U(8), CreateFontIndirectW(lf));
}

void Player::CreatePalette(const Rec& r)
{
    // Index, version, entry count, entries.
    if (!r.Has(0, 16)) return;
    // The count is 16 bits wide, at most 65535, so the vector below stays small. An empty palette
    // is refused.
    const int count = EmfU16(r.d + 14);
    if (!r.Has(16, uint64_t(count) * 4) || count == 0) return;
    std::vector<PALETTEENTRY> e(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = r.d + 16 + 4 * i;
        e[static_cast<size_t>(i)] = PALETTEENTRY{p[0], p[1], p[2], p[3]};
    }
    Put(r.U(8), ::CreatePalette(e.data(), count));
}

}  // namespace emf_player

// ---------------------------------------------------------------- entry points

namespace {

// Off-screen pictures for painter targets are bounded by the target anyway;
// this keeps a huge printer page from asking for more.
constexpr int64_t kMaxPictureArea = int64_t(1) << 26;

// Does the work for all the entry points: finds the picture's frame, scales it onto `dest`, and
// plays the records between a save and a restore of the context. `dest` is in the units that
// `toDevice` maps to device pixels. TRUE means that playback ran, not that every record could be
// drawn.
BOOL Play(CDC* dc, HENHMETAFILE mf, const QRectF& dest, const QTransform& toDevice, size_t first, size_t last)
{
    if (!dc || !mf || mf->records.empty()) return FALSE;
    QRectF frame = EnhMetaFileFramePixels(mf->header);
    if (!(std::isfinite(frame.width()) && std::isfinite(frame.height())) || frame.width() == 0 ||
        frame.height() == 0) {
        // A picture without a frame is placed by its bounds.
        const RECT& b = mf->header.rclBounds;
        // The bounds include their last pixel, hence the + 1: from 0 to 99 is 100 wide. The sum is
        // made in double, where the largest 32-bit value cannot overflow.
        frame = QRectF(QPointF(b.left, b.top), QPointF(double(b.right) + 1, double(b.bottom) + 1));
    }
    if (frame.width() == 0 || frame.height() == 0 || dest.width() == 0 || dest.height() == 0 ||
        !std::isfinite(dest.width()) || !std::isfinite(dest.height()))
        return FALSE;
    // A negative width or height of `dest` is allowed and mirrors the picture; only zero is
    // refused above.
    const double sx = dest.width() / frame.width();
    const double sy = dest.height() / frame.height();
    // The translation brings the frame's corner onto that of `dest`. A frame from 100 to 300 on a
    // width of 50 at 0 has a scale of 0.25 and a shift of -25, so 100 lands on 0 and 300 on 50.
    const QTransform toDest(sx, 0, 0, sy, dest.left() - frame.left() * sx, dest.top() - frame.top() * sy);
    const int level = dc->SaveDC();
    if (!level) return FALSE;
    {
        emf_player::Player player(dc, *mf, toDest * toDevice);
        player.Play(first, last);
        // Restoring to the absolute level also closes any saves that the records left open. It
        // happens inside the block because the player's destructor deletes objects that may still
        // be selected.
        dc->RestoreDC(level);
    }  // the player's objects go after the context has let go of them
    return TRUE;
}

}  // namespace

// Here `dest` is in the context's logical coordinates. The mapping is read before Play changes it,
// since the player resets the map mode and transform.
BOOL PlayEnhMetaFile(CDC* dc, HENHMETAFILE mf, const RECT* dest)
{
    if (!dc || !dest) return FALSE;
    const QRectF d(QPointF(dest->left, dest->top), QPointF(dest->right, dest->bottom));
    return Play(dc, mf, d, dc->LogicalToDevice(), 0, mf ? mf->records.size() : 0);
}

// Unlike PlayEnhMetaFile, this ignores the context's own mapping: the caller says how `dest`
// reaches the device.
BOOL PlayEnhMetaFileOn(CDC* dc, HENHMETAFILE mf, const QRectF& dest, const QTransform& toDevice)
{
    return Play(dc, mf, dest, toDevice, 0, mf ? mf->records.size() : 0);
}

BOOL PlayEnhMetaFileRange(CDC* dc, HENHMETAFILE mf, const QRectF& dest, const QTransform& toDevice,
                          size_t first, size_t last)
{
    return Play(dc, mf, dest, toDevice, first, last);
}

// Plays into a transparent picture that covers just the visible part of `dest`, then draws that
// picture with the painter.
BOOL PlayEnhMetaFileWithPainter(QPainter& painter, HENHMETAFILE mf, const QRectF& dest, size_t first,
                                size_t last)
{
    if (!mf || !painter.isActive() || !painter.device()) return FALSE;
    const QTransform toDevice = painter.deviceTransform();
    const QRect target(0, 0, painter.device()->width(), painter.device()->height());
    // A pixel of margin keeps pens on the frame's edges.
    const QRectF area = toDevice.mapRect(dest).adjusted(-1, -1, 1, 1).intersected(QRectF(target));
    if (!std::isfinite(area.width()) || !std::isfinite(area.height()) || area.isEmpty()) return FALSE;
    // Rounding outwards to whole pixels can step over the target's edge, so the box is cut to the
    // target again.
    const QRect box = area.toAlignedRect().intersected(target);
    // The area is multiplied in 64 bits. The limit is 67108864 pixels, so a box of 8192 by 8192 is
    // just accepted.
    if (box.isEmpty() || int64_t(box.width()) * box.height() > kMaxPictureArea) return FALSE;
    QImage picture(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return FALSE;
    picture.fill(Qt::transparent);
    {
        std::unique_ptr<CDC> dc = CDC::FromImage(&picture);
        if (!dc) return FALSE;
        // The picture's first pixel is the box's corner, so the target's pixels are shifted back
        // by it: with a box at (200, 100), the point (250, 130) is drawn at (50, 30).
        Play(dc.get(), mf, dest, toDevice * QTransform::fromTranslate(-box.x(), -box.y()), first, last);
    }
    painter.save();
    // The picture is already in device pixels, so the painter's transform must not act on it a
    // second time. The save and restore around it give the caller's settings back.
    painter.resetTransform();
    painter.drawImage(box.topLeft(), picture);
    painter.restore();
    return TRUE;
}
