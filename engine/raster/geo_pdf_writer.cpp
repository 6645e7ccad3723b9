/*
 * Turns DIB images into the pages of one PDF, written front to back without seeking. AddImage and
 * AddPage check an image and queue it with pointers to the caller's pixels, which must therefore
 * live until WriteFile returns. WriteFile opens a temporary file and WriteDocument emits the
 * objects in number order, while NewObject notes their byte offsets for the closing
 * cross-reference table. References are computed before their targets exist, so ObjectsOfPage and
 * WritePage have to agree on the numbering. A georeferenced page ends with WriteGeospatial or
 * WriteLgiDict, by setting. The service at the end sends a QemImage down the same path.
 */
#include "engine/raster/geo_pdf_writer.h"

#include "engine/raster/geo_pdf_reader.h"
#include "engine/raster/pdf_doc_info.h"

#include <zlib.h>

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>

#include "engine/geo/plane_rect.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "platform/core/file_system.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_fit.h"
#include "util/gfx/zu_g4_coder.h"

namespace {

// PDF user space has 72 points to the inch and an inch is 25.4 mm: a width of 210 mm becomes
// 595.28 points.
constexpr double kPointsPerMm = 72 / 25.4;
// Format and Printf cut one formatted piece at 8191 bytes, so text of unbounded length has to go
// through Put.
constexpr int kFormatBuffer = 8192;
// Limit on the rights text in UTF-8 bytes, counted before escaping.
constexpr int kRightsBytes = 1023;

// A stream that cannot be produced ends the whole write.
struct StreamFailure {};

// The numbers are kept as text because they are pasted into the WKT digit for digit; a double
// printed again could come out differently.
struct Geographic {
    const char *gcs, *datum, *spheroid, *a, *invF;
};
const Geographic kJgd2011{"GCS_JGD_2011", "D_JGD_2011", "GRS_1980", "6378137.0", "298.257222101"};
const Geographic kJgd2000{"GCS_JGD_2000", "D_JGD_2000", "GRS_1980", "6378137.0", "298.257222101"};
const Geographic kTokyo{"GCS_Tokyo", "D_Tokyo", "Bessel_1841", "6377397.155", "299.1528128"};

// Any JGD value other than 1 or 2 falls to the Tokyo datum.
const Geographic& GeographicOf(const CoordInfoRecord& frame)
{
    return frame.JGD == 2 ? kJgd2011 : frame.JGD == 1 ? kJgd2000 : kTokyo;
}

QByteArray Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
QByteArray Format(const char* format, ...)
{
    char buffer[kFormatBuffer];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what fitted: for a result of
    // 9000 the clamp keeps the 8191 bytes really in the buffer. A negative result (an encoding
    // error) gives an empty array.
    return QByteArray(buffer, n < 0 ? 0 : std::min(n, kFormatBuffer - 1));
}

struct DmsAngle {
    int degrees = 0, minutes = 0;
    double seconds = 0;
};

double DmsToDegrees(const DmsAngle& a) { return a.degrees + a.minutes / 60.0 + a.seconds / 3600.0; }

// Rounds to a thousandth of a second before splitting. An origin of 36 degrees that comes back
// from radians as 35.99999999999999 rounds to 129600 s and splits into 36, 0, 0; truncating it
// unrounded would give 35 degrees 59 minutes.
DmsAngle ToDms(double degrees)
{
    // The published origins are whole seconds: snapped so that the radians
    // they are kept in give back their own decimal texts.
    const double seconds = std::round(degrees * 3600 * 1000) / 1000;
    DmsAngle a;
    a.degrees = int(seconds / 3600);
    a.minutes = int((seconds - a.degrees * 3600.0) / 60);
    a.seconds = seconds - a.degrees * 3600.0 - a.minutes * 60.0;
    return a;
}

// The zone's origin in degrees (longitude x, latitude y); false outside 1..19.
bool ZoneOriginDegrees(int zone, _FPOINT& out)
{
    // The table's origin is in radians; the way through ToDms and back removes the noise of that
    // conversion.
    _FPOINT origin;
    if (!PlaneRectZoneOrigin(zone, &origin)) return false;
    out = _FPOINT(DmsToDegrees(ToDms(origin.x * 180 / M_PI)), DmsToDegrees(ToDms(origin.y * 180 / M_PI)), 0);
    return true;
}

// Shortest decimal text with at most `decimals` places.
QByteArray Trimmed(double value, int decimals)
{
    // 129.5 with 13 places is printed as 129.5000000000000 and trimmed to 129.5; 33 with one place
    // goes from 33.0 to 33.
    QByteArray text = Format("%.*f", decimals, value);
    // Without a decimal point the zeros belong to the number: 100 must not shrink to 1.
    if (text.contains('.')) {
        while (text.endsWith('0')) text.chop(1);
        // When all the decimals were zeros the bare point is left over and goes too.
        if (text.endsWith('.')) text.chop(1);
    }
    return text;
}

QByteArray XmlEscaped(const QString& text)
{
    // The cut comes before the escaping, so it can't split an entity such as &amp;. The escaped
    // result may be longer than the limit.
    QByteArray utf8 = text.toUtf8();
    // Cut on a character boundary: no lead byte without its continuation.
    if (utf8.size() > kRightsBytes) {
        // utf8[n] is the first byte dropped. If it continues a character, n moves back to that
        // character's lead byte, which is then dropped as well: a three-byte character at 1022 to
        // 1024 makes the cut fall at 1022.
        qsizetype n = kRightsBytes;
        while (n > 0 && (uint8_t(utf8[n]) & 0xC0) == 0x80) --n;
        utf8.truncate(n);
    }
    QByteArray out;
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A header the page streams can take (a 1-bit image may come without a
// colour table: it is grey).
bool PageableHeader(const BITMAPINFOHEADER& h)
{
    const int b = h.biBitCount;
    const bool depth = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32 || b == 48 || b == 64;
    // A negative height is accepted and means rows stored top first. The colour count is bounded
    // because it sizes the table that is copied and read, and a compressed DIB is refused because
    // the row arithmetic expects plain rows.
    return h.biSize >= 40 && h.biWidth > 0 && h.biHeight != 0 && h.biWidth <= 5000000 &&
           std::abs(h.biHeight) <= 5000000 && depth && h.biClrUsed <= 256 && h.biCompression == 0;
}

// The page's DIB and pixels copied into one packed block.
ZuDibPtr CopyDib(const GeoPdfPage& page)
{
    // Joins header, colour table and pixels even if page.bits points to a separate block. Returns
    // null when the allocation fails, which the callers have to check.
    const BITMAPINFOHEADER* h = page.dib;
    const size_t table = 4 * size_t(h->biClrUsed);
    const size_t pixels = size_t(ZuDib::RowBytes(h)) * size_t(std::abs(h->biHeight));
    ZuDibPtr copy(static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER) + table + pixels)));
    if (!copy) return copy;
    *copy = *h;
    // The source header may be longer than 40 bytes, but just the basic part is copied. The size
    // must say so, or the table would be looked for in the wrong place; the source table is still
    // read from behind the full original header.
    copy->biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(copy.get() + 1, reinterpret_cast<const uint8_t*>(h) + h->biSize, table);
    std::memcpy(reinterpret_cast<uint8_t*>(copy.get() + 1) + table, page.bits, pixels);
    return copy;
}

