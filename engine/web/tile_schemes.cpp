// The three tile schemes of the national mapping service: the mesh scheme
// (square tiles of 7.5-second multiples named by data-set codes), the
// "latest" scheme (web-mercator tiles in nested digit-pair folders) and
// the XYZ scheme (layer id, zoom, column, row), with the level choice, the
// base addresses and the catalogues of map names.

#include <algorithm>
#include <cmath>
#include <memory>

#include <QtCore/QFileInfo>

#include "engine/web/qem_cjbk.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_text_reader.h"

namespace {

// The latitude at which the web-mercator world becomes a square, so that rows run from exactly 0
// to 2^z.
constexpr double kMaxLat = 85.05112877980658;
const QString kSection = QStringLiteral("CJBK");

// Brings a column east or west of the date line back into the 2^z columns of the level. At zoom 3,
// with 8 columns, -1 becomes 7 and 9 becomes 1. The remainder of a negative number is negative in
// C++, which is why n is added. Zooms outside 0 to 30 return x unchanged, as the shift or the int
// result would not hold.
int WrapColumn(int x, int z)
{
    if (z < 0 || z > 30) return x;
    const int64_t n = int64_t{1} << z;
    int64_t w = x % n;
    if (w < 0) w += n;
    return static_cast<int>(w);
}

// Multiplies by 7.5 in whole numbers: 8 gives "60" and 512 gives "3840". Odd values lose their
// half, so 5 gives "37".
QString Seconds(int a) { return QString::number(static_cast<int64_t>(a) * 15 / 2); }

}  // namespace

// ---- geometry ----

double TileXFromLon(double lon, int z) { return std::ldexp(1.0, z) * (lon + 180.0) / 360.0; }

double TileYFromLat(double lat, int z)
{
    // At a pole s would be 1 or -1 and the logarithm infinite. The clamp keeps the result between
    // 0 at the north edge and 2^z at the south edge; the equator lies in the middle, at 1.0 for
    // zoom 1.
    lat = std::clamp(lat, -kMaxLat, kMaxLat);
    const double s = std::sin(lat * M_PI / 180.0);
    return (1.0 - std::log((1.0 + s) / (1.0 - s)) * 0.5 / M_PI) / 2.0 * std::ldexp(1.0, z);
}

int LonLatToTileXY(double lon, double lat, int z, double* x, double* y)
{
    // A zoom outside 0 to 26 returns 0 and leaves both outputs untouched. Either output may be
    // null. The results keep their fractions, so the caller must round down to get a tile number.
    if (z < 0 || z > 26) return 0;
    if (x) *x = TileXFromLon(lon, z);
    if (y) *y = TileYFromLat(lat, z);
    return 1;
}

int TileXYToLonLatRect(int x, int y, int z, FRect* rect)
{
    if (z < 0 || z > 26) return 0;
    const double n = std::ldexp(1.0, z);
    // Inverse of TileYFromLat. Rows beyond the map are limited to its edges, so the latitude never
    // passes about 85.05 degrees.
    auto latOf = [n](double r) {
        r = std::clamp(r, 0.0, n);
        return (std::atan(std::exp((1.0 - 2.0 * r / n) * M_PI)) * 2.0 - M_PI / 2.0) * 180.0 / M_PI;
    };
    if (rect) {
        rect->x0 = x / n * 360.0 - 180.0;
        rect->x1 = (x + 1.0) / n * 360.0 - 180.0;
        // Rows count southward, so the lower edge comes from the next row. Tile x 1, y 0 at zoom 1
        // covers longitudes 0 to 180 and latitudes 0 to about 85.05.
        rect->y0 = latOf(y + 1.0);
        rect->y1 = latOf(y);
    }
    return 1;
}

// Picks the zoom whose tile count around the globe suits a view of span degrees drawn on px
// pixels. A span of 1 on 1024 pixels gives 180 * 4 * 1.5 + 0.5 = 1080.5, rounded to 1081; 2^10 is
// too small and 2^11 is enough, so the answer is 11. A span of 0, values that are not finite and
// results above 2^22 return -1.
int ScaleToTileZoom(double span, double px, int flags)
{
    if (span == 0 || !std::isfinite(span) || !std::isfinite(px)) return -1;
    const double t = 180.0 / std::fabs(span) * (std::fabs(px) / 256.0) * 1.5 + 0.5;
    if (!(t <= 4194304.0)) return -1;
    const int64_t b = static_cast<int64_t>(std::round(t));
    // With bit 16 of flags set, bits 8 to 15 carry the highest zoom, so 0x10E00 means 14;
    // otherwise it is 18.
    const int max = (flags & 0x10000) ? ((flags >> 8) & 0xFF) : 18;
    int n = max + 2;
    for (int i = 0; i <= max + 1; ++i) {
        // The maximum can be as high as 255, so the shift is capped at 62 to stay within 64 bits.
        // If no power is large enough, n stays at max + 2 and the last line brings it down to max.
        if ((int64_t{1} << std::min(i, 62)) >= b) {
            n = i;
            break;
        }
    }
    // The lowest zoom is 5 without bit 0, 3 with bit 0 alone, and absent with bits 0 and 1 both
    // set. It is applied before the maximum, so a maximum below it wins.
    if (!(flags & 1))
        n = std::max(n, 5);
    else if (!(flags & 2))
        n = std::max(n, 3);
    return std::min(n, max);
}

