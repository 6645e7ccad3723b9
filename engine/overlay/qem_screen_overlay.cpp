/*
 * Places an image at an anchor on a window, draws it turned about its centre, and stores it as a
 * block in a project file. The image is one packed DIB in memory, and DibByteCount decides for
 * drawing, reading and writing alike whether its header is acceptable. Placement turns the
 * settings into a rectangle through ComputePlacement; Bounds and Draw both start from that
 * rectangle, so the reported box and the picture agree. ReadBlock and Write share one field table
 * and three section descriptors whose offsets count from the start of the block. The last two
 * functions collect a project's overlays and register factories.
 */
#include "engine/overlay/qem_screen_overlay.h"

#include <cmath>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/overlay/cj_shape.h"
#include "engine/overlay/qem_eshape.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_file_device.h"
#include "util/gfx/zu_compress.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"

using namespace QemBytes;

namespace {

int32_t g_serial = 0;

using S = QemScreenOverlay;
// Each number is the field's byte offset in the stored header. ReadBlock and Write both go through
// this table, so changing an offset changes the file format in both directions. Bytes 0 to 3 are
// left out because they hold the header size, which Write puts there itself.
constexpr QemField kFields[] = {
    QemF<&S::visible>("visible", 4),
    QemF<&S::overlayX>("overlayX", 16),
    QemF<&S::overlayY>("overlayY", 24),
    QemF<&S::overlayXUnits>("overlayXUnits", 32),
    QemF<&S::overlayYUnits>("overlayYUnits", 36),
    QemF<&S::screenX>("screenX", 40),
    QemF<&S::screenY>("screenY", 48),
    QemF<&S::screenXUnits>("screenXUnits", 56),
    QemF<&S::screenYUnits>("screenYUnits", 60),
    QemF<&S::sizeX>("sizeX", 64),
    QemF<&S::sizeY>("sizeY", 72),
    QemF<&S::sizeXUnits>("sizeXUnits", 80),
    QemF<&S::sizeYUnits>("sizeYUnits", 84),
    QemF<&S::colorKey>("colorKey", 88),
    QemF<&S::alpha>("alpha", 92),
    QemF<&S::scaleControl>("scaleControl", 96, kScaleDispControlFile),
    QemF<&S::rotation>("rotation", 108),  // not aligned to 8
};
constexpr QemLayout<QemScreenOverlay> kHeader{"QemScreenOverlay", QemScreenOverlay::kHeaderSize, kFields};
// Byte offsets in the header of the 16-byte descriptors for the name, the image and the href, in
// that order.
constexpr int kNameDesc = 316, kImageDesc = 332, kHrefDesc = 348;

// A coordinate in its units along a length: from the near edge.
double Along(double value, int32_t units, double length)
{
    // On a length of 800, a value of 30 gives 30 in pixels and 770 as an inset, while 0.25 in any
    // other unit is a fraction and gives 200. An unknown unit read from a file is therefore taken
    // as a fraction.
    switch (units) {
        case QemScreenOverlay::kPixels:
            return value;
        case QemScreenOverlay::kInsetPixels:
            return length - value;
        default:
            return value * length;
    }
}

}  // namespace

// The counter is raised before use, so the first overlay made in the process gets serial 1.
QemScreenOverlay::QemScreenOverlay() : serial_(++g_serial) {}

// Sets the point inside the image that is pinned to the screen point. How x and y are read depends
// on the overlay units, which are set separately.
void QemScreenOverlay::SetOverlayXY(double x, double y)
{
    overlayX = x;
    overlayY = y;
}

void QemScreenOverlay::SetOverlayUnits(int32_t x, int32_t y)
{
    overlayXUnits = x;
    overlayYUnits = y;
}

void QemScreenOverlay::SetScreenXY(double x, double y)
{
    screenX = x;
    screenY = y;
}

void QemScreenOverlay::SetScreenUnits(int32_t x, int32_t y)
{
    screenXUnits = x;
    screenYUnits = y;
}

