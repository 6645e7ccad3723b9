#pragma once
// The tile base map of a project (QemCJBK): which background maps of the
// national mapping service the project shows and everything they need at
// run time (map kind and selection words, colour filters, a local tile
// folder, the proxy, the user's KML links, layer sets and extra web
// sources), the tile caches on disk and in memory, and the download queue.
// Every project owns one and stores it as its block in the project file.
// It draws nothing itself: the tile painters read it during a paint pass.
//
// Everything here runs on the user-interface thread; only the download
// workers (download_queue.h) run elsewhere, and they touch only their
// jobs' streams.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/base/qem_base.h"
#include "engine/web/download_queue.h"
#include "util/gfx/style_records.h"
#include "util/gfx/zu_dib.h"
#include "util/core/zu_types.h"

class CFile;

// A KML link of the tile layer (a bounding-box image service, or a KML/KMZ
// document with network links). Its screen overlays are kept as the bytes
// of their own stored records and written back unchanged.
struct KmlLinkItem {
    int32_t spare = 0;
    int32_t enabled = 0;  // drawn when above 0
    int32_t kind = 0;     // 2 KML/KMZ network link, else a bounding-box service
    int32_t opacity = 0;  // used when 1-254
    QString name;
    QString address;
    int32_t extra[2] = {0, -1};
    FRect region;  // longitudes and latitudes; empty: always
    std::vector<QByteArray> overlays;
};

// An extra web source drawn with the tiles.
struct CjbkWebSource {
    QString spare;  // never stored
    QString key;    // "@WMTS": a WMTS client of the project, numbered by the parameter
    QString parameter;
    int32_t visible = 1;  // shown when 1 or more
    int32_t opacity = 255;
    int32_t option = 0;
    uint8_t pair1[2] = {1, 18};
    uint8_t pair2[2] = {0, 0};
    int32_t last = 0;
};

// A named set of XYZ catalogue ids per zoom level 0-19 ("@base" marks the
// base entry).
struct CjbkLayerSet {
    static constexpr int kLevels = 20;
    QString name;
    std::array<QStringList, kLevels> levels;
};

// The transparency value of a tile: bit 31 set when there is one; then the
// low byte is the palette index (palette images) or the low 24 bits the
// colour (red in bits 0-7).
constexpr int32_t kTileTransparent = int32_t(0x80000000u);

// The process-wide cache of decoded tiles by file path. Above the limit, the
// least recently used entries go (with their DIBs).
class TileMemCache {
public:
    struct Entry {
        ZuDibPtr dib;
        int32_t stamp = 0;
        int32_t transparency = 0;
    };
    // The one cache (made with its limit by the first tile layer).
    static TileMemCache& Get();
    // The DIB (owned by the cache, valid until the next store) and its
    // transparency, or null.
    const BITMAPINFOHEADER* Lookup(const QString& path, int32_t* transparency);
    // Takes the DIB; the same DIB again under the same path changes nothing.
    void Store(const QString& path, ZuDibPtr dib, int32_t transparency);
    void Clear();
    int GetLimit() const { return limit_; }
    void SetLimit(int limit) { limit_ = limit; }
    int32_t GetNextStamp() const { return next_; }
    const std::map<QString, Entry>& Entries() const { return entries_; }

private:
    int32_t next_ = 0;
    int limit_ = 4000;
    std::map<QString, Entry> entries_;
};

// One row of the XYZ catalogue.
struct XyzMapEntry {
    QString id;
    QString title;
    QString groupTitle;
    QString urlBase;  // the XYZ base address + the directory
    QString extension;
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::array<uint8_t, 20> levels{};  // 1 for each zoom 0-19 the map has
};

// The process-wide catalogue of named XYZ maps: the built-in rows, then the
// user's "CJBKDef.txt" beside the settings file.
class XyzCatalogue {
public:
    static XyzCatalogue& Get();
    // Builds the catalogue once (nothing when it is not empty).
    void Build();
    // Adds, or replaces an entry of the same id (which then goes last).
    void Add(const QString& id, const QString& title, int minLevel, int maxLevel, const QString& groupTitle,
             const QString& urlBase, const QString& extension, int value1, int value2);
    // Entries whose levels include the zoom, in catalogue order; 0 for a zoom
    // outside 0-19.
    int ListByZoom(int zoom, std::vector<const XyzMapEntry*>& out) const;
    const XyzMapEntry* Find(const QString& id) const;
    const std::vector<XyzMapEntry>& Entries() const { return entries_; }
    // The rows of a "CJBKDef.txt" text (its first line a heading); the
    // number of rows taken.
    int AddDefinitions(const QStringList& lines);
    // The definitions file beside the settings file; 0 when missing.
    int ReadDefinitionsFile(const QString& path);
    void Clear() { entries_.clear(); }

private:
    std::vector<XyzMapEntry> entries_;
};

