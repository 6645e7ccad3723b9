// Keyed copies of bitmaps, tiled drawing of large bitmaps, the dialog face
// fill and sideways-shifted polylines.

#include <algorithm>
#include <cstdlib>

#include "util/core/zu_sys.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_offset.h"

namespace ZuDib {

namespace {

// Longest side, in destination units, that is drawn in one piece; 2048 still fits one tile, 2049
// needs two.
constexpr int kTileSide = 2048;

// A memory context with a bitmap selected, put back on destruction.
class SelectedBitmap {
public:
    SelectedBitmap(const CDC* ref, HBITMAP bmp)
    {
        dc_.CreateCompatibleDC(ref);
        old_ = dc_.SelectObject(bmp);
    }
    // The old bitmap goes back while dc_ still exists, because members are destroyed after this
    // body. The caller may then delete its bitmap or select it elsewhere.
    ~SelectedBitmap() { dc_.SelectObject(old_); }
    SelectedBitmap(const SelectedBitmap&) = delete;
    SelectedBitmap& operator=(const SelectedBitmap&) = delete;
    bool ok() const { return old_ != nullptr; }
    CDC* dc() { return &dc_; }

private:
    CDC dc_;
    HBITMAP old_ = nullptr;
};

}  // namespace

// Draws a bitmap with its key colour left out, or as a plain copy when the decoded key is off.
// Returns 1 when the device accepted the call, else 0.
int KeyedBlt(CDC* dc, HBITMAP bitmap, int x, int y, int width, int height, uint32_t key)
{
    if (!dc || !bitmap) return 0;
    SelectedBitmap mem(nullptr, bitmap);
    if (!mem.ok()) return 0;
    const KeyWord k = DecodeKey(key);
    if (!k.on) return dc->BitBlt(x, y, width, height, mem.dc(), 0, 0, SRCCOPY) > 0 ? 1 : 0;
    BITMAP bm;
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return 0;
    POINT size{bm.bmWidth, bm.bmHeight};
    mem.dc()->DPtoLP(&size, 1);
    // With a key, a width or height of 0 stands for the bitmap's own size, converted to logical
    // units of the memory context.
    if (width == 0) width = size.x;
    if (height == 0) height = size.y;
    // Key pixels are left out, the rest copied 1:1 from (0, 0).
    return dc->TransparentBlt(x, y, width, height, mem.dc(), 0, 0, width, height, k.colour) ? 1 : 0;
}

// Cuts destination and source into the same grid, whose counts come from the destination alone. A
// width of 5000 gives 4999 / 2048 + 1 = 3 columns of 1666, 1666 and 1668; a source width of 1000
// is cut into 333, 333 and 334 beside them.
std::vector<Tile> PlanTiles(int width, int height, int sourceWidth, int sourceHeight)
{
    const int nx = (width - 1) / kTileSide + 1;
    const int ny = (height - 1) / kTileSide + 1;
    std::vector<Tile> tiles;
    if (nx < 1 || ny < 1) return tiles;
    const int tw = width / nx, th = height / ny;
    const int stw = sourceWidth / nx, sth = sourceHeight / ny;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            Tile t;
            t.dx = i * tw;
            t.dy = j * th;
            // The last column and row take what the integer divisions left over, so the tiles
            // cover the full size without gaps.
            t.dw = i == nx - 1 ? width - (nx - 1) * tw : tw;
            t.dh = j == ny - 1 ? height - (ny - 1) * th : th;
            t.sx = i * stw;
            t.sy = j * sth;
            t.sw = i == nx - 1 ? sourceWidth - (nx - 1) * stw : stw;
            t.sh = j == ny - 1 ? sourceHeight - (ny - 1) * sth : sth;
            tiles.push_back(t);
        }
    }
    return tiles;
}

// Draws a large bitmap as separate keyed pieces. Width and height only decide how many pieces
// there are: each is drawn at its source offset and source size, so nothing is scaled here.
int DrawBitmapTiled(CDC* dc, HBITMAP bitmap, int x, int y, int width, int height, uint32_t key)
{
    if (!dc || !bitmap) return 0;
    // This test comes before the bitmap is selected below, since KeyedBlt selects it itself and a
    // bitmap can sit in only one device context at a time.
    if ((width - 1) / kTileSide == 0 && (height - 1) / kTileSide == 0)
        return KeyedBlt(dc, bitmap, x, y, width, height, key);
    BITMAP bm;
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return 0;
    SelectedBitmap whole(nullptr, bitmap);
    if (!whole.ok()) return 0;
    int result = 0;
    // The bitmap itself is cut at the counts the destination asks for.
    for (const Tile& t : PlanTiles(width, height, bm.bmWidth, bm.bmHeight)) {
        // A source with fewer pixels than pieces gives empty tiles: 2 pixels in 3 columns make
        // widths 0, 0 and 2.
        if (t.sw <= 0 || t.sh <= 0) continue;
        HBITMAP part = CreateCompatibleBitmap(dc, t.sw, t.sh);
        if (!part) continue;
        {
            // The inner scope releases the part before KeyedBlt selects it into a context of its
            // own.
            SelectedBitmap tile(dc, part);
            if (tile.ok()) tile.dc()->BitBlt(0, 0, t.sw, t.sh, whole.dc(), t.sx, t.sy, SRCCOPY);
        }
        // One piece drawn is enough for a result of 1, even if others failed.
        result |= KeyedBlt(dc, part, x + t.sx, y + t.sy, t.sw, t.sh, key);
        DeleteObject(part);
    }
    return result;
}