// Zero and negative sizes are not lengths but requests that ComputePlacement interprets, so they
// are stored as given.
void QemScreenOverlay::SetSize(double x, double y, int32_t xUnits, int32_t yUnits)
{
    sizeX = x;
    sizeY = y;
    sizeXUnits = xUnits;
    sizeYUnits = yUnits;
}

// Nothing is checked here: an unusable image is accepted, and IsDrawable then answers false for
// it.
void QemScreenOverlay::SetImage(const QByteArray& dib, int32_t key, int32_t opacity)
{
    dib_ = dib;
    colorKey = key;
    alpha = opacity;
}

// Gives the exact length of header, colour table and pixels, or 0 for a DIB that is not accepted.
// Only uncompressed images with a 40-byte header and positive width and height pass, so callers
// may use both dimensions without taking absolute values.
int64_t QemScreenOverlay::DibByteCount(const QByteArray& dib)
{
    if (dib.size() < 40) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(dib.constData());
    if (GetU32(p) != 40) return 0;
    const int64_t width = GetI32(p + 4);
    const int64_t height = GetI32(p + 8);
    const int bits = GetU16(p + 14);
    const uint32_t compression = GetU32(p + 16);
    const int64_t colours = GetU32(p + 32);
    if (width <= 0 || height <= 0 || compression != 0) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    // The stored form counts the colour table by biClrUsed alone.
    if (colours > 256 || (bits <= 8 && colours == 0)) return 0;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which gives 32 bytes. With 4
    // rows and no colour table the total is 40 + 128 = 168.
    const int64_t row = (bits * width + 31) / 32 * 4;
    // Dividing the limit, rather than multiplying first, keeps row * height below from overflowing
    // on huge dimensions. The height is already known to be positive.
    if (row > kMaxImageBytes / height) return 0;
    const int64_t count = 40 + 4 * colours + row * height;
    return count <= kMaxImageBytes ? count : 0;
}

bool QemScreenOverlay::IsDrawable() const
{
    const int64_t count = DibByteCount(dib_);
    // The buffer may be longer than the header accounts for, but never shorter, since drawing
    // reads all the rows.
    return visible != 0 && count > 0 && dib_.size() >= count;
}

// Draw does not ask this, so a caller that wants the scale limits honoured has to check it first.
bool QemScreenOverlay::IsVisibleAtScale(double denominator) const
{
    return ScaleDispIsVisibleAt(scaleControl, denominator);
}

bool QemScreenOverlay::ComputePlacement(const FRect& window, double w, double h, FRect& out) const
{
    if (!IsDrawable()) return false;
    const double ww = window.x1 - window.x0;
    const double wh = window.y1 - window.y0;
    // The drawn size: -1 the image's own, 0 the image's aspect from the
    // other axis, else the value (a fraction of the window).
    const auto given = [](double v, int32_t units, double length) { return Along(v, units, length); };
    double width = sizeX < 0 ? w : given(sizeX, sizeXUnits, ww);
    double height = sizeY < 0 ? h : given(sizeY, sizeYUnits, wh);
    // This case must come before the single-zero ones. Otherwise a width of 0 would be derived
    // from a height that is itself 0 and the image would vanish.
    if (sizeX == 0 && sizeY == 0) {
        width = w;
        height = h;
    } else if (sizeX == 0) {
        // For a 200 by 100 image with only a height of 150 given, the width becomes 150 * 200 /
        // 100 = 300. The test on h avoids dividing by zero.
        width = h > 0 ? height * w / h : w;
    } else if (sizeY == 0) {
        height = w > 0 ? width * h / w : h;
    }
    // The anchor on the window, from its left and from its bottom edge.
    const double ax = window.x0 + Along(screenX, screenXUnits, ww);
    const double ay = Along(screenY, screenYUnits, wh);
    // The anchor inside the image, from its left and its bottom edge.
    const double ox = Along(overlayX, overlayXUnits, width);
    const double oy = Along(overlayY, overlayYUnits, height);
    out.x0 = ax - ox;
    out.x1 = out.x0 + width;
    // Window y grows downward while both anchors are measured upward, hence the opposite signs.
    // With the window bottom at 600, ay 60 and oy 0, the image's bottom edge lands at 540; with oy
    // equal to a height of 100 it lands at 640, so the top edge sits on the anchor.
    out.y1 = window.y1 - ay + oy;
    out.y0 = out.y1 - height;
    return true;
}

