/*
 * Reads the yearly tide, stream, sun and moon tables and the station lists that name their
 * stations. A table request builds a path from data folder, year, table folder and station name,
 * loads the file and cuts it into fixed-size records, one per day; it gives 1 with a full year or
 * 0 with an empty vector. The packed integers stay as they are in the records until the Decode
 * functions take them apart. Station lists are text, parsed line by line, and lines that give no
 * usable station are dropped.
 */
#include "app/nav/tide_tables.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cmath>
#include <memory>

#include "engine/base/qem_record.h"
#include "platform/core/code_page.h"
#include "platform/core/crt_parse.h"
#include "platform/core/win_path.h"
#include "util/core/zu_file.h"
#include "util/core/zu_text_reader.h"

namespace {

// Byte offsets in the file, not in the C++ struct. Four events of 4 bytes fill 8 to 23, and 29
// hourly heights fill 24 to 139, which gives the record size of 140.
constexpr QemField kTideDayFields[] = {
    QemF<&TideDayRecord::dayKey>("DayKey", 0),
    QemF<&TideDayRecord::tideName>("TideName", 4),
    QemF<&TideDayRecord::events>("Events", 8),
    QemF<&TideDayRecord::hourly>("Hourly", 24),
};
constexpr QemLayout<TideDayRecord> kTideDay{"TideDayRecord", 140, kTideDayFields};

// Has no events, so the 29 hourly values start at 8 and the record ends at 8 + 116 = 124.
constexpr QemField kStreamDayFields[] = {
    QemF<&StreamDayRecord::dayKey>("DayKey", 0),
    QemF<&StreamDayRecord::tideName>("TideName", 4),
    QemF<&StreamDayRecord::hourly>("Hourly", 8),
};
constexpr QemLayout<StreamDayRecord> kStreamDay{"StreamDayRecord", 124, kStreamDayFields};

// Rise and set share one integer, rise * 10000 + set, so a day takes only 8 bytes.
constexpr QemField kSunDayFields[] = {
    QemF<&SunDayRecord::dayKey>("DayKey", 0),
    QemF<&SunDayRecord::riseSet>("RiseSet", 4),
};
constexpr QemLayout<SunDayRecord> kSunDay{"SunDayRecord", 8, kSunDayFields};

// Like the sun's record with the age added behind it; 12 bytes a day.
constexpr QemField kMoonDayFields[] = {
    QemF<&MoonDayRecord::dayKey>("DayKey", 0),
    QemF<&MoonDayRecord::riseSet>("RiseSet", 4),
    QemF<&MoonDayRecord::age>("Age", 8),
};
constexpr QemLayout<MoonDayRecord> kMoonDay{"MoonDayRecord", 12, kMoonDayFields};

// The days of a leap year, which bounds both the bytes loaded and the records decoded.
constexpr int kMaxDays = 366;

// A table is 365 or 366 whole records; a trailing partial record is
// ignored, and bytes beyond 366 records are not read.
template <class R>
int ReadTable(const QemLayout<R>& layout, const QByteArray& bytes, std::vector<R>& out)
{
    out.clear();
    // Cuts the input to 366 records first, so that a longer file still counts as a full year
    // instead of failing the check on the count.
    const int64_t usable = std::min<int64_t>(bytes.size(), int64_t{kMaxDays} * layout.size);
    const int64_t count = usable / layout.size;
    // Anything shorter than 365 whole records is refused with out left empty. For 140-byte
    // records, 51100 bytes give 365 and 51099 give 364, hence 0.
    if (count != 365 && count != 366) return 0;
    out.resize(static_cast<size_t>(count));
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (int64_t i = 0; i < count; ++i) QemRead(layout, data + i * layout.size, layout.size, out[i]);
    return 1;
}

// An empty path, a missing file and an unreadable one all give empty bytes, which ReadTable then
// turns into 0 records. Callers cannot tell these cases apart.
QByteArray LoadLocal(const QString& path)
{
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Never more than a whole table of the largest record is needed.
    return file.read(int64_t{kMaxDays} * 140);
}

template <class R>
int ReadTableFile(const QemLayout<R>& layout, const QString& table, const QString& station, int year,
                  std::vector<R>& out, const QString& dataFolder)
{
    // A station name that is refused yields an empty path here and ends as an ordinary missing
    // table.
    out.clear();
    const QString path = TideTablePath(dataFolder, year, table, station);
    return ReadTable(layout, LoadLocal(path), out);
}

// The length is given explicitly because the four bytes, two double-byte characters of code page
// 932, have no terminating zero.
QString NameOf(const std::array<uint8_t, 4>& bytes)
{
    return CodePage::Decode(932, QByteArrayView(reinterpret_cast<const char*>(bytes.data()), 4));
}

// Degrees + minutes / 60 + seconds / 3600 of three texts.
double Angle(QStringView d, QStringView m, QStringView s)
{
    return CrtParse::ToDouble(d) + CrtParse::ToDouble(m) / 60 + CrtParse::ToDouble(s) / 3600;
}

// "nan" or "inf" in a list is no place: a NaN would pass every area test
// and put a point nobody can draw or pick into the station layer.
bool FinitePosition(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

QString TideDayRecord::TideName() const { return NameOf(tideName); }

QString StreamDayRecord::TideName() const { return NameOf(tideName); }

// Splits HHMMhhhh. 13459950 gives hour 13, minute 1345 % 100 = 45 and height 9950 - 10000 = -50
// cm. Hour 99 means no event: the result is false and out is not touched.
bool DecodeTideEvent(int32_t value, TideEvent& out)
{
    const int hh = value / 1000000;
    if (hh == 99) return false;
    out.hour = hh;
    out.minute = value / 10000 % 100;
    const int h = value % 10000;
    // Codes from 9000 up are negative heights, so the field covers -1000 to 8999 cm.
    out.heightCm = h >= 9000 ? h - 10000 : h;
    return true;
}

// The value is direction * 100000 plus the speed in thousandths. 9001250 gives direction 90 and
// rest 1250; (1250 + 50) / 100 = 13 tenths, so 1.3.
void DecodeStreamValue(int32_t value, int& direction, double& speed)
{
    direction = value / 100000;
    // The remainder takes the sign of value, which is why the rounding below treats negative rests
    // separately.
    const int32_t rest = value % 100000;  // speed in 1/1000
    // Whole tenths, half away from zero, in integers so that 1.25 is 1.3.
    const int32_t tenths = rest >= 0 ? (rest + 50) / 100 : -((-rest + 50) / 100);
    speed = tenths / 10.0;
}

// 512 is 05:12. Hour 99 means that there is no rise or set that day; hour and minute are written
// even then, so the caller has to check the result before using them.
bool DecodeRiseSetTime(int32_t hhmm, int& hour, int& minute)
{
    hour = hhmm / 100;
    minute = hhmm % 100;
    return hour != 99;
}

// A station's name becomes the last part of a table's path, so it may not be empty, lead to
// another folder or hold control characters. Two dots in a row are refused anywhere, even in
// "A..B".
bool IsSafeStationName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name.contains(QStringLiteral(".."))) return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return true;
}

