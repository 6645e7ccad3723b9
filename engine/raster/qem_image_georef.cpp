// Georeference of plain rasters from the files beside them: world files
// (six numbers), MapInfo raster tables (".tab") and map-sheet file names;
// world files written; the records the outside wavelet coders exchange.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "engine/base/epsg_code.h"
#include "engine/geo/plane_rect.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_text_reader.h"
#include "util/gfx/zu_fit.h"
#include "util/gfx/zu_geom.h"

namespace {

// Metres from the centre of the Web Mercator square to its edge, so x = 20037508.34 is longitude
// 180.
constexpr double kWebMercatorHalf = 20037508.34;

// World-file extensions of an image extension, in the order tried.
QStringList WorldExtensions(const QString& extension)
{
    // Lower case lets ".TIF" and ".tif" find the same list. ReadWorldFile stops at the first name
    // that yields six values, so the order within a list is a priority.
    const QString e = extension.toLower();
    if (e == QLatin1String(".tif") || e == QLatin1String(".tiff")) return {".tfw", ".tifw"};
    if (e == QLatin1String(".jpg") || e == QLatin1String(".jpeg")) return {".jpw", ".jpgw", ".jgw"};
    if (e == QLatin1String(".png")) return {".pgw", ".pngw"};
    if (e == QLatin1String(".ecw")) return {".eww", ".ecww"};
    if (e == QLatin1String(".jp2")) return {".jw2", ".jp2w"};
    if (e == QLatin1String(".j2k")) return {".jwk", ".j2kw"};
    if (e == QLatin1String(".sid")) return {".sdw", ".sidw"};
    if (e == QLatin1String(".bmp")) return {".bpw", ".bmpw"};
    if (e == QLatin1String(".bil")) return {".blw", ".bilw"};
    if (e == QLatin1String(".pdf")) return {".pdw", ".pdfw"};
    // With an empty list the loop in ReadWorldFile has no turn, and it returns 0.
    return {};
}

// The number a text starts with (blanks skipped, "C" locale); 0 when none.
double LeadingNumber(const QString& text)
{
    // from_chars does not skip blanks, hence the trimming. It stops at the first character that
    // cannot belong to the number: "0.5 m" gives 0.5 and "1,5" gives 1.
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    // from_chars takes a minus sign but no plus.
    if (p < end && *p == '+') ++p;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    // Text without a number, values out of range, "inf" and "nan" end as 0, so a caller cannot
    // tell them from a written 0.
    return r.ec == std::errc() && std::isfinite(v) ? v : 0;
}

// Puts another extension, dot included, in place of the image's own and keeps drive, folder and
// name.
QString SidePath(const QString& imagePath, const QString& extension)
{
    QString drive, folder, name;
    ZuPath::Split(imagePath, &drive, &folder, &name, nullptr);
    return drive + folder + name + extension;
}

// Six values, one a line; one empty line before a value is passed over.
bool ReadSixValues(const QString& path, double v[6])
{
    auto file = ZuFile::OpenReadRetry(path);
    if (!file) return false;
    ZuTextReader reader(std::move(file));
    for (int i = 0; i < 6; ++i) {
        QString line;
        if (!reader.ReadLine(line, 1001)) return false;
        // The second ReadLine replaces the blank line, so the blank uses up no value. A second
        // blank in a row fails at the next test, and ReadWorldFile goes on to its next extension.
        if (line.trimmed().isEmpty() && !reader.ReadLine(line, 1001)) return false;
        if (line.trimmed().isEmpty()) return false;
        // A line of other text counts as 0, not as a failure. Values left by a file that fails
        // later do no harm: the next candidate fills v from index 0 again.
        v[i] = LeadingNumber(line);
    }
    return true;
}

// Sets an axis-parallel frame. Corners run 0 lower left, 1 upper left, 2 upper right, 3 lower
// right, an order the other functions here rely on. Callers sort the sides first.
void SetRectCorners(CoordInfoRecord& r, int type, double left, double bottom, double right, double top)
{
    // Ten decimals of a degree are about 0.01 mm on the ground. Rounding drops the last-digit
    // noise of the half-pixel sums.
    const int n = type == CoordInfo::kDegree ? 10 : 8;
    _FPOINT* q = type == CoordInfo::kDegree ? r.DegQP : r.RectQP;
    q[0] = _FPOINT(RoundDecimals(left, n), RoundDecimals(bottom, n), 0);
    q[2] = _FPOINT(RoundDecimals(right, n), RoundDecimals(top, n), 0);
    // Taken from the rounded corners 0 and 2, so shared sides agree to the last bit.
    q[1] = _FPOINT(q[0].x, q[2].y, 0);
    q[3] = _FPOINT(q[2].x, q[0].y, 0);
    if (type == CoordInfo::kDegree)
        r.DegCornerMode = 0;
    else
        r.RectCornerMode = 0;
}

}  // namespace

