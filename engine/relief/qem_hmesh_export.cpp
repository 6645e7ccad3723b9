// Writing a mesh to a file whose extension chooses the form: a GeoTIFF of
// signed 16-bit samples, comma-separated text, a fixed-width sheet file named
// after its standard grid square (.mem, .sem, .tem), else the mesh's own
// binary record.

#include <QtCore/QDate>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/relief/qem_hmesh.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"
#include "util/gfx/zu_geom.h"
#include "util/gfx/zu_sheet_code.h"

namespace {

// printf into narrow record text (the record fields are plain ASCII).
QByteArray Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
QByteArray Printf(const char* format, ...)
{
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return QByteArray(buffer, std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1));
}

bool IsEmptyMesh(const QemHMesh& m) { return m.Width < 1 || m.Height < 1 || !m.HasGrid(); }

void WriteBytes(CFile* file, const QByteArray& bytes)
{
    file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
}

// Whole metres of every ordinary height fit the 16-bit samples.
bool FitsTiffMetres(const QemHMesh& m)
{
    for (int32_t raw : m.Heights) {
        if (IsReservedHeight(raw)) continue;
        const double metres = std::round(raw * m.HeightFactor);
        if (!(metres >= -32768 && metres <= 32767)) return false;
    }
    return true;
}

// The header's row flags end where the datum field starts (744 - 225), and a
// data record must fit the 8192-byte record buffer.
constexpr int kSheetMaxRows = 744 - 225;
constexpr int kSheetMaxColumns = (8192 - 11) / 5;

}  // namespace

void CopyFieldText(char* destination, const QByteArray& text, int width)
{
    std::memcpy(destination, text.constData(), static_cast<size_t>(std::min<qsizetype>(text.size(), width)));
}

void FormatDms(double angle, QByteArray& out, int withTenths)
{
    const double a = std::fabs(angle);
    const auto d = static_cast<int>(a + 1e-12);
    auto m = static_cast<int>((a - d) * 60 + 1e-12);
    double s = ((a - d) * 60 - m) * 60;
    if (s < 0) s = 0;
    if (s >= 59.9) {
        m += 1;
        s = 0;
    }
    const char* sign = angle < 0 ? "-" : "";
    if (!withTenths) {
        out = Printf("%s%03d%02d%02d", sign, d, m, static_cast<int>(RoundToInt(s + 1e-12)));
    } else {
        const auto t = static_cast<int>(RoundToInt((s + 1e-12) * 10));
        out = Printf("%s%03d%02d%02d.%d", sign, d, m, t / 10, t % 10);
    }
}

int QemHMesh::Export(const QString& path)
{
    QString drive, folder, name, extension;
    ZuPath::Split(path, &drive, &folder, &name, &extension);
    const QString ext = extension.toLower();
    // Heights go out in metres, as the readers take them back: raw values of
    // a 0.001 mesh would wrap in 16 bits and return a thousand times higher.
    if (ext == u".tif" || ext == u".tiff") return FitsTiffMetres(*this) ? WriteTiff(path, 1, 0) : 0;
    std::unique_ptr<ZuFile> file = ZuFile::CreateDefault(path);
    if (!file) return 0;
    int result = 0;
    try {
        if (ext == u".csv" || ext == u".txt") {
            result = WriteCsv(file.get(), 1);
            Title = name;
        } else if (ext == u".mem" || ext == u".sem" || ext == u".tem") {
            int code = 0;
            for (QChar ch : name) {
                if (!ch.isDigit() || code > 100000000) break;
                code = code * 10 + ch.digitValue();
            }
            result = WriteSheet(file.get(), code);
            Title = name;
        } else {
            result = WriteBinary(file.get(), 0);
        }
        file->Close();
    } catch (const CFileException&) {
        result = 0;
    }
    return result;
}

