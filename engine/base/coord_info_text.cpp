// Point texts of a frame and its <CoordInfo> XML element.

#include <cmath>

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "engine/base/coord_info.h"
#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// The result is a view, not a copy: the format string has to live as long as it is used. A null or
// empty format selects the fallback.
QStringView FormatOr(const QString* format, QStringView fallback)
{
    return format && !format->isEmpty() ? QStringView(*format) : fallback;
}

// A run of blanks and commas counts as one separator, and empty parts are dropped, so " 1, 2 "
// gives two parts. The expression is built once and reused.
QStringList SplitBlanksCommas(const QString& text)
{
    static const QRegularExpression kSeparators(QStringLiteral("[\\s,]+"));
    return text.split(kSeparators, Qt::SkipEmptyParts);
}

double Decimal(QStringView text) { return CrtParse::ToDouble(text.trimmed()); }

// Asks for 5 digits where FormatPoint asks for 1, because this text is stored and read back rather
// than shown.
QString LatLonText(const _FPOINT& p) { return QString::fromUtf16(ZuStr::FormatLatLon(p.x, p.y, 5)); }

}  // namespace

// Plane and paper points are printed as y then x, so a custom format needs two floating-point
// fields in that order. Degree frames ignore the format. Other kinds return 0 and leave out
// unchanged.
int CoordInfo::FormatPoint(const _FPOINT& p, QString& out, const QString* format) const
{
    if (rec_.Type == kPlane || IsPaper()) {
        out = TextFormat(FormatOr(format, u"%10.3f %10.3f (m)"), p.y, p.x);
        return 1;
    }
    if (IsDegree()) {
        out = QString::fromUtf16(ZuStr::FormatLatLon(p.x, p.y, 1));
        return 1;
    }
    return 0;
}

// The meaning of first depends on the kind: y for plane frames, x for paper, longitude for
// degrees. ParsePointXY uses the same order, so the two must change together. A custom format
// holds one number and is applied to each part.
int CoordInfo::FormatPointXY(const _FPOINT& p, QString& first, QString& second, const QString* format) const
{
    const QStringView f = FormatOr(format, u"%10.3f");
    if (rec_.Type == kPlane) {
        first = TextFormat(f, p.y);
        second = TextFormat(f, p.x);
        return 1;
    }
    if (IsPaper()) {
        first = TextFormat(f, p.x);
        second = TextFormat(f, p.y);
        return 1;
    }
    if (IsDegree()) {
        // The hemisphere letter carries the sign, so the number is printed without one: -5.5
        // becomes W followed by 5.5 degrees. Zero counts as E or N.
        first = QString(p.x >= 0 ? u'E' : u'W') + QString::fromUtf16(ZuStr::FormatDms(std::fabs(p.x), 2));
        second = QString(p.y >= 0 ? u'N' : u'S') + QString::fromUtf16(ZuStr::FormatDms(std::fabs(p.y), 2));
        return 1;
    }
    return 0;
}

// Reads the pair in the order FormatPointXY writes it. For a plane frame the first text is y, so
// swapping the assignments would mirror the point across the diagonal. An unsupported kind returns
// 0 and leaves out as it was.
int CoordInfo::ParsePointXY(const QString& first, const QString& second, _FPOINT& out) const
{
    if (rec_.Type == kPlane) {
        out.x = Decimal(second);
        out.y = Decimal(first);
        return 1;
    }
    if (IsPaper()) {
        out.x = Decimal(first);
        out.y = Decimal(second);
        return 1;
    }
    if (IsDegree()) {
        out.x = ZuStr::ParseAngle(first.trimmed());
        out.y = ZuStr::ParseAngle(second.trimmed());
        return 1;
    }
    return 0;
}

int CoordInfo::FormatPaperPoint(const _FPOINT& mm, QString& out, const QString* format) const
{
    // The text is the same for all three kinds, in millimetres with x first, since it describes a
    // place on the sheet and not on the ground.
    if (rec_.Type != kPlane && !IsPaper() && !IsDegree()) return 0;
    out = TextFormat(FormatOr(format, u"%7.2f %7.2f (mm)"), mm.x, mm.y);
    return 1;
}