class QemCJBK : public QemBase {
public:
    static constexpr int32_t kHeaderSize = 684;
    static constexpr int32_t kFormatVersion = 300;
    static constexpr int kMaxText = 4094;

    QemCJBK();
    ~QemCJBK() override;
    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemCJBK"); }

    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    std::unique_ptr<QemCJBK> Clone();

    // ---- map kind and selections ----
    void SetMapKind(uint8_t kind, int32_t meshSelection, int32_t xyz0, int32_t xyz1);
    uint8_t GetMapKind() const { return mapKind_; }
    bool IsMeshKind() const { return mapKind_ >= 1 && mapKind_ <= 9; }
    bool IsXyzKind() const { return mapKind_ == 10; }
    bool HasSelection() const;
    int32_t GetMeshSelection() const { return meshSelection_; }
    const int32_t* GetXyzSelection() const { return xyz_; }
    int32_t* XyzSelection2() { return xyz2_; }
    uint8_t GetVectorBits() const { return vectorBits_; }
    void SetVectorBits(uint8_t bits) { vectorBits_ = bits; }
    int32_t GetMapNumber() const { return mapNumber_; }
    void SetMapNumber(int32_t n) { mapNumber_ = n; }
    int32_t GetSaboNumber() const { return saboNumber_; }
    void SetSaboNumber(int32_t n) { saboNumber_ = n; }
    // Option words 1-8.
    int32_t GetOption(int word) const { return word >= 1 && word <= 8 ? option_[word] : 0; }
    void SetOption(int word, int32_t value)
    {
        if (word >= 1 && word <= 8) option_[word] = value;
    }
    int32_t GetXyzSelector() const { return xyzSelector_; }
    void SetXyzSelector(int32_t d) { xyzSelector_ = d; }
    int32_t GetXyzBand() const { return xyzBand_; }
    void SetXyzBand(int32_t e) { xyzBand_ = e; }
    const ScaleDispControl& GetScaleCtrl() const { return scale_; }
    void SetScaleCtrl(const ScaleDispControl& s) { scale_ = s; }
    int32_t GetXyzLevelLimit() const { return xyzLevelLimit_; }
    void SetXyzLevelLimit(int32_t v) { xyzLevelLimit_ = v; }
    int32_t GetMeshSizeLimit() const { return meshSizeLimit_; }
    void SetMeshSizeLimit(int32_t v) { meshSizeLimit_ = v; }
    QString GetCurrentTitle() const { return currentTitle_; }
    // A painter that addressed several maps for one view puts back the
    // title of the one it names in its caption.
    void SetCurrentTitle(const QString& title) { currentTitle_ = title; }
    int32_t GetCurrentLevel() const { return currentLevel_; }

    // ---- local mode and the proxy ----
    int32_t GetLocalMode() const { return localMode_; }
    QString GetLocalFolder() const { return localFolder_; }
    // With keepFolder only the mode is set; a non-empty folder sets mode and
    // folder (a backslash appended when missing); an empty one clears both.
    void SetLocalFolder(const QString& folder, int32_t mode, bool keepFolder = false);
    // The local folder as a path of this system.
    QString LocalFolderPath() const;
    QString GetProxyName() const { return proxyName_; }
    void SetProxy(const QString& name, const QString& user, const QString& password);
    DownloadSettings GetDownloadSettings() const;

    // ---- lists ----
    std::vector<KmlLinkItem>& KmlLinks() { return kml_; }
    std::vector<CjbkWebSource>& WebSources() { return webSources_; }
    std::vector<CjbkLayerSet>& LayerSets() { return layerSets_; }
    // The name of the last ground overlay a KML/KMZ link drew.
    QString GetLastKmlTitle() const { return lastKmlTitle_; }
    void SetLastKmlTitle(const QString& title) { lastKmlTitle_ = title; }
    // The layer's own data sets are its KML links: true when one is on.
    bool HasDataSets() const;
    std::set<QString>& VectorNotFound() { return vectorNotFound_; }
    // Vector tile addresses that answered 404, kept while the layer lives.
    int IsVectorTileNotFound(const QString& url) const { return vectorNotFound_.count(url) != 0 ? 1 : 0; }
    void AddVectorTileNotFound(const QString& url) { vectorNotFound_.insert(url); }

