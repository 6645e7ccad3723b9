// Images of the anti-aliased surface: files read through Qt's readers,
// bitmaps over a caller's DIB pixels, colour matrices and remap tables.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include "platform/gfx/decode_budget.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/smooth_graphics.h"
#include "platform/gfx/smooth_pixels.h"
#include "platform/gfx/tiff_codec.h"

namespace Gdiplus {

namespace {

// The value is built from single bytes, so the result doesn't depend on the alignment of p or the
// byte order of the machine. The top byte is widened to unsigned before the shift by 24, which
// would overflow a signed int from 128 up.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// keepAlpha matters at 32 bits alone, the one depth here with a spare byte. PixelFormatUndefined
// is the refusal: FileFormat then falls through to its other tests, and FromGdiDib rejects the
// header.
PixelFormat DibFormat(int bits, bool keepAlpha)
{
    switch (bits) {
        case 1:
            return PixelFormat1bppIndexed;
        case 4:
            return PixelFormat4bppIndexed;
        case 8:
            return PixelFormat8bppIndexed;
        case 16:
            return PixelFormat16bppRGB555;
        case 24:
            return PixelFormat24bppRGB;
        case 32:
            return keepAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
        default:
            return PixelFormatUndefined;
    }
}

// The pixel format GDI+ would report for a file: from the stored depth of
// PNG and BMP headers (Qt widens 2- and 4-bit images to 8 bits), else from
// what Qt read.
PixelFormat FileFormat(const QByteArray& head, const QImage& img)
{
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    // A PNG opens with 8 signature bytes, then the IHDR chunk: 4 bytes of length, 4 of name, 4 of
    // width and 4 of height. That puts the bit depth at offset 24 and the colour type at 25, so 26
    // bytes are the least that can be judged.
    if (head.size() >= 26 && head.startsWith("\x89PNG\r\n\x1a\n")) {
        const int depth = p[24], type = p[25];
        switch (type) {
            case 0:
                // Depth 2 has no pixel format of its own, so 2-bit pictures are reported with the
                // 4-bit ones. A 16-bit grey picture is caught first, before the depths with an
                // indexed format.
                return depth == 16  ? PixelFormat16bppGrayScale
                       : depth <= 1 ? PixelFormat1bppIndexed
                       : depth <= 4 ? PixelFormat4bppIndexed
                                    : PixelFormat8bppIndexed;
            case 2:
                return depth == 16 ? PixelFormat48bppRGB : PixelFormat24bppRGB;
            case 3:
                return depth == 1   ? PixelFormat1bppIndexed
                       : depth <= 4 ? PixelFormat4bppIndexed
                                    : PixelFormat8bppIndexed;
            case 4:
            case 6:
                return depth == 16 ? PixelFormat64bppARGB : PixelFormat32bppARGB;
            default:
                break;
        }
    }
    // The info header follows the 14-byte file header and starts with its own size. Only headers
    // of 40 bytes or more have the bit count at offset 14 + 14 = 28; the 12-byte kind keeps it
    // elsewhere and is left to the format Qt gives.
    if (head.size() >= 30 && head.startsWith("BM") && Le32(p + 14) >= 40) {
        // Alpha isn't kept, so a 32-bit BMP is reported as RGB. A depth that DibFormat doesn't
        // know falls through to the tests on what Qt read.
        const PixelFormat f = DibFormat(Le16(p + 28), false);
        if (f != PixelFormatUndefined) return f;
    }
    if (head.startsWith("GIF8")) return PixelFormat8bppIndexed;
    switch (img.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            return PixelFormat1bppIndexed;
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
            return PixelFormat8bppIndexed;
        case QImage::Format_Grayscale16:
            return PixelFormat16bppGrayScale;
        case QImage::Format_RGBX64:
            return PixelFormat48bppRGB;
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
            return PixelFormat64bppARGB;
        default:
            return img.hasAlphaChannel() ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    }
}

// Bit 0x00040000 is GDI+'s alpha flag inside the format number itself, so straight and
// premultiplied alpha formats both pass. The constructors, Clone and Save use this to decide
// whether pixels must be opaque.
bool HasAlphaFormat(PixelFormat f) { return (f & 0x00040000) != 0; }

}  // namespace

ColorMatrix ColorMatrix::Identity()
{
    ColorMatrix m;
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
    return m;
}

// ---------------------------------------------------------------- attributes

Status ImageAttributes::SetColorMatrix(const ColorMatrix* m, ColorMatrixFlags, ColorAdjustType)
{
    // A null matrix is refused and leaves an earlier one in force; ClearColorMatrix is the way to
    // remove it. The flags and the adjust type have no effect.
    if (!m) return InvalidParameter;
    matrix_ = *m;
    return Ok;
}

// The pairs are copied, so the caller's array may go once this returns. A new table replaces the
// old one whole, and a refused call leaves the old one as it was.
Status ImageAttributes::SetRemapTable(int count, const ColorMap* map, ColorAdjustType)
{
    if (!map || count <= 0) return InvalidParameter;
    remap_.assign(map, map + count);
    return Ok;
}

Status ImageAttributes::ClearColorMatrix()
{
    matrix_.reset();
    return Ok;
}

Status ImageAttributes::ClearRemapTable()
{
    remap_.clear();
    return Ok;
}

// Tells whether the matrix does no more than multiply alpha by m[3][3]. The other 24 entries must
// equal the identity's exactly, without a tolerance. No matrix counts as a scale of 1, and on a
// false return *scale is 1 as well.
bool ImageAttributes::MatrixScalesAlpha(float* scale) const
{
    *scale = 1.0f;
    if (!matrix_) return true;
    const ColorMatrix id = ColorMatrix::Identity();
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (!(r == 3 && c == 3) && matrix_->m[r][c] != id.m[r][c]) return false;
    *scale = matrix_->m[3][3];
    return true;
}

// The remap table is tested first, so with a table present *scale isn't written at all. Attributes
// with nothing set pass with a scale of 1.
bool ImageAttributes::AlphaOnly(float* scale) const { return remap_.empty() && MatrixScalesAlpha(scale); }

// Recognises the colour-key case: a single pair that turns one opaque colour into a fully
// transparent one, with at most an alpha scale beside it. The red, green and blue of the new
// colour don't matter, as its alpha is 0. *key is written only on success, while *scale may be
// changed by a call that fails.
bool ImageAttributes::ClearsOneColour(uint32_t* key, float* scale) const
{
    if (remap_.size() != 1 || (remap_[0].oldColor >> 24) != 0xFF || (remap_[0].newColor >> 24) != 0 ||
        !MatrixScalesAlpha(scale))
        return false;
    *key = remap_[0].oldColor;
    return true;
}

// Works in place and leaves img in straight ARGB32 whenever there is work to do. Both the table
// and the matrix are applied to straight colours, so premultiplied input has to be converted
// first. The remap comes before the matrix, which therefore sees the replaced colours.
void ImageAttributes::Apply(QImage& img) const
{
    if (!HasWork() || img.isNull()) return;
    if (img.format() != QImage::Format_ARGB32) img = img.convertToFormat(QImage::Format_ARGB32);
    // The common matrices only scale alpha; they need no arithmetic per channel.
    float alphaScale = 1.0f;
    const bool alphaOnly = matrix_ && MatrixScalesAlpha(&alphaScale);
    const float(*m)[5] = matrix_ ? matrix_->m : nullptr;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QRgb px = row[x];
            // The first matching pair wins and the search stops there, so pairs don't chain: with
            // A to B and B to C in the table, a pixel A ends as B. The comparison takes in alpha,
            // so a translucent pixel of the same colour isn't matched by an opaque key.
            for (const ColorMap& cm : remap_) {
                if (px == cm.oldColor) {
                    px = cm.newColor;
                    break;
                }
            }
            if (m) {
                if (alphaOnly) {
                    // Alpha 200 with a scale of 0.5 gives 100; with a scale of 2 the product 400
                    // is held at 255. The colour bits stay untouched because the pixel is
                    // straight, not premultiplied.
                    const int a = std::clamp(int(std::lround(qAlpha(px) * alphaScale)), 0, 255);
                    px = (px & 0x00FFFFFFu) | (QRgb(a) << 24);
                } else {
                    // The pixel is a row vector multiplied by the matrix, and its fifth element of
                    // 1 makes row 4 a constant added to each channel. With the identity plus
                    // m[4][0] = 0.2, a red of 51 is 0.2 + 0.2 = 0.4, which comes out as 102.
                    const float v[5] = {qRed(px) / 255.0f, qGreen(px) / 255.0f, qBlue(px) / 255.0f,
                                        qAlpha(px) / 255.0f, 1.0f};
                    int out[4];
                    for (int c = 0; c < 4; ++c) {
                        float s = 0;
                        for (int r = 0; r < 5; ++r) s += v[r] * m[r][c];
                        // Sums outside 0 to 1 are held at the ends, since a matrix can brighten
                        // past white or subtract below black.
                        out[c] = std::clamp(int(std::lround(s * 255.0f)), 0, 255);
                    }
                    px = qRgba(out[0], out[1], out[2], out[3]);
                }
            }
            row[x] = px;
        }
    }
}

