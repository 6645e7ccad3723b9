/*
 * Reads the EXIF directories of a JPEG or TIFF file held in memory, and splices a newly built EXIF
 * segment into an existing JPEG. Both readers run the same parse, which cuts the TIFF structure
 * into block_, sets the byte order and collects raw findings in Parsed; each reader then applies
 * its own rules for flags, signs and position. On the way out, the key pairs of an image are
 * parsed again and laid out as little-endian directories. Their sizes must be known before the
 * pointers between them can be written.
 */
#include "engine/raster/qem_image_exif.h"

#include <cmath>
#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "engine/base/qem_routines.h"
#include "engine/raster/qem_image.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_str_number.h"

namespace {

// A directory with more entries is refused whole by ReadIfd, not cut to the first hundred.
constexpr int kMaxEntries = 100;

// A network address (http, https, ftp): never fetched for a raster file.
bool IsAddress(const QString& path)
{
    const int scheme = ZuPath::UrlScheme(path);
    return scheme == 2 || scheme == 3;
}

// The TIFF structure inside the bytes of a JPEG or TIFF file: the JPEG's
// "Exif" APP1 segment, or the whole TIFF file. Empty when there is none.
QByteArray FindTiffBlock(const QByteArray& file)
{
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    const qsizetype n = file.size();
    // The 42 must stand in the byte order the first two letters announce. Eight bytes is the size
    // of a TIFF header: order mark, 42, position of the first directory.
    if (n >= 8 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                   (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42)))
        return file;
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return {};
    // From here pos stands on the 0xFF of a marker; each pass steps over one whole segment.
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return {};
        const uint8_t marker = d[pos + 1];
        // A marker may be preceded by any number of 0xFF fill bytes, so move one byte and look
        // again.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // Coded picture data follows the start of scan and has no lengths to step by, so the
        // search ends here, as it does at the end-of-image marker.
        if (marker == 0xDA || marker == 0xD9) return {};
        // Big-endian, and it counts its own two bytes but not the marker: 00 10 means 16, so the
        // next marker is 18 bytes on. A value below 2 could not even cover the length field.
        const qsizetype length = qsizetype(d[pos + 2]) << 8 | d[pos + 3];
        if (length < 2 || pos + 2 + length > n) return {};
        // Eight is the length field plus the six signature bytes, which keeps the comparison
        // inside the segment. The TIFF part starts 10 bytes after the marker's 0xFF; a length of
        // 100 leaves 92 bytes of it.
        if (marker == 0xE1 && length >= 8 && std::memcmp(d + pos + 4, "Exif\0\0", 6) == 0)
            return file.mid(pos + 10, length - 8);
        pos += 2 + length;
    }
    return {};
}

QString Text16(const char16_t* text) { return QString::fromUtf16(text); }

// Copies at most capacity - 1 UTF-16 units and terminates the result, so a 32-unit field holds 31.
// An empty text gives just the terminator; units behind it keep their old content.
void PutText(char16_t* out, int capacity, const QString& text)
{
    const qsizetype n = std::min<qsizetype>(text.size(), capacity - 1);
    std::memcpy(out, text.utf16(), size_t(n) * 2);
    out[n] = 0;
}

}  // namespace

// Everything the walk over the directories found, before either reader's
// rules turn it into the record.
struct ExifTagRecord::Parsed {
    bool gpsIfd = false;  // the GPS directory was read
    bool gpsEntries = false;
    int orientation = 0;
    QByteArray copyright, dateOriginal, dateDigitized, datum;
    // 0 when the file names no hemisphere; the readers then leave the sign as it is.
    char latRef = 0, lonRef = 0;
    int altRef = 0;
    // These tell a stored value of 0 from a missing one, so a reader changes only the fields the
    // file really gave.
    bool hasLat = false, hasLon = false, hasAlt = false, hasTime = false, hasDirection = false;
    double lat = 0, lon = 0, alt = 0, direction = 0;
    uint32_t time[3] = {};
    uint8_t version[4] = {};
};