    // ---- caches ----
    QDateTime GetCreated() const { return created_; }
    void SetCreated(const QDateTime& t) { created_ = t; }
    int32_t GetCacheDays() const { return cacheDays_; }
    void SetCacheDays(int32_t d) { cacheDays_ = d; }
    // The decoded tile of a cache file (owned by the memory cache), or null:
    // flags bit 0 checks the age, 0x10 keeps the decoded depth, 0x20
    // normalises only below 24 bits.
    const BITMAPINFOHEADER* LoadCachedTile(const QString& path, int flags, int jpeg, int32_t* transparency);
    void StoreMemCache(const QString& path, ZuDibPtr dib, int32_t transparency);
    // A filtered copy of the DIB (grey, brightening, whitening), or null
    // when no filter is on (the caller then draws the DIB itself). `flags`
    // gets bit 0 grey, 1 brightened, 2 whitened.
    ZuDibPtr FilterTileDib(const BITMAPINFOHEADER* dib, int* flags) const;
    // Trims the tile folders of the cache root to `CJBK`/`CacheMaxMB`
    // (oldest files first); with `always` false at most every ten minutes.
    // The number of files removed.
    static int TrimDiskCaches(bool always);

    // ---- downloads ----
    void StartDownloads(int threads) { queue_.Start(threads); }
    void QueueDownload(const QString& url, std::unique_ptr<CFile> stream, const int32_t values[4]);
    int TakeFinishedDownload(DownloadJob& out, int* count) { return queue_.TakeFinished(out, count); }
    int PendingCount() const { return queue_.PendingCount(); }
    // At most `ms` for a running download to end (woken by the pool).
    bool WaitForDownload(int ms) { return queue_.WaitForFinished(ms); }
    // Ends the pass's downloads; now and then the disk caches are trimmed.
    void FlushDownloads();
    bool IsNotFound(const QString& url) const { return queue_.IsNotFound(url); }
    DownloadQueue& Queue() { return queue_; }
    // Vector tiles download apart from the raster tiles: a painter queues
    // what its view lacks and takes what has come, now or at a later
    // paint, so a slow tile never holds more than one paint. Pending maps
    // each address in flight to its tile key.
    void QueueVectorTile(const QString& url, const QString& key, std::unique_ptr<CFile> stream,
                         const int32_t values[4]);
    DownloadQueue& VectorQueue() { return vectorQueue_; }
    std::map<QString, QString>& VectorPending() { return vectorPending_; }

    // ---- fetch trouble ----
    // A fetch that failed (no route, refused, time-out, an HTTP error other
    // than a missing tile's 404) starts a back-off: until it has passed no
    // tile is fetched, and cached tiles are still drawn; each further
    // failure doubles it, up to kMaxBackOffMs. A tile that arrives ends it.
    static constexpr int kFirstBackOffMs = 15000;
    static constexpr int kMaxBackOffMs = 300000;
    // `status`: a negative DownloadError or the HTTP status.
    void NoteFetchFailure(int status);
    void NoteFetchSuccess();
    // A new choice of map: tried at once, and its trouble told afresh.
    void ForgetFetchTrouble() { NoteFetchSuccess(); }
    bool IsBackingOff() const;
    // The failure of this trouble not yet told, once (again only when a
    // retry fails for another reason): true and its status.
    bool TakeFetchNotice(int& status);
    // Tests shorten the back-off (0 restores it).
    void SetFirstBackOffMsForTests(int ms) { firstBackOffMs_ = ms > 0 ? ms : kFirstBackOffMs; }

    // ---- tile schemes (tile_schemes.cpp) ----
    int ClampZoom(int zoom, int offset) const;
    int ClampMeshSize(int a) const;
    int MeshTileLevel(double px, double span) const;
    int MeshTileParams(int a, QString& dataSet, QString& sub, QString& folder, QString& ext);
    int LatestTileUrl(int x, int y, int z, int32_t c, int d, QString& path, QString& fileName,
                      QString& dataSet);
    int XyzTileUrl(int x, int y, int z, QString& path, QString& id, QString& ext, int32_t d, int32_t e);

private:
    int ReadKmlLinks(CFile* file, uint64_t end);
    // `budget`: string entries the block may still hold (tables may point
    // at one record many times; the work stays bounded by the bytes).
    int ReadLayerSet(CFile* file, uint64_t at, CjbkLayerSet& out, int64_t& budget);
    int ReadWebSource(CFile* file, CjbkWebSource& out);

