#pragma once
// One WMS layer definition of a project: server address, protocol version,
// coordinate reference system, image format, layer names, display options
// and credentials; and the GetMap request for a rectangle of the map, whose
// answers are kept in cache files named by the request.

#include <cstdint>
#include <functional>
#include <memory>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class CFile;
class QIODevice;
class QemImage;
class ZuXmlElement;

class QemWMSclient {
public:
    QemWMSclient();
    // Deletes the cache files this client produced.
    virtual ~QemWMSclient();
    QemWMSclient(const QemWMSclient&) = delete;
    QemWMSclient& operator=(const QemWMSclient&) = delete;

    // The definition at the file's current position; 1.
    int WriteXml(QIODevice* file) const;
    // The definition from the next `length` bytes: 1 when it parsed, else 0.
    int ReadXml(QIODevice* file, int64_t length);

    // The GetMap request for the rectangle (in the CRS's units) at a pixel
    // size; empty for an empty base address. Every value from the definition
    // is percent-encoded, and a WMS 1.3.0 box follows its CRS's axis order.
    static QString GetMapUrl(const QString& base, const QString& version, const QString& crs,
                             const FRect& rect, int32_t width, int32_t height, const QStringList& layers,
                             const QString& styles, const QString& format);
    // The box of a request in the CRS's units from a box in the frame the
    // CRS gives an image (`EpsgCode::ApplyTo`), and back: a Web Mercator
    // frame is a degree frame, while its requests go in metres. Any other
    // CRS's box is the same in both.
    static FRect RequestBox(const QString& crs, const FRect& frame);
    static FRect FrameBox(const QString& crs, const FRect& request);
    // GetMapImage with the client's own definition and empty styles; the
    // caller owns the image.
    std::unique_ptr<QemImage> GetMap(const FRect& rect, int32_t width, int32_t height);
    // GetMap for a paint that may not wait on the network: the cached
    // answer, else the answer fetched in the background (BackgroundFetch)
    // when it comes within `waitMs`, `pump` handling events meanwhile. Null
    // otherwise, with `pending` set while the fetch runs (a later paint
    // finds its file), lastError when it failed.
    std::unique_ptr<QemImage> GetMapWithin(const FRect& rect, int32_t width, int32_t height, int waitMs,
                                           const std::function<void()>& pump, bool* pending);
    // The map image of the request, georeferenced to the rectangle: from
    // this client's cache file of the request, else downloaded. Null with
    // lastError set (the server's text when it answered no image).
    std::unique_ptr<QemImage> GetMapImage(const QString& base, const QString& version, const QString& crs,
                                          const FRect& rect, int32_t width, int32_t height,
                                          const QStringList& layers, const QString& styles,
                                          const QString& format);
    // The image of the file framed to the rectangle in the CRS, tied to no
    // file; null when it does not decode.
    static std::unique_ptr<QemImage> LoadMapImage(const QString& path, const FRect& rect, const QString& crs);
    // A server's answer that is no image as text, decoded by its XML
    // declaration, at most 4095 characters.
    static QString ServiceExceptionText(const QByteArray& bytes);
    // The GET with the client's credentials: 1 for a 200 whose body was
    // written, else 0 and the reason in `error`.
    int HttpGet(const QString& url, CFile* file, QString& error, int flags);
    // The text in the system code page, percent-encoded (a double-byte
    // character as both its bytes).
    static QString UrlEncode(const QString& text);
    static QByteArray UrlEncodeBytes(const QByteArray& text);
    // This user's folder of map answers (below the tile cache's root, 0700),
    // ending in a slash, and a request's file in it: the SHA-1 of the URL's
    // UTF-16LE units in lower-case hexadecimal, then the extension.
    static QString GetCacheFolder();
    static QString GetCachePath(const QString& url, const QString& extension);
    // The key text of the password's scrambling: setting `WMS`/`PassKey`,
    // by default the one every project file's passwords were written with.
    static QString PasswordKey();
    // The process-wide WMS proxy name, refreshed by every constructor from
    // `Proxy`/`Name` (at most 255 characters).
    static QString ProxyName();
    // The SRS text of the requests, copied into `out` and returned.
    const QString& GetSrs(QString& out) const
    {
        out = SRS;
        return out;
    }

    QString Version = QStringLiteral("1.1.1");
    QString BaseUrl;
    QString SRS = QStringLiteral("EPSG:4326");
    QString Format = QStringLiteral("image/png");
    QString Title;
    QStringList LayerNames;
    int32_t display = 1;
    int32_t Aspect = 0;
    int32_t Ctrl = 0;
    float MinDenomi = 0;
    float MaxDenomi = 0;
    int32_t alpha = 0;
    uint8_t alphalevel = 255;
    int32_t Tp = 0;
    COLORREF TpCol = 0xFFFFFF;
    QString lastError;
    QString User;
    QString Pass;
    QString Proxy;
    QStringList cacheFiles;

private:
    void ReadElement(const ZuXmlElement* e);
    // A cache file that holds no image: its text becomes lastError (a
    // server's exception document) and the file is deleted.
    void DropUnusableAnswer(const QString& path);
};