// The factor scales only the image's own size, cut to whole pixels: 101 at 1.5 gives 151. Offsets
// and sizes given in pixels are not scaled.
bool QemScreenOverlay::Placement(const FRect& window, double factor, FRect& out) const
{
    // Must come before the header is read below, because an empty or short buffer has no width or
    // height to fetch.
    if (!IsDrawable()) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(dib_.constData());
    return ComputePlacement(window, std::trunc(GetI32(p + 4) * factor), std::trunc(GetI32(p + 8) * factor),
                            out);
}

bool QemScreenOverlay::Bounds(const FRect& window, double factor, FRect& out) const
{
    FRect place;
    if (!Placement(window, factor, place)) return false;
    // Turned about its centre: the box round the turned corners.
    const double a = rotation * M_PI / 180.0;
    // Absolute values make the box the same for either turning direction. At 90 degrees c is 0 and
    // s is 1, so half extents of 100 by 50 become 50 by 100.
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const double hw = (place.x1 - place.x0) / 2, hh = (place.y1 - place.y0) / 2;
    const double cx = (place.x0 + place.x1) / 2, cy = (place.y0 + place.y1) / 2;
    const double bw = hw * c + hh * s, bh = hw * s + hh * c;
    out = FRect(cx - bw, cy - bh, cx + bw, cy + bh);
    return true;
}

namespace {

// A copy of a packed DIB in the painter's look: its colour table, or each
// pixel of a 24- or 32-bit one; other depths stay as they are.
QByteArray DibInLook(const QByteArray& dib, ScreenOverlayItem::ColourLook look)
{
    QByteArray out = dib;
    // The non-const data() detaches the copy from the shared buffer, so the overlay's own image
    // keeps its colours.
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    const int headerSize = GetI32(p);
    const int w = GetI32(p + 4), h = std::abs(GetI32(p + 8));
    const int bits = p[14] | (p[15] << 8);
    const int compression = GetI32(p + 16);
    auto turn = [look](uint8_t* bgr) {
        // A DIB stores blue first, while a COLORREF holds red in its lowest byte, so the order is
        // swapped on the way in and again on the way out. A fourth byte, if there is one, is left
        // untouched.
        const COLORREF c = look(RGB(bgr[2], bgr[1], bgr[0]));
        bgr[0] = uint8_t(c >> 16), bgr[1] = uint8_t(c >> 8), bgr[2] = uint8_t(c);
    };
    if (bits <= 8) {
        int colours = GetI32(p + 32);
        if (colours <= 0) colours = 1 << bits;
        for (int i = 0; i < colours && headerSize + 4 * (i + 1) <= out.size(); ++i)
            turn(p + headerSize + 4 * i);
        return out;
    }
    if ((bits != 24 && bits != 32) || (compression != 0 && compression != 3)) return out;
    const int masks = compression == 3 && headerSize == 40 ? 12 : 0;
    const int row = (bits * w + 31) / 32 * 4;
    const qsizetype start = headerSize + masks;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const qsizetype at = start + qsizetype(y) * row + qsizetype(x) * (bits / 8);
            // Stops at the end of the buffer, keeping the pixels turned so far.
            if (at + 3 > out.size()) return out;
            turn(p + at);
        }
    return out;
}

}  // namespace

