/*
 * Draws rectangles of a tiled raster image that is stored at several reduction levels. Opening
 * checks a fixed-size header, copies it into members and loads a tile index per level, from a
 * local file or from named remote pieces. A pixel request then picks a level, clips, lays out a
 * packed DIB and pastes decoded tiles into it, taking them from a cache where it can. Each request
 * advances a stamp, and tiles bearing the current stamp cannot be evicted. The cache, its byte
 * count and the open file share one recursive lock, while two process-wide stores pass buffers
 * from closed images to later ones.
 */
#include "engine/web/qem_wimage.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include <QtCore/QtEndian>

#include "engine/base/qem_record.h"
#include "engine/base/qem_tile_index.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image_file.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/gfx/zu_compress.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_g4_coder.h"

namespace {

using H = WImageFileHeader;

// The numbers are byte offsets in the stored header, so they are part of the file format and
// cannot follow a reordering of the struct. They check against each other: the colour table at 756
// holds 256 entries of 4 bytes and ends at 1780, where the level formats begin.
constexpr QemField kHeaderFields[] = {
    QemF<&H::HeaderSize>("HeaderSize", 0),
    QemF<&H::Magic>("Magic", 4),
    QemF<&H::ImageWidth>("ImageWidth", 16),
    QemF<&H::ImageHeight>("ImageHeight", 20),
    QemF<&H::BitCount>("BitCount", 24),
    QemF<&H::ColorsUsed>("ColorsUsed", 28),
    QemF<&H::TilesAcross>("TilesAcross", 32),
    QemF<&H::TilesDown>("TilesDown", 36),
    QemF<&H::TileWidth>("TileWidth", 40),
    QemF<&H::TileHeight>("TileHeight", 44),
    QemF<&H::LevelCount>("LevelCount", 48),
    QemF<&H::TileCompression>("TileCompression", 52),
    QemF<&H::MonoCompression>("MonoCompression", 53),
    QemF<&H::ImageFlag>("ImageFlag", 54),
    QemF<&H::FillByte>("FillByte", 56),
    QemF<&H::Frame>("Frame", 64),
    QemF<&H::ColorTable>("ColorTable", 756),
    QemF<&H::LevelFormat>("LevelFormat", 1780),
    QemF<&H::Title>("Title", H::kDescriptorOffset, kQemSectionDesc16Layout),
    QemF<&H::Index>("Index", H::kDescriptorOffset + QemSectionDesc16::kSize, kQemSectionDesc16Layout),
};
constexpr QemLayout<H> kHeaderLayout{"WImageFileHeader", H::kSize, kHeaderFields};

constexpr uint32_t kOpenFlags =
    CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary | CFile::osRandomAccess;
// The flag value of every remote piece request.
constexpr int kNetPieceFlags = 48;

bool IsDibDepth(int64_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Rows are padded to a multiple of four bytes, as a DIB requires: 10 pixels at 24 bits are 240
// bits, and (240 + 31) / 32 * 4 gives 32 bytes, two of them padding. Zero bits give zero bytes,
// which marks a level that cannot be drawn.
int64_t RowBytes(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The mark that an insertion evicts down to: the cache must end below four
// fifths of its limit, so that evictions come in batches.
bool BelowFourFifths(uint64_t bytes, uint64_t limit)
{
    // Near the top of the 64-bit range the products below could wrap, so a huge limit is divided
    // first. For a limit of 100 the ordinary test passes 79 bytes (395 < 400) and refuses 80.
    if (limit >= (uint64_t(1) << 61)) return bytes < limit / 5 * 4;
    return bytes * 5 < limit * 4;
}

// The DIB buffer of the last image closed, for the next to open: a chart
// opened again (or its neighbour) draws at once into memory already
// mapped, where a fresh view's worth of pages cost a fifth of the view.
// Only a screen's worth or so is kept.
class SpareDibBuffer {
public:
    static constexpr size_t kMaxKept = size_t(32) << 20;

    static SpareDibBuffer& Get()
    {
        // Never destroyed: images may close during exit.
        static SpareDibBuffer* spare = new SpareDibBuffer;
        return *spare;
    }

    // The kept buffer when it holds `size` bytes (its size in `size`).
    std::unique_ptr<uint8_t[]> Take(size_t& size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A refusal leaves `size` as it was. GetDib counts on this: it stores the size it needs
        // first and allocates that much when nothing comes back.
        if (size_ < size) return nullptr;
        // The caller gets the whole buffer, which may be larger than asked for, and must record
        // this size or later requests would reallocate needlessly.
        size = size_;
        size_ = 0;
        return std::move(buffer_);
    }

    void Give(std::unique_ptr<uint8_t[]> buffer, size_t size)
    {
        if (!buffer || size > kMaxKept) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a larger buffer replaces the kept one, so the store drifts towards the largest
        // buffer within the limit. A refused buffer is freed with the parameter.
        if (size <= size_) return;
        buffer_ = std::move(buffer);
        size_ = size;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t size_ = 0;
};

// The tile buffers of images closed or trimmed, for the next tiles to
// decode into: a chart opened afresh fills pages already mapped instead of
// a fresh allocation per tile. Only buffers nobody else holds come back,
// and only a screen's worth or so is kept.
class SpareTileBuffers {
public:
    static constexpr qsizetype kMaxKept = qsizetype(32) << 20;

    static SpareTileBuffers& Get()
    {
        // Never destroyed: images may close during exit.
        static SpareTileBuffers* spare = new SpareTileBuffers;
        return *spare;
    }

    // A buffer of `size` bytes, its contents undefined.
    QByteArray Take(qsizetype size)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Sizes must match exactly, because the cache counts a tile by its array's size and
            // the decoders fill exactly that many bytes. The search starts at the end, with the
            // buffers given last.
            for (size_t i = kept_.size(); i-- > 0;)
                if (kept_[i].size() == size) {
                    QByteArray buffer = std::move(kept_[i]);
                    // The order of the list carries no meaning, so the last buffer fills the gap
                    // instead of the rest moving down.
                    kept_[i] = std::move(kept_.back());
                    kept_.pop_back();
                    bytes_ -= size;
                    return buffer;
                }
        }
        return QByteArray(size, Qt::Uninitialized);
    }

    void Give(QByteArray&& buffer)
    {
        // A buffer still shared with a reader must not be handed out for overwriting. On a refusal
        // nothing is moved out, so the array stays with the caller and goes when its last holder
        // lets go.
        if (buffer.isEmpty() || !buffer.isDetached()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes_ + buffer.size() > kMaxKept) return;
        bytes_ += buffer.size();
        kept_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<QByteArray> kept_;
    // The sum of the sizes in kept_, changed together with it under the mutex. Give relies on it
    // for the limit.
    qsizetype bytes_ = 0;
};

}  // namespace

_WImageTile::~_WImageTile()
{
    Bytes.clear();
    Bytes.squeeze();
}

// Load and Store run over the same field table, so a field added there is both read and written.
void WImageFileHeader::Load(const uint8_t* in) { QemRead(kHeaderLayout, in, *this); }

void WImageFileHeader::Store(uint8_t* out) const { QemWrite(kHeaderLayout, *this, out); }

QemWImage::QemWImage() = default;

QemWImage::~QemWImage()
{
    ClearCache();
    tileFile_.reset();
    // The next image may draw into this memory, so a DIB that GetDib returned without kCallerOwns
    // must not be used once its image is gone.
    SpareDibBuffer::Get().Give(std::move(dibBuffer_), dibBufferSize_);
}

QString QemWImage::NetPieceName(const QString& path, int64_t offset, uint32_t length)
{
    return QemNetPieceName(path, offset, length);
}

// ---- opening ----

bool QemWImage::HeaderIsSound(const WImageFileHeader& h) const
{
    // These checks carry the arithmetic that follows: tile sides of at least 1 keep the grid
    // divisions from dividing by zero, and the bound on ColorsUsed keeps palette loops inside the
    // 256 entries.
    if (h.HeaderSize != WImageFileHeader::kSize || h.Magic != WImageFileHeader::kMagic) return false;
    if (h.ImageWidth < 1 || h.ImageHeight < 1 || !IsDibDepth(h.BitCount)) return false;
    if (h.TileWidth < 1 || h.TileWidth > kMaxTileSide || h.TileHeight < 1 || h.TileHeight > kMaxTileSide)
        return false;
    if (h.LevelCount < 1 || h.LevelCount > kMaxLevels) return false;
    // A palette cannot hold more colours than its pixels can name: 2 at 1 bit, 16 at 4 bits, 256
    // at 8 bits. Deeper images may still declare up to 256.
    const int64_t colours = h.BitCount <= 8 ? int64_t(1) << h.BitCount : 256;
    return h.ColorsUsed >= 0 && h.ColorsUsed <= std::min<int64_t>(256, colours);
}

void QemWImage::CopyHeader(const WImageFileHeader& h)
{
    width_ = h.ImageWidth;
    height_ = h.ImageHeight;
    bitCount_ = h.BitCount;
    colorsUsed_ = h.ColorsUsed;
    // Entries beyond ColorsUsed become black instead of keeping colours from an image opened
    // earlier in this object.
    std::fill(std::begin(colorTable_), std::end(colorTable_), RGBQUAD{0, 0, 0, 0});
    for (int i = 0; i < std::min(colorsUsed_, 256); ++i) {
        colorTable_[i].rgbBlue = h.ColorTable[4 * i];
        colorTable_[i].rgbGreen = h.ColorTable[4 * i + 1];
        colorTable_[i].rgbRed = h.ColorTable[4 * i + 2];
        colorTable_[i].rgbReserved = 0;
    }
    // The stored grid counts are only kept here. The level geometry below works out its grids from
    // the image and tile sizes.
    tilesAcross_ = h.TilesAcross;
    tilesDown_ = h.TilesDown;
    tileWidth_ = h.TileWidth;
    tileHeight_ = h.TileHeight;
    levelCount_ = h.LevelCount;
    tileCompression_ = h.TileCompression;
    monoCompression_ = h.MonoCompression;
    imageFlag_ = h.ImageFlag;
    fillByte_ = h.FillByte;
    std::memcpy(levelFormat_, h.LevelFormat, sizeof levelFormat_);
    CoordInfoRecord frame;
    frame.Load(h.Frame);
    SetRecord(frame);
}

int QemWImage::Open(const QString& path)
{
    if (path.isEmpty()) return 0;
    // With a network source in the project the local file system is not tried at all, even when
    // the remote open fails.
    if (QemMgr* project = GetProject(); project && project->HasNetSource()) return OpenFromNetSource(path);
    auto file = std::make_unique<ZuFile>(0);
    if (!file->Open(path, kOpenFlags)) return 0;
    uint8_t bytes[WImageFileHeader::kSize];
    if (ReadFileBytes(file.get(), bytes, sizeof bytes) != int64_t(sizeof bytes)) return 0;
    WImageFileHeader h;
    h.Load(bytes);
    // The members are first touched after this test, so a file refused up to here leaves the
    // image's fields as they were.
    if (!HeaderIsSound(h)) return 0;
    CopyHeader(h);
    const auto length = int64_t(file->GetLength());
    // Neither a missing title nor a damaged index keeps the file from
    // opening: the levels that were not read give no pixels.
    QString title;
    if (h.Title.offset > 0 && h.Title.length > 0 && h.Title.offset < length &&
        ReadStringSection16Ex(file.get(), h.Title, title, 0, 0))
        SetTitle(title);
    ReadTileIndexAt(file.get(), h.Index, length);
    file->Seek(0, CFile::begin);
    // The file stays open for the tile reads to come. ReadTileBytes seeks before each read, so the
    // position left here does not matter.
    tileFile_ = std::move(file);
    SetPathName(path);
    return 1;
}

int QemWImage::OpenFromNetSource(const QString& path)
{
    QemMgr* project = GetProject();
    if (!project || !project->HasNetSource()) return 0;
    // Remote data is fetched as pieces named by path, offset and length. The header piece comes
    // first because it says where the index piece lies.
    const QString headerName = NetPieceName(path, 0, WImageFileHeader::kSize);
    std::unique_ptr<CFile> remote(project->OpenNetFile(&headerName, kNetPieceFlags, nullptr));
    if (!remote) return 0;
    // The count of bytes read below is not tested. What did not arrive stays zero, and a header
    // without its size and magic fails HeaderIsSound.
    uint8_t bytes[WImageFileHeader::kSize] = {};
    remote->Seek(0, CFile::begin);
    ReadFileBytes(remote.get(), bytes, sizeof bytes);
    remote.reset();
    WImageFileHeader h;
    h.Load(bytes);
    if (!HeaderIsSound(h)) return 0;
    CopyHeader(h);
    const QemSectionDesc16& desc = h.Index;
    // Here an absent index makes the open fail, whereas Open carries on without one.
    if (desc.offset <= 0 || desc.length <= 0 || desc.count <= 0) return 0;
    const QString indexName = NetPieceName(path, desc.offset, uint32_t(desc.length));
    remote.reset(project->OpenNetFile(&indexName, kNetPieceFlags, nullptr));
    if (!remote) return 0;
    remote->Seek(0, CFile::begin);
    tileIndex_.clear();
    if (desc.count != levelCount_) return 0;
    const int read = ReadTileIndex(remote.get(), desc.count, desc.length);
    if (!read) tileIndex_.clear();
    // ReadTileBytes builds the name of each tile's piece from this path, so without it no remote
    // tile could be fetched.
    SetPathName(path);
    return read;
}

int QemWImage::ReadTileIndexAt(CFile* file, const QemSectionDesc16& desc, int64_t fileLength)
{
    tileIndex_.clear();
    if (desc.offset <= 0 || desc.length <= 0 || desc.count <= 0) return 0;
    // An index for another number of levels, or one that reaches past the
    // end of the file, describes some other image.
    if (desc.count != levelCount_ || desc.offset > fileLength || desc.length > fileLength - desc.offset)
        return 0;
    if (file->Seek(desc.offset, CFile::begin) != uint64_t(desc.offset)) return 0;
    return ReadTileIndex(file, desc.count, desc.length);
}

int QemWImage::ReadTileIndex(CFile* file, int levels, int64_t available)
{
    // The callback tells the index reader how many tiles the grid of level n has. An image of 1000
    // by 600 with tiles of 256 has 4 * 3 = 12 at level 0 and 2 * 2 = 4 at level 1. It uses the
    // size members, so CopyHeader must have run.
    return ReadQemTileIndex(
        file, levels, available,
        [this](int n) { return int64_t(GetLevelTilesAcross(n)) * GetLevelTilesDown(n); }, tileIndex_);
}

int QemWImage::CloseTileFile()
{
    // The lock waits for a tile read in progress on another thread. Tiles already cached are still
    // served after the close; others then go the network way in ReadTileBytes or come out as fill.
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    tileFile_.reset();
    return 1;
}

// ---- level geometry ----

int QemWImage::GetLevelBits(int level) const
{
    if (level < 0 || level >= levelCount_ || level > 15) return 0;
    const int format = levelFormat_[level];
    // A format byte of 0 means the image's own depth. Otherwise the low seven bits are the depth
    // and the top bit marks a colour ramp: 0x84 is a 4-bit ramp level. A depth no DIB has is
    // reported as 0, which callers take as "cannot be drawn".
    const int bits = format == 0 ? bitCount_ : (format & 0x7F);
    return IsDibDepth(bits) ? bits : 0;
}

bool QemWImage::IsRampLevel(int level) const
{
    return level >= 0 && level < 16 && (levelFormat_[level] & 0x80) != 0;
}

int QemWImage::GetLevelTilesAcross(int level) const
{
    if (width_ < 1 || level < 0 || level > 30) return 0;
    // The last pixel's index is shifted, not the width, so a partly covered pixel or tile still
    // counts. Width 1000 with tiles of 256 gives 999 / 256 + 1 = 4 at level 0 and 499 / 256 + 1 =
    // 2 at level 1.
    return int((int64_t(width_ - 1) >> level) / tileWidth_ + 1);
}

int QemWImage::GetLevelTilesDown(int level) const
{
    if (height_ < 1 || level < 0 || level > 30) return 0;
    return int((int64_t(height_ - 1) >> level) / tileHeight_ + 1);
}

int64_t QemWImage::RawTileBytes(int level) const
{
    // Tiles on the right and bottom edges have the full size too, so one number fits a whole
    // level: 256 by 256 at 24 bits is 768 * 256 = 196608 bytes. An unusable level gives 0.
    return RowBytes(tileWidth_, GetLevelBits(level)) * tileHeight_;
}

int QemWImage::ChooseLevel(double scale, int flags) const
{
    int level = 0;
    if (flags & kExplicitLevel) {
        // The explicit number is not held to the level count. GetLevelBits returns 0 for a level
        // that does not exist, and the callers stop there.
        level = flags & 0xF;
    } else {
        double threshold = 0.5;
        // Goes down while the next level still has enough pixels for the scale. A scale of 0.25
        // passes 0.5 and 0.25 and stops at level 2, exactly a quarter; 0.3 stops at level 1. The
        // count bounds the loop, so a scale of zero or NaN ends at the last level.
        while (level < levelCount_ - 1 && !(scale > threshold)) {
            threshold /= 2;
            ++level;
        }
    }
    // Rounds down to the finer neighbour, so level 3 becomes 2 and detail is never lost by it.
    if (flags & kEvenLevel) level &= ~1;
    return level;
}

int QemWImage::CompressionOf(int level) const
{
    // Levels of one bit may have a code of their own; a zero there means they share the code of
    // the other tiles.
    return GetLevelBits(level) == 1 && monoCompression_ != 0 ? monoCompression_ : tileCompression_;
}

uint8_t QemWImage::FillValue(int level) const { return GetLevelBits(level) > 8 ? 0xFF : fillByte_; }

// ---- pixels ----

namespace {

// Clips one axis of an inclusive rectangle to 0..size-1 in place; false
// when nothing of it is left.
bool ClipAxis(LONG& a0, LONG& a1, int32_t size)
{
    if (a0 < 0)
        a0 = 0;
    else if (a0 >= size || a0 >= a1)
        return false;
    if (a1 < a0) return false;
    // An axis of size 1000 asked for -20..1500 comes out as 0..999.
    if (a1 >= size) a1 = size - 1;
    return true;
}

LONG ToLevel(LONG v, int level, bool divide)
{
    // The two forms differ only below zero, which unclipped rectangles can reach: -3 at level 1
    // becomes -1 by division, towards zero, but -2 by the shift, which rounds down.
    return divide ? LONG(v / (int64_t(1) << level)) : LONG(v >> level);
}

}  // namespace

// `rect` is inclusive, in full-size image pixels, and comes back clipped unless kUnclipped is set.
// Without kCallerOwns the DIB lies in the image's own buffer, and the next such call overwrites or
// replaces it. With kCallerOwns the caller must release it with std::free.
BITMAPINFOHEADER* QemWImage::GetDib(RECT& rect, double scale, int flags, COLORREF rampColor)
{
    if (!IsOpen()) return nullptr;
    const int level = ChooseLevel(scale, flags);
    const int bits = GetLevelBits(level);
    if (bits == 0) return nullptr;
    const bool unclipped = (flags & kUnclipped) != 0;
    if (!unclipped) {
        RECT r = rect;
        // The clipping works on a copy, so a refusal does not leave `rect` half changed.
        if (!ClipAxis(r.left, r.right, width_) || !ClipAxis(r.top, r.bottom, height_)) return nullptr;
        rect = r;
    }
    const LONG x0 = ToLevel(rect.left, level, unclipped);
    const LONG y0 = ToLevel(rect.top, level, unclipped);
    const LONG x1 = ToLevel(rect.right, level, unclipped);
    const LONG y1 = ToLevel(rect.bottom, level, unclipped);
    // Both ends are inclusive, hence the + 1: columns 100..355 at level 2 become 25..88, which is
    // 64 pixels.
    const int64_t w = int64_t(x1) - x0 + 1;
    const int64_t h = int64_t(y1) - y0 + 1;
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return nullptr;
    const bool ramp = IsRampLevel(level);
    const int n = bits > 8 ? 0 : ramp ? (1 << bits) : colorsUsed_;
    const int64_t pixelBytes = RowBytes(w, bits) * h;
    // The pixels may take 512 MiB, or 3 GiB with kLargeDib. Both fit the 32-bit size field of the
    // DIB header.
    if (pixelBytes > ((flags & kLargeDib) ? int64_t(0xC0000000) : int64_t(0x20000000))) return nullptr;
    const auto total = size_t(40 + 4 * int64_t(n) + pixelBytes);
    BITMAPINFOHEADER* dib = nullptr;
    if (flags & kCallerOwns) {
        dib = static_cast<BITMAPINFOHEADER*>(std::malloc(total));
        if (!dib) return nullptr;
    } else {
        if (dibBufferSize_ < total) {
            // The old buffer goes before a new one is sought, so the two are not held at once. A
            // failed allocation must therefore also set the size to 0 below, or the next call
            // would take the null buffer for a usable one.
            dibBuffer_.reset();
            dibBufferSize_ = total;
            dibBuffer_ = SpareDibBuffer::Get().Take(dibBufferSize_);
            if (!dibBuffer_) dibBuffer_.reset(new (std::nothrow) uint8_t[total]);
            if (!dibBuffer_) {
                dibBufferSize_ = 0;
                return nullptr;
            }
        }
        dib = reinterpret_cast<BITMAPINFOHEADER*>(dibBuffer_.get());
    }
    *dib = BITMAPINFOHEADER{40, LONG(w), LONG(h), 1, WORD(bits), 0, DWORD(pixelBytes), 0, 0, DWORD(n), 0};
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(dib) + 40);
    if (ramp) {
        // The ramp runs from rampColor at index 0 to white at the last. With 16 entries and a red
        // of 64, entry 5 gets 64 + 191 * 5 / 15 = 127. A COLORREF keeps red in its lowest byte,
        // while an RGBQUAD starts with blue.
        const int d = n == 16 ? 15 : 255;
        const int r = rampColor & 0xFF, g = (rampColor >> 8) & 0xFF, b = (rampColor >> 16) & 0xFF;
        for (int i = 0; i < n; ++i)
            table[i] = RGBQUAD{BYTE(b + (255 - b) * i / d), BYTE(g + (255 - g) * i / d),
                               BYTE(r + (255 - r) * i / d), 0};
        // Needed for a ramp of one bit: with n = 2 and d = 255, entry 1 would be barely lighter
        // than entry 0.
        table[n - 1] = RGBQUAD{255, 255, 255, 0};
    } else {
        for (int i = 0; i < n; ++i) table[i] = colorTable_[i];
    }
    if (unclipped) {
        uint8_t fill = 0xFF;
        if (bits <= 8 && !ramp) {
            // Pixels outside the image show the brightest palette colour. Its index is repeated to
            // fill a byte, so index 7 at 4 bits becomes 0x77. Deeper pixels and ramps keep 0xFF,
            // which is white in both.
            int best = 0, bestSum = 0;
            for (int i = 0; i < n; ++i) {
                const int sum = table[i].rgbRed + table[i].rgbGreen + table[i].rgbBlue;
                if (sum > bestSum) best = i, bestSum = sum;
            }
            fill = bits == 8 ? uint8_t(best) : bits == 4 ? uint8_t(best << 4 | best) : best ? 0xFF : 0x00;
        }
        std::memset(reinterpret_cast<uint8_t*>(table) + 4 * n, fill, size_t(pixelBytes));
    } else {
        // The tiles write every pixel of a clipped rectangle, but neither the
        // rows' padding nor a part past a grid that a header left short.
        uint8_t* pixels = reinterpret_cast<uint8_t*>(table) + 4 * n;
        // `used` counts whole bytes only. Ten pixels at 1 bit use 1 of 4, so the clearing also
        // covers the byte that is partly used. It has to come before the tiles, which set their
        // own bits there and leave the rest.
        const int64_t row = RowBytes(w, bits), used = w * bits / 8;
        const int64_t across = int64_t(GetLevelTilesAcross(level)) * tileWidth_;
        const int64_t down = int64_t(GetLevelTilesDown(level)) * tileHeight_;
        if (x0 < 0 || y0 < 0 || x0 + w > across || y0 + h > down)
            std::memset(pixels, 0, size_t(pixelBytes));
        else if (used < row)
            for (int64_t y = 0; y < h; ++y) std::memset(pixels + y * row + used, 0, size_t(row - used));
    }
    // This fails for a level whose index was not read. A single tile that cannot be read is no
    // failure: GetTile supplies fill for it.
    if (!CopyTilesToDib(dib, x0, y0, level)) {
        if (flags & kCallerOwns) std::free(dib);
        return nullptr;
    }
    return dib;
}

namespace {

// A reduction of 4 is a scale of 0.25. Zero, negative and NaN reductions fail the comparison and
// mean full size.
double ScaleOfReduction(double reduction) { return reduction > 0 ? 1.0 / reduction : 1.0; }

}  // namespace

const BITMAPINFOHEADER* QemWImage::ReadRegion(RECT& rect, double reduction, int flags, COLORREF color)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;
    const double scale = ScaleOfReduction(reduction);
    // Both flags are dropped because callers get a const DIB that the image keeps, and the edges
    // worked out below assume a clipped rectangle.
    flags &= ~(kCallerOwns | kUnclipped);
    // Callers here pass exclusive right and bottom edges, while GetDib takes inclusive ones.
    RECT r{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
    const BITMAPINFOHEADER* dib = GetDib(r, scale, flags, color);
    if (!dib) return nullptr;
    const int level = ChooseLevel(scale, flags);
    auto edge = [&](LONG last, int32_t size) {
        return LONG(std::min<int64_t>(size, ((int64_t(last) >> level) + 1) << level));
    };
    // Reports the area that the DIB's pixels really cover, which is wider than asked at reduced
    // levels. At level 2, columns 101..200 become 100 and (50 + 1) * 4 = 204, cut off at the
    // image's width. The level must be chosen from the same scale and flags as in GetDib.
    rect = RECT{LONG((int64_t(r.left) >> level) << level), LONG((int64_t(r.top) >> level) << level),
                edge(r.right, width_), edge(r.bottom, height_)};
    return dib;
}

void QemWImage::Prefetch(RECT& rect, double reduction)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    RECT r{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
    Prefetch(r, ScaleOfReduction(reduction), 0);
    rect = RECT{r.left, r.top, r.right + 1, r.bottom + 1};
}

int QemWImage::CopyTilesToDib(BITMAPINFOHEADER* dib, int x0, int y0, int level)
{
    // The depths must agree because CopyTileToDib moves raw pixel values and converts nothing.
    if (!IsOpen() || !dib || dib->biBitCount != GetLevelBits(level)) return 0;
    // From here on tiles of earlier requests may be evicted, while those this request touches get
    // the new stamp and stay until it is done.
    ++requestStamp_;
    if (level < 0 || size_t(level) >= tileIndex_.size()) return 0;
    const int64_t w = dib->biWidth, h = dib->biHeight;
    const int columns = GetLevelTilesAcross(level), rows = GetLevelTilesDown(level);
    // With tiles of 256, x0 = 300 and w = 500 need columns 1 to 799 / 256 = 3. The limits keep a
    // rectangle that sticks out of the image within the grid.
    const int64_t c0 = std::max<int64_t>(0, x0 / tileWidth_);
    const int64_t c1 = std::min<int64_t>(columns - 1, (x0 + w - 1) / tileWidth_);
    const int64_t r0 = std::max<int64_t>(0, y0 / tileHeight_);
    const int64_t r1 = std::min<int64_t>(rows - 1, (y0 + h - 1) / tileHeight_);
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
            const QByteArray tile = GetTile(int(r * columns + c), level);
            CopyTileToDib(dib, reinterpret_cast<const uint8_t*>(tile.constData()), int(c), int(r), x0, y0,
                          level);
        }
    TrimCache();
    return 1;
}

