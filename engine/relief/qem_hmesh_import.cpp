// Filling a mesh from an elevation-model file, chosen by its extension:
// comma-separated metres, GeoTIFF rasters, standard-grid-square text grids
// (.hgf), ASCII grids (.asc), one-degree 16-bit tiles (.hgt), band-
// interleaved 16-bit grids with a header file (.dem + .HDR), else the
// mesh's own binary record.
//
// Every grid size a file gives is checked against the mesh's cell cap
// before the heights are allocated.

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

#include <QtCore/QRegularExpression>

#include "engine/base/coord_info.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/relief/qem_hmesh.h"
#include "platform/gfx/tiff_file.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_token.h"
#include "util/core/zu_text_reader.h"
#include "util/gfx/zu_geom.h"
#include "util/gfx/zu_sheet_code.h"

namespace {

// A text reader over a file the caller keeps.
class BorrowedReader {
public:
    // The reader takes ownership of its file, so the caller's raw pointer is wrapped in a
    // unique_ptr here and released undeleted in the destructor; otherwise the file would be
    // deleted twice. The file must outlive this object, and its earlier position is lost.
    explicit BorrowedReader(CFile* file)
    {
        file->SeekToBegin();
        reader_.Attach(std::unique_ptr<CFile>(file));
    }
    ~BorrowedReader() { (void)reader_.Detach().release(); }
    BorrowedReader(const BorrowedReader&) = delete;
    BorrowedReader& operator=(const BorrowedReader&) = delete;
    ZuTextReader& operator*() { return reader_; }
    ZuTextReader* operator->() { return &reader_; }
    // One line as text through a buffer of `size` units kept for the file
    // (a line longer than that comes in pieces).
    bool NextLine(QString& line, int size)
    {
        if (lineSize_ != size) {
            lineBuffer_.reset(new char16_t[static_cast<size_t>(size)]);  // the reader terminates each line
            lineSize_ = size;
        }
        if (!reader_.ReadLine(lineBuffer_.get(), size)) return false;
        line = QString::fromUtf16(lineBuffer_.get());
        return true;
    }

private:
    ZuTextReader reader_;
    std::unique_ptr<char16_t[]> lineBuffer_;
    int lineSize_ = 0;
};

// Leading whole number of a word ("12abc" 12, "-9998.7" -9998); 0 for none.
int64_t LeadingInteger(const QString& word)
{
    int64_t v = 0;
    int i = 0;
    const int n = static_cast<int>(word.size());
    while (i < n && (word[i] == u' ' || word[i] == u'\t')) ++i;
    bool negative = false;
    if (i < n && (word[i] == u'-' || word[i] == u'+')) negative = word[i++] == u'-';
    for (; i < n && word[i] >= u'0' && word[i] <= u'9'; ++i) {
        v = v * 10 + (word[i].unicode() - u'0');
        // Stopping past INT32_MAX keeps v from overflowing however many digits follow: 99999999999
        // ends as 9999999999 after ten digits. The result can therefore exceed int32, which lets a
        // caller catch it with a range test.
        if (v > INT32_MAX) break;
    }
    return negative ? -v : v;
}

// Clamped into int32 before the cast: a text value far beyond any height.
int32_t ClampRaw(double v)
{
    // NaN is the one value unequal to itself; clamp would pass it through, and casting it to an
    // integer is undefined.
    if (!(v == v)) return HeightNoData;
    // Halves round away from zero, and the limits lie just inside int32, so the cast is defined:
    // 12345.6 gives 12346 and 1e12 gives 2147483000.
    return static_cast<int32_t>(std::clamp(std::round(v), -2147483000.0, 2147483000.0));
}

void MinMaxOfCells(QemHMesh& mesh)
{
    mesh.Min = mesh.Max = 0;
    mesh.CalcMinMax();
}

QStringList WordsOf(const QString& line, const QRegularExpression& separators)
{
    return line.split(separators, Qt::SkipEmptyParts);
}

}  // namespace

