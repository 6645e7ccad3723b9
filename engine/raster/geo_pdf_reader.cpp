/*
 * Has Ghostscript draw a PDF page as a bitmap and places the picture on the map, using coordinates
 * found by plain text search in the PDF's bytes rather than by parsing its objects. GeoPdfReader
 * runs the chain: find the program, render into a temporary folder, load the bitmap, scan for the
 * georeference, apply it. The scan fills a GeoPdfGeorefScan, first from the raw bytes and, if that
 * finds nothing, from the inflated streams. A PDF without a georeference still yields its picture,
 * only unplaced. GeoPdfGeoref runs the scan alone, without rendering.
 */
#include "engine/raster/geo_pdf_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_quad_map.h"
#include "engine/geo/lambert_mercator.h"
#include "engine/geo/plane_rect.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/raster/image_warper.h"
#include "engine/raster/qem_image.h"
#include "util/core/zu_profile.h"

namespace {

const QString kSection = QStringLiteral("PDFImport");

int Setting(const char* key, int fallback)
{
    return ZuProfile::GetInt(kSection, QString::fromLatin1(key), fallback);
}

qsizetype Find(const QByteArray& bytes, const char* pattern, qsizetype from)
{
    // A negative start means the beginning, so a failed search (-1) passed on as the next start
    // would search the whole text again. Callers therefore test each result first.
    if (from < 0) from = 0;
    if (from >= bytes.size()) return -1;
    return bytes.indexOf(pattern, from);
}

bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }

// The number whose text starts at pos (sign, digits, a point, an exponent).
bool NumberAt(const QByteArray& bytes, qsizetype pos, double& out)
{
    qsizetype end = pos;
    if (end < bytes.size() && (bytes[end] == '+' || bytes[end] == '-')) ++end;
    while (end < bytes.size() && end - pos < 64) {
        const char c = bytes[end];
        if ((c >= '0' && c <= '9') || c == '.') {
            ++end;
        } else if ((c == 'e' || c == 'E') && end + 1 < bytes.size() &&
                   ((bytes[end + 1] >= '0' && bytes[end + 1] <= '9') || bytes[end + 1] == '-' ||
                    bytes[end + 1] == '+')) {
            // The exponent mark is taken together with the character behind it, so the sign in
            // "1.5e-3" does not end the number. An "e" followed by anything else does end it.
            end += 2;
        } else {
            break;
        }
    }
    bool ok = false;
    const double v = bytes.mid(pos, end - pos).toDouble(&ok);
    // out is written only on success, so a caller's default survives a failed read. Values that
    // overflow to infinity count as failures.
    if (ok && std::isfinite(v)) out = v;
    return ok && std::isfinite(v);
}

// The first number after the name that starts at pos.
bool NumberAfter(const QByteArray& bytes, qsizetype pos, qsizetype nameLength, double& out)
{
    // The search starts behind the name because a name may itself end in a digit: in
    // "Standard_Parallel_1",33.5 the 1 would otherwise be read as the value. Quotes and commas in
    // between are skipped.
    for (qsizetype i = pos + nameLength; i < bytes.size(); ++i)
        if (IsNumberStart(bytes[i])) return NumberAt(bytes, i, out);
    return false;
}

bool ParamAfter(const QByteArray& bytes, qsizetype from, const char* name, double& out)
{
    const qsizetype at = Find(bytes, name, from);
    return at >= 0 && NumberAfter(bytes, at, qsizetype(qstrlen(name)), out);
}

// "[" counts as a separator so that a list's text may be passed with its opening bracket.
bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n' || c == '['; }

// The numbers of a list's text, split at blanks, commas, tabs, line ends
// and "[", at most max of them.
std::vector<double> Numbers(const QByteArray& text, size_t max)
{
    std::vector<double> out;
    qsizetype i = 0;
    while (i < text.size() && out.size() < max) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        qsizetype j = i;
        while (j < text.size() && !IsSeparator(text[j])) ++j;
        bool ok = false;
        const double v = text.mid(i, j - i).toDouble(&ok);
        // A token that is not a finite number is dropped and the list goes on, so "1 x 2" gives 1
        // and 2.
        if (j > i && ok && std::isfinite(v)) out.push_back(v);
        i = j;
    }
    return out;
}