// Rounds by printing x with n decimals and reading the text back, which gives the double nearest
// to that decimal number. Multiplying and dividing by a power of ten would add errors of its own.
double RoundDecimals(double x, int n)
{
    const double a = std::fabs(x);
    // Passed through unchanged: negative n, very large values, tiny values that would collapse to
    // 0, and NaN, for which the comparisons before isfinite are false.
    if (n < 0 || a > 1e15 || (a > 1e-100 && a < 1e-10) || !std::isfinite(x)) return x;
    char buffer[64];
    // Up to 1e15 there are at most 16 digits before the point, so 64 bytes leave ample room for
    // the 8 or 10 decimals SetRectCorners asks for.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, n);
    double v = x;
    std::from_chars(buffer, r.ptr, v);
    return v;
}

// Turns the six numbers into corners of the pixel area and stores them in frame. Returns 0, with
// frame untouched, when there is no size or no usable file. rotation may be null and is written
// only for files without rotation terms.
int ReadWorldFile(const QString& imagePath, CoordInfo& frame, int width, int height, double* rotation,
                  int epsg)
{
    if (imagePath.isEmpty() || width <= 0 || height <= 0) return 0;
    QString extension;
    ZuPath::Split(imagePath, nullptr, nullptr, nullptr, &extension);
    double v[6] = {};
    bool found = false;
    for (const QString& e : WorldExtensions(extension))
        if ((found = ReadSixValues(SidePath(imagePath, e), v))) break;
    if (!found) return 0;
    // The file's order is A, D, B, E, C, F, with x = A*column + B*row + C and y = D*column + E*row
    // + F. C and F locate the centre of the first pixel.
    const double A = v[0], D = v[1], B = v[2], E = v[3], C = v[4], F = v[5];
    const double W = width, H = height;
    const double rho = ZuGeom::AnglePositive(A, B);
    // Steps from that centre to the outer edge. With 0.5, 0, 0, -0.5, 139.25, 35.75 and 4 x 2
    // pixels: left 139, top 36, right 141, bottom 35.
    double left = C - std::fabs(A) / 2 - B / 2;
    double top = F + std::fabs(E) / 2 + D / 2;
    double right = left + W * A + H * B;
    double bottom = top + H * E + W * D;

    CoordInfoRecord r;
    // Starting from the present record keeps the fields that the file says nothing about.
    frame.GetRecord(r);
    // The caller's code wins; the profile is asked only when epsg is 0 or less, and 0 there means
    // no code.
    const int code =
        epsg > 0 ? epsg
                 : ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("WorldFileEPSG"), 0);
    bool applied = false;
    if (code > 0) {
        const EpsgCode known(code);
        applied = known.ApplyTo(r) != 0;
        // These two codes give metres, but the frame is kept in degrees, so the four sides are
        // converted before they are stored. ProjectionFlag records that the raster itself is in
        // the Mercator projection.
        if (applied && (code == 3857 || code == 900913)) {
            auto lon = [](double x) { return x * 180 / kWebMercatorHalf; };
            auto lat = [](double y) {
                // Inverse Mercator: y = 0 gives atan(1) * 360 / pi - 90 = 0, the equator.
                return std::atan(std::exp(y * M_PI / kWebMercatorHalf)) * 360 / M_PI - 90;
            };
            left = lon(left), right = lon(right), top = lat(top), bottom = lat(bottom);
            r.ProjectionFlag = 1;
        }
    }
    const bool rotated = B != 0 || D != 0;
    if (applied && !rotated) {
        // Here the code has settled degrees or plane, so the size of the numbers is not consulted.
        const int type = r.Type == CoordInfo::kDegree ? CoordInfo::kDegree : CoordInfo::kPlane;
        SetRectCorners(r, type, std::min(left, right), std::min(top, bottom), std::max(left, right),
                       std::max(top, bottom));
        frame.SetRecord(r);
        if (rotation) *rotation = rho;
        return 1;
    }
    // Without such a frame the values decide. Longitudes may overshoot by 0.1 degree, while
    // latitudes must lie strictly between the poles: 139 to 141 by 35 to 36 is degrees, x = -20000
    // is plane.
    const bool degrees = left >= -180.1 && right <= 180.1 && bottom > -90 && top < 90;
    r.Type = degrees ? CoordInfo::kDegree : CoordInfo::kPlane;
    if (rotated) {
        // Corners of the pixel area, half a pixel beyond the first pixel's
        // centre along both rows and columns.
        _FPOINT* q = degrees ? r.DegQP : r.RectQP;
        // The signed terms are used here, since the quad follows the pixel axes. For 2, 0.5, 0.25,
        // -1.5, -20000, -40000 and 40 x 30 pixels, corner 1 is (-20001.125, -39999.5) and corner
        // 0, 30 rows down, is (-19993.625, -40044.5).
        const double x1 = C - A / 2 - B / 2, y1 = F - D / 2 - E / 2;
        q[1] = _FPOINT(x1, y1, 0);
        q[0] = _FPOINT(x1 + H * B, y1 + H * E, 0);
        q[2] = _FPOINT(x1 + W * A, y1 + W * D, 0);
        q[3] = _FPOINT(x1 + W * A + H * B, y1 + W * D + H * E, 0);
        // Mode 1 marks four free corners; WriteWorldFile then fits them instead of reading just
        // corners 0 and 2.
        if (degrees)
            r.DegCornerMode = 1;
        else
            r.RectCornerMode = 1;
    } else {
        SetRectCorners(r, r.Type, std::min(left, right), std::min(top, bottom), std::max(left, right),
                       std::max(top, bottom));
        if (rotation) *rotation = rho;
    }
    frame.SetRecord(r);
    return 1;
}

