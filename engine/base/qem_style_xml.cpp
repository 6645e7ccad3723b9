/*
 * Converts pens, brushes, point patterns and the vector symbols inside them to XML and back.
 * Writers build a start tag from field-name lists plus word tables, then add children for dashes,
 * bitmaps, symbols and scale range; readers reset the target, take the attributes first and then
 * the children. The two sides share those lists and tables, so a name or word changed there
 * changes both directions. Symbols are held as one binary block, a head followed by
 * variable-length segments, and each segment's style is a compact pen or brush that goes back
 * through the same pen and brush functions, which makes both directions recursive. The level
 * argument of the writers counts that nesting.
 */
#include "engine/base/qem_style_xml.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_side_image.h"
#include "engine/base/qem_style_file.h"
#include "engine/base/qem_xml_records.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

namespace {

constexpr int kSymbolHead = kVPatHeadSize;
constexpr int kSegmentHead = kVPatSegmentHead;
// Size of the style slot in a segment. Compact pens and compact brushes share it, so
// CompactBrush::kSize must not exceed it, and kSegmentHead must cover this plus the 8 bytes of
// kind and count.
constexpr int kStyleArea = CompactPen::kSize;

bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A word table: value and word, looked up without regard to case.
struct Word {
    int value;
    const char* word;
};

const Word kLineStyles[] = {{0, "SOLID"},      {1, "DASH"}, {2, "DOT"},    {3, "DASHDOT"},
                            {4, "DASHDOTDOT"}, {5, "NULL"}, {6, "AURORA"}, {7, "USERSTYLE"}};
// Caps and joins are stored as bits of ArcPen::Style: the line style in 0x0F, the cap in 0x0F00,
// the join in 0xF000. The values here must stay inside those masks.
const Word kPenEndCaps[] = {{0, "ROUND"}, {0x100, "SQUARE"}, {0x200, "FLAT"}};
const Word kPenJoins[] = {{0, "ROUND"}, {0x1000, "BEVEL"}, {0x2000, "MITER"}};
const Word kPenPatterns[] = {{0, "SOLID"},     {1, "BITMAP"},    {2, "BDIAGONAL"},  {3, "CROSS"},
                             {4, "DIAGCROSS"}, {5, "FDIAGONAL"}, {6, "HORIZONTAL"}, {7, "VERTICAL"}};
// Values 10 to 62 have no word on purpose: FormatBrushPatternXml writes them as a number in
// ExHatch instead.
const Word kBrushPatterns[] = {{0, "SOLID"},     {1, "BITMAP"},    {2, "BDIAGONAL"},  {3, "CROSS"},
                               {4, "DIAGCROSS"}, {5, "FDIAGONAL"}, {6, "HORIZONTAL"}, {7, "VERTICAL"},
                               {8, "HOLLOW"},    {9, "SYMBOL"},    {63, "AURORA"}};
const Word kBrushModes[] = {{0, "NONE"},
                            {1, "TRANSPARENT"},
                            {2, "PATHGRADIENT"},
                            {3, "PATHGRADIENT_EC"},
                            {4, "PATHGRADIENT_SURF"},
                            {5, "PATHGRADIENT_SURF_EC"},
                            {10, "LINEARGRADIENT_0"},
                            {11, "LINEARGRADIENT_45"},
                            {12, "LINEARGRADIENT_90"},
                            {13, "LINEARGRADIENT_135"},
                            {14, "LINEARGRADIENT_180"},
                            {15, "LINEARGRADIENT_225"},
                            {16, "LINEARGRADIENT_270"},
                            {17, "LINEARGRADIENT_315"}};
// Bits of ArcPen::VpatPen: cap in 0x0F, join in 0xF0, fit in 0x0F00. Cap and join values are the
// pen table values shifted right by 8, and ReadArcPen depends on that when it copies them into
// Style.
const Word kSymbolEndCaps[] = {{0, "ROUND"}, {1, "SQUARE"}, {2, "FLAT"}};
const Word kSymbolJoins[] = {{0, "ROUND"}, {0x10, "BEVEL"}, {0x20, "MITER"}};
const Word kSymbolFits[] = {{0x100, "SEGMENT"}, {0x200, "POLYLINE"}};

template <size_t N>
const char* WordOf(const Word (&table)[N], int value)
{
    for (const Word& w : table)
        if (w.value == value) return w.word;
    // Null makes Attribute() return an empty string, so a value without a word is left out of the
    // tag and not written as a number.
    return nullptr;
}

// The value of a word, or -1 for a word the table does not know.
template <size_t N>
int ValueOf(const Word (&table)[N], const ZuXmlAttribute* attribute)
{
    const QString text = ZuXml::AttrString(attribute).trimmed();
    for (const Word& w : table)
        if (Is(text, w.word)) return w.value;
    // Zero is a real value in most tables, so callers that accept it must test for >= 0 and not
    // for truth.
    return -1;
}

QString Attribute(const char* name, const char* word)
{
    return word ? TextFormat(u" %hs=\"%hs\"", name, word) : QString();
}

// The attributes of each record's start tag, line by line as written; the
// readers take the same names. Words (style, cap, join, pattern, mode) are
// written and read beside them.
constexpr const char* kHead = "Caption Range0 Range1";
constexpr const char* kPenColour = "Color Width";
constexpr const char* kPenAurora = "Color2 Alpha2 Gamma AuroraFlag";
constexpr const char* kPenFlags = "Alpha Line2D GdiplusFlag";
constexpr const char* kPenSymbol = "Factor FixSize WidthCtrl";
constexpr const char* kBrushColours = "Color ColorTP";
constexpr const char* kBrushFlags = "Alpha Alpha2 Gamma ExBrush GdiplusFlag AuroraFlag AuroraWidth";
constexpr const char* kBrushSymbol = "Factor SizeFix";
// WritePntPatXml picks this list or kPatternSymbol by the kind of pattern data, while ReadPntPat
// accepts both whatever the kind.
constexpr const char* kPatternBitmap = "tpMode ColorTP";
constexpr const char* kPatternSymbol = "Factor";
constexpr const char* kPatternTail = "Spot Alpha ExPat GdiplusFlag";

uint8_t Byte(const ZuXmlAttribute* a) { return static_cast<uint8_t>(ZuXml::AttrInt(a)); }
float Float(const ZuXmlAttribute* a) { return static_cast<float>(ZuXml::AttrDouble(a)); }

// The writer option that leaves bitmap and symbol data out.
bool NoData(const ZuXmlWriter* writer) { return writer->FindNameId(QStringLiteral("NoData")) != 0; }

// Returns null for a null node and for nodes that are not elements, such as text, so child loops
// can skip them with one test.
const ZuXmlElement* AsElement(const ZuXmlNode* node)
{
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

void WriteBitmapChild(ZuXmlWriter* writer, int indent, const QByteArray& dib, const char* prefix)
{
    // The XML holds only an escaped reference to the image. The image file call has to come first
    // because it is what is given the path to fill in, and the reference is built from that path.
    QString path;
    WritePatternImageFile(writer, path, dib, QString::fromLatin1(prefix));
    writer->Printf(indent, u"<BitmapFile>%s</BitmapFile>",
                   ZuXml::Escape(QemSideFileReference(writer, path), true));
}

// Segments of a vector-symbol block, each checked against the block.
struct Segment {
    int32_t kind;
    int32_t count;
    // Both pointers point into the block passed to Segments() and own nothing, so that block must
    // outlive the segment and must not be resized or detached meanwhile.
    const uint8_t* style;
    const uint8_t* points;
};

// Walks the block from the end of the head, stepping by each segment's own length. The first
// segment that does not fit ends the walk, and the ones before it are kept. A short block, or one
// whose first integer is not the head size, gives an empty list.
std::vector<Segment> Segments(const QByteArray& block)
{
    std::vector<Segment> out;
    if (block.size() < kSymbolHead) return out;
    const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
    if (GetI32(p) != kSymbolHead) return out;
    const int32_t count = GetI32(p + 44);
    qsizetype at = kSymbolHead;
    for (int32_t i = 0; i < count; ++i) {
        if (block.size() - at < kSegmentHead) break;
        const int32_t n = GetI32(p + at + 4);
        // A point is three doubles, 24 bytes. Dividing the remaining space avoids multiplying an
        // unchecked count: with 100 bytes left after the segment head, 100 / 24 is 4, so a count
        // of 5 is refused.
        if (n < 0 || (block.size() - at - kSegmentHead) / 24 < n) break;
        out.push_back({GetI32(p + at), n, p + at + 8, p + at + kSegmentHead});
        at += kSegmentHead + qsizetype{24} * n;
    }
    return out;
}

void ReadScaleChild(const ZuXmlElement* child, ScaleDispControl* record)
{
    ReadScaleDispControlXml(child, record);
}

}  // namespace

// --- kind tests ---

bool ArcPenHasSymbolPat(const ArcPen& pen)
{
    // All three must agree: a size, the 0x10000000 flag and data recognised as a symbol.
    // ReadArcPen sets the flag itself once it has symbol data and a size, so a pen read from XML
    // can pass this test.
    return pen.SymbolSize > 0 && (pen.VpatPen & 0x10000000) && pen.Symbol.IsSymbol();
}

// Returns 1 for a bitmap, 2 for a symbol with a nonzero size and 0 for neither, plus 0x20 when
// ExBrush is positive. A symbol brush with ExBrush set therefore gives 0x22.
int PolBrushGetKind(const PolBrush& brush)
{
    int kind = 0;
    if (brush.PatternData.IsDib())
        kind = 1;
    else if (brush.PatternData.IsSymbol() && brush.PatternSize != 0)
        kind = 2;
    return kind + (brush.ExBrush > 0 ? 0x20 : 0);
}

int PntPatGetKind(const PntPat& pattern)
{
    int kind = 0;
    if (pattern.PatternData.HasData() && pattern.PatternSize != 0) {
        if (pattern.PatternData.IsDib())
            kind = 1;
        else if (pattern.PatternData.IsSymbol())
            kind = 2;
    }
    // A positive ExPat alone is not enough; one of bits 28 to 30 must be set too. ExPat 1 adds
    // nothing, 0x10000000 adds 0x20.
    return kind + ((pattern.ExPat > 0 && (pattern.ExPat & 0x70000000)) ? 0x20 : 0);
}

// --- words ---

QString FormatPenStyleXml(int32_t style, int32_t pattern)
{
    QString out = Attribute("Style", WordOf(kLineStyles, style & 0x0F));
    // Cap, join and pattern are written only for geometric pens. Style 0x12201 with pattern 0
    // gives DASH, Geometric 1, FLAT, MITER and SOLID; without the 0x10000 bit only DASH would
    // appear.
    if (style & 0x10000) {
        out += QStringLiteral(" Geometric=\"1\"");
        out += Attribute("EndCap", WordOf(kPenEndCaps, style & 0x0F00));
        out += Attribute("Join", WordOf(kPenJoins, style & 0xF000));
        out += Attribute("Pattern", WordOf(kPenPatterns, pattern));
    }
    return out;
}

QString FormatBrushPatternXml(int pattern, int mode)
{
    QString out;
    // Pattern 12 becomes ExHatch="12", while 9 and 63 go through the table as SYMBOL and AURORA.
    // Just one of the two attributes is written, and ReadPolBrush stores either one in the same
    // Pattern field.
    if (pattern >= 10 && pattern <= 62)
        out = TextFormat(u" ExHatch=\"%d\"", pattern);
    else
        out = Attribute("Pattern", WordOf(kBrushPatterns, pattern));
    return out + Attribute("Mode", WordOf(kBrushModes, mode));
}

// --- writers ---

void WriteArcPenXml(ZuXmlWriter* writer, int indent, const ArcPen& pen, int level)
{
    if (!writer) return;
    // The start tag stays open across the next calls and is closed by the > after the flags, so no
    // child may be written before that.
    writer->Printf(indent, u"<ArcPen%s", QemXmlAttributes(kArcPenFile, pen, kHead));
    writer->Printf(indent, u" %s%s", FormatPenStyleXml(pen.Style, pen.Pattern),
                   QemXmlAttributes(kArcPenFile, pen, kPenColour));
    writer->Printf(indent, u" %s", QemXmlAttributes(kArcPenFile, pen, kPenAurora));
    writer->Printf(indent, u" %s>", QemXmlAttributes(kArcPenFile, pen, kPenFlags));
    if (pen.DashCount > 0) {
        QStringList dashes;
        // DashCount is capped at the array size, so a larger count cannot read past DashStyle.
        // Values are rounded to two decimals: 3.456 is written as 3.46.
        for (int i = 0; i < std::min<int>(pen.DashCount, kStyleDashMax); ++i)
            dashes << TextFormat(u"%.2f", static_cast<double>(pen.DashStyle[i]));
        writer->Printf(indent + 1, u"<DashStyle>%s</DashStyle>", dashes.join(QStringLiteral(", ")));
    }
    if (pen.BitmapPattern.HasData() && !NoData(writer))
        WriteBitmapChild(writer, indent + 1, pen.BitmapPattern.Bytes(), "ArcPenPat");
    if (ArcPenHasSymbolPat(pen)) {
        QString words = Attribute("Fit", WordOf(kSymbolFits, pen.VpatPen & 0x0F00));
        words += Attribute("EndCap", WordOf(kSymbolEndCaps, pen.VpatPen & 0x0F));
        words += Attribute("Join", WordOf(kSymbolJoins, pen.VpatPen & 0xF0));
        writer->Printf(indent + 1, u"<VpatPen%s%s>", QemXmlAttributes(kArcPenFile, pen, kPenSymbol), words);
        // The symbol is one level deeper, so the pens and brushes in its segments are written
        // without a scale range.
        WriteVSymbolXml(writer, indent + 2, pen.Symbol.Bytes(), level + 1);
        writer->Printf(indent + 1, u"</VpatPen>");
    }
    // Scale range belongs to the outermost style only; nested styles arrive here with level 1 or
    // more.
    if (level <= 0) WriteScaleDispControlXml(writer, indent + 1, pen.ScaleDispControl);
    writer->Printf(indent, u"</ArcPen>");
}

void WritePolBrushXml(ZuXmlWriter* writer, int indent, const PolBrush& brush, int level)
{
    // Ends the nesting of brushes within symbols within brushes. Starting at level 0, brushes at
    // levels 1, 2 and 3 are still written and one at level 4 produces nothing.
    if (!writer || level > 3) return;
    writer->Printf(indent, u"<PolBrush%s", QemXmlAttributes(kPolBrushFile, brush, kHead));
    writer->Printf(indent, u" %s%s", FormatBrushPatternXml(brush.Pattern, brush.Mode),
                   QemXmlAttributes(kPolBrushFile, brush, kBrushColours));
    writer->Printf(indent, u" %s", QemXmlAttributes(kPolBrushFile, brush, kBrushFlags));
    // The kind is compared whole below, not masked as in WritePntPatXml, so a brush with a
    // positive ExBrush has kind 0x21 or 0x22 and takes the plain branch. NoData forces the same
    // branch, which also leaves out the symbol attributes.
    const int kind = NoData(writer) ? 0 : PolBrushGetKind(brush);
    if (brush.Pattern == 1 && kind == 1) {
        // Each of the three branches must close the start tag exactly once, since the lines above
        // left it open.
        writer->Printf(indent, u"  >");
        WriteBitmapChild(writer, indent + 1, brush.PatternData.Bytes(), "PolBrushPat");
    } else if (brush.Pattern == 9 && kind == 2) {
        writer->Printf(indent, u" %s>", QemXmlAttributes(kPolBrushFile, brush, kBrushSymbol));
        WriteVSymbolXml(writer, indent + 1, brush.PatternData.Bytes(), level + 1);
    } else {
        writer->Printf(indent, u"  >");
    }
    if (level <= 0) WriteScaleDispControlXml(writer, indent + 1, brush.ScaleDispControl);
    writer->Printf(indent, u"</PolBrush>");
}

void WritePntPatXml(ZuXmlWriter* writer, int indent, const PntPat& pattern, int level)
{
    if (!writer) return;
    // The mask drops the 0x20 flag so that only the data type, 0 to 2, decides the attributes and
    // the child.
    const int kind = PntPatGetKind(pattern) & 3;
    // NoData suppresses the child only; the attributes for the kind are still written, unlike for
    // brushes.
    const bool data = !NoData(writer);
    const char* middle = kind == 1 ? kPatternBitmap : kind == 2 ? kPatternSymbol : "";
    writer->WriteLine(indent, QStringLiteral("<PntPat") + QemXmlAttributes(kPntPatFile, pattern, kHead) +
                                  QemXmlAttributes(kPntPatFile, pattern, middle) +
                                  QemXmlAttributes(kPntPatFile, pattern, kPatternTail) + u'>');
    if (kind == 1 && data)
        WriteBitmapChild(writer, indent + 1, pattern.PatternData.Bytes(), "PntPat");
    else if (kind == 2 && data)
        WriteVSymbolXml(writer, indent + 1, pattern.PatternData.Bytes(), 1);
    if (level <= 0) WriteScaleDispControlXml(writer, indent + 1, pattern.ScaleDispControl);
    writer->Printf(indent, u"</PntPat>");
}

// Expands a binary symbol block into elements. The head is read at fixed offsets: four doubles of
// the rectangle from 8, the rotation as a float at 40. ReadVSymbol fills the same layout, so the
// offsets must change together.
void WriteVSymbolXml(ZuXmlWriter* writer, int indent, const QByteArray& block, int level)
{
    if (!writer || block.size() < kSymbolHead) return;
    const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
    double rect[4];
    for (int i = 0; i < 4; ++i) {
        const uint64_t bits = GetU64(p + 8 + 8 * i);
        // The bits are copied rather than the pointer cast, which avoids aliasing and alignment
        // trouble in the raw block.
        std::memcpy(&rect[i], &bits, 8);
    }
    const uint32_t rotationBits = GetU32(p + 40);
    float rotation;
    std::memcpy(&rotation, &rotationBits, 4);
    writer->Printf(indent, u"<VSymbol Rotation=\"%s\" Rect=\"%s,%s,%s,%s\">",
                   ZuStr::FormatDouble(rotation, 6), ZuXml::FormatDouble(rect[0]),
                   ZuXml::FormatDouble(rect[1]), ZuXml::FormatDouble(rect[2]), ZuXml::FormatDouble(rect[3]));
    for (const Segment& s : Segments(block)) {
        // The low four bits give the type, 1 for a pen outline and 2 for a brush fill, and 0x10
        // marks a circle. Kind 0x11 is written as a Polyline with Circle="1"; other types are
        // skipped.
        const int type = s.kind & 0x0F;
        if (type != 1 && type != 2) continue;
        writer->Printf(indent + 1, u"<VPatSegment Type=\"%hs\" Circle=\"%d\">",
                       type == 1 ? "Polyline" : "Polygon", (s.kind & 0x10) ? 1 : 0);
        if (type == 1) {
            CompactPen compact;
            std::memcpy(compact.bytes, s.style, CompactPen::kSize);
            ArcPen pen;
            ArcPenFromCompact(compact, pen);
            // The level is passed on unchanged because WriteArcPenXml and WritePolBrushXml raise
            // it themselves when they enter a symbol.
            WriteArcPenXml(writer, indent + 2, pen, level);
        } else {
            CompactBrush compact;
            std::memcpy(compact.bytes, s.style, CompactBrush::kSize);
            PolBrush brush;
            PolBrushFromCompact(compact, brush);
            WritePolBrushXml(writer, indent + 2, brush, level);
        }
        std::vector<_FPOINT> points(static_cast<size_t>(s.count));
        for (int32_t i = 0; i < s.count; ++i) {
            const uint8_t* q = s.points + 24 * i;
            uint64_t x = GetU64(q), y = GetU64(q + 8), z = GetU64(q + 16);
            std::memcpy(&points[static_cast<size_t>(i)].x, &x, 8);
            std::memcpy(&points[static_cast<size_t>(i)].y, &y, 8);
            std::memcpy(&points[static_cast<size_t>(i)].z, &z, 8);
        }
        writer->Printf(indent + 2, u"<POS>");
        writer->WritePointArray(indent + 3, points.data(), s.count);
        writer->Printf(indent + 2, u"</POS>");
        writer->Printf(indent + 1, u"</VPatSegment>");
    }
    writer->Printf(indent, u"</VSymbol>");
}

// --- readers ---

int QemBaseParser::ReadArcPen(const ZuXmlElement* element, ArcPen* pen)
{
    if (!pen) return 0;
    *pen = ArcPen();
    if (!element) return 1;
    QemReadXml(kArcPenFile, element, *pen, {kHead, kPenColour, kPenAurora, kPenFlags},
               [pen](const ZuXmlAttribute* a) {
                   const QString& n = a->GetName();
                   int v;
                   if (Is(n, "Style")) {
                       // Each word is OR-ed into its own bits of Style, so the attributes may come
                       // in any order. An unknown word gives -1 and must not be OR-ed in, as it
                       // would set every bit.
                       if ((v = ValueOf(kLineStyles, a)) >= 0) pen->Style |= v;
                   } else if (Is(n, "Geometric")) {
                       if (ZuXml::AttrInt(a) == 1) pen->Style |= 0x10000;
                   } else if (Is(n, "EndCap")) {
                       if ((v = ValueOf(kPenEndCaps, a)) >= 0) pen->Style |= v;
                   } else if (Is(n, "Join")) {
                       if ((v = ValueOf(kPenJoins, a)) >= 0) pen->Style |= v;
                   } else if (Is(n, "Pattern")) {
                       if ((v = ValueOf(kPenPatterns, a)) >= 0) pen->Pattern = v;
                   }
               });
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlElement* child = AsElement(element->GetChild(i));
        if (!child) continue;
        const QString& n = child->GetName();
        if (Is(n, "DashStyle")) {
            ZuArray<double> values;
            // The list is cut to the size of DashStyle before it is copied, which also keeps the
            // count within the array for the writer.
            const int count =
                std::min(ZuXml::ParseDoubleList(ZuXml::ElementString(child), values), kStyleDashMax);
            pen->DashCount = static_cast<uint8_t>(count);
            for (int k = 0; k < count; ++k) pen->DashStyle[k] = static_cast<float>(values[k]);
        } else if (Is(n, "BitmapFile")) {
            const QByteArray dib = LoadBitmapFile(child);
            if (dib.isEmpty())
                pen->BitmapPattern.Clear();
            else
                pen->BitmapPattern.Set(dib);
        } else if (Is(n, "ScaleDispControl")) {
            ReadScaleChild(child, &pen->ScaleDispControl);
        } else if (Is(n, "VpatPen")) {
            for (int k = 0; k < child->GetChildCount(); ++k) {
                const ZuXmlElement* symbol = AsElement(child->GetChild(k));
                if (symbol && Is(symbol->GetName(), "VSymbol")) {
                    int size = 0;
                    const QByteArray block = ReadVSymbol(symbol, &size);
                    // ReadVSymbol returns an empty block only for a null or wrongly named element;
                    // a symbol without usable segments still yields its head and is stored.
                    if (!block.isEmpty()) {
                        pen->Symbol.Set(block);
                        pen->SymbolSize = size;
                    }
                }
            }
            // Taken once, before the attributes below can alter Style, so cap and join are both
            // judged by the pen's own Geometric attribute.
            const bool geometric = (pen->Style & 0x10000) != 0;
            QemReadXml(kArcPenFile, child, *pen, {kPenSymbol}, [pen, geometric](const ZuXmlAttribute* a) {
                const QString& an = a->GetName();
                int v;
                if (Is(an, "EndCap")) {
                    // ROUND has the value 0 and fails this test, so it leaves both VpatPen and
                    // Style as they are.
                    if ((v = ValueOf(kSymbolEndCaps, a)) > 0) {
                        pen->VpatPen = (pen->VpatPen & ~0x0F) | v;
                        // For a pen that is not geometric the symbol's cap also becomes the pen's
                        // cap: FLAT is 2 here and 2 << 8 is 0x200, the FLAT of kPenEndCaps. A
                        // geometric pen keeps the cap it stated itself.
                        if (!geometric) pen->Style |= v << 8;
                    }
                } else if (Is(an, "Join")) {
                    if ((v = ValueOf(kSymbolJoins, a)) > 0) {
                        pen->VpatPen = (pen->VpatPen & ~0xF0) | v;
                        // The same shift works for joins: BEVEL 0x10 becomes 0x1000 and MITER 0x20
                        // becomes 0x2000.
                        if (!geometric) pen->Style |= v << 8;
                    }
                } else if (Is(an, "Fit")) {
                    if ((v = ValueOf(kSymbolFits, a)) > 0) pen->VpatPen = (pen->VpatPen & ~0x0F00) | v;
                }
            });
        }
    }
    // Done last, when the children have supplied the symbol. The flag is derived from the data and
    // not read from a word, and ArcPenHasSymbolPat requires it.
    if (pen->Symbol.HasData() && pen->SymbolSize > 0) pen->VpatPen |= 0x10000000;
    return 1;
}

