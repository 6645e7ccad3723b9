#pragma once
// The in-memory style records of the drawing parameters: pens (`ArcPen`),
// polygon brushes (`PolBrush`) and point patterns (`PntPat`, also the record
// of arc arrows and text boxes). They live in the utility layer because the
// GDI+ drawing object reads them; the tables that hold them, their binary
// and XML forms belong to the engine.
//
// Every record is a plain structure of fixed-width fields, zero when
// default-constructed. Pattern data (a packed DIB or a vector-symbol block)
// is held by `StyleBlob`, whose copies never alias a writable buffer, so a
// record copied by value owns its data as the tables require.

#include <cstdint>
#include <cstring>
#include <utility>

#include <QByteArray>
#include <QString>

#include "platform/core/value_types.h"

// Scale range in which a pen, brush or pattern is shown. 12 bytes in files.
struct ScaleDispControl {
    int32_t Ctrl = 0;        // bit 0 on, bit 1 strict; 0: shown at every scale
    float MinDenomi = 0.0f;  // scale denominators; 0 or less: no bound
    float MaxDenomi = 0.0f;
};

// Owned pattern data of a style record. Three states: none, pending (a file
// record said data follows; the reader must replace or clear it) and data.
// The bytes are implicitly shared and copied on write, so copying a record
// is cheap and each copy behaves as its own duplicate.
class StyleBlob {
public:
    StyleBlob() = default;
    explicit StyleBlob(QByteArray bytes) : bytes_(std::move(bytes)) {}
    static StyleBlob FromData(const void* data, int64_t size)
    {
        if (data == nullptr || size <= 0) return StyleBlob();
        return StyleBlob(QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    }
    // The "has data" marker of a file record, before the data is read.
    static StyleBlob Pending()
    {
        StyleBlob b;
        b.pending_ = true;
        return b;
    }

    // Set: holds data or is pending (the reference field is non-null).
    bool IsSet() const { return pending_ || !bytes_.isEmpty(); }
    bool IsPending() const { return pending_ && bytes_.isEmpty(); }
    bool HasData() const { return !bytes_.isEmpty(); }
    explicit operator bool() const { return IsSet(); }

    const QByteArray& Bytes() const { return bytes_; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(bytes_.constData()); }
    int64_t Size() const { return bytes_.size(); }

    // First little-endian int32 of the data: 40 for a packed DIB (the size of
    // its BITMAPINFOHEADER), 56 for a vector-symbol block; 0 without data.
    int32_t HeadSize() const
    {
        if (bytes_.size() < 4) return 0;
        const auto* p = Data();
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24);
    }
    bool IsDib() const { return HeadSize() == 40; }
    bool IsSymbol() const { return HeadSize() == 56; }

    void Set(QByteArray bytes)
    {
        bytes_ = std::move(bytes);
        pending_ = false;
    }
    void Clear()
    {
        bytes_.clear();
        pending_ = false;
    }

    friend bool operator==(const StyleBlob& a, const StyleBlob& b)
    {
        return a.pending_ == b.pending_ && a.bytes_ == b.bytes_;
    }

private:
    QByteArray bytes_;
    bool pending_ = false;
};

// Room of a record caption: at most 261 UTF-16 units and the NUL.
constexpr int kStyleCaptionUnits = 262;
constexpr int kStyleDashMax = 12;
constexpr int kStyleExtensionBytes = 128;

// Caption helpers shared by the three records.
QString StyleCaptionText(const char16_t (&caption)[kStyleCaptionUnits]);
// Cuts to 261 units (never splitting a surrogate pair) and terminates.
void StyleCaptionSet(char16_t (&caption)[kStyleCaptionUnits], const QString& text);

// Pen (line style).
struct ArcPen {
    char16_t Caption[kStyleCaptionUnits] = {};
    int32_t Range0 = 0;  // style IDs served, inclusive
    int32_t Range1 = 0;
    // Pen style word: bits 0-3 line style (0 SOLID, 1 DASH, 2 DOT, 3 DASHDOT,
    // 4 DASHDOTDOT, 5 NULL, 6 AURORA, 7 USERSTYLE); bits 8-11 end cap (0x000
    // round, 0x100 square, 0x200 flat); bits 12-15 join (0x0000 round, 0x1000
    // bevel, 0x2000 miter); bit 16 geometric.
    int32_t Style = 0;
    // Brush of a geometric pen: 0 SOLID, 1 BITMAP, 2 BDIAGONAL, 3 CROSS,
    // 4 DIAGCROSS, 5 FDIAGONAL, 6 HORIZONTAL, 7 VERTICAL.
    int32_t Pattern = 0;
    COLORREF Color = 0;     // top byte an optional alpha
    float Width = 0.0f;     // millimetres; 0 or less: thinnest line
    uint8_t DashCount = 0;  // used DashStyle values, 0..12
    uint8_t GdiplusFlag = 0;
    uint8_t AuroraFlag = 0;
    uint8_t Alpha = 0;                    // 0 and 255: opaque
    float DashStyle[kStyleDashMax] = {};  // millimetres, dash first, alternating
    int32_t Line2D = 0;
    StyleBlob BitmapPattern;  // packed DIB of a BITMAP pen
    ::ScaleDispControl ScaleDispControl;
    StyleBlob Symbol;        // vector-symbol block repeated along the line
    int32_t SymbolSize = 0;  // bytes of Symbol
    float Factor = 0.0f;     // size factor of the symbol pattern
    // Symbol options: bits 0-3 end cap (0 ROUND, 1 SQUARE, 2 FLAT); bits 4-7
    // join (0x00 ROUND, 0x10 BEVEL, 0x20 MITER); bits 8-11 fit (0x100
    // SEGMENT, 0x200 POLYLINE); 0x10000000 while a symbol is present.
    int32_t VpatPen = 0;
    uint8_t FixSize = 0;
    uint8_t WidthCtrl = 0;
    uint8_t Gamma = 0;
    uint8_t Alpha2 = 0;       // opacity of Color2
    COLORREF Color2 = 0;      // end colour of the AURORA shading
    uint8_t ArcPenFlags = 0;  // pen options; bit 0: dash-length rule
    uint8_t Order = 0;        // stroke order: pens of one ID drawn ascending
    uint8_t Spare2 = 0;       // stored and copied only
    uint8_t ModeFlag = 0;     // styled-line surface uses its record mode 3
    float SpareValue = 0.0f;  // stored and copied; the renderer may set it
    uint8_t Extension[kStyleExtensionBytes] = {};