// The page's pixels as one packed DIB (the caller's when they lie in
// place), for the coders that take a whole DIB.
const BITMAPINFOHEADER* PackedDib(const GeoPdfPage& page, ZuDibPtr& holder)
{
    // No copy is made when the pixels already follow the table. Otherwise the result points into
    // holder, which must outlive it; null means the copy failed.
    if (page.bits == ZuDib::Bits(page.dib)) return page.dib;
    holder = CopyDib(page);
    return holder.get();
}

}  // namespace

GeoPdfWriter::GeoPdfWriter()
{
    // Both settings are read once, here, so a writer keeps one georeferencing style and version
    // for its whole life. Defaults are the geospatial measure and 16, which the header prints as
    // 1.6.
    geospatial_ = ZuProfile::GetInt(QStringLiteral("PDFExport"), QStringLiteral("Geospatial"), 1);
    version_ = ZuProfile::GetInt(QStringLiteral("PDFExport"), QStringLiteral("Version"), 16);
}

void GeoPdfWriter::AddImage(const BITMAPINFOHEADER* dib, const void* bits, int dpi,
                            const CoordInfoRecord* frame, const QString& title, uint32_t transparency,
                            int jpegQuality, const std::vector<_BPOS>& points)
{
    // A resolution of zero or less would make the division below meaningless, so the image is
    // dropped and no page is added.
    if (!dib || dpi <= 0) return;
    if (!bits) bits = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * size_t(dib->biClrUsed);
    // Pixels over dpi are inches: 2480 pixels at 300 dpi give 209.97 mm. The height may be
    // negative, hence abs.
    AddPage(dib, bits, dib->biWidth / double(dpi) * 25.4, std::abs(dib->biHeight) / double(dpi) * 25.4, frame,
            title, transparency, jpegQuality, points);
}

void GeoPdfWriter::AddPage(const BITMAPINFOHEADER* dib, const void* bits, double widthMm, double heightMm,
                           const CoordInfoRecord* frame, const QString& title, uint32_t transparency,
                           int jpegQuality, const std::vector<_BPOS>& points)
{
    // Refused images are skipped without a message; GetPageCount shows whether a page was added.
    // Writing the test as !(x > 0) turns away NaN as well as zero and negative sizes.
    if (!dib || !bits || !(widthMm > 0) || !(heightMm > 0) || !PageableHeader(*dib)) return;
    GeoPdfPage page;
    page.dib = dib;
    page.bits = static_cast<const uint8_t*>(bits);
    page.widthMm = widthMm;
    page.heightMm = heightMm;
    if (frame) {
        page.frame = *frame;
    } else {
        page.frame = CoordInfoRecord();
        // A page without a frame is marked as paper, which makes IsGeoreferenced false and so
        // leaves out the georeferencing objects.
        page.frame.Type = CoordInfo::kPaper;
    }
    page.name = title;
    page.transparency = transparency;
    page.jpegQuality = jpegQuality;
    // Points with status 0 are left out here, so the later test for at least four points counts
    // active ones alone.
    for (const _BPOS& p : points)
        if (p.status) page.points.push_back(p);
    // Samples of 16 bits have no place in the page's 8-bit streams: a
    // reduced copy is shown (a black page would pass for the picture).
    const int depth = dib->biBitCount;
    if (depth == 16 || depth == 48 || depth == 64) {
        // The caller's image is left untouched: the reduction works on a private copy. If copying
        // or reducing fails the page isn't added.
        ZuDibPtr copy = CopyDib(page);
        if (!copy || !ReduceDibSampleDepth(copy, 16, 1)) return;
        page.reduced = std::move(copy);
        // dib and bits now point into the block that reduced owns. That block is on the heap, so
        // the pointers stay valid when the page is moved into pages_ and when the vector grows.
        page.dib = page.reduced.get();
        page.bits = ZuDib::Bits(page.reduced.get());
    }
    pages_.push_back(std::move(page));
}