void QemWImage::CopyTileToDib(BITMAPINFOHEADER* dib, const uint8_t* tile, int column, int row, int x0, int y0,
                              int level) const
{
    const int bits = GetLevelBits(level);
    const int64_t w = dib->biWidth, h = dib->biHeight;
    const int64_t left = int64_t(column) * tileWidth_ - x0;  // DIB x of the tile's pixel 0
    const int64_t top = int64_t(row) * tileHeight_ - y0;
    // The part of the tile that falls inside the DIB, in tile pixels. Column 1 of 256-pixel tiles
    // with x0 = 300 has left = -44, so copying starts at its pixel 44.
    const int64_t tx0 = std::max<int64_t>(0, -left), tx1 = std::min<int64_t>(tileWidth_, w - left);
    const int64_t ty0 = std::max<int64_t>(0, -top), ty1 = std::min<int64_t>(tileHeight_, h - top);
    // Reached by rectangles wholly outside the image, since the division in CopyTilesToDib rounds
    // towards zero and can still name a tile at the edge.
    if (tx0 >= tx1 || ty0 >= ty1) return;
    const int64_t tileRow = RowBytes(tileWidth_, bits), dibRow = RowBytes(w, bits);
    uint8_t* pixels = reinterpret_cast<uint8_t*>(dib) + 40 + 4 * int64_t(dib->biClrUsed);
    for (int64_t ty = ty0; ty < ty1; ++ty) {
        const uint8_t* src = tile + ty * tileRow;
        // Tiles keep their top row first, but the DIB keeps its bottom row first, so the rows are
        // mirrored here.
        uint8_t* dst = pixels + (h - 1 - (top + ty)) * dibRow;
        if (bits >= 8) {
            const int64_t bpp = bits / 8;
            std::memcpy(dst + (left + tx0) * bpp, src + tx0 * bpp, size_t((tx1 - tx0) * bpp));
            continue;
        }
        // Below 8 bits a pixel may sit at different bit positions in tile and DIB, so pixels go
        // one by one. The leftmost is in the highest bits: at 1 bit, DIB column 10 is in byte 1 at
        // shift 5.
        const int perByte = 8 / bits, mask = (1 << bits) - 1;
        for (int64_t tx = tx0; tx < tx1; ++tx) {
            const int64_t dx = left + tx;
            const int shiftSrc = (perByte - 1 - int(tx % perByte)) * bits;
            const int shiftDst = (perByte - 1 - int(dx % perByte)) * bits;
            const int value = (src[tx / perByte] >> shiftSrc) & mask;
            uint8_t& out = dst[dx / perByte];
            // Only this pixel's bits change, because the neighbouring tile may own the others in
            // the same byte.
            out = uint8_t((out & ~(mask << shiftDst)) | (value << shiftDst));
        }
    }
}