// The bytes 01 12 give 0x0112 with motorola set and 0x1201 without. The caller must have checked
// that both bytes lie inside the block.
uint16_t ExifTagRecord::Get16(const uint8_t* p) const
{
    return motorola ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

// Each byte is widened before the shift; as a plain int the top byte would be shifted into the
// sign bit.
uint32_t ExifTagRecord::Get32(const uint8_t* p) const
{
    return motorola ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                    : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Works on block_ and motorola, so Parse must have set both; the file argument is not used. When
// it returns false, `out` is empty.
bool ExifTagRecord::ReadIfd(CFile*, uint32_t position, std::vector<__TAGINFO>& out)
{
    out.clear();
    const auto* d = reinterpret_cast<const uint8_t*>(block_.constData());
    const uint64_t size = uint64_t(block_.size());
    // Added in 64 bits, because a position near 0xFFFFFFFF would wrap round in 32 bits and pass
    // the check.
    if (uint64_t(position) + 2 > size) return false;
    const int count = Get16(d + position);
    if (count < 1 || count > kMaxEntries) return false;
    // Three entries need 2 + 36 = 38 bytes. The offset of a following directory is not asked for,
    // since it is never read.
    if (uint64_t(position) + 2 + 12ull * uint64_t(count) > size) return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = d + position + 2 + 12 * i;
        out.push_back(__TAGINFO{Get16(e), Get16(e + 2), Get32(e + 4), Get32(e + 8)});
    }
    return true;
}

// Gives 1 when IFD0 could be read and the GPS directory, if IFD0 points to one, could be read too.
// On 0, `p` may be partly filled and must not be used.
int ExifTagRecord::Parse(CFile* file, Parsed& p)
{
    block_.clear();
    if (!file) return 0;
    const uint64_t length = file->GetLength();
    // Keeps the length within what the cast to unsigned for Read can hold.
    if (length > uint64_t(INT32_MAX)) return 0;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    file->SeekToBegin();
    if (file->Read(bytes.data(), unsigned(length)) != unsigned(length)) return 0;
    block_ = FindTiffBlock(bytes);
    const auto* d = reinterpret_cast<const uint8_t*>(block_.constData());
    const uint64_t size = uint64_t(block_.size());
    // Also catches the empty block of a file without EXIF data, before any byte of it is looked
    // at.
    if (size < 8) return 0;
    // FindTiffBlock checks this mark for a TIFF file only; a block cut from a JPEG is tested here
    // for the first time.
    if (d[0] == 'I' && d[1] == 'I')
        motorola = 0;
    else if (d[0] == 'M' && d[1] == 'M')
        motorola = 1;
    else
        return 0;

    // The bytes of an entry's value: inline when they fit four bytes, else
    // at its offset; empty when they reach past the block.
    auto bytesOf = [&](const __TAGINFO& e, uint32_t unit, uint32_t maxCount) -> QByteArray {
        // The cap limits how much is fetched, so an entry claiming a huge count still gives its
        // leading bytes.
        const uint32_t count = std::min(e.count, maxCount);
        const uint64_t total = uint64_t(count) * unit;
        // Where the value lies depends on the full count, not the capped one: eight bytes of which
        // four are wanted are still stored at an offset.
        if (uint64_t(e.count) * unit <= 4) {
            uint8_t raw[4];
            // ReadIfd turned the four bytes into a number; taking it apart in the same order
            // restores them as in the file. A big-endian "N" is 0x4E000000, and the shift by 24
            // gives 4E first.
            for (int i = 0; i < 4; ++i)
                raw[i] = motorola ? uint8_t(e.value >> (24 - 8 * i)) : uint8_t(e.value >> (8 * i));
            return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(total));
        }
        if (uint64_t(e.value) + total > size) return {};
        return block_.mid(qsizetype(e.value), qsizetype(total));
    };
    auto text = [&](const __TAGINFO& e) {
        // 31 bytes, as the datum and time fields of the record hold 32 units with their
        // terminator. Whatever follows the first NUL is dropped.
        QByteArray t = bytesOf(e, 1, 31);
        const qsizetype nul = t.indexOf('\0');
        if (nul >= 0) t.truncate(nul);
        return t;
    };
    // n rationals; false when one lies outside the block or has a zero
    // denominator (its value would mean nothing).
    auto rationals = [&](const __TAGINFO& e, int n, double* out, uint32_t* numerators) {
        // Types 5 and 10 are TIFF's unsigned and signed rationals.
        if (e.type != 5 && e.type != 10) return false;
        // A rational takes 8 bytes and never fits inline, so e.value is an offset here; three of
        // them need 24 bytes behind it. The loop reads without further checks and relies on this
        // line.
        if (e.count < uint32_t(n) || uint64_t(e.value) + 8ull * uint64_t(n) > size) return false;
        bool whole = true;
        for (int i = 0; i < n; ++i) {
            const uint32_t num = Get32(d + e.value + 8 * i), den = Get32(d + e.value + 8 * i + 4);
            if (numerators) numerators[i] = num;
            // The loop goes on after a zero denominator, so the remaining numerators are still
            // filled in for a caller that wants those.
            if (den == 0) whole = false;
            if (out) out[i] = den ? double(num) / double(den) : 0;
        }
        return whole;
    };

    std::vector<__TAGINFO> ifd0, exif, gps;
    // Bytes 4 to 7 of the header hold the position of IFD0; without that directory there is
    // nothing to read.
    if (!ReadIfd(file, Get32(d + 4), ifd0)) return 0;
    for (const __TAGINFO& e : ifd0) {
        if (e.tag == 0x0112 && e.type == 3)
            p.orientation = Get16(reinterpret_cast<const uint8_t*>(bytesOf(e, 2, 1).constData()));
        if (e.tag == 0x8298) {
            QByteArray t = bytesOf(e, 1, 4096);
            const qsizetype nul = t.indexOf('\0');
            if (nul >= 0) t.truncate(nul);
            p.copyright = t;
        }
        // An unreadable Exif directory costs only the two dates; the walk continues. It is read
        // into its own vector because ifd0 is being iterated.
        if (e.tag == 0x8769 && ReadIfd(file, e.value, exif)) {
            for (const __TAGINFO& x : exif) {
                if (x.tag == 0x9003) p.dateOriginal = text(x);
                if (x.tag == 0x9004) p.dateDigitized = text(x);
            }
        }
        if (e.tag == 0x8825) {
            // Unlike the Exif directory, a broken GPS directory fails the whole parse, and the
            // tags found so far are not used.
            if (!ReadIfd(file, e.value, gps)) return 0;
            p.gpsIfd = true;
            // TIFF sorts entries by tag number, and the others looked for here all have lower
            // ones.
            break;
        }
    }
    p.gpsEntries = !gps.empty();
    for (const __TAGINFO& e : gps) {
        double v[3] = {};
        uint32_t num[3] = {};
        switch (e.tag) {
            case 0x0000: {
                const QByteArray b = bytesOf(e, 1, 4);
                for (qsizetype i = 0; i < b.size() && i < 4; ++i) p.version[i] = uint8_t(b[i]);
                break;
            }
            case 0x0001:
                // The appended NUL gives at(0) a character to return even when the text is empty;
                // the reference is then 0.
                p.latRef = text(e).append('\0').at(0);
                break;
            case 0x0003:
                p.lonRef = text(e).append('\0').at(0);
                break;
            case 0x0005:
                p.altRef = uint8_t(bytesOf(e, 1, 1).append('\0').at(0));
                break;
            case 0x0002:
                // Degrees, minutes and seconds are three rationals: 35, 30, 0 gives 35 + 30/60 =
                // 35.5. The value is a magnitude; the reader adds the sign from the reference,
                // which may come in any order relative to it.
                if ((p.hasLat = rationals(e, 3, v, nullptr))) p.lat = v[0] + v[1] / 60 + v[2] / 3600;
                break;
            case 0x0004:
                if ((p.hasLon = rationals(e, 3, v, nullptr))) p.lon = v[0] + v[1] / 60 + v[2] / 3600;
                break;
            case 0x0006:
                if ((p.hasAlt = rationals(e, 1, v, nullptr))) p.alt = v[0];
                break;
            case 0x0007:
                // Only the numerators are kept, so 7/1 gives 7. They stay 0 when the entry is
                // refused before its rationals are read.
                rationals(e, 3, nullptr, num);
                p.hasTime = true;
                std::copy(num, num + 3, p.time);
                break;
            case 0x0011:
                if ((p.hasDirection = rationals(e, 1, v, nullptr))) p.direction = v[0];
                break;
            case 0x0012:
                p.datum = text(e);
                break;
            default:
                break;
        }
    }
    return 1;
}