// Scales each source tile into a temporary bitmap of destination size, then draws that 1:1 with
// the key. The key is therefore compared with pixels that have already been stretched.
int DrawBitmapTiledStretch(CDC* dc, int x, int y, int width, int height, CDC* src, int, int, int sourceWidth,
                           int sourceHeight, uint32_t key)
{
    if (!dc || !src || width <= 0 || height <= 0) return 0;
    int result = 0;
    for (const Tile& t : PlanTiles(width, height, sourceWidth, sourceHeight)) {
        if (t.dw <= 0 || t.dh <= 0) continue;
        HBITMAP part = CreateCompatibleBitmap(dc, t.dw, t.dh);
        if (!part) continue;
        {
            SelectedBitmap tile(dc, part);
            if (tile.ok()) tile.dc()->StretchBlt(0, 0, t.dw, t.dh, src, t.sx, t.sy, t.sw, t.sh, SRCCOPY);
        }
        result |= KeyedBlt(dc, part, x + t.dx, y + t.dy, t.dw, t.dh, key);
        DeleteObject(part);
    }
    return result;
}

COLORREF FaceColour()
{
    const ZuSysInfo& info = ZuSys::Info();
    if (info.win10 || info.win7) return RGB(240, 240, 240);
    if (info.vista || (info.nt5 && info.minor1or2)) return RGB(225, 225, 225);
    return RGB(192, 192, 192);  // the stock light-grey brush
}

int FillFace(CDC* dc, int x, int y, int width, int height)
{
    if (!dc) return 0;
    HBRUSH brush = CreateSolidBrush(FaceColour());
    HBRUSH old = dc->SelectObject(brush);
    const BOOL ok = dc->PatBlt(x, y, width, height, PATCOPY);
    // The brush must leave the context before it is deleted.
    dc->SelectObject(old);
    DeleteObject(brush);
    return ok ? 1 : 0;
}

// Shoelace sum over the polygon, closed from the last point to the first; a repeated end point
// adds 0. The sign gives the direction: (0,0), (1,0), (1,1) yields -0.5 and the reverse order
// +0.5. Products are taken in double so that large coordinates do not overflow.
double SignedArea(const PointArray& pts)
{
    const int n = pts.GetSize();
    if (n < 3) return 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const POINT& a = pts[i];
        const POINT& b = pts[(i + 1) % n];
        sum += static_cast<double>(b.x) * a.y - static_cast<double>(a.x) * b.y;
    }
    return sum / 2;
}

namespace {

bool Closed(const POINT* pts, int count) { return count > 1 && pts[0] == pts[count - 1]; }

PointArray ToArray(const POINT* pts, int count)
{
    PointArray a;
    a.SetSize(count);
    for (int i = 0; i < count; ++i) a[i] = pts[i];
    return a;
}

int Draw(CDC* dc, const PointArray& a) { return dc->Polyline(&a[0], a.GetSize()) ? 1 : 0; }

}  // namespace

// Draws the line shifted sideways, or the line itself when no usable copy results. The negated
// distance means that a positive value goes to the side that flag bit 1 << 1 selects in
// PolylineOffsetSides.
int PolylineOffset(CDC* dc, const POINT* pts, int count, double distance)
{
    if (!dc || !pts || count < 2) return 0;
    if (distance == 0) return dc->Polyline(pts, count) ? 1 : 0;
    PointArray copy;
    const int n = OffsetPolylineInt(pts, count, -distance, -distance, copy, 2);
    if (n > 1) {
        if (!Closed(pts, count)) return Draw(dc, copy);
        // A closed line whose copy turned over (or collapsed) keeps its own shape.
        if (n > 3 && SignedArea(copy) * SignedArea(ToArray(pts, count)) > 0) return Draw(dc, copy);
    }
    return dc->Polyline(pts, count) ? 1 : 0;
}

int PolylineOffsetSides(CDC* dc, const POINT* pts, int count, double distance, int flags)
{
    if (!dc || !pts || count < 2) return 0;
    const double d = std::abs(distance);
    if (d == 0) return dc->Polyline(pts, count) ? 1 : 0;
    // The bits above the low byte go to the offset routine as its mode, with bit 2 always set:
    // flags 0x103 draw both sides with mode 3.
    const int mode = (flags >> 8) | 2;
    const bool closed = Closed(pts, count);
    int drawn = 0;
    for (int side = 0; side < 2; ++side) {
        if (!(flags & (1 << side))) continue;
        PointArray copy;
        const double shift = side == 0 ? d : -d;
        const int n = OffsetPolylineInt(pts, count, shift, shift, copy, mode);
        if (n < 2 || (closed && n <= 3)) {
            // Sides already drawn stay; the line itself stands in for the rest.
            return dc->Polyline(pts, count) ? 1 : 0;
        }
        drawn |= Draw(dc, copy);
    }
    return drawn;
}

}  // namespace ZuDib
