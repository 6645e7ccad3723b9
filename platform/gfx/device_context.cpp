// Device context: targets, state, coordinate spaces, clipping, and the
// translation of pens and brushes into Qt's.

#include "platform/gfx/device_context.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include "platform/gfx/device_pixel.h"
#include "platform/gfx/gdi_dashes.h"
#include "platform/gfx/gdi_color.h"

namespace {

// Takes over an object straight from its creator: the reference is made first and the creator's
// own claim released after, so the GdiRef returned holds it from then on. The other order could
// destroy the object before anything held it.
template <typename T>
GdiRef<T> Adopt(T* p)
{
    GdiRef<T> r(p);
    GdiRelease(p);
    return r;
}

// Releases nothing, unlike Adopt: a stock object was not created here, so there is no creator's
// claim to give back. The cast is unchecked, so T must be the type that the index yields, as
// PenObj for BLACK_PEN.
template <typename T>
GdiRef<T> Stock(int index)
{
    return GdiRef<T>(static_cast<T*>(GetStockObject(index)));
}

// The 8 x 8 hatch cells; bit 0x80 is the leftmost pixel.
constexpr uint8_t kHatchBits[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal '\'
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal '/'
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// In the R2 names a NOT before PEN negates the pen and a NOT after it negates the target:
// R2_MASKNOTPEN is (not pen) and target, R2_MASKPENNOT is pen and (not target). Swapping the two
// still compiles and draws wrong colours.
QPainter::CompositionMode Rop2Mode(int rop)
{
    switch (rop) {
        case R2_NOT:
            return QPainter::RasterOp_NotDestination;
        case R2_XORPEN:
            return QPainter::RasterOp_SourceXorDestination;
        case R2_NOTXORPEN:
            return QPainter::RasterOp_NotSourceXorDestination;
        case R2_MASKPEN:
            return QPainter::RasterOp_SourceAndDestination;
        case R2_MERGEPEN:
            return QPainter::RasterOp_SourceOrDestination;
        case R2_NOTCOPYPEN:
            return QPainter::RasterOp_NotSource;
        case R2_NOTMERGEPEN:
            return QPainter::RasterOp_NotSourceAndNotDestination;
        case R2_NOTMASKPEN:
            return QPainter::RasterOp_NotSourceOrNotDestination;
        case R2_MASKNOTPEN:
            return QPainter::RasterOp_NotSourceAndDestination;
        case R2_MASKPENNOT:
            return QPainter::RasterOp_SourceAndNotDestination;
        case R2_MERGENOTPEN:
            return QPainter::RasterOp_NotSourceOrDestination;
        case R2_MERGEPENNOT:
            return QPainter::RasterOp_SourceOrNotDestination;
        // R2_COPYPEN lands here, and so do R2_BLACK and R2_WHITE: MakePen and MakeBrush have
        // already swapped the colour for black or white, so plain painting gives the right result.
        // R2_NOP does not get this far, as UseRop2 returns first.
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

}  // namespace

// ---------------------------------------------------------------- targets

CDC::CDC()
{
    // Every slot starts filled, so the first SelectObject has an earlier object to hand back and
    // its null result is left to mean refusal.
    state_.pen = Stock<PenObj>(BLACK_PEN);
    state_.brush = Stock<BrushObj>(WHITE_BRUSH);
    state_.font = Stock<FontObj>(SYSTEM_FONT);
    state_.palette = Stock<PaletteObj>(DEFAULT_PALETTE);
}

CDC::~CDC() { ResetTarget(); }

// Lets go of whatever the context draws on. Creating, attaching and destroying all pass through
// here. Of state_ only the bitmap is dropped: pens, brushes, clip and mapping stay, as does the
// resolution until the caller sets a new one.
void CDC::ResetTarget()
{
    // The painter has to end while its image still exists, be it shadow_, the bitmap's view or the
    // attached device; hence it goes before all of them.
    if (painter_) {
        if (painter_->isActive()) painter_->end();
        painter_.reset();
    }
    shadow_ = QImage();
    // selectedIn is lowered while the reference still holds the bitmap; it balances the increment
    // made when the bitmap was selected.
    if (state_.bitmap) --state_.bitmap->selectedIn;
    state_.bitmap = GdiRef<BitmapObj>();
    // Saved levels hold references to bitmaps of the old target; left in place, RestoreDC could
    // bring one back into a context of another kind.
    saved_.clear();
    defaultBitmap_ = GdiRef<BitmapObj>();
    imageTarget_ = GdiRef<BitmapObj>();
    externalImage_ = nullptr;
    device_ = nullptr;
    docOpen_ = pageStarted_ = false;
    kind_ = Kind::Info;
    clipDirty_ = true;
}

// The reference context lends its resolution and printer flag, nothing else; with null the present
// values stay. The result draws on a 1 x 1 monochrome bitmap until the caller selects a larger
// one.
BOOL CDC::CreateCompatibleDC(const CDC* ref)
{
    ResetTarget();
    kind_ = Kind::Memory;
    if (ref) {
        dpiX_ = ref->dpiX_;
        dpiY_ = ref->dpiY_;
        printer_ = ref->printer_;
    }
    // The initial bitmap belongs to the context: callers select it back
    // before they delete theirs, so it lives as long as the context.
    defaultBitmap_ = Adopt(CreateBitmap(1, 1, 1, 1, nullptr));
    state_.bitmap = defaultBitmap_;
    // Counted just as SelectObject(HBITMAP) counts, because that method lowers the count of the
    // outgoing bitmap without asking where it came from.
    ++state_.bitmap->selectedIn;
    return TRUE;
}

// Wraps the caller's pixels without copying them, so the image must outlive the attachment. All
// checks come before ResetTarget: a refused image leaves the context on its earlier target.
BOOL CDC::AttachImage(QImage* image, int dpi)
{
    if (!image || image->isNull()) return FALSE;
    const auto f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return FALSE;
    ResetTarget();
    auto* b = new BitmapObj;
    b->width = image->width();
    b->height = image->height();
    b->bpp = 32;
    b->stride = image->bytesPerLine();
    // The non-const bits() detaches a QImage that shares its data, so drawing changes this image
    // and none of its copies. The pointer goes stale if the caller reassigns the image or makes it
    // detach again.
    b->bits = image->bits();
    b->ownsBits = false;
    b->view = QImage(b->bits, b->width, b->height, b->stride, f);
    imageTarget_ = Adopt(b);
    externalImage_ = image;
    kind_ = Kind::Image;
    dpiX_ = dpiY_ = dpi > 0 ? dpi : 96;
    return TRUE;
}

// The device is borrowed and must stay alive until the context is reset or destroyed. No painter
// is opened yet; BeginDraw does that at the first drawing or page.
BOOL CDC::AttachDevice(QPaintDevice* device)
{
    if (!device) return FALSE;
    ResetTarget();
    device_ = device;
    kind_ = Kind::Device;
    dpiX_ = device->logicalDpiX();
    dpiY_ = device->logicalDpiY();
    // Paged devices, such as a PDF writer, count as printers; GetDeviceCaps then reports a printer
    // technology and physical page sizes.
    printer_ = dynamic_cast<QPagedPaintDevice*>(device) != nullptr;
    return TRUE;
}

std::unique_ptr<CDC> CDC::FromImage(QImage* image, int dpi)
{
    auto dc = std::make_unique<CDC>();
    if (!dc->AttachImage(image, dpi)) return nullptr;
    return dc;
}

std::unique_ptr<CDC> CDC::FromDevice(QPaintDevice* device)
{
    auto dc = std::make_unique<CDC>();
    if (!dc->AttachDevice(device)) return nullptr;
    return dc;
}

std::unique_ptr<CDC> CDC::CompatibleWith(const CDC* ref)
{
    auto dc = std::make_unique<CDC>();
    dc->CreateCompatibleDC(ref);
    return dc;
}

// Null for information and device contexts: callers take that as "no pixels in memory to read or
// write".
BitmapObj* CDC::Surface() const
{
    if (kind_ == Kind::Memory) return state_.bitmap.get();
    if (kind_ == Kind::Image) return imageTarget_.get();
    return nullptr;
}

// A context without a target still answers with 1920 x 1080, so that clipping and GetDeviceCaps
// have a size to work with.
QSize CDC::DeviceSize() const
{
    if (const BitmapObj* s = Surface()) return QSize(s->width, s->height);
    if (device_) return QSize(device_->width(), device_->height());
    return QSize(1920, 1080);
}

// Gives direct access to the pixels in place of a painter. Two results must be told apart: a
// default DeviceRows means these rows cannot be used and the caller needs another way, while valid
// rows with an empty area mean that nothing is visible.
CDC::DeviceRows CDC::OpenDeviceRows(const QRect& area) const
{
    BitmapObj* s = Surface();
    if (!s || !s->bits || (s->bpp != 24 && s->bpp != 32)) return {};
    const QImage::Format f = s->view.format();
    if (s->bpp == 32 && f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) return {};
    QRect a = area & QRect(0, 0, s->width, s->height);
    // Rows describe one rectangle, so a clip of several is accepted only if one of them holds the
    // whole area. With clip columns 0-9 and 20-29, an area over 5-25 is refused; cut by ClipPieces
    // into 5-9 and 20-25, each part passes.
    if (state_.clip && state_.clip->rectCount() > 1) {
        // A piece of a clip of several rectangles lies inside one of them.
        if (!a.isEmpty() && std::none_of(state_.clip->begin(), state_.clip->end(),
                                         [&](const QRect& r) { return r.contains(a); }))
            return {};
    } else if (state_.clip) {
        a &= state_.clip->boundingRect();
    }
    DeviceRows rows;
    rows.area = a;
    rows.bytesPerPixel = s->bpp / 8;
    if (a.isEmpty()) {
        // Nothing shows: rows that are never written.
        rows.first = s->bits;
        return rows;
    }
    rows.first = s->Row(a.y()) + qsizetype(rows.bytesPerPixel) * a.x();
    // In a bottom-up bitmap the next row down the picture lies earlier in memory, so the step is
    // negative: with a stride of 32, row y + 1 starts 32 bytes before row y.
    rows.stride = s->bottomUp ? -s->stride : s->stride;
    return rows;
}

// Without a clip the area comes back as it is, even if empty; with one, an empty list means
// nothing shows. The rectangles of a QRegion do not overlap, so no pixel falls into two pieces,
// which matters for blending and raster operations.
std::vector<QRect> CDC::ClipPieces(const QRect& area) const
{
    if (!state_.clip) return {area};
    std::vector<QRect> pieces;
    for (const QRect& r : *state_.clip) {
        const QRect piece = r & area;
        if (!piece.isEmpty()) pieces.push_back(piece);
    }
    return pieces;
}

// Maps top-down device pixels to the rows of the painted image. With a height of 100, y becomes
// 100 - y: the top pixel row, 0 to 1, lands on 99 to 100, the last row in memory.
QTransform CDC::BaseTransform() const
{
    const BitmapObj* s = Surface();
    // Bottom-up rows are painted through a flip; shadows are top-down.
    if (s && s->bottomUp && s->Paintable()) return QTransform(1, 0, 0, -1, 0, s->height);
    return {};
}

// Hands out the painter in a known state, or null if there is nothing to draw on. For devices and
// paintable bitmaps it stays open between calls; other bitmaps get a fresh shadow image each time,
// which reaches the bitmap only in EndDraw. So each successful call needs its EndDraw before the
// next BeginDraw.
QPainter* CDC::BeginDraw()
{
    if (kind_ == Kind::Info) return nullptr;
    if (kind_ == Kind::Device) {
        if (!painter_) {
            painter_ = std::make_unique<QPainter>();
            if (!painter_->begin(device_)) {
                // A painter that failed to begin is dropped, so the next call tries again and does
                // not return an inactive one.
                painter_.reset();
                return nullptr;
            }
            // Qt's PDF engine stores images as JPEG unless told otherwise: a
            // printed chart's pixels must come out as they were drawn.
            painter_->setRenderHint(QPainter::LosslessImageRendering);
            // Beginning on a paged device already opens its first page; StartPage reads this flag
            // to know that the next page needs newPage().
            pageStarted_ = true;
            clipDirty_ = true;
        }
    } else {
        BitmapObj* s = Surface();
        if (!s) return nullptr;
        if (!s->Paintable()) {
            // The shadow starts as a copy of the whole bitmap, since EndDraw writes the whole of
            // it back: pixels that the drawing does not touch must survive.
            shadow_ = s->ToImage(QRect(0, 0, s->width, s->height));
            painter_ = std::make_unique<QPainter>();
            if (!painter_->begin(&shadow_)) {
                painter_.reset();
                return nullptr;
            }
            clipDirty_ = true;
        } else if (!painter_) {
            painter_ = std::make_unique<QPainter>();
            if (!painter_->begin(&s->view)) {
                painter_.reset();
                return nullptr;
            }
            clipDirty_ = true;
        }
    }
    QPainter* p = painter_.get();
    // The clip is kept in device pixels while QPainter takes a region in its current coordinates,
    // so the base transform is set first. Both are skipped while nothing changed, so code that
    // alters the painter's transform or clip must restore it or set clipDirty_.
    if (clipDirty_) {
        p->setTransform(BaseTransform());
        if (state_.clip)
            p->setClipRegion(*state_.clip);
        else
            p->setClipRegion(QRegion(), Qt::NoClip);
        clipDirty_ = false;
    }
    // An open painter remembers what the last drawing set. These are set again each time so that
    // one operation's smoothing, opacity or raster mode does not leak into the next.
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setOpacity(1.0);
    p->setBackgroundMode(Qt::TransparentMode);
    return p;
}

// Does nothing for an open painter on a device or paintable bitmap. For a shadow, the painter ends
// first so that the image is complete, then the pixels are converted back into the bitmap.
void CDC::EndDraw()
{
    if (shadow_.isNull() || !painter_) return;
    painter_->end();
    painter_.reset();
    if (BitmapObj* s = Surface()) s->FromImage(shadow_, 0, 0);
    shadow_ = QImage();
    clipDirty_ = true;
}

// Lends the painter to code that draws with Qt directly, with its origin and units in device
// pixels whatever the mapping. save() here pairs with restore() in UnlockPainter, so each
// successful lock needs one unlock; after a null there is nothing to unlock.
QPainter* CDC::LockPainter()
{
    QPainter* p = BeginDraw();
    if (!p) return nullptr;
    ++lockDepth_;
    p->save();
    p->setTransform(BaseTransform());
    return p;
}

void CDC::UnlockPainter()
{
    if (lockDepth_ == 0 || !painter_) return;
    --lockDepth_;
    painter_->restore();
    // The next BeginDraw sets the transform and clip anew, whatever the borrower did with them.
    clipDirty_ = true;
    EndDraw();
}

// Reads the bitmap itself, not the shadow: what is drawn on a shadow appears here only after
// EndDraw. A device context gives a null image.
QImage CDC::GrabImage(const QRect& r) const
{
    const BitmapObj* s = Surface();
    if (!s) return {};
    return s->ToImage(r);
}

// ---------------------------------------------------------------- documents

int CDC::StartDoc(const QString& title)
{
    Q_UNUSED(title);
    // A second StartDoc is refused until EndDoc has closed the first.
    if (kind_ != Kind::Device || docOpen_) return 0;
    docOpen_ = true;
    return 1;
}

// The first call begins the painter, which opens page one; later calls ask the device for a new
// page. Drawing before the first StartPage begins the painter too, so that call would then move on
// to page two.
int CDC::StartPage()
{
    if (kind_ != Kind::Device) return 0;
    if (!painter_) return BeginDraw() ? 1 : 0;
    if (pageStarted_) {
        auto* paged = dynamic_cast<QPagedPaintDevice*>(device_);
        if (!paged || !paged->newPage()) return 0;
    }
    pageStarted_ = true;
    return 1;
}

// Nothing is ejected here: a page is finished by newPage() in the next StartPage or by the
// painter's end in EndDoc.
int CDC::EndPage() { return kind_ == Kind::Device ? 1 : 0; }

// Ending the painter is what completes the output, so it must happen while the device still
// exists. A document without any page has no painter and succeeds too.
int CDC::EndDoc()
{
    if (kind_ != Kind::Device) return 0;
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    docOpen_ = pageStarted_ = false;
    return 1;
}

int CDC::AbortDoc() { return EndDoc(); }

// ---------------------------------------------------------------- capabilities

void CDC::SetDeviceResolution(int dpiX, int dpiY)
{
    // Zero or negative values leave that axis alone, which keeps them out of the divisions in
    // GetDeviceCaps.
    if (dpiX > 0) dpiX_ = dpiX;
    if (dpiY > 0) dpiY_ = dpiY;
}

int CDC::GetDeviceCaps(int index) const
{
    const QSize size = DeviceSize();
    const BitmapObj* s = Surface();
    switch (index) {
        case TECHNOLOGY:
            return printer_ ? DT_RASPRINTER : DT_RASDISPLAY;
        case HORZRES:
            return size.width();
        case VERTRES:
            return size.height();
        case HORZSIZE:
            // Pixels to millimetres by the resolution: 1920 pixels at 96 dpi are 1920 * 25.4 / 96
            // = 508 mm.
            return static_cast<int>(std::lround(size.width() * 25.4 / dpiX_));
        case VERTSIZE:
            return static_cast<int>(std::lround(size.height() * 25.4 / dpiY_));
        case LOGPIXELSX:
            return dpiX_;
        case LOGPIXELSY:
            return dpiY_;
        case BITSPIXEL:
            return s ? s->bpp : 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            // 2 for one bit a pixel and 256 for eight; deeper bitmaps and targets without a bitmap
            // answer -1, for "too many to count".
            return s && s->bpp <= 8 ? (1 << s->bpp) : -1;
        case SIZEPALETTE:
            return 0;
        case COLORRES:
            return 24;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
        case SHADEBLENDCAPS:
            return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
        case PHYSICALWIDTH:
            // The unprintable margin is taken as equal on both sides: the printable width plus
            // twice the left offset.
            return printer_ ? size.width() + 2 * physOffset_.x() : 0;
        case PHYSICALHEIGHT:
            return printer_ ? size.height() + 2 * physOffset_.y() : 0;
        case PHYSICALOFFSETX:
            return printer_ ? physOffset_.x() : 0;
        case PHYSICALOFFSETY:
            return printer_ ? physOffset_.y() : 0;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- objects

HPEN CDC::SelectObject(HPEN pen)
{
    // In all these overloads null selects nothing. The old object comes back as a bare pointer
    // after the context has dropped its own reference, so it lives on through its other holders.
    if (!pen) return nullptr;
    HPEN old = state_.pen.get();
    state_.pen = GdiRef<PenObj>(pen);
    return old;
}

HBRUSH CDC::SelectObject(HBRUSH brush)
{
    if (!brush) return nullptr;
    HBRUSH old = state_.brush.get();
    state_.brush = GdiRef<BrushObj>(brush);
    return old;
}

HFONT CDC::SelectObject(HFONT font)
{
    if (!font) return nullptr;
    HFONT old = state_.font.get();
    state_.font = GdiRef<FontObj>(font);
    return old;
}

// Bitmaps go into memory contexts only, and into one context at a time. Selecting the current
// bitmap again returns it early, before the selectedIn check below would refuse it.
HBITMAP CDC::SelectObject(HBITMAP bitmap)
{
    if (!bitmap || kind_ != Kind::Memory) return nullptr;
    HBITMAP old = state_.bitmap.get();
    if (bitmap == old) return old;
    if (bitmap->selectedIn > 0) return nullptr;  // one context at a time
    // The open painter draws into the old bitmap's view; it must end before that bitmap is let go,
    // and BeginDraw opens one on the new bitmap.
    if (painter_) {
        if (painter_->isActive()) painter_->end();
        painter_.reset();
    }
    shadow_ = QImage();
    --old->selectedIn;
    state_.bitmap = GdiRef<BitmapObj>(bitmap);
    ++bitmap->selectedIn;
    clipDirty_ = true;
    return old;
}

int CDC::SelectObject(HRGN region) { return SelectClipRgn(region); }

HGDIOBJ CDC::SelectObject(HGDIOBJ obj)
{
    if (!obj) return nullptr;
    switch (obj->kind) {
        case GdiKind::Pen:
            return SelectObject(static_cast<HPEN>(obj));
        case GdiKind::Brush:
            return SelectObject(static_cast<HBRUSH>(obj));
        case GdiKind::Font:
            return SelectObject(static_cast<HFONT>(obj));
        case GdiKind::Bitmap:
            return SelectObject(static_cast<HBITMAP>(obj));
        case GdiKind::Region:
            // The clip keeps a copy of the region's shape, so no earlier region object exists to
            // return and the caller may delete this one at once.
            SelectClipRgn(static_cast<HRGN>(obj));
            return obj;
        case GdiKind::Palette:
            return SelectPalette(static_cast<HPALETTE>(obj), FALSE);
    }
    return nullptr;
}

HGDIOBJ CDC::SelectStockObject(int index) { return SelectObject(GetStockObject(index)); }

HPALETTE CDC::SelectPalette(HPALETTE palette, BOOL)
{
    if (!palette) return nullptr;
    HPALETTE old = state_.palette.get();
    state_.palette = GdiRef<PaletteObj>(palette);
    return old;
}

// Palettes are stored but not realized; zero entries mapped agrees with the SIZEPALETTE answer of
// 0.
UINT CDC::RealizePalette() { return 0; }

// ---------------------------------------------------------------- attributes

COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(state_.textColor, c & 0xFFFFFF); }

// The top byte, where a COLORREF may carry palette flags, is cut off: 0x020000FF is stored as
// plain red, 0x000000FF.
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(state_.bkColor, c & 0xFFFFFF); }

int CDC::SetBkMode(int mode)
{
    // Valid modes are nonzero, so 0 clearly reports a refusal, and the current mode stays. The
    // setters below that check their argument work the same way.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(state_.bkMode, mode);
}

int CDC::SetPolyFillMode(int mode)
{
    if (mode != ALTERNATE && mode != WINDING) return 0;
    return std::exchange(state_.polyFillMode, mode);
}

int CDC::SetROP2(int rop)
{
    if (rop < R2_BLACK || rop > R2_WHITE) return 0;
    return std::exchange(state_.rop2, rop);
}

int CDC::SetStretchBltMode(int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(state_.stretchMode, mode);
}

POINT CDC::SetBrushOrg(int x, int y) { return std::exchange(state_.brushOrg, POINT{x, y}); }

UINT CDC::SetTextAlign(UINT flags) { return std::exchange(state_.textAlign, flags); }

int CDC::SetTextCharacterExtra(int extra) { return std::exchange(state_.charExtra, extra); }

int CDC::SetArcDirection(int dir)
{
    if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) return 0;
    return std::exchange(state_.arcDirection, dir);
}

COLORREF CDC::GetNearestColor(COLORREF c) const
{
    const BitmapObj* s = Surface();
    if (s && s->bpp <= 8) {
        const int i = s->NearestIndex(ColorRefToQRgb(c));
        if (i < static_cast<int>(s->colors.size()))
            return RGB(s->colors[i].rgbRed, s->colors[i].rgbGreen, s->colors[i].rgbBlue);
        // The nearest index may lie past a short colour table; such an entry reads as black for
        // index 0 and white for the others.
        return i ? RGB(255, 255, 255) : 0;
    }
    return c & 0xFFFFFF;
}

// ---------------------------------------------------------------- coordinate spaces

BOOL CDC::SetMiterLimit(float limit, float* old)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with limits below 1.
    if (!(limit >= 1.0f)) return FALSE;
    if (old) *old = state_.miterLimit;
    state_.miterLimit = limit;
    return TRUE;
}

BOOL CDC::GetMiterLimit(float* limit) const
{
    if (!limit) return FALSE;
    *limit = state_.miterLimit;
    return TRUE;
}

int CDC::SetGraphicsMode(int mode)
{
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return 0;
    // Back to the compatible mode only with an identity world transform.
    if (mode == GM_COMPATIBLE && !state_.world.isIdentity()) return 0;
    return std::exchange(state_.graphicsMode, mode);
}

BOOL CDC::SetWorldTransform(const XFORM& xf)
{
    if (state_.graphicsMode != GM_ADVANCED) return FALSE;
    const QTransform t(xf.eM11, xf.eM12, xf.eM21, xf.eM22, xf.eDx, xf.eDy);
    // A world transform that flattens the plane is refused, here and in ModifyWorldTransform, so
    // state_.world can always be inverted.
    if (!t.isInvertible()) return FALSE;
    state_.world = t;
    return TRUE;
}

BOOL CDC::GetWorldTransform(XFORM* xf) const
{
    if (!xf) return FALSE;
    const QTransform& t = state_.world;
    *xf = XFORM{static_cast<float>(t.m11()), static_cast<float>(t.m12()), static_cast<float>(t.m21()),
                static_cast<float>(t.m22()), static_cast<float>(t.dx()),  static_cast<float>(t.dy())};
    return TRUE;
}

BOOL CDC::ModifyWorldTransform(const XFORM* xf, DWORD mode)
{
    if (state_.graphicsMode != GM_ADVANCED) return FALSE;
    // Checked before xf, which may be null in this mode.
    if (mode == MWT_IDENTITY) {
        state_.world = QTransform();
        return TRUE;
    }
    if (!xf) return FALSE;
    const QTransform t(xf->eM11, xf->eM12, xf->eM21, xf->eM22, xf->eDx, xf->eDy);
    // Qt multiplies row vectors, so the left factor acts first. With a world that doubles and a t
    // that moves x by 10, left multiplication takes x = 1 to 11 and then 22; right multiplication
    // takes it to 2 and then 12.
    QTransform r;
    if (mode == MWT_LEFTMULTIPLY)
        r = t * state_.world;
    else if (mode == MWT_RIGHTMULTIPLY)
        r = state_.world * t;
    else
        return FALSE;
    if (!r.isInvertible()) return FALSE;
    state_.world = r;
    return TRUE;
}

int CDC::SetMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    const int old = std::exchange(state_.mapMode, mode);
    // Coming from a mode with fixed units, isotropic mapping starts at one to one. From the
    // anisotropic mode the extents already set are kept.
    if (mode == MM_ISOTROPIC && old != MM_ISOTROPIC && old != MM_ANISOTROPIC) {
        state_.windowExt = SIZE{1, 1};
        state_.viewportExt = SIZE{1, 1};
    }
    return old;
}