QByteArray QemWImage::GetTile(int tileNumber, int level)
{
    // Every tile number of a level has an entry (the index was checked
    // against the grid), but a missing one must never show the bytes the
    // buffer kept from another tile.
    const std::vector<TileEntry>* entries =
        level >= 0 && size_t(level) < tileIndex_.size() ? &tileIndex_[size_t(level)] : nullptr;
    if (entries && tileNumber >= 0 && size_t(tileNumber) < entries->size()) {
        const TileEntry& entry = (*entries)[size_t(tileNumber)];
        // A stored size of 0 marks a tile without data, which is drawn as fill with no read.
        if (entry.StoredSize != 0) {
            const uint64_t key = TileKey(tileNumber, level);
            QByteArray tile;
            if (GetCachedTile(key, tile)) {
                ++hits_;
                return tile;
            }
            // Decoded straight into the bytes the cache keeps.
            std::vector<uint8_t> stored;
            // The count is compared with the level's tile size before any memory is taken, so a
            // damaged entry cannot ask for an arbitrary amount.
            if (entry.Count == RawTileBytes(level) && entry.Count > 0) {
                tile = SpareTileBuffers::Get().Take(qsizetype(entry.Count));
                // A tile that fails here is not cached, so the next request tries it again, and
                // its half-written buffer is dropped in favour of a fill tile.
                if (ReadTile(entry, level, reinterpret_cast<uint8_t*>(tile.data()), stored)) {
                    ++reads_;
                    AddToCache(key, tile, true);
                    return tile;
                }
            }
        }
    }
    return QByteArray(qsizetype(std::max<int64_t>(RawTileBytes(level), 0)), char(FillValue(level)));
}