int QemHMesh::WriteCsv(CFile* file, int mode)
{
    if (!file || IsEmptyMesh(*this)) return 0;
    const bool metres = mode >= 1 && mode <= 3;
    const double places = std::log10(1 / HeightFactor) + 1e-9;
    const int decimals = std::isfinite(places) ? static_cast<int>(std::clamp(places, 0.0, 10.0)) : 0;
    QByteArray line;
    for (int32_t i = 0; i < Height; ++i) {
        line.clear();
        const int32_t r = Height - 1 - i;
        for (int32_t c = 0; c < Width; ++c) {
            if (c) line += ',';
            const int32_t raw = RawAt(c, r);
            if (raw == HeightNoData) {
                line += "-9998";
            } else if (raw == HeightWater) {
                line += "-9999";
            } else if (metres) {
                line += QByteArray::number(raw * HeightFactor, 'f', decimals);
            } else {
                line += QByteArray::number(raw);
            }
        }
        line += "\r\n";
        WriteBytes(file, line);
    }
    return 1;
}

int QemHMesh::WriteTiff(const QString& path, int mode, int flags)
{
    if (IsEmptyMesh(*this)) return 0;
    // Floating-point samples need a TIFF writer that marks them as such; the
    // engine's writes 32-bit pixels as colour, which would be read back as
    // something else entirely, so they are refused.
    if (flags & 6) return 0;
    auto image = std::make_unique<QemImage>();
    if (!image->Create(Width, Height, 16, 0, nullptr, 0)) return 0;
    const double scale = mode == 1 ? 1 : mode == 2 ? 10 : mode == 3 ? 100 : 0;
    uint8_t* bits = image->GetBits();
    const int64_t rowBytes = image->GetRowBytes();
    for (int32_t r = 0; r < Height; ++r) {
        uint8_t* row = bits + r * rowBytes;  // bottom-up, as the mesh
        for (int32_t c = 0; c < Width; ++c) {
            const int32_t raw = RawAt(c, r);
            int32_t v;
            if (raw == HeightNoData)
                v = -9998;
            else if (raw == HeightWater)
                v = -9999;
            else if (scale > 0)
                v = static_cast<int32_t>(RoundToInt(raw * HeightFactor * scale));
            else
                v = raw;
            const auto u = static_cast<uint16_t>(v);  // the low 16 bits
            row[c * 2] = static_cast<uint8_t>(u);
            row[c * 2 + 1] = static_cast<uint8_t>(u >> 8);
        }
    }
    CoordInfoRecord rec;
    image->GetRecord(rec);
    const bool plane = CoordType == 1;
    rec.Type = plane ? 1 : 2;
    _FPOINT* quad = plane ? rec.RectQP : rec.DegQP;
    quad[0] = _FPOINT(Rect.x0, Rect.y0);
    quad[2] = _FPOINT(Rect.x1, Rect.y1);
    if (plane) {
        rec.RectKei = KEI;
        rec.UtmZone = UtmZone;
    }
    rec.JGD = static_cast<uint8_t>(JGD);
    image->SetRecord(rec);
    image->SetTitle(Title);
    QemWTiff tiff;
    int result = 0;
    // Heights below the sea are negative: the samples are marked signed.
    if (tiff.Create(path, 0)) result = tiff.WriteImage(image.get(), 0, 0, 1 | QemWTiff::kSignedSamples) == 1;
    if (!tiff.Close()) result = 0;
    return result;
}