// Writes the fields of the frame's own kind, plus the type and the height settings, which are
// common to all. ReadXml depends on the element names, the order of the numbers and the angle
// texts used here.
int CoordInfo::WriteXml(ZuXmlWriter& w, int level) const
{
    using ZuXml::FormatDouble;
    const CoordInfoRecord& r = rec_;
    const int in = level + 1;
    w.Printf(level, u"<CoordInfo>");
    w.Printf(in, u"<CoordType Type=\"%d\" JGD=\"%d\"/>", int(r.Type), int(r.JGD));
    switch (r.Type) {
        case kPlane:
            // Two opposite corners suffice, each as y then x; the reader's Recalc derives the
            // other two. ParseRectQP expects this order.
            w.Printf(in, u"<RectQP>%s,%s,%s,%s</RectQP>", FormatDouble(r.RectQP[0].y),
                     FormatDouble(r.RectQP[0].x), FormatDouble(r.RectQP[2].y), FormatDouble(r.RectQP[2].x));
            w.Printf(in, u"<RectResolution>%s</RectResolution>", FormatDouble(r.RectResolution[0]));
            // At most one system is written, and RectKei wins over UtmZone. With both zero neither
            // element appears.
            if (r.RectKei != 0)
                w.Printf(in, u"<RectKei>%d</RectKei>", r.RectKei);
            else if (r.UtmZone != 0)
                w.Printf(in, u"<UtmZone>%d</UtmZone>", r.UtmZone);
            w.Printf(in, u"<RectScaleDenomi>%s</RectScaleDenomi>", FormatDouble(r.RectScaleDenomi));
            break;
        case kDegree:
            w.Printf(in, u"<DegQP>%s,%s</DegQP>", LatLonText(r.DegQP[0]), LatLonText(r.DegQP[2]));
            w.Printf(in,
                     u"<DegResolution HorizontalPixel=\"%s\"  VerticalPixel=\"%s\" "
                     u"HorizontalUnit=\"%s\" VerticalUnit=\"%s\"/>",
                     FormatDouble(r.HorizontalPixel), FormatDouble(r.VerticalPixel),
                     ZuStr::FormatDmsString(r.HorizontalUnit, 5), ZuStr::FormatDmsString(r.VerticalUnit, 5));
            w.Printf(in, u"<DegScaleDenomi>%s</DegScaleDenomi>", FormatDouble(r.DegScaleDenomi));
            break;
        case kPaper:
            w.Printf(in, u"<PaperSize>%s,%s</PaperSize>", FormatDouble(r.PaperSize.width),
                     FormatDouble(r.PaperSize.height));
            w.Printf(in, u"<PaperResolution>%s</PaperResolution>", FormatDouble(r.PaperResolution[0]));
            w.Printf(in, u"<PaperScaleDenomi>%s</PaperScaleDenomi>", FormatDouble(r.PaperScaleDenomi));
            // The origin is written y first, unlike PaperSize above, which starts with the width.
            w.Printf(in, u"<PaperOrigin>%s,%s</PaperOrigin>", FormatDouble(r.PaperOrigin.y),
                     FormatDouble(r.PaperOrigin.x));
            break;
        default:
            break;
    }
    w.Printf(in, u"<CoordZ Offset=\"%s\" Factor=\"%s\"/>", FormatDouble(r.CoordZ.Offset),
             FormatDouble(r.CoordZ.Factor));
    w.Printf(level, u"</CoordInfo>");
    return 1;
}

