// Pixel words and their fetches from DIB rows, shared by the samplers that
// draw pictures straight onto device rows (axis-aligned and turned).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QtGui/QImage>

#include "platform/gfx/dib_image.h"
#include "platform/gfx/smooth_graphics.h"

namespace Gdiplus::smooth_pixels {

// Pixels travel as words B | G << 8 | R << 16 | A << 24 (the bytes of a
// B G R A row, a QRgb's value); the filters work on the four bytes spread
// to 16-bit lanes of one 64-bit word, so that one multiply weighs them all.
static_assert(std::endian::native == std::endian::little, "pixel words are read as little-endian bytes");

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t Spread(uint32_t v)
{
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// Lanes back to a word; each lane holds at most 255.
inline uint32_t Pack(uint64_t x)
{
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    return uint32_t(x | (x >> 16));
}

// Where a source pixel's word comes from (`at` counts bytes in a row, or
// pixels for colour tables); Wide gives it spread.
template <typename Self>
struct Spreads {
    uint64_t Wide(const uint8_t* row, int32_t at) const
    {
        return Spread(static_cast<const Self&>(*this)(row, at));
    }
};
// Three bytes, opaque; four are read at once where the row holds a fourth.
// Spread, the bytes go to their lanes one by one.
constexpr uint64_t kOpaqueLane = uint64_t(255) << 48;
inline uint64_t WideBytes(const uint8_t* p) { return p[0] | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 32; }
// Pictures read in place (`Bytes` gives a pixel's B G R bytes, and the
// alpha `kAlpha` says: 0 opaque, 1 the fourth byte, 2 opaque but clear
// where `Clear`) are averaged channel by channel; colour tables and
// premultiplied words spread.
struct Direct24 {
    static constexpr int kAlpha = 0;
    const uint8_t* Bytes(const uint8_t* row, int32_t at) const { return row + at; }
    int32_t whole;  // offsets below this have a byte after the pixel in its row
    uint32_t operator()(const uint8_t* row, int32_t at) const
    {
        const uint32_t v = at < whole ? Load32(row + at) : Load32(row + at - 1) >> 8;
        return v | 0xFF000000u;
    }
    uint64_t Wide(const uint8_t* row, int32_t at) const { return WideBytes(row + at) | kOpaqueLane; }
};
// Three colour bytes (of three or four) with one colour clear (the word 0:
// premultiplied clear).
struct Keyed24 {
    static constexpr int kAlpha = 2;
    int32_t whole;
    uint32_t key;  // 0x00RRGGBB
    const uint8_t* Bytes(const uint8_t* row, int32_t at) const { return row + at; }
    uint32_t operator()(const uint8_t* row, int32_t at) const
    {
        const uint32_t v = (at < whole ? Load32(row + at) : Load32(row + at - 1) >> 8) & 0xFFFFFFu;
        return v == key ? 0u : v | 0xFF000000u;
    }
    uint64_t Wide(const uint8_t* row, int32_t at) const
    {
        const uint8_t* p = row + at;
        return Clear(p) ? 0u : WideBytes(p) | kOpaqueLane;
    }
    // Byte by byte: most pixels differ in the first.
    bool Clear(const uint8_t* p) const
    {
        return p[0] == uint8_t(key) && p[1] == uint8_t(key >> 8) && p[2] == uint8_t(key >> 16);
    }
};
// Four bytes: the fourth unused (opaque), or straight alpha kept.
template <bool Alpha>
struct Direct32 : Spreads<Direct32<Alpha>> {
    static constexpr int kAlpha = Alpha ? 1 : 0;
    const uint8_t* Bytes(const uint8_t* row, int32_t at) const { return row + at; }
    uint32_t operator()(const uint8_t* row, int32_t at) const
    {
        return Alpha ? Load32(row + at) : Load32(row + at) | 0xFF000000u;
    }
};
// Four bytes of straight alpha with one opaque colour clear, premultiplied
// as the painter filters them.
struct Keyed32 {
    uint32_t key;  // 0xFFRRGGBB
    // qPremultiply on the spread colour lanes, one multiply for the three.
    uint64_t Wide(const uint8_t* row, int32_t at) const
    {
        const uint32_t v = Load32(row + at);
        if (v == key) return 0;
        const uint64_t a = v >> 24;
        if (a == 255) return Spread(v);  // opaque: premultiplied as it is
        uint64_t x = Spread(v & 0xFFFFFFu) * a;
        x = ((x + ((x >> 8) & 0x000000FF00FF00FFull) + 0x0000008000800080ull) >> 8) & 0x000000FF00FF00FFull;
        return x | a << 48;
    }
    uint32_t operator()(const uint8_t* row, int32_t at) const { return Pack(Wide(row, at)); }
};
// An index into 256 words (and the same spread).
template <int Bits>
struct Indexed {
    const uint32_t* words;
    const uint64_t* wide;
    static uint32_t IndexAt(const uint8_t* row, int32_t at)
    {
        if constexpr (Bits == 8)
            return row[at];
        else if constexpr (Bits == 4)
            return (row[at >> 1] >> (at & 1 ? 0 : 4)) & 0x0F;
        else
            return (row[at >> 3] >> (7 - (at & 7))) & 1;
    }
    uint32_t operator()(const uint8_t* row, int32_t at) const { return words[IndexAt(row, at)]; }
    uint64_t Wide(const uint8_t* row, int32_t at) const { return wide[IndexAt(row, at)]; }
};

template <typename Fetch>
concept HasBytes = requires(const Fetch& f, const uint8_t* row)
{
    f.Bytes(row, 0);
};

// x * a / 255 on each byte, rounded as Qt's own source-over.
inline uint32_t ByteMul(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xFF00FFu) * a;
    t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = (x + ((x >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
    return x | t;
}

constexpr int BytesOf(int form) { return form == Image::kRowsBgr24 ? 3 : 4; }

// One word into a row; with Over a premultiplied word drawn over what the
// row holds (stored DIB pixels are opaque). Three-byte rows take four bytes
// at once but for the last pixel (`last`), the fourth rewritten next.
template <int Form, bool Over>
inline void Put(uint8_t* row, int x, uint32_t v, bool last)
{
    if constexpr (Over) {
        const uint32_t a = v >> 24;
        if (a == 0) return;
        if (a != 255) {
            uint32_t d;
            if constexpr (Form == Image::kRowsArgb32)
                d = Load32(row + 4 * qsizetype(x));
            else if constexpr (Form == Image::kRowsBgr24)
                d = 0xFF000000u | uint32_t(row[3 * qsizetype(x) + 2]) << 16 |
                    uint32_t(row[3 * qsizetype(x) + 1]) << 8 | row[3 * qsizetype(x)];
            else
                d = 0xFF000000u | Load32(row + 4 * qsizetype(x));
            v += ByteMul(d, 255 - a);
        }
    }
    if constexpr (Form == Image::kRowsBgr24) {
        // Drawn over, the next pixel may be left as it is.
        uint8_t* d = row + 3 * qsizetype(x);
        if (!Over && !last)
            std::memcpy(d, &v, 4);
        else
            d[0] = uint8_t(v), d[1] = uint8_t(v >> 8), d[2] = uint8_t(v >> 16);
    } else {
        std::memcpy(row + 4 * qsizetype(x), &v, 4);
    }
}

#ifdef __SSE2__
// Several pixels a register: a fetch's words side by side as it gives them
// (`Raw` as stored, `Finish` its alpha and clear colour), then spread to
// 16-bit lanes, two pixels a register (premultiplied where the fetch
// premultiplies). Each step is exact, so that the words are the scalar
// fetches' own.
inline uint32_t Raw(const Direct24& f, const uint8_t* row, int32_t at)
{
    return at < f.whole ? Load32(row + at) : Load32(row + at - 1) >> 8;
}
inline uint32_t Raw(const Keyed24& f, const uint8_t* row, int32_t at)
{
    return at < f.whole ? Load32(row + at) : Load32(row + at - 1) >> 8;
}
template <bool Alpha>
inline uint32_t Raw(const Direct32<Alpha>&, const uint8_t* row, int32_t at)
{
    return Load32(row + at);
}
inline uint32_t Raw(const Keyed32&, const uint8_t* row, int32_t at) { return Load32(row + at); }
template <int Bits>
inline uint32_t Raw(const Indexed<Bits>& f, const uint8_t* row, int32_t at)
{
    return f(row, at);
}

inline __m128i OpaqueWords(__m128i v) { return _mm_or_si128(v, _mm_set1_epi32(int(0xFF000000u))); }
inline __m128i Finish(const Direct24&, __m128i v) { return OpaqueWords(v); }
inline __m128i Finish(const Keyed24& f, __m128i v)
{
    v = _mm_and_si128(v, _mm_set1_epi32(0xFFFFFF));
    const __m128i clear = _mm_cmpeq_epi32(v, _mm_set1_epi32(int(f.key)));
    return _mm_andnot_si128(clear, OpaqueWords(v));
}
template <bool Alpha>
inline __m128i Finish(const Direct32<Alpha>&, __m128i v)
{
    return Alpha ? v : OpaqueWords(v);
}
inline __m128i Finish(const Keyed32& f, __m128i v)
{
    return _mm_andnot_si128(_mm_cmpeq_epi32(v, _mm_set1_epi32(int(f.key))), v);
}
template <int Bits>
inline __m128i Finish(const Indexed<Bits>&, __m128i v)
{
    return v;
}

// Four words of one row, or two of each of two rows.
template <typename Fetch>
inline __m128i Words4(const Fetch& f, const uint8_t* r0, int32_t a0, int32_t a1, const uint8_t* r1,
                      int32_t a2, int32_t a3)
{
    return Finish(
        f, _mm_set_epi32(int(Raw(f, r1, a3)), int(Raw(f, r1, a2)), int(Raw(f, r0, a1)), int(Raw(f, r0, a0))));
}
template <typename Fetch>
inline __m128i Words2(const Fetch& f, const uint8_t* row, int32_t a0, int32_t a1)
{
    return Finish(f, _mm_set_epi32(0, 0, int(Raw(f, row, a1)), int(Raw(f, row, a0))));
}

// Each pixel's alpha in its four lanes.
inline __m128i AlphaLanes(__m128i x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF); }
// x * m / 255 on each lane (x * m at most 255 * 255), rounded as ByteMul.
inline __m128i LaneMul(__m128i x, __m128i m)
{
    const __m128i t = _mm_mullo_epi16(x, m);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}
// The colour lanes weighed by alpha, the alpha lane by 255 (itself).
inline __m128i Premultiply(__m128i x)
{
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i whole = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    return LaneMul(x, _mm_or_si128(_mm_and_si128(AlphaLanes(x), colour), whole));
}
template <typename Fetch>
inline __m128i LanesLo(const Fetch&, __m128i v)
{
    const __m128i x = _mm_unpacklo_epi8(v, _mm_setzero_si128());
    if constexpr (std::is_same_v<Fetch, Keyed32>) return Premultiply(x);
    return x;
}
template <typename Fetch>
inline __m128i LanesHi(const Fetch&, __m128i v)
{
    const __m128i x = _mm_unpackhi_epi8(v, _mm_setzero_si128());
    if constexpr (std::is_same_v<Fetch, Keyed32>) return Premultiply(x);
    return x;
}

// Two pixels' lanes ([x0 | x1]), or four in two registers ([x0 | x1] and
// [x2 | x3]); colour tables load their entries spread.
template <typename Fetch>
inline void Lanes4(const Fetch& f, const uint8_t* r0, int32_t a0, int32_t a1, const uint8_t* r1, int32_t a2,
                   int32_t a3, __m128i& lo, __m128i& hi)
{
    const __m128i v = Words4(f, r0, a0, a1, r1, a2, a3);
    lo = LanesLo(f, v), hi = LanesHi(f, v);
}
template <typename Fetch>
inline __m128i Lanes2(const Fetch& f, const uint8_t* row, int32_t a0, int32_t a1)
{
    return LanesLo(f, Words2(f, row, a0, a1));
}
template <int Bits>
inline __m128i Lanes2(const Indexed<Bits>& f, const uint8_t* r0, int32_t a0, const uint8_t* r1, int32_t a1)
{
    const __m128d first = _mm_load_sd(reinterpret_cast<const double*>(f.wide + f.IndexAt(r0, a0)));
    return _mm_castpd_si128(_mm_loadh_pd(first, reinterpret_cast<const double*>(f.wide + f.IndexAt(r1, a1))));
}
template <int Bits>
inline __m128i Lanes2(const Indexed<Bits>& f, const uint8_t* row, int32_t a0, int32_t a1)
{
    return Lanes2(f, row, a0, row, a1);
}
template <int Bits>
inline void Lanes4(const Indexed<Bits>& f, const uint8_t* r0, int32_t a0, int32_t a1, const uint8_t* r1,
                   int32_t a2, int32_t a3, __m128i& lo, __m128i& hi)
{
    lo = Lanes2(f, r0, a0, r0, a1), hi = Lanes2(f, r1, a2, r1, a3);
}

// Two words (the low half of `v`) into a row at x and x + 1, as Put puts
// each; `end`: x + 1 is the last pixel. Drawn over, every pixel is
// written: clear ones (premultiplied, so all lanes 0) give back what the
// row held, and the unused fourth byte of B G R A rows is left as stored.
// Three-byte rows take four bytes for x, rewritten by x + 1.
// `Mixed`: pixels of any alpha are common, and all are blended alike.
template <int Form, bool Over, bool Mixed = false>
inline void PutPair(uint8_t* row, int x, __m128i v, bool end)
{
    // Clear pixels leave the row as it is, opaque ones replace it.
    if constexpr (Over && !Mixed) {
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & 0x88) == 0x88) return;
    }
    if (Over && (Mixed || (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) & 0x88) != 0x88)) {
        const __m128i zero = _mm_setzero_si128();
        __m128i held;
        if constexpr (Form == Image::kRowsBgr24) {
            const uint8_t* p = row + 3 * qsizetype(x);
            const uint32_t second = end ? uint32_t(p[3] | p[4] << 8 | p[5] << 16) : Load32(p + 3);
            held = _mm_set_epi32(0, 0, int(second), int(Load32(p)));
        } else {
            held = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * qsizetype(x)));
        }
        const __m128i under = Form == Image::kRowsArgb32 ? held : OpaqueWords(held);
        const __m128i s = _mm_unpacklo_epi8(v, zero);
        const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), AlphaLanes(s));
        const __m128i blended = _mm_add_epi16(s, LaneMul(_mm_unpacklo_epi8(under, zero), rest));
        if constexpr (Form == Image::kRowsBgra32) {
            // Clear pixels keep their fourth byte.
            const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(v, 24), zero);
            v = _mm_or_si128(_mm_and_si128(clear, held),
                             _mm_andnot_si128(clear, _mm_packus_epi16(blended, zero)));
        } else {
            v = _mm_packus_epi16(blended, zero);
        }
    }
    if constexpr (Form == Image::kRowsBgr24) {
        uint8_t* d = row + 3 * qsizetype(x);
        const uint32_t first = uint32_t(_mm_cvtsi128_si32(v)),
                       second = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
        std::memcpy(d, &first, 4);
        // Drawn over, the pixel after is read before it is written.
        if (Over || end)
            d[3] = uint8_t(second), d[4] = uint8_t(second >> 8), d[5] = uint8_t(second >> 16);
        else
            std::memcpy(d + 3, &second, 4);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 4 * qsizetype(x)), v);
    }
}
#endif

