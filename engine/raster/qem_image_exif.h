#pragma once
// EXIF and GPS tags of JPEG and TIFF files: capture time, position,
// altitude, image direction, map datum, GPS time, orientation and
// copyright, read into a record and turned into key pairs of an image; and
// the same key pairs written back into a JPEG file as an EXIF segment,
// spliced in without coding the picture again.
//
// One parser reads both file kinds: a JPEG's "Exif" APP1 segment (found by
// walking the markers) or a TIFF file's own header. Every offset and count
// is checked against the bytes there are.

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class CFile;
class QemImage;

// One IFD entry as it stands in the file (12 bytes).
struct __TAGINFO {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;  // the value, or its offset from the TIFF header
};

// The leading part of the record, copied out as a block.
struct ExifTagBlock {
    enum : int32_t { kDateTime = 1, kGps = 2, kDirection = 4 };
    int32_t flags = 0;
    double latitude = 0;   // degrees, south negative
    double longitude = 0;  // degrees, west negative
    double altitude = 0;   // metres, below sea level negative
    double direction = 0;  // degrees
    uint8_t gpsHour = 0, gpsMinute = 0, gpsSecond = 0;
    uint8_t gpsVersion[4] = {};
    char16_t datum[32] = {};
    char16_t dateTime[32] = {};
    int16_t orientation = 0;
};

class ExifTagRecord : public ExifTagBlock {
public:
    ExifTagRecord() = default;

    // The tags as the picture-metadata reader gave them (GPS data only
    // with both latitude and longitude; the image direction with flag 4;
    // the capture time from DateTimeOriginal, else DateTimeDigitized):
    // 1 when a position or a copyright was found.
    int GdipImageTags(const QString& path);
    // The whole local file through ParseJpegExif; 0 when it cannot be read.
    int ReadJpegExifFile(const QString& path);
    // The raw reader of the file in memory: the has-position switch, or,
    // when the GPS directory is there but gives no position, whether any
    // flag is set; 0 on a malformed block.
    int ParseJpegExif(CFile* file);
    // One IFD at `position` (from the TIFF header); false when it does not
    // fit the block or holds no entry or more than 100.
    bool ReadIfd(CFile* file, uint32_t position, std::vector<__TAGINFO>& out);
    // The leading part into `out`; the has-position switch.
    int CopyOut(ExifTagBlock* out) const;

    int32_t motorola = 0;     // byte order of the block being read
    int32_t hasPosition = 0;  // latitude and longitude both read
    QString copyright;

private:
    struct Parsed;
    int Parse(CFile* file, Parsed& out);
    uint16_t Get16(const uint8_t* p) const;
    uint32_t Get32(const uint8_t* p) const;

    QByteArray block_;  // the TIFF structure: header at 0
};

// GdipImageTags on a fresh record copied out: 1 with a position, 2 without
// one when `keepWithoutPosition`, else 0.
int ReadImageExif(const QString& path, ExifTagBlock* out, int keepWithoutPosition);

// Rewrites the JPEG file at `path` with an EXIF segment holding the GPS
// tags of `position` (x longitude, y latitude, z altitude; null none), the
// direction, the GPS time "h:m:s", the capture time and the copyright;
// `datum` names the position's map datum. 1 when the file was rewritten.
int GdipJpegTagWriter(const QString& path, const _FPOINT* position, double direction, const QString& gpsTime,
                      const QString& date, const QString& copyright, const QString& datum);

// The key pairs of a record on an image ("MeasureDateTime", "GPS-POS",
// "GPS-ALTITUDE", "GPS-MAPDATUM", "GPS-UTC", "GPS-IMAGEDIRECTION",
// "CopyRight"); `directionFlag` is the flag bit that gives the direction.
void SetExifKeyPairs(QemImage* image, const ExifTagRecord& record, int directionFlag, bool withCopyright);
// Undoes EXIF orientation 2 to 8 on the image's pixels; 1 when turned.
int UndoExifOrientation(QemImage* image, int orientation);
// The EXIF segment of the image's key pairs written into the JPEG at path
// (when "GPS-POS", "MeasureDateTime" or "CopyRight" is set); 1 rewritten.
int WriteImageExif(const QemImage& image, const QString& path);