QString CjbkBaseUrl(int type)
{
    // Each address can be replaced in the settings. Relative paths are appended directly, so a
    // replacement must end in a slash as the defaults do. Any type other than 2, 3 and 90 gets the
    // default branch.
    switch (type) {
        case 3:
            return ZuProfile::GetString(kSection, QStringLiteral("UrlBase43"),
                                        QStringLiteral("https://cyberjapandata.gsi.go.jp/xyz/"));
        case 2:
            return ZuProfile::GetString(kSection, QStringLiteral("UrlBase42"),
                                        QStringLiteral("https://cyberjapandata2.gsi.go.jp/sqras/all/"));
        case 90:
            return ZuProfile::GetString(kSection, QStringLiteral("GsiIcon"),
                                        QStringLiteral("https://maps.gsi.go.jp/portal/sys/v4/symbols/"));
        default:
            return ZuProfile::GetString(kSection, QStringLiteral("UrlBase4"),
                                        QStringLiteral("https://cyberjapandata.gsi.go.jp/sqras/all/"));
    }
}

// ---- titles ----

QString MeshKindName(int kind, int mapNumber, int saboNumber)
{
    // Numbers are padded with zeros to five digits for kind 1 and two for kind 2, so map number 42
    // shows as 00042. The numbers are ignored for the other kinds, and an unknown kind has an
    // empty title.
    switch (kind) {
        case 0:
            return QStringLiteral("災害復興計画基図");
        case 1:
            return QStringLiteral("代理発信地図:%1").arg(mapNumber, 5, 10, QLatin1Char('0'));
        case 2:
            return QStringLiteral("砂防基盤図:%1").arg(saboNumber, 2, 10, QLatin1Char('0'));
        case 3:
            return QStringLiteral("2500レベル基盤地図情報");
        case 4:
            return QStringLiteral("電子国土基本図（地図情報）");
        case 5:
            return QStringLiteral("小縮尺地図（200000）");
        case 6:
            return QStringLiteral("小縮尺地図（1000000）");
        case 7:
            return QStringLiteral("小縮尺地図（日本全図）");
        case 8:
            return QStringLiteral("電子国土基本図（オルソ画像）");
        case 9:
            return QStringLiteral("東日本大震災被災地オルソ画像（2011年3～4月撮影）");
        case 10:
            return QStringLiteral("東日本大震災被災地復興オルソ画像（2011年5～9月撮影）");
        case 11:
            return QStringLiteral("国土画像情報（第1期：1974～1978年）");
        case 12:
            return QStringLiteral("国土画像情報（第2期：1979～1983年）");
        case 13:
            return QStringLiteral("国土画像情報（第3期：1984～1986年）");
        case 14:
            return QStringLiteral("国土画像情報（第4期：1988～1990年）");
        default:
            return QString();
    }
}

QString LatestDatasetName(int n)
{
    switch (n) {
        case 2:
            return QStringLiteral("地球地図");
        case 3:
            return QStringLiteral("基盤地図情報");
        case 7:
            return QStringLiteral("小縮尺地図（500万分1日本とその周辺）");
        case 10:
            return QStringLiteral("東日本大震災被災地復興オルソ画像（2011年5～2012年4月撮影）");
        case 17:
            return QStringLiteral("段彩陰影図");
        default:
            // The other datasets keep the titles the mesh catalogue gives them.
            return n >= 4 && n <= 14 ? MeshKindName(n, 0, 0) : QString();
    }
}

QString LatestColourVariantName(int d)
{
    switch (d) {
        case 1:
            return QStringLiteral("白地図");
        case 2:
            return QStringLiteral("彩色地図");
        case 3:
            return QStringLiteral("モノトーン地図");
        case 4:
            return QStringLiteral("彩色地図（緑）");
        case 5:
            return QStringLiteral("彩色地図（茶）");
        default:
            return QString();
    }
}

// ---- levels ----

int QemCJBK::ClampZoom(int zoom, int offset) const
{
    // The offset counts only while a limit from 1 to 18 is set; otherwise zoom comes back as it
    // was. With limit 16, zoom 15 and offset 2 give 16.
    if (xyzLevelLimit_ >= 1 && xyzLevelLimit_ <= 18)
        return std::min({zoom + offset, 18, int(xyzLevelLimit_)});
    return zoom;
}

int QemCJBK::ClampMeshSize(int a) const
{
    // Size 0 exists only with a selection, where it stands for the finest tiles; without one the
    // smallest size is 1.
    const int low = HasSelection() ? 0 : 1;
    const int limit = meshSizeLimit_;
    if (low < limit && limit <= 30720) {
        // The limit may move the size by no more than a factor of two either way: size 8 with
        // limit 2 gives 4, with limit 12 it gives 12. A limit outside the valid range leaves the
        // size alone.
        const int lo = std::max(a / 2, low);
        const int hi = std::min(2 * a, 30720);
        // For very large sizes, or size 0 without a selection, lo can exceed hi; the inner max
        // keeps the bounds in the order that std::clamp requires.
        return std::clamp(limit, lo, std::max(lo, hi));
    }
    return a;
}