int QemBaseParser::ReadPolBrush(const ZuXmlElement* element, PolBrush* brush)
{
    if (!brush) return 0;
    *brush = PolBrush();
    if (!element) return 1;
    // The symbol attributes of a brush sit on its own start tag, so they are read here with the
    // rest; a pen has them on its VpatPen child.
    QemReadXml(kPolBrushFile, element, *brush, {kHead, kBrushColours, kBrushFlags, kBrushSymbol},
               [brush](const ZuXmlAttribute* a) {
                   const QString& n = a->GetName();
                   int v;
                   if (Is(n, "Pattern")) {
                       if ((v = ValueOf(kBrushPatterns, a)) >= 0) brush->Pattern = static_cast<uint8_t>(v);
                   } else if (Is(n, "ExHatch")) {
                       brush->Pattern = Byte(a);
                   } else if (Is(n, "Mode")) {
                       if ((v = ValueOf(kBrushModes, a)) >= 0) brush->Mode = static_cast<uint8_t>(v);
                   }
               });
    ReadPatternChildren(element, &brush->PatternData, &brush->PatternSize, &brush->ScaleDispControl);
    return 1;
}

int QemBaseParser::ReadPntPat(const ZuXmlElement* element, PntPat* pattern)
{
    if (!pattern) return 0;
    *pattern = PntPat();
    if (!element) return 1;
    // Point patterns have no word attributes, so the field lists are enough and no callback is
    // passed. The pattern size comes from the children, not from an attribute.
    QemReadXml(kPntPatFile, element, *pattern, {kHead, kPatternBitmap, kPatternSymbol, kPatternTail});
    ReadPatternChildren(element, &pattern->PatternData, &pattern->PatternSize, &pattern->ScaleDispControl);
    return 1;
}