// The numbers of the list behind name: from its "[" to the next "]", at
// most 4095 bytes and 32 numbers; none with fewer than 4.
std::vector<double> NumberList(const QByteArray& bytes, qsizetype from, const char* name)
{
    std::vector<double> out;
    const qsizetype at = Find(bytes, name, from);
    if (at < 0) return out;
    const qsizetype open = Find(bytes, "[", at);
    if (open < 0) return out;
    qsizetype close = Find(bytes, "]", open);
    // A list that is never closed runs to the end of the bytes; the cap of 4095 on the next line
    // then bounds it.
    if (close < 0) close = bytes.size();
    out = Numbers(bytes.mid(open, std::min<qsizetype>(close - open, 4095)), 32);
    if (out.size() < 4) out.clear();
    return out;
}

// The zone number right behind prefix in the upper-case text, within 1..max.
int ZoneAfter(const QByteArray& upper, const char* prefix, int max)
{
    // Only the first occurrence of the prefix is looked at, and at most three digits are read.
    // "UTM_ZONE_54N" gives 54; a number outside 1..max gives -1.
    const qsizetype at = upper.indexOf(prefix);
    if (at < 0) return -1;
    qsizetype i = at + qsizetype(qstrlen(prefix));
    int n = 0, digits = 0;
    while (i < upper.size() && upper[i] >= '0' && upper[i] <= '9' && digits < 3)
        n = n * 10 + (upper[i++] - '0'), ++digits;
    return digits && n >= 1 && n <= max ? n : -1;
}

int PlaneZone(const QByteArray& bytes, qsizetype cs)
{
    // The text is put in upper case so that one spelling of each name matches all. The order
    // matters: a named Japanese zone wins, then a UTM name ends the search with 0, and only then
    // is the zone looked up from the projection's origin.
    const QByteArray upper = bytes.mid(cs, 4095).toUpper();
    for (const char* prefix : {"JAPAN_ZONE_", "JAPAN ZONE "})
        if (const int zone = ZoneAfter(upper, prefix, 19); zone > 0) return zone;
    for (const char* prefix : {"UTM_ZONE_", "UTM ZONE "})
        if (ZoneAfter(upper, prefix, 60) > 0) return 0;
    const qsizetype lat = upper.indexOf("\"LATITUDE_OF_ORIGIN\""),
                    lon = upper.indexOf("\"CENTRAL_MERIDIAN\"");
    double latitude = 0, longitude = 0;
    // 20 and 18 are the lengths of the two quoted names, quotes included, so reading starts right
    // behind them.
    if (lat >= 0 && lon >= 0 && NumberAfter(upper, lat, 20, latitude) &&
        NumberAfter(upper, lon, 18, longitude)) {
        const int32_t zone = PlaneRectZoneForPoint(_FPOINT(longitude, latitude, 0), nullptr, 0);
        return zone >= 1 && zone <= 19 ? zone : 0;
    }
    return 0;
}

// The page's unit-square corners (0,1), (0,0), (1,0), (1,1), located in
// the quadrilateral `page` and carried to the same bilinear parameters in
// `target`.
void CarryUnitCorners(const _FPOINT page[4], const _FPOINT target[4], _FPOINT out[4])
{
    // The quadrilateral need not fill the page. If it spans 0.1 to 0.9 across, the page edge at 0
    // has the parameter (0 - 0.1) / 0.8 = -0.125, outside the quadrilateral, and the same
    // parameter is used in the target.
    QuadBilinearMap quad;
    quad.SetCorners(page);
    static const double kUnit[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        double u = 0, v = 0;
        quad.Inverse(kUnit[i][0], kUnit[i][1], u, v);
        QuadBilinear(target, u, v, out[i]);
    }
}