int QemCJBK::MeshTileLevel(double px, double span) const
{
    // Compares the view's extent in arc seconds with what each tile size would cover at 300 pixels
    // a tile, doubling the size until it covers the view.
    const double c = std::fabs(span * 3600.0);
    const double k = std::fabs(px) / 300.0;
    int answer = 4096;
    for (int r = 1; r * 7.5 < 61440; r *= 2) {
        const double d = r * 7.5 * k;
        if (d >= c) {
            // Takes the larger size if it covers at most one and a half times the view, else the
            // one before. On 600 pixels size 16 covers 240 seconds: for a view of 180 it is kept,
            // for a view of 150 the answer is 8. If size 1 is already too large, the half is 0.
            answer = (d - c <= 2 * c - d) ? r : r / 2;
            break;
        }
    }
    return std::max(answer, HasSelection() ? 0 : 1);
}

int QemCJBK::MeshTileParams(int a, QString& dataSet, QString& sub, QString& folder, QString& ext)
{
    // The level, the title and all outputs are reset first, so a return that names no data set
    // leaves empty strings and nothing from an earlier tile.
    currentLevel_ = a;
    currentTitle_.clear();
    dataSet.clear();
    sub.clear();
    folder.clear();
    ext.clear();
    // Shared by tiles with and without a selection; only a selection gets a title. Size 8 gives
    // "60nti", 16 gives "120bafd" and 1024 gives "7680". Sizes above 4096 clear everything and
    // return 0.
    auto large = [&](bool titled) {
        // Sizes of 8 and more: the line maps of the small scales.
        ext = QStringLiteral(".png");
        folder = QStringLiteral("img");
        sub = QStringLiteral("new");
        if (a <= 8) {
            dataSet = Seconds(a) + QStringLiteral("nti");
            if (titled) currentTitle_ = MeshKindName(4, 0, 0);
        } else if (a <= 512) {
            dataSet = Seconds(a) + QStringLiteral("bafd");
            if (titled) currentTitle_ = MeshKindName(a <= 64 ? 5 : 7, 0, 0);
        } else if (a <= 4096) {
            dataSet = Seconds(a);
            if (titled) currentTitle_ = MeshKindName(7, 0, 0);
        } else {
            dataSet.clear(), sub.clear(), folder.clear(), ext.clear();
            return 0;
        }
        return 1;
    };
    if (!HasSelection()) {
        // Without a selection mapKind_ alone decides. Kind 1 has its own set up to size 1 and
        // shares the line maps above that, so size 2 gives "15nti".
        const int kind = mapKind_;
        if (kind == 1) {
            if (a <= 1) {
                ext = QStringLiteral(".png"), folder = QStringLiteral("img"), sub = QStringLiteral("new");
                dataSet = QStringLiteral("7.5fgd");
                return 1;
            }
            return large(false);
        }
        if (kind >= 2 && kind <= 4) {
            static const char* const kOrt[] = {"7.5ort", "15ort", "30ort", "30ort"};
            static const char* const kToh[] = {"7.5toh", "15toh", "30toh", "30toh"};
            // Sizes 3 to 4 and 5 to 8 both use the 30-second photos. Larger ones have no photo and
            // return 0, with the outputs empty.
            int i = a <= 1 ? 0 : a <= 2 ? 1 : a <= 4 ? 2 : a <= 8 ? 3 : -1;
            if (i < 0) return 0;
            ext = QStringLiteral(".jpg"), folder = QStringLiteral("ort");
            if (kind == 2) {
                dataSet = QLatin1String(kOrt[i]);
            } else {
                dataSet = QLatin1String(kToh[i]);
                sub = kind == 3 ? QStringLiteral("0311") : QStringLiteral("0601");
            }
            return 1;
        }
        // Other kinds return 1 with every output empty, so a caller must look at dataSet as well
        // as the result.
        return 1;
    }
    if (a >= 8 || a == 5 || a == 6 || a == 7) return large(true);
    // Sizes 0, 1, 2 and 3 to 4 become levels 0 to 3, which index the prefixes below; sizes from 5
    // up have already gone to the line maps.
    const int level = a <= 0 ? 0 : a == 1 ? 1 : a == 2 ? 2 : 3;
    // The selection holds one hexadecimal digit for each level, the finest lowest. With 0x4482,
    // size 1 takes digit 8 and gives "7.5ort", and size 4 takes digit 4 and gives "30nti".
    const int nibble = (meshSelection_ >> (4 * level)) & 0xF;
    currentTitle_ = MeshKindName(nibble, mapNumber_, saboNumber_);
    static const char* const kPrefix[] = {"3", "7.5", "15", "30"};
    const QString prefix = QLatin1String(kPrefix[level]);
    // Each kind is offered only at certain levels. A digit chosen at a level without that kind
    // ends in the last branch, which returns 1 with the title set but no data set.
    if (nibble <= 2 && level <= 1) {
        dataSet = prefix + QStringLiteral("dm");
        if (nibble == 0)
            sub = QStringLiteral("rcvr1");
        else if (nibble == 1)
            sub = QStringLiteral("%1dm").arg(mapNumber_, 5, 10, QLatin1Char('0'));
        else
            sub = QStringLiteral("%1sabo").arg(saboNumber_, 2, 10, QLatin1Char('0'));
    } else if (nibble == 3 && level == 1) {
        dataSet = QStringLiteral("7.5fgd"), sub = QStringLiteral("new");
    } else if (nibble == 4 && level >= 2) {
        dataSet = prefix + QStringLiteral("nti"), sub = QStringLiteral("new");
    } else if (nibble == 8) {
        dataSet = prefix + QStringLiteral("ort");
    } else if (nibble == 9 || nibble == 10) {
        dataSet = prefix + QStringLiteral("toh");
        sub = nibble == 9 ? QStringLiteral("0311") : QStringLiteral("0601");
    } else if (nibble >= 11 && nibble <= 14 && level >= 1) {
        dataSet = prefix + QStringLiteral("nlii");
        // Digits 11 to 14 become the subfolders 1 to 4.
        sub = QString::number(nibble - 10);
    } else {
        return 1;
    }
    // Kinds up to 4 are drawn maps stored as PNG, the rest are photos stored as JPEG.
    if (nibble <= 4)
        ext = QStringLiteral(".png"), folder = QStringLiteral("img");
    else
        ext = QStringLiteral(".jpg"), folder = QStringLiteral("ort");
    return 1;
}

