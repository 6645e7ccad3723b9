// The mesh grid, its tile names, the tile caption and the texts of the
// mesh-tile data sets on disk.

#include "engine/paint/cj_tiles.h"

#include <atomic>
#include <cmath>

#include <QtCore/QCryptographicHash>

#include "engine/raster/image_kit.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

double MeshTileSide(int level) { return level <= 0 ? 3.0 : 7.5 * level; }

// Each row's height depends on its own latitude, so rows of one view can differ. With 15-second
// tiles, row 8640 lies at 36 degrees, where 300 / cos is 370.8: 370 truncated, 371 rounded.
int MeshRowHeight(int64_t row, double sideSeconds, bool rounded)
{
    const double lat = double(row) * sideSeconds / 3600.0;
    const double c = std::cos(lat * kPi / 180.0);
    // Written as a negated test so that a NaN also gives 0. At exactly 90 degrees the computed
    // cosine is a tiny positive number, which passes here and is stopped by the height limit
    // below, before the conversion to int could overflow.
    if (!(c > 0)) return 0;
    const double h = 300.0 / c;
    // A row near the pole would be absurdly high; no view asks for one.
    if (h > 1e6) return 0;
    return rounded ? int(std::round(h)) : int(h);
}

int64_t MeshTileCode(int64_t index, double sideSeconds)
{
    // Counting in half arc-seconds keeps multiples of 7.5 whole before the cast, and 50 hundredths
    // make one half second. Index 3 at 7.5 seconds: 22.5 x 2 = 45, times 50 gives 2250.
    return int64_t(double(index) * sideSeconds * 2 + 0.5) * 50;
}

QString TileCacheHash(const QString& text)
{
    QByteArray units;
    units.reserve(text.size() * 2);
    for (const QChar ch : text) {
        // The low byte goes first whatever the machine's byte order, so the same text gives the
        // same cache name everywhere.
        const char16_t u = ch.unicode();
        units.append(char(u & 0xFF));
        units.append(char(u >> 8));
    }
    return QString::fromLatin1(QCryptographicHash::hash(units, QCryptographicHash::Sha1).toHex());
}

MeshTileFiles MakeMeshTileFiles(const QString& base, const QString& urlBase, int level, int64_t column,
                                int64_t row, const QString& folder, const QString& sub, const QString& name,
                                const QString& extension)
{
    const double side = MeshTileSide(level);
    const QString u = QString::number(MeshTileCode(column, side));
    const QString v = QString::number(MeshTileCode(row, side));
    // Level 2, column 3, row 4 with name "img" and ".png" gives "4500-6000-img.png", stored in a
    // folder "4500" named after the column code.
    const QString leaf = u + u'-' + v + u'-' + name + extension;
    MeshTileFiles f;
    QString dir = base + folder + u'/';
    QString web = urlBase + folder + u'/';
    if (!sub.isEmpty()) dir += sub + u'/', web += sub + u'/';
    f.path = dir + u + u'/' + leaf;
    f.url = web + u + u'/' + leaf;
    f.cacheFolder = base + QString::number(level) + u'/';
    // The hash covers the local path including the base folder, not the address, so another base
    // folder gives other cache names. The cache file carries no extension.
    f.cacheName = f.cacheFolder + TileCacheHash(f.path);
    return f;
}

QString MeshDataBaseUrl()
{
    // MakeMeshTileFiles appends the folder name directly to this text, so a configured address
    // needs its closing slash.
    return ZuProfile::GetString(QStringLiteral("CJBK"), QStringLiteral("MeshDataUrl"),
                                QStringLiteral("https://cyberjapandata.gsi.go.jp/data/"));
}