// Has to be called directly before the "n 0 obj" line, as the position at that moment goes into
// the cross-reference table. offsets_[0] belongs to object 1, so the count after the push is the
// new object's number.
int GeoPdfWriter::NewObject()
{
    offsets_.push_back(int64_t(out_->GetPosition()));
    return int(offsets_.size());
}

void GeoPdfWriter::Put(const QByteArray& bytes)
{
    if (!bytes.isEmpty()) out_->Write(bytes.constData(), unsigned(bytes.size()));
}

void GeoPdfWriter::Put(const char* text) { out_->Write(text, unsigned(std::strlen(text))); }

void GeoPdfWriter::Printf(const char* format, ...)
{
    char buffer[kFormatBuffer];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Cut at the buffer size like Format; a formatting error writes nothing.
    if (n > 0) out_->Write(buffer, unsigned(std::min(n, kFormatBuffer - 1)));
}

QByteArray GeoPdfWriter::TextString(const QString& text)
{
    // Writes a hexadecimal string of UTF-16 big-endian units behind the byte order mark: "A"
    // becomes <FEFF0041>. Parentheses and backslashes therefore need no escaping, and a surrogate
    // pair comes out as its two units.
    QByteArray out = "<FEFF";
    for (QChar c : text) out += Format("%02x%02x", c.unicode() >> 8, c.unicode() & 0xFF);
    return out + ">";
}

// Five objects are common to pages: page, resources, image, stream length and content. The measure
// adds two (itself and its coordinate system), the LGIDict one. An object added to WritePage must
// be counted here too, or the page numbers in /Kids and all later references go wrong.
int GeoPdfWriter::ObjectsOfPage(const GeoPdfPage& page) const
{
    if (!page.IsGeoreferenced()) return 5;
    return geospatial_ ? 7 : 6;
}

