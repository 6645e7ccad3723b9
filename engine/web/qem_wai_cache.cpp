// The manager's decoded-image cache and the sources of its images: whole
// raster files, regions of tiled TIFF files, regions of wide-area images,
// and a project's network source.

#include <QtCore/QDebug>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

#include "engine/project/qem_mgr.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_wide_image.h"
#include "platform/core/win_path.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_path.h"

namespace {

// Serves background images as borrowed bitmaps out of one list, cache_, kept with the least
// recently used entry first. A request for a whole image or a region looks through the list and
// moves a hit to the back; on a miss it trims the list to the budget, loads the picture and
// appends it. Pointers handed out while a paint runs mark their entries as lent, which keeps
// trimming away from them until the outermost paint ends. Readers for tiled TIFF and wide-area
// files stay open in lists of their own, one per path, until they are closed by path.
constexpr uint64_t kMiB = 1048576;
// Bytes a network image may bring into memory.
constexpr uint64_t kMaxNetImageBytes = 1ULL << 30;

// The extensions are given with their leading dot, and case does not matter.
bool HasExtension(const QString& path, std::initializer_list<const char*> extensions)
{
    QString extension;
    ZuPath::Split(path, nullptr, nullptr, nullptr, &extension);
    for (const char* e : extensions)
        if (extension.compare(QLatin1String(e), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Shared edges count as inside, so a rectangle contains itself and an identical request hits.
bool Contains(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Gives an empty array for an empty file, one over the limit or a short read, so callers need only
// test for emptiness. The limit of 2 to the 30 also keeps the length within the 32-bit count that
// Read takes.
QByteArray ReadAll(CFile* file)
{
    const uint64_t length = file->GetLength();
    if (length == 0 || length > kMaxNetImageBytes) return {};
    file->Seek(0, CFile::begin);
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (file->Read(bytes.data(), unsigned(length)) != length) return {};
    return bytes;
}

}  // namespace

// A negative CacheMB counts as 0. The product is taken in 64 bits, as 4096 MB would already
// overflow 32.
uint64_t QemWai::Budget() const { return uint64_t(std::max(CacheMB, 0)) * kMiB; }

uint64_t QemWai::GetCacheBytes() const
{
    uint64_t total = 0;
    for (const CacheEntry& e : cache_) total += e.size;
    return total;
}

// The cache keeps ownership of the bitmap. Outside a paint nothing is marked, so the pointer holds
// only until a later miss trims the entry.
const BITMAPINFOHEADER* QemWai::Lend(CacheEntry& entry)
{
    if (paintDepth_ > 0) entry.lent = true;
    return entry.dib.get();
}

// Paints nest: at depth 2 the first call leaves 1 and the marks stay, and the second reaches 0 and
// drops them.
void QemWai::EndPaint()
{
    if (paintDepth_ > 0) --paintDepth_;
    if (paintDepth_ == 0)
        for (CacheEntry& e : cache_) e.lent = false;
}

// Takes the caller's sum instead of adding up again, and stops once it fits: three entries of 40
// against a limit of 100 lose just the oldest, leaving 80. The result can stay above the limit
// when lent entries remain.
uint64_t QemWai::TrimCache(uint64_t total, uint64_t limit)
{
    // Oldest first; an image the running paint still draws from stays.
    for (auto it = cache_.begin(); total > limit && it != cache_.end();) {
        if (it->lent) {
            ++it;
            continue;
        }
        // The minimum keeps the unsigned total from wrapping below zero.
        total -= std::min(total, it->size);
        it = cache_.erase(it);
    }
    return total;
}

// Does not trim, so the newest image stays even if it alone exceeds the budget. A reduction of 0
// marks a whole image.
void QemWai::AddToCache(ZuDibPtr dib, const QString& path, const RECT* rect, double reduction)
{
    if (!dib) return;
    CacheEntry entry;
    // The size has to be taken before the next line moves the bitmap away.
    entry.size = uint64_t(std::max<int64_t>(DibTotalSize(dib.get()), 0));
    entry.dib = std::move(dib);
    entry.path = path;
    entry.reduction = reduction;
    if (rect) entry.rect = *rect;
    cache_.push_back(std::move(entry));
}

// Finds the entry by pointer, not by path. Callers must go on with the returned pointer, since the
// entry may hold another bitmap after the reduction; the size is taken anew so that trimming
// counts correctly. A bitmap the cache does not hold comes back as it was.
const BITMAPINFOHEADER* QemWai::ReduceCachedImage(const BITMAPINFOHEADER* dib, uint32_t flags)
{
    for (CacheEntry& e : cache_) {
        if (e.dib.get() != dib) continue;
        if (ReduceDeepDib(e.dib, 8, flags))
            e.size = uint64_t(std::max<int64_t>(DibTotalSize(e.dib.get()), 0));
        return e.dib.get();
    }
    return dib;
}

// On a hit, rect grows to the area the cached bitmap covers: a request for 100 to 200 met by an
// entry for 0 to 1000 returns 0 to 1000, and the caller must place the bitmap by that. On a miss,
// scanned is the size of the entire cache, ready for TrimCache. Comparing reductions exactly works
// because both sides come from the same quantising steps.
const BITMAPINFOHEADER* QemWai::FindRegion(const QString& path, RECT& rect, double reduction,
                                           uint64_t& scanned)
{
    scanned = 0;
    for (size_t i = 0; i < cache_.size(); ++i) {
        CacheEntry& e = cache_[i];
        if (e.reduction == reduction && Contains(e.rect, rect) && WinPath::SamePath(e.path, path)) {
            // Moves entry i to the back and keeps the order of the rest. Afterwards e refers to a
            // different entry, hence the fresh reference.
            std::rotate(cache_.begin() + qsizetype(i), cache_.begin() + qsizetype(i) + 1, cache_.end());
            CacheEntry& hit = cache_.back();
            rect = hit.rect;
            return Lend(hit);
        }
        scanned += e.size;
    }
    return nullptr;
}

// Rounds away from 1 to a power of two: 2.1 gives 4 and 0.3 gives 0.25, while anything strictly
// between 0.5 and 2 gives 1. The result is never 0, so a region cannot be mistaken for a whole
// image.
double QemWai::QuantiseTiffReduction(double r)
{
    // Nearby scales share entries; a reduction that is no number reads 1:1.
    if (!std::isfinite(r) || r <= 0) return 1;
    if (r >= 2) {
        double q = 2;
        while (q < r && q < 0x1p30) q *= 2;
        return q;
    }
    if (r <= 0.5) {
        double q = 0.5;
        while (q > r && q > 0x1p-30) q /= 2;
        return q;
    }
    return 1;
}

// Below 2 the steps double from 0.001: 0.2 gives 0.256 and 1.9 gives 2.048. The steps 0.512 and
// 1.024 both become 1, so 0.3 reads at 1:1.
double QemWai::QuantiseDecoderReduction(double r)
{
    if (!std::isfinite(r) || r <= 0) return 1;
    if (r >= 2) return QuantiseTiffReduction(r);
    double q = 0.001;
    for (int k = 0; k < 100 && q < r; ++k) q *= 2;
    if (q > 0.5 && q < 2) return 1;
    return q;
}

ZuDibPtr QemWai::LoadImageFile(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    QemImage image;
    if (QemMgr* project = GetProject()) {
        const QString password = project->GetPassword();
        image.SetPassword(&password, 0);
    }
    if (!image.Load(path, nullptr, nullptr)) return nullptr;
    return image.DetachDib();
}

// Expects the caller to have searched and trimmed the cache. JPEG, PNG and .rez data is decoded
// from the opened network file; other types go through a temporary local copy. A failure is not
// cached, so the next request tries again.
const BITMAPINFOHEADER* QemWai::GetNetImage(QemMgr* project, const QString& path)
{
    ZuDibPtr dib;
    if (!HasExtension(path, {".jpg", ".jpeg", ".png", ".rez"})) {
        QString temp;
        if (project->DownloadNetFile(path, temp, 1, nullptr) > 0 && !temp.isEmpty()) {
            QemImage image;
            if (image.Load(temp, nullptr, nullptr)) dib = image.DetachDib();
        }
        // The copy goes whether or not it decoded.
        if (!temp.isEmpty()) ZuPath::DeleteFile(temp, 0);
    } else {
        std::unique_ptr<CFile> file(project->OpenNetFile(&path, 0, nullptr));
        if (!file) return nullptr;
        if (HasExtension(path, {".rez"})) {
            file->Seek(0, CFile::begin);
            QemImage image;
            if (image.ReadBinary(file.get(), nullptr, nullptr)) dib = image.DetachDib();
        } else {
            const QByteArray bytes = ReadAll(file.get());
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
            if (!bytes.isEmpty()) {
                if (HasExtension(path, {".png"}))
                    ImageKit::DecodePng(data, size_t(bytes.size()), dib);
                else
                    ImageKit::DecodeJpeg(data, size_t(bytes.size()), dib);
            }
        }
    }
    if (!dib) return nullptr;
    AddToCache(std::move(dib), path, nullptr, 0);
    return Lend(cache_.back());
}

const BITMAPINFOHEADER* QemWai::GetWholeImage(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    uint64_t total = 0;
    for (size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].reduction == 0 && WinPath::SamePath(cache_[i].path, path)) {
            std::rotate(cache_.begin() + qsizetype(i), cache_.begin() + qsizetype(i) + 1, cache_.end());
            return Lend(cache_.back());
        }
        total += cache_[i].size;
    }
    // Trimming comes before loading, so old images free their memory before the new one needs it.
    TrimCache(total, Budget());

    QemMgr* project = GetProject();
    // With a network source, the local searches below are not tried.
    if (project && project->HasNetSource()) return GetNetImage(project, path);

    ZuDibPtr dib = LoadImageFile(path);
    // The path as given failed, so it is tried relative to the project file, which needs a project
    // that has a path.
    if (!dib && project && !project->GetPathName().isEmpty()) {
        const QString base = project->GetPathName();
        if (WaiAbsPathFirst()) dib = LoadImageFile(ZuPath::MakeAbsolute(path, base));
        if (!dib) dib = LoadImageFile(ZuPath::LocateFile(path, base));
    }
    if (!dib) return nullptr;
    // Cached under the path asked for, so the next request hits at once.
    AddToCache(std::move(dib), path, nullptr, 0);
    return Lend(cache_.back());
}

const BITMAPINFOHEADER* QemWai::ReadTiffRegion(const QString& path, RECT& rect, double reduction,
                                               COLORREF color)
{
    if (path.isEmpty()) return nullptr;
    const double q = QuantiseTiffReduction(reduction);
    uint64_t total = 0;
    if (const BITMAPINFOHEADER* hit = FindRegion(path, rect, q, total)) return hit;
    TrimCache(total, Budget());
    QemWTiff* tiff = OpenTiff(path);
    if (!tiff) return nullptr;
    // The reader takes a scale, the inverse of the reduction: q = 4 reads at 0.25, so 1000 pixels
    // across become 250.
    ZuDibPtr dib = tiff->ReadRegion(rect, 1.0 / q, 0, color);
    if (!dib) return nullptr;
    AddToCache(std::move(dib), path, &rect, q);
    return Lend(cache_.back());
}

const BITMAPINFOHEADER* QemWai::ReadDecoderRegion(const QString& path, RECT& rect, double reduction)
{
    if (path.isEmpty()) return nullptr;
    const double q = QuantiseDecoderReduction(reduction);
    uint64_t total = 0;
    if (const BITMAPINFOHEADER* hit = FindRegion(path, rect, q, total)) return hit;
    TrimCache(total, Budget());
    // No MrSID, ECW or JPEG 2000 decoder is part of this system: such
    // images are not drawn, which the log says once per kind.
    if (HasExtension(path, {".sid", ".ecw", ".jp2"})) {
        // Static, so the message appears once per extension for all managers together; lower case
        // makes .ECW and .ecw one kind.
        static QSet<QString> told;
        QString extension;
        ZuPath::Split(path, nullptr, nullptr, nullptr, &extension);
        extension = extension.toLower();
        if (!told.contains(extension)) {
            told.insert(extension);
            qInfo().noquote()
                << QStringLiteral("Background images of type %1 are not drawn: no decoder").arg(extension);
        }
    }
    return nullptr;
}

// The bitmap belongs to the wide image and never enters cache_, so neither trimming nor lending
// touches it. The reduction is passed on unquantised.
const BITMAPINFOHEADER* QemWai::ReadWideRegion(const QString& path, RECT& rect, double reduction,
                                               COLORREF color)
{
    QemWideImage* wide = OpenWideImage(path);
    return wide ? wide->ReadRegion(rect, reduction, 0, color) : nullptr;
}

// The reader stays owned by tiffs_. A failed open is not remembered, so each later request tries
// the file again.
QemWTiff* QemWai::OpenTiff(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    for (OpenTiffFile& open : tiffs_)
        if (WinPath::SamePath(open.path, path)) return open.file.get();
    auto tiff = std::make_unique<QemWTiff>();
    if (QemBase* project = GetProjectObject()) tiff->SetProject(project);
    if (tiff->Open(path) <= 0) return nullptr;
    tiffs_.push_back({path, std::move(tiff)});
    return tiffs_.back().file.get();
}

QemWideImage* QemWai::OpenWideImage(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    // Canonical form lets /data/x/../Big.WNAI and /data/./big.wnai share one open image.
    const QString canonical = CanonicalizePath(path);
    for (OpenWideFile& open : wides_)
        if (WinPath::SamePath(open.path, canonical)) return open.image.get();
    QemWideImageMaker maker = GetWideImageMaker();
    if (!maker) return nullptr;
    std::unique_ptr<QemWideImage> wide = maker();
    if (!wide) return nullptr;
    if (QemBase* project = GetProjectObject()) wide->SetProject(project);
    if (!wide->Open(canonical)) return nullptr;
    // This half comes on top of what cache_ may hold, as GetCacheBytes does not count wide images.
    wide->SetMemoryBudget(Budget() / 2);
    wides_.push_back({canonical, std::move(wide)});
    return wides_.back().image.get();
}

// Pointers got from OpenTiff or OpenWideImage for this path end here, while regions already in
// cache_ stay. Each loop stops at its first match: the openers keep one entry per path, and
// erasing invalidates the iterator.
void QemWai::CloseTiledFiles(const QString& path)
{
    if (path.isEmpty()) return;
    for (auto it = wides_.begin(); it != wides_.end(); ++it)
        if (WinPath::SamePath(it->path, path)) {
            wides_.erase(it);
            break;
        }
    for (auto it = tiffs_.begin(); it != tiffs_.end(); ++it)
        if (WinPath::SamePath(it->path, path)) {
            tiffs_.erase(it);
            break;
        }
}
