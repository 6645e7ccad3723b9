#pragma once
// Georeferenced background image layers of a project. The project owns one
// manager (QemWai); the manager owns its layers (QemWaiLayer), one cache of
// decoded images for all of them and the tiled TIFF and wide-area image
// files kept open between paints. A layer is a titled list of image entries
// (_QemWaiImage), each naming a raster file with its bitmap header and the
// frame that places it on the map, so a layer can be selected, measured and
// stored without opening its files. The painters choose what to draw with
// SelectDrawLayers / SelectDrawImages and then ask the layers for pixels.
//
// Everything runs on the user-interface thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_string_pool.h"
#include "util/gfx/zu_dib.h"
#include "util/core/zu_types.h"

class CFile;
class QemLayer;
class QemMgr;
class QemWTiff;
class QemWai;
class QemWideImage;
class ZuProgress;

// One image entry of a layer. The first 756 bytes of its stored form are
// the fields before Dib (see kWaiImageRecordSize).
struct _QemWaiImage {
    int32_t PathId = 0;
    int32_t WE = 0;         // draw order (sort mode 5)
    int32_t SortLayer = 0;  // scratch: the layer position SelectDrawImages stamps
    uint8_t State = 0;      // bit 0 last read succeeded; bit 4 TIFF always read by region
    uint8_t Hide = 0;       // 1: the painters skip it
    double PixelsPerMetre = 0;
    BITMAPINFOHEADER Header{};
    CoordInfoRecord Frame;
    // Borrowed from the manager's cache; valid until its next request.
    const BITMAPINFOHEADER* Dib = nullptr;

    // Pixels of the image width per metre of the frame's extent, stored in
    // PixelsPerMetre and returned (0 when the frame has no width).
    static double ComputeResolution(_QemWaiImage& image);
};

constexpr int kWaiImageRecordSize = 756;
// The current stored record of an entry (Dib is not stored).
void StoreWaiImageRecord(const _QemWaiImage& image, uint8_t* out);
void LoadWaiImageRecord(const uint8_t* in, _QemWaiImage& image);

// Order of entries: mode 0 path (without regard to case), 5 WE, 10 pixels
// per metre, 1 to 4 the frame type and then corners or paper values.
// Negative, 0 or positive for an ascending order.
int CompareWaiImages(const _QemWaiImage& a, const _QemWaiImage& b, int mode, const QString& pathA,
                     const QString& pathB);

class QemWaiLayer : public QemBase {
public:
    QemWaiLayer();
    ~QemWaiLayer() override;
    QString GetRuntimeClass() const override { return QStringLiteral("QemWaiLayer"); }

    QemWai* GetOwner() const { return owner_; }
    void SetOwner(QemWai* owner) { owner_ = owner; }

    // ---- entries ----
    int GetItemCount() const { return static_cast<int>(images_.size()); }
    _QemWaiImage* GetImage(int i);
    const _QemWaiImage* GetImage(int i) const;
    // The text of a path id; empty for 0 or an id beyond the pool.
    QString GetImagePath(int32_t pathId) const;
    QString GetEntryPath(const _QemWaiImage* image) const;
    int32_t AddPath(const QString& path);
    // The new number of entries, or -1 for an empty path. A relative path
    // that does not exist is searched for beside the project first.
    int AddImage(const QString& path, const CoordInfoRecord& frame, const BITMAPINFOHEADER& header,
                 int32_t we);
    int AppendImage(const _QemWaiImage& image);
    // 1, or 0 for a bad index. Closes the manager's open tiled file of the
    // same path.
    int RemoveImage(int i);
    void RemoveAllImages();
    void SortImages(int mode);
    // Two entries of this layer under a sort key (paths from its pool).
    int CompareImages(const _QemWaiImage& a, const _QemWaiImage& b, int key) const;