// Image form of the reader above. The present rotation goes in first because a file with rotation
// terms leaves the variable alone, and SetRotation then stores the old value again.
int ReadWorldFile(const QString& imagePath, QemImage* image, int epsg)
{
    if (!image) return 0;
    double rotation = image->GetRotation();
    const int ok =
        ReadWorldFile(imagePath, *image, image->GetRasterWidth(), image->GetRasterHeight(), &rotation, epsg);
    if (ok) image->SetRotation(rotation);
    return ok;
}

// The inverse of ReadWorldFile: corners of the pixel area become pixel steps and the centre of the
// first pixel. Returns 0 without a size or when the file cannot be created.
int WriteWorldFile(const QString& worldPath, const CoordInfoRecord& record, int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    auto file = ZuFile::CreateDefault(worldPath);
    if (!file) return 0;
    const double W = width, H = height;
    const bool degrees = record.Type == CoordInfo::kDegree;
    const bool quad = degrees ? record.DegCornerMode != 0 : record.RectCornerMode != 0;
    double t[6] = {};  // a, d, b, e, c, f
    if (!quad) {
        const _FPOINT* q = degrees ? record.DegQP : record.RectQP;
        // Only the lower left and upper right corners count here. The row step is stored as -s
        // because rows run downwards while y grows upwards.
        const double a = (q[2].x - q[0].x) / W, s = (q[2].y - q[0].y) / H;
        t[0] = a, t[1] = 0, t[2] = 0, t[3] = -s, t[4] = q[0].x + a / 2, t[5] = q[2].y - s / 2;
    } else {
        CoordInfo frame;
        frame.SetRecord(record);
        _FPOINT corners[4];
        frame.GetQuad(corners);
        // Pixel positions in the corner order of the frame, lower left first. The pairing goes by
        // index, so both lists must keep this order.
        const FPointVector src = {_FPOINT(0, H, 0), _FPOINT(0, 0, 0), _FPOINT(W, 0, 0), _FPOINT(W, H, 0)};
        const FPointVector dst(corners, corners + 4);
        ZuFitResult fit;
        if (!ZuGeom::FitAffine(src, dst, fit, nullptr, 0)) return 1;
        // Remainders of the fit below 1e-15 become exactly 0, so that they are written as a plain
        // "0" below.
        const double b = std::fabs(fit.b) < 1e-15 ? 0 : fit.b, d = std::fabs(fit.d) < 1e-15 ? 0 : fit.d;
        t[0] = fit.a, t[1] = d, t[2] = b, t[3] = fit.e;
        // The fit maps pixel (0, 0), the outer corner. Half a column and half a row lead to the
        // centre of the first pixel, which the file has to hold.
        t[4] = fit.c + fit.a / 2 + b / 2;
        t[5] = fit.f + fit.e / 2 + d / 2;
    }
    QByteArray text;
    for (int i = 0; i < 6; ++i) {
        const bool rotationTerm = i == 1 || i == 2;
        text += (rotationTerm && t[i] == 0 ? ZuStr::FormatDouble(0, 0) : ZuStr::FormatDouble(t[i], 14))
                    .toLatin1();
        text += "\r\n";
    }
    file->Write(text.constData(), static_cast<unsigned>(text.size()));
    file->Close();
    return 1;
}