// ---------------------------------------------------------------- images

Image::~Image() = default;

// Failure is reported through status_ on the returned image, not by a null pointer, so a caller
// has to look at the status. The caller owns the object, which is a Metafile rather than a plain
// Image when the file is an enhanced metafile.
Image* Image::FromFile(const QString& path, bool)
{
    auto* image = new Image();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        image->status_ = FileNotFound;
        return image;
    }
    // These 64 bytes serve the format tests here and in FileFormat. The file is rewound at once
    // because the image reader starts from the current position.
    const QByteArray head = f.read(64);
    f.seek(0);
    // An enhanced metafile has its header record's type at offset 0 and a signature at offset 40.
    // Both reads together need 44 bytes, so a shorter file is passed on to the picture readers.
    if (head.size() >= 44 && EmfU32(reinterpret_cast<const uint8_t*>(head.constData())) == EMR_HEADER &&
        EmfU32(reinterpret_cast<const uint8_t*>(head.constData()) + 40) == ENHMETA_SIGNATURE) {
        // GetEnhMetaFileW opens the file by its path, so this handle is given up first; the TIFF
        // branch does the same.
        f.close();
        if (HENHMETAFILE emf = GetEnhMetaFileW(path)) {
            // The plain image was made only to carry a status; the Metafile takes its place, so it
            // has to be freed here.
            delete image;
            return new Metafile(emf, true);
        }
        image->status_ = UnknownImageFormat;
        return image;
    }
    QImage img;
    PixelFormat format = PixelFormatUndefined;
    if (LooksLikeTiff(head)) {
        f.close();
        if (!ReadTiffImage(path, img, format)) img = QImage();
    } else {
        // The chunks are checked over the whole file before Qt sees it, which is why it is read
        // into memory once and then rewound. The length of 8 is spelled out so that the array
        // holds exactly the signature.
        if (head.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8))) {
            const QByteArray bytes = f.readAll();
            f.seek(0);
            if (!DecodeBudget::PngChunksFit(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            size_t(bytes.size()))) {
                image->status_ = UnknownImageFormat;
                return image;
            }
        }
        QImageReader reader(&f);
        // Pixels keep the order in which the file stores them; an orientation noted in its
        // metadata isn't applied, so width and height are those of the stored picture.
        reader.setAutoTransform(false);
        // The size comes from the header, so a picture over the budget is turned away before its
        // pixels are decoded. img then stays null and ends as UnknownImageFormat below.
        const QSize size = reader.size();
        if (!size.isValid() || DecodeBudget::Fits(size.width(), size.height())) img = reader.read();
        // The format has to be taken from the image as Qt read it. The conversion further down
        // gives every picture the same 32-bit premultiplied layout and would hide the original
        // depth.
        if (!img.isNull()) format = FileFormat(head, img);
    }
    if (img.isNull()) {
        image->status_ = UnknownImageFormat;
        return image;
    }
    image->type_ = ImageTypeBitmap;
    image->width_ = img.width();
    image->height_ = img.height();
    image->format_ = format;
    image->pixels_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Returns straight ARGB32 pixels in an image of their own. The rectangle is clipped to the
// picture, so the result can be smaller than asked for, and it is null when nothing is left or no
// pixels are held.
QImage Image::Source(const QRect& r) const
{
    const QRect c = r.intersected(QRect(0, 0, width_, height_));
    if (c.isEmpty() || pixels_.isNull()) return {};
    return pixels_.copy(c).convertToFormat(QImage::Format_ARGB32);
}

// The base has no direct sampler: it touches no row and says so with false. Bitmap has the version
// that writes rows.
bool Image::SampleTo(const QRect&, const QTransform&, const QRect&, int, const ImageAttributes*,
                     const PixelRows&, int, int) const
{
    return false;
}

// Gives direct access to the surface's rows, or an empty PixelRows when the area isn't wholly
// inside the picture or no surface can be made. The pointer leads into pixels_, so it is good only
// until that image is replaced or dropped.
Image::PixelRows Image::OpenRows(const QRect& area, bool over)
{
    QImage* s = Surface();
    if (!s || !QRect(0, 0, width_, height_).contains(area)) return {};
    // Opaque pixels read the same premultiplied or straight; pixels drawn
    // over blend with premultiplied ones.
    drawn_ = true;
    return PixelRows{s->scanLine(area.y()) + 4 * qsizetype(area.x()), s->bytesPerLine(), kRowsArgb32, over};
}