int GeoPdfWriter::WriteFile(const QString& path)
{
    if (path.isEmpty() || pages_.empty()) return 0;
    // Beside the target ("map.pdf" as "map-.pdf"), renamed over it at the end.
    const QFileInfo info(path);
    // Only the last suffix is split off: "a.b.pdf" becomes "a.b-.pdf", and a name without a suffix
    // just gains the hyphen. Staying in the target's folder lets the final step be a rename.
    const QString temporary = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') +
                              (info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix());
    CFile file;
    CFileException error;
    if (!file.Open(temporary,
                   CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary | CFile::shareExclusive,
                   &error))
        return 0;
    // out_ points at a local file object, so the writing methods work only during this call; it is
    // cleared again below.
    out_ = &file;
    // Starts the object numbers at 1 again, so the same writer can be written more than once.
    offsets_.clear();
    bool written = false;
    try {
        WriteDocument();
        // Closed inside the try block, so that an error raised on closing counts as a failed write
        // and the target is not replaced.
        file.Close();
        written = true;
    } catch (const StreamFailure&) {
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    out_ = nullptr;
    if (!written) {
        // The file is still open if the exception came before or during Close; it is let go before
        // the deletion.
        if (file.IsOpen()) file.Abort();
        FileSystem::DeleteFile(temporary, true);
        return 0;
    }
    // The target is touched at this point for the first time, with a complete document ready to
    // take its place.
    if (!FileSystem::MoveReplace(temporary, path)) {
        FileSystem::DeleteFile(temporary, true);
        return 0;
    }
    return 1;
}

void GeoPdfWriter::WriteDocument()
{
    // Version 16 gives "%PDF-1.6". The second line is a comment holding two bytes above 127, which
    // tells transfer programs that the file is binary.
    Printf("%%PDF-%d.%d\r\n%%%c%c\r\n", version_ / 10, version_ % 10, 254, 239);
    const bool metadata = !rights_.isEmpty();
    // Objects are numbered in file order: catalog 1, the metadata 2 if there are rights, then the
    // page tree, the pages and the document information. Without rights the page tree moves up to
    // 2.
    const int pagesObject = metadata ? 3 : 2;

    NewObject();
    Printf("%d 0 obj\r\n", 1);
    Put("<< /Type /Catalog\r\n");
    if (metadata) Printf("/Metadata %d 0 R\r\n", 2);
    Printf("/Pages %d 0 R\r\n", pagesObject);
    Put("/ViewerPreferences << /FitWindow true /DisplayDocTitle true >>\r\n");
    if (pages_.size() > 1) Put("/PageMode /UseThumbs\r\n");
    Put(">>\r\nendobj\r\n");

    if (metadata) {
        // Built in memory first because its /Length stands before the data.
        QByteArray packet;
        packet += "<?xpacket begin=\"?\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n";
        packet +=
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.0-c060 61.134777, "
            "2010/02/12-17:32:00        \">\r\n";
        packet += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\r\n";
        packet +=
            " <rdf:Description rdf:about=\"\" xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\">\r\n";
        packet += "  <xmpRights:WebStatement></xmpRights:WebStatement>\r\n";
        packet += "  <xmpRights:Marked>True</xmpRights:Marked>\r\n";
        packet += " </rdf:Description>\r\n";
        packet += " <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\r\n";
        packet += "   <dc:format>application/pdf</dc:format>\r\n";
        packet += "     <dc:rights>\r\n       <rdf:Alt>\r\n";
        packet += "          <rdf:li xml:lang=\"x-default\">" + XmlEscaped(rights_) + "</rdf:li>\r\n";
        packet += "       </rdf:Alt>\r\n     </dc:rights>\r\n </rdf:Description>\r\n</rdf:RDF>\r\n";
        packet += "</x:xmpmeta>\r\n<?xpacket end=\"w\"?>\r\n";
        NewObject();
        Printf("%d 0 obj\r\n", 2);
        Printf("<< /Length %d /Subtype/XML/Type/Metadata>>stream\r\n", int(packet.size()));
        Put(packet);
        Put("\n\r\nendstream\r\nendobj\r\n");
    }

    std::vector<int> kids;
    // Works out each page's first object number ahead of writing. With rights the page tree is 3
    // and the first page 4; if that page carries a measure it takes 4 to 10, a plain second page
    // starts at 11, and the information object becomes 16.
    int k = pagesObject + 1;
    for (const GeoPdfPage& page : pages_) {
        kids.push_back(k);
        k += ObjectsOfPage(page);
    }
    NewObject();
    Printf("%d 0 obj\n", pagesObject);
    Put("<< /Type /Pages\r\n/Kids [\r\n");
    for (int kid : kids) Printf(" %d 0 R\r\n", kid);
    Printf("]\r\n/Count %d\r\n>>\r\nendobj\r\n", int(pages_.size()));

    // Pages must be written in the order of kids, since WritePage takes its numbers from there
    // while NewObject merely counts.
    for (size_t i = 0; i < pages_.size(); ++i) WritePage(i, kids[i], pagesObject);

    // Comes after the pages, so its number is simply the next one; the trailer refers to it.
    const int infoObject = NewObject();
    Printf("%d 0 obj\n", infoObject);
    Put("<<\r\n");
    if (!title_.isEmpty()) Put("/Title " + TextString(title_) + "\r\n");
    if (!author_.isEmpty()) Put("/Author " + TextString(author_) + "\r\n");
    if (!creator_.isEmpty()) Put("/Creator " + TextString(creator_) + "\r\n");
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = QTimeZone::systemTimeZone().standardTimeOffset(now) / 60;
    const QDate d = now.date();
    const QTime t = now.time();
    // The sign is printed on its own and the parts from the absolute value: an offset of 540
    // minutes reads +09'00' and one of -210 reads -03'30'.
    for (const char* key : {"/CreationDate", "/ModDate"})
        Printf("%s (D:%04d%02d%02d%02d%02d%02d%c%02d'%02d')\r\n", key, d.year(), d.month(), d.day(), t.hour(),
               t.minute(), t.second(), offset >= 0 ? '+' : '-', std::abs(offset) / 60, std::abs(offset) % 60);
    Put(">>\r\nendobj\r\n");

    // Taken before the table's first byte, because startxref has to lead a reader exactly to the
    // word xref.
    const int64_t xref = int64_t(out_->GetPosition());
    const int objects = int(offsets_.size());
    // One more than the objects written: entry 0 is the head of the free list.
    Printf("xref\r\n0 %d\r\n", objects + 1);
    Put("0000000000 65535 f\r\n");
    // An entry must be exactly 20 bytes, line end included, because readers jump to entry n by
    // multiplication. Here a space and a line feed make up the two end bytes; the free entry above
    // uses carriage return and line feed.
    for (int64_t at : offsets_) Printf("%010" PRId64 " 00000 n \n", at);
    Printf("trailer\r\n<<\r\n /Size %d\r\n /Root 1 0 R\r\n /Info %d 0 R\r\n>>\r\n", objects + 1, infoObject);
    Printf("startxref\r\n%" PRId64 "\r\n", xref);
    Printf("%%%%EOF\r\n");
}

// Writes the objects k (page), k+1 (resources), k+2 (image), k+3 (stream length) and k+4
// (content), then k+5 and, for a measure, k+6. The numbers are fixed offsets, so the NewObject
// calls must keep this order.
void GeoPdfWriter::WritePage(size_t index, int k, int parent)
{
    const GeoPdfPage& page = pages_[index];
    const BITMAPINFOHEADER* dib = page.dib;
    const double w = page.widthMm * kPointsPerMm, h = page.heightMm * kPointsPerMm;
    const bool geo = page.IsGeoreferenced();
    const int i = int(index);

    NewObject();
    Printf("%d 0 obj\r\n", k);
    Put("<< /Type /Page\r\n");
    Printf("/Parent %d 0 R\r\n", parent);
    Printf("/Resources %d 0 R\r\n", k + 1);
    if (geo && !geospatial_) Printf("/LGIDict %d 0 R\r\n", k + 5);
    Printf("/MediaBox [ 0 0 %.2f %.2f ]\r\n", w, h);
    Printf("/Contents %d 0 R\r\n", k + 4);
    if (geo && geospatial_) {
        Put("/VP [ <<\r\n/Type /Viewport\r\n");
        // Gives the upper left and lower right corners; a PDF rectangle may be named by either
        // diagonal.
        Printf("/BBox [ 0 %.2f %.2f 0 ]\r\n", h, w);
        Printf("/Measure %d 0 R\r\n", k + 5);
        Put(">> ]\r\n");
    }
    Put(">>\r\nendobj\r\n");

    NewObject();
    Printf("%d 0 obj\r\n", k + 1);
    const int bits = dib->biBitCount;
    Printf("<< /ProcSet [ /PDF /Image%c ]\r\n", bits >= 9 ? 'C' : bits == 1 ? 'B' : 'I');
    Printf("/XObject << /Im%d %d 0 R >>\n", i, k + 2);
    Put(">>\r\nendobj\r\n");

    NewObject();
    Printf("%d 0 obj\r\n", k + 2);
    Put("<< /Type /XObject\r\n/Subtype /Image\r\n");
    Printf("/Name /Im%d\r\n", i);
    Printf("/Width %d\r\n/Height %d\r\n", int(dib->biWidth), int(std::abs(dib->biHeight)));
    // Every depth above 1 bit is expanded to RGB bytes in the stream, palette images included, so
    // 8 bits hold for all of them.
    Printf("/BitsPerComponent %d\r\n", bits == 1 ? 1 : 8);
    const bool transparent = (page.transparency & kTransparent) != 0;
    // Red is the lowest byte: 0x100000FF means pure red, giving 255, 0, 0.
    const int tr = int(page.transparency & 0xFF), tg = int((page.transparency >> 8) & 0xFF),
              tb = int((page.transparency >> 16) & 0xFF);
    // A 1-bit image keeps its own two-colour look through an indexed colour space. The number
    // after DeviceRGB is the highest index, not the count: a black and white table gives 1 <000000
    // FFFFFF>.
    if (bits == 1 && dib->biClrUsed > 0) {
        const RGBQUAD* table = ZuDib::Colors(dib);
        QByteArray entries;
        for (DWORD c = 0; c < dib->biClrUsed; ++c) {
            if (c) entries += ' ';
            entries += Format("%02X%02X%02X", table[c].rgbRed, table[c].rgbGreen, table[c].rgbBlue);
        }
        Printf("/ColorSpace [ /Indexed /DeviceRGB %d <%s> ]\r\n", int(dib->biClrUsed) - 1,
               entries.constData());
        // In an indexed space the mask names palette indexes, so the colour is looked up first.
        // The first match is masked; if no entry has the colour, no mask is written.
        if (transparent) {
            for (DWORD c = 0; c < dib->biClrUsed; ++c)
                if (table[c].rgbRed == tr && table[c].rgbGreen == tg && table[c].rgbBlue == tb) {
                    Printf("/Mask [ %d %d ]\r\n", int(c), int(c));
                    break;
                }
        }
    } else if (bits == 1) {
        Printf("/ColorSpace /%s\r\n", "DeviceGray");
    } else {
        Printf("/ColorSpace /%s\r\n", "DeviceRGB");
        // The mask takes a low and a high bound per component; equal bounds match that one colour
        // and nothing near it.
        if (transparent) Printf("/Mask [ %d %d %d %d %d %d ]\r\n", tr, tr, tg, tg, tb, tb);
    }
    if (bits == 1) {
        // /K -1 declares Group 4 coding, which is what ZuG4Coder puts into the stream. These
        // parameters have to change together with the coder.
        Put("/Filter [ /CCITTFaxDecode ] \r\n");
        Printf(
            "/DecodeParms [ << /K -1 /EndOfLine false  /EncodedByteAlign false /Columns %d /Rows %d "
            "/EndOfBlock true >> ]\r\n",
            int(dib->biWidth), int(std::abs(dib->biHeight)));
    } else {
        // The test on jpegQuality must stay the same as in WriteImageStream, otherwise the
        // declared filter wouldn't fit the data.
        Printf("/Filter [ /%s ]\r\n", page.jpegQuality > 0 ? "DCTDecode" : "FlateDecode");
    }
    // The length is known only once the stream is written, so it is a reference to object k+3,
    // which follows the image.
    Printf("/Length %d 0 R\r\n", k + 3);
    Put(">>\r\nstream\r\n");
    const uint64_t start = out_->GetPosition();
    WriteImageStream(page);
    // Measured before the line ends are added, as those don't belong to the stream data. An empty
    // stream ends the whole write.
    const int64_t length = int64_t(out_->GetPosition() - start);
    if (length <= 0) throw StreamFailure();
    Put("\n\r\nendstream\r\nendobj\r\n");

    NewObject();
    Printf("%d 0 obj\r\n", k + 3);
    Printf("%d\r\n", int(length));
    Put("endobj\r\n");

    // A PDF image fills the unit square; the matrix scales it to the page size in points. q and Q
    // keep that scaling from reaching anything else.
    const QByteArray content = Format("q\n%.2f 0 0 %.2f 0 0 cm\n/Im%d Do\nQ\n", w, h, i);
    NewObject();
    Printf("%d 0 obj\r\n", k + 4);
    Printf("<< /Length %d >>\r\n", int(content.size()));
    Put("stream\r\n");
    Put(content);
    Put("\n\r\nendstream\r\nendobj\r\n");

    if (geo && geospatial_) WriteGeospatial(page, k);
    if (geo && !geospatial_) WriteLgiDict(page, k, w, h);
}

// Chooses the coding: Group 4 for 1 bit whatever the JPEG quality, JPEG for a positive quality,
// deflate for the rest. The bytes go straight to out_, where WritePage measures them by the file
// position.
void GeoPdfWriter::WriteImageStream(const GeoPdfPage& page)
{
    const BITMAPINFOHEADER* dib = page.dib;
    const int bits = dib->biBitCount;
    if (bits == 1) {
        ZuDibPtr holder;
        const BITMAPINFOHEADER* packed = PackedDib(page, holder);
        if (!packed) throw StreamFailure();
        int status = 0;
        // A positive height means the bottom row is stored first, and the flag tells the coder,
        // since a PDF image starts with its top row.
        const int64_t n = ZuG4Coder::EncodeDibToFile(
            packed, out_, packed->biHeight > 0 ? ZuG4Coder::kLastRowFirst : 0, &status);
        if (n <= 0) throw StreamFailure();
        return;
    }
    if (page.jpegQuality > 0) {
        ZuDibPtr holder;
        const BITMAPINFOHEADER* packed = PackedDib(page, holder);
        if (!packed) throw StreamFailure();
        // Always as colour: the page declares DeviceRGB.
        ZuDibPtr wide;
        if (packed->biBitCount != 24) {
            wide = ZuDib::To24Bit(packed, 0xFFFFFF);
            if (!wide) throw StreamFailure();
            // packed now points into wide, which therefore is declared outside this block and
            // lives until the encoding is done.
            packed = wide.get();
        }
        QByteArray jpeg;
        // Qualities above 100 are lowered to 100; zero and below never get here.
        if (ImageKit::EncodeJpeg(packed, std::min(page.jpegQuality, 100), 0, jpeg) != ImageKit::kOk ||
            jpeg.isEmpty())
            throw StreamFailure();
        Put(jpeg);
        return;
    }

    // Rows are converted and compressed one at a time, so memory holds one RGB row and a 4 KB
    // output chunk however large the image is.
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw StreamFailure();
    const int width = dib->biWidth, height = std::abs(dib->biHeight);
    const int32_t stride = ZuDib::RowBytes(dib);
    const RGBQUAD* table = ZuDib::Colors(dib);
    const DWORD colours = dib->biClrUsed ? dib->biClrUsed : (bits <= 8 ? (1u << bits) : 0);
    std::vector<uint8_t> row(size_t(width) * 3);
    uint8_t chunk[4096];
    // An index beyond the table, or an image without one, gives black instead of a read past the
    // table's end: with 16 entries a pixel of 20 comes out black.
    auto colour = [&](unsigned index, uint8_t* rgb) {
        if (index < colours && dib->biClrUsed) {
            rgb[0] = table[index].rgbRed;
            rgb[1] = table[index].rgbGreen;
            rgb[2] = table[index].rgbBlue;
        } else {
            rgb[0] = rgb[1] = rgb[2] = 0;
        }
    };
    bool failed = false;
    for (int y = 0; y < height && !failed; ++y) {
        // Puts the top row first: with height 3 stored bottom-up, y = 0 reads stored row 2. With a
        // negative height the rows already lie in that order.
        const int stored = dib->biHeight > 0 ? height - 1 - y : y;
        const uint8_t* src = page.bits + int64_t(stored) * stride;
        for (int x = 0; x < width; ++x) {
            uint8_t* rgb = &row[size_t(x) * 3];
            switch (bits) {
                case 4:
                    // Two pixels share a byte, the left one in the high half: 0xA3 gives index 10,
                    // then 3.
                    colour((src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F, rgb);
                    break;
                case 8:
                    colour(src[x], rgb);
                    break;
                case 24:
                case 32: {
                    const uint8_t* p = src + size_t(x) * (bits / 8);
                    // DIB pixels lie as blue, green, red, while the PDF expects red first. The
                    // fourth byte of a 32-bit pixel is skipped.
                    rgb[0] = p[2];
                    rgb[1] = p[1];
                    rgb[2] = p[0];
                    break;
                }
                default:
                    rgb[0] = rgb[1] = rgb[2] = 0;
            }
        }
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        // Z_FINISH goes with the last row alone; it ends the zlib stream, after which no more rows
        // could be added.
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        // A full chunk means deflate may hold more output, so it is called again. On the last row
        // the loop runs on until Z_STREAM_END, because the end of the stream may need several
        // chunks.
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR) {
                failed = true;
                break;
            }
            out_->Write(chunk, unsigned(sizeof chunk - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    // Comes before the throw so that zlib's memory is released on failure too.
    deflateEnd(&z);
    if (failed) throw StreamFailure();
}

void GeoPdfWriter::WriteGeospatial(const GeoPdfPage& page, int k)
{
    CoordInfo frame;
    frame.SetRecord(page.frame);
    const bool degrees = frame.IsDegree();
    NewObject();
    Printf("%d 0 obj\r\n", k + 5);
    // The bounds are the whole unit square, so the measure holds for the entire viewport.
    Put("<<\r\n/Type /Measure\r\n/Subtype /GEO\r\n/Bounds [ 0 1 0 0 1 0 1 1 ]\r\n");
    Printf("/GCS %d 0 R\r\n", k + 6);
    Put("/PDU [ /M /SQM /DEG ]\r\n");
    const size_t n = page.points.size();
    const double width = page.dib->biWidth, height = std::abs(page.dib->biHeight);
    // Latitude and longitude of a map position: GIS readers take degrees
    // whatever the frame.
    auto latLon = [&](const _FPOINT& map, double& lat, double& lon) {
        _FPOINT g = map;
        if (!degrees) frame.DataToDeg(map, g);
        lat = g.y;
        lon = g.x;
    };
    // Four or more active control points are written as they are, each giving one ground and one
    // image position in the same order. With fewer, the frame's corners are used.
    if (n >= 4) {
        QByteArray gpts = "/GPTS [", lpts = "/LPTS [";
        const size_t used = n == 4 ? 4 : n;
        for (size_t j = 0; j < used; ++j) {
            double lat = 0, lon = 0;
            latLon(page.points[j].R, lat, lon);
            gpts += Format(" %.12f %.12f", lat, lon);
            // Image positions are fractions of the image size: x = 500 in a width of 2000 gives
            // 0.25.
            lpts += Format(" %.10f %.10f", page.points[j].P.x / width, page.points[j].P.y / height);
        }
        Put(gpts + " ]\r\n");
        Put(lpts + " ]\r\n");
    } else {
        CoordInfo copy;
        copy.SetRecord(page.frame);
        // The corners are written as degrees, so a copy of the frame in map units is converted
        // before its quad is taken.
        if (!degrees) copy.ConvertToDegree();
        _FPOINT quad[4];
        copy.GetQuad(quad);
        QByteArray gpts = "/GPTS [";
        for (const _FPOINT& q : quad) gpts += Format(" %.12f %.12f", q.y, q.x);
        Put(gpts + " ]\r\n");
        // Pairs with the corners above by order: upper left, lower left, lower right, upper right.
        // WriteLgiDict relies on the same order of GetQuad.
        Put("/LPTS [ 0 1 0 0 1 0 1 1  ]\r\n");
    }
    Put(">>\r\nendobj\r\n");

    NewObject();
    Printf("%d 0 obj\r\n", k + 6);
    Put(degrees ? "<<\r\n/Type /GEOGCS\r\n" : "<<\r\n/Type /PROJCS\r\n");
    // Stands in a PDF literal string without escaping, which works because FrameWkt puts out
    // square brackets and no parentheses or backslashes.
    Put("/WKT (" + FrameWkt(page.frame) + ")\r\n");
    Put(">>\r\nendobj\r\n");
}

// Makes one of three texts: a geographic system for degrees, a UTM projection for a local frame,
// or a plane rectangular zone for anything else.
QByteArray GeoPdfWriter::FrameWkt(const CoordInfoRecord& record)
{
    CoordInfo frame;
    frame.SetRecord(record);
    const Geographic& g = GeographicOf(record);
    auto geogcs = [](const Geographic& x, const char* unit, const char* size) {
        return Format(
            "GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],UNIT[\"%s\",%s]]",
            x.gcs, x.datum, x.spheroid, x.a, x.invF, unit, size);
    };
    // The unit's size is in radians: pi / 180 is 0.0174532925199433.
    if (frame.IsDegree()) return geogcs(g, "Degree", "0.0174532925199433");
    if (frame.IsLocal()) {
        const bool jgd = record.JGD == 1 || record.JGD == 2;
        // UTM frames with JGD 1 and 2 are both described on JGD2000; the 2011 names appear in the
        // degree and plane rectangular texts.
        const Geographic& part = jgd ? kJgd2000 : kTokyo;
        FRect extent;
        frame.GetExtent(extent);
        // The middle of the extent decides the hemisphere letter; a centre on the equator counts
        // as N.
        _FPOINT centre((extent.x0 + extent.x1) / 2, (extent.y0 + extent.y1) / 2, 0), deg;
        frame.DataToDeg(centre, deg);
        const int zone = record.UtmZone;
        return Format("PROJCS[\"%s_%d%c\",", jgd ? "JGD_2000_UTM_Zone" : "Tokyo_UTM_Zone", zone,
                      deg.y >= 0 ? 'N' : 'S') +
               geogcs(part, "Degree", "0.0174532925199433") +
               Format(
                   ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],"
                   "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",%d.0],"
                   "PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"%s\",%s]"
                   "]",
                   UtmCentralMeridian(zone), "Meter", "1.0");
    }
    // The central meridian below gets 13 places because an origin in whole minutes may not end in
    // decimals: 137 degrees 10 minutes reads 137.1666666666667.
    _FPOINT origin;
    ZoneOriginDegrees(record.RectKei, origin);
    const char* name = record.JGD == 2   ? "JGD2011_Japan_Zone"
                       : record.JGD == 1 ? "JGD2000_Japan_Zone"
                                         : "Japan_Zone";
    return Format("PROJCS[\"%s_%d\",", name, int(record.RectKei)) +
           geogcs(g, "Degree", "0.0174532925199433") +
           ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",0.0],"
           "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\"," +
           Trimmed(origin.x, 13) + "],PARAMETER[\"Scale_Factor\",0.9999],PARAMETER[\"Latitude_Of_Origin\"," +
           Trimmed(origin.y, 1) + Format("],UNIT[\"%s\",%s]]", "Meter", "1.0");
}

void GeoPdfWriter::WriteLgiDict(const GeoPdfPage& page, int k, double w, double h)
{
    CoordInfo frame;
    frame.SetRecord(page.frame);
    const CoordInfoRecord& r = page.frame;
    double ctm[6] = {};
    // A frame holds separate corner modes for degrees and for map units; the one that fits its
    // current unit decides whether the frame can be turned.
    const bool rotated = frame.IsDegree() ? r.DegCornerMode != 0 : r.RectCornerMode != 0;
    if (rotated) {
        _FPOINT quad[4];
        frame.GetQuad(quad);
        // Page corners in points, y upwards, in the order of GetQuad. Four pairs determine the
        // affine fit from page to map, rotation and skew included.
        const FPointVector pagePoints = {{0, h, 1}, {0, 0, 1}, {w, 0, 1}, {w, h, 1}};
        const FPointVector corners(quad, quad + 4);
        ZuFitResult fit;
        ZuGeom::FitAffine(pagePoints, corners, fit, nullptr, 0);
        const double c[6] = {fit.a, fit.b, fit.c, fit.d, fit.e, fit.f};
        std::copy(c, c + 6, ctm);
    } else {
        FRect extent;
        frame.GetExtent(extent);
        // An upright frame needs just a scale and the lower left corner: 1000 m across 500 points
        // gives 2 m a point, and page point (0, 0) falls on x0, y0.
        const double c[6] = {extent.Width() / w, 0, 0, extent.Height() / h, extent.x0, extent.y0};
        std::copy(c, c + 6, ctm);
    }
    // The frame's own datum: JGD data placed on the Tokyo datum would land
    // hundreds of metres off. JGD2000 and 2011 are WGS 84 to within a metre.
    const char* datum = frame.IsJgd() ? "WGE" : "TOY-A";
    // Run twice, for /Projection and /Display; the two differ for degree frames alone, where the
    // first says GEODETIC and the second GEOGRAPHIC.
    auto projection = [&](bool display) {
        QByteArray lines = " /Type /Projection\r\n";
        if (frame.IsDegree()) {
            lines += display ? " /ProjectionType (GEOGRAPHIC)\r\n" : " /ProjectionType (GEODETIC)\r\n";
            lines += Format(" /Datum (%s)\r\n", datum);
        } else if (frame.IsLocal()) {
            lines += " /ProjectionType (UT)\r\n";
            lines += Format(" /Datum (%s)\r\n", datum);
            lines += Format(" /Units (M)\r\n /Zone (%d)\r\n", int(r.UtmZone));
        } else {
            _FPOINT origin;
            ZoneOriginDegrees(r.RectKei, origin);
            lines += " /ProjectionType (TC)\r\n";
            lines += Format(" /Datum (%s)\r\n", datum);
            lines += " /Units (M)\r\n";
            lines += Format(" /OriginLatitude (%.9f)\r\n /CentralMeridian (%.9f)\r\n", origin.y, origin.x);
            lines += Format(" /FalseNorthing (%.9f)\r\n /FalseEasting (%.9f)\r\n", 0.0, 0.0);
            lines += Format(" /ScaleFactor (%.9f)\r\n", 0.9999);
        }
        return lines;
    };
    NewObject();
    Printf("%d 0 obj\r\n", k + 5);
    Put("<<\r\n/Type /LGIDict\r\n/Version (2.1)\r\n");
    // The matrix entries are written as strings in parentheses, with 12 places so that small
    // degree-per-point scales keep their digits.
    Printf("/CTM [(%.12f) (%.12f) (%.12f) (%.12f) (%.12f) (%.12f) ]\r\n", ctm[0], ctm[1], ctm[2], ctm[3],
           ctm[4], ctm[5]);
    Put("/Projection <<\r\n" + projection(false) + " >>\r\n");
    Put("/Display <<\r\n" + projection(true) + " >>\r\n");
    Put(">>\r\nendobj\r\n");
}

// ---- the image save's service ----

std::unique_ptr<QemImage> GeoPdfImageService::ReadPage(const QString& path)
{
    return GeoPdfReader(path, 0, 0);
}

int GeoPdfImageService::Georef(const QString& path, _FPOINT corners[4], int* zone)
{
    return GeoPdfGeoref(path, corners, zone) ? 1 : 0;
}

int GeoPdfImageService::DocInfo(const QString& path, QString fields[6])
{
    PdfDocInfo info;
    // On failure the caller's fields stay as they were.
    if (!info.Read(path, PdfDocInfo::kInfoDictionary | PdfDocInfo::kXmp)) return 0;
    // The positions are fixed: title, author, creator, producer, company, rights.
    fields[0] = info.GetTitle();
    fields[1] = info.GetAuthor();
    fields[2] = info.GetCreator();
    fields[3] = info.GetProducer();
    fields[4] = info.GetCompany();
    fields[5] = info.GetRights();
    return 1;
}

int GeoPdfImageService::Write(const QString& path, const QemImage& image)
{
    const BITMAPINFOHEADER* dib = image.GetDib();
    if (!dib) return 0;
    GeoPdfWriter writer;
    writer.SetTitle(image.GetTitle());
    std::vector<_BPOS> points;
    // The cast is there to call the item getters; the image is read and not changed.
    QemImage& source = const_cast<QemImage&>(image);
    for (int i = 0; i < source.GetItemCount(); ++i)
        if (const QemImageControlPoint* p = source.GetControlPoint(i); p && p->status) points.push_back(*p);
    const QemKeyPairArray& keys = image.GetKeyPairs();
    auto key = [&](const char* name) {
        const QString k = QString::fromLatin1(name);
        return FindKeyPairValue(&k, keys);
    };
    writer.SetAuthor(key("Author"));
    writer.SetCreator(key("Creator"));
    writer.SetRights(key("CopyRight"));
    // Any compression other than JPEG passes 0, which selects deflate, or Group 4 for a 1-bit
    // image.
    const int quality = image.Compress == QemImage::kCompressJpeg ? image.GetJpegQuality() : 0;
    const uint32_t transparency =
        image.GetTransparent() ? (GeoPdfWriter::kTransparent | (image.GetTransparentColor() & 0xFFFFFF)) : 0;
    CoordInfoRecord frame;
    image.GetRecord(frame);
    // Null bits make the writer take the pixels behind the image's own header. The image outlives
    // the writer here, so the borrowed pointers hold. If the image is refused, for instance for a
    // resolution of 0, there is no page and WriteFile returns 0.
    writer.AddImage(dib, nullptr, image.GetDpi(), &frame, image.GetTitle(), transparency, quality, points);
    return writer.WriteFile(path);
}