// Corners and control points from exactly four GPTS and LPTS pairs.
void FourPointCorners(const _FPOINT gpts[4], const _FPOINT lptsIn[4], double y1, double y2,
                      GeoPdfGeorefScan& out)
{
    // The points may come in any order. Each is sorted by its side of the centroid into slots 0 to
    // 3: low x and low y, low x and high y, high x and high y, high x and low y. This is the
    // corner order used in the whole file, and each page point moves with its map point.
    double cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) cx += gpts[i].x / 4, cy += gpts[i].y / 4;
    _FPOINT g[4], l[4];
    bool placed[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i) {
        const _FPOINT& p = gpts[i];
        int slot = -1;
        if (p.x < cx && p.y < cy)
            slot = 0;
        else if (p.x < cx && p.y > cy)
            slot = 1;
        else if (p.x > cx && p.y > cy)
            slot = 2;
        else if (p.x > cx && p.y < cy)
            slot = 3;
        // A second point in a taken slot is not stored, and a point level with the centroid gets
        // no slot. Either way a slot stays empty and the test below falls back to the file's order
        // for all four pairs.
        if (slot >= 0 && !placed[slot]) {
            placed[slot] = true;
            g[slot] = p;
            l[slot] = lptsIn[i];
        }
    }
    const bool ordered = placed[0] && placed[1] && placed[2] && placed[3];
    if (!ordered)
        for (int i = 0; i < 4; ++i) g[i] = gpts[i], l[i] = lptsIn[i];
    // Without a box whose second y is larger, the points themselves tell the direction: if the
    // northern left point has the larger page y, y runs upward and is turned over to run downward.
    if (!(y2 > y1) && l[1].y > l[0].y)
        for (_FPOINT& p : l) p.y = 1 - p.y;
    CarryUnitCorners(l, g, out.corners);
    // Here page y still runs upward, so the unit corner (0,1) is the top left and not the bottom
    // left. Exchanging the corners within each side restores the order of slots 0 to 3.
    if (y2 > y1) {
        std::swap(out.corners[0], out.corners[1]);
        std::swap(out.corners[2], out.corners[3]);
    }
    out.pointCount = 4;
    for (int i = 0; i < 4; ++i) {
        // Control points are kept with y counted from the top: a page y of 0.9 measured upward
        // becomes 0.1.
        out.points[i].viewport = _FPOINT(l[i].x, y2 > y1 ? 1 - l[i].y : l[i].y, 0);
        out.points[i].geo = g[i];
    }
}

}  // namespace