// Clears the record before it reads, so after a failure no value of an earlier file remains.
// ParseJpegExif does not do this.
int ExifTagRecord::GdipImageTags(const QString& path)
{
    *static_cast<ExifTagBlock*>(this) = ExifTagBlock();
    // These two lie outside ExifTagBlock, so resetting that part does not touch them.
    hasPosition = 0;
    copyright.clear();
    std::unique_ptr<CFile> file = IsAddress(path) ? nullptr : ZuFile::LoadToMemory(path);
    Parsed p;
    if (!file || !Parse(file.get(), p)) return 0;
    // Each coordinate is taken on its own, so a file with a latitude alone leaves it in the
    // record, but without kGps and hasPosition.
    if (p.hasLat) latitude = p.lat;
    if (p.hasLon) longitude = p.lon;
    if (p.hasAlt) altitude = p.alt;
    if (p.hasTime)
        gpsHour = uint8_t(p.time[0]), gpsMinute = uint8_t(p.time[1]), gpsSecond = uint8_t(p.time[2]);
    if (p.hasDirection) {
        direction = p.direction;
        flags |= kDirection;
    }
    std::copy(p.version, p.version + 4, gpsVersion);
    PutText(datum, 32, ZuStr::AnsiToCString(p.datum.constData()));
    // The time the picture was taken, else the time it was stored.
    const QByteArray& date = !p.dateOriginal.isEmpty() ? p.dateOriginal : p.dateDigitized;
    if (!date.isEmpty()) {
        PutText(dateTime, 32, ZuStr::AnsiToCString(date.constData()));
        flags |= kDateTime;
    }
    orientation = int16_t(p.orientation);
    if (!p.copyright.isEmpty()) copyright = MultiByteToWString(p.copyright.constData(), -1);
    if (p.hasLat && p.hasLon) {
        hasPosition = 1;
        flags |= kGps;
    }
    // Signs come last, once the magnitudes are in place: 35.5 with "S" becomes -35.5.
    if (p.latRef == 'S') latitude = -latitude;
    if (p.lonRef == 'W') longitude = -longitude;
    if (p.altRef == 1) altitude = -altitude;
    // Orientation 3 means the picture is stored turned by a half, so the direction turns with it:
    // 350 becomes 530 and, modulo 360, 170.
    if (orientation == 3 && (flags & kDirection)) direction = std::fmod(direction + 180, 360);
    // A capture time alone gives 0 although it is in the record with its flag set, so look at
    // flags before discarding a record.
    return hasPosition || !copyright.isEmpty() ? 1 : 0;
}