QString CjTileCaption(const QString& title, int level, bool meshKind, int tileKind)
{
    QString text;
    if (tileKind >= 30) {
        text = title;
    } else if (meshKind) {
        // Level 7 is 52.5 and still shown in seconds with one decimal; level 8 reaches 60 and is
        // shown as 1 minute.
        const double side = MeshTileSide(level);
        if (side < 60)
            text = QStringLiteral("%1 (%2秒タイル）").arg(title, ZuStr::FormatDouble(side, 1));
        else
            text = QStringLiteral("%1 (%2分タイル）").arg(title, ZuStr::FormatDouble(side / 60, 0));
    } else if (level > 0) {
        text = QStringLiteral("%1 (Zoomレベル %2）").arg(title).arg(level);
    }
    // The prefix is added last, so a caption with nothing to name stays empty instead of showing
    // the prefix alone.
    if (text.isEmpty()) return text;
    return QStringLiteral("地理院タイル ") + text;
}

bool MeshDataSetTexts(int code, int m, QString& folder, QString& name, QString& sub, QString& extension,
                      bool* rounded)
{
    folder.clear(), name.clear(), sub.clear(), extension.clear();
    if (rounded) *rounded = false;
    // For even m this is the tile side in arc-seconds: m = 8 gives 60. The integer division makes
    // an odd m use the number of the even level below it.
    const QString half = QString::number(int64_t(m / 2) * 15);
    switch (code) {
        case 1:
            name = QStringLiteral("img"), sub = QStringLiteral("new"), extension = QStringLiteral(".png");
            if (m == 1) {
                folder = QStringLiteral("7.5fgd");
            } else if (m >= 2 && m <= 8) {
                folder = half + QStringLiteral("nti");
            } else if (m >= 9 && m <= 512) {
                folder = half + QStringLiteral("bafd");
                if (rounded) *rounded = true;
            } else if (m >= 513 && m <= 4096) {
                folder = half;
            } else {
                // The three texts were filled before the level was checked, so they are emptied
                // again to keep a false result free of half an answer.
                name.clear(), sub.clear(), extension.clear();
                return false;
            }
            return true;
        case 2:
        case 3:
        case 4: {
            // Levels 3 and 4 share the "30" folder. A level outside 1 to 4 returns before any text
            // is set.
            const char* size = m == 1 ? "7.5" : m == 2 ? "15" : (m == 3 || m == 4) ? "30" : nullptr;
            if (!size) return false;
            folder = QLatin1String(size) + (code == 2 ? QStringLiteral("ort") : QStringLiteral("toh"));
            name = QStringLiteral("ort");
            sub = code == 3 ? QStringLiteral("0311") : code == 4 ? QStringLiteral("0601") : QString();
            extension = QStringLiteral(".jpg");
            return true;
        }
        default:
            return true;
    }
}

namespace {
std::atomic<TileResourceLookup> g_tileResources{nullptr};
}  // namespace

void SetTileResourceLookup(TileResourceLookup lookup) { g_tileResources.store(lookup); }

ResourcePng::ResourcePng(const QString& name)
{
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread installs a different look-up in between.
    const TileResourceLookup lookup = g_tileResources.load();
    if (!lookup) return;
    const QByteArray png = lookup(name, QStringLiteral("IMAGEPNG"));
    if (png.isEmpty()) return;
    if (ImageKit::DecodePng(reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size()), dib) !=
        ImageKit::kOk)
        dib.reset();
}

QString SafePathElement(const QString& text)
{
    // "." and ".." consist of permitted characters, so the loop below would let them through; they
    // have to be refused by name.
    if (text.isEmpty() || text.size() > 128 || text == QLatin1String(".") || text == QLatin1String(".."))
        return QString();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'.' || u == u'_' || u == u'-';
        // One refused character empties the whole result. Dropping it instead could turn two
        // different ids into the same folder.
        if (!plain) return QString();
    }
    return text;
}

QString SafeTileExtension(const QString& text)
{
    const QString e = text.toLower();
    for (const char* ok : {".png", ".jpg", ".jpeg", ".webp"})
        if (e == QLatin1String(ok)) return e;
    return QString();
}

QString XyzMapFolder(const QString& id)
{
    const QString text = id.left(255);
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0) return text;
    bool ok = false;
    // Everything after the first dash must be a number: "std-2" gives "std", while "std-0" and
    // "std-1-2" stay whole.
    const qlonglong n = text.mid(dash + 1).toLongLong(&ok, 10);
    return ok && n > 0 ? text.left(dash) : text;
}