// Returns the chosen reader's result, or 0 if the file can't be loaded or a CFileException breaks
// off the reading. Nothing is rolled back on failure: Title, Rect or the coordinate fields may
// already hold new values.
int QemHMesh::Import(const QString& path)
{
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) return 0;
    QString drive, folder, name, extension;
    ZuPath::Split(path, &drive, &folder, &name, &extension);
    const QString ext = extension.toLower();
    int result = 0;
    try {
        if (ext == u".csv") {
            result = ReadCsv(file.get(), 1);
            Title = name;
        } else if (ext == u".tif" || ext == u".tiff") {
            file.reset();  // the image reader opens the path itself
            result = ReadTiff(path, 1);
            Title = name;
        } else if (ext == u".hgf") {
            Title = name;
            result = ReadHgf(file.get(), 1);
            bool ok = false;
            const int code = name.toInt(&ok);
            FRect cell;
            double lon = 0, lat = 0;
            if (result && ok && ((code > 3000 && code < 7000) || (code > 300000 && code < 700000)) &&
                MeshCode::Decode(code, &lon, &lat)) {
                const bool first = code < 7000;
                // A four-digit code spans 1 degree by 40 minutes, a six-digit one 7.5 by 5
                // minutes. If Decode gives 139 and 35.3333 for a four-digit name, the rectangle
                // ends at 140 and 36.
                Rect = FRect(lon, lat, lon + (first ? 1.0 : 0.125), lat + (first ? 2.0 / 3 : 1.0 / 12));
                CoordType = 2;
            }
        } else if (ext == u".hgt") {
            Title = name;
            // The name has to be parsed first, because ReadHgt widens the Rect found here. A name
            // without a position fails the import before any sample is read.
            if (ParseHgtName(name, Rect)) result = ReadHgt(file.get(), 1, 1);
        } else if (ext == u".dem") {
            Title = name;
            // The header must come first: it sets Width, Height and bil_, which ReadBil takes as
            // its layout.
            if (ReadBilHeader(path, Rect) == 1) result = ReadBil(file.get());
        } else if (ext == u".asc") {
            Title = name;
            result = ReadAsc(file.get());
        } else {
            result = ReadBinary(file.get(), 1);
        }
    } catch (const CFileException&) {
        result = 0;
    }
    return result;
}

// Works in two passes: the first counts the lines and the fields of the widest line, the second
// seeks back and converts. With withData 0 it stops after the first and sets just the size.
int QemHMesh::ReadCsv(CFile* file, int withData)
{
    if (!file) return 0;
    constexpr int kLineSize = 4194304;
    BorrowedReader reader(file);
    QString line;
    int64_t width = 0, height = 0;
    while (reader.NextLine(line, kLineSize)) {
        std::u16string text(reinterpret_cast<const char16_t*>(line.utf16()),
                            static_cast<size_t>(line.size()));
        int64_t fields = 0;
        for (char16_t* f = ZuStr::NextWord(text.data()); f; f = ZuStr::NextWord(nullptr)) ++fields;
        // Rows may differ in length: 5, 7 and 6 fields make a width of 7. Cells beyond the end of
        // a short row keep what ResizeHeights left in them.
        width = std::max(width, fields);
        ++height;
    }
    if (width < 4 || height < 4 || width > INT32_MAX || height > INT32_MAX) return 0;
    if (!withData) {
        Width = static_cast<int32_t>(width);
        Height = static_cast<int32_t>(height);
        return 1;
    }
    if (!ResizeHeights(static_cast<int32_t>(width), static_cast<int32_t>(height))) return 0;
    reader->Seek(0, CFile::begin);
    for (int32_t i = 0; i < Height && reader.NextLine(line, kLineSize); ++i) {
        std::u16string text(reinterpret_cast<const char16_t*>(line.utf16()),
                            static_cast<size_t>(line.size()));
        int32_t* row = &Heights[static_cast<size_t>(int64_t{Height - 1 - i} * Width)];
        int32_t c = 0;
        for (char16_t* f = ZuStr::NextWord(text.data()); f && c < Width; f = ZuStr::NextWord(nullptr), ++c) {
            const QString field = QString::fromUtf16(f).trimmed();
            // The reserved values are whole tokens: a real depth such as
            // -9998.7 or -1111.5 stays a height.
            const double v = field.toDouble();
            if (v == -9998 || v == -1111) {
                row[c] = HeightNoData;
            } else if (v == -9999) {
                row[c] = HeightWater;
            } else {
                row[c] = ClampRaw(v * 1000);
            }
        }
    }
    HeightFactor = 0.001;
    MinMaxOfCells(*this);
    return 1;
}