int ExifTagRecord::ReadJpegExifFile(const QString& path)
{
    // Local files only: a path kept in a project never starts a download.
    if (IsAddress(path)) return 0;
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) return 0;
    return ParseJpegExif(file.get());
}

int ExifTagRecord::ParseJpegExif(CFile* file)
{
    Parsed p;
    if (!Parse(file, p)) return 0;
    if (!p.dateOriginal.isEmpty()) {
        PutText(dateTime, 32, ZuStr::AnsiToCString(p.dateOriginal.constData()));
        flags |= kDateTime;
    }
    // Without GPS entries a capture time is enough for 1. With them the position alone decides, so
    // a dated picture with only a latitude gives 0.
    if (!p.gpsEntries) return flags != 0 ? 1 : 0;
    // Here the flag means that GPS entries exist; GdipImageTags sets it only when both coordinates
    // were read.
    flags |= kGps;
    if (p.hasLat) latitude = p.lat;
    if (p.hasLon) longitude = p.lon;
    if (p.hasAlt) altitude = p.alt;
    if (p.hasTime)
        gpsHour = uint8_t(p.time[0]), gpsMinute = uint8_t(p.time[1]), gpsSecond = uint8_t(p.time[2]);
    // Sets no kDirection flag, so for a record of this reader the direction has to be tied to
    // another bit, such as kGps, in SetExifKeyPairs.
    if (p.hasDirection) direction = p.direction;
    std::copy(p.version, p.version + 4, gpsVersion);
    PutText(datum, 32, ZuStr::AnsiToCString(p.datum.constData()));
    hasPosition = p.hasLat && p.hasLon ? 1 : 0;
    if (p.latRef == 'S') latitude = -latitude;
    if (p.lonRef == 'W') longitude = -longitude;
    // Any reference other than 0 counts as below sea level here, while GdipImageTags accepts only
    // 1.
    if (p.altRef != 0) altitude = -altitude;
    return hasPosition;
}

