// The tile caches of the tile base map: the folders on disk (this user's
// cache folder, tiles written whole or not at all, trimmed oldest first),
// the memory cache of decoded tiles, the conversion of decoded tiles for
// drawing and the colour filters.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/web/qem_cjbk.h"
#include "platform/core/posted_messages.h"
#include "platform/core/win_path.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"

namespace {

// 64 MiB, or 67108864 bytes. The same limit holds when a download is stored and when a cached tile
// is read back; a file of exactly this size still passes both.
constexpr int64_t kMaxTileFileBytes = int64_t(64) << 20;

QString WithSlash(QString folder)
{
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// Creates the folder (and its parents) and checks that a file can be made
// in it.
bool UsableFolder(const QString& folder)
{
    // Tests by doing: permission bits alone would not show a read-only mount or a full disk.
    // NewOnly makes the open fail if the probe's name is already taken, so an existing file is
    // never truncated, and the folder counts as usable only if the probe can be removed again.
    if (!QDir().mkpath(folder)) return false;
    const QString probe = folder + QStringLiteral("dkc%1.tmp").arg(TickCount());
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    f.close();
    return QFile::remove(probe);
}

QString UserCacheRoot() { return KivUserCacheFolder(QStringLiteral("tiles")); }

uint8_t Clamp255(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

// ---- folders ----

QString KivUserCacheFolder(const QString& leaf)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
    const QString root = WithSlash(base + QStringLiteral("/kiv2/") + leaf);
    // The result is not checked here, so the path comes back even if the folder could not be made;
    // StoreTileFile creates missing folders again and reports failure. Both the kiv2 folder and
    // the leaf are then limited to their owner, while the shared cache folder above them keeps its
    // permissions.
    QDir().mkpath(root);
    for (const QString& f : {base + QStringLiteral("/kiv2"), root})
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return root;
}

QString CjbkCacheRoot(const QString& folder)
{
    // A folder given by the caller wins and is not probed. The CacheFolder setting comes next, but
    // counts only if UsableFolder accepts it; a path that resolves to nothing or cannot be written
    // falls back to the user's own cache.
    if (!folder.isEmpty()) return WithSlash(folder);
    QString setting = ZuProfile::GetString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), QString());
    if (!setting.isEmpty()) {
        // A Windows path of older settings maps through the drive table.
        if (setting.contains(u'\\') || (setting.size() >= 2 && setting.at(1) == u':'))
            setting = NativePath::Resolve(setting);
        if (!setting.isEmpty()) {
            setting = WithSlash(setting);
            if (UsableFolder(setting)) return setting;
        }
    }
    return UserCacheRoot();
}

QString CjbkCacheFolder3(const QString& folder) { return CjbkCacheRoot(folder) + QStringLiteral("CJ3/"); }

QString CjbkCacheFolder4(const QString& folder) { return CjbkCacheRoot(folder) + QStringLiteral("CJ4/"); }

int StoreTileFile(const QString& path, const QByteArray& bytes)
{
    // Empty content is refused, so a failed download cannot leave a tile of zero bytes that later
    // looks cached.
    if (path.isEmpty() || bytes.isEmpty()) return 0;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return 0;
    // Written beside its name and renamed into place on commit.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    // A short write drops the temporary file; a tile already stored under this name stays as it
    // was.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return 0;
    }
    return f.commit() ? 1 : 0;
}

int StoreDownloadedTile(const DownloadJob& job, const QString& path)
{
    // Only a plain 200 answer is stored, so the body of an error page never lands in the cache as
    // a tile. Exceptions thrown while the stream is read end as 0, like the other failures.
    if (job.status != 200 || !job.stream) return 0;
    try {
        const uint64_t n = job.stream->GetLength();
        if (n == 0 || n > uint64_t(kMaxTileFileBytes)) return 0;
        QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
        // The download leaves the stream's position unspecified, so reading starts from an
        // explicit rewind, and a read shorter than the stated length rejects the tile.
        job.stream->SeekToBegin();
        if (job.stream->Read(bytes.data(), static_cast<unsigned>(n)) != n) return 0;
        return StoreTileFile(path, bytes);
    } catch (...) {
        return 0;
    }
}