POINT CDC::SetWindowOrg(int x, int y) { return std::exchange(state_.windowOrg, POINT{x, y}); }
POINT CDC::SetViewportOrg(int x, int y) { return std::exchange(state_.viewportOrg, POINT{x, y}); }

POINT CDC::OffsetViewportOrg(int dx, int dy)
{
    const POINT old = state_.viewportOrg;
    state_.viewportOrg = POINT{old.x + dx, old.y + dy};
    return old;
}

SIZE CDC::SetWindowExt(int cx, int cy)
{
    const SIZE old = state_.windowExt;
    // A zero extent would make MapModeTransform divide by zero or flatten the axis. The old extent
    // is returned whether or not the new one was taken; modes with fixed units leave it unchanged.
    if (cx == 0 || cy == 0) return old;
    if (state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC) state_.windowExt = SIZE{cx, cy};
    return old;
}

SIZE CDC::SetViewportExt(int cx, int cy)
{
    const SIZE old = state_.viewportExt;
    if (cx == 0 || cy == 0) return old;
    if (state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC) state_.viewportExt = SIZE{cx, cy};
    return old;
}

// Builds the step from page units to device pixels. The metric, English and twips modes have y
// pointing up, hence the negative sy: in MM_LOENGLISH at 96 dpi, 100 units are 96 pixels right in
// x and 96 pixels up in y.
QTransform MapModeTransform(int mapMode, double dpiX, double dpiY, POINT windowOrg, SIZE windowExt,
                            POINT viewportOrg, SIZE viewportExt)
{
    double sx = 1, sy = 1;
    switch (mapMode) {
        case MM_LOMETRIC:
            sx = dpiX / 254.0;
            sy = -dpiY / 254.0;
            break;
        case MM_HIMETRIC:
            sx = dpiX / 2540.0;
            sy = -dpiY / 2540.0;
            break;
        case MM_LOENGLISH:
            sx = dpiX / 100.0;
            sy = -dpiY / 100.0;
            break;
        case MM_HIENGLISH:
            sx = dpiX / 1000.0;
            sy = -dpiY / 1000.0;
            break;
        case MM_TWIPS:
            sx = dpiX / 1440.0;
            sy = -dpiY / 1440.0;
            break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            sx = static_cast<double>(viewportExt.cx) / windowExt.cx;
            sy = static_cast<double>(viewportExt.cy) / windowExt.cy;
            // Both axes take the smaller scale but keep their own direction. A 100 x 100 window on
            // a 200 x -50 viewport gives 2 and -0.5, which become 0.5 and -0.5.
            if (mapMode == MM_ISOTROPIC) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default:
            break;
    }
    // The offset puts the window origin on the viewport origin: with sx = 2, window x 10 and
    // viewport x 5 it is 5 - 20 = -15, and 10 * 2 - 15 = 5.
    return QTransform(sx, 0, 0, sy, viewportOrg.x - windowOrg.x * sx, viewportOrg.y - windowOrg.y * sy);
}