// A tile or row that can't be decoded fails the whole import, unlike in the text readers, which
// keep the rows they got. By then Rect, the coordinate fields and part of Heights may have been
// overwritten.
int QemHMesh::ReadTiff(const QString& path, int withData)
{
    // The frame through the engine's GeoTIFF reader; the samples straight
    // from libtiff, since the image reader turns samples into colours and
    // refuses floating-point ones.
    QemWTiff frame;
    if (!frame.Open(path)) return 0;
    std::unique_ptr<TiffFile> file = TiffFile::Open(path, "r");
    if (!file) return 0;
    TIFF* tif = file->Handle();
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 1, format = SAMPLEFORMAT_UINT;
    // The size tags have no default, so a file without them leaves w and h at 0 and is refused
    // below. The other three fall back to the TIFF defaults.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    // One sample a pixel: 8-bit, 16-bit integers or 32-bit floats.
    const bool usable = spp == 1 && ((bits == 8 && format == SAMPLEFORMAT_UINT) ||
                                     (bits == 16 && format != SAMPLEFORMAT_IEEEFP) ||
                                     (bits == 32 && format == SAMPLEFORMAT_IEEEFP));
    if (!usable || w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return 0;
    const CoordInfoRecord& rec = frame.Rec();
    CoordType = rec.Type;
    JGD = rec.JGD;
    PROJECTION = rec.ProjectionFlag;
    KEI = rec.RectKei;
    UtmZone = rec.UtmZone;
    frame.GetExtent(Rect);
    if (!withData) {
        Width = static_cast<int32_t>(w);
        Height = static_cast<int32_t>(h);
        HeightFactor = 1.0;
        return 1;
    }
    if (!ResizeHeights(static_cast<int32_t>(w), static_cast<int32_t>(h))) return 0;
    const auto sample = [&](const uint8_t* p) -> int32_t {
        if (bits == 32) {
            float s;
            // Copied by memcpy because the byte buffer promises no alignment for a float. libtiff
            // has already put the bytes into the machine's own order.
            std::memcpy(&s, p, 4);
            if (s == -9999.0f) return HeightWater;
            // Written as !(s < limit) so that NaN, for which the comparison is false, also lands
            // here. The limits keep s * 1000 within int32. The cast below cuts off the fraction,
            // so 12.3456 becomes 12345.
            if (s == -268435456.0f || s == -9998.0f || s == -32767.0f || s == -32768.0f ||
                !(s < 2147483.0f) || s < -2147483.0f)
                return HeightNoData;
            return static_cast<int32_t>(s * 1000.0f);
        }
        if (bits == 16) {
            int16_t s;
            std::memcpy(&s, p, 2);
            return s == -32768 || s == -9998   ? HeightNoData
                   : s == -32767 || s == -9999 ? HeightWater
                                               : s * 1000;
        }
        return int32_t{*p} * 1000;
    };
    const int bytes = bits / 8;
    // TIFF rows run from the north: file row y is mesh row Height - 1 - y.
    const auto put = [&](uint32_t x, uint32_t y, const uint8_t* p) {
        // With Width 50 and Height 100, pixel 3 of file row 0 lands in cell 99 * 50 + 3 = 4953.
        Heights[static_cast<size_t>(int64_t{Height - 1 - static_cast<int32_t>(y)} * Width + x)] = sample(p);
    };
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t size = TIFFTileSize(tif);
        // The index handed to put assumes tw * th samples in the buffer, so a smaller tile size is
        // refused. Zero tile sides would keep the loops below from advancing.
        if (tw == 0 || th == 0 || size < tmsize_t(tw) * th * bytes || size > TiffFile::kMaxSingleAlloc)
            return 0;
        std::vector<uint8_t> tile(static_cast<size_t>(size));
        for (uint32_t ty = 0; ty < h; ty += th)
            for (uint32_t tx = 0; tx < w; tx += tw) {
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return 0;
                // Tiles at the right and bottom edges come full size, so the loops clip them to
                // the image while the row stride stays tw. With w 600 and tw 256, the tile at 512
                // gives 88 columns.
                for (uint32_t y = ty; y < std::min(h, ty + th); ++y)
                    for (uint32_t x = tx; x < std::min(w, tx + tw); ++x)
                        put(x, y, &tile[(size_t(y - ty) * tw + (x - tx)) * size_t(bytes)]);
            }
    } else {
        const tmsize_t size = TIFFScanlineSize(tif);
        if (size < tmsize_t(w) * bytes || size > TiffFile::kMaxSingleAlloc) return 0;
        std::vector<uint8_t> row(static_cast<size_t>(size));
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return 0;
            for (uint32_t x = 0; x < w; ++x) put(x, y, &row[size_t(x) * size_t(bytes)]);
        }
    }
    HeightFactor = 0.001;
    MinMaxOfCells(*this);
    return 1;
}

