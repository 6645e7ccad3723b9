#pragma once
// One WMTS 1.0.0 layer definition of a project: the service's addresses,
// the layers it offers, its tile matrix sets and the user's choice among
// them, display options and credentials; and the tile geometry that turns
// map coordinates into tile columns and rows and tiles back into map
// rectangles. The definition arrives complete in the project file: no
// capabilities document is ever read.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include <QtCore/QHash>

#include <QtCore/QString>
#include <QtCore/QStringList>

class CFile;
class QIODevice;
class QemImage;
class ZuXmlElement;

#include "engine/base/coord_info.h"
#include "engine/geo/lambert_mercator.h"
#include "engine/web/download_queue.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

// One layer of the service.
struct WMTSLayer {
    QString id;  // sent in requests
    QStringList imageFormats;
    QStringList tileSetIds;
    QString templ;  // RESTful resource URL template; empty for key-value requests
    QString style;
    QString title;
    FRect Rect;       // in the units of the tile set's CRS
    FRect RectWgs84;  // degrees
};

// One tile matrix of a set.
struct WMTSTileMatrix {
    QString sid;
    int32_t wx = 256;  // tile size in pixels
    int32_t wy = 256;
    int32_t nx = 1;  // matrix size in tiles
    int32_t ny = 1;
    _FPOINT topLeftCorner;
    double ScaleDenominator = 1.0;
};

// One tile matrix set.
struct WMTSTileSet {
    QString sid;
    std::vector<WMTSTileMatrix> matrices;
    QString crs;  // read for its EPSG code
    QString scaleSet;
    FRect Rect;
};

// One decoded tile of the client's memory list, keyed by its cache file.
struct WMTSCachedTile {
    std::unique_ptr<QemImage> image;
    QString path;
};

class QemWMTSclient {
public:
    // Outcomes of FetchTiles.
    enum FetchOutcome { kFetchNone = 0, kFetchImage = 1, kFetchQueued = 2 };
    // Half the side of the Web Mercator square, in metres.
    static constexpr double kHalfWorld = 20037508.34278925;
    static constexpr double kMaxLatitude = 85.05112877980658;

    QemWMTSclient();
    virtual ~QemWMTSclient();
    QemWMTSclient(const QemWMTSclient&) = delete;
    QemWMTSclient& operator=(const QemWMTSclient&) = delete;

    // The definition document at the file's current position; 1.
    int WriteXml(QIODevice* file) const;
    // The definition from the next `length` bytes of the file: 1 when the
    // document parsed (then SetupFrame when a layer was read), else 0 with
    // nothing read.
    int ReadXml(QIODevice* file, int64_t length);
    // The key text of the password's scrambling: setting `WMTS`/`PassKey`,
    // by default the one every project file's passwords were written with.
    static QString PasswordKey();

    // Frame, extent and Mercator mode from the current layer and tile set: 1,
    // or 0 when nothing gives a usable area.
    int SetupFrame();
    // The entries at CurLayer / CurTileSet, clamped to the lists; null for
    // an empty list.
    const WMTSLayer* GetCurLayer() const;
    const WMTSTileSet* GetCurTileSet() const;
    const CoordInfo& GetCoordInfo() const { return frame; }
    // -1 without a layer; non-zero when the rectangle (frame units) lies
    // wholly outside the extent, else 0.
    int IsOutside(const FRect& rect) const;
    // The matrix whose resolution is nearest the view's (frame units per
    // pixel), the earlier on a tie; -1 without matrices.
    int SelectTileMatrix(double viewWidth, int32_t pixelWidth) const;
    // 1 and the fractional column and row of a point (frame units); 0 for
    // an index that is not valid.
    int PointToTile(double x, double y, int matrix, double& col, double& row) const;
    // 1 and the tile's rectangle (flag 1: in degrees in Mercator mode); 0
    // for an index that is not valid.
    int TileToRect(double col, double row, int matrix, FRect& out, int flags) const;
    // The process-wide proxy name that every constructor refreshes from the
    // setting `Proxy`/`Name` (at most 255 characters).
    static QString ProxyName();

    // ---- tiles ----
    // The decoded tile (held by the tile list until the next fetch), or
    // null; downloads at once when the caches miss.
    QemImage* FetchTile(int32_t col, int32_t row, int32_t matrix);
    // FetchTile for a paint that may not wait on the network: the tile
    // listed or cached, else fetched in the background (BackgroundFetch)
    // when it comes within `waitMs`, `pump` handling events meanwhile. Null
    // otherwise, with `pending` set while the fetch runs.
    QemImage* FetchTileWithin(int32_t col, int32_t row, int32_t matrix, int waitMs,
                              const std::function<void()>& pump, bool* pending);
    // kFetchImage with *out set, kFetchQueued (drawn later through
    // FinishDownload), or kFetchNone.
    int FetchTiles(int32_t col, int32_t row, int32_t matrix, QemImage** out);
    // The decoded tile of a finished job, added to the tile list, or null.
    QemImage* FinishDownload(DownloadJob& job);
    // Deletes an image the tile list does not hold.
    void ReleaseTile(QemImage* image);
    void StartDownloads(int threads) { queue_.Start(threads); }
    void QueueDownload(const QString& url, std::unique_ptr<CFile> file, int32_t col, int32_t row,
                       int32_t matrix, int32_t jpeg);
    int TakeFinishedDownload(DownloadJob& out, int* count) { return queue_.TakeFinished(out, count); }
    int PendingCount() const { return queue_.PendingCount(); }
    void FlushDownloads() { queue_.Flush(); }
    DownloadQueue& Queue() { return queue_; }