// Makes the drawing surface on first use from what Source gives, and hands out the same image
// afterwards. For a bitmap over a DIB this is a turning point: once pixels_ exists, Bitmap::Source
// reads from it and no longer from the DIB.
QImage* Image::Surface()
{
    if (pixels_.isNull() && width_ > 0 && height_ > 0) {
        pixels_ = Source(QRect(0, 0, width_, height_)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (pixels_.isNull()) status_ = OutOfMemory;
    }
    return pixels_.isNull() ? nullptr : &pixels_;
}

// ---------------------------------------------------------------- bitmaps

Bitmap::Bitmap(int width, int height, PixelFormat format)
{
    type_ = ImageTypeBitmap;
    format_ = format;
    // A refused size leaves the bitmap without pixels and with status_ set. Width and height are
    // stored only at the end, once the pixels exist.
    if (width <= 0 || height <= 0) {
        status_ = InvalidParameter;
        return;
    }
    pixels_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (pixels_.isNull()) {
        status_ = OutOfMemory;
        return;
    }
    // QImage doesn't clear its memory, so the start value is set here: transparent for formats
    // with alpha, opaque black for the rest.
    pixels_.fill(HasAlphaFormat(format) ? 0u : 0xFF000000u);
    width_ = width;
    height_ = height;
}

Bitmap::Bitmap(const QImage& image)
{
    type_ = ImageTypeBitmap;
    if (image.isNull()) {
        status_ = InvalidParameter;
        return;
    }
    pixels_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    width_ = image.width();
    height_ = image.height();
    // Asked of the image passed in, not of pixels_, because the converted copy has an alpha
    // channel in every case.
    format_ = image.hasAlphaChannel() ? PixelFormat32bppARGB : PixelFormat32bppRGB;
}

// Wraps the caller's pixels without copying them. The header is copied, but the colour table and
// the bits are kept as pointers, so both must outlive the bitmap or its use of them. pixels_ stays
// null until Surface is called. Bad input gives a bitmap with InvalidParameter, not a null
// pointer.
Bitmap* Bitmap::FromGdiDib(const BITMAPINFOHEADER* header, const RGBQUAD* table, void* bits, bool keepAlpha)
{
    auto* b = new Bitmap();
    b->type_ = ImageTypeBitmap;
    // The null tests come first because the later ones read the header. A height of 0 is refused
    // but a negative one isn't: it marks rows stored from the top down. Depths of 8 bits or less
    // need a table to turn indices into colours.
    if (!header || !bits || header->biWidth <= 0 || header->biHeight == 0 ||
        DibFormat(header->biBitCount, keepAlpha) == PixelFormatUndefined ||
        (header->biBitCount <= 8 && !table)) {
        b->status_ = InvalidParameter;
        return b;
    }
    b->dib_ = *header;
    b->table_ = table;
    b->dibBits_ = static_cast<uint8_t*>(bits);
    b->keepAlpha_ = keepAlpha;
    b->width_ = header->biWidth;
    // The sign of biHeight only tells the row order. It stays in dib_ for the code that finds
    // rows, while height_ is the plain number of rows.
    b->height_ = std::abs(header->biHeight);
    b->format_ = DibFormat(header->biBitCount, keepAlpha);
    return b;
}

// Unlike FromGdiDib this takes a copy, so the new bitmap doesn't share pixels with the handle. The
// palette isn't used.
Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE)
{
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) {
        auto* b = new Bitmap();
        b->status_ = InvalidParameter;
        return b;
    }
    auto* b = new Bitmap(bitmap->ToImage(QRect(0, 0, bitmap->width, bitmap->height)));
    // Replaces the format the constructor chose by one for the handle's depth. None of the formats
    // DibFormat gives without keepAlpha has the alpha flag, so Save writes such a bitmap as
    // opaque.
    b->format_ = DibFormat(bitmap->bpp, false);
    return b;
}

// A surface, once made, may hold newer pixels than the DIB, so it is read first. Without one the
// rectangle is converted straight from the DIB, which spares making a surface for the whole
// picture.
QImage Bitmap::Source(const QRect& r) const
{
    if (!dibBits_ || !pixels_.isNull()) return Image::Source(r);
    const QRect c = r.intersected(QRect(0, 0, width_, height_));
    if (c.isEmpty()) return {};
    // Only the rows of the rectangle are converted.
    BITMAPINFOHEADER h = dib_;
    const qsizetype stride = DibStride(h.biWidth, h.biBitCount);
    const uint8_t* first;
    // The copied header is made to describe just the wanted rows, and first must point at the
    // lowest of them in memory. With 10 rows stored bottom-up, picture rows 2 to 4 lie at stored
    // rows 7 to 5, and 10 - 2 - 3 = 5 is where they begin. The sign of the height is kept so that
    // DibToImage turns them the right way up.
    if (dib_.biHeight > 0) {
        first = dibBits_ + stride * qsizetype(height_ - c.y() - c.height());
        h.biHeight = c.height();
    } else {
        first = dibBits_ + stride * qsizetype(c.y());
        h.biHeight = -c.height();
    }
    // The old value described the whole picture. Zero is the accepted value for uncompressed rows
    // and lets the size follow from the dimensions.
    h.biSizeImage = 0;
    QImage rows = DibToImage(h, table_, first, keepAlpha_);
    if (rows.isNull()) {
        status_ = OutOfMemory;
        return {};
    }
    // The rows were converted over their full width, so narrower requests are cut here. The cut
    // starts at row 0 because the image already begins at c.y().
    return c.x() == 0 && c.width() == width_ ? rows : rows.copy(c.x(), 0, c.width(), c.height());
}

// Writes one straight colour into the DIB in its own layout. The coordinates aren't tested, so
// callers must keep them inside the picture. Depths below 16 bits fall through all branches and
// change nothing.
void Bitmap::StorePixel(int x, int y, QRgb c)
{
    const int bpp = dib_.biBitCount;
    const qsizetype stride = DibStride(dib_.biWidth, bpp);
    // Bottom-up DIBs store the last picture row first: with 10 rows, row 0 of the picture is
    // stored row 9.
    const int stored = dib_.biHeight > 0 ? height_ - 1 - y : y;
    uint8_t* d = dibBits_ + stride * stored;
    if (bpp == 32) {
        d += 4 * x;
        d[0] = uint8_t(qBlue(c)), d[1] = uint8_t(qGreen(c)), d[2] = uint8_t(qRed(c)),
        d[3] = uint8_t(qAlpha(c));
    } else if (bpp == 24) {
        d += 3 * x;
        d[0] = uint8_t(qBlue(c)), d[1] = uint8_t(qGreen(c)), d[2] = uint8_t(qRed(c));
    } else if (bpp == 16) {
        // Each channel keeps its top five bits. For (255, 128, 8) these are 31, 16 and 1, which
        // make 31744 + 512 + 1 = 0x7E01, stored as the bytes 01 7E.
        const uint16_t v = uint16_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3));
        d[2 * x] = uint8_t(v);
        d[2 * x + 1] = uint8_t(v >> 8);
    }
}

// Copies the surface back into the caller's DIB, which otherwise doesn't show what was drawn on
// the surface. Indexed DIBs are left alone, since a drawn colour need not be in their table.
void Bitmap::Commit()
{
    // A surface nothing was drawn on since it was made or last committed
    // holds what the DIB holds.
    if (!dibBits_ || pixels_.isNull() || dib_.biBitCount < 16 || !drawn_) return;
    drawn_ = false;
    const int bpp = dib_.biBitCount;
    const qsizetype stride = DibStride(dib_.biWidth, bpp);
    for (int y = 0; y < height_; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(pixels_.constScanLine(y));
        uint8_t* d = dibBits_ + stride * (dib_.biHeight > 0 ? height_ - 1 - y : y);
        if (bpp == 24) {
            // The usual case, opaque pixels: no division.
            for (int x = 0; x < width_; ++x, d += 3) {
                // The DIB holds straight colours, so translucent pixels are divided by their alpha
                // first. A QRgb has blue in its lowest byte, which is the order the three bytes
                // below are stored in.
                const QRgb c = qAlpha(s[x]) == 255 ? s[x] : qUnpremultiply(s[x]);
                d[0] = uint8_t(c), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c >> 16);
            }
        } else {
            for (int x = 0; x < width_; ++x) StorePixel(x, y, qUnpremultiply(s[x]));
        }
    }
}