// Brushes and point patterns carry their pattern (a bitmap file or a vector
// symbol) and scale range as the same child elements.
void QemBaseParser::ReadPatternChildren(const ZuXmlElement* element, StyleBlob* data, int32_t* size,
                                        ScaleDispControl* scale)
{
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlElement* child = AsElement(element->GetChild(i));
        if (!child) continue;
        const QString& n = child->GetName();
        if (Is(n, "BitmapFile")) {
            // Each bitmap or symbol child replaces data and size together, so if both are present
            // the last one wins. A bitmap that cannot be loaded leaves an empty blob, even over an
            // earlier symbol.
            const QByteArray dib = LoadBitmapFile(child);
            *data = dib.isEmpty() ? StyleBlob() : StyleBlob(dib);
            *size = static_cast<int32_t>(QemDibTotalSize(dib));
        } else if (Is(n, "VSymbol")) {
            int symbolSize = 0;
            const QByteArray block = ReadVSymbol(child, &symbolSize);
            *data = block.isEmpty() ? StyleBlob() : StyleBlob(block);
            *size = symbolSize;
        } else if (Is(n, "ScaleDispControl")) {
            ReadScaleChild(child, scale);
        }
    }
}

// Builds the block by appending one segment at a time to a zeroed head and filling in the counts
// at the end. Attributes that are absent therefore read as zero. The size, when asked for, is that
// of the whole block, head included.
QByteArray QemBaseParser::ReadVSymbol(const ZuXmlElement* element, int* size)
{
    if (size) *size = 0;
    if (!element || !Is(element->GetName(), "VSymbol")) return {};
    QByteArray block(kSymbolHead, '\0');
    // Fetches the address anew on each use, because resizing the block for a segment may move it.
    // A pointer kept from before a resize would dangle.
    auto head = [&]() { return reinterpret_cast<uint8_t*>(block.data()); };
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = element->GetAttribute(i);
        if (Is(a->GetName(), "Rotation")) {
            const float rotation = Float(a);
            uint32_t bits;
            std::memcpy(&bits, &rotation, 4);
            PutU32(head() + 40, bits);
        } else if (Is(a->GetName(), "Rect")) {
            FPointArray pairs;
            // The four numbers are parsed as two points, so "0,0,10,5" puts 0, 0, 10 and 5 at
            // offsets 8, 16, 24 and 32. With fewer than two points the rectangle stays zero.
            if (ZuXml::AttrPoints2(a, pairs) >= 2) {
                const double v[4] = {pairs[0].x, pairs[0].y, pairs[1].x, pairs[1].y};
                for (int k = 0; k < 4; ++k) {
                    uint64_t bits;
                    std::memcpy(&bits, &v[k], 8);
                    PutU64(head() + 8 + 8 * k, bits);
                }
            }
        }
    }
    int32_t segments = 0;
    int64_t segmentBytes = 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlElement* seg = AsElement(element->GetChild(i));
        if (!seg || !Is(seg->GetName(), "VPatSegment")) continue;
        int32_t flags = 0;
        for (int k = 0; k < seg->GetAttributeCount(); ++k) {
            const ZuXmlAttribute* a = seg->GetAttribute(k);
            if (Is(a->GetName(), "Type")) {
                const QString type = ZuXml::AttrString(a).trimmed();
                if (Is(type, "Polyline"))
                    flags |= 1;
                else if (Is(type, "Polygon"))
                    flags |= 2;
            } else if (Is(a->GetName(), "Circle")) {
                if (ZuXml::AttrInt(a)) flags |= 0x10;
            }
        }
        // This comes before the children are looked at, so a segment with neither a known Type nor
        // a nonzero Circle is dropped even if it holds a pen or brush.
        if (flags == 0) continue;
        // A segment without a pen or brush child keeps a zeroed style.
        uint8_t style[kStyleArea] = {};
        FPointArray points;
        for (int k = 0; k < seg->GetChildCount(); ++k) {
            const ZuXmlElement* child = AsElement(seg->GetChild(k));
            if (!child) continue;
            if (Is(child->GetName(), "ArcPen")) {
                ArcPen pen;
                ReadArcPen(child, &pen);
                CompactPen compact;
                ArcPenToCompact(pen, compact);
                // Clears what an earlier style child may have left, so the last pen or brush wins
                // without a mix of both.
                std::memset(style, 0, sizeof(style));
                std::memcpy(style, compact.bytes, CompactPen::kSize);
                // The child decides the type over the Type attribute, because the type tells
                // readers of the block how to decode the style bytes. The circle bit is kept: 0x12
                // with a pen child becomes 0x11.
                flags = (flags & ~0x0F) | 1;
            } else if (Is(child->GetName(), "PolBrush")) {
                PolBrush brush;
                ReadPolBrush(child, &brush);
                CompactBrush compact;
                PolBrushToCompact(brush, compact);
                std::memset(style, 0, sizeof(style));
                std::memcpy(style, compact.bytes, CompactBrush::kSize);
                flags = (flags & ~0x0F) | 2;
            } else if (Is(child->GetName(), "POS")) {
                points.SetSize(0);
                ZuXml::ElementPoints2(child, points);
            }
        }
        const int n = points.GetSize();
        // A segment with fewer than two points is left out entirely, before the block grows, so it
        // is not counted either.
        if (n < 2) continue;
        const qsizetype bytes = kSegmentHead + qsizetype{24} * n;
        const qsizetype at = block.size();
        block.resize(at + bytes);
        // Must be taken after the resize, and is good only until the next one.
        uint8_t* s = head() + at;
        PutI32(s, flags);
        PutI32(s + 4, n);
        std::memcpy(s + 8, style, kStyleArea);
        for (int k = 0; k < n; ++k) {
            // Only x and y are read from the XML; z is stored as 0 to keep the 24-byte point that
            // Segments() steps over.
            const double v[3] = {points[k].x, points[k].y, 0.0};
            for (int c = 0; c < 3; ++c) {
                uint64_t b;
                std::memcpy(&b, &v[c], 8);
                PutU64(s + kSegmentHead + 24 * k + 8 * c, b);
            }
        }
        ++segments;
        segmentBytes += bytes;
    }
    // The head size doubles as the mark Segments() checks, and the count at 44 bounds its loop.
    // The value at 48 is the total length of the segments without the head.
    PutI32(head(), kSymbolHead);
    PutI32(head() + 44, segments);
    PutI32(head() + 48, static_cast<int32_t>(segmentBytes));
    if (size) *size = static_cast<int>(block.size());
    return block;
}