    // 1 and the template with {TileMatrix}, {TileRow}, {TileCol} filled;
    // 0 and `out` untouched when a token is missing.
    static int BuildTileUrl(const QString& templ, const QString& matrixId, const QString& rowText,
                            const QString& colText, QString& out);
    // 1 and the first occurrence replaced; 0 when the token is absent.
    static int ReplaceFirstToken(QString& text, const QString& token, const QString& value);
    // This user's folder of WMTS tiles, with a trailing separator.
    static QString GetCacheFolder();
    static QString GetCachePath(const QString& url, const QString& extension);
    // The listed image (moved to the list's end), or null after trimming
    // the list to CacheMB.
    QemImage* FindCachedTile(const QString& path);
    void AddCachedTile(std::unique_ptr<QemImage> image, const QString& path);
    // Drops the oldest entries while total > limit; the total left.
    uint64_t TrimTileCache(uint64_t total, uint64_t limit);
    int TileCount() const { return static_cast<int>(tiles_.size()); }
    // The GET of a URL into the file: 1 for a 200 whose body was written,
    // else 0 with `error` telling why (the status of another answer).
    static int HttpGet(const QString& url, CFile* file, QString& error, int flags, const QString& user,
                       const QString& password);
    // HttpGet's checks: an http or https address with a host that the
    // user lets the program contact (which may ask), else false with
    // `error` telling why.
    static bool MayFetch(const QString& url, QString& error);
    // HttpGet's transfer alone, for an address already checked and allowed:
    // it asks nobody, so any thread may run it.
    static int HttpFetch(const QString& url, CFile* file, QString& error, const QString& user,
                         const QString& password);
    // The authorisation key in the aerial service's validate reply; empty
    // when it holds none.
    static QString ParseAuthorizeKey(const QByteArray& reply);
    // The two host names of the commercial aerial-image service: settings
    // `WMTS`/`AerialHost1` and `WMTS`/`AerialHost2`.
    static QString CommercialHost(int which);

    // The definition.
    std::vector<WMTSLayer> layers;
    std::vector<WMTSTileSet> tileSets;
    int32_t CurLayer = 0;
    int32_t CurTileSet = 0;
    QString CurImgType = QStringLiteral("image/png");
    CoordInfo frame;
    FRect extent;
    int32_t mercator = 0;
    MercatorProjection projection;
    QString Version = QStringLiteral("1.0.0");
    QString BaseUrl;
    QString GetTileUrl;
    QString Title;
    int32_t display = 1;
    int32_t ctrl = 0;
    float MinDenomi = 0;
    float MaxDenomi = 0;
    int32_t alpha = 0;
    uint8_t alphalevel = 255;
    int32_t transparent = 0;
    COLORREF tpcolor = 0xFFFFFF;
    int32_t useGdiP = 0;
    QString lastError;
    QString User;
    QString Pass;
    QString authorizeKey;  // in memory only
    int32_t CacheMB = 256;

private:
    struct TileRequest {
        QString mainUrl, secureUrl, cachePath, user, pass;
        int32_t jpeg = 0;
        FRect rect;
    };
    // The steps shared by both fetch forms: 1 with the image (from the
    // list or the cache file) in *hit, 2 with `file` opened empty for the
    // download, 0 when the tile cannot be had.
    int PrepareTile(int32_t col, int32_t row, int32_t matrix, TileRequest& req, QemImage** hit,
                    std::unique_ptr<CFile>& file);
    // The file decoded as a tile over `rect` and listed, or null.
    QemImage* LoadTile(const QString& path, const FRect& rect);
    int Validate(const QString& host);

    std::list<WMTSCachedTile> tiles_;
    QHash<QString, std::list<WMTSCachedTile>::iterator> tileIndex_;  // by lower-case path
    uint64_t tileBytes_ = 0;
    DownloadQueue queue_;

    void ReadElement(const ZuXmlElement* e);
    // A matrix's tile span and origin in the geometry's units (metres of
    // the Web Mercator plane in Mercator mode, else frame units).
    bool TileSpan(int matrix, double& tw, double& th, _FPOINT& origin) const;
};