int QemHMesh::WriteSheet(CFile* file, int sheetCode)
{
    if (!file) return 0;
    if (sheetCode < 300000 || sheetCode > 700000) {
        const double x = RoundToInt(Rect.x0 / 0.125) * 0.125;
        const double y = RoundToInt(Rect.y0 * 12) / 12.0;
        sheetCode = MeshCode::FromLonLat2(x + 1e-9, y + 1e-9);
    }
    if (IsEmptyMesh(*this)) return 0;
    // The header has room for the flags of 519 rows, a record for 1636 cells.
    if (Height > kSheetMaxRows || Width > kSheetMaxColumns) return 0;
    const bool degree = CoordType == 2;
    QByteArray header(1011, ' ');
    char* h = header.data();
    CopyFieldText(h + 0, Printf("%06d25000", sheetCode), 11);
    CopyFieldText(h + 19, Printf("%04d", QDate::currentDate().year()), 4);
    // The edge fields from 29 on overwrite the size field's last two digits.
    CopyFieldText(h + 23, Printf("%04d%04d", Width, Height), 8);
    // Degrees as angle texts (corners with tenths of seconds), else plain.
    const auto coordinate = [&](double v, int tenths) {
        QByteArray t;
        if (degree)
            FormatDms(v, t, tenths);
        else
            t = Printf(tenths ? "%8.1f" : "%7f", v);
        return t;
    };
    const auto edge = [&](double v) { return coordinate(v, 0); };
    const auto corner = [&](double v) { return coordinate(v, 1); };
    CopyFieldText(h + 29, edge(Rect.y0), 7);
    CopyFieldText(h + 36, edge(Rect.x0), 7);
    CopyFieldText(h + 43, edge(Rect.y1), 7);
    CopyFieldText(h + 50, edge(Rect.x1), 7);
    h[57] = '1';
    // Cut at a whole character: half a double-byte character would spoil the field.
    QByteArray title;
    for (qsizetype k = 0; k < Title.size(); ++k) {
        const qsizetype n = k + 1 < Title.size() && Title[k].isHighSurrogate() ? 2 : 1;
        const QByteArray ch = ZuStr::WideToAnsi(Title.mid(k, n));
        if (title.size() + ch.size() > 20) break;
        title += ch;
        k += n - 1;
    }
    CopyFieldText(h + 58, title, 20);
    h[78] = '1';
    h[99] = '0';
    h[120] = '0';
    h[141] = '0';
    CopyFieldText(h + 142, Printf("%03d", Height), 3);
    std::vector<bool> rowHasData(static_cast<size_t>(Height), false);
    for (int32_t i = 0; i < Height; ++i) {
        const int32_t r = Height - 1 - i;
        for (int32_t c = 0; c < Width && !rowHasData[size_t(i)]; ++c)
            rowHasData[size_t(i)] = !IsReservedHeight(RawAt(c, r));
        h[225 + i] = rowHasData[size_t(i)] ? '1' : '0';
    }
    if (JGD == 1) {
        h[744] = '1';
        CopyFieldText(h + 765, corner(Rect.y0), 8);
        CopyFieldText(h + 773, corner(Rect.x0), 8);
        CopyFieldText(h + 790, corner(Rect.y0), 8);
        CopyFieldText(h + 798, corner(Rect.x1), 8);
        CopyFieldText(h + 807, corner(Rect.y1), 8);
        CopyFieldText(h + 815, corner(Rect.x0), 8);
        CopyFieldText(h + 824, corner(Rect.y1), 8);
        CopyFieldText(h + 832, corner(Rect.x1), 8);
    }
    h[1009] = '\r';
    h[1010] = '\n';
    WriteBytes(file, header);
    QByteArray record(static_cast<qsizetype>(Width) * 5 + 11, ' ');
    for (int32_t i = 0; i < Height; ++i) {
        if (!rowHasData[size_t(i)]) continue;
        const int32_t r = Height - 1 - i;
        record.fill(' ');
        CopyFieldText(record.data(), Printf("%06d%03d", sheetCode, i + 1), 9);
        for (int32_t c = 0; c < Width; ++c) {
            const int32_t raw = RawAt(c, r);
            const int64_t tenths = IsReservedHeight(raw) ? -9999 : RoundToInt(raw * HeightFactor * 10);
            CopyFieldText(record.data() + 9 + c * 5, Printf("%05lld", static_cast<long long>(tenths)), 5);
        }
        record[record.size() - 2] = '\r';
        record[record.size() - 1] = '\n';
        WriteBytes(file, record);
    }
    return 1;
}