int QemCJBK::LatestTileUrl(int x, int y, int z, int32_t c, int d, QString& path, QString& fileName,
                           QString& dataSet)
{
    currentLevel_ = z;
    currentTitle_.clear();
    int answer = 1;
    // Only the column wraps, since the world repeats from west to east but not from north to
    // south. This must come before the name is built from x.
    x = WrapColumn(x, z);
    QString set;
    QString ext = QStringLiteral(".png");
    // Marks a colour variant: the title comes from d and the answer becomes 2, while ordinary sets
    // return 1.
    auto variant = [&](const char* name) {
        set = QLatin1String(name);
        currentTitle_ = LatestColourVariantName(d);
        answer = 2;
    };
    if (!HasSelection()) {
        // The last decimal digit of mapKind_ selects photos, so 2 and 12 act alike. Photos exist
        // here only for zooms 15 to 17; at other zooms the set and the PNG extension are those of
        // the maps.
        const bool photo = mapKind_ % 10 == 2;
        if (photo && z >= 15 && z <= 17) ext = QStringLiteral(".jpg");
        if (z <= 8)
            set = QStringLiteral("JAIS");
        else if (z <= 11)
            set = QStringLiteral("BAFD1000K");
        else if (z <= 14)
            set = QStringLiteral("BAFD200K");
        else if (z <= 17)
            set = photo ? QStringLiteral("DJBMO") : QStringLiteral("DJBMM");
        else
            set = QStringLiteral("FGD");
    } else if (z == 18) {
        // The order of the tests matters: digit 10 wins over a colour variant, and a variant wins
        // over digit 8.
        if ((c & 0xF) == 10) {
            set = QStringLiteral("TOHO2"), ext = QStringLiteral(".jpg"),
            currentTitle_ = LatestDatasetName(10);
        } else if (d != 0) {
            set = QStringLiteral("D2500"), currentTitle_ = LatestDatasetName(3);
        } else if ((c & 0xF) == 8) {
            set = QStringLiteral("DJBMO"), ext = QStringLiteral(".jpg");
        } else {
            set = QStringLiteral("FGD"), currentTitle_ = LatestDatasetName(3);
        }
    } else if (z >= 15 && z <= 17 && d >= 2 && d <= 6) {
        if (z == 15) {
            variant(d == 4 ? "D25KGR" : d == 5 ? "D25KBRWN" : "");
        } else {
            variant(d == 2 || d == 4 ? "D25K2" : d == 3 ? "D25KG" : d == 5 ? "DJBMM" : "");
        }
    } else if (z >= 15 && z <= 17) {
        // Each zoom band reads its own hexadecimal digit of c: the lowest at 18, the second at 15
        // to 17, the third at 5 to 8. With 0x5B8, zoom 18 gives DJBMO, zoom 16 gives NLII1 and
        // zoom 6 gives RELIEF.
        const int g = (c >> 4) & 0xF;
        ext = QStringLiteral(".jpg");
        if (g == 8)
            set = QStringLiteral("DJBMO");
        else if (g == 9)
            set = QStringLiteral("TOHO1");
        else if (g == 10)
            set = QStringLiteral("TOHO2");
        else if (g >= 11 && g <= 14)
            set = QStringLiteral("NLII%1").arg(g - 10);
        else
            set = QStringLiteral("DJBMM"), ext = QStringLiteral(".png");
        // The digits double as title numbers; an unknown digit has fallen back to DJBMM and takes
        // the title of number 4.
        currentTitle_ = LatestDatasetName(set == QLatin1String("DJBMM") ? 4 : g);
    } else if (z >= 12 && z <= 14) {
        // This table starts at d 2, so d 1 gets the ordinary set here, while the tables of the
        // lower zooms start at d 1 with BLANK.
        static const char* const kSets[] = {"BAFD200K2", "BAFD200KG", "SUMMER", "AUTUMN", "WINTER"};
        if (d >= 2 && d <= 6)
            variant(kSets[d - 2]);
        else
            set = QStringLiteral("BAFD200K"), currentTitle_ = LatestDatasetName(5);
    } else if (z >= 9 && z <= 11) {
        static const char* const kSets[] = {"BLANK",  "BAFD1000K2", "BAFD1000KG",
                                            "SUMMER", "AUTUMN",     "WINTER"};
        if (d >= 1 && d <= 6)
            variant(kSets[d - 1]);
        else
            set = QStringLiteral("BAFD1000K"), currentTitle_ = LatestDatasetName(6);
    } else if (z >= 5 && z <= 8) {
        static const char* const kSets[] = {"BLANK", "JAIS2", "JAISG"};
        // Variants 4 to 6 have no set at these zooms and fall through to the choice by c.
        if (d >= 1 && d <= 3) {
            variant(kSets[d - 1]);
        } else {
            const int h = (c >> 8) & 0xF;
            set = h == 6   ? QStringLiteral("JAISE")
                  : h == 5 ? QStringLiteral("RELIEF")
                           : QStringLiteral("JAIS");
            currentTitle_ = LatestDatasetName(h == 5 ? 17 : 7);
        }
    } else if (z >= 0 && z <= 4) {
        set = QStringLiteral("GLMD"), currentTitle_ = LatestDatasetName(2);
    } else {
        set = QStringLiteral("JAIS");
    }
    // Seven digits each, so that the folder loop can find the digits of y at a fixed distance of
    // 7. That holds as long as x has no more than seven digits, which a wrapped column keeps up to
    // zoom 23.
    const QString xs = QStringLiteral("%1").arg(x, 7, 10, QLatin1Char('0'));
    const QString ys = QStringLiteral("%1").arg(y, 7, 10, QLatin1Char('0'));
    fileName = xs + ys + ext;
    QString p = set + QStringLiteral("/latest/") + QString::number(z);
    // Each of the six folders pairs one digit of x with the same digit of y; the last digits
    // appear only in the file name. For x 29105 and y 12903 the folders are 00/00/21/92/19/00 and
    // the file is 00291050012903.png.
    for (int i = 0; i < 6; ++i) {
        p += QLatin1Char('/');
        p += fileName.at(i);
        p += fileName.at(7 + i);
    }
    path = p + QLatin1Char('/') + fileName;
    dataSet = set;
    return answer;
}