bool QemWImage::ReadTile(const TileEntry& entry, int level, uint8_t* buffer, std::vector<uint8_t>& stored)
{
    const int64_t raw = RawTileBytes(level);
    // An entry for a tile of another size, or one whose stored bytes exceed
    // the raw tile, belongs to no tile of this level.
    if (raw <= 0 || entry.Count != raw || entry.StoredSize <= 0 || entry.StoredSize > raw) return false;
    // Equal sizes mean the tile was stored uncompressed, whatever the level's compression code
    // says, so it needs no decoder and no second buffer.
    if (entry.StoredSize == raw) return ReadTileBytes(entry.Offset, buffer, entry.StoredSize);
    if (stored.size() < size_t(entry.StoredSize)) stored.resize(size_t(entry.StoredSize));
    if (!ReadTileBytes(entry.Offset, stored.data(), entry.StoredSize)) return false;
    return DecodeTile(stored.data(), entry.StoredSize, buffer, CompressionOf(level), level);
}

bool QemWImage::ReadTileBytes(int64_t offset, uint8_t* buffer, int32_t size)
{
    if (offset < 0 || size <= 0) return false;
    std::unique_ptr<CFile> remote;
    {
        // The lock covers seek and read together, since all threads share one file position. It
        // also keeps CloseTileFile from removing the file in between.
        std::lock_guard<std::recursive_mutex> lock(cacheLock_);
        if (tileFile_) {
            // The file may have changed since it was opened.
            const auto length = int64_t(tileFile_->GetLength());
            if (offset > length || size > length - offset) return false;
            if (tileFile_->Seek(offset, CFile::begin) != uint64_t(offset)) return false;
            return ReadFileBytes(tileFile_.get(), buffer, size) == size;
        }
        QemMgr* project = GetProject();
        const QString path = QemBase::GetPathName();
        if (!project || !project->HasNetSource() || path.isEmpty()) return false;
        const QString name = NetPieceName(path, offset, uint32_t(size));
        remote.reset(project->OpenNetFile(&name, kNetPieceFlags, nullptr));
    }
    // A remote piece belongs to this call alone, so it is read after the lock is released and a
    // slow transfer does not hold up the cache.
    if (!remote) return false;
    remote->Seek(0, CFile::begin);
    return ReadFileBytes(remote.get(), buffer, size) == size;
}