// Reads the table in one pass. k is 0 before the "Type" line, 1 to 4 on the four point lines after
// it, and 5 once they are done. Success needs a "CoordSys Earth Projection" line after that point.
// On 0 the outputs may already be partly filled, so callers should pass copies.
int ReadTabFile(const QString& imagePath, QString* rasterName, CoordInfoRecord& record,
                std::vector<_FPOINT>& map, std::vector<_FPOINT>& pixels)
{
    if (imagePath.isEmpty()) return 0;
    auto file = ZuFile::OpenReadRetry(SidePath(imagePath, QStringLiteral(".tab")));
    if (!file) return 0;
    ZuTextReader reader(std::move(file));
    map.clear();
    pixels.clear();
    int k = 0;
    QString line;
    while (reader.ReadLine(line, 1001)) {
        // Brackets and commas count as blanks: "(510000,3900000) (110,10) Label" splits into
        // 510000, 3900000, 110, 10 and Label. Quotes stay, also around the raster name.
        static const QRegularExpression separators(QStringLiteral("[ ()\\t,\\r\\n]+"));
        const QStringList tokens = line.split(separators, Qt::SkipEmptyParts);
        if (tokens.isEmpty()) continue;
        if (k >= 1 && k <= 4) {
            // Map and pixel point are added together, so both lists keep equal length. A shorter
            // line adds no point but still uses up one of the four places.
            if (tokens.size() >= 4) {
                map.emplace_back(LeadingNumber(tokens[0]), LeadingNumber(tokens[1]), 0);
                pixels.emplace_back(LeadingNumber(tokens[2]), LeadingNumber(tokens[3]), 0);
            }
            ++k;
            continue;
        }
        const QString& first = tokens[0];
        if (first.compare(QLatin1String("File"), Qt::CaseInsensitive) == 0) {
            if (rasterName && tokens.size() > 1) *rasterName = tokens[1];
        } else if (first.compare(QLatin1String("Type"), Qt::CaseInsensitive) == 0) {
            k = 1;
        } else if (first.compare(QLatin1String("CoordSys"), Qt::CaseInsensitive) == 0) {
            // Without the keyword, t[2] is the projection, t[3] the datum, and t[5] and t[6] the
            // longitude and latitude of the origin.
            const QStringList t = tokens.mid(1, 40);
            if (t.size() < 2 || t[0].compare(QLatin1String("Earth"), Qt::CaseInsensitive) != 0 ||
                t[1].compare(QLatin1String("Projection"), Qt::CaseInsensitive) != 0)
                continue;
            if (t.size() < 4) continue;
            const int projection = static_cast<int>(LeadingNumber(t[2]));
            const int datum = static_cast<int>(LeadingNumber(t[3]));
            // Three datum numbers set JGD to 1, others to 0. It is stored only for the two
            // projections handled below.
            const uint8_t jgd = datum == 152 || datum == 104 || datum == 33 ? 1 : 0;
            if (projection == 1) {
                record.JGD = jgd;
                record.Type = CoordInfo::kDegree;
            } else if (projection == 8) {
                record.JGD = jgd;
                record.Type = CoordInfo::kPlane;
                if (t.size() >= 7) {
                    const double lon0 = LeadingNumber(t[5]), lat0 = LeadingNumber(t[6]);
                    // An origin on the equator is read as UTM, and its meridian gives the zone:
                    // 135 gives 53. Otherwise the origin itself picks the plane rectangular zone.
                    if (std::fabs(lat0) < 0.1) {
                        record.UtmZone = UtmZoneFromLon(lon0);
                        record.RectKei = 0;
                    } else {
                        record.RectKei = PlaneRectZoneForPoint(_FPOINT(lon0, lat0, 0), nullptr, 0);
                    }
                }
            }
            // A coordinate line ahead of the points fills the record but does not end the reading.
            if (k > 4) return 1;
        }
    }
    return 0;
}

