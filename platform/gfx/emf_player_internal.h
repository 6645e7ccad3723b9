#pragma once
// The GDI record player of enhanced metafiles, shared by its two source
// files: the coordinate state, clipping and objects in emf_player.cpp, the
// drawing records in emf_player_draw.cpp.
//
// The player keeps the records' own coordinate state (map mode, window and
// viewport, world transform) and sets the context to the advanced graphics
// mode with a world transform of record transform x base, where base maps
// reference-device pixels onto the target's device pixels. Pen widths and
// font heights then scale with the picture. Clip regions are kept here in
// device pixels and always narrowed by the clip the context had at the start.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <QtGui/QPolygonF>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include "platform/gfx/device_context.h"
#include "platform/gfx/enh_metafile.h"

namespace emf_player {

// Logical coordinates beyond GDI's own 2^27 limit are refused, so no later
// sum or difference of two of them can overflow.
constexpr int32_t kMaxCoord = 1 << 27;
inline bool InRange(int64_t v) { return v >= -kMaxCoord && v <= kMaxCoord; }
inline bool InRange(const POINT& p) { return InRange(p.x) && InRange(p.y); }
inline bool InRange(int64_t x, int64_t y, int64_t w, int64_t h)
{
    return InRange(x) && InRange(y) && InRange(x + w) && InRange(y + h);
}
inline bool InRange(const RECT& r)
{
    return InRange(r.left) && InRange(r.top) && InRange(r.right) && InRange(r.bottom);
}

// A device or logical value from a double, bounded so that sums of two
// stay inside int (NaN gives 0).
inline int ToInt(double v)
{
    return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -536870912.0, 536870912.0))) : 0;
}

// One record with reads checked against its own size (offsets in bytes from
// the type field; sums are taken in 64 bits so no field can wrap them).
struct Rec {
    DWORD type = 0;
    uint32_t size = 0;
    const uint8_t* d = nullptr;

    bool Has(uint64_t off, uint64_t len) const { return off <= size && len <= size - off; }
    uint32_t U(uint32_t off) const { return EmfU32(d + off); }
    int32_t I(uint32_t off) const { return EmfI32(d + off); }
    float F(uint32_t off) const { return EmfF32(d + off); }
    POINT Pt(uint32_t off) const { return POINT{I(off), I(off + 4)}; }
    RECT Rc(uint32_t off) const { return RECT{I(off), I(off + 4), I(off + 8), I(off + 12)}; }
};

// A bitmap carried by a record, checked and copied out: a normalised
// BITMAPINFO (40-byte header, then masks or an RGB colour table) and the rows.
struct Dib {
    std::vector<uint32_t> info;  // 4-byte aligned storage of the BITMAPINFO
    std::vector<uint8_t> bits;
    int rows = 0;  // rows held in `bits`

    const BITMAPINFO* Bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    const BITMAPINFOHEADER& Header() const { return Bmi()->bmiHeader; }
    // Header, table and rows in one block (a packed DIB).
    std::vector<uint8_t> Packed() const;
};

class Player {
public:
    Player(CDC* dc, const EnhMetaFileObj& mf, const QTransform& base);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void Play(size_t first, size_t last);

private:
    struct Space {
        int mapMode = MM_TEXT;
        POINT windowOrg, viewportOrg;
        SIZE windowExt{1, 1}, viewportExt{1, 1};
        QTransform world;
        std::optional<QRegion> clip;  // the records' clip, device pixels
        std::optional<QRegion> meta;  // the records' meta region, device pixels
    };

    void Record(const Rec& r);
    static bool Draws(DWORD type);

    // coordinate state (emf_player.cpp)
    QTransform Page() const;
    void ApplyTransform();
    void SetMapMode(int mode);
    void FixedExtents(int mode, SIZE& window, SIZE& viewport) const;
    void SaveState();
    void RestoreState(int level);

    // clipping
    void ApplyClip();
    QRegion Whole() const;
    QRegion LogicalRect(const RECT& r) const;
    bool ReadRegion(const Rec& r, uint32_t off, uint32_t cb, QRegion& out) const;
    void ExtSelectClipRgn(const Rec& r);
    void ClipRect(const Rec& r, bool exclude);
    void OffsetClip(const Rec& r);
    void SelectClipPath(const Rec& r);
    void SetMetaRgn();
    void WidenPath();

    // objects
    HGDIOBJ Object(uint32_t index) const;
    void Put(uint32_t index, HGDIOBJ obj);
    void Delete(uint32_t index);
    void CreatePen(const Rec& r);
    void ExtCreatePen(const Rec& r);
    void CreateBrush(const Rec& r);
    void CreatePatternBrush(const Rec& r, bool mono);
    void CreateFont(const Rec& r);
    void CreatePalette(const Rec& r);
    void Select(const Rec& r);

    // drawing (emf_player_draw.cpp)
    void Poly(const Rec& r, bool small);
    void PolyPoly(const Rec& r, bool small);
    void PolyDraw(const Rec& r, bool small);
    void Box(const Rec& r);
    void ArcLike(const Rec& r);
    void Regions(const Rec& r);
    void FloodFill(const Rec& r);
    void Text(const Rec& r, uint32_t emrText, bool wide, uint32_t graphicsMode);
    bool BeginUpright(uint32_t graphicsMode, POINT ref, RECT* rect);
    bool GlyphsFit() const;
    void ExtTextOut(const Rec& r, bool wide);
    void PolyTextOut(const Rec& r, bool wide);
    void SmallTextOut(const Rec& r);
    QString Decode8(const uint8_t* s, uint32_t n, const int* dx, std::vector<int>& dxOut) const;
    void Blt(const Rec& r);
    void StretchDIBits(const Rec& r);
    void SetDIBitsToDevice(const Rec& r);
    void MaskBlt(const Rec& r);
    void PlgBlt(const Rec& r);
    void GradientFill(const Rec& r);

    // bitmaps in records
    bool ReadDib(const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, UINT usage,
                 Dib& out, int scans = -1) const;
    HBITMAP DibSection(const Dib& dib) const;
    bool BlitFits(const QPolygonF& logical) const;
    HBITMAP MonoBitmap(const Dib& dib) const;

    CDC* dc_;
    const EnhMetaFileObj& mf_;
    QTransform base_;                  // reference-device pixels to device pixels
    std::optional<QRegion> baseClip_;  // the context's clip at the start
    double pxPerMmX_ = 96 / 25.4;      // reference device
    double pxPerMmY_ = 96 / 25.4;
    Space st_;
    std::vector<Space> saved_;
    bool drawable_ = true;  // the current transform can be inverted
    std::vector<HGDIOBJ> objects_;
};

}  // namespace emf_player