namespace {

// Source columns (or rows) of the device columns of a band: offsets of the
// nearest pixel (bytes, or pixels for colour tables; row numbers for rows),
// or of the two neighbours and the weight of the second (0..256) for
// bilinear; n per device pixel for the means. Rows are shorter than 2^31
// bytes, so offsets fit 32 bits and the taps stay in the first cache level.
struct Tap {
    int32_t a, b, w;
};

// Maps device positions first to first + count - 1 through u = position * scale + offset.
// Positions are held to lo..hi, the source rectangle's edges, so no tap reads outside it. The
// clamp is made in whole pixels and only then multiplied by unit to become an offset.
void MakeTaps(std::vector<Tap>& t, int count, int first, double scale, double offset, int lo, int hi,
              int taps, int unit)
{
    const int n = std::max(1, taps);
    t.resize(static_cast<size_t>(count) * n);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < n; ++j) {
            // Samples are taken at centres: of the device pixel, or of its n equal parts for the
            // means. With two taps and a scale of 2, device pixel 1 samples at 1.25 and 1.75,
            // which map to 2.5 and 3.5 and so to source pixels 2 and 3.
            const double c = first + i + (taps > 1 ? (j + 0.5) / n : 0.5);
            const double u = c * scale + offset;
            Tap& k = t[static_cast<size_t>(i) * n + j];
            if (taps == 1) {
                // Source pixel k has its centre at k + 0.5, so half a pixel is taken off before
                // the two neighbours are found. At a scale of 0.5, device pixel 3 gives 3.5 * 0.5
                // - 0.5 = 1.25: neighbours 1 and 2, with a weight of 64 for the second.
                const double f = u - 0.5;
                const double fl = std::floor(f);
                k.a = std::clamp(static_cast<int>(fl), lo, hi) * unit;
                // Past an edge both neighbours are held to the same pixel, so the edge colour
                // repeats and the weight makes no difference.
                k.b = std::clamp(static_cast<int>(fl) + 1, lo, hi) * unit;
                k.w = static_cast<int>((f - fl) * 256);
            } else {
                k.a = k.b = std::clamp(static_cast<int>(std::floor(u)), lo, hi) * unit;
                k.w = 0;
            }
        }
    }
}

}  // namespace

namespace {

using namespace smooth_pixels;

// Two rows blended across, weighed down the picture (the second by `wy` of
// 256) into bytes.
void MixRows(const uint16_t* top, const uint16_t* bottom, uint8_t* out, int n, uint32_t wy)
{
    // The inputs are bytes already weighted by 256 across, at most 65280. Times another 256 plus
    // the half for rounding that is 16744448, which fits 32 bits and shifts down to 255 at most.
    int i = 0;
#ifdef __SSE2__
    // Eight lanes at a time: 16 x 16-bit products widened to 32 bits from
    // their low and high halves (SSE2 has no 32-bit multiply).
    const __m128i kt = _mm_set1_epi16(short(256 - wy)), kb = _mm_set1_epi16(short(wy));
    const __m128i half = _mm_set1_epi32(1 << 15);
    auto eight = [&](int k) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k));
        // The high halves need the unsigned multiply, because blended values go up to 65280 and a
        // signed one would take those from 32768 up as negative.
        const __m128i tl = _mm_mullo_epi16(t, kt), th = _mm_mulhi_epu16(t, kt);
        const __m128i bl = _mm_mullo_epi16(b, kb), bh = _mm_mulhi_epu16(b, kb);
        const __m128i lo =
            _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(tl, th), _mm_unpacklo_epi16(bl, bh)), half);
        const __m128i hi =
            _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(tl, th), _mm_unpackhi_epi16(bl, bh)), half);
        // Each result is at most 255: the signed packs keep it.
        return _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
    };
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(eight(i), eight(i + 8)));
#endif
    // The scalar tail rounds as the lanes do, so where the wide loop stops can't be seen in the
    // result. A top of 65280 over a bottom of 0 with wy = 64 gives 65280 * 192 + 32768, which
    // shifts down to 191.
    for (; i < n; ++i) out[i] = uint8_t((top[i] * (256 - wy) + bottom[i] * wy + (1u << 15)) >> 16);
}

template <typename Fetch>
constexpr bool IsIndexed = std::is_same_v<Fetch, Indexed<1>> || std::is_same_v<Fetch, Indexed<4>> ||
                           std::is_same_v<Fetch, Indexed<8>>;

// Only a hint: it loads nothing into the program and can't fault, whatever the address. Without
// SSE2 it does nothing.
inline void Prefetch(const uint8_t* p)
{
#ifdef __SSE2__
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

// floor(t / 9) as t * kNinth >> 16, for every t a mean of nine bytes
// (rounded) can take.
constexpr int kNinth = 7282;
// Tries every rounded sum up to 9 * 255 + 4 = 2299 at compile time. The static_assert in
// SampleBand rests on it, so a changed kNinth that divides wrongly stops the build instead of
// shifting colours by one.
constexpr bool DividesByNine()
{
    for (int t = 0; t <= 9 * 255 + 4; ++t)
        if (t * kNinth >> 16 != t / 9) return false;
    return true;
}

#if defined(__SSE2__) && defined(__GNUC__)
#define KIV_AVX2_KERNELS 1
// Keyed 32-bit pictures premultiply every tap they take, which costs more
// than gathering the taps: their block means and bilinear blends take
// four device pixels a pass in 256-bit registers where the processor has
// them (the same lanes and rounding as two a pass, so the same bytes).
std::atomic<bool> g_allowAvx2{true};

// The processor is asked once and the answer kept; the switch is read each time, so
// AllowAvx2Kernels takes effect in later calls. Relaxed order is enough because no other data
// hangs on the flag. The functions marked with the avx2 target below may only run after this
// returned true.
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_allowAvx2.load(std::memory_order_relaxed);
}

__attribute__((target("avx2"))) inline __m256i Premultiply256(__m256i x)
{
    // Copies the fourth 16-bit lane of each pixel, its alpha, over all four of that pixel's lanes.
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
    const __m256i colour = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
    const __m256i whole = _mm256_set1_epi64x(0x00FF000000000000ll);
    // Colour lanes are multiplied by alpha, but the alpha lane by 255, so that the division by 255
    // gives alpha back unchanged.
    const __m256i m = _mm256_or_si256(_mm256_and_si256(alpha, colour), whole);
    const __m256i t = _mm256_mullo_epi16(x, m);
    // Divides by 255 with rounding and no division: 200 * 128 = 25600, plus 25600 >> 8 = 100, plus
    // 128, is 25828, and the shift gives 100. The largest case, 65025 + 254 + 128 = 65407, still
    // fits 16 bits.
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Four device pixels' words of tap i of row ra and of tap i2 of row rb,
// the key made clear.
template <int n>
__attribute__((target("avx2"))) inline __m256i Words8(const Keyed32& at, const Tap* c, const uint8_t* ra,
                                                      int i, const uint8_t* rb, int i2)
{
    // Each device pixel owns n consecutive taps, so tap i of pixel p is c[p * n + i]. The
    // arguments run from the highest lane down, which puts pixel 0 lowest.
    const __m128i lo = _mm_set_epi32(int(Load32(ra + c[3 * n + i].a)), int(Load32(ra + c[2 * n + i].a)),
                                     int(Load32(ra + c[n + i].a)), int(Load32(ra + c[i].a)));
    const __m128i hi = _mm_set_epi32(int(Load32(rb + c[3 * n + i2].a)), int(Load32(rb + c[2 * n + i2].a)),
                                     int(Load32(rb + c[n + i2].a)), int(Load32(rb + c[i2].a)));
    const __m256i v = _mm256_set_m128i(hi, lo);
    // A word equal to the key in all 32 bits becomes zero, alpha included, so it adds nothing to a
    // sum or a blend.
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(v, _mm256_set1_epi32(int(at.key))), v);
}