namespace {

// A decoder's DIB as one raw tile: exactly the tile's size and depth, rows
// top first (`flip`: the DIB's memory order is already top first).
bool DibToTile(const BITMAPINFOHEADER* dib, int width, int height, int bits, bool topFirstInMemory,
               uint8_t* buffer)
{
    if (!dib || dib->biWidth != width || dib->biHeight != height) return false;
    const int64_t row = RowBytes(width, bits);
    const uint8_t* pixels = ZuDib::Bits(dib);
    if (dib->biBitCount == bits) {
        for (int y = 0; y < height; ++y) {
            const int from = topFirstInMemory ? y : height - 1 - y;
            std::memcpy(buffer + int64_t(y) * row, pixels + int64_t(from) * row, size_t(row));
        }
        return true;
    }
    // The PNG reader widens 1- and 4-bit palettes to 8 bits: narrow them
    // again when every index fits.
    if (dib->biBitCount != 8 || bits > 4) return false;
    const int64_t wide = RowBytes(width, 8);
    const int perByte = 8 / bits, limit = 1 << bits;
    // The pixels are merged in with OR below, and the buffer may hold bytes of an earlier tile.
    std::memset(buffer, 0, size_t(row * height));
    for (int y = 0; y < height; ++y) {
        const int from = topFirstInMemory ? y : height - 1 - y;
        const uint8_t* src = pixels + int64_t(from) * wide;
        uint8_t* dst = buffer + int64_t(y) * row;
        for (int x = 0; x < width; ++x) {
            // An index that does not fit would spill into its neighbour's bits, so the whole tile
            // is refused. At 4 bits the limit is 16.
            if (src[x] >= limit) return false;
            dst[x / perByte] |= uint8_t(src[x] << ((perByte - 1 - x % perByte) * bits));
        }
    }
    return true;
}

// The picture size a JPEG or PNG stream declares, read before decoding so
// that a tile claiming another size costs no decoder memory. False when the
// stream shows no size.
bool DeclaredSize(const uint8_t* data, int32_t size, bool jpeg, int64_t& width, int64_t& height)
{
    auto be16 = [&](int32_t at) { return int64_t(data[at]) << 8 | data[at + 1]; };
    if (!jpeg) {
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The width and height follow the signature, the chunk's length and its name, at 16 and
        // 20, hence at least 24 bytes.
        if (size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
            return false;
        width = be16(16) << 16 | be16(18);
        height = be16(20) << 16 | be16(22);
        return true;
    }
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    int32_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const uint8_t marker = data[at + 1];
        // A marker may be preceded by extra 0xFF bytes; one is skipped at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const int64_t length = be16(at + 2);
        // The markers 0xC0 to 0xCF open a frame header with the picture size, apart from these
        // three, which serve other purposes.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > size) return false;
            height = be16(at + 5);
            width = be16(at + 7);
            return true;
        }
        // A segment's length includes its own two bytes, so a smaller value is damage. The next
        // marker then lies 2 + length bytes on.
        if (length < 2) return false;
        at += int32_t(2 + length);
    }
    return false;
}

}  // namespace