// For a mapping that mirrors an axis, gives the same scale without the mirroring, pinned so that
// ref keeps its device point. With y' = 140 - y and ref y 60, the point stays at 80 while y 50 now
// maps to 70, above it. No value means the mapping is already upright, turns or shears, or has a
// zero scale; the caller then keeps t.
std::optional<QTransform> UprightTextMapping(const QTransform& t, QPointF ref)
{
    if (t.type() > QTransform::TxScale || (t.m11() > 0 && t.m22() > 0)) return std::nullopt;
    const double sx = std::abs(t.m11()), sy = std::abs(t.m22());
    if (sx == 0 || sy == 0) return std::nullopt;
    const QPointF d = t.map(ref);
    return QTransform(sx, 0, 0, sy, d.x() - sx * ref.x(), d.y() - sy * ref.y());
}

// The world transform acts first, then the mapping mode, in Qt's left-to-right order.
QTransform CDC::LogicalToDevice() const
{
    return state_.world * MapModeTransform(state_.mapMode, dpiX_, dpiY_, state_.windowOrg, state_.windowExt,
                                           state_.viewportOrg, state_.viewportExt);
}

// One factor for lengths without a direction, such as pen widths: the geometric mean of both
// scales. Scales of 2 and 8 give 4; rotation and mirroring change nothing.
double CDC::DeviceScale() const
{
    const QTransform t = LogicalToDevice();
    return std::sqrt(std::abs(t.determinant()));
}