int ExifTagRecord::CopyOut(ExifTagBlock* out) const
{
    if (out) *out = *this;
    return hasPosition;
}

int ReadImageExif(const QString& path, ExifTagBlock* out, int keepWithoutPosition)
{
    ExifTagRecord record;
    record.GdipImageTags(path);
    const int position = record.CopyOut(out);
    if (position) return 1;
    return keepWithoutPosition ? 2 : 0;
}

// Sets only the pairs the record has something for and removes none, so older pairs on the image
// can remain.
void SetExifKeyPairs(QemImage* image, const ExifTagRecord& r, int directionFlag, bool withCopyright)
{
    if (!image) return;
    if (r.flags & ExifTagBlock::kDateTime)
        image->SetKeyPair(QStringLiteral("MeasureDateTime"), Text16(r.dateTime));
    if (r.flags & ExifTagBlock::kGps) {
        // Longitude goes first, giving texts like "E139:45:00.00 N35:30:00.00"; WriteImageExif
        // reads them back in the same order.
        image->SetKeyPair(QStringLiteral("GPS-POS"),
                          QString::fromUtf16(ZuStr::FormatLatLon(r.longitude, r.latitude, 2)));
        image->SetKeyPair(QStringLiteral("GPS-ALTITUDE"), ZuStr::FormatDouble(r.altitude, 2));
        image->SetKeyPair(QStringLiteral("GPS-MAPDATUM"), Text16(r.datum));
        image->SetKeyPair(QStringLiteral("GPS-UTC"),
                          QString::asprintf("%02d:%02d:%02d", r.gpsHour, r.gpsMinute, r.gpsSecond));
    }
    // A directionFlag of 0 never matches and so leaves the direction out.
    if (r.flags & directionFlag)
        image->SetKeyPair(QStringLiteral("GPS-IMAGEDIRECTION"), ZuStr::FormatDouble(r.direction, 1));
    if (withCopyright && !r.copyright.isEmpty()) image->SetKeyPair(QStringLiteral("CopyRight"), r.copyright);
}