// Lanes of pixels 0 and 1 into `first` (each half one tap), of 2 and 3
// into `second`.
__attribute__((target("avx2"))) inline void AddPremultiplied(__m256i v, __m256i& first, __m256i& second)
{
    const __m256i zero = _mm256_setzero_si256();
    // The unpack works inside each 128-bit half, not across the register. That is why pixels 0 and
    // 1 of both taps land in `first` and the halves can be added together later.
    first = _mm256_add_epi16(first, Premultiply256(_mm256_unpacklo_epi8(v, zero)));
    second = _mm256_add_epi16(second, Premultiply256(_mm256_unpackhi_epi8(v, zero)));
}

template <int count>
__attribute__((target("avx2"))) inline __m128i MeanOfHalves(__m256i sum)
{
    // The halves hold different taps of the same two pixels, so adding them completes the sum.
    // With nine taps a lane reaches 2295 at most.
    const __m128i s = _mm_add_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    if constexpr (count == 4)
        return _mm_srli_epi16(_mm_add_epi16(s, _mm_set1_epi16(2)), 2);
    else
        return _mm_mulhi_epu16(_mm_add_epi16(s, _mm_set1_epi16(4)), _mm_set1_epi16(kNinth));
}

// The means of a device row but its last few pixels; returns how many.
template <int n, int Form, bool Over>
__attribute__((target("avx2"))) int MeansKeyed32Avx2(const Keyed32& at, const Tap* cols, int w,
                                                     const uint8_t* const* r, const uint8_t* const* next,
                                                     uint8_t* d)
{
    int x = 0;
    // Only whole groups of four are done. The return value is where the caller's narrower loops
    // take up the row.
    for (; x + 3 < w; x += 4) {
        const Tap* c = &cols[static_cast<size_t>(x) * n];
        for (int j = 0; j < n; ++j) Prefetch(next[j] + c->a);
        __m256i first = _mm256_setzero_si256(), second = _mm256_setzero_si256();
        for (int j = 0; j < n; ++j) AddPremultiplied(Words8<n>(at, c, r[j], 0, r[j], 1), first, second);
        if constexpr (n == 3) {
            // The last column of taps: two rows, then the third (the upper half clear).
            AddPremultiplied(Words8<n>(at, c, r[0], 2, r[1], 2), first, second);
            const __m128i last = Words4(at, r[2], c[2].a, c[n + 2].a, r[2], c[2 * n + 2].a, c[3 * n + 2].a);
            AddPremultiplied(_mm256_inserti128_si256(_mm256_setzero_si256(), last, 0), first, second);
        }
        const __m128i v = _mm_packus_epi16(MeanOfHalves<n * n>(first), MeanOfHalves<n * n>(second));
        PutPair<Form, Over, true>(d, x, v, false);
        // The flag is true only for the pair that ends the row; the pair before it has a neighbour
        // to its right in any case.
        PutPair<Form, Over, true>(d, x + 2, _mm_srli_si128(v, 8), x + 4 == w);
    }
    return x;
}

// Bilinear's blend across: two device pixels' taps (their first taps'
// lanes, then their second's) premultiplied and weighed, out as lanes
// [x0 | x1] as the blend two a pass gives them.
__attribute__((target("avx2"))) inline __m128i WeighedPair(__m256i taps, const Tap& c0, const Tap& c1)
{
    // The two weights are packed side by side and doubled twice, until each fills the four lanes
    // of its pixel.
    __m128i wb = _mm_cvtsi32_si128(c0.w | c1.w << 16);
    wb = _mm_unpacklo_epi16(wb, wb);
    wb = _mm_unpacklo_epi32(wb, wb);
    // The lower half, the first taps, gets 256 - w and the upper half w. Lanes of 200 and 100 with
    // w = 64 give 200 * 192 + 100 * 64 = 44800, which is 175 * 256; the factor 256 stays in for
    // MixRows to take out.
    const __m256i weights = _mm256_set_m128i(wb, _mm_sub_epi16(_mm_set1_epi16(256), wb));
    const __m256i s = _mm256_mullo_epi16(Premultiply256(taps), weights);
    return _mm_add_epi16(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
}

// As the means: the pixels done are returned.
__attribute__((target("avx2"))) int AcrossKeyed32Avx2(const Keyed32& at, const Tap* c, int w,
                                                      const uint8_t* r, const uint8_t* next, uint16_t* out)
{
    const __m256i key = _mm256_set1_epi32(int(at.key)), zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 3 < w; x += 4, c += 4) {
        Prefetch(next + c[0].a), Prefetch(next + c[2].a);
        // The first taps of the four, then the second.
        const __m128i first = _mm_set_epi32(int(Load32(r + c[3].a)), int(Load32(r + c[2].a)),
                                            int(Load32(r + c[1].a)), int(Load32(r + c[0].a)));
        const __m128i second = _mm_set_epi32(int(Load32(r + c[3].b)), int(Load32(r + c[2].b)),
                                             int(Load32(r + c[1].b)), int(Load32(r + c[0].b)));
        __m256i v = _mm256_set_m128i(second, first);
        v = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, key), v);
        // Four lanes a pixel are assumed here, so this may only be called where the blended row
        // has that layout.
        uint16_t* o = out + 4 * size_t(x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         WeighedPair(_mm256_unpacklo_epi8(v, zero), c[0], c[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8),
                         WeighedPair(_mm256_unpackhi_epi8(v, zero), c[2], c[3]));
    }
    return x;
}
#endif