namespace GeoPdf {

// Returns the kind found, or 0 for none. Each failure clears out again, so projection parameters
// read early never remain without corners.
int ScanBytes(const QByteArray& bytes, bool wantParams, GeoPdfGeorefScan& out)
{
    out = GeoPdfGeorefScan();
    if (wantParams) {
        const qsizetype projcs = Find(bytes, "(PROJCS[", 0);
        if (projcs >= 0) {
            const qsizetype lcc = Find(bytes, "Lambert_Conformal_Conic", projcs);
            double p1 = 0, p2 = 0, cm = 0;
            // Lambert needs all three values; if one is missing, the text is still tried as
            // Transverse Mercator, which needs only the central meridian.
            if (lcc >= 0 && ParamAfter(bytes, projcs, "Standard_Parallel_1", p1) &&
                ParamAfter(bytes, projcs, "Standard_Parallel_2", p2) &&
                ParamAfter(bytes, projcs, "Central_Meridian", cm)) {
                out.params[0] = p1, out.params[1] = p2, out.params[2] = cm;
                out.paramCount = 3;
            } else if (Find(bytes, "Transverse_Mercator", projcs) >= 0 &&
                       ParamAfter(bytes, projcs, "Central_Meridian", cm)) {
                out.params[0] = cm;
                out.paramCount = 1;
            }
        }
    }
    // The opening parenthesis limits the match to a string that starts with the name, so a GEOGCS
    // nested inside a PROJCS is not taken for one of its own.
    qsizetype cs = Find(bytes, "(GEOGCS", 0);
    if (cs < 0) cs = Find(bytes, "(PROJCS", 0);
    if (cs < 0) return out = GeoPdfGeorefScan(), 0;

    // The box stays all zero when no viewport box of four numbers is found; FourPointCorners then
    // judges the y direction from the points.
    double box[4] = {0, 0, 0, 0};
    if (const qsizetype viewport = Find(bytes, "/Viewport", 0); viewport >= 0) {
        const qsizetype bbox = Find(bytes, "BBox", viewport);
        const qsizetype open = bbox >= 0 ? Find(bytes, "[", bbox) : -1;
        const qsizetype close = open >= 0 ? Find(bytes, "]", open) : -1;
        if (close > open) {
            const std::vector<double> v =
                Numbers(bytes.mid(open + 1, std::min<qsizetype>(close - open - 1, 4095)), 4);
            if (v.size() == 4) std::copy(v.begin(), v.end(), box);
        }
    }
    out.zone = PlaneZone(bytes, cs);

    // The point lists may stand before the coordinate system, so the search begins up to 4000
    // bytes ahead of it. It has no end limit.
    const qsizetype from = std::max<qsizetype>(0, cs - 4000);
    const std::vector<double> g = NumberList(bytes, from, "/GPTS"), l = NumberList(bytes, from, "/LPTS");
    const size_t gCount = std::min<size_t>(g.size() / 2, 16), lCount = std::min<size_t>(l.size() / 2, 16);
    if (gCount < 2) return out = GeoPdfGeorefScan(), 0;
    std::vector<_FPOINT> geo(gCount), page(lCount);
    // GPTS pairs hold latitude first, while points here have the longitude in x: "35.1 139.2"
    // becomes x 139.2, y 35.1. LPTS pairs are already x, y.
    for (size_t i = 0; i < gCount; ++i) geo[i] = _FPOINT(g[2 * i + 1], g[2 * i], 0);
    for (size_t i = 0; i < lCount; ++i) page[i] = _FPOINT(l[2 * i], l[2 * i + 1], 0);
    if (gCount == 4 && lCount >= 4) {
        FourPointCorners(geo.data(), page.data(), box[1], box[3], out);
    } else {
        // With any other number of points only their bounds are used, as if the page were north-up
        // and filled them. No control points are set on this path.
        double x0 = geo[0].x, x1 = x0, y0 = geo[0].y, y1 = y0;
        for (const _FPOINT& p : geo) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        out.corners[0] = _FPOINT(x0, y0, 0), out.corners[1] = _FPOINT(x0, y1, 0);
        out.corners[2] = _FPOINT(x1, y1, 0), out.corners[3] = _FPOINT(x1, y0, 0);
    }
    // The kind follows from the parameters read above, so a scan with wantParams false reports any
    // georeference as geographic.
    out.kind = out.paramCount == 3   ? GeoPdfGeorefScan::kLambert
               : out.paramCount == 1 ? GeoPdfGeorefScan::kTransverseMercator
                                     : GeoPdfGeorefScan::kGeographic;
    return out.kind;
}

// Inflates the streams whose dictionary has the exact text "/Filter/FlateDecode/" and joins their
// text for another scan. Streams that do not fit the pattern or the size limits are passed over.
QByteArray InflateStreams(const QByteArray& bytes)
{
    static constexpr qsizetype kLargest = 100000;
    QByteArray joined;
    qsizetype from = 0;
    for (;;) {
        const qsizetype filter = Find(bytes, "/Filter/FlateDecode/", from);
        if (filter < 0) break;
        // The "/" of "/Length" may be the last byte of the filter's name.
        const qsizetype length = Find(bytes, "/Length", filter + 19);
        if (length < 0) break;
        double value = -1;
        // "/Length" has 7 characters and one separator follows, so the digits must start at offset
        // 8. A name such as "/Length1" has no digit there and is skipped.
        const qsizetype digits = length + 8;
        if (digits >= bytes.size() || !(bytes[digits] >= '0' && bytes[digits] <= '9') ||
            !NumberAt(bytes, digits, value) || value < 0) {
            from = length + 7;
            continue;
        }
        const qsizetype stream = Find(bytes, "stream\r\n", length);
        if (stream < 0) break;
        const qsizetype data = stream + 8;
        // Converting a double too large for the integer type is undefined, so a huge length
        // becomes one more than the file's size, which the check below refuses.
        const qsizetype size = value > double(bytes.size()) ? bytes.size() + 1 : qsizetype(value);
        from = data;
        // from already points at the stream's data, so the search resumes there and the loop keeps
        // moving forward even when a stream is refused.
        if (size > kLargest || size > bytes.size() - data) continue;
        from = data + size;
        z_stream z{};
        if (inflateInit(&z) != Z_OK) continue;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + data));
        z.avail_in = uInt(size);
        QByteArray text;
        char chunk[4095];
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            status = inflate(&z, Z_NO_FLUSH);
            const size_t got = sizeof chunk - z.avail_out;
            // An error ends only this stream; the pieces inflated before it are kept, so a damaged
            // stream can still give up its georeference.
            if (status != Z_OK && status != Z_STREAM_END) break;
            // Each piece as text: up to its first NUL.
            const void* nul = memchr(chunk, 0, got);
            text.append(chunk, nul ? static_cast<const char*>(nul) - chunk : qsizetype(got));
            if (got == 0 && status == Z_OK && z.avail_in == 0) break;
            // Text beyond 100 times the stream is a bomb, never a georeference.
            if (text.size() > 100 * kLargest) break;
        }
        inflateEnd(&z);
        // The line end keeps a number at the end of one stream from merging with a number at the
        // start of the next.
        if (!text.isEmpty()) joined += text + "\r\n";
    }
    return joined;
}