int QemCJBK::XyzTileUrl(int x, int y, int z, QString& path, QString& id, QString& ext, int32_t d, int32_t e)
{
    currentLevel_ = z;
    currentTitle_.clear();
    x = WrapColumn(x, z);
    QString chosen;
    QString title;
    QString extension = QStringLiteral(".png");
    auto pick = [&](const QString& t, const char* name, bool jpeg = false) {
        title = t;
        chosen = QLatin1String(name);
        if (jpeg) extension = QStringLiteral(".jpg");
    };
    bool noTile = false;
    bool plain = true;
    // Three ways to choose a layer: d 20 reads the digits of e, bit 28 of d asks for the 2012
    // editions, and anything else uses the low byte of d. The plain block further down also serves
    // the 2012 branch where that finds nothing.
    if (d == 20) {
        plain = false;
        if (z >= 18) {
            switch (e & 0xF) {
                case 10:
                    pick(QStringLiteral("東日本大震災被災地オルソ画像（2011年5～2012年4月）"), "toho2", true);
                    break;
                case 8:
                    pick(QStringLiteral("オルソ画像"), "ort", true);
                    break;
                case 6:
                    pick(QStringLiteral("淡色地図"), "pale");
                    break;
            }
        } else if (z >= 15) {
            const int n = (e >> 4) & 0xF;
            static const char* const kGazo[] = {"gazo1", "gazo2", "gazo3", "gazo4"};
            static const char16_t* const kGazoTitles[] = {
                u"国土画像情報（1974～1978）", u"国土画像情報（1979～1983）", u"国土画像情報（1984～1986）",
                u"国土画像情報（1988～19908）"};
            if (n == 6)
                pick(QStringLiteral("淡色地図"), "pale");
            else if (n == 8)
                pick(QStringLiteral("オルソ画像"), "ort", true);
            else if (n == 9)
                pick(QStringLiteral("東日本大震災被災地オルソ画像（2011年3月～4月）"), "toho1", true);
            else if (n == 10)
                pick(QStringLiteral("東日本大震災被災地オルソ画像（2011年5月～2012年4月）"), "toho2", true);
            else if (n >= 11 && n <= 14)
                pick(QString::fromUtf16(kGazoTitles[n - 11]), kGazo[n - 11], true);
        } else if (z >= 2) {
            // As with c in the latest scheme, each zoom band has its own digit of e, here five of
            // them. With 0x57686, zoom 18 gives pale, 16 gives ort, 13 gives pale, 10 gives blank
            // and 6 gives relief.
            const int n = z >= 12 ? (e >> 8) & 0xF : z >= 9 ? (e >> 12) & 0xF : (e >> 16) & 0xF;
            if (n == 6) {
                pick(QStringLiteral("淡色地図"), "pale");
            } else if (n == 8) {
                // Digit 8 means photos at every zoom, but the ort layer is used from 14 up and the
                // satellite mosaic below that.
                if (z == 14)
                    pick(QStringLiteral("オルソ画像"), "ort", true);
                else if (z >= 12)
                    pick(QStringLiteral("写真 全国ランドサットモザイク画像"), "seamlessphoto", true);
                else if (z >= 9)
                    pick(QStringLiteral("全国ランドサットモザイク画像"), "seamlessphoto", true);
                else
                    pick(QStringLiteral("世界衛星モザイク画像"), "seamlessphoto", true);
            } else if (z >= 5) {
                if (n == 5)
                    pick(QStringLiteral("色別標高図"), "relief");
                else if (n == 7)
                    pick(QStringLiteral("白地図"), "blank");
                else if (n == 3 && z <= 8)
                    pick(QStringLiteral("English Version"), "english");
            }
        }
        // Any digit without a layer at its zoom ends at the standard map. Zoom 0 has none, so
        // nothing is chosen and the function returns 0.
        if (chosen.isEmpty() && z >= 1) {
            title = z >= 18   ? QStringLiteral("基盤地図情報")
                    : z >= 15 ? QStringLiteral("電子国土基本図")
                    : z >= 12 ? QStringLiteral("小縮尺地図（200000）")
                    : z >= 9  ? QStringLiteral("小縮尺地図（1000000）")
                    : z >= 5  ? QStringLiteral("日本とその周辺(海上保安庁許可第292502号)")
                              : QStringLiteral("地球地図)");
            chosen = QStringLiteral("std");
        }
    } else if (d & 0x10000000) {
        const int n = d & 0xFF;
        const bool mid = z >= 9 && z <= 14;
        const QString colourTitle =
            z >= 12 ? QStringLiteral("在来版彩色地図（20万）") : QStringLiteral("在来版彩色地図（100万）");
        if (n >= 1 && n <= 3) {
            // The three shaded layers cover zooms 9 to 14. Outside them n 2 and 3 have no tile at
            // all, while n 1 goes on to the standard layers: at zoom 16, 0x10000001 gives std2012
            // and 0x10000002 returns 0.
            if (mid) {
                title = colourTitle;
                chosen = n == 1   ? QStringLiteral("transparent2012")
                         : n == 2 ? QStringLiteral("brownshade2012")
                                  : QStringLiteral("greenshade2012");
            } else if (n != 1) {
                noTile = true;
            }
        } else if (n == 4 && z >= 5 && z <= 14) {
            pick(QStringLiteral("モノトーン地図(陰影段彩)"), "monotoneshade2012");
        } else if (n == 5 && z >= 5 && z <= 14) {
            title = z >= 12  ? QStringLiteral("在来版モノトーン地図（20万）")
                    : z >= 9 ? QStringLiteral("在来版モノトーン地図（100万）")
                             : QStringLiteral("日本周辺図（500万）");
            chosen = QStringLiteral("monotone2012");
        }
        // From zoom 12 up every other request gets the 2012 standard map.
        if (!noTile && chosen.isEmpty() && z >= 12) {
            title = z >= 18   ? QStringLiteral("在来版標準地図（2500）")
                    : z >= 15 ? QStringLiteral("在来版標準地図（25000）")
                              : QStringLiteral("在来版標準地図（20万）");
            chosen = QStringLiteral("std2012");
        }
        // Below zoom 12 an unanswered request passes to the current layers, read with the same low
        // byte: 0x10000006 at zoom 10 gives gazo1.
        plain = !noTile && chosen.isEmpty();
    }
    if (plain) {
        // Each number has a layer only in its own zoom range and otherwise gives the standard map,
        // so n 5 is ort at zoom 14 but std at zoom 13.
        const int n = d & 0xFF;
        if (n == 1 && z >= 12 && z <= 17) {
            pick(z >= 15 ? QStringLiteral("新版淡色地図（25000）") : QStringLiteral("新版淡色地図（20万）"),
                 "pale");
        } else if (n == 2 && z >= 5 && z <= 14) {
            pick(QStringLiteral("白地図"), "blank");
        } else if (n == 3 && z >= 5 && z <= 11) {
            pick(z >= 9 ? QStringLiteral("1:1,000,000 INTERNATIONAL MAP")
                        : QStringLiteral("Japan And Its Surroundings"),
                 "english");
        } else if (n == 4 && z >= 5 && z <= 15) {
            pick(QStringLiteral("色別標高図"), "relief");
        } else if (n == 5 && z >= 14 && z <= 18) {
            pick(QStringLiteral("2007年～ 写真"), "ort", true);
        } else if (n >= 6 && n <= 9 && z >= 10 && z <= 17) {
            static const char* const kGazo[] = {"gazo1", "gazo2", "gazo3", "gazo4"};
            // The older photos are picked without a title, so currentTitle_ ends up empty although
            // a tile is returned.
            pick(QString(), kGazo[n - 6], true);
        } else if (n == 10 && z >= 15 && z <= 18) {
            pick(QString(), "toho2", true);
        } else if (z >= 1) {
            title = z >= 18   ? QStringLiteral("新版標準地図（2500）")
                    : z >= 15 ? QStringLiteral("新版標準地図（25000）")
                    : z >= 12 ? QStringLiteral("新版標準地図（20万）")
                    : z >= 9  ? QStringLiteral("新版標準地図（100万）")
                    : z >= 5  ? QStringLiteral("日本周辺図（500万）")
                              : QStringLiteral("地球地図（標高）");
            chosen = QStringLiteral("std");
        }
    }
    // On failure the outputs are emptied; currentTitle_ was cleared at the start and is set only
    // below, so it stays empty too. currentLevel_ still records the zoom asked for.
    if (noTile || chosen.isEmpty() || z < 0) {
        path.clear(), id.clear(), ext.clear();
        return 0;
    }
    currentTitle_ = title;
    id = chosen;
    ext = extension;
    // Unlike the latest scheme the numbers are not padded: std/15/29105/12903.png. The result 3
    // tells this scheme apart from the 1 and 2 of LatestTileUrl.
    path = QStringLiteral("%1/%2/%3/%4%5").arg(chosen).arg(z).arg(x).arg(y).arg(extension);
    return 3;
}