// The rows of a band, for one tap kind (0 nearest, 1 bilinear, n > 1 the
// n x n mean) and one row form; `rowAt` gives a source row's first byte,
// `at` a pixel's word.
template <int N, int Form, bool Over, typename RowAt, typename Fetch>
void SampleBand(const std::vector<Tap>& cols, const std::vector<Tap>& rows, int w, int rowBegin, int rowEnd,
                const Image::PixelRows& to, RowAt rowAt, Fetch at)
{
    // Nearest comes in as N = 0 but still has one tap a pixel. N chooses the branch, n is the
    // number of taps to step by.
    constexpr int n = N < 1 ? 1 : N;
    // Words of a device row before they go over the target's, or into
    // three-byte rows.
    std::vector<uint32_t> line(size_t(w) + 1);
    // Bilinear: the last two source rows blended across, spread.
    qsizetype cached[2] = {-1, -1};
    // Lanes a pixel: rows that are only written take the mix straight, the
    // alpha lane left out of three-byte ones (each pixel's four lanes
    // stored, the fourth overwritten by the next pixel's first).
    constexpr int kLanes = !Over && Form == Image::kRowsBgr24 ? 3 : 4;
    // The extra element is for three-lane rows: the last pixel is stored as four lanes too. With w
    // = 5 it starts at lane 12 and fills 12 to 15, so 16 are needed.
    std::vector<uint16_t> blended[2];
    if constexpr (N == 1) {
        blended[0].resize(size_t(w) * kLanes + 1);
        blended[1].resize(size_t(w) * kLanes + 1);
    }
    const size_t rowBytes = size_t(w) * BytesOf(Form);
    for (int y = rowBegin; y < rowEnd; ++y) {
        // y counts from the top of the whole area, not of the band, and both to.first and the row
        // taps are indexed that way. The stride may be negative, for DIBs stored bottom-up.
        uint8_t* d = to.first + to.stride * y;
        const Tap* ry = &rows[static_cast<size_t>(y) * n];
        if constexpr (N == 0) {
            // Enlarged pictures repeat rows: copied whole.
            if (!Over && y > rowBegin && ry->a == ry[-1].a) {
                std::memcpy(d, d - to.stride, rowBytes);
                continue;
            }
            const uint8_t* r0 = rowAt(ry->a);
            // The next device row's source row is asked for meanwhile:
            // rows are far apart, and each is a new stream.
            const uint8_t* next = y + 1 < rowEnd ? rowAt(ry[1].a) : r0;
            int x = 0;
#ifdef __SSE2__
            // Pixels premultiplied go four at a time.
            if constexpr (std::is_same_v<Fetch, Keyed32>) {
                for (; x + 3 < w; x += 4) {
                    const Tap* c = &cols[static_cast<size_t>(x)];
                    Prefetch(next + c[0].a), Prefetch(next + c[3].a);
                    __m128i lo, hi;
                    Lanes4(at, r0, c[0].a, c[1].a, r0, c[2].a, c[3].a, lo, hi);
                    const __m128i v = _mm_packus_epi16(lo, hi);
                    PutPair<Form, Over, true>(d, x, v, false);
                    PutPair<Form, Over, true>(d, x + 2, _mm_srli_si128(v, 8), x + 4 == w);
                }
            }
#endif
            // (Colour tables' rows are short enough to need no help.)
            for (; x < w; ++x) {
                const int32_t a = cols[static_cast<size_t>(x)].a;
                if constexpr (!IsIndexed<Fetch>) Prefetch(next + a);
                Put<Form, Over>(d, x, at(r0, a), x == w - 1);
            }
        } else if constexpr (N == 1) {
            // Each source row is blended across once and kept while the
            // device rows below still use it (enlarged pictures reuse it).
            auto across = [&](qsizetype sourceRow, const uint8_t* next) -> const uint16_t* {
                // The result is a pointer into one of the two buffers, valid until that buffer is
                // filled with another source row.
                for (int k = 0; k < 2; ++k)
                    if (cached[k] == sourceRow) return blended[k].data();
                // The slot given up must not hold a row this device row still needs. With rows 4
                // and 5 kept and 5 and 6 wanted, 5 is found in slot 1 and 6 replaces 4 in slot 0,
                // so the pointer already taken for the top row stays good.
                const int k = cached[0] == ry->a || cached[0] == ry->b ? 1 : 0;
                cached[k] = sourceRow;
                uint16_t* out = blended[k].data();
                const uint8_t* r = rowAt(sourceRow);
                int x = 0;
#ifdef KIV_AVX2_KERNELS
                if constexpr (std::is_same_v<Fetch, Keyed32> && kLanes == 4) {
                    if (HasAvx2()) x = AcrossKeyed32Avx2(at, cols.data(), w, r, next, out);
                }
#endif
#ifdef __SSE2__
                // Two pixels a register: both taps of each, weighed in
                // 16-bit lanes (at most 255 * 256).
                for (; x + 1 < w; x += 2) {
                    const Tap& c0 = cols[static_cast<size_t>(x)];
                    const Tap& c1 = cols[static_cast<size_t>(x) + 1];
                    Prefetch(next + c0.a);
                    __m128i left, right;
                    Lanes4(at, r, c0.a, c1.a, r, c0.b, c1.b, left, right);
                    // Both weights are spread over their pixels' lanes, and 256 minus them weighs
                    // the left taps. The sums are at most 65280, so they fit as unsigned 16-bit
                    // values.
                    __m128i wb = _mm_cvtsi32_si128(c0.w | c1.w << 16);
                    wb = _mm_unpacklo_epi16(wb, wb);
                    wb = _mm_unpacklo_epi32(wb, wb);
                    const __m128i wa = _mm_sub_epi16(_mm_set1_epi16(256), wb);
                    const __m128i s = _mm_add_epi16(_mm_mullo_epi16(left, wa), _mm_mullo_epi16(right, wb));
                    uint16_t* o = out + size_t(x) * kLanes;
                    if constexpr (kLanes == 4) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), s);
                    } else {
                        // The first pixel's alpha lane is the second's first.
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), s);
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 3), _mm_srli_si128(s, 8));
                    }
                }