bool QemWImage::DecodeTile(const uint8_t* stored, int32_t size, uint8_t* buffer, int code, int level) const
{
    const int bits = GetLevelBits(level);
    const auto raw = size_t(RawTileBytes(level));
    switch (code) {
        case 0:
        case 9: {
            int status = 0;
            const uint32_t produced =
                ZuCompress::InflateMemoryToMemory(stored, uint64_t(size), buffer, raw, nullptr, &status);
            // The output must fill the tile exactly: the buffer's contents are undefined, so a
            // short stream would show stray bytes.
            return status == 0 && produced == raw;
        }
        case 5: {
            if (bits != 1) return false;
            ZuMemFile memory(const_cast<uint8_t*>(stored), uint64_t(size), 0, false);
            int status = 0;
            const int64_t produced =
                ZuG4Coder::DecodeFileToRows(&memory, buffer, tileWidth_, tileHeight_, nullptr, &status);
            // This decoder reports success as 1, unlike the inflater above, which reports it as 0.
            return status == 1 && produced == int64_t(raw);
        }
        case 1:
        case 7: {
            int64_t w = 0, h = 0;
            // The direct path below writes into a buffer of exactly one tile, so the declared size
            // must match before decoding starts.
            if (!DeclaredSize(stored, size, true, w, h) || w != tileWidth_ || h != tileHeight_) return false;
            if (bits == 8 || bits == 24) {
                // Straight into the tile: code 7 keeps the picture's rows in
                // order, code 1 turns them over (as a DIB's memory would).
                const int64_t row = RowBytes(tileWidth_, bits), used = int64_t(tileWidth_) * bits / 8;
                // Clears the row padding in an otherwise undefined buffer. A tile 250 pixels wide
                // at 24 bits uses 750 of 752 bytes per row; at 256 pixels nothing is left over.
                if (used < row) std::memset(buffer, 0, raw);
                // Starting at the last row with a negative step puts the picture's first row at
                // the bottom of the tile.
                uint8_t* top = code == 1 ? buffer + (tileHeight_ - 1) * row : buffer;
                return ImageKit::DecodeJpegInto(stored, size_t(size), tileWidth_, tileHeight_, bits, top,
                                                code == 1 ? -row : row) == ImageKit::kOk;
            }
            ZuDibPtr dib;
            if (ImageKit::DecodeJpeg(stored, size_t(size), dib) != ImageKit::kOk) return false;
            // Other depths go through a DIB. Taking its rows in memory order for code 1 gives the
            // same turn-over as the negative step above.
            return DibToTile(dib.get(), tileWidth_, tileHeight_, bits, code == 1, buffer);
        }
        case 8: {
            int64_t w = 0, h = 0;
            if (!DeclaredSize(stored, size, false, w, h) || w != tileWidth_ || h != tileHeight_) return false;
            ZuDibPtr dib;
            ImageKit::PngExtras extras;
            if (ImageKit::DecodePngEx(stored, size_t(size), dib, &extras) != ImageKit::kOk) return false;
            return DibToTile(dib.get(), tileWidth_, tileHeight_, bits, false, buffer);
        }
        // A code not handled here makes ReadTile fail, so the tile is drawn as fill.
        default:
            return false;
    }
}