int ScanWithStreams(const QByteArray& bytes, bool wantParams, GeoPdfGeorefScan& out)
{
    // Inflating is the slower way and runs only when the raw bytes hold no georeference. The
    // streams are scanned as one text, so the coordinate system and the point lists may come from
    // different streams.
    if (ScanBytes(bytes, wantParams, out)) return out.kind;
    const QByteArray streams = InflateStreams(bytes);
    return streams.isEmpty() ? 0 : ScanBytes(streams, wantParams, out);
}

int ReadGeoref(const QString& path, bool wantParams, GeoPdfGeorefScan& out)
{
    out = GeoPdfGeorefScan();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const int64_t limit = int64_t(Setting("PdfConvMaxMB", 256)) * 1048576;
    // A file of exactly the limit is refused too: with 256, that is 268435456 bytes. The result 0
    // stands for an unreadable or oversized file as well as for one without a georeference.
    if (file.size() >= limit) return 0;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) return 0;
    return ScanWithStreams(bytes, wantParams, out);
}

void ApplyGeoref(const GeoPdfGeorefScan& scan, std::unique_ptr<QemImage>& image, int utm)
{
    if (!image || scan.kind == GeoPdfGeorefScan::kNone) return;
    // GPTS are degrees of the page's own system, which for any page of today
    // is WGS 84 or JGD2000: read on a Tokyo frame they would land hundreds of
    // metres off.
    image->SetJgd(1);
    const int w = image->GetWidth(), h = image->GetHeight();
    // Viewport positions are fractions of the page and become pixels here: 0.25 on a page 2000
    // pixels wide is 500. A point that is not accepted is stored again after room for more has
    // been made.
    auto storePoints = [&](QemImage& target) {
        for (int i = 0; i < scan.pointCount; ++i) {
            QemImageControlPoint p{};
            p.status = 1;
            p.kind = uint8_t(target.GetCoordType());
            p.P = _FPOINT(scan.points[i].viewport.x * w, scan.points[i].viewport.y * h, 0);
            p.R = scan.points[i].geo;
            if (!target.SetControlPoint(i, p)) {
                target.GrowControlPoints(4);
                target.SetControlPoint(i, p);
            }
        }
    };
    // The picture is first placed by its corners in degrees, because the warp needs a
    // georeferenced source. The target frame is then built from the bounds of those corners, and
    // the output keeps the source's pixel size.
    if (scan.kind == GeoPdfGeorefScan::kLambert) {
        image->SetCoordType(CoordInfo::kDegree);
        image->SetQuad(scan.corners);
        image->Recalc();
        storePoints(*image);
        _FPOINT box[4];
        std::copy(scan.corners, scan.corners + 4, box);
        QuadToBounds(box);
        CoordInfo target;
        CoordInfoRecord record;
        target.SetRecord(image->GetRecord(record));
        ZuRotRect rect;
        ZuRotRect::FromCorners(box, rect);
        target.SetRotRect(rect);
        target.Recalc();
        LambertConformalConic lcc;
        // The parameters come in the order ScanBytes stored them: both standard parallels, then
        // the central meridian. The latitude of the origin is taken from the first corner.
        lcc.Setup(scan.params[0], scan.params[1], _FPOINT(scan.params[2], scan.corners[0].y, 0),
                  image->GetScaleDenomi(), 6378137.0, 6356752.314);
        ImageWarper warper;
        warper.SetMethod(1);
        warper.SetVariant(1);
        warper.SetProjection(&lcc);
        warper.SetTargetFrame(target.GetRecord(record));
        warper.SetOutputSize(w, h);
        int code = 0;
        // Only a successful warp replaces the caller's image. Otherwise it stays as placed above,
        // in degrees with its control points.
        if (std::unique_ptr<QemImage> warped = warper.Warp(image.get(), &code, nullptr)) {
            warped->SetDpi(image->GetDpi());
            image = std::move(warped);
        }
        return;
    }
    // Only with the setting at 1 and all four points is the page placed in UTM metres. Otherwise a
    // Transverse Mercator page goes on to the degree path below.
    if (scan.kind == GeoPdfGeorefScan::kTransverseMercator && utm == 1 && scan.pointCount == 4) {
        TransverseMercator tm;
        tm.SetZoneFromLon(scan.params[0]);
        _FPOINT plane[4], page[4];
        for (int i = 0; i < 4; ++i) {
            double e = 0, n = 0;
            tm.LonLatToUtm(scan.points[i].geo.x, scan.points[i].geo.y, e, n, false, true);
            plane[i] = _FPOINT(e, n, 0);
            page[i] = scan.points[i].viewport;
        }
        _FPOINT corners[4];
        // The page points already count y from the top, so the corners come out in the usual order
        // and need no exchange as in FourPointCorners.
        CarryUnitCorners(page, plane, corners);
        CoordInfoRecord& r = image->Rec();
        r.Type = CoordInfo::kPlane;
        r.RectKei = 0;
        // The zone comes from the same central meridian that set up the projection above, so the
        // stored zone and the metres agree. A meridian of 141 degrees belongs to zone 54.
        r.UtmZone = UtmZoneFromLon(scan.params[0]);
        image->SetQuad(corners);
        image->Recalc();
        return;
    }
    image->SetCoordType(CoordInfo::kDegree);
    image->SetQuad(scan.corners);
    image->Recalc();
    // A plane zone from the scan turns the degrees into that zone's plane coordinates; zone 0
    // leaves the picture in degrees.
    if (scan.zone > 0) {
        image->ConvertToRect(scan.zone);
        image->Rec().RectCornerMode = 0;
        image->Recalc();
    }
    storePoints(*image);
}