#endif
                for (; x < w; ++x) {
                    const Tap& cx = cols[static_cast<size_t>(x)];
                    const uint64_t wx = uint64_t(cx.w);
                    // One 64-bit multiply weighs all four 16-bit lanes at once. It works because a
                    // lane ends at 255 * 256 = 65280 at most, so nothing carries into the next.
                    const uint64_t v = at.Wide(r, cx.a) * (256 - wx) + at.Wide(r, cx.b) * wx;
                    std::memcpy(out + size_t(x) * kLanes, &v, 8);
                }
                return out;
            };
            // The source rows of the next device row are asked for meanwhile.
            const bool more = y + 1 < rowEnd;
            const uint16_t* top = across(ry->a, rowAt(more ? ry[1].a : ry->a));
            const uint16_t* bottom = across(ry->b, rowAt(more ? ry[1].b : ry->b));
            const uint32_t wy = uint32_t(ry->w);
            if constexpr (Over) {
                // Pixels drawn over need the mix finished first, since each is then combined with
                // what the target row holds; so it goes through `line`.
                MixRows(top, bottom, reinterpret_cast<uint8_t*>(line.data()), 4 * w, wy);
                PutLine<Form, Over, std::is_same_v<Fetch, Keyed32>>(d, line.data(), w);
            } else {
                // Without blending, the mixed bytes are already in the target's order, three or
                // four a pixel, and are written straight into its row.
                MixRows(top, bottom, d, kLanes * w, wy);
            }
        } else {
            constexpr uint32_t count = n * n;
            const uint8_t* r[n];
            const uint8_t* next[n];
            for (int j = 0; j < n; ++j) {
                r[j] = rowAt(ry[j].a);
                next[j] = y + 1 < rowEnd ? rowAt(ry[n + j].a) : r[j];
            }
            // Adds half the divisor first to round to nearest: a sum of 10 over four taps is (10 +
            // 2) / 4 = 3.
            auto mean = [](uint32_t sum) { return (sum + count / 2) / count; };
            int x = 0;
#ifdef __SSE2__
            // Two device pixels a register: the n x n words of each summed
            // in 16-bit lanes (at most 9 * 255), the mean taken as
            // (sum + count / 2) / count, by a multiply for nine.
            static_assert(count == 4 || count == 9);
            static_assert(DividesByNine(), "the multiply gives (sum + 4) / 9");
            const __m128i zero = _mm_setzero_si128();
#ifdef KIV_AVX2_KERNELS
            if constexpr (std::is_same_v<Fetch, Keyed32>) {
                if (HasAvx2()) x = MeansKeyed32Avx2<n, Form, Over>(at, cols.data(), w, r, next, d);
            }
#endif
            for (; x + 1 < w; x += 2) {
                const Tap* c0 = &cols[static_cast<size_t>(x) * n];
                const Tap* c1 = c0 + n;
                for (int j = 0; j < n; ++j) Prefetch(next[j] + c0->a);
                __m128i sum = zero;
                auto add = [&](const uint8_t* ra, int32_t a0, int32_t a1, const uint8_t* rb, int32_t a2,
                               int32_t a3) {
                    __m128i lo, hi;
                    Lanes4(at, ra, a0, a1, rb, a2, a3, lo, hi);
                    sum = _mm_add_epi16(sum, _mm_add_epi16(lo, hi));
                };
                // Takes taps in pairs of columns: all of them for n = 2, columns 0 and 1 for n =
                // 3. The odd third column is added separately below.
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i + 1 < n; i += 2)
                        add(r[j], c0[i].a, c1[i].a, r[j], c0[i + 1].a, c1[i + 1].a);
                if constexpr (n == 3) {
                    // The last column of taps: two rows in one register, then the third.
                    add(r[0], c0[2].a, c1[2].a, r[1], c0[2].a, c1[2].a);
                    sum = _mm_add_epi16(sum, Lanes2(at, r[2], c0[2].a, c1[2].a));
                }
                __m128i m;
                if constexpr (count == 4)
                    m = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
                else
                    m = _mm_mulhi_epu16(_mm_add_epi16(sum, _mm_set1_epi16(4)), _mm_set1_epi16(kNinth));
                PutPair<Form, Over, std::is_same_v<Fetch, Keyed32>>(d, x, _mm_packus_epi16(m, zero),
                                                                    x + 2 == w);
            }
#endif
            // Does what the wide loops left over: at most one pixel after the two-a-pass loop, or
            // the whole row without SSE2.
            for (; x < w; ++x) {
                const Tap* cx = &cols[static_cast<size_t>(x) * n];
                uint32_t v;
                if constexpr (HasBytes<Fetch>) {
                    uint32_t sb = 0, sg = 0, sr = 0, sa = 0, clear = 0;
                    for (int j = 0; j < n; ++j) {
                        for (int i = 0; i < n; ++i) {
                            const uint8_t* p = at.Bytes(r[j], cx[i].a);
                            sb += p[0], sg += p[1], sr += p[2];
                            if constexpr (Fetch::kAlpha == 1) sa += p[3];
                            if constexpr (Fetch::kAlpha == 2) clear += at.Clear(p);
                        }
                    }
                    if constexpr (Fetch::kAlpha == 2) {
                        // Clear pixels count as nothing: their colour taken out again.
                        sb -= clear * (at.key & 0xFF), sg -= clear * ((at.key >> 8) & 0xFF);
                        // Alpha is the share of taps that aren't clear: with one clear tap of four
                        // it is (765 + 2) / 4 = 191. The colours are divided by the full count as
                        // well, which makes the result premultiplied.
                        sr -= clear * (at.key >> 16), sa = (count - clear) * 255;
                    }
                    const uint32_t a = Fetch::kAlpha == 0 ? 255u : mean(sa);
                    v = mean(sb) | mean(sg) << 8 | mean(sr) << 16 | a << 24;
                } else {
                    uint64_t sum = 0;
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i) sum += at.Wide(r[j], cx[i].a);
                    // Sums of nine bytes stay under 2296, so the four lanes were added in one
                    // 64-bit value without running into each other.
                    auto lane = [&](int c) { return mean(uint32_t(sum >> (16 * c)) & 0xFFFFu); };
                    v = lane(0) | lane(1) << 8 | lane(2) << 16 | lane(3) << 24;
                }
                Put<Form, Over>(d, x, v, x == w - 1);
            }
        }
    }
}

// Turns the tap count into a template argument, so the inner loops carry no test for it. The
// default stands for 3, as SampleTo lets only 0 to 3 through.
template <int Form, bool Over, typename RowAt, typename Fetch>
void SampleBandTaps(int taps, const std::vector<Tap>& cols, const std::vector<Tap>& rows, int w, int rowBegin,
                    int rowEnd, const Image::PixelRows& to, RowAt rowAt, Fetch at)
{
    switch (taps) {
        case 0:
            return SampleBand<0, Form, Over>(cols, rows, w, rowBegin, rowEnd, to, rowAt, at);
        case 1:
            return SampleBand<1, Form, Over>(cols, rows, w, rowBegin, rowEnd, to, rowAt, at);
        case 2:
            return SampleBand<2, Form, Over>(cols, rows, w, rowBegin, rowEnd, to, rowAt, at);
        default:
            return SampleBand<3, Form, Over>(cols, rows, w, rowBegin, rowEnd, to, rowAt, at);
    }
}

}  // namespace

// Draws rows rowBegin to rowEnd - 1 of `area` straight from the DIB's bytes, without making a
// surface. Each call builds its own taps, and only rows of its band are written.
bool Bitmap::SampleTo(const QRect& src, const QTransform& toSource, const QRect& area, int taps,
                      const ImageAttributes* colours, const PixelRows& to, int rowBegin, int rowEnd) const
{
    // With nothing beyond shift and scale, a source column depends on x alone and a source row on
    // y alone. That is what allows two separate tap lists in place of a mapping for each pixel.
    if (toSource.type() > QTransform::TxScale || area.isEmpty() || !to.first || taps < 0 || taps > 3)
        return false;
    const QRect s = src.intersected(QRect(0, 0, width_, height_));
    if (s.isEmpty()) return false;
    const int bpp = dib_.biBitCount;
    const bool indexed = (bpp == 1 || bpp == 4 || bpp == 8) && table_;
    const qsizetype stride = DibStride(dib_.biWidth, bpp);
    // Indexed pictures count columns in pixels because several pixels can share a byte; the others
    // count in bytes.
    const int step = indexed ? 1 : bpp / 8;
    const bool bottomUp = dib_.biHeight > 0;
    const uint8_t* bits = dibBits_;
    const int h = height_;
    auto rowAt = [bits, stride, bottomUp, h](qsizetype y) {
        return bits + stride * (bottomUp ? h - 1 - y : y);
    };
    const int w = area.width();
    // Columns are offsets into a row, rows are row numbers; only the band's
    // rows are worked out.
    std::vector<Tap> cols, rows;
    return VisitFetch(colours, [&](auto at, auto mayClear) {
        rowBegin = std::max(rowBegin, 0);
        rowEnd = std::min(rowEnd, area.height());
        if (rowBegin >= rowEnd) return;
        MakeTaps(cols, w, area.x(), toSource.m11(), toSource.dx(), s.left(), s.right(), taps, step);
        // The count runs from row 0 to rowEnd because SampleBand looks rows up by y itself. A list
        // starting at rowBegin would shift the picture in every band but the first.
        MakeTaps(rows, rowEnd, area.y(), toSource.m22(), toSource.dy(), s.top(), s.bottom(), taps, 1);
        // Only recoloured pictures can leave pixels clear: they are drawn
        // over the rows.
        auto run = [&](auto overTag) {
            constexpr bool kOver = decltype(overTag)::value;
            switch (to.form) {
                case kRowsArgb32:
                    return SampleBandTaps<kRowsArgb32, kOver>(taps, cols, rows, w, rowBegin, rowEnd, to,
                                                              rowAt, at);
                case kRowsBgr24:
                    return SampleBandTaps<kRowsBgr24, kOver>(taps, cols, rows, w, rowBegin, rowEnd, to, rowAt,
                                                             at);
                default:
                    return SampleBandTaps<kRowsBgra32, kOver>(taps, cols, rows, w, rowBegin, rowEnd, to,
                                                              rowAt, at);
            }
        };
        // Blending is chosen only if the fetch can give clear pixels and the rows were opened for
        // drawing over. In all other cases pixels are simply stored, which also allows repeated
        // rows to be copied.
        if (decltype(mayClear)::value && to.over)
            run(std::true_type{});
        else
            run(std::false_type{});
    });
}