// Removes files by age of last write until the total fits. With files of 30, 50 and 40 bytes from
// oldest to newest and a limit of 80, the total of 120 drops to 90 and then to 40, so two files go
// and 2 is returned.
int TrimTileCache(const QString& folder, int64_t maxBytes)
{
    struct File {
        QString path;
        qint64 size;
        QDateTime written;
    };
    std::vector<File> files;
    int64_t total = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Links are neither counted nor deleted, so the total covers only files that really lie in
        // the tree.
        if (info.isSymLink()) continue;
        files.push_back({info.filePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= maxBytes) return 0;
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.written < b.written; });
    int removed = 0;
    for (const File& f : files) {
        if (total <= maxBytes) break;
        // A file that cannot be removed stays in the total, and the next younger one is tried in
        // its place.
        if (QFile::remove(f.path)) {
            total -= f.size;
            ++removed;
        }
    }
    return removed;
}

int QemCJBK::TrimDiskCaches(bool always)
{
    // Holds the tick of the last trim, shared by all QemCJBK objects; -1 means none has run yet.
    // Unless always is set, a new scan waits 600000 ms, ten minutes, because walking the whole
    // tree is slow.
    static std::atomic<int64_t> last{-1};
    const int64_t now = static_cast<int64_t>(TickCount64());
    if (!always && last.load() >= 0 && now - last.load() < 600000) return 0;
    last.store(now);
    // The setting is in MiB and is widened to 64 bits before the shift, as 2048 << 20 would
    // overflow an int. The default gives each folder 1 GiB. A negative setting counts as 0, which
    // empties both folders.
    const int64_t maxBytes =
        int64_t(std::max(0, ZuProfile::GetInt(QStringLiteral("CJBK"), QStringLiteral("CacheMaxMB"), 2048)))
        << 20;
    const QString root = CjbkCacheRoot();
    // The mesh and the web-mercator tiles share the budget half and half.
    return TrimTileCache(root + QStringLiteral("CJ3/"), maxBytes / 2) +
           TrimTileCache(root + QStringLiteral("CJ4/"), maxBytes / 2);
}

void QemCJBK::FlushDownloads()
{
    queue_.Flush();
    // Passing false keeps the ten-minute pause, so frequent flushes do not each scan the disk.
    TrimDiskCaches(false);
}

int CjbkDownloadThreads()
{
    return std::clamp(ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CJMulti"), 50), 0,
                      256);
}

// ---- the memory cache ----

TileMemCache& TileMemCache::Get()
{
    // Allocated once and never deleted, so the cache can still be used while other static objects
    // are being destroyed at exit.
    static TileMemCache* cache = new TileMemCache;
    return *cache;
}

const BITMAPINFOHEADER* TileMemCache::Lookup(const QString& path, int32_t* transparency)
{
    const auto it = entries_.find(path);
    if (it == entries_.end() || !it->second.dib) return nullptr;
    // A hit gets a fresh stamp, which is what marks the tile as recently used. The pointer
    // returned still belongs to the cache: it is valid until the entry is replaced, evicted or
    // cleared.
    it->second.stamp = next_++;
    if (transparency) *transparency = it->second.transparency;
    return it->second.dib.get();
}

void TileMemCache::Store(const QString& path, ZuDibPtr dib, int32_t transparency)
{
    const auto it = entries_.find(path);
    if (it != entries_.end()) {
        // The same block coming back would get two owners and be freed twice, so the incoming
        // pointer gives up its claim. The entry's transparency and stamp stay unchanged in this
        // case.
        if (it->second.dib.get() == dib.get()) {
            (void)dib.release();  // the cache already owns it
            return;
        }
        it->second.dib = std::move(dib);
        it->second.transparency = transparency;
        it->second.stamp = next_++;
        return;
    }
    const int64_t n = static_cast<int64_t>(entries_.size());
    if (n > limit_) {
        // The least recently used go, entries and DIBs alike, so the map
        // stays bounded however long the program runs.
        const int64_t threshold = int64_t{next_} - (n - limit_);
        for (auto e = entries_.begin(); e != entries_.end();) {
            if (e->second.stamp < threshold)
                e = entries_.erase(e);
            else
                ++e;
        }
    }
    Entry entry;
    entry.dib = std::move(dib);
    entry.transparency = transparency;
    entry.stamp = next_++;
    entries_.emplace(path, std::move(entry));
}

void TileMemCache::Clear()
{
    // Frees every DIB, so pointers obtained from Lookup or LoadCachedTile must not be used
    // afterwards. With no entries left, the stamps can start again from 0.
    entries_.clear();
    next_ = 0;
}

// ---- tiles ----