// ---- the XYZ catalogue ----

XyzCatalogue& XyzCatalogue::Get()
{
    // Starts out empty, so lookups find nothing until Build or Add has run. It is never deleted
    // and stays usable during exit.
    static XyzCatalogue* catalogue = new XyzCatalogue;
    return *catalogue;
}

void XyzCatalogue::Add(const QString& id, const QString& title, int minLevel, int maxLevel,
                       const QString& groupTitle, const QString& urlBase, const QString& extension,
                       int value1, int value2)
{
    // An id occurs once: adding it again drops the old entry and puts the new one at the end,
    // which also changes its place in the lists. Pointers from Find or ListByZoom refer to these
    // entries and must not be kept across an Add.
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const XyzMapEntry& e) { return e.id == id; }),
        entries_.end());
    XyzMapEntry e;
    e.id = id;
    e.title = title;
    e.groupTitle = groupTitle;
    e.urlBase = urlBase;
    e.extension = extension;
    e.value1 = value1;
    e.value2 = value2;
    // The range is cut to levels 0 to 19, so 10 to 25 marks 10 to 19. A minimum above the maximum
    // marks nothing, and such an entry can be reached only through Find.
    for (int z = std::max(0, minLevel); z <= std::min(19, maxLevel); ++z) e.levels[size_t(z)] = 1;
    entries_.push_back(std::move(e));
}