void QemScreenOverlay::Draw(CDC* dc, ZuGdi* gdi, const FRect& window, double factor, QemPaint*,
                            ColourLook look)
{
    if (!IsDrawable()) return;
    // By night the overlay is drawn in the night look, as the chart is.
    const QByteArray night = look ? DibInLook(dib_, look) : QByteArray();
    // The pointers taken below refer into this buffer, so the turned copy has to live until the
    // function ends.
    const QByteArray& dib = night.isEmpty() ? dib_ : night;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.constData());
    const auto* p = reinterpret_cast<const uint8_t*>(dib.constData());
    const int iw = GetI32(p + 4);
    const int ih = GetI32(p + 8);
    FRect place;
    if (!Placement(window, factor, place)) return;
    // A placement beyond any device (sizes and offsets come from files)
    // shows nothing and must not reach the integer coordinates below.
    constexpr double kFar = 1 << 24;
    for (const double v : {place.x0, place.y0, place.x1, place.y1})
        if (!std::isfinite(v) || std::fabs(v) > kFar) return;
    if (place.x1 - place.x0 < 1 || place.y1 - place.y0 < 1) return;
    // The key counts only when its top bit is set; otherwise 0 is passed on.
    const uint32_t key =
        (static_cast<uint32_t>(colorKey) & 0x80000000u) ? static_cast<uint32_t>(colorKey) : 0;
    // An alpha of 0 or less means fully opaque, not invisible, and values above 255 are cut to
    // 255.
    const int opacity = alpha > 0 ? std::min(alpha, 255) : 255;
    const double cx = (place.x0 + place.x1) / 2;
    const double cy = (place.y0 + place.y1) / 2;
    // GDI+ is tried first; if it is off or reports that nothing was drawn, control falls through
    // to the plain device context.
    if (gdi && ZuGdi::UseForImages()) {
        if (rotation != 0)
            gdi->RotateAt(static_cast<float>(-rotation), static_cast<float>(cx), static_cast<float>(cy), 0);
        const Gdiplus::Rect dest{static_cast<int>(place.x0), static_cast<int>(place.y0),
                                 static_cast<int>(place.x1 - place.x0),
                                 static_cast<int>(place.y1 - place.y0)};
        const int done = gdi->DrawImageResampled(header, dest, 0, 0, iw, ih, opacity, key, 0);
        // Reset before the result is looked at, so the rotation does not leak into later drawing
        // on either path.
        if (rotation != 0) gdi->ResetTransform();
        if (done) return;
    }
    if (!dc) return;
    // Restoring this state at the end undoes both the graphics mode and the world transform.
    const int saved = dc->SaveDC();
    // SetWorldTransform fails unless the context is in advanced mode, so this must come first.
    dc->SetGraphicsMode(GM_ADVANCED);
    const double a = -rotation * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    XFORM xf;
    xf.eM11 = static_cast<float>(c);
    xf.eM12 = static_cast<float>(s);
    xf.eM21 = static_cast<float>(-s);
    xf.eM22 = static_cast<float>(c);
    // These offsets make the turn leave the centre where it is: putting (cx, cy) through the
    // matrix gives (cx, cy) again. With y growing downward, a positive rotation turns the image
    // counterclockwise.
    xf.eDx = static_cast<float>(cx - cx * c + cy * s);
    xf.eDy = static_cast<float>(cy - cx * s - cy * c);
    dc->SetWorldTransform(xf);
    RECT r;
    FRectToRect(place, r);
    ZuDib::Draw(dc, r.left, r.top, r.right - 1, r.bottom - 1, header, 0, 0, iw - 1, ih - 1, opacity, key, 0,
                0);
    dc->RestoreDC(saved);
}