// The data folder is used as a plain prefix and must bring its own trailing slash; the result ends
// in one too, so callers append directly.
QString TideYearFolder(const QString& dataFolder, int year)
{
    return dataFolder + QStringLiteral("shiomi/") + QString::asprintf("%04d", year) + u'/';
}

QString TideTablePath(const QString& dataFolder, int year, const QString& table, const QString& station)
{
    if (!IsSafeStationName(station)) return {};
    return NativePath::Resolve(TideYearFolder(dataFolder, year) + table + u'/' + station);
}

// The bytes must be a tide table: only their length is checked, 51240 bytes being 366 records of
// this layout.
int ReadTideTable(const QByteArray& bytes, std::vector<TideDayRecord>& out)
{
    return ReadTable(kTideDay, bytes, out);
}

int ReadStreamTable(const QByteArray& bytes, std::vector<StreamDayRecord>& out)
{
    return ReadTable(kStreamDay, bytes, out);
}

int ReadSunTable(const QByteArray& bytes, std::vector<SunDayRecord>& out)
{
    return ReadTable(kSunDay, bytes, out);
}

int ReadMoonTable(const QByteArray& bytes, std::vector<MoonDayRecord>& out)
{
    return ReadTable(kMoonDay, bytes, out);
}

// The table's folder inside the year folder is chosen here; the folder name and the layout have to
// match.
int TideTableFile(const QString& station, int year, std::vector<TideDayRecord>& out,
                  const QString& dataFolder)
{
    return ReadTableFile(kTideDay, QStringLiteral("潮位"), station, year, out, dataFolder);
}

int TidalStreamTableFile(const QString& station, int year, std::vector<StreamDayRecord>& out,
                         const QString& dataFolder)
{
    return ReadTableFile(kStreamDay, QStringLiteral("潮流"), station, year, out, dataFolder);
}