int XyzCatalogue::ListByZoom(int zoom, std::vector<const XyzMapEntry*>& out) const
{
    // Cleared before the zoom is checked, so a zoom out of range gives an empty list and not the
    // previous one. Entries come in the order in which they were added.
    out.clear();
    if (zoom < 0 || zoom > 19) return 0;
    for (const XyzMapEntry& e : entries_)
        if (e.levels[size_t(zoom)]) out.push_back(&e);
    return static_cast<int>(out.size());
}

const XyzMapEntry* XyzCatalogue::Find(const QString& id) const
{
    // Ids are compared exactly, including case; null means the id is unknown.
    for (const XyzMapEntry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

void XyzCatalogue::Build()
{
    // Runs once. Entries put in by an earlier Add also count as built, so Build has to come before
    // any separate additions.
    if (!entries_.empty()) return;
    // The id names a catalogue entry, dir the folder of tiles on the server. Several entries share
    // one folder where the title changes with the zoom: std-1 to std-6 all read from std.
    struct Row {
        const char16_t* id;
        const char16_t* title;
        int minLevel, maxLevel;
        const char16_t* group;  // null: the title
        const char* dir;
        const char* ext;
    };
    static const Row kRows[] = {
        {u"std-1", u"電子国土基本図", 18, 18, u"標準地図", "std", "png"},
        {u"std-2", u"電子国土基本図", 15, 17, u"標準地図", "std", "png"},
        {u"std-3", u"電子国土基本図（一部、小縮尺地図20万分１）", 12, 14, u"標準地図", "std", "png"},
        {u"std-4", u"小縮尺地図（100万分1）", 9, 11, u"標準地図", "std", "png"},
        {u"std-5", u"小縮尺地図（500万分1）", 5, 8, u"標準地図", "std", "png"},
        {u"std-6", u"地球地図（標高）", 2, 4, u"標準地図", "std", "png"},
        {u"pale-1", u"電子国土基本図", 18, 18, u"淡色地図", "pale", "png"},
        {u"pale-2", u"電子国土基本図", 15, 17, u"淡色地図", "pale", "png"},
        {u"pale-3", u"電子国土基本図（一部、小縮尺地図20万分１）", 12, 14, u"淡色地図", "pale", "png"},
        {u"pale-4", u"小縮尺地図（100万分1） ", 9, 11, u"淡色地図", "pale", "png"},
        {u"pale-5", u"小縮尺地図（500万分1）", 5, 8, u"淡色地図", "pale", "png"},
        {u"pale-6", u"Vector Map Level 0", 2, 4, u"淡色地図", "pale", "png"},
        {u"blank-1", u"白地図", 5, 14, u"白地図", "blank", "png"},
        {u"english-1", u"English", 5, 8, u"English", "english", "png"},
        {u"english-2", u"English", 9, 11, u"English", "english", "png"},
        {u"relief-1", u"色別標高図", 5, 15, u"色別標高図", "relief", "png"},
        {u"ort-1", u"電子国土基本図（オルソ画像）", 14, 18, u"写真", "ort", "jpg"},
        {u"ort-2", u"全国ランドサットモザイク画像", 9, 13, u"写真", "ort", "jpg"},
        {u"ort-3", u"世界衛星モザイク画像", 2, 8, u"写真", "seamlessphoto", "jpg"},
        {u"gazo1-1", u"国土画像情報", 10, 17, u"国土画像情報（第一期：1974～1978年撮影）", "gazo1", "jpg"},
        {u"gazo2-1", u"国土画像情報", 10, 17, u"国土画像情報（第二期：1979～1983年撮影）", "gazo2", "jpg"},
        {u"gazo3-1", u"国土画像情報", 10, 17, u"国土画像情報（第三期：1984～1986年撮影）", "gazo3", "jpg"},
        {u"gazo4-1", u"国土画像情報", 10, 17, u"国土画像情報（第四期：1988～1990年撮影）", "gazo4", "jpg"},
        {u"ort_old10", u"空中写真（1961～1964年）", 10, 17, u"空中写真（1961～1964年）", "ort_old10", "png"},
        {u"ort_USA10", u"空中写真（1945～1950年）", 10, 17, u"空中写真（1945～1950年）", "ort_USA10", "png"},
        {u"airphoto", u"簡易空中写真（2004年～）", 15, 18, u"簡易空中写真（2004年～）", "airphoto", "png"},
        {u"toho1-1", u"東日本大震災後正射画像（2011年3月～2011年4月撮影）", 15, 17, nullptr, "toho1", "jpg"},
        {u"toho2-1", u"東日本大震災後正射画像（2011年5月～2012年4月撮影）", 15, 18, nullptr, "toho2", "jpg"},
        {u"toho3-1", u"東日本大震災後正射画像（2012年10月～2013年5月撮影）", 15, 18, nullptr, "toho3", "jpg"},
        {u"toho4-1", u"東日本大震災後正射画像（2013年9月～2013年12月撮影）", 15, 18, nullptr, "toho4", "jpg"},
        {u"fukkokizu", u"災害復興計画基図", 18, 18, u"災害復興計画基図", "fukkokizu", "png"},
        {u"anaglyphmap_color", u"アナグリフカラー", 2, 16, u"アナグリフカラー", "anaglyphmap_color", "png"},
        {u"anaglyphmap_gray", u"アナグリフグレー", 2, 16, u"アナグリフグレー", "anaglyphmap_gray", "png"},
        {u"hillshademap", u"陰影起伏図", 3, 15, u"陰影起伏図", "hillshademap", "png"},
        {u"slopemap", u"傾斜量図", 3, 15, u"傾斜量図", "slopemap", "png"},
        {u"slopezone1map", u"全国傾斜量区分図（雪崩関連）", 3, 15, u"全国傾斜量区分図（雪崩関連）",
         "slopezone1map", "png"},
    };
    // Read once and copied into each entry, so a later change of the setting does not reach a
    // catalogue that is already built.
    const QString base = CjbkBaseUrl(3);
    for (const Row& r : kRows) {
        const QString title = QString::fromUtf16(r.title);
        Add(QString::fromUtf16(r.id), title, r.minLevel, r.maxLevel,
            r.group ? QString::fromUtf16(r.group) : title, base + QLatin1String(r.dir) + QLatin1Char('/'),
            QLatin1String(r.ext), 0, 0);
    }
    const QString settings = ZuProfile::GetFileName();
    // The definitions are read after the built-in rows, so a line with a known id replaces that
    // row. The file is looked for beside the settings file, and skipped when there is no settings
    // name or it starts with @.
    if (!settings.isEmpty() && !settings.startsWith(QLatin1Char('@')))
        ReadDefinitionsFile(QFileInfo(settings).absolutePath() + QStringLiteral("/CJBKDef.txt"));
}

namespace {

// Comma-separated fields, at most 20; a double-quoted part is one field
// (its quotes dropped).
QStringList SplitFields(const QString& line)
{
    QStringList out;
    QString field;
    bool quoted = false;
    for (QChar ch : line) {
        if (ch == u'"') {
            quoted = !quoted;
        } else if (ch == u',' && !quoted && out.size() < 19) {
            out.append(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    // The last field is added even if it is empty, so an empty line gives one field, not none. A
    // quote left open takes in the rest of the line.
    out.append(field);
    return out;
}

}  // namespace

int XyzCatalogue::AddDefinitions(const QStringList& lines)
{
    int n = 0;
    // Starts at 1 because the first line is taken as a heading; a definition placed there would be
    // ignored.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = SplitFields(lines[i]);
        // A line needs seven fields, the seventh being the extension, which may not be blank.
        // Lines that fall short are skipped without stopping the rest.
        if (f.size() < 7 || f[6].trimmed().isEmpty()) continue;
        // A missing or unreadable number counts as 0, so the two values at the end may be left
        // out. A maximum level that cannot be read limits the entry to level 0 at most.
        auto number = [&](int k) { return k < f.size() ? f[k].trimmed().toInt() : 0; };
        Add(f[0].trimmed(), f[1], number(2), number(3), f[4], f[5].trimmed(), f[6].trimmed(), number(7),
            number(8));
        // Counts the lines accepted, including those that replaced an earlier entry, so the result
        // can exceed the growth of the catalogue.
        ++n;
    }
    return n;
}

int XyzCatalogue::ReadDefinitionsFile(const QString& path)
{
    auto file = std::make_unique<ZuFile>();
    // The file is optional: one that is absent or cannot be opened adds nothing and returns 0,
    // just like a file without valid lines.
    if (!QFileInfo::exists(path) || !file->Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
    ZuTextReader reader(std::move(file));
    QStringList lines;
    QString line;
    // At most 4096 characters a line, as the reader cuts them.
    while (reader.ReadLine(line, 4097)) lines.append(line);
    return AddDefinitions(lines);
}