// Header lines start with % and the first other line of two or more words begins the data; it
// stays in words for the fill loop. With withData 0 the size is set and no height is stored.
int QemHMesh::ReadHgf(CFile* file, int withData)
{
    if (!file) return 0;
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
    BorrowedReader reader(file);
    QString line;
    QStringList words;
    int64_t width = 0, height = 0;
    bool data = false;
    while (reader.NextLine(line, 1048576)) {
        words = WordsOf(line, blanks);
        if (words.size() > 4096) words = words.mid(0, 4096);
        if (words.size() < 2) continue;
        if (!words[0].startsWith(u'%')) {
            data = true;
            break;
        }
        const QString key = words[0].mid(1);
        if (key.compare(u"ROWS", Qt::CaseInsensitive) == 0) width = LeadingInteger(words[1]);
        if (key.compare(u"COLS", Qt::CaseInsensitive) == 0) height = LeadingInteger(words[1]);
    }
    if (width < 4 || height < 4) return 0;
    if (!withData) {
        Width = static_cast<int32_t>(width);
        Height = static_cast<int32_t>(height);
        return 1;
    }
    if (!ResizeHeights(static_cast<int32_t>(width), static_cast<int32_t>(height))) return 0;
    // Values run on across line breaks; the line that ended the header is
    // the first data line.
    const int64_t cells = CellCount();
    int64_t k = 0;
    while (data && k < cells) {
        for (const QString& word : words) {
            if (k >= cells) break;
            const int64_t n = LeadingInteger(word);
            const int32_t raw = n == -9998   ? HeightNoData
                                : n == -9999 ? HeightWater
                                             : ClampRaw(double(n) * 1000);
            // k counts the values in file order. With Width 4 and Height 5, k = 5 goes to row 5 -
            // 1 - 1 = 3, column 1, which is cell 13.
            Heights[static_cast<size_t>((Height - 1 - k / Width) * int64_t{Width} + k % Width)] = raw;
            ++k;
        }
        if (!reader.NextLine(line, 1048576)) break;
        words = WordsOf(line, blanks);
        if (words.size() > 4096) words = words.mid(0, 4096);
    }
    // Whole metres stored in thousandths (the factor 0.1 that older files
    // carried read every value as a hundred times its height).
    HeightFactor = 0.001;
    MinMaxOfCells(*this);
    return 1;
}