int SunTableFile(const QString& station, int year, std::vector<SunDayRecord>& out, const QString& dataFolder)
{
    return ReadTableFile(kSunDay, QStringLiteral("日出没"), station, year, out, dataFolder);
}

int MoonTableFile(const QString& station, int year, std::vector<MoonDayRecord>& out,
                  const QString& dataFolder)
{
    return ReadTableFile(kMoonDay, QStringLiteral("月出没"), station, year, out, dataFolder);
}

// Expects a name and six numbers separated by blanks or tabs, so the name itself can contain
// neither. "A 35 30 0 139 45 0" gives y = 35.5 and x = 139.75; further fields are ignored.
bool ParseStreamStationLine(const QString& line, TideStation& out)
{
    QList<QStringView> fields;
    for (QStringView f : QStringView(line).split(u' ', Qt::SkipEmptyParts))
        for (QStringView g : f.split(u'\t', Qt::SkipEmptyParts)) fields << g;
    if (fields.size() < 7) return false;
    // The line has y before x, while the point takes x first, hence the swapped groups.
    const _FPOINT position(Angle(fields[4], fields[5], fields[6]), Angle(fields[1], fields[2], fields[3]));
    if (!FinitePosition(position)) return false;
    // out is written only after every check, so a failed line leaves it unchanged.
    out.name = fields[0].toString();
    out.position = position;
    return true;
}

// Takes the name up to the first comma and the position up to the second. "A,35:30:0-139:45:0"
// splits into six numbers, y first, giving y = 35.5 and x = 139.75.
bool ParseTideStationLine(const QString& line, TideStation& out)
{
    const QList<QStringView> parts = QStringView(line).split(u',');
    if (parts.size() < 2) return false;
    QList<QStringView> numbers;
    // Splitting at both signs puts all numbers in one list. Empty parts are kept here, unlike in
    // the stream list, and so hold their place in the count.
    for (QStringView f : parts[1].split(u'-'))
        for (QStringView g : f.split(u':')) numbers << g;
    if (numbers.size() < 6) return false;
    const _FPOINT position(Angle(numbers[3], numbers[4], numbers[5]),
                           Angle(numbers[0], numbers[1], numbers[2]));
    if (!FinitePosition(position)) return false;
    out.name = parts[0].toString();
    out.position = position;
    return true;
}

namespace {

// The reader takes over the file, which is closed when this function ends.
void ReadStations(std::unique_ptr<CFile> file, bool streamList, std::vector<TideStation>& out)
{
    ZuTextReader reader(std::move(file));
    QString line;
    while (reader.ReadLine(line, 1024)) {
        TideStation station;
        const bool ok =
            streamList ? ParseStreamStationLine(line, station) : ParseTideStationLine(line, station);
        // Headings and broken lines are passed over without an error. A name that could not serve
        // as a table's file name is dropped here, before the station can be offered.
        if (ok && IsSafeStationName(station.name)) out.push_back(std::move(station));
    }
}

}  // namespace

// False means that the list could not be opened; a list without a single usable line gives true
// and an empty vector.
bool ReadStationList(const QString& path, bool streamList, std::vector<TideStation>& out)
{
    out.clear();
    std::unique_ptr<CFile> file = ZuFile::OpenRead(NativePath::Resolve(path));
    if (!file) return false;
    ReadStations(std::move(file), streamList, out);
    return true;
}

void ReadStationList(const QByteArray& bytes, bool streamList, std::vector<TideStation>& out)
{
    out.clear();
    // The reader only reads the block.
    auto* data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData()));
    // The memory file points into the caller's bytes, which outlive it because the reader is gone
    // before this function returns.
    ReadStations(std::make_unique<ZuMemFile>(data, uint64_t(bytes.size()), 0u, false), streamList, out);
}

// Tries the 41 years from 20 before to 20 after currentYear, so 2024 covers 2004 to 2044, and
// lists them in ascending order. A year counts when its station list exists, whether or not any
// table lies beside it.
int ListTideYears(std::vector<int>& years, const QString& dataFolder, int currentYear)
{
    years.clear();
    for (int y = currentYear - 20; y <= currentYear + 20; ++y) {
        const QString list =
            NativePath::Resolve(TideYearFolder(dataFolder, y) + QStringLiteral("Ctiten.txt"));
        if (QFileInfo(list).isFile()) years.push_back(y);
    }
    return static_cast<int>(years.size());
}
