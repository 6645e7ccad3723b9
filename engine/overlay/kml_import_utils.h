#pragma once
// Small operations the KML import leans on: placemark attributes into
// attribute databases, file titles of addresses, units words, levels of
// detail as scale ranges, a ground overlay's rotation and a description
// as an object's key.

#include <cstdint>

#include <QtCore/QString>

#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class CoordInfo;
class QemBase;
class QemDb;

// The value into the record, the field (String, Integer) made first when
// the database has none of that name (any letter case). 0 without a
// database.
int SetTextAttr(QemDb* db, const QString& field, int32_t record, const QString& text);
int SetIntAttr(QemDb* db, const QString& field, int32_t record, int32_t value);

// The part after the last '/', cut before its first '.' unless that dot
// begins it.
QString UrlFileTitle(const QString& path);

// "fraction" 0, "pixels" 1, "insetPixels" 2 (any letter case); else 0.
int UnitsCode(const QString& units);

// The scale denominator at which `lonSpan` degrees of longitude at a
// latitude fill `pixels` pixels at 96 dots per inch (great-circle distance
// on the sphere; spans above 90 degrees scaled from 90).
int ScaleForPixels(int pixels, double lonSpan, double latitude);

// A region's minLodPixels and maxLodPixels as the scale range in which it
// is shown; Ctrl 0 (no limit, returned) when neither is above 0 or the
// region is empty.
int LodToScaleRange(int minLodPixels, int maxLodPixels, const FRect& region, ScaleDispControl& out);

// Turns the four corners of a frame in longitude and latitude about their
// centre, counter-clockwise by the angle in degrees, in UTM metres of the
// first corner's zone. False when the frame has no four corners.
bool RotateImageQuad(CoordInfo& frame, double degrees);

// The text without 「 and 」 as the object's "Description" key, when
// anything remains.
void SetDescriptionKey(QemBase& object, const QString& text);