    QString CaptionText() const { return StyleCaptionText(Caption); }
    void SetCaption(const QString& text) { StyleCaptionSet(Caption, text); }
};

// Polygon brush (area style).
struct PolBrush {
    char16_t Caption[kStyleCaptionUnits] = {};
    int32_t Range0 = 0;
    int32_t Range1 = 0;
    COLORREF Color = 0;    // fill colour, start colour of gradients
    COLORREF ColorTP = 0;  // background of TRANSPARENT, end colour of gradients
    // 0 SOLID, 1 BITMAP, 2-7 the six GDI hatches, 8 HOLLOW, 9 SYMBOL,
    // 10-62 an extended hatch number, 63 AURORA.
    uint8_t Pattern = 0;
    uint8_t ModeFlag = 0;        // same role as the pen's
    uint8_t Spare1 = 0;          // stored and copied only
    uint8_t SpareNotStored = 0;  // files do not keep it
    // 0 NONE, 1 TRANSPARENT, 2 PATHGRADIENT, 3 PATHGRADIENT_EC,
    // 4 PATHGRADIENT_SURF, 5 PATHGRADIENT_SURF_EC, 10-17 LINEARGRADIENT_0 ..
    // _315 (angle (Mode - 10) x 45 degrees).
    uint8_t Mode = 0;
    uint8_t Alpha2 = 0;       // opacity of ColorTP
    uint8_t Gamma = 0;        // 0: no gamma correction
    uint8_t GdiplusFlag = 0;  // bit 1: no smoothing for the AURORA fill
    int32_t ExBrush = 0;
    int32_t PatternSize = 0;  // bytes of PatternData
    float Factor = 0.0f;      // tile scale of a SYMBOL pattern (0 means 1)
    uint8_t SizeFix = 0;
    uint8_t Alpha = 0;  // opacity of Color
    uint8_t AuroraFlag = 0;
    uint8_t Spare2 = 0;  // stored and copied only
    float AuroraWidth = 0.0f;
    StyleBlob PatternData;  // packed DIB (BITMAP) or vector symbol (SYMBOL)
    ::ScaleDispControl ScaleDispControl;
    uint8_t Extension[kStyleExtensionBytes] = {};

    QString CaptionText() const { return StyleCaptionText(Caption); }
    void SetCaption(const QString& text) { StyleCaptionSet(Caption, text); }
};

// Anchor point of a point pattern, placed on the drawing position.
struct PntPatSpot {
    double x = 0.0;
    double y = 0.0;
};

// Point pattern (point symbol, arc arrow or text box).
struct PntPat {
    char16_t Caption[kStyleCaptionUnits] = {};
    int32_t Range0 = 0;
    int32_t Range1 = 0;
    int32_t tpMode = 0;  // 1: ColorTP is the transparent colour of a bitmap
    COLORREF ColorTP = 0;
    PntPatSpot Spot;
    float Factor2 = 0.0f;  // vertical size factor of a vector pattern, used when > 0
    uint8_t Order = 0;     // third sort key of the table
    uint8_t Spare1 = 0;    // stored and copied only
    uint8_t Spare2 = 0;
    uint8_t SpareNotStored = 0;  // copied, not kept in the binary file
    float Factor = 0.0f;         // size factor
    int32_t PatternSize = 0;     // bytes of PatternData
    int32_t ExPat = 0;
    uint8_t Alpha = 0;  // 0: opaque
    uint8_t GdiplusFlag = 0;
    uint8_t Options = 0;       // bit 0: a caller's colour may replace the pattern's
    uint8_t RotationMode = 0;  // 1 follows the view's rotation, 2 none
    StyleBlob PatternData;     // packed DIB or vector-symbol block
    ::ScaleDispControl ScaleDispControl;
    uint8_t Extension[kStyleExtensionBytes] = {};

    // Spot at (0, 0) and, as in every new table entry, all else 0.
    PntPat() = default;

    QString CaptionText() const { return StyleCaptionText(Caption); }
    void SetCaption(const QString& text) { StyleCaptionSet(Caption, text); }
};