// One file line is one mesh row here; values don't run on into the next line as they do in
// ReadHgf. Rect, CoordType, JGD and HeightFactor are set before the heights are allocated, so they
// change even when that fails.
int QemHMesh::ReadAsc(CFile* file)
{
    if (!file) return 0;
    static const QRegularExpression first(QStringLiteral("[ \\t,]"));
    static const QRegularExpression values(QStringLiteral("[ \\t,]+"));
    BorrowedReader reader(file);
    QByteArray buffer(16777216, Qt::Uninitialized);  // each line comes terminated
    double xll = 0, yll = 0, cell = 0, noData = -9999.9;
    bool xCentre = false, yCentre = false;  // the lower-left cell's centre given
    int64_t width = 0, height = 0;
    uint64_t dataAt = 0;  // behind the header lines
    for (;;) {
        // Noted before the read, because a line that turns out to hold data must be read a second
        // time by the fill loop.
        const uint64_t lineAt = reader->GetPosition();
        if (!reader->ReadLineA(buffer.data(), static_cast<int>(buffer.size()))) break;
        const QString line = QString::fromLatin1(buffer.constData()).trimmed();
        const int cut = static_cast<int>(line.indexOf(first));
        if (cut < 0) {  // fewer than two words: ends the header, skipped with it
            dataAt = reader->GetPosition();
            break;
        }
        const QString key = line.left(cut);
        // The cut is made at the first separator, so further padding is still in front of the
        // value. Trimming removes it and section keeps the first word: "ncols    120" gives 120.
        const QString value = line.mid(cut + 1).trimmed().section(u' ', 0, 0);
        const auto is = [&](const char16_t* k) {
            return key.compare(QStringView(k), Qt::CaseInsensitive) == 0;
        };
        if (is(u"ncols")) {
            width = LeadingInteger(value);
        } else if (is(u"nrows")) {
            height = LeadingInteger(value);
        } else if (is(u"xllcorner") || is(u"xllcenter")) {
            xll = value.toDouble();
            xCentre = is(u"xllcenter");
        } else if (is(u"yllcorner") || is(u"yllcenter")) {
            yll = value.toDouble();
            yCentre = is(u"yllcenter");
        } else if (is(u"cellsize")) {
            cell = value.toDouble();
        } else if (is(u"NODATA_value")) {
            noData = value.toDouble();
            dataAt = reader->GetPosition();
            break;
        } else {
            dataAt = lineAt;  // the first data row
            break;
        }
        dataAt = reader->GetPosition();
    }
    if (width < 4 || height < 4 || width > INT32_MAX || height > INT32_MAX) return 0;
    // Left until the header is read through, since cellsize may follow the position lines. A
    // centre of 100.5 with cells of 1 gives a corner of 100.
    if (xCentre) xll -= cell / 2;
    if (yCentre) yll -= cell / 2;
    CoordType = 1;
    JGD = 1;
    Rect = FRect(xll, yll, xll + double(width) * cell, yll + double(height) * cell);
    HeightFactor = 0.001;
    if (!ResizeHeights(static_cast<int32_t>(width), static_cast<int32_t>(height))) return 0;
    reader->Seek(static_cast<int64_t>(dataAt), CFile::begin);
    for (int32_t i = 0; i < Height; ++i) {
        if (!reader->ReadLineA(buffer.data(), static_cast<int>(buffer.size()))) break;
        const QStringList words = QString::fromLatin1(buffer.constData()).split(values, Qt::SkipEmptyParts);
        int32_t* row = &Heights[static_cast<size_t>(int64_t{Height - 1 - i} * Width)];
        for (int32_t c = 0; c < Width && c < words.size(); ++c) {
            const double v = words[c].toDouble();
            row[c] = v == noData ? HeightNoData : ClampRaw(v / 0.001);
        }
    }
    MinMaxOfCells(*this);
    return 1;
}

// Reads the south-west corner from a name such as N35E139, giving (139, 35, 140, 36); S12W077
// gives (-77, -12, -76, -11). The letters must be capitals, and rect is untouched when 0 is
// returned.
int QemHMesh::ParseHgtName(const QString& name, FRect& rect)
{
    const int lat = static_cast<int>(std::max(name.lastIndexOf(u'N'), name.lastIndexOf(u'S')));
    const int lon = static_cast<int>(std::max(name.lastIndexOf(u'E'), name.lastIndexOf(u'W')));
    if (lat < 0 || lon <= lat) return 0;
    const QString latText = name.mid(lat + 1, lon - lat - 1), lonText = name.mid(lon + 1);
    if (latText.size() > 8 || lonText.size() > 8) return 0;
    double y = static_cast<double>(LeadingInteger(latText));
    double x = static_cast<double>(LeadingInteger(lonText));
    if (name[lat] == u'S') y = -y;
    if (name[lon] == u'W') x = -x;
    rect = FRect(x, y, x + 1, y + 1);
    return 1;
}