// A line of words into a row.
template <int Form, bool Over, bool Mixed = false>
inline void PutLine(uint8_t* row, const uint32_t* line, int w)
{
    int x = 0;
#ifdef __SSE2__
    for (; x + 1 < w; x += 2)
        PutPair<Form, Over, Mixed>(row, x, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + x)),
                                   x + 2 == w);
#endif
    for (; x < w; ++x) Put<Form, Over>(row, x, line[x], x == w - 1);
}

// Whether the 256-bit kernels may run where the processor has them (they
// give the same bytes as the others; tests check that by turning them
// off). Returns the previous setting.
bool AllowAvx2Kernels(bool allow);

}  // namespace Gdiplus::smooth_pixels

namespace Gdiplus {

template <typename Visit>
bool Bitmap::VisitFetch(const ImageAttributes* colours, Visit&& visit) const
{
    using namespace smooth_pixels;
    const int bpp = dib_.biBitCount;
    const bool indexed = (bpp == 1 || bpp == 4 || bpp == 8) && table_;
    const bool alpha = bpp == 32 && keepAlpha_;
    if (!dibBits_ || !pixels_.isNull() || (bpp != 24 && bpp != 32 && !indexed) || dib_.biCompression != 0)
        return false;
    // Other pictures than colour tables take one opaque colour made clear
    // (with alpha, a whole opaque pixel compared, the rest premultiplied).
    uint32_t key = 0;
    float scale = 1.0f;
    if (colours && !indexed && !colours->ClearsOneColour(&key, &scale)) return false;
    // Pictures that cannot leave pixels clear are never drawn over.
    auto either = [&](auto at) {
        if (colours)
            visit(at, std::true_type{});
        else
            visit(at, std::false_type{});
    };
    const int32_t whole = int32_t(DibStride(dib_.biWidth, bpp) - 3);
    if (indexed) {
        // Every index has an entry: those past the table's own are black.
        // Recolouring is done on the entries as it would be on each pixel,
        // then premultiplied as the painter would.
        QImage entries(256, 1, QImage::Format_ARGB32);
        if (entries.isNull()) return false;
        auto* e = reinterpret_cast<QRgb*>(entries.scanLine(0));
        const int used = DibColorCount(dib_);
        for (int i = 0; i < 256; ++i)
            e[i] = i < used ? qRgb(table_[i].rgbRed, table_[i].rgbGreen, table_[i].rgbBlue) : qRgb(0, 0, 0);
        if (colours) {
            colours->Apply(entries);
            e = reinterpret_cast<QRgb*>(entries.scanLine(0));
            for (int i = 0; i < 256; ++i) e[i] = qPremultiply(e[i]);
        }
        uint32_t words[256];
        uint64_t wide[256];
        for (int i = 0; i < 256; ++i) words[i] = e[i], wide[i] = Spread(e[i]);
        if (bpp == 8)
            either(Indexed<8>{words, wide});
        else if (bpp == 4)
            either(Indexed<4>{words, wide});
        else
            either(Indexed<1>{words, wide});
    } else if (key && alpha) {
        either(Keyed32{key | 0xFF000000u});
    } else if (key) {
        either(Keyed24{whole, key & 0xFFFFFFu});
    } else if (bpp == 24) {
        visit(Direct24{whole}, std::false_type{});
    } else if (alpha) {
        visit(Direct32<true>{}, std::false_type{});
    } else {
        visit(Direct32<false>{}, std::false_type{});
    }
    return true;
}

}  // namespace Gdiplus