// Returns 1 once the header and strings are read, even if the image was refused and left empty. A
// 0 after an exception may leave some fields already overwritten.
int QemScreenOverlay::ReadBlock(CFile* file, int64_t length)
{
    if (!file || length < kHeaderSize) return 0;
    uint8_t h[kHeaderSize];
    try {
        // The block starts with its own header size; a mismatch is refused before any member
        // changes.
        if (ReadFileBytes(file, h, kHeaderSize) != kHeaderSize || GetI32(h) != kHeaderSize) return 0;
        const uint64_t base = file->GetPosition() - kHeaderSize;
        QemRead(kHeader, h, *this);
        ReadStringSection16Ex(file, QemSectionDesc16::Load(h + kNameDesc), name_, base, 0);
        // Cleared first so that a block without a usable image does not keep the previous one.
        dib_.clear();
        const QemSectionDesc16 image = QemSectionDesc16::Load(h + kImageDesc);
        const uint64_t size = file->GetLength();
        // The offset is shown to lie inside the file before it is subtracted from the size, so the
        // unsigned subtraction cannot wrap. The cap on count also limits the allocation below.
        if (image.length > 0 && image.count > 0 && image.count <= kMaxImageBytes && image.offset >= 0 &&
            base + static_cast<uint64_t>(image.offset) < size &&
            static_cast<uint64_t>(image.length) <= size - base - static_cast<uint64_t>(image.offset)) {
            file->Seek(static_cast<int64_t>(base) + image.offset, CFile::begin);
            QByteArray dib(image.count, '\0');
            ZuFileDevice device(file);
            device.open(QIODevice::ReadOnly);
            const uint32_t got = ZuCompress::InflateFileToMemory(
                &device, dib.data(), static_cast<uint64_t>(image.count), nullptr, nullptr);
            // Only an image whose header accounts for every byte is kept.
            if (got == static_cast<uint32_t>(image.count) && DibByteCount(dib) == image.count)
                dib_ = std::move(dib);
        }
        ReadStringSection16Ex(file, QemSectionDesc16::Load(h + kHrefDesc), href_, base, 0);
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        // An image too large to allocate is reported like a failed read.
        return 0;
    }
    return 1;
}

// Returns 0 only for a null file; a failed compression throws, so callers must expect a
// CFileException.
int QemScreenOverlay::Write(CFile* file)
{
    if (!file) return 0;
    uint8_t h[kHeaderSize] = {};
    PutI32(h, kHeaderSize);
    const uint64_t base = file->GetPosition();
    // Reserves the header's place. The descriptors are known only after their sections are
    // written, so the finished header replaces this one at the end.
    file->Write(h, kHeaderSize);
    QemStoreFields(kHeader, this, h);
    QemSectionDesc16 d;
    WriteStringSection16(file, d, &name_, base, 0);
    d.Store(h + kNameDesc);
    const int64_t count = DibByteCount(dib_);
    // Visibility is not tested, so a hidden overlay keeps its image. Without a usable image the
    // descriptor stays zero, which ReadBlock takes as none.
    if (count > 0 && dib_.size() >= count) {
        const uint64_t at = file->GetPosition();
        ZuFileDevice device(file);
        device.open(QIODevice::WriteOnly);
        int status = 0;
        // Only the counted bytes are packed, dropping any surplus, because ReadBlock demands that
        // the unpacked size equal DibByteCount.
        const uint32_t packed = ZuCompress::DeflateMemoryToFile(
            dib_.constData(), static_cast<uint64_t>(count), &device, nullptr, &status);
        if (packed == 0) throw CFileException(CFileException::genericException, -1);
        QemSectionDesc16 image;
        image.length = static_cast<int32_t>(packed);
        image.count = static_cast<int32_t>(count);
        image.offset = static_cast<int64_t>(at - base);
        image.Store(h + kImageDesc);
    }
    QemSectionDesc16 href;
    WriteStringSection16(file, href, &href_, base, 0);
    href.Store(h + kHrefDesc);
    WriteBack(file, base, h, kHeaderSize);
    return 1;
}

// A null project gives an empty list, and blocks of another type are skipped. The pointers are
// plain ones, and nothing here takes ownership.
std::vector<QemScreenOverlay*> GetProjectScreenOverlays(const QemMgr* project)
{
    std::vector<QemScreenOverlay*> out;
    if (!project) return out;
    std::vector<QemBlockData*> blocks;
    project->GetScreenOverlays(blocks);
    for (QemBlockData* b : blocks)
        if (auto* o = dynamic_cast<QemScreenOverlay*>(b)) out.push_back(o);
    return out;
}

void InstallEngineOverlayServices()
{
    InstallDrawingLayerOps();
    QemClassRegistry::Register(QStringLiteral("QemEShape"), 1, &QemEShape::CreateObject);
    // The maker returns a new overlay as its base type on each call, so QemMgr can create one
    // without naming the class.
    QemMgr::SetScreenOverlayMaker(
        []() -> std::unique_ptr<QemBlockData> { return std::make_unique<QemScreenOverlay>(); });
}