BOOL CDC::LPtoDP(POINT* pts, int count) const
{
    if (!pts || count < 0) return FALSE;
    const QTransform t = LogicalToDevice();
    for (int i = 0; i < count; ++i) {
        const QPointF q = t.map(QPointF(pts[i].x, pts[i].y));
        pts[i] = POINT{static_cast<LONG>(std::lround(q.x())), static_cast<LONG>(std::lround(q.y()))};
    }
    return TRUE;
}

BOOL CDC::DPtoLP(POINT* pts, int count) const
{
    if (!pts || count < 0) return FALSE;
    bool ok = false;
    // Inverted once, before any point is written, so a failure leaves the caller's points
    // unchanged.
    const QTransform t = LogicalToDevice().inverted(&ok);
    if (!ok) return FALSE;
    for (int i = 0; i < count; ++i) {
        const QPointF q = t.map(QPointF(pts[i].x, pts[i].y));
        pts[i] = POINT{static_cast<LONG>(std::lround(q.x())), static_cast<LONG>(std::lround(q.y()))};
    }
    return TRUE;
}

// ---------------------------------------------------------------- save and restore

int CDC::SaveDC()
{
    // The copy holds a reference to the bitmap but does not raise selectedIn, which counts the
    // current selection. The returned level is the depth, starting at 1.
    saved_.push_back(state_);
    return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int level)
{
    const int n = static_cast<int>(saved_.size());
    // Negative levels count back from the newest: with three saved, -1 becomes 3 and -3 becomes 1.
    if (level < 0) level = n + 1 + level;
    if (level <= 0 || level > n) return FALSE;
    // Copied out before the resize destroys it. Restoring a level also discards every later one:
    // going back to 1 of 3 empties the stack.
    State s = saved_[static_cast<size_t>(level - 1)];
    saved_.resize(static_cast<size_t>(level - 1));
    // A bitmap selected since the save means a change of target, so the painter ends and the
    // selection counts move along, as in SelectObject(HBITMAP).
    if (s.bitmap.get() != state_.bitmap.get()) {
        if (s.bitmap && s.bitmap->selectedIn > 0) return FALSE;
        if (painter_) {
            if (painter_->isActive()) painter_->end();
            painter_.reset();
        }
        shadow_ = QImage();
        if (state_.bitmap) --state_.bitmap->selectedIn;
        if (s.bitmap) ++s.bitmap->selectedIn;
    }
    state_ = std::move(s);
    clipDirty_ = true;
    return TRUE;
}