    // ---- pixels (through the manager) ----
    // 0 only whole images, 1 regions may be read, 2 always by region, 3 a
    // wide-area image.
    int GetReadMode(int i) const;
    // 1 when the entry's Dib is ready (the reduction is not used).
    int PrepareImage(int i, double reduction);
    // The region (rect adjusted to what is returned), owned by the cache.
    const BITMAPINFOHEADER* ReadImageRegion(int i, RECT& rect, double reduction);
    QemWideImage* OpenWideImage(int i);

    // ---- stored forms ----
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinaryV6(CFile* file, int* code, ZuProgress* progress);
    int ReadBinaryV5(CFile* file, int* code, ZuProgress* progress);
    int ReadBinaryV1(CFile* file, int* code, ZuProgress* progress);
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    int GetFormatVersion() const { return formatVersion_; }

    // ---- switches, read by the painters ----
    int32_t Hide = 0;
    int32_t NoGdiplus = 0;
    COLORREF Color = 0x808080;
    BitMaskInfo BitMask;
    int32_t Transparent = 0;
    int32_t TopLevel = 0;
    uint32_t TransparentEx = 0;
    COLORREF ColorTP = 0xFFFFFF;
    ScaleDispControl ScaleDisp;
    uint32_t Blend = 0;
    int32_t Alpha = 128;
    int32_t SlaveLayer = 0;
    double RegResoX = 0;
    double RegResoY = 0;
    int32_t RegResoUnit = 0;

private:
    // The stored path made usable: beside the project unless the project
    // comes from a network source.
    QString ResolvePath(const QString& stored) const;
    bool IsNetProject() const;
    // Entries from an older record form (versions 5 and 1).
    int ReadOldRecords(CFile* file, int64_t at, int count, int recordSize, int pathAt, int frameAt,
                       int headerAt, int weAt);

    QemWai* owner_ = nullptr;
    std::vector<_QemWaiImage> images_;
    std::unique_ptr<QemStringPool> pool_;
    int formatVersion_ = 700;
};

// The layer-file loader handed to the vector tiles: a new layer the caller
// owns, or null.
using QemLayerFileLoader = std::function<std::unique_ptr<QemLayer>(
    const QString& path, const QString* password, int reserved, int* error, ZuProgress* progress)>;

class QemWai : public QemBase {
public:
    QemWai();
    ~QemWai() override;
    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemWai"); }

    int32_t CacheMB = 128;
    int32_t DrawAllLayer = 0;

    int GetLayerCount() const { return static_cast<int>(layers_.size()); }
    QemWaiLayer* GetLayer(int i) const;
    void SetProject(QemBase* project) override;
    bool IsModified() const override;
    // The manager's flag and every layer's.
    void ClearModified() override;
    int GetFormatVersion() const { return formatVersion_; }

    // An entry's pixels per metre, stored in it (_QemWaiImage::ComputeResolution).
    static double ImageResolution(_QemWaiImage& image) { return _QemWaiImage::ComputeResolution(image); }
    // The scale test of a scale range (a view at 1:scale).
    static bool IsInScale(const ScaleDispControl& control, double scale);
    // Filters map a layer position to a state: > 0 drawn even when hidden,
    // 0 never, < 0 or absent as the layer's Hide says. The object filter
    // maps a vector layer's object id to 0 hidden, else shown.
    using LayerFilter = std::map<int, int>;
    // The position of the one layer to draw, or -1.
    int SelectDrawLayers(const CoordInfoRecord& viewFrame, const ZuRotRect& viewBox, const FRect& deviceRect,
                         double scale, const LayerFilter* layerFilter, int restrictType,
                         const std::map<int32_t, int>* objectFilter);
    // Positions of the layers to draw, in drawing order; flags bit 0
    // restricts frame types, bits 1-2 the order (0 by resolution, 1 reverse
    // layer order, 2 and 3 layer order). Returns their number.
    int SelectDrawImages(const CoordInfoRecord& viewFrame, double scale, const LayerFilter* layerFilter,
                         std::vector<int>& out, int flags);

    // ---- stored forms ----
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinaryV6(CFile* file, int* code, ZuProgress* progress);
    int ReadBinaryV5(CFile* file, int* code, ZuProgress* progress);
    int ReadBinaryV1(CFile* file, int* code, ZuProgress* progress);
    void OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;