int UndoExifOrientation(QemImage* image, int orientation)
{
    // Turn kinds of QemImage::Rotate: 0 clockwise, 1 counter-clockwise,
    // 2 half turn, 3 upside down, 4 mirror left-right.
    static const int kFirst[9] = {-1, -1, 4, 2, 3, 0, 0, 1, 1};
    // Orientation 1 is already upright. The range check also keeps the index inside the table,
    // whose -1 entries are never used.
    if (!image || !image->GetDib() || orientation < 2 || orientation > 8) return 0;
    std::unique_ptr<QemImage> turned = image->Rotate(kFirst[orientation]);
    // 5 and 7 are mirrored as well as turned. For 5, a clockwise turn followed by a left-right
    // mirror swaps rows and columns, which is the exchange that undoes it.
    if (turned && (orientation == 5 || orientation == 7)) turned = turned->Rotate(4);
    if (!turned || !turned->GetDib()) return 0;
    // Only the DIB changes hands; the caller's image object stays the same one. A failed turn has
    // returned before this, with the image untouched.
    image->ReplaceDib(turned->ReplaceDib(nullptr));
    return 1;
}

// ---------------------------------------------------------------- writing

namespace {

// An EXIF block (little-endian TIFF structure) built directory by
// directory: entries first, their longer values behind them.
class ExifBuilder {
public:
    // The data must hold exactly `count` values of `type`, as nothing checks it: three rationals
    // are 24 bytes.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        QByteArray data;  // the value bytes
    };

    // Entries are written in the order they are added, and TIFF wants them in ascending tag order,
    // so callers must add them that way.
    static void Add(std::vector<Entry>& ifd, uint16_t tag, uint16_t type, uint32_t count, QByteArray data)
    {
        ifd.push_back(Entry{tag, type, count, std::move(data)});
    }
    static QByteArray Rationals(std::initializer_list<std::pair<uint32_t, uint32_t>> values)
    {
        QByteArray out;
        for (const auto& [n, d] : values) out += U32(n) + U32(d);
        return out;
    }
    static QByteArray U16(uint32_t v)
    {
        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        return QByteArray(b, 2);
    }
    static QByteArray U32(uint32_t v)
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char((v >> 24) & 0xFF)};
        return QByteArray(b, 4);
    }
    // Must agree byte for byte with what Write produces, since the writer computes directory
    // positions from it. Two entries, one of them with 24 bytes of data, make 2 + 24 + 4 + 24 =
    // 54. Values of odd length count one byte more for padding.
    static uint32_t Size(const std::vector<Entry>& ifd)
    {
        uint32_t n = 2 + 12 * uint32_t(ifd.size()) + 4;
        for (const Entry& e : ifd)
            if (e.data.size() > 4) n += uint32_t(e.data.size() + (e.data.size() & 1));
        return n;
    }
    // The directory placed at `offset` of the block.
    static QByteArray Write(const std::vector<Entry>& ifd, uint32_t offset)
    {
        QByteArray head = U16(uint32_t(ifd.size())), tail;
        // Where the first long value will lie: with two entries at offset 8 that is 8 + 2 + 24 + 4
        // = 38.
        uint32_t at = offset + 2 + 12 * uint32_t(ifd.size()) + 4;
        for (const Entry& e : ifd) {
            head += U16(e.tag) + U16(e.type) + U32(e.count);
            // A value of up to four bytes sits in the entry itself, at the front of the field with
            // zeros behind it.
            if (e.data.size() <= 4) {
                head += e.data + QByteArray(4 - e.data.size(), '\0');
            } else {
                head += U32(at + uint32_t(tail.size()));
                tail += e.data;
                // Keeps the next value at an even offset, as TIFF requires.
                if (e.data.size() & 1) tail += '\0';
            }
        }
        // The zero says that no further directory follows this one.
        return head + U32(0) + tail;
    }
};

// TIFF counts the terminator, so "N" is an entry of count 2.
QByteArray Ascii(const QByteArray& text) { return text + '\0'; }

// A non-negative angle as whole degrees, whole minutes and seconds to two
// decimals, the way the d:mm:ss.ss text gives them.
QByteArray DmsRationals(double degrees)
{
    const QString text = ZuStr::FormatDmsString(std::fabs(degrees), 2);
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[:;,/ ]")), Qt::SkipEmptyParts);
    const uint32_t d = parts.size() > 0 ? uint32_t(parts[0].toDouble()) : 0;
    const uint32_t m = parts.size() > 1 ? uint32_t(parts[1].toDouble()) : 0;
    const double s = parts.size() > 2 ? parts[2].toDouble() : 0;
    // Seconds are stored in hundredths: 12.34 becomes 1234/100. Rounding is needed because the
    // product may fall just short of the whole number.
    return ExifBuilder::Rationals({{d, 1}, {m, 1}, {uint32_t(std::llround(s * 100)), 100}});
}

}  // namespace