// Works on a copy of the image's record, so a failed table leaves the image as it was. The four
// raster corners as points give a frame directly; other points become control points.
int ApplyTabFile(const QString& imagePath, QString* rasterName, QemImage* image)
{
    if (!image) return 0;
    CoordInfoRecord r;
    image->GetRecord(r);
    std::vector<_FPOINT> map, px;
    if (!ReadTabFile(imagePath, rasterName, r, map, px)) return 0;
    const double W = image->GetRasterWidth(), H = image->GetRasterHeight();
    // Expects upper left, upper right, lower right, lower left, in that order. Exact comparison
    // works because pixel corners are whole numbers.
    const bool corners = px.size() == 4 && px[0].x == 0 && px[0].y == 0 && px[1].x == W && px[1].y == 0 &&
                         px[2].x == W && px[2].y == H && px[3].x == 0 && px[3].y == H;
    if (corners) {
        _FPOINT* q = r.Type == CoordInfo::kDegree ? r.DegQP : r.RectQP;
        // The table starts at the upper left and runs clockwise, the frame starts at the lower
        // left, hence the shift by one.
        q[0] = map[3], q[1] = map[0], q[2] = map[1], q[3] = map[2];
        image->SetRecord(r);
        return 1;
    }
    // Slots run the other way round from the table: its second point, upper right, goes to slot 3.
    static const int kSlot[4] = {0, 3, 2, 1};
    for (size_t i = 0; i < map.size(); ++i) {
        QemImageControlPoint p{};
        p.status = 1;
        p.kind = r.Type;
        p.P = px[i];
        p.R = map[i];
        // A second "Type" line starts another four points; those beyond the fourth are appended.
        if (i < 4)
            image->SetControlPoint(kSlot[i], p);
        else
            image->AddControlPoint(p);
    }
    image->SetRecord(r);
    return 1;
}

// Takes the frame from the file name alone, without opening the file. A nonzero profile setting
// turns this off.
int ApplyCoordFromName(const QString& imagePath, QemImage* image)
{
    if (!image || ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("NoCoordFromName"), 0))
        return 0;
    QString name;
    ZuPath::Split(imagePath, nullptr, nullptr, &name, nullptr);
    return image->SetFromGridCode(name);
}

// ---- records of the wavelet coders ----

