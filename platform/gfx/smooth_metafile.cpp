// Metafiles as images of the smooth-drawing surface: their header, and
// playing them onto a surface over a device context or an image.
#include <cmath>

#include <QtGui/QPainter>

#include "platform/gfx/device_context.h"
#include "platform/gfx/emf_plus_player.h"
#include "platform/gfx/smooth_graphics.h"

namespace Gdiplus {

namespace {

// A metafile's pixel size comes from its header; rendering it as pixels
// stays within this.
constexpr qint64 kMaxPixels = qint64(1) << 26;

// Halves round away from zero, so -0.5 gives -1 and 2.5 gives 3; a frame edge left of or above the
// origin rounds as its mirror image would.
int RoundToInt(double v) { return int(std::lround(v)); }

}  // namespace

void MetafileHeader::GetBounds(Rect* r) const
{
    if (r) *r = Rect{X, Y, Width, Height};
}

// Ownership is settled before the header is read, so a handle handed over with deleteEmf is
// deleted by the destructor even when reading fails. A null handle is never marked for deletion.
Metafile::Metafile(HENHMETAFILE emf, bool deleteEmf) : emf_(emf), deleteEmf_(deleteEmf && emf)
{
    status_ = GetMetafileHeader(emf, &header_);
    if (status_ != Ok) return;
    type_ = ImageTypeMetafile;
    // The header keeps its signed size; here a negative one becomes 0, which makes Source return
    // an empty image.
    width_ = std::max(0, header_.Width);
    height_ = std::max(0, header_.Height);
    format_ = PixelFormat32bppRGB;
}

Metafile::~Metafile()
{
    if (deleteEmf_) DeleteEnhMetaFile(emf_);
}

Status Metafile::GetMetafileHeader(HENHMETAFILE emf, MetafileHeader* out)
{
    if (!emf || !out) return InvalidParameter;
    const ENHMETAHEADER& e = emf->header;
    const EmfPlusInfo plus = ReadEmfPlusInfo(emf);
    MetafileHeader h;
    h.Type = plus.present ? (plus.dual ? MetafileTypeEmfPlusDual : MetafileTypeEmfPlusOnly) : MetafileTypeEmf;
    h.Size = e.nBytes;
    h.Version = plus.present ? plus.version : e.nVersion;
    h.EmfPlusFlags = plus.present && plus.video ? 1 : 0;
    // The resolution is the pixel size of an inch-square frame.
    ENHMETAHEADER inch = e;
    // Frames are measured in hundredths of a millimetre, so 2540 units are one inch and the pixel
    // width of this frame is the dots per inch. The rest of the copied header stays, so the
    // recorded device sizes still apply.
    inch.rclFrame = RECT{0, 0, 2540, 2540};
    const QRectF perInch = EnhMetaFileFramePixels(inch);
    h.DpiX = float(perInch.width());
    h.DpiY = float(perInch.height());
    const QRectF frame = EnhMetaFileFramePixels(e);
    h.X = RoundToInt(frame.left());
    h.Y = RoundToInt(frame.top());
    h.Width = RoundToInt(frame.width());
    h.Height = RoundToInt(frame.height());
    h.EmfHeader = e;
    h.EmfPlusHeaderSize = plus.present ? int(plus.headerSize) : 0;
    h.LogicalDpiX = plus.present ? int(plus.logicalDpiX) : RoundToInt(h.DpiX);
    h.LogicalDpiY = plus.present ? int(plus.logicalDpiY) : RoundToInt(h.DpiY);
    *out = h;
    return Ok;
}

Status Metafile::GetMetafileHeader(MetafileHeader* out) const
{
    if (!out) return InvalidParameter;
    if (status_ != Ok) return status_;
    *out = header_;
    return Ok;
}

QImage Metafile::Source(const QRect& r) const
{
    // Parts of r outside the picture are dropped, so the result may be smaller than r.
    const QRect c = r.intersected(QRect(0, 0, width_, height_));
    if (c.isEmpty() || status_ != Ok) return {};
    // The product is taken in 64 bits so it can't overflow. The limit counts the wanted part only:
    // 8192 x 8192 is exactly 2^26 and passes. Going over it sets status_, after which later calls
    // return empty and DrawMetafile refuses the metafile.
    if (qint64(c.width()) * c.height() > kMaxPixels) {
        status_ = OutOfMemory;
        return {};
    }
    Bitmap canvas(c.width(), c.height(), PixelFormat32bppARGB);
    if (canvas.GetLastStatus() != Ok) {
        status_ = OutOfMemory;
        return {};
    }
    {
        std::unique_ptr<Graphics> g(Graphics::FromImage(&canvas));
        if (!g) return {};
        g->SetSmoothingMode(SmoothingModeAntiAlias);
        // The whole picture placed so that the wanted part lands on the canvas.
        const RectF whole{float(-c.x()), float(-c.y()), float(width_), float(height_)};
        // With c at (100, 50) the picture is drawn at (-100, -50), unscaled, so its pixel (100,
        // 50) falls on canvas pixel (0, 0).
        if (g->DrawImage(const_cast<Metafile*>(this), whole) != Ok) return {};
    }
    return canvas.Source(QRect(0, 0, c.width(), c.height()));
}

// ---------------------------------------------------------------- playing

Status Graphics::DrawMetafile(const Metafile* mf, const QRectF& dest, const std::optional<QRectF>& cut)
{
    HENHMETAFILE emf = mf->GetHENHMETAFILE();
    if (!emf || mf->GetLastStatus() != Ok) return Result(InvalidParameter);

    if (ReadEmfPlusInfo(emf).present) {
        QPainter* p = Begin();
        if (!p) return Result(WrongState);
        if (cut) p->setClipRect(*cut, Qt::IntersectClip);
        EmfPlusPlayOptions options;
        options.antialias = p->testRenderHint(QPainter::Antialiasing);
        options.textAntialias = p->testRenderHint(QPainter::TextAntialiasing);
        options.smoothImages = p->testRenderHint(QPainter::SmoothPixmapTransform);
        // The callback holds p, emf and dest by reference, so it is valid only during the
        // PlayEmfPlusRecords call below.
        options.playGdi = [&](size_t first, size_t last) {
            PlayEnhMetaFileWithPainter(*p, emf, dest, first, last);
        };
        const bool played = PlayEmfPlusRecords(*p, emf, dest, options);
        End();
        return Result(played ? Ok : GenericError);
    }

    // GDI records go through a device context: straight onto ours, so a
    // printer still gets vectors, or onto the image's pixels.
    std::unique_ptr<CDC> own;
    CDC* dc = dc_;
    if (!dc) {
        Flush();  // the image's painter must let go of its pixels first
        QImage* surface = image_ ? image_->Surface() : nullptr;
        if (!surface) return Result(WrongState);
        image_->MarkDrawn();
        own = CDC::FromImage(surface);
        dc = own.get();
        if (!dc) return Result(WrongState);
    }
    // Saved before any clipping, so that RestoreDC undoes both the narrowing and what playing
    // changes, whether or not playing succeeds.
    const int saved = dc->SaveDC();
    // RGN_AND intersects with the clip already there, so successive calls can only shrink it. The
    // device context takes a copy of the region, which lets the handle be deleted at once.
    auto narrow = [&](const QPainterPath& devicePath) {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        rgn->region = RegionFromPath(devicePath);
        dc->ExtSelectClipRgn(rgn, RGN_AND);
        DeleteObject(rgn);
    };
    if (clip_) narrow(*clip_);
    if (cut) {
        QPainterPath path;
        path.addRect(*cut);
        // clip_ is used as it stands, but cut has to go through world_ first. Mapping it as a path
        // keeps its true shape: turned by 45 degrees it clips to a diamond, not to the bounding
        // box.
        narrow(world_.map(path));
    }
    const BOOL played = PlayEnhMetaFileOn(dc, emf, dest, world_);
    dc->RestoreDC(saved);
    // The temporary context is let go before Commit, so nothing still draws on the surface by
    // then.
    own.reset();
    if (!dc_ && image_) image_->Commit();
    return Result(played ? Ok : GenericError);
}

}  // namespace Gdiplus