Image::PixelRows Bitmap::OpenRows(const QRect& area, bool over)
{
    // The DIB itself is opened only if it is uncompressed with 24 or 32 bits and nothing has been
    // drawn on the surface, whose newer pixels would be lost. drawn_ stays false on that path, so
    // Commit has nothing to copy back.
    const int bpp = dib_.biBitCount;
    // Pixels drawn over are blended with opaque stored ones only.
    if (dibBits_ && !drawn_ && (bpp == 24 || bpp == 32) && dib_.biCompression == 0 && !(over && keepAlpha_) &&
        QRect(0, 0, width_, height_).contains(area)) {
        // The surface holds only what the DIB holds: write the DIB, and let
        // the surface be made again from it when something else is drawn.
        pixels_ = QImage();
        const qsizetype stride = DibStride(dib_.biWidth, bpp);
        const bool bottomUp = dib_.biHeight > 0;
        // In a bottom-up DIB the next picture row lies before this one in memory, hence the
        // negative stride. With 10 rows and area.y() = 2 the start is stored row 7, and the next
        // row down is stored row 6.
        uint8_t* top = dibBits_ + stride * (bottomUp ? height_ - 1 - area.y() : area.y());
        return PixelRows{top + qsizetype(bpp / 8) * area.x(), bottomUp ? -stride : stride,
                         bpp == 24 ? kRowsBgr24 : kRowsBgra32, over};
    }
    // Everything else is drawn on the surface and reaches the DIB when Commit is called.
    return Image::OpenRows(area, over);
}

// Gives a straight colour from wherever the newest pixels are. Premultiplied storage rounds, so a
// translucent pixel may differ slightly from the colour once set.
Status Bitmap::GetPixel(int x, int y, ARGB* out) const
{
    if (!out || x < 0 || y < 0 || x >= width_ || y >= height_) return status_ = InvalidParameter;
    if (!pixels_.isNull()) {
        *out = qUnpremultiply(pixels_.pixel(x, y));
        return status_ = Ok;
    }
    // Converts this one pixel from the DIB, which avoids making a surface for the whole picture
    // just to read it.
    const QImage px = Source(QRect(x, y, 1, 1));
    if (px.isNull()) return status_ = GenericError;
    *out = px.pixel(0, 0);
    return status_ = Ok;
}

// The pixel goes into the surface, premultiplied, and into DIBs of 16 bits or more, straight. As
// both then agree, drawn_ needn't be set. A first call makes the whole surface, which reads the
// DIB before it is changed.
Status Bitmap::SetPixel(int x, int y, ARGB c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return status_ = InvalidParameter;
    QImage* s = Surface();
    if (!s) return status_ = OutOfMemory;
    s->setPixel(x, y, qPremultiply(c));
    if (dibBits_ && dib_.biBitCount >= 16) StorePixel(x, y, c);
    return status_ = Ok;
}

// Returns null unless the rectangle lies wholly inside the picture; Source alone would quietly
// clip it. The copy belongs to the caller and doesn't share the DIB. status_ isn't set by the
// tests here.
Bitmap* Bitmap::Clone(const Rect& r, PixelFormat format) const
{
    QImage src = Source(QRect(r.X, r.Y, r.Width, r.Height));
    if (src.isNull() || r.X < 0 || r.Y < 0 || r.X + r.Width > width_ || r.Y + r.Height > height_)
        return nullptr;
    // For a format without alpha the straight colours are kept and made opaque. The pixels are
    // stored in 32 bits whatever the format; format_ only records what was asked for.
    if (!HasAlphaFormat(format))
        for (int y = 0; y < src.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(src.scanLine(y));
            for (int x = 0; x < src.width(); ++x) row[x] |= 0xFF000000u;
        }
    auto* b = new Bitmap(src);
    b->format_ = format;
    return b;
}

// Only the vertical flip is carried out, and other turns are refused without touching the pixels.
// The surface has to be made before dibBits_ is dropped, because it is filled from the DIB. The
// caller's DIB keeps its old rows, and Commit no longer writes to it.
Status Bitmap::RotateFlip(RotateFlipType type)
{
    if (type == RotateNoneFlipNone) return status_ = Ok;
    if (type != RotateNoneFlipY) return status_ = NotImplemented;
    QImage* s = Surface();
    if (!s) return status_ = OutOfMemory;
    *s = s->mirrored(false, true);
    dibBits_ = nullptr;  // the flipped pixels are the bitmap's own from now on
    return status_ = Ok;
}

Status Bitmap::Save(const QString& path, const QByteArray& format, int quality) const
{
    QImage img = Source(QRect(0, 0, width_, height_));
    if (img.isNull()) return status_ = InvalidParameter;
    // Formats without alpha go out as RGB32, so the writer sees no alpha channel to store.
    if (!HasAlphaFormat(format_)) img = img.convertToFormat(QImage::Format_RGB32);
    const QByteArray f = format.toLower();
    // TIFF goes through this program's own codec, not through Qt's writers.
    if (f == "tif" || f == "tiff")
        return status_ = WriteTiffImage(path, img, HasAlphaFormat(format_)) ? Ok : Win32Error;
    QImageWriter writer(path, format);
    // A negative quality leaves the writer's own default in place.
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.canWrite()) return status_ = UnknownImageFormat;
    return status_ = writer.write(img) ? Ok : Win32Error;
}

namespace smooth_pixels {

// Sets the switch for the whole process and returns the earlier setting, so a caller can put it
// back. Allowing the kernels doesn't force them: HasAvx2 still asks the processor. Where they
// aren't built in, the answer is false.
bool AllowAvx2Kernels(bool allow)
{
#ifdef KIV_AVX2_KERNELS
    return g_allowAvx2.exchange(allow);
#else
    (void)allow;
    return false;
#endif
}

}  // namespace smooth_pixels

}  // namespace Gdiplus