// Rect must hold the tile's plain one-degree square on entry, as ParseHgtName sets it. With extend
// 1 the widening adds to it, so a second call on the same Rect would widen it again.
int QemHMesh::ReadHgt(CFile* file, int extend, int withData)
{
    if (!file) return 0;
    CoordType = 2;
    HeightFactor = 1.0;
    JGD = 1;
    const uint64_t size = file->GetLength();
    // The file size alone tells the grid: 2884802 is 1201 * 1201 samples of 2 bytes, 25934402 is
    // 3601 * 3601. Other sizes are refused.
    const int32_t n = size == 2884802 ? 1200 : size == 25934402 ? 3600 : 0;
    if (!n) return 0;
    int32_t side = n;
    // Keeping the last row and column adds one sample each way, so the extent grows by one step: 1
    // + 1/1200 degrees over 1201 cells is still 1/1200 a cell.
    if (extend == 1) {
        Rect.x1 += 1.0 / n;
        Rect.y1 += 1.0 / n;
        side = n + 1;
    }
    if (!withData) {
        Width = Height = side;
        return 1;
    }
    if (!ResizeHeights(side, side)) return 0;
    // Each file row holds n + 1 samples; the grid takes as many as it has columns.
    std::vector<uint8_t> row(static_cast<size_t>(2 * n + 2));
    file->SeekToBegin();
    for (int32_t i = 0; i < Height; ++i) {
        if (file->Read(row.data(), static_cast<unsigned>(row.size())) != row.size()) break;
        int32_t* out = &Heights[static_cast<size_t>(int64_t{Height - 1 - i} * Width)];
        for (int32_t c = 0; c < Width && c <= n; ++c) {
            // High byte first: 01 2C is 300, and FF 9C becomes -100 through the cast to 16 bits.
            const auto s = static_cast<int16_t>((row[size_t(2 * c)] << 8) | row[size_t(2 * c + 1)]);
            out[c] = s == -32768 ? HeightNoData : s == 0 ? HeightWater : s;
        }
    }
    MinMaxOfCells(*this);
    return 1;
}