    // ---- decoded images and open files (owned here; valid until the
    // next request, or for the paint pass that is running) ----
    const BITMAPINFOHEADER* GetWholeImage(const QString& path);
    const BITMAPINFOHEADER* ReadTiffRegion(const QString& path, RECT& rect, double reduction, COLORREF color);
    const BITMAPINFOHEADER* ReadDecoderRegion(const QString& path, RECT& rect, double reduction);
    const BITMAPINFOHEADER* ReadWideRegion(const QString& path, RECT& rect, double reduction, COLORREF color);
    QemWTiff* OpenTiff(const QString& path);
    QemWideImage* OpenWideImage(const QString& path);
    void AddToCache(ZuDibPtr dib, const QString& path, const RECT* rect, double reduction);
    uint64_t TrimCache(uint64_t total, uint64_t limit);
    // A cached image with 16 bits a sample rewritten as 8 bits in its entry
    // (which may move it); the image itself for other depths.
    const BITMAPINFOHEADER* ReduceCachedImage(const BITMAPINFOHEADER* dib, uint32_t flags);
    // Closes the first open file of that path (same path rule as the
    // cache); used when a layer removes an entry.
    void CloseTiledFiles(const QString& path);
    int GetCacheEntryCount() const { return static_cast<int>(cache_.size()); }
    uint64_t GetCacheBytes() const;
    int GetOpenTiffCount() const { return static_cast<int>(tiffs_.size()); }
    int GetOpenWideCount() const { return static_cast<int>(wides_.size()); }

    // A paint pass: images handed out while it runs stay in the cache
    // until it ends, whatever the budget, because the painter still draws
    // from them. Passes nest.
    void BeginPaint() { ++paintDepth_; }
    void EndPaint();

    // The quantised reductions of the region readers.
    static double QuantiseTiffReduction(double reduction);
    static double QuantiseDecoderReduction(double reduction);

    // ---- process-wide switches, read once by the first manager ----
    static int TiffPartialLoad();
    static int WaiAbsPathFirst();
    // Tests: read the two switches again at the next construction.
    static void ResetProcessSwitches();

    static QemLayerFileLoader GetLayerFileLoader();
    static std::unique_ptr<QemLayer> LoadLayerFile(const QString& path, const QString* password, int reserved,
                                                   int* error, ZuProgress* progress);

private:
    struct CacheEntry {
        ZuDibPtr dib;
        QString path;
        double reduction = 0;
        RECT rect{};
        uint64_t size = 0;
        bool lent = false;  // handed out during the running paint pass
    };
    // Moves a hit to the most recent end; the image, or null after a miss
    // (then `scanned` is the size of the whole cache).
    const BITMAPINFOHEADER* FindRegion(const QString& path, RECT& rect, double reduction, uint64_t& scanned);
    const BITMAPINFOHEADER* Lend(CacheEntry& entry);
    uint64_t Budget() const;
    ZuDibPtr LoadImageFile(const QString& path);
    const BITMAPINFOHEADER* GetNetImage(QemMgr* project, const QString& path);
    void ClearLayers();
    QemWaiLayer* NewLayer();
    int ReadTable(CFile* file, uint64_t start, int count, int entrySize, int version);

    std::vector<CacheEntry> cache_;  // least recently used first
    std::vector<std::unique_ptr<QemWaiLayer>> layers_;
    // Open files under the path they were opened with.
    struct OpenTiffFile {
        QString path;
        std::unique_ptr<QemWTiff> file;
    };
    struct OpenWideFile {
        QString path;
        std::unique_ptr<QemWideImage> image;
    };
    std::vector<OpenWideFile> wides_;
    std::vector<OpenTiffFile> tiffs_;
    int paintDepth_ = 0;
    int formatVersion_ = 700;
    // The XML reader replaces the layers once per element.
    bool xmlReplacing_ = false;
    int constructedLayers_ = 16;
};
