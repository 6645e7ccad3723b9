#pragma once
// Reduced copies of a raster picture's image (sub-images), one per
// reduction factor, held in memory by the picture and on disk in a cache
// folder that later runs of the program read again.
//
// The disk cache belongs to the user alone (a 0700 folder under
// $XDG_CACHE_HOME, or under the folder the settings name) and its file
// names carry a hash of the source's full path, size and modification
// time: two charts of the same name never share an entry and a source
// changed on disk is never drawn from a stale copy. Files are written
// through the safe save of the image class and the folder is trimmed,
// oldest first, when it grows past its budget.

#include <cstdint>
#include <map>

#include <QtCore/QString>

#include "util/gfx/zu_dib.h"

// The process-wide limits and the bytes all pictures hold in sub-images.
// Read from section "QemPicture" by the first use; tests set them.
struct QemSubImageLimits {
    // 0 or less none, 1 memory only, 2 also made by sampling and kept on
    // disk, 3 or more made by smooth reduction.
    int32_t level = 3;
    int32_t days = 30;               // a disk copy older than this is not used
    int64_t bytes = 0x20000000;      // held in memory by all pictures
    int64_t diskBytes = 0x80000000;  // the cache folder is trimmed to this
};

namespace QemSubImages {
QemSubImageLimits& Limits();
// The sizes of all sub-images entered in pictures' maps.
int64_t Total();
// Sets the limits (and marks them read) for tests and settings dialogs.
void SetLimits(const QemSubImageLimits& limits);
// The cache folder of the settings, ending in "piccache" (no separator).
QString CacheFolder();
// Replaces the folder the cache lives in (empty: from the settings).
void SetCacheFolderOverride(const QString& folder);
// Deletes cache files oldest first until the folder is within `budget`
// bytes; files older than the age limit go in any case.
void TrimCacheFolder(const QString& folder, int64_t budget, int32_t days);
}  // namespace QemSubImages

// A picture's sub-images by factor; it owns them and keeps the process-wide
// total. A copy that the budget keeps out of the map is held here as well
// (one at a time) so that what the painter is handed always has an owner.
class QemSubImageMap {
public:
    QemSubImageMap() = default;
    ~QemSubImageMap() { Clear(); }
    QemSubImageMap(const QemSubImageMap&) = delete;
    QemSubImageMap& operator=(const QemSubImageMap&) = delete;

    BITMAPINFOHEADER* Find(int32_t factor) const;
    // Enters the DIB (replacing the factor's old one, the total unchanged);
    // over the budget it is kept aside instead. The DIB either way.
    BITMAPINFOHEADER* Enter(int32_t factor, ZuDibPtr dib, bool* entered = nullptr);
    // Frees every sub-image and lowers the total (never below 0).
    void Clear();
    size_t Count() const { return map_.size(); }

private:
    std::map<int32_t, ZuDibPtr> map_;
    ZuDibPtr outside_;
};
