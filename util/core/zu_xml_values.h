#pragma once
// Readers that turn parsed XML objects into values: numbers, colours,
// rectangles, point lists, string lists, fonts, long texts and byte blocks,
// in the text forms the XML writer produces. All are tolerant: a missing or
// malformed part gives 0 or an empty value, never an error.
//
// Lists and tuples split their text at blanks, commas, CR, LF and TAB; runs
// of separators count as one. Numbers convert like strtod/atoi: they stop at
// the first character that does not fit and give 0 when nothing fits.
//
// The point, rectangle and array types are the plain value types of the
// graphics helpers, used here through their headers only.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/value_types.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

namespace ZuXml {

// Text of the element's first text or CDATA child; empty when there is none.
QString ElementText(const ZuXmlElement* element);

int ParseInt3(QStringView text, int* a, int* b, int* c);
int ParsePoint(QStringView text, _FPOINT* point);
int ParsePoint2(QStringView text, double* x, double* y);
void ParseRect(QStringView text, FRect* rect);
void ParseRotRect(QStringView text, ZuRotRect* rect);
int ParseIntList(QStringView text, ZuArray<int>& out);
int ParseDoubleList(QStringView text, ZuArray<double>& out);
int ParsePoints2(QStringView text, ZuArray<_FPOINT>& out);
int ParsePoints3(QStringView text, ZuArray<_FPOINT>& out);
int ParseLPoints2(QStringView text, ZuArray<_LPOINT>& out);
int ParseLPoints3(QStringView text, ZuArray<_LPOINT>& out);
int ParseStringList(QStringView text, QStringList& out);
COLORREF ParseColorRGBA(QStringView text);
COLORREF ParseColorARGB(QStringView text);

// The characters ElementText gives, as the Latin-1 bytes the parsed node
// holds (an empty view without a text child), without making a QString:
// false when they are held as UTF-16 or need their line ends read first.
bool ElementLatin1(const ZuXmlElement* element, QByteArrayView* out);
QString ElementString(const ZuXmlElement* element);
double ElementDouble(const ZuXmlElement* element);
int ElementInt(const ZuXmlElement* element);
int ElementInt3(const ZuXmlElement* element, int* a, int* b, int* c);
int ElementPoint(const ZuXmlElement* element, _FPOINT* point);
COLORREF ElementColor(const ZuXmlElement* element);
void ElementRect(const ZuXmlElement* element, FRect* rect);
int ElementIntArray(const ZuXmlElement* element, ZuArray<int>& out);
int ElementPoints2(const ZuXmlElement* element, ZuArray<_FPOINT>& out);
int ElementPoints3(const ZuXmlElement* element, ZuArray<_FPOINT>& out);
int ElementLPoints(const ZuXmlElement* element, ZuArray<_LPOINT>& out);
int ElementLPoints3(const ZuXmlElement* element, ZuArray<_LPOINT>& out);
int ElementStringList(const ZuXmlElement* element, QStringList& out);
// Reads a text the writer stored with WriteCData, in either of its forms; 0
// (out unchanged) when empty. The writer's line break before its closing line
// comes back as CR LF, followed by that line's indentation.
int ElementLongText(const ZuXmlElement* element, QString& out);
// LF line ends become CR LF.
QString ElementTextCrLf(const ZuXmlElement* element);
// The block held as letters by a text object; empty (null) when nothing decodes.
QByteArray ElementBinary(const ZuXmlNode* textObject, int compress, const QString& key, int* size = nullptr);
// The block read as UTF-16 text; 0 (out unchanged) when nothing decodes.
int ElementBinaryText(const ZuXmlElement* element, int compress, const QString& key, QString& out);
// A font size in points as pixels at 96 dots per inch, truncated, without
// sign; sizes beyond the int range are clamped, NaN gives 0. Every reader of
// a font size in points goes through it.
LONG PointsToPixels(double points);
// A Font element as the writer writes it; the colour only when present.
int ReadFont(const ZuXmlElement* element, LOGFONTW* font, COLORREF* colour);

// The attribute's value as written (integers in decimal).
QString AttrText(const ZuXmlAttribute* attr);
// The value with its entities decoded.
QString AttrString(const ZuXmlAttribute* attr);
int AttrInt(const ZuXmlAttribute* attr);
double AttrDouble(const ZuXmlAttribute* attr);
int64_t AttrIntText(const ZuXmlAttribute* attr);
int AttrHex(const ZuXmlAttribute* attr);
int64_t AttrInt64(const ZuXmlAttribute* attr);
int AttrInt3(const ZuXmlAttribute* attr, int* a, int* b, int* c);
int AttrPoint(const ZuXmlAttribute* attr, _FPOINT* point);
int AttrPoint2(const ZuXmlAttribute* attr, double* x, double* y);
COLORREF AttrColor(const ZuXmlAttribute* attr);
COLORREF AttrColorARGB(const ZuXmlAttribute* attr);
void AttrRect(const ZuXmlAttribute* attr, FRect* rect);
void AttrRotRect(const ZuXmlAttribute* attr, ZuRotRect* rect);
int AttrIntArray(const ZuXmlAttribute* attr, ZuArray<int>& out);
int AttrPoints2(const ZuXmlAttribute* attr, ZuArray<_FPOINT>& out);
int AttrStringList(const ZuXmlAttribute* attr, QStringList& out);

}  // namespace ZuXml