// ---- the cache ----

uint64_t QemWImage::GetCacheBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    return cacheBytes_;
}

bool QemWImage::IsTileCached(int tileNumber, int level) const
{
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    // Only looks: unlike GetCachedTile it does not renew the tile's stamp, so a prefetch that
    // finds a tile present does not protect it from eviction.
    return tileCache_.count(TileKey(tileNumber, level)) != 0;
}

bool QemWImage::GetCachedTile(uint64_t key, QByteArray& tile)
{
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    const auto it = tileCache_.find(key);
    if (it == tileCache_.end()) return false;
    // Shared: an eviction while the caller reads leaves its copy whole.
    tile = it->second->Bytes;
    // Marks the tile as used by the current request, which keeps RemoveOldest away from it.
    it->second->Stamp = requestStamp_;
    return true;
}

// Callers must hold the cache lock. `mark` is the cache limit: eviction stops below four fifths of
// it or just below the limit itself, depending on the flag. It may also run out of older tiles and
// end above either.
void QemWImage::RemoveOldest(uint64_t mark, bool fourFifths)
{
    // Only tiles of earlier requests may go, oldest first.
    const uint32_t now = requestStamp_;
    // The keys are gathered first because erasing would invalidate the iterator of the loop over
    // the map.
    std::vector<std::pair<uint32_t, uint64_t>> candidates;
    for (const auto& [key, tile] : tileCache_)
        if (tile->Stamp < now) candidates.emplace_back(tile->Stamp, key);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& candidate : candidates) {
        const auto it = tileCache_.find(candidate.second);
        // The size must be subtracted before Give, which may move the bytes away and leave an
        // empty array.
        cacheBytes_ -= uint64_t(it->second->Bytes.size());
        SpareTileBuffers::Get().Give(std::move(it->second->Bytes));
        tileCache_.erase(it);
        if (fourFifths ? BelowFourFifths(cacheBytes_, mark) : cacheBytes_ < mark) break;
    }
}