ZuDibPtr SaveTileDib(ZuDibPtr dib, const QString& path, const QString& extension, int32_t transparency)
{
    if (!dib) return dib;
    const int bits = dib->biBitCount;
    const bool keyed = (transparency & kTileTransparent) != 0;
    // Only palette images and 24-bit images with a transparent colour need converting. All others
    // come back as they are, and are not written to path either.
    if (bits > 8 && !(bits == 24 && keyed)) return dib;
    QemImage image;
    image.AttachDib(std::move(dib));
    std::unique_ptr<QemImage> out;
    if (bits <= 8) {
        const BITMAPINFOHEADER* h = image.GetDib();
        // The low bits of transparency have two meanings: for a palette image the low byte is an
        // index into the colour table, for 24 bits the low 24 bits are the colour itself.
        const int index = transparency & 0xFF;
        if (keyed && index < static_cast<int>(h->biClrUsed)) {
            const RGBQUAD q = ZuDib::Colors(h)[index];
            // A COLORREF has red in its lowest byte, the reverse of the order in RGBQUAD: red
            // 0x12, green 0x34, blue 0x56 give 0x563412.
            const COLORREF key = COLORREF(q.rgbRed) | COLORREF(q.rgbGreen) << 8 | COLORREF(q.rgbBlue) << 16;
            out = image.ToAlpha32(key, 255);
        } else {
            // A transparent index outside the table names no colour.
            out = image.ConvertTo24();
        }
    } else {
        out = image.ToAlpha32(COLORREF(transparency & 0xFFFFFF), 255);
    }
    // If the conversion fails the caller gets the unconverted image back, not null.
    if (!out) return image.DetachDib();
    if (!path.isEmpty()) {
        QString target = path;
        // An extension is added only to a name that has none, with or without its own dot: "a/b"
        // with "png" or ".png" becomes "a/b.png".
        if (QFileInfo(target).suffix().isEmpty() && !extension.isEmpty())
            target += extension.startsWith(u'.') ? extension : u'.' + extension;
        int code = 0;
        // The outcome of saving does not affect the result: the converted image is returned either
        // way.
        out->Save(target, &code, nullptr);
    }
    return out->DetachDib();
}

int CheckBitmapSizeMm(int dpi, int width, int height)
{
    if (dpi <= 0) return 0;
    const double w = width * 25.4 / dpi, h = height * 25.4 / dpi;
    // Each side may have 420 mm and the area 124740 square mm, which is 420 by 297, an A3 sheet in
    // either direction. A square of 400 by 400 mm passes the side limits but fails on its area of
    // 160000.
    return w <= 420.0 && h <= 420.0 && w * h <= 124740.0 ? 1 : 0;
}

const BITMAPINFOHEADER* QemCJBK::LoadCachedTile(const QString& path, int flags, int jpeg,
                                                int32_t* transparency)
{
    if (transparency) *transparency = 0;
    const QFileInfo info(path);
    // The age check comes before the memory cache, so an outdated tile is not served from there
    // either. It applies only when flag bit 0 is set, the mode is not local and a day limit
    // exists.
    if (localMode_ == 0 && cacheDays_ > 0 && (flags & 1) && info.exists()) {
        // Age is measured up to created_, not up to now, so a file written after that has a
        // negative age and passes. With a limit of 7, an age of 7.9 days counts as 7 and is kept,
        // while 8 days returns null; the old file stays on disk.
        const qint64 seconds = info.lastModified().secsTo(created_);
        // Whole days, rounded toward zero.
        const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds) / 86400);
        if (cacheDays_ < days) return nullptr;
    }
    TileMemCache& cache = TileMemCache::Get();
    if (const BITMAPINFOHEADER* hit = cache.Lookup(path, transparency)) return hit;

    QFile f(path);
    // An oversized file is refused but, unlike a damaged one, not deleted.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxTileFileBytes) return nullptr;
    const QByteArray bytes = f.readAll();
    f.close();
    ZuDibPtr dib;
    int32_t transparent = 0;
    int status;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (jpeg) {
        status = ImageKit::DecodeJpeg(data, size_t(bytes.size()), dib);
    } else {
        ImageKit::PngExtras extras;
        status = ImageKit::DecodePngEx(data, size_t(bytes.size()), dib, &extras);
        transparent = extras.transparent;
    }
    if (status != ImageKit::kOk || !dib) {
        // A damaged tile is fetched again next time.
        QFile::remove(path);
        return nullptr;
    }
    // Flag 0x10 keeps the decoded image as it is, and 0x20 does so for 24 bits and more; otherwise
    // transparency is turned into alpha. The path is passed empty so that the converted image is
    // not written to disk.
    if (!(flags & 0x10) && (!(flags & 0x20) || dib->biBitCount < 24))
        dib = SaveTileDib(std::move(dib), QString(), QString(), transparent);
    if (!dib) return nullptr;
    // Taken before the move, because dib is empty afterwards. Store evicts before it inserts, so
    // the new entry survives its own call and the pointer is valid on return.
    const BITMAPINFOHEADER* kept = dib.get();
    cache.Store(path, std::move(dib), transparent);
    if (transparency) *transparency = transparent;
    return kept;
}