// ---------------------------------------------------------------- clipping

namespace {

// Accepts corners in either order. The right and bottom edges are exclusive while QRect's corner
// points are inclusive, hence the -1: l = 10, r = 4 covers pixels 4 to 9, and l = r gives an empty
// width.
QRect NormRect(int l, int t, int r, int b)
{
    return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}

}  // namespace

int CDC::SelectClipRgn(HRGN region) { return ExtSelectClipRgn(region, RGN_COPY); }

// The region is in device pixels and does not go through the mapping, unlike the rectangles of
// IntersectClipRect and ExcludeClipRect. Results are RGN_ERROR, with the clip unchanged, or the
// type of the new clip.
int CDC::ExtSelectClipRgn(HRGN region, int mode)
{
    // A null region with RGN_COPY removes the clip; the other modes have nothing to combine with.
    if (!region) {
        if (mode != RGN_COPY) return RGN_ERROR;
        state_.clip.reset();
        clipDirty_ = true;
        return SIMPLEREGION;
    }
    const QRegion whole(QRect(QPoint(0, 0), DeviceSize()));
    // No clip stands for the whole target, so that RGN_DIFF or RGN_XOR have a shape to work on.
    const QRegion cur = state_.clip ? *state_.clip : whole;
    QRegion r;
    switch (mode) {
        case RGN_COPY:
            r = region->region;
            break;
        case RGN_AND:
            r = cur.intersected(region->region);
            break;
        case RGN_OR:
            r = cur.united(region->region);
            break;
        case RGN_XOR:
            r = cur.xored(region->region);
            break;
        case RGN_DIFF:
            r = cur.subtracted(region->region);
            break;
        default:
            return RGN_ERROR;
    }
    state_.clip = r;
    clipDirty_ = true;
    return RegionType(r);
}