namespace {

void PutU32(uint8_t* p, uint32_t v)
{
    // Low byte first by shifting, so the bytes do not depend on the machine's own order.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutF64(uint8_t* p, double v)
{
    uint64_t u;
    // memcpy moves the bit pattern without breaking the aliasing rules.
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
double GetF64(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

void PutText(char* out, const char* text)
{
    // Clearing 16 bytes and copying at most 15 leaves a closing zero even for text that is too
    // long.
    std::memset(out, 0, 16);
    std::strncpy(out, text, 15);
}

}  // namespace

// Writes fixed offsets, and Load must mirror them. The caller provides kSize bytes.
void WaveletGeoRecord::Store(uint8_t* out) const
{
    // Also clears bytes 20 to 23, which no field fills.
    std::memset(out, 0, kSize);
    PutU32(out, width);
    PutU32(out + 4, height);
    PutU32(out + 8, bands);
    PutU32(out + 12, ratio);
    PutU32(out + 16, kind);
    PutF64(out + 24, cellX);
    PutF64(out + 32, cellY);
    PutF64(out + 40, x);
    PutF64(out + 48, y);
    std::memcpy(out + 56, datum, 16);
    std::memcpy(out + 72, projection, 16);
    // Last bytes of the two 16-byte texts, so a reader finds an end in both.
    out[71] = 0;
    out[87] = 0;
}

void WaveletGeoRecord::Load(const uint8_t* in)
{
    width = GetU32(in);
    height = GetU32(in + 4);
    bands = GetU32(in + 8);
    ratio = GetU32(in + 12);
    kind = GetU32(in + 16);
    cellX = GetF64(in + 24);
    cellY = GetF64(in + 32);
    x = GetF64(in + 40);
    y = GetF64(in + 48);
    std::memcpy(datum, in + 56, 16);
    std::memcpy(projection, in + 72, 16);
    // The bytes come from outside and may lack a closing zero, which the text functions need.
    datum[15] = 0;
    projection[15] = 0;
}

// Turns a record into a frame and returns bits: 1 for the corners, 2 for the zone, 4 for the
// datum. Code that a known EPSG number settles sets both 2 and 4.
int WaveletGeoToFrame(const WaveletGeoRecord& g, CoordInfoRecord& r)
{
    const double W = g.width, H = g.height;
    int bits = 1;
    if (g.kind == 2) {
        r.Type = CoordInfo::kDegree;
        r.DegCornerMode = 0;
        // x and y are the upper left corner and cellY is negative: y 40, 50 rows and -0.1 give a
        // bottom of 35. Overshoot is clamped to the globe, so 185 becomes 180.
        r.DegQP[0] = _FPOINT(std::max(g.x, -180.0), std::max(g.y + H * g.cellY, -90.0), 0);
        r.DegQP[2] = _FPOINT(std::min(g.x + W * g.cellX, 180.0), std::min(g.y, 90.0), 0);
        r.DegQP[1] = _FPOINT(r.DegQP[0].x, r.DegQP[2].y, 0);
        r.DegQP[3] = _FPOINT(r.DegQP[2].x, r.DegQP[0].y, 0);
    } else {
        r.Type = CoordInfo::kPlane;
        r.RectCornerMode = 0;
        const double x1 = g.x + W * g.cellX, y1 = g.y + H * g.cellY;
        // min and max accept either sign of the cell sizes.
        r.RectQP[0] = _FPOINT(std::min(g.x, x1), std::min(g.y, y1), 0);
        r.RectQP[2] = _FPOINT(std::max(g.x, x1), std::max(g.y, y1), 0);
        r.RectQP[1] = _FPOINT(r.RectQP[0].x, r.RectQP[2].y, 0);
        r.RectQP[3] = _FPOINT(r.RectQP[2].x, r.RectQP[0].y, 0);
        const int n = static_cast<int>(LeadingNumber(QString::fromLatin1(g.projection)));
        // EPSG numbers for plane zones 1 to 19: 30169 - 30160 and 2451 - 2442 both give zone 9.
        // The larger base is tested first because its numbers also exceed 2442. Text such as
        // "GEODETIC" gives 0.
        const int z = n >= 30160 ? n - 30160 : n >= 2442 ? n - 2442 : 0;
        if (z >= 1 && z <= 19) {
            r.RectKei = z;
            bits |= 2;
        }
    }
    const QString datum = QString::fromLatin1(g.datum);
    if (!datum.isEmpty() && datum.compare(QLatin1String("RAW"), Qt::CaseInsensitive) != 0) {
        EpsgCode code(datum);
        // The datum text is tried as a code first, then the projection text; plain datum names
        // come last.
        if (code.Valid == 0) code = EpsgCode(QString::fromLatin1(g.projection));
        if (code.Valid) {
            code.ApplyTo(r);
            bits |= 6;
        } else if (datum.compare(QLatin1String("JGD2011"), Qt::CaseInsensitive) == 0) {
            r.JGD = 2;
            bits |= 4;
        } else if (datum.compare(QLatin1String("WGS84"), Qt::CaseInsensitive) == 0 ||
                   datum.compare(QLatin1String("JGD2000"), Qt::CaseInsensitive) == 0) {
            r.JGD = 1;
            bits |= 4;
        }
    }
    return bits;
}

// The way back from a frame. x and y are the outer upper left corner, not a pixel centre as in
// world files.
void WaveletGeoFromFrame(const CoordInfoRecord& r, int width, int height, int ratio, WaveletGeoRecord& g)
{
    g = WaveletGeoRecord();
    g.width = static_cast<uint32_t>(std::max(width, 0));
    g.height = static_cast<uint32_t>(std::max(height, 0));
    g.bands = 3;
    g.ratio = static_cast<uint32_t>(ratio);
    // At least 1 for the divisions, while the record itself keeps a size of 0.
    const double W = std::max(width, 1), H = std::max(height, 1);
    // JGD 1 and 2 share one name, so the record does not keep them apart.
    const char* datum = r.JGD == 1 || r.JGD == 2 ? "JGD2000" : "TOKYO";
    if (r.Type == CoordInfo::kDegree || r.Type == CoordInfo::kPlane) {
        const _FPOINT* q = r.Type == CoordInfo::kDegree ? r.DegQP : r.RectQP;
        g.kind = r.Type == CoordInfo::kDegree ? 2 : 1;
        g.x = q[0].x;
        g.y = q[2].y;
        g.cellX = (q[2].x - q[0].x) / W;
        // Top to bottom, hence negative: (0 - 50) / 50 = -1.
        g.cellY = (q[0].y - q[2].y) / H;
        PutText(g.datum, datum);
        if (r.Type == CoordInfo::kDegree) {
            PutText(g.projection, "GEODETIC");
        } else {
            const QByteArray zone = QByteArray::number(r.RectKei + (r.JGD == 1 || r.JGD == 2 ? 2442 : 30160));
            PutText(g.projection, zone.constData());
        }
    } else {
        // No known coordinates: unit cells and "RAW", which WaveletGeoToFrame skips when it looks
        // for a datum.
        g.kind = 1;
        g.cellX = g.cellY = 1;
        PutText(g.datum, "RAW");
        PutText(g.projection, "RAW");
    }
}

// e holds left, bottom, right, top, already in order. The range test is stricter than for world
// files, with no slack beyond 180.
void SidExtentToFrame(const double e[4], CoordInfoRecord& r)
{
    const bool degrees = e[0] >= -180 && e[2] <= 180 && e[1] > -90 && e[3] < 90;
    r.Type = degrees ? CoordInfo::kDegree : CoordInfo::kPlane;
    _FPOINT* q = degrees ? r.DegQP : r.RectQP;
    q[0] = _FPOINT(e[0], e[1], 0);
    q[2] = _FPOINT(e[2], e[3], 0);
    q[1] = _FPOINT(e[0], e[3], 0);
    q[3] = _FPOINT(e[2], e[1], 0);
    if (degrees)
        r.DegCornerMode = 0;
    else
        r.RectCornerMode = 0;
}

// ---- the image's side files ----

int QemImage::GetRasterWidth() const { return dib_ ? dib_->biWidth : headerCopy_.biWidth; }

// Without pixels in memory the copied header serves, so a frame can be read before the image is
// loaded.
int QemImage::GetRasterHeight() const { return dib_ ? dib_->biHeight : headerCopy_.biHeight; }

int QemImage::ReadWorldFile(const QString* path, int epsg)
{
    const QString own = path ? *path : GetPathName();
    // The "::" is needed: inside the class the plain name finds the member functions and hides the
    // free ones.
    return ::ReadWorldFile(own, this, epsg);
}

int QemImage::WriteWorldFile(const QString& worldPath)
{
    CoordInfoRecord r;
    GetRecord(r);
    return ::WriteWorldFile(worldPath, r, GetWidth(), GetHeight());
}

int QemImage::ReadSidecarGeoref(const QString* path, int)
{
    const QString own = path ? *path : GetPathName();
    // A world file wins over a table. Code 0 leaves the choice of EPSG code to the profile. The
    // unnamed int is not used.
    if (::ReadWorldFile(own, this, 0)) return 1;
    return ApplyTabFile(own, nullptr, this);
}
