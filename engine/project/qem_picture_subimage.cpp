/*
 * Supplies reduced copies of large picture images, held in memory under one byte budget shared by
 * the maps and, at higher levels, as files in a cache folder. A request turns the draw ratio into
 * a fixed factor, looks in the picture's own map, then on disk, and only then reduces the full
 * DIB. What is found or made goes to the map, which owns it, so callers get a borrowed pointer.
 * Writing a file also trims the folder. File names carry a key of the source's path, size and
 * time, so a changed source misses its old copies.
 */
#include "engine/project/qem_picture_subimage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_xml_records.h"
#include "engine/project/qem_picture.h"
#include "util/core/zu_profile.h"

namespace {

const QString kSection = QStringLiteral("QemPicture");

struct State {
    QemSubImageLimits limits;
    // Once true, the profile is not read again; SetLimits sets it too, so that its values are not
    // replaced on the next use.
    bool read = false;
    // Bytes of the DIBs entered in the maps, summed over the maps of the process. It has to change
    // together with a map's contents, or the budget drifts; a DIB kept in outside_ is not counted.
    int64_t total = 0;
    QString folderOverride;
};

State& Shared()
{
    static State state;
    return state;
}

// Null, or a header without a positive size, counts as 0, so subtracting an entry takes off just
// what entering it added.
int64_t DibBytes(const BITMAPINFOHEADER* dib)
{
    const int64_t n = dib ? ZuDib::TotalBytes(dib) : -1;
    return n > 0 ? n : 0;
}

// Each missing component made 0700; the last must be a real folder of this
// user that nobody else can write (a planted folder or link is refused).
bool MakePrivateFolder(const QString& folder)
{
    // cleanPath also drops a closing slash. With one, the lstat below would follow a link at the
    // end of the path instead of reporting the link itself.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
    std::string path;
    for (qsizetype i = 0; i <= native.size(); ++i) {
        // Cuts the path at each slash but a leading one, and at its end: /a/b gives mkdir /a, then
        // mkdir /a/b. EEXIST is the normal answer for folders already there, so what stands at the
        // path is judged afterwards, on the last component.
        if (i == native.size() || (native[i] == '/' && i > 0)) {
            path.assign(native.constData(), size_t(i));
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Any group or other bit is taken away: 0755 & 077 is 055, so the folder is set to 0700, while
    // 0700 gives 0 and is left as it is.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
}

// The image and side come as a pair: either both are set or both are null. side points into the
// returned object, so it must not be used after that object is gone.
std::unique_ptr<QemBase> TemporaryImage(QemSideImage*& side)
{
    std::unique_ptr<QemBase> image = QemClassRegistry::Create(QStringLiteral("QemImage"));
    side = image ? dynamic_cast<QemSideImage*>(image.get()) : nullptr;
    if (!side) image.reset();
    return image;
}

// Pixel i of a row of a 1/4/8/16/24/32-bit DIB as blue, green, red.
inline void ReadPixel(const uint8_t* row, int bits, int x, const RGBQUAD* table, int tableSize, uint32_t& b,
                      uint32_t& g, uint32_t& r)
{
    int index = -1;
    switch (bits) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            index = (row[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            index = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
            break;
        case 8:
            index = row[x];
            break;
        case 16: {
            // Five bits for each colour, blue lowest, scaled to 0..255 with rounding: 31 gives
            // 7920 / 31 = 255 and 16 gives 4095 / 31 = 132.
            const unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
            b = ((v & 31) * 255 + 15) / 31;
            g = (((v >> 5) & 31) * 255 + 15) / 31;
            r = (((v >> 10) & 31) * 255 + 15) / 31;
            return;
        }
        case 24:
            b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            return;
        default:
            b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
            return;
    }
    // A pixel value beyond the colour table becomes black rather than a read past the table's end.
    if (index < tableSize) {
        b = table[index].rgbBlue, g = table[index].rgbGreen, r = table[index].rgbRed;
    } else {
        b = g = r = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- limits

QemSubImageLimits& QemSubImages::Limits()
{
    State& s = Shared();
    // The profile is read on first use. By default memory gets 0x20000000 bytes (512 MiB) and the
    // folder four times that, 2 GiB; a negative byte setting gives the folder a budget of 0.
    if (!s.read) {
        s.read = true;
        s.limits.level = ZuProfile::GetInt(kSection, QStringLiteral("SubImageCache"), 3);
        s.limits.days = ZuProfile::GetInt(kSection, QStringLiteral("SubImageCacheDay"), 30);
        s.limits.bytes = ZuProfile::GetInt64(kSection, QStringLiteral("SubImageCacheBytes"), 0x20000000);
        s.limits.diskBytes = std::max<int64_t>(s.limits.bytes, 0) * 4;
    }
    return s.limits;
}

int64_t QemSubImages::Total() { return Shared().total; }

void QemSubImages::SetLimits(const QemSubImageLimits& limits)
{
    Shared().read = true;
    Shared().limits = limits;
}

void QemSubImages::SetCacheFolderOverride(const QString& folder) { Shared().folderOverride = folder; }

// The override comes first, then the profile, then the user's cache folder; a relative
// XDG_CACHE_HOME is passed over. The piccache part is added in every case, so trimming, which
// deletes files whatever their name, works in a subfolder and not in the configured folder itself.
QString QemSubImages::CacheFolder()
{
    QString base = Shared().folderOverride;
    if (base.isEmpty()) base = ZuProfile::GetString(kSection, QStringLiteral("CacheFolder"), QString());
    if (base.isEmpty()) {
        // Per user, never the shared temporary folder: what is found there
        // is drawn as chart imagery.
        base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.cache");
        base += QStringLiteral("/kiv2");
    }
    return QDir::cleanPath(base) + QStringLiteral("/piccache");
}

void QemSubImages::TrimCacheFolder(const QString& folder, int64_t budget, int32_t days)
{
    QDir dir(folder);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    // Newest first: keep while within the budget and the age.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int64_t kept = 0;
    for (const QFileInfo& f : files) {
        const int64_t age = f.lastModified().toUTC().daysTo(now);
        // A file that does not fit is removed, but the walk goes on, so a smaller, older one may
        // still stay. With a budget of 100 and sizes 60, 50, 30 from the newest, the 50 goes and
        // 60 + 30 = 90 remain.
        if (age <= days && kept + f.size() <= budget) {
            kept += f.size();
            continue;
        }
        QFile::remove(f.absoluteFilePath());
    }
}

// ---------------------------------------------------------------- the map

BITMAPINFOHEADER* QemSubImageMap::Find(int32_t factor) const
{
    auto it = map_.find(factor);
    return it != map_.end() && it->second && it->second->biSize == 40 ? it->second.get() : nullptr;
}

// Takes ownership in every case and returns a pointer that the map keeps alive. entered tells
// whether the DIB went into the map proper, where Find can see it.
BITMAPINFOHEADER* QemSubImageMap::Enter(int32_t factor, ZuDibPtr dib, bool* entered)
{
    if (entered) *entered = false;
    BITMAPINFOHEADER* out = dib.get();
    if (!dib) return nullptr;
    auto it = map_.find(factor);
    if (it != map_.end()) {
        // The size the total counts for this entry follows the new DIB.
        State& s = Shared();
        s.total = std::max<int64_t>(0, s.total - DibBytes(it->second.get()) + DibBytes(dib.get()));
        // The old DIB is freed here, so pointers handed out earlier for this factor end. A
        // replacement is not held against the budget; only new factors are.
        it->second = std::move(dib);
        if (entered) *entered = true;
        return out;
    }
    const int64_t size = DibBytes(dib.get());
    State& s = Shared();
    if (s.total + size <= QemSubImages::Limits().bytes) {
        s.total += size;
        map_.emplace(factor, std::move(dib));
        if (entered) *entered = true;
    } else {
        // Over the budget, the DIB is kept just so that the returned pointer stays valid. There is
        // one such place per map: the next DIB that does not fit frees this one.
        outside_ = std::move(dib);
    }
    return out;
}

// Gives this map's bytes back to the shared total before the DIBs go, since their sizes are read
// from their headers. Pointers obtained from Find or Enter end here.
void QemSubImageMap::Clear()
{
    State& s = Shared();
    for (auto& [factor, dib] : map_) s.total -= DibBytes(dib.get());
    if (s.total < 0) s.total = 0;
    map_.clear();
    outside_.reset();
}

// ---------------------------------------------------------------- the picture

const BITMAPINFOHEADER* QemPicture::GetBitmapInfo()
{
    // The header type starts with its size field set: a width tells it is known.
    if (BitmapInfoCache.biSize == 40 && BitmapInfoCache.biWidth > 0) return &BitmapInfoCache;
    const QString path = GetPathName();
    if (path.isEmpty()) return nullptr;
    QemSideImage* side = nullptr;
    std::unique_ptr<QemBase> image = TemporaryImage(side);
    BITMAPINFOHEADER h{};
    // A failure is not cached, so the next call tries the file again.
    if (!side || !side->ReadSideImageFileInfo(path, h) || h.biSize != 40) return nullptr;
    BitmapInfoCache = h;
    return &BitmapInfoCache;
}

// For ratios below 0.4, ratio times factor stays under 0.8 (0.4 * 2, 0.2 * 4, 0.05 * 16, 0.02 *
// 40, 0.01 * 80), so a reduction is still shrunk when drawn and never enlarged.
int32_t QemPicture::SubImageFactor(double ratio)
{
    if (ratio >= 0.2) return 2;
    if (ratio >= 0.05) return 4;
    if (ratio >= 0.02) return 16;
    if (ratio >= 0.01) return 40;
    return 80;
}

BITMAPINFOHEADER* QemPicture::GetSubImage(double ratio)
{
    const QemSubImageLimits& limits = QemSubImages::Limits();
    // Written as a negation so that a NaN ratio is refused as well. Level 1 returns only what the
    // map already holds, level 2 adds the files and reduction by sampling, and level 3 adds
    // averaging.
    if (Type != kImage || !(ratio < 0.4) || limits.level < 1) return nullptr;
    const BITMAPINFOHEADER* info = GetBitmapInfo();
    if (!info || info->biWidth <= 1024 || std::abs(info->biHeight) <= 1024) return nullptr;
    const int32_t factor = SubImageFactor(ratio);
    if (BITMAPINFOHEADER* hit = FindSubImage(factor)) return hit;
    if (limits.level < 2 || GetPathName().isEmpty()) return nullptr;
    QemBase* image = GetImage();
    auto* side = image ? dynamic_cast<QemSideImage*>(image) : nullptr;
    const BITMAPINFOHEADER* dib = side ? side->GetSideImageDibPtr() : nullptr;
    if (!dib) return nullptr;
    ZuDibPtr copy;
    if (limits.level >= 3 && ImageDrawFlag == 0) copy = ReduceDibSmooth(dib, factor);
    if (!copy) copy = ReduceDibSample(dib, factor);
    // Nothing reduced: the painter draws the whole image.
    if (!copy) return const_cast<BITMAPINFOHEADER*>(dib);
    return AddSubImage(factor, std::move(copy), true);
}

// For C:/maps/a.b.tif with factor 4 and key K, the folder becomes _maps_, the base _maps__a.b and
// the whole name _maps__a.b_K_4.tif. Only the base is ever shortened, from its front, so key,
// factor and extension survive in a long name.
QString QemPicture::MakeCacheName(const QString& path, int32_t factor, const QString& key)
{
    QString normal = path;
    normal.replace(u'\\', u'/');
    const QFileInfo fi(normal);
    // The folder part with its closing separator, as the path spells it.
    QString folder = normal.left(normal.lastIndexOf(u'/') + 1);
    // A drive or the root gives no part of the name.
    if (folder.size() >= 2 && folder[1] == u':') folder = folder.mid(2);
    QString base = folder;
    base.replace(u'/', u'_');
    base += u'_' + fi.completeBaseName();
    if (base.size() > 250) base = u'_' + base.right(250);
    const QString ext = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    QString tail = QStringLiteral("_%1").arg(factor) + ext;
    if (!key.isEmpty()) tail.prepend(u'_' + key);
    // Linux names hold at most 255 bytes: the readable part gives way.
    while (base.size() > 1 && QFile::encodeName(base + tail).size() > 255) base = u'_' + base.mid(2);
    return base + tail;
}

QString QemPicture::CacheFilePath(int32_t factor)
{
    const QString path = GetPathName();
    if (path.isEmpty()) return {};
    // Size and modification time, down to nanoseconds, go into the key with the full path. An
    // edited source therefore gets a new name, and its old copies wait for the trimming. A missing
    // source or one that is no regular file has no cache name.
    struct stat st {};
    const QString full = QFileInfo(path).absoluteFilePath();
    const QByteArray native = QFile::encodeName(full);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(native);
    const QByteArray stamp = QByteArray::number(qint64(st.st_size)) + '/' +
                             QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                             QByteArray::number(qint64(st.st_mtim.tv_nsec));
    hash.addData(stamp);
    const QString key = QString::fromLatin1(hash.result().toHex().left(16));
    return GetCacheFolder() + u'/' + MakeCacheName(full, factor, key);
}

QString QemPicture::GetCacheFolder() { return QemSubImages::CacheFolder(); }

BITMAPINFOHEADER* QemPicture::FindSubImage(int32_t factor)
{
    const QemSubImageLimits& limits = QemSubImages::Limits();
    if (Type != kImage || limits.level < 1) return nullptr;
    if (BITMAPINFOHEADER* hit = SubImages.Find(factor)) return hit;
    if (limits.level < 2 || GetPathName().isEmpty()) return nullptr;
    const QString file = CacheFilePath(factor);
    if (file.isEmpty()) return nullptr;
    const QFileInfo fi(file);
    if (!fi.isFile() || fi.isSymLink()) return nullptr;
    // Age is tested here too, because trimming runs only after a write and an expired file can
    // still be present.
    if (fi.lastModified().toUTC().daysTo(QDateTime::currentDateTimeUtc()) > limits.days) return nullptr;
    QemSideImage* side = nullptr;
    std::unique_ptr<QemBase> image = TemporaryImage(side);
    if (!side) return nullptr;
    int code = 0;
    if (!image->Load(file, &code, nullptr)) return nullptr;
    // Takes the DIB out of the temporary image, which would otherwise still own it when it is
    // destroyed at the end of this method.
    ZuDibPtr dib = side->ExchangeSideImageDib(nullptr);
    if (!dib || !ZuDib::IsValidHeader(dib.get())) return nullptr;
    // A copy of another size is not this source's reduction.
    const BITMAPINFOHEADER* info = GetBitmapInfo();
    // The division must match the one in the reducers: a source 5000 wide at factor 16 has a copy
    // 312 wide. Heights are compared without their sign.
    if (info && (dib->biWidth != info->biWidth / factor ||
                 std::abs(dib->biHeight) != std::abs(info->biHeight) / factor))
        return nullptr;
    // Not written back: a new write would renew the file's time, and with it the age just tested.
    return AddSubImage(factor, std::move(dib), false);
}

BITMAPINFOHEADER* QemPicture::AddSubImage(int32_t factor, ZuDibPtr dib, bool writeFile)
{
    const QemSubImageLimits& limits = QemSubImages::Limits();
    if (limits.level < 1 || !dib) return nullptr;
    // From here on the map owns the DIB. Whatever happens to the file, held is returned, so a
    // failed save costs only the disk copy.
    BITMAPINFOHEADER* held = SubImages.Enter(factor, std::move(dib));
    if (!writeFile || limits.level < 2 || GetPathName().isEmpty()) return held;
    const QString file = CacheFilePath(factor);
    if (file.isEmpty() || !MakePrivateFolder(GetCacheFolder())) return held;
    QemSideImage* side = nullptr;
    std::unique_ptr<QemBase> image = TemporaryImage(side);
    if (!side) return held;
    // The temporary image borrows the DIB for the save and hands it back.
    ZuDibPtr lent(held);
    ZuDibPtr previous = side->ExchangeSideImageDib(std::move(lent));
    if (previous.get() == held) {
        // An image class that cannot take a DIB: nothing to save.
        (void)previous.release();
        return held;
    }
    int code = 0;
    image->SaveAs(file, &code, nullptr);
    (void)side->ExchangeSideImageDib(nullptr).release();
    QemSubImages::TrimCacheFolder(GetCacheFolder(), limits.diskBytes, limits.days);
    return held;
}

ZuDibPtr QemPicture::ReduceDibSmooth(const BITMAPINFOHEADER* dib, int32_t factor)
{
    if (factor <= 1 || !ZuDib::IsValidHeader(dib)) return nullptr;
    const int sw = dib->biWidth, sh = std::abs(dib->biHeight);
    // Columns and rows left over at the end are not used: 1025 pixels at factor 2 give 512, and
    // the last one is never read.
    const int w = sw / factor, h = sh / factor;
    if (w < 1 || h < 1) return nullptr;
    // The result is 24-bit for any source depth, since averages of table colours need not be in
    // the table.
    ZuDibPtr out = ZuDib::Alloc(w, h, 24, 0);
    if (!out) return nullptr;
    out->biXPelsPerMeter = dib->biXPelsPerMeter;
    out->biYPelsPerMeter = dib->biYPelsPerMeter;
    const uint8_t* src = ZuDib::Bits(dib);
    const RGBQUAD* table = ZuDib::Colors(dib);
    const int tableSize = int(dib->biClrUsed);
    const int64_t srcRow = ZuDib::RowBytes(dib);
    const int64_t dstRow = ZuDib::RowBytes(out.get());
    uint8_t* dst = ZuDib::Bits(out.get());
    const int bits = dib->biBitCount;
    // The mean of each factor x factor block: the source is read once, row
    // by row, whatever its size.
    std::vector<uint32_t> sums(size_t(w) * 3);
    // A sum reaches at most 255 * n; for factor 80 that is 255 * 6400 = 1632000, far within 32
    // bits. Adding n / 2 rounds to nearest: 10, 10, 11, 11 give (42 + 2) / 4 = 11.
    const uint32_t n = uint32_t(factor) * uint32_t(factor);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int k = 0; k < factor; ++k) {
            const uint8_t* row = src + int64_t(y * factor + k) * srcRow;
            for (int x = 0; x < w; ++x) {
                uint32_t* s = &sums[size_t(x) * 3];
                for (int i = 0; i < factor; ++i) {
                    uint32_t b = 0, g = 0, r = 0;
                    ReadPixel(row, bits, x * factor + i, table, tableSize, b, g, r);
                    s[0] += b, s[1] += g, s[2] += r;
                }
            }
        }
        uint8_t* o = dst + int64_t(y) * dstRow;
        for (int x = 0; x < w * 3; ++x) o[x] = uint8_t((sums[size_t(x)] + n / 2) / n);
    }
    return out;
}

ZuDibPtr QemPicture::ReduceDibSample(const BITMAPINFOHEADER* dib, int32_t factor)
{
    if (factor <= 1 || !ZuDib::IsValidHeader(dib)) return nullptr;
    const int sw = dib->biWidth, sh = std::abs(dib->biHeight);
    const int w = sw / factor, h = sh / factor;
    if (w < 1 || h < 1) return nullptr;
    const int bits = dib->biBitCount;
    // Keeps the source's depth and colour table, since pixels are copied and not mixed. Each block
    // is represented by its first pixel in the first of its stored rows.
    ZuDibPtr out = ZuDib::Alloc(w, h, bits, int(dib->biClrUsed));
    if (!out) return nullptr;
    out->biXPelsPerMeter = dib->biXPelsPerMeter;
    out->biYPelsPerMeter = dib->biYPelsPerMeter;
    if (dib->biClrUsed)
        std::memcpy(ZuDib::Colors(out.get()), ZuDib::Colors(dib), sizeof(RGBQUAD) * dib->biClrUsed);
    const uint8_t* src = ZuDib::Bits(dib);
    uint8_t* dst = ZuDib::Bits(out.get());
    const int64_t srcRow = ZuDib::RowBytes(dib);
    const int64_t dstRow = ZuDib::RowBytes(out.get());
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + int64_t(y) * factor * srcRow;
        uint8_t* d = dst + int64_t(y) * dstRow;
        switch (bits) {
            case 1:
                for (int x = 0; x < w; ++x) {
                    const int sx = x * factor;
                    // With factor 4, x = 10 reads source pixel 40, the top bit of byte 5, and
                    // writes mask 0x20 in byte 1. The bit is set or cleared explicitly, so its
                    // former value does not matter.
                    const uint8_t bit = uint8_t(0x80 >> (x & 7));
                    if ((s[sx >> 3] >> (7 - (sx & 7))) & 1)
                        d[x >> 3] |= bit;
                    else
                        d[x >> 3] &= uint8_t(~bit);
                }
                break;
            case 4:
                for (int x = 0; x < w; ++x) {
                    const int sx = x * factor;
                    const uint8_t v = (sx & 1) ? (s[sx >> 1] & 15) : (s[sx >> 1] >> 4);
                    // Two pixels share a byte, the even one in the high half, so each write
                    // preserves the other half.
                    if (x & 1)
                        d[x >> 1] = uint8_t((d[x >> 1] & 0xF0) | v);
                    else
                        d[x >> 1] = uint8_t((d[x >> 1] & 0x0F) | (v << 4));
                }
                break;
            default: {
                const int bytes = bits / 8;
                for (int x = 0; x < w; ++x)
                    std::memcpy(d + x * bytes, s + int64_t(x) * factor * bytes, size_t(bytes));
                break;
            }
        }
    }
    return out;
}