RenderResult Render(const QString& program, const QString& pdf, const QString& bmp, int dpi, int waitMs)
{
    QProcess gs;
    // The program runs in the bitmap's folder, so a relative PDF path would be looked up there and
    // not in the caller's folder.
    gs.setWorkingDirectory(QFileInfo(bmp).absolutePath());
    gs.setStandardInputFile(QProcess::nullDevice());
    gs.setStandardOutputFile(QProcess::nullDevice());
    gs.setStandardErrorFile(QProcess::nullDevice());
    gs.start(program, {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                       QStringLiteral("-sDEVICE=bmp16m"), QStringLiteral("-r%1").arg(dpi),
                       QStringLiteral("-sOutputFile=") + bmp, QStringLiteral("-f"), pdf});
    // Starting gets at least a second, even when the time allowed for the rendering is shorter.
    if (!gs.waitForStarted(std::max(waitMs, 1000))) return RenderResult::kNotStarted;
    if (!gs.waitForFinished(std::max(waitMs, 1))) {
        // A page still being written is no page.
        gs.kill();
        // Waits for the killed process to end, so that it no longer holds files in the folder the
        // caller is about to delete.
        gs.waitForFinished(5000);
        return RenderResult::kTimedOut;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0 ? RenderResult::kOk
                                                                         : RenderResult::kFailed;
}

}  // namespace GeoPdf