// Besides rect, this fills Width, Height, bil_ and the coordinate fields for ReadBil, but
// allocates no heights. The .HDR file is looked for beside the .dem, under the same name.
int QemHMesh::ReadBilHeader(const QString& path, FRect& rect)
{
    QString drive, folder, name, extension;
    ZuPath::Split(path, &drive, &folder, &name, &extension);
    if (extension.compare(u".dem", Qt::CaseInsensitive) != 0) return 0;
    std::unique_ptr<CFile> header = ZuFile::LoadXmlAsWide(drive + folder + name + QStringLiteral(".HDR"));
    if (!header) return 0;
    QByteArray bytes;
    try {
        header->SeekToBegin();
        bytes.resize(static_cast<qsizetype>(std::min<uint64_t>(header->GetLength(), 1 << 20)));
        bytes.resize(header->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
    } catch (const CFileException&) {
        return 0;
    }
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    text.remove(QChar(0xFEFF));
    text.remove(QChar(0));
    static const QRegularExpression lines(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression words(QStringLiteral("[ \\t,]+"));
    int64_t rows = 0, cols = 0, bands = 0, nbits = 0;
    double ulx = 0, uly = 0, xdim = 0, ydim = 0;
    unsigned seen = 0;
    // Values from an earlier header must not survive, since the keys that fill bil_ are optional.
    bil_ = BilLayout{};
    for (const QString& line : text.split(lines, Qt::SkipEmptyParts)) {
        const QStringList w = line.split(words, Qt::SkipEmptyParts);
        if (w.size() < 2) continue;
        // The standard keys beyond the eight: oceans of global grids are
        // NODATA, byte order I is little-endian, rows may be padded.
        const auto key = [&](const char16_t* k) {
            return w[0].compare(QStringView(k), Qt::CaseInsensitive) == 0;
        };
        if (key(u"NODATA") || key(u"NODATA_VALUE")) {
            bil_.hasNoData = true;
            bil_.noData = LeadingInteger(w[1]);
        } else if (key(u"BYTEORDER")) {
            bil_.littleEndian = w[1].startsWith(u'I', Qt::CaseInsensitive);
        } else if (key(u"SKIPBYTES")) {
            bil_.skipBytes = std::max<int64_t>(LeadingInteger(w[1]), 0);
        } else if (key(u"BANDROWBYTES") || key(u"TOTALROWBYTES")) {
            bil_.rowBytes = std::max(bil_.rowBytes, std::max<int64_t>(LeadingInteger(w[1]), 0));
        }
        static const char16_t* const keys[] = {u"NROWS",  u"NCOLS",  u"NBANDS", u"NBITS",
                                               u"ULXMAP", u"ULYMAP", u"XDIM",   u"YDIM"};
        for (unsigned k = 0; k < 8; ++k) {
            if (w[0].compare(QStringView(keys[k]), Qt::CaseInsensitive) != 0) continue;
            // One bit for each of the eight keys, which are all required: without YDIM, the last,
            // seen ends as 0x7F and the header is refused.
            seen |= 1u << k;
            switch (k) {
                case 0:
                    rows = LeadingInteger(w[1]);
                    break;
                case 1:
                    cols = LeadingInteger(w[1]);
                    break;
                case 2:
                    bands = LeadingInteger(w[1]);
                    break;
                case 3:
                    nbits = LeadingInteger(w[1]);
                    break;
                case 4:
                    ulx = w[1].toDouble();
                    break;
                case 5:
                    uly = w[1].toDouble();
                    break;
                case 6:
                    xdim = w[1].toDouble();
                    break;
                default:
                    ydim = w[1].toDouble();
                    break;
            }
        }
    }
    if (seen != 0xFF || bands != 1 || nbits != 16 || rows > INT32_MAX || cols > INT32_MAX) return 0;
    Width = static_cast<int32_t>(cols);
    Height = static_cast<int32_t>(rows);
    // ULXMAP and ULYMAP give the centre of the upper-left cell, so the edge lies half a cell
    // further out. With ulx 10.25, xdim 0.5 and 4 columns, x runs from 10 to 12.
    rect.x0 = ulx - xdim / 2;
    rect.x1 = rect.x0 + Width * xdim;
    rect.y1 = uly + ydim / 2;
    rect.y0 = rect.y1 - Height * ydim;
    CoordType = 2;
    HeightFactor = 1.0;
    JGD = 1;
    return 1;
}

// Needs a successful ReadBilHeader on this mesh first, for Width, Height and bil_. Sizes of 1 or
// less, which the header reader lets through, are refused here. A file that ends early still
// returns 1 with the rows it had.
int QemHMesh::ReadBil(CFile* file)
{
    if (!file || Width <= 1 || Height <= 1) return 0;
    const int32_t w = Width, h = Height;
    if (!ResizeHeights(w, h)) return 0;
    // A padded row is read whole and its samples taken from its start.
    const int64_t rowBytes = std::max<int64_t>(int64_t{w} * 2, bil_.rowBytes);
    if (rowBytes > (int64_t{1} << 30)) return 0;
    std::vector<uint8_t> row;
    try {
        row.resize(static_cast<size_t>(rowBytes));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    file->Seek(bil_.skipBytes, CFile::begin);
    // Offsets of the high and low byte within a sample: 300 is stored as 2C 01 in little-endian
    // order and as 01 2C otherwise.
    const int hi = bil_.littleEndian ? 1 : 0, lo = 1 - hi;
    for (int32_t i = 0; i < Height; ++i) {
        if (file->Read(row.data(), static_cast<unsigned>(row.size())) != row.size()) break;
        int32_t* out = &Heights[static_cast<size_t>(int64_t{Height - 1 - i} * Width)];
        for (int32_t c = 0; c < Width; ++c) {
            const auto s = static_cast<int16_t>((row[size_t(2 * c + hi)] << 8) | row[size_t(2 * c + lo)]);
            // The file's own no-data value is tested first, so a file that reserves 0 gets missing
            // cells, not water.
            out[c] = bil_.hasNoData && s == bil_.noData ? HeightNoData : s == 0 ? HeightWater : s;
        }
    }
    MinMaxOfCells(*this);
    return 1;
}