// Lays the element over the current record: whatever the XML leaves out keeps its present value,
// so the starting state of the frame matters. Element names must match in case, attribute names
// need not. A null or differently named element returns 0 before anything changes.
int CoordInfo::ReadXml(const ZuXmlElement* e)
{
    if (!e || e->GetName() != QLatin1String("CoordInfo")) return 0;
    CoordInfoRecord& r = rec_;
    const auto attr = [](const ZuXmlElement* c, const char16_t* name) {
        return c->FindAttribute(QStringView(name), Qt::CaseInsensitive);
    };
    for (int i = 0; i < e->GetChildCount(); ++i) {
        const ZuXmlNode* node = e->GetChild(i);
        // Text and comment nodes are passed over, which also makes the cast below valid.
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* c = static_cast<const ZuXmlElement*>(node);
        const QString& name = c->GetName();
        const QString& text = ZuXml::ElementText(c);
        if (name == u"CoordType") {
            if (const ZuXmlAttribute* a = attr(c, u"Type")) r.Type = uint8_t(ZuXml::AttrInt(a));
            if (const ZuXmlAttribute* a = attr(c, u"JGD")) r.JGD = uint8_t(ZuXml::AttrInt(a));
        } else if (name == u"CoordZ") {
            if (const ZuXmlAttribute* a = attr(c, u"Offset")) r.CoordZ.Offset = ZuXml::AttrDouble(a);
            if (const ZuXmlAttribute* a = attr(c, u"Factor")) r.CoordZ.Factor = ZuXml::AttrDouble(a);
        } else if (name == u"RectQP") {
            ParseRectQP(text, r.RectQP);
        } else if (name == u"RectKei") {
            r.RectKei = CrtParse::ToInt(QStringView(text).trimmed());
        } else if (name == u"UtmZone") {
            r.UtmZone = CrtParse::ToInt(QStringView(text).trimmed());
        } else if (name == u"RectResolution") {
            // One number serves both axes, matching WriteXml, which stores the first of the two.
            r.RectResolution[0] = r.RectResolution[1] = Decimal(text);
        } else if (name == u"RectScaleDenomi") {
            r.RectScaleDenomi = Decimal(text);
        } else if (name == u"DegQP") {
            ParseDegPair(text, r.DegQP);
        } else if (name == u"DegResolution") {
            if (const ZuXmlAttribute* a = attr(c, u"HorizontalPixel"))
                r.HorizontalPixel = ZuXml::AttrDouble(a);
            if (const ZuXmlAttribute* a = attr(c, u"VerticalPixel")) r.VerticalPixel = ZuXml::AttrDouble(a);
            // The units are stored as angle texts by WriteXml, so they go through ParseAngle and
            // not through the plain number reader used for the pixel counts.
            if (const ZuXmlAttribute* a = attr(c, u"HorizontalUnit"))
                r.HorizontalUnit = ZuStr::ParseAngle(ZuXml::AttrString(a).trimmed());
            if (const ZuXmlAttribute* a = attr(c, u"VerticalUnit"))
                r.VerticalUnit = ZuStr::ParseAngle(ZuXml::AttrString(a).trimmed());
        } else if (name == u"DegScaleDenomi") {
            r.DegScaleDenomi = Decimal(text);
        } else if (name == u"PaperScaleDenomi") {
            r.PaperScaleDenomi = Decimal(text);
        } else if (name == u"PaperSize") {
            const QStringList parts = SplitBlanksCommas(text);
            // A lone number sets the width and leaves the height as it was.
            if (parts.size() > 0) r.PaperSize.width = Decimal(parts[0]);
            if (parts.size() > 1) r.PaperSize.height = Decimal(parts[1]);
        } else if (name == u"PaperResolution") {
            r.PaperResolution[0] = r.PaperResolution[1] = Decimal(text);
        } else if (name == u"PaperOrigin") {
            const QStringList parts = SplitBlanksCommas(text);
            // The first number is y, as WriteXml puts it.
            if (parts.size() > 0) r.PaperOrigin.y = Decimal(parts[0]);
            if (parts.size() > 1) r.PaperOrigin.x = Decimal(parts[1]);
        }
    }
    // Run once after the loop because child elements may come in any order: the derived values
    // depend on the type, the corners and the system together.
    Recalc();
    return 1;
}

// Fills corners 0 and 2 from four numbers in the order y, x, y, x. The text
// "-38000,-6000,-37000,-5000" gives corner 0 at x -6000, y -38000 and corner 2 at x -5000, y
// -37000. Corners 1 and 3 are left to the caller, and further numbers are ignored.
int ParseRectQP(const QString& text, _FPOINT corners[4])
{
    const QStringList parts = SplitBlanksCommas(text);
    double* fields[4] = {&corners[0].y, &corners[0].x, &corners[2].y, &corners[2].x};
    for (int i = 0; i < 4; ++i) {
        // Corners are written as the numbers arrive, so with too few of them the earlier ones have
        // already been replaced when 0 is returned.
        if (i >= parts.size()) return 0;
        *fields[i] = Decimal(parts[i]);
    }
    return 1;
}

// Splits at commas alone, so blanks inside either position text stay part of it. With fewer than
// two parts it returns 0 and touches no corner. Corners 1 and 3 are not set.
int ParseDegPair(const QString& text, _FPOINT corners[4])
{
    const QStringList parts = text.split(u',');
    if (parts.size() < 2) return 0;
    ZuStr::ParseLatLon(parts[0].trimmed(), &corners[0].x, &corners[0].y);
    ZuStr::ParseLatLon(parts[1].trimmed(), &corners[2].x, &corners[2].y);
    return 1;
}