void QemCJBK::StoreMemCache(const QString& path, ZuDibPtr dib, int32_t transparency)
{
    TileMemCache::Get().Store(path, std::move(dib), transparency);
}

ZuDibPtr QemCJBK::FilterTileDib(const BITMAPINFOHEADER* dib, int* flags) const
{
    // Null with flags 0 means that no filter is switched on or that the image could not be copied;
    // the caller then goes on with its own image. The source may belong to the memory cache, so
    // the filters work on a copy.
    if (flags) *flags = 0;
    const bool grey = option_[2] & 1;
    const int bright = option_[3];
    const int white = option_[4];
    if (!dib || (!grey && bright <= 0 && white <= 0)) return nullptr;
    if (!ZuDib::IsValidHeader(dib)) return nullptr;
    const int64_t total = ZuDib::TotalBytes(dib);
    if (total <= 0) return nullptr;
    auto* block = static_cast<BITMAPINFOHEADER*>(std::malloc(size_t(total)));
    if (!block) return nullptr;
    std::memcpy(block, dib, size_t(total));
    ZuDibPtr copy(block);
    const int bits = copy->biBitCount;
    const int w = copy->biWidth, h = std::abs(copy->biHeight);
    const int64_t rowBytes = ZuDib::RowBytes(copy.get());
    RGBQUAD* table = ZuDib::Colors(copy.get());
    const int colours = bits <= 8 ? static_cast<int>(copy->biClrUsed) : 0;
    uint8_t* pixels = ZuDib::Bits(copy.get());
    const int step = bits / 8;
    // Every colour of the image: the table, or the pixels of 24 and 32 bits.
    auto forEach = [&](auto&& fn) {
        if (bits <= 8) {
            for (int i = 0; i < colours; ++i) fn(&table[i].rgbBlue, false);
        } else if (bits == 24 || bits == 32) {
            for (int y = 0; y < h; ++y) {
                uint8_t* p = pixels + y * rowBytes;
                for (int x = 0; x < w; ++x, p += step) fn(p, bits == 32);
            }
        }
    };
    int done = 0;
    if (grey) {
        forEach([](uint8_t* p, bool alpha) {
            // Weights for blue, green and red add up to 100. Blue 100, green 150, red 200 give
            // 159, which images without alpha raise by 30 to 189. Above 225 the sum would pass 255
            // and wrap in a byte, so those values become 255 directly.
            const int m = (11 * p[0] + 59 * p[1] + 30 * p[2]) / 100;
            const uint8_t v = alpha ? uint8_t(m) : m > 225 ? uint8_t(255) : uint8_t(m + 30);
            p[0] = p[1] = p[2] = v;
        });
        done |= 1;
    }
    if (bright > 0) {
        // A gamma curve with an exponent below 1 lifts the middle tones: bright 50 gives 0.5,
        // which turns 64 into 128 and leaves 0 and 255 alone. From 100 upward the exponent is 0
        // and every value becomes 255. The table saves calling pow for each pixel.
        const double x = std::clamp((100.0 - bright) / 100.0, 0.0, 2000.0);
        uint8_t curve[256];
        for (int c = 0; c < 256; ++c) curve[c] = Clamp255(std::round(std::pow(c / 255.0, x) * 255.0));
        forEach([&](uint8_t* p, bool) {
            for (int k = 0; k < 3; ++k) p[k] = curve[p[k]];
        });
        done |= 2;
    }
    if (white > 0 && (bits == 8 || bits == 24 || bits == 32)) {
        forEach([&](uint8_t* p, bool) {
            // Mixes each channel toward 255 by white percent: 100 with white 20 becomes (8000 +
            // 5100) / 100 = 131. Clamping covers settings above 100.
            for (int k = 0; k < 3; ++k) p[k] = Clamp255(((100 - white) * p[k] + white * 255) / 100);
        });
        done |= 4;
    }
    // Bits 1, 2 and 4 report the grey, brightness and white steps, in the order in which they were
    // applied.
    if (flags) *flags = done;
    return copy;
}