bool GhostscriptLocator(QString& out)
{
    const QString set = ZuProfile::GetString(kSection, QStringLiteral("PdfConv"), QString());
    // A configured program takes the place of the search path entirely: if it is missing or not
    // executable, the function fails and does not look for "gs". out is written only on success.
    const QString candidate = !set.isEmpty() ? set : QStandardPaths::findExecutable(QStringLiteral("gs"));
    const QFileInfo info(candidate);
    if (candidate.isEmpty() || !info.isFile() || !info.isExecutable()) return false;
    out = info.absoluteFilePath();
    return true;
}

std::unique_ptr<QemImage> GeoPdfReader(const QString& path, int dpi, int wait)
{
    QString program;
    if (!GhostscriptLocator(program)) return nullptr;
    // Zero or negative arguments stand for the settings. The range check below covers both
    // sources, so a bad setting also ends in a null result.
    if (dpi <= 0) dpi = Setting("PdfConvDPI", 300);
    if (wait <= 0) wait = Setting("PdfConvWait", 120);
    if (dpi <= 0 || dpi > 4800) return nullptr;
    const int utm = Setting("PdfConvUtm", 0);
    // A folder of our own (mode 0700) for the copy and the page.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qempdf-XXXXXX"));
    if (!folder.isValid()) return nullptr;
    const QString bmp = folder.filePath(QStringLiteral("qempdf.bmp"));
    const QString copy = folder.filePath(QStringLiteral("qempdf.pdf"));
    // If the copy fails, the original is used under its absolute path, because Render changes the
    // working folder.
    const QString input = QFile::copy(path, copy) ? copy : QFileInfo(path).absoluteFilePath();
    // The product is formed in 64 bits and then capped: 3000000 seconds would be 3000000000 ms,
    // more than an int holds.
    const int64_t waitMs = std::min<int64_t>(int64_t(wait) * 1000, INT32_MAX);
    if (GeoPdf::Render(program, input, bmp, dpi, int(waitMs)) != GeoPdf::RenderResult::kOk) return nullptr;
    auto image = std::make_unique<QemImage>();
    int code = 0;
    const int loaded = image->LoadFile(bmp, &code, 0, nullptr);
    QFile::remove(bmp);
    if (!loaded || !image->GetDib()) return nullptr;
    image->SetDpi(dpi);
    // The path would name the temporary bitmap, which no longer exists.
    image->SetPathName(QString());
    GeoPdfGeorefScan scan;
    // The result needs no check: a scan that found nothing has no kind, and ApplyGeoref then
    // leaves the image as it is.
    GeoPdf::ReadGeoref(input, true, scan);
    GeoPdf::ApplyGeoref(scan, image, utm);
    return image;
}

bool GeoPdfGeoref(const QString& path, _FPOINT corners[4], int* zone, GeoPdfControlPoint* points,
                  int* pointCount)
{
    // The outputs are written only when a georeference is found. zone, points and pointCount may
    // be null, corners may not; points needs room for four entries, the number a scan stores when
    // it has control points.
    GeoPdfGeorefScan scan;
    if (!GeoPdf::ReadGeoref(path, false, scan)) return false;
    std::copy(scan.corners, scan.corners + 4, corners);
    if (zone) *zone = scan.zone;
    if (points) std::copy(scan.points, scan.points + scan.pointCount, points);
    if (pointCount) *pointCount = scan.pointCount;
    return true;
}