namespace {

// A logical rectangle in device pixels: exact while the mapping keeps axes,
// else the covered pixels of its image.
QRegion DeviceRegionOf(const QTransform& t, const QRect& logical)
{
    if (t.type() <= QTransform::TxScale) {
        // Edges are rounded, not widths, so neighbours meet without gap or overlap: at a scale of
        // 0.5, 0-5 and 5-10 share the edge 2.5, rounded to 3, and cover pixels 0-2 and 3-4.
        const QRectF m = t.mapRect(QRectF(logical.x(), logical.y(), logical.width(), logical.height()));
        const QRect r(QPoint(static_cast<int>(std::lround(m.left())), static_cast<int>(std::lround(m.top()))),
                      QPoint(static_cast<int>(std::lround(m.right())) - 1,
                             static_cast<int>(std::lround(m.bottom())) - 1));
        return QRegion(r);
    }
    QPainterPath p;
    p.addPolygon(t.map(QPolygonF(QRectF(logical.x(), logical.y(), logical.width(), logical.height()))));
    return RegionFromPath(p);
}

}  // namespace

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    const QRegion rect = DeviceRegionOf(LogicalToDevice(), NormRect(l, t, r, b));
    // Without a clip the rectangle itself becomes the clip; it may reach past the target, which is
    // why PtVisible also checks the device size.
    state_.clip = state_.clip ? state_.clip->intersected(rect) : rect;
    clipDirty_ = true;
    return RegionType(*state_.clip);
}

