#pragma once
// Inside the EMF+ player: a bounds-checked reader over one record's data
// and the objects that records define (brushes, pens, paths, regions,
// images, fonts, string formats), decoded into Qt's terms.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QGradient>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

namespace Gdiplus {
class PathGradientBrush;
}

namespace emfplus {

// Reads little-endian fields from [data, data + size); a read past the end
// yields zero and marks the reader failed, so a record is decoded first and
// checked once (ok()) before it is used.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t left() const { return ok_ ? n_ - pos_ : 0; }
    // True when `count` elements of `size` bytes lie ahead (count from the file).
    bool Has(uint64_t count, uint64_t size) const { return ok_ && size != 0 && count <= (n_ - pos_) / size; }
    const uint8_t* Take(size_t bytes)
    {
        if (!ok_ || bytes > n_ - pos_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* at = p_ + pos_;
        pos_ += bytes;
        return at;
    }
    bool Skip(size_t bytes) { return Take(bytes) != nullptr || bytes == 0; }
    uint8_t U8()
    {
        const uint8_t* q = Take(1);
        return q ? q[0] : 0;
    }
    uint16_t U16()
    {
        const uint8_t* q = Take(2);
        return q ? uint16_t(q[0] | q[1] << 8) : 0;
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32()
    {
        const uint8_t* q = Take(4);
        return q ? uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24 : 0;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32();
    // A float that must be finite (NaN and infinity fail the reader).
    float Real();
    QColor Argb() { return QColor::fromRgba(U32()); }
    QTransform Matrix();
    QRectF RectF();
    // A reader over the next `bytes` bytes, which this one skips.
    Reader Sub(size_t bytes)
    {
        const uint8_t* q = Take(bytes);
        return q ? Reader(q, bytes) : Reader(nullptr, 0, false);
    }

private:
    Reader(const uint8_t* data, size_t size, bool ok) : p_(data), n_(size), ok_(ok) {}
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Graphics units.
enum Unit : uint32_t {
    kUnitWorld = 0,
    kUnitDisplay = 1,
    kUnitPixel = 2,
    kUnitPoint = 3,
    kUnitInch = 4,
    kUnitDocument = 5,
    kUnitMillimeter = 6
};
// Reference-device pixels per unit at a logical resolution; 0 for an unknown unit.
double PixelsPerUnit(uint32_t unit, double dpi);

// Points of a drawing record: 32-bit floats, 16-bit integers (compressed)
// or relative offsets; empty and the reader failed when they do not fit.
std::vector<QPointF> ReadPoints(Reader& r, uint32_t count, bool compressed, bool relative);
std::vector<QRectF> ReadRects(Reader& r, uint32_t count, bool compressed);

struct Brush {
    enum Kind { kSolid, kHatch, kTexture, kPathGradient, kLinearGradient } kind = kSolid;
    QColor color{Qt::black};  // solid
    int hatchStyle = 0;       // hatch
    QColor fore, back;
    QImage texture;        // texture, premultiplied
    uint32_t wrap = 0;     // texture and gradients
    QTransform transform;  // brush space -> world
    QRectF rect;           // linear gradient: colours run along x across it
    QGradientStops stops;
    std::shared_ptr<Gdiplus::PathGradientBrush> pathGradient;
};

struct Pen {
    float width = 1;
    uint32_t unit = kUnitWorld;
    int startCap = 0, endCap = 0;
    uint32_t join = 0;
    float miterLimit = 10;
    int lineStyle = 0;
    std::vector<qreal> dashes;  // pen widths, dash first
    float dashOffset = 0;
    int dashCap = 0;
    float transformScale = 1;  // the pen's own transform, as a change of width
    Brush brush;
};

struct Region {
    bool infinite = false;
    QPainterPath path;  // world coordinates; empty when nothing
};

struct Image {
    QImage bitmap;        // when not a metafile
    QByteArray metafile;  // an embedded EMF (EMF+ or plain)
    QRectF bounds;        // source space: pixels of a bitmap, frame pixels of a metafile
};

struct Font {
    float emSize = 12;
    uint32_t unit = kUnitPoint;
    int32_t style = 0;  // 1 bold, 2 italic, 4 underline, 8 strikeout
    QString family;
};

struct StringFormat {
    uint32_t flags = 0;
    uint32_t align = 0;  // 0 near, 1 centre, 2 far
    uint32_t lineAlign = 0;
    // Space before and after the text, in ems; a drawing with no format
    // object gets the default's sixth of an em.
    float leadingMargin = 1.0f / 6, trailingMargin = 1.0f / 6;
};

// ImageAttributes and custom line caps are recognised but not kept.
struct Ignored {};

using Object =
    std::variant<std::monostate, Brush, Pen, QPainterPath, Region, Image, Font, StringFormat, Ignored>;

constexpr uint32_t kObjectBrush = 1, kObjectPen = 2, kObjectPath = 3, kObjectRegion = 4, kObjectImage = 5,
                   kObjectFont = 6, kObjectStringFormat = 7, kObjectImageAttributes = 8,
                   kObjectCustomLineCap = 9;

// An object from its serialised form; nullopt when damaged.
std::optional<Object> ParseObject(uint32_t type, Reader r);
std::optional<Brush> ParseBrush(Reader& r);
std::optional<QPainterPath> ParsePath(Reader& r);

// Largest bitmap the player decodes, in pixels.
constexpr int64_t kMaxImagePixels = int64_t(1) << 25;
constexpr int kMaxImageSide = 32768;
// Most boundary points of a path gradient.
constexpr size_t kMaxGradientBoundary = 4096;

}  // namespace emfplus