// `evict` is false for prefetched tiles, which are added even beyond the limit; the TrimCache call
// after a later drawing request brings the total down.
void QemWImage::AddToCache(uint64_t key, const QByteArray& tile, bool evict)
{
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    if (evict && cacheLimit_ == 0) return;
    // Another thread may have decoded the same tile meanwhile. The first entry stays, and the
    // caller goes on with its own copy.
    if (tileCache_.count(key)) return;
    const auto size = uint64_t(tile.size());
    // Counted before the eviction, so that room is made for the new tile as well.
    cacheBytes_ += size;
    if (evict && cacheBytes_ > cacheLimit_) {
        const uint32_t now = requestStamp_;
        const bool any = std::any_of(tileCache_.begin(), tileCache_.end(),
                                     [&](const auto& entry) { return entry.second->Stamp < now; });
        // All cached tiles belong to the current request, so none may go. The new tile is left out
        // and its size taken back; the caller still draws from its copy.
        if (!any) {
            cacheBytes_ -= size;
            return;
        }
        RemoveOldest(cacheLimit_, true);
    }
    auto entry = std::make_unique<_WImageTile>();
    entry->Bytes = tile;
    entry->Stamp = requestStamp_;
    tileCache_.emplace(key, std::move(entry));
}

void QemWImage::TrimCache()
{
    // Trimming can wait: if another thread holds the lock, this request skips it and a later one
    // does the work.
    std::unique_lock<std::recursive_mutex> lock(cacheLock_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (cacheBytes_ > cacheLimit_) RemoveOldest(cacheLimit_, false);
}

void QemWImage::ClearCache()
{
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    // A tile that some reader still shares is not taken by the store and lives on until that
    // reader lets go.
    for (auto& entry : tileCache_) SpareTileBuffers::Get().Give(std::move(entry.second->Bytes));
    tileCache_.clear();
    cacheBytes_ = 0;
}

// ---- prefetch ----

void QemWImage::Prefetch(RECT& rect, double scale, int flags)
{
    if (!IsOpen()) return;
    // Only the flags that choose a level count here. The rectangle is always clipped, so the plain
    // shifts below see no negative values.
    const int level = ChooseLevel(scale, flags & (kExplicitLevel | kEvenLevel | 0xF));
    if (GetLevelBits(level) == 0) return;
    RECT r = rect;
    if (!ClipAxis(r.top, r.bottom, height_) || !ClipAxis(r.left, r.right, width_)) return;
    rect = r;
    PrefetchTiles(RECT{r.left >> level, r.top >> level, r.right >> level, r.bottom >> level}, level);
}

void QemWImage::PrefetchTiles(const RECT& levelRect, int level)
{
    // Nothing is trimmed in this function, so a large prefetch can hold the cache above its limit
    // until the next drawing request.
    ++requestStamp_;
    // Only a level whose index was read has tile numbers (its grid then
    // holds at most kMaxLevelTiles tiles).
    if (level < 0 || size_t(level) >= tileIndex_.size()) return;
    const int columns = GetLevelTilesAcross(level), rows = GetLevelTilesDown(level);
    const int r0 = levelRect.top / tileHeight_, r1 = std::min(rows - 1, int(levelRect.bottom / tileHeight_));
    const int c0 = levelRect.left / tileWidth_, c1 = std::min(columns - 1, int(levelRect.right / tileWidth_));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) PrefetchTile(r * columns + c, level);
}

void QemWImage::PrefetchTile(int tileNumber, int level)
{
    if (level < 0 || size_t(level) >= tileIndex_.size()) return;
    const std::vector<TileEntry>& entries = tileIndex_[size_t(level)];
    if (tileNumber < 0 || size_t(tileNumber) >= entries.size()) return;
    const TileEntry& entry = entries[size_t(tileNumber)];
    if (entry.StoredSize == 0 || IsTileCached(tileNumber, level)) return;
    if (entry.Count != RawTileBytes(level) || entry.Count <= 0) return;
    // A fresh array rather than a spare one, since the cache keeps this memory in any case.
    QByteArray tile(qsizetype(entry.Count), Qt::Uninitialized);
    std::vector<uint8_t> stored;
    if (ReadTile(entry, level, reinterpret_cast<uint8_t*>(tile.data()), stored)) {
        ++reads_;
        AddToCache(TileKey(tileNumber, level), tile, false);
    }
}

// ---- the raster description reader's opener ----

int QemOpenWImageInfo(const QString& path, QemWImageInfo& out)
{
    // The image lives only for this call and closes its file on return. When the open fails, `out`
    // is left untouched.
    QemWImage image;
    if (!image.Open(path)) return 0;
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    out.bitCount = image.GetBitCount();
    out.colorCount = image.GetColorsUsed();
    out.cmyk = image.GetCmyk();
    image.GetRecord(out.frame);
    return 1;
}
