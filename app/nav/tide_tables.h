#pragma once
// The yearly tide tables of the data set: below the data folder, one folder
// per year ("shiomi/<yyyy>/") with two station lists and, per station, four
// day tables (tide, tidal stream, sun, moon): plain arrays of fixed-size
// little-endian records, one per day of the year, 365 or 366 of them.
//
// Station names become file names, so a name holding a path separator,
// "..", a drive colon or a control character is refused: such a station
// has no tables and is not listed. Files are found without regard to case,
// as the data set was written on a file system that ignores it.

#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

// One day of the tide table (140 bytes).
struct TideDayRecord {
    int32_t dayKey = 0;                 // non-zero when the record holds data
    std::array<uint8_t, 4> tideName{};  // two CP932 characters, not terminated
    // hh x 1,000,000 + mm x 10,000 + height code; hh 99 = no event.
    std::array<int32_t, 4> events{};
    // Heights in 1/100 cm for the hours -2 to 26 (element 2 = 00:00).
    std::array<int32_t, 29> hourly{};
    QString TideName() const;
};

// One day of the tidal-stream table (124 bytes).
struct StreamDayRecord {
    int32_t dayKey = 0;
    std::array<uint8_t, 4> tideName{};
    // Direction x 100,000 + speed x 1,000 for the hours -2 to 26.
    std::array<int32_t, 29> hourly{};
    QString TideName() const;
};

// One day of the sun table (8 bytes).
struct SunDayRecord {
    int32_t dayKey = 0;
    int32_t riseSet = 0;  // sunrise x 10,000 + sunset, each hh x 100 + mm
};

// One day of the moon table (12 bytes).
struct MoonDayRecord {
    int32_t dayKey = 0;
    int32_t riseSet = 0;  // as the sun's; hh 99 = no rise (or set) that day
    int32_t age = 0;      // moon age in tenths of a day
};

// A tide event: false for an unused slot (hh 99).
struct TideEvent {
    int hour = 0;
    int minute = 0;
    int heightCm = 0;  // -1000 .. 8999
};
bool DecodeTideEvent(int32_t value, TideEvent& out);
// A stream value: direction as stored, speed rounded half away from zero to
// one decimal.
void DecodeStreamValue(int32_t value, int& direction, double& speed);
// hh x 100 + mm of one half of a rise-and-set word; false for hh 99.
bool DecodeRiseSetTime(int32_t hhmm, int& hour, int& minute);

// Whether a station name may name a file of the year folder.
bool IsSafeStationName(const QString& name);
// "<data>/shiomi/<yyyy>/", the data folder ending in a separator.
QString TideYearFolder(const QString& dataFolder, int year);
// The table file of a station in one of "潮位", "潮流", "日出没", "月出没";
// empty for an unsafe station name.
QString TideTablePath(const QString& dataFolder, int year, const QString& table, const QString& station);

// One station's table of one year: 1 with 365 or 366 records, 0 with an
// empty vector when the file is missing, malformed or the name unsafe.
int TideTableFile(const QString& station, int year, std::vector<TideDayRecord>& out,
                  const QString& dataFolder);
int TidalStreamTableFile(const QString& station, int year, std::vector<StreamDayRecord>& out,
                         const QString& dataFolder);
int SunTableFile(const QString& station, int year, std::vector<SunDayRecord>& out, const QString& dataFolder);
int MoonTableFile(const QString& station, int year, std::vector<MoonDayRecord>& out,
                  const QString& dataFolder);
// The same from the bytes of a file (the fuzz target's entry).
int ReadTideTable(const QByteArray& bytes, std::vector<TideDayRecord>& out);
int ReadStreamTable(const QByteArray& bytes, std::vector<StreamDayRecord>& out);
int ReadSunTable(const QByteArray& bytes, std::vector<SunDayRecord>& out);
int ReadMoonTable(const QByteArray& bytes, std::vector<MoonDayRecord>& out);

// One station of a list file.
struct TideStation {
    QString name;
    _FPOINT position;  // x longitude, y latitude in degrees
};
// A line of "Ctiten.txt" (name and six angle fields); false for a bad line
// (one whose angles are not finite included).
bool ParseStreamStationLine(const QString& line, TideStation& out);
// A line of "point_tbl.txt" ("name,dd-mm-ss:ddd-mm-ss"); false for a bad line.
bool ParseTideStationLine(const QString& line, TideStation& out);
// The stations of a list file of the year folder with a safe name and a
// finite position; false when the file cannot be read.
bool ReadStationList(const QString& path, bool streamList, std::vector<TideStation>& out);
// The same from the bytes of a list file (the fuzz target's entry).
void ReadStationList(const QByteArray& bytes, bool streamList, std::vector<TideStation>& out);

// The years from current - 20 to current + 20 whose folder holds
// "Ctiten.txt", ascending; the count.
int ListTideYears(std::vector<int>& years, const QString& dataFolder, int currentYear);