// Builds the complete new file in memory first; every check that can fail on the content returns
// before the save begins, leaving the file as it was.
int GdipJpegTagWriter(const QString& path, const _FPOINT* position, double direction, const QString& gpsTime,
                      const QString& date, const QString& copyright, const QString& datum)
{
    QFile in(QFile::decodeName(ZuNativeName(path)));
    if (!in.open(QIODevice::ReadOnly)) return 0;
    const QByteArray jpeg = in.readAll();
    in.close();
    const auto* d = reinterpret_cast<const uint8_t*>(jpeg.constData());
    if (jpeg.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return 0;

    using E = ExifBuilder;
    std::vector<E::Entry> ifd0, exif, gps;
    // Direction, GPS time and datum are written only together with a position.
    if (position) {
        const double lat = position->y, lon = position->x, alt = position->z;
        // Version 2.2.0.0: readers take the GPS tags of no older version.
        E::Add(gps, 0x0000, 1, 4, QByteArray("\2\2\0\0", 4));
        E::Add(gps, 0x0001, 2, 2, Ascii(lat >= 0 ? "N" : "S"));
        E::Add(gps, 0x0002, 5, 3, DmsRationals(lat));
        E::Add(gps, 0x0003, 2, 2, Ascii(lon >= 0 ? "E" : "W"));
        E::Add(gps, 0x0004, 5, 3, DmsRationals(lon));
        // The length is given explicitly because "\0" taken as a C string would be empty.
        E::Add(gps, 0x0005, 1, 1, QByteArray(alt < 0 ? "\1" : "\0", 1));
        // Thousandths, cut and not rounded: -3.25 gives 3250/1000, with the sign held by the
        // reference above.
        E::Add(gps, 0x0006, 5, 1, E::Rationals({{uint32_t(std::trunc(std::fabs(alt) * 1000)), 1000}}));
        const QStringList t =
            gpsTime.split(QRegularExpression(QStringLiteral("[:;,/ ]")), Qt::SkipEmptyParts);
        // A time that does not split into exactly three parts is left out.
        if (t.size() == 3)
            E::Add(gps, 0x0007, 5, 3,
                   E::Rationals({{t[0].toUInt(), 1}, {t[1].toUInt(), 1}, {t[2].toUInt(), 1}}));
        // 0 stands for no direction, which is also what WriteImageExif passes when the key pair is
        // missing.
        if (direction != 0)
            E::Add(gps, 0x0011, 5, 1, E::Rationals({{uint32_t(std::llround(direction * 100)), 100}}));
        const QByteArray datumText =
            ZuStr::WideToAnsi(datum.isEmpty() ? QStringLiteral("WGS-84") : datum).left(31);
        E::Add(gps, 0x0012, 2, uint32_t(datumText.size() + 1), Ascii(datumText));
    }
    if (!date.isEmpty()) {
        const QByteArray a = ZuStr::WideToAnsi(date).left(255);
        E::Add(exif, 0x9003, 2, uint32_t(a.size() + 1), Ascii(a));
    }
    if (!copyright.isEmpty()) {
        const QByteArray u = copyright.toUtf8().left(255);
        E::Add(ifd0, 0x8298, 2, uint32_t(u.size() + 1), Ascii(u));
    }
    // Pointers need the sizes of the directories behind IFD0.
    const uint32_t ifd0Size = E::Size(ifd0) + (exif.empty() ? 0 : 12) + (gps.empty() ? 0 : 12);
    uint32_t at = 8 + ifd0Size;
    const uint32_t exifAt = at;
    if (!exif.empty()) at += E::Size(exif);
    const uint32_t gpsAt = at;
    if (!exif.empty()) E::Add(ifd0, 0x8769, 4, 1, E::U32(exifAt));
    if (!gps.empty()) E::Add(ifd0, 0x8825, 4, 1, E::U32(gpsAt));
    // The "*" is the 42 of the TIFF header. The directories must be appended in the order their
    // positions were computed: IFD0, Exif, GPS.
    QByteArray tiff = QByteArray("II*\0", 4) + E::U32(8) + E::Write(ifd0, 8);
    if (!exif.empty()) tiff += E::Write(exif, exifAt);
    if (!gps.empty()) tiff += E::Write(gps, gpsAt);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length has 16 bits and includes itself, so the body can have at most 65533
    // bytes.
    if (body.size() + 2 > 0xFFFF) return 0;
    const QByteArray segment =
        QByteArray("\xFF\xE1", 2) + char((body.size() + 2) >> 8) + char((body.size() + 2) & 0xFF) + body;

    // The segment goes behind SOI and a JFIF APP0; an older "Exif" APP1 is
    // dropped. The coded picture is copied as it is.
    QByteArray out = jpeg.left(2);
    qsizetype pos = 2;
    bool placed = false;
    // Stops at the start of scan or at the first byte that is no marker; everything from there on
    // is copied after the loop.
    while (pos + 4 <= jpeg.size() && d[pos] == 0xFF && d[pos + 1] != 0xDA) {
        const uint8_t marker = d[pos + 1];
        const qsizetype length = qsizetype(d[pos + 2]) << 8 | d[pos + 3];
        if (length < 2 || pos + 2 + length > jpeg.size()) return 0;
        const bool jfif = marker == 0xE0 && length >= 7 && std::memcmp(d + pos + 4, "JFIF", 4) == 0;
        const bool oldExif = marker == 0xE1 && length >= 8 && std::memcmp(d + pos + 4, "Exif\0\0", 6) == 0;
        // The first segment that is not JFIF marks the place, whether or not that segment is
        // itself kept.
        if (!jfif && !placed) {
            out += segment;
            placed = true;
        }
        // Nothing is merged from the old segment: tags not passed to this function, such as the
        // orientation, are gone afterwards.
        if (!oldExif) out += jpeg.mid(pos, 2 + length);
        pos += 2 + length;
    }
    // Reached without a place when the loop met nothing but JFIF segments.
    if (!placed) out += segment;
    out += jpeg.mid(pos);

    FileSystem::SafeSave save;
    if (!save.Begin(QFile::decodeName(ZuNativeName(path))) || !save.Write(out) || !save.Commit()) return 0;
    return 1;
}

int WriteImageExif(const QemImage& image, const QString& path)
{
    const QString pos = image.GetKeyPair(QStringLiteral("GPS-POS"));
    const QString date = image.GetKeyPair(QStringLiteral("MeasureDateTime"));
    const QString copyright = image.GetKeyPair(QStringLiteral("CopyRight"));
    // Altitude, direction, time or datum alone do not cause a write.
    if (pos.isEmpty() && date.isEmpty() && copyright.isEmpty()) return 0;
    _FPOINT p;
    if (!pos.isEmpty()) {
        // x takes the longitude and y the latitude, so "W139:45:00 S35:30:00" gives -139.75 and
        // -35.5.
        ZuStr::ParseLatLon(pos, &p.x, &p.y);
        p.z = image.GetKeyPair(QStringLiteral("GPS-ALTITUDE")).toDouble();
    }
    const double direction = image.GetKeyPair(QStringLiteral("GPS-IMAGEDIRECTION")).toDouble();
    return GdipJpegTagWriter(path, pos.isEmpty() ? nullptr : &p, direction,
                             image.GetKeyPair(QStringLiteral("GPS-UTC")), date, copyright,
                             image.GetKeyPair(QStringLiteral("GPS-MAPDATUM")));
}