    uint8_t mapKind_ = 0;
    uint8_t vectorBits_ = 0;
    int32_t meshSelection_ = 0x4430;
    int32_t mapNumber_ = 0;
    int32_t saboNumber_ = 0;
    int32_t xyz_[2] = {0x410, 0};
    int32_t xyz2_[2] = {0x410, 0};
    int32_t option_[9] = {0, 1, 0, 0, 0, 1, 0, 1, 1};  // [1]-[8]
    int32_t xyzSelector_ = 0;
    int32_t xyzBand_ = 0;
    ScaleDispControl scale_;
    int32_t localMode_ = 0;
    QString localFolder_;
    QString proxyName_;
    QString proxyUser_;
    QString proxyPassword_;
    QString currentTitle_;
    int32_t currentLevel_ = 0;
    int32_t xyzLevelLimit_ = -1;
    int32_t meshSizeLimit_ = -1;
    QDateTime created_;
    int32_t cacheDays_ = 30;
    DownloadQueue queue_;
    DownloadQueue vectorQueue_;
    std::map<QString, QString> vectorPending_;
    std::vector<KmlLinkItem> kml_;
    std::vector<CjbkWebSource> webSources_;
    std::vector<CjbkLayerSet> layerSets_;
    QString lastKmlTitle_;
    std::set<QString> vectorNotFound_;
    int fetchFailure_ = 0;  // the last failure's status; 0 none since the last tile
    bool fetchTold_ = false;
    int firstBackOffMs_ = kFirstBackOffMs;
    int backOffMs_ = 0;
    int64_t retryAtMs_ = 0;  // on the monotonic clock
};

// Why tiles could not be fetched, in the sailor's words.
QString FetchFailureText(int status);

// ---- tile geometry and the level choice (tile_schemes.cpp) ----
double TileXFromLon(double lon, int z);
double TileYFromLat(double lat, int z);
int LonLatToTileXY(double lon, double lat, int z, double* x, double* y);
int TileXYToLonLatRect(int x, int y, int z, FRect* rect);
int ScaleToTileZoom(double span, double px, int flags);
// The base address of a URL type (3 XYZ, 2 second data server, 90 symbol
// icons, others the data server), from the settings.
QString CjbkBaseUrl(int type);
QString MeshKindName(int kind, int mapNumber, int saboNumber);
QString LatestDatasetName(int n);
QString LatestColourVariantName(int d);

// The number of download workers a tile painter starts
// (`SystemEnvMgr`/`CJMulti`, 50; it downloads in the background only when
// the number is above 1).
int CjbkDownloadThreads();

// ---- cache folders and tile files (tile_cache.cpp) ----
// The cache root, ending in a slash: a given folder as it is, else
// `CJBK`/`CacheFolder`, else this user's cache folder (mode 0700).
QString CjbkCacheRoot(const QString& folder = QString());
// A folder of this user's own cache ("kiv2/<leaf>/" under the cache
// location, mode 0700), made when missing; ends in a slash.
QString KivUserCacheFolder(const QString& leaf);
QString CjbkCacheFolder3(const QString& folder = QString());
QString CjbkCacheFolder4(const QString& folder = QString());
// Converts a decoded tile for drawing: palette images to 24 bits (32 with
// the transparent index clear), 24 bits with a transparent colour to 32;
// others unchanged. With a path the result is saved there first.
ZuDibPtr SaveTileDib(ZuDibPtr dib, const QString& path, const QString& extension, int32_t transparency);
int CheckBitmapSizeMm(int dpi, int width, int height);
// Writes a downloaded tile beside its name and renames it into place (no
// half tile is ever seen under the name); 1 on success.
int StoreTileFile(const QString& path, const QByteArray& bytes);
// A finished download into the cache: only a complete 200 body is stored;
// 1 when it is in place.
int StoreDownloadedTile(const DownloadJob& job, const QString& path);
// Removes the oldest files below the folder until it holds at most
// maxBytes; the number of files removed.
int TrimTileCache(const QString& folder, int64_t maxBytes);