int CDC::ExcludeClipRect(int l, int t, int r, int b)
{
    const QRegion rect = DeviceRegionOf(LogicalToDevice(), NormRect(l, t, r, b));
    const QRegion cur = state_.clip ? *state_.clip : QRegion(QRect(QPoint(0, 0), DeviceSize()));
    state_.clip = cur.subtracted(rect);
    clipDirty_ = true;
    return RegionType(*state_.clip);
}

int CDC::OffsetClipRgn(int dx, int dy)
{
    if (!state_.clip) return SIMPLEREGION;
    const QTransform t = LogicalToDevice();
    // A distance, not a point: subtracting the mapped origin cancels the offset. With a scale of 2
    // and an origin at 100, 5 becomes 110 - 100 = 10.
    const QPointF d = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
    state_.clip->translate(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
    clipDirty_ = true;
    return RegionType(*state_.clip);
}

BOOL CDC::SelectClipPath(int mode)
{
    // The path must have been finished, not still open. Once past this check it is used up, even
    // if the mode is then refused.
    if (state_.pathOpen || !state_.pathValid) return FALSE;
    RegionObj tmp;
    // Only the target's pixels can be clipped; a path far larger costs no more.
    tmp.region = RegionFromPath(DevicePath(true), QRect(QPoint(0, 0), DeviceSize()));
    state_.path.clear();
    state_.pathValid = false;
    return ExtSelectClipRgn(&tmp, mode) != RGN_ERROR;
}

int CDC::GetClipBox(RECT* box) const
{
    if (!box) return RGN_ERROR;
    const QRegion r = state_.clip ? *state_.clip : QRegion(QRect(QPoint(0, 0), DeviceSize()));
    const QRect b = r.boundingRect();
    bool ok = false;
    const QTransform inv = LogicalToDevice().inverted(&ok);
    if (b.isEmpty() || !ok) {
        *box = RECT{};
        return NULLREGION;
    }
    // Rounded outward so that the logical box holds every visible pixel: at a scale of 2, device 1
    // to 5 is 0.5 to 2.5 and is reported as 0 to 3.
    const QRectF m = inv.mapRect(QRectF(b.x(), b.y(), b.width(), b.height()));
    *box = RECT{static_cast<LONG>(std::floor(m.left())), static_cast<LONG>(std::floor(m.top())),
                static_cast<LONG>(std::ceil(m.right())), static_cast<LONG>(std::ceil(m.bottom()))};
    return RegionType(r);
}

int CDC::GetClipRgn(HRGN out) const
{
    // Three answers: -1 for a missing target region, 0 for no clip, with out left as it was, and 1
    // once the clip is copied, in device pixels.
    if (!out) return -1;
    if (!state_.clip) return 0;
    out->region = *state_.clip;
    return 1;
}

BOOL CDC::PtVisible(int x, int y) const
{
    const std::optional<QPoint> p = DevicePixelOf(LogicalToDevice(), x, y);
    if (!p || !QRect(QPoint(0, 0), DeviceSize()).contains(*p)) return FALSE;
    return !state_.clip || state_.clip->contains(*p);
}

BOOL CDC::RectVisible(const RECT& r) const
{
    const QRegion d = DeviceRegionOf(LogicalToDevice(), NormRect(r.left, r.top, r.right, r.bottom));
    const QRegion vis = state_.clip ? *state_.clip : QRegion(QRect(QPoint(0, 0), DeviceSize()));
    return vis.intersects(d);
}

// ---------------------------------------------------------------- pens and brushes

QPen CDC::MakePen(const PenObj* pen, double deviceScale) const
{
    // Makes a Qt pen for drawing in device pixels: the width is scaled here by deviceScale, so a
    // painter that scales again would widen the line twice.
    if (!pen || pen->Kind() == PS_NULL) return QPen(Qt::NoPen);
    QColor c = ColorRefToQColor(pen->color);
    // These two raster operations ignore the pen's colour, so it is replaced here; Rop2Mode then
    // paints them plainly.
    if (state_.rop2 == R2_BLACK) c = Qt::black;
    if (state_.rop2 == R2_WHITE) c = Qt::white;
    QPen p(c);
    const int kind = pen->Kind();
    const bool cosmetic = pen->Cosmetic();
    if (cosmetic) {
        p.setWidthF(1.0);
        p.setCosmetic(true);
        // A one-pixel GDI line leaves out its last pixel.
        p.setCapStyle(Qt::FlatCap);
        p.setJoinStyle(Qt::MiterJoin);
    } else {
        p.setWidthF(pen->width * deviceScale);
        p.setCosmetic(false);
        if (pen->extended) {
            const int cap = pen->style & PS_ENDCAP_MASK;
            const int join = pen->style & PS_JOIN_MASK;
            p.setCapStyle(cap == PS_ENDCAP_FLAT     ? Qt::FlatCap
                          : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                                                    : Qt::RoundCap);
            // A miter longer than the limit is bevelled, not cut off.
            p.setJoinStyle(join == PS_JOIN_BEVEL   ? Qt::BevelJoin
                           : join == PS_JOIN_MITER ? Qt::SvgMiterJoin
                                                   : Qt::RoundJoin);
            p.setMiterLimit(state_.miterLimit);
        } else {
            p.setCapStyle(Qt::RoundCap);
            p.setJoinStyle(Qt::RoundJoin);
        }
    }
    QList<qreal> dashes;
    if (kind == PS_USERSTYLE) {
        // Qt measures dashes in pen widths, the user style in units of length: a pen 4 wide with
        // dashes 8 and 4 gets 2 and 1. The minimum of 1 keeps a zero width out of the division.
        const double unit = cosmetic ? 1.0 : std::max(1, pen->width);
        std::vector<DWORD> d = pen->dashes;
        // Qt needs pairs of dash and gap. An odd list is doubled, so 5, 2, 3 becomes 5, 2, 3, 5,
        // 2, 3 and dashes and gaps swap roles on the second round.
        if (d.size() % 2) d.insert(d.end(), pen->dashes.begin(), pen->dashes.end());
        for (DWORD v : d) dashes << std::max(0.01, v / unit);
    } else {
        const auto& table = cosmetic ? CosmeticDashes(kind) : GeometricDashes(kind);
        for (int v : table) dashes << v;
    }
    // An empty table leaves the line solid.
    if (!dashes.isEmpty()) p.setDashPattern(dashes);
    return p;
}

// painterTransform must be the transform in force when the brush is used, because the texture is
// set to cancel it. Solid and null brushes return before any texture is built.
QBrush CDC::MakeBrush(const BrushObj* brush, const QTransform& painterTransform, bool forceBkFill) const
{
    if (!brush || brush->style == BS_NULL) return QBrush(Qt::NoBrush);
    if (state_.rop2 == R2_BLACK) return QBrush(Qt::black);
    if (state_.rop2 == R2_WHITE) return QBrush(Qt::white);
    if (brush->style == BS_SOLID) return QBrush(ColorRefToQColor(brush->color));

    QImage tex;
    if (brush->style == BS_HATCHED) {
        tex = QImage(8, 8, QImage::Format_ARGB32);
        const QRgb fg = ColorRefToQRgb(brush->color);
        // Zero is fully transparent in ARGB32, so in transparent mode only the hatch lines paint;
        // forceBkFill fills the gaps with the background colour whatever the mode.
        const QRgb bg = (state_.bkMode == OPAQUE || forceBkFill) ? ColorRefToQRgb(state_.bkColor) : 0;
        for (int y = 0; y < 8; ++y) {
            auto* row = reinterpret_cast<QRgb*>(tex.scanLine(y));
            for (int x = 0; x < 8; ++x) row[x] = (kHatchBits[brush->hatch][y] & (0x80 >> x)) ? fg : bg;
        }
    } else if (brush->monoPattern) {
        // Monochrome patterns take their colours at drawing time: set bits get the background
        // colour, clear bits the text colour. The copy leaves the brush's own image alone, since
        // either colour may differ next time.
        tex = brush->pattern.copy();
        const QRgb fg = ColorRefToQRgb(state_.textColor), bg = ColorRefToQRgb(state_.bkColor);
        for (int y = 0; y < tex.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(tex.scanLine(y));
            for (int x = 0; x < tex.width(); ++x)
                row[x] = brush->monoBits[static_cast<size_t>(y) * tex.width() + x] ? bg : fg;
        }
    } else {
        tex = brush->pattern;
    }
    if (tex.isNull()) return QBrush(Qt::NoBrush);
    QBrush b(tex);
    // Patterns are anchored to the device at the brush origin, whatever the
    // world transform: the texture lives in device pixels.
    bool ok = false;
    const QTransform inv = painterTransform.inverted(&ok);
    if (ok) {
        // The painter's transform undoes inv, which leaves the origin shift and the row flip. With
        // origin x 3 and a painter scale of 2, texel 1 goes to 4, then 2 in painter units, and the
        // painter puts it back at pixel 4.
        b.setTransform(QTransform::fromTranslate(state_.brushOrg.x, state_.brushOrg.y) * BaseTransform() *
                       inv);
    }
    return b;
}

// False tells the caller to draw nothing, as R2_NOP leaves the target alone. Without read-back the
// painter keeps its source-over mode, since these operations combine with pixels already there.
bool CDC::UseRop2(QPainter& p) const
{
    if (state_.rop2 == R2_NOP) return false;
    if (CanReadBack()) p.setCompositionMode(Rop2Mode(state_.rop2));
    return true;
}

// Renders the current brush over a device rectangle into an image of its own, for operations that
// combine the pattern pixel by pixel. Without a usable brush the pattern is black.
QImage CDC::PatternImage(const QRect& deviceRect) const
{
    QImage img(deviceRect.size(), QImage::Format_ARGB32);
    img.fill(ColorRefToQRgb(state_.bkColor));
    const BrushObj* br = state_.brush.get();
    if (!br || br->style == BS_NULL) {
        img.fill(0xFF000000u);
        return img;
    }
    QPainter p(&img);
    // Device pixels of the rectangle, the brush anchored at its origin.
    const QTransform t = QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y());
    // With an identity transform MakeBrush anchors to the target, flip included. The image has its
    // own top-down origin, so the texture is anchored again: brush origin x 3 in a rectangle
    // starting at x 10 puts the tile at -7.
    QBrush b = MakeBrush(br, QTransform(), true);
    if (b.style() == Qt::TexturePattern)
        b.setTransform(QTransform::fromTranslate(state_.brushOrg.x, state_.brushOrg.y) * t);
    p.fillRect(img.rect(), b);
    return img;
}
