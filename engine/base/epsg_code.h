#pragma once
// An EPSG coordinate-system code read from a text (GeoTIFF citations,
// GeoJSON and KML system names, web-map layer definitions) and turned into
// the type, datum and zone of a frame record.
//
// Only codes a frame can represent are known: the Japanese plane rectangular
// systems and UTM zones 51-55 on the Tokyo, JGD2000 and JGD2011 datums,
// northern UTM zones on WGS 84, WGS 72, NAD83 and ETRS89 (the last ones
// taken on GRS80), the geographic systems and Web Mercator. Anything else,
// southern UTM zones included (frames keep no false northing), is unknown.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

struct CoordInfoRecord;

class EpsgCode {
public:
    // Valid: 0 unknown, 1 known, 2 known by its family and zone digits (the
    // datum taken as the GRS80 datum it nearly is).
    enum : int32_t { kUnknown = 0, kKnown = 1, kKnownByZone = 2 };

    int32_t Code = 0;
    int32_t PlaneZone = 0;  // 1..19, 0 none
    int32_t UtmZone = 0;    // 0 none
    int32_t Datum = 0;      // 0 Tokyo, 1 JGD2000 (also WGS 84), 2 JGD2011
    int32_t Wgs84 = 0;
    int32_t OtherUtm = 0;  // UTM on another GRS80-like datum
    int32_t WebCrs = 0;
    int32_t WebMercator = 0;
    int32_t Valid = 0;

    EpsgCode() = default;
    explicit EpsgCode(int32_t code) { SetCode(code); }
    explicit EpsgCode(const QString& text) { Parse(text); }

    // "EPSG:6677", "urn:ogc:def:crs:EPSG::6677", "6677"... An empty text
    // answers 0 and leaves the object as it was.
    int32_t Parse(const QString& text);
    int32_t Parse(const QByteArray& text);
    int32_t SetCode(int32_t code);
    // Sets type, zones, datum (and the Web Mercator flag) of the record when
    // the code is known; no Recalc.
    int32_t ApplyTo(CoordInfoRecord& record) const;
    // A code a frame can represent (exactly or by its zone).
    bool IsValid() const { return Valid > 0; }
    // Web Mercator: EPSG 3857 and its old number 900913.
    bool IsWebMercator() const { return WebMercator != 0; }
};
