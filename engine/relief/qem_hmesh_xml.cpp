// The mesh's <QemHMesh> element of the elevation project's XML file: the
// frame, the size and the heights row by row, rows of nothing but missing
// data left out, the reserved heights as -9998 (no data) and -9999 (water).

#include <algorithm>
#include <new>

#include "engine/relief/qem_hmesh.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

constexpr int32_t kTextNoData = -9998;
constexpr int32_t kTextWater = -9999;

// Lets the reader take child and attribute names in either case, so ld with n counts as a row just
// as LD with N does. The text in what must be Latin-1.
bool Is(QStringView name, const char* what)
{
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// The text value of a raw height. An ordinary height that happens to equal
// one of the two text codes (-9.998 m at a factor of 0.001) moves one raw
// unit away from it, so that it never reads back as no data or water.
int32_t TextValue(int32_t raw)
{
    if (raw == HeightNoData) return kTextNoData;
    if (raw == HeightWater) return kTextWater;
    // The two codes are neighbours, so each height moves outwards: -9998 becomes -9997 and -9999
    // becomes -10000. Moving inwards, each would land on the other's code.
    if (raw == kTextNoData) return kTextNoData + 1;
    if (raw == kTextWater) return kTextWater - 1;
    return raw;
}

QString LatLonText(double lon, double lat) { return QString::fromUtf16(ZuStr::FormatLatLon(lon, lat, 5)); }

}  // namespace

// Writes DataInfo ahead of HeightData, because ReadXml needs the size before it can place rows.
// The result is 1 on each path, with a null writer too, when nothing is written.
int QemHMesh::WriteXml(ZuXmlWriter* writer, int level) const
{
    if (!writer) return 1;
    const int l = level + 1;
    const bool noData = writer->FindNameId(QStringLiteral("NoData")) != 0;
    writer->Printf(level, u"<QemHMesh>");
    writer->Printf(l, u"<Title>%s</Title>", ZuXml::Escape(Title, true));
    // In degrees each corner is longitude before latitude and PROJECTION goes along; otherwise the
    // four numbers run y0, x0, y1, x1 and KEI goes along. ReadXml picks the order by CoordType, so
    // both must change together.
    if (CoordType == 2)
        writer->Printf(l, u"<MeshCoord Rect=\"%s,%s\"  CoordType=\"%d\" JGD=\"%d\" PROJECTION=\"%d\"/>",
                       LatLonText(Rect.x0, Rect.y0), LatLonText(Rect.x1, Rect.y1), CoordType, JGD,
                       PROJECTION);
    else
        writer->Printf(l, u"<MeshCoord Rect=\"%s,%s,%s,%s\"  CoordType=\"%d\" KEI=\"%d\" JGD=\"%d\" />",
                       ZuXml::FormatDouble(Rect.y0), ZuXml::FormatDouble(Rect.x0),
                       ZuXml::FormatDouble(Rect.y1), ZuXml::FormatDouble(Rect.x1), CoordType, KEI, JGD);
    writer->Printf(l, u"<DataInfo Width=\"%d\" Height=\"%d\" HeightFactor=\"%s\" UPP=\"%s\" />", Width,
                   Height, ZuXml::FormatDouble(HeightFactor), ZuXml::FormatDouble(UPP));
    writer->Printf(l, u"<HeightData Min=\"%d\" Max=\"%d\">", Min, Max);
    // The count check keeps every row pointer below inside Heights. A mesh whose heights are not
    // loaded still writes an empty HeightData element.
    if (!noData && Width > 0 && Height > 0 && static_cast<int64_t>(Heights.size()) == CellCount()) {
        // One row at a time, from a copy: the mesh's own heights stay as
        // they are while they are written.
        std::vector<int> row(static_cast<size_t>(Width));
        for (int32_t y = 0; y < Height; ++y) {
            const int32_t* raw = &Heights[static_cast<size_t>(int64_t{y} * Width)];
            bool empty = true;
            for (int32_t c = 0; c < Width; ++c) {
                row[static_cast<size_t>(c)] = TextValue(raw[c]);
                // Tests the raw value, so only HeightNoData counts as missing; one water cell is
                // enough to have the whole row written.
                empty = empty && raw[c] == HeightNoData;
            }
            if (empty) continue;
            writer->Printf(l + 1, u"<LD N=\"%d\">", y);
            writer->WriteIntArray(l + 2, row.data(), Width);
            writer->Printf(l + 1, u"</LD>");
        }
    }
    writer->Printf(l, u"</HeightData>");
    writer->Printf(level, u"</QemHMesh>\r\n");
    return 1;
}

// Sets fields as their elements are met, so an absent one keeps its value and a result of 0 can
// leave some already changed. 0 means another element, a plane rectangle with fewer than four
// numbers, or heights that do not match the final size.
int QemHMesh::ReadXml(const ZuXmlElement* element, QemBaseParser* /*parser*/)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT || element->GetName() != u"QemHMesh") return 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* child = static_cast<const ZuXmlElement*>(node);
        const QStringView name = child->GetNameView();
        if (Is(name, "Title")) {
            Title = ZuXml::ElementString(child);
        } else if (Is(name, "MeshCoord")) {
            QString rect;
            // Attributes are gathered first because Rect is written before CoordType, and the type
            // decides how its text is read.
            for (int k = 0; k < child->GetAttributeCount(); ++k) {
                const ZuXmlAttribute* a = child->GetAttribute(k);
                const QStringView an = a->GetNameView();
                if (Is(an, "Rect"))
                    rect = ZuXml::AttrString(a);
                else if (Is(an, "CoordType"))
                    CoordType = ZuXml::AttrInt(a);
                else if (Is(an, "KEI"))
                    KEI = ZuXml::AttrInt(a);
                else if (Is(an, "JGD"))
                    JGD = ZuXml::AttrInt(a);
                else if (Is(an, "PROJECTION"))
                    PROJECTION = ZuXml::AttrInt(a);
            }
            if (CoordType == 2) {
                const qsizetype comma = rect.indexOf(u',');
                if (comma >= 0) {
                    ZuStr::ParseLatLon(rect.left(comma), &Rect.x0, &Rect.y0);
                    ZuStr::ParseLatLon(rect.mid(comma + 1), &Rect.x1, &Rect.y1);
                }
            } else {
                QString text = rect;
                // Commas become spaces so that either separator, or a mix, gives the same tokens;
                // tokens past the fourth are ignored.
                text.replace(u',', u' ');
                const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
                if (tokens.size() < 4) return 0;
                Rect.y0 = ZuStr::ToDouble(tokens[0]);
                Rect.x0 = ZuStr::ToDouble(tokens[1]);
                Rect.y1 = ZuStr::ToDouble(tokens[2]);
                Rect.x1 = ZuStr::ToDouble(tokens[3]);
            }
        } else if (Is(name, "DataInfo")) {
            for (int k = 0; k < child->GetAttributeCount(); ++k) {
                const ZuXmlAttribute* a = child->GetAttribute(k);
                const QStringView an = a->GetNameView();
                if (Is(an, "Width"))
                    Width = ZuXml::AttrInt(a);
                else if (Is(an, "Height"))
                    Height = ZuXml::AttrInt(a);
                else if (Is(an, "HeightFactor"))
                    HeightFactor = ZuXml::AttrDouble(a);
                else if (Is(an, "UPP"))
                    UPP = ZuXml::AttrDouble(a);
            }
        } else if (Is(name, "HeightData")) {
            for (int k = 0; k < child->GetAttributeCount(); ++k) {
                const ZuXmlAttribute* a = child->GetAttribute(k);
                if (Is(a->GetNameView(), "Min"))
                    Min = ZuXml::AttrInt(a);
                else if (Is(a->GetNameView(), "Max"))
                    Max = ZuXml::AttrInt(a);
            }
            // Both sides positive and the product (in 64 bits) within the cap.
            if (Width < 1 || Height < 1 || CellCount() > kMaxCells) continue;
            try {
                // Filled with the text code, not HeightNoData, so that the pass after the rows
                // translates cells never written and cells read alike.
                Heights.assign(static_cast<size_t>(CellCount()), kTextNoData);
            } catch (const std::bad_alloc&) {
                Heights.clear();
                continue;
            }
            ZuArray<int> values;
            for (int k = 0; k < child->GetChildCount(); ++k) {
                const ZuXmlNode* rowNode = child->GetChild(k);
                if (!rowNode || rowNode->GetObjectType() != ZUXML_ELEMENT) continue;
                const auto* row = static_cast<const ZuXmlElement*>(rowNode);
                if (!Is(row->GetNameView(), "LD")) continue;
                int n = -1;
                if (const ZuXmlAttribute* a = row->FindAttribute(u"N", Qt::CaseInsensitive))
                    n = ZuXml::AttrInt(a);
                // An LD without N keeps -1 and is skipped here, as is a row past the grid, which
                // copy_n would write outside Heights.
                if (n < 0 || n >= Height) continue;
                values.RemoveAll();
                // Values beyond Width are dropped, or they would run on into the next row. With
                // Width 8, five values for row 1 fill cells 8 to 12, and 13 to 15 stay no data.
                const int count = std::min(ZuXml::ElementIntArray(row, values), static_cast<int>(Width));
                std::copy_n(values.GetData(), std::max(count, 0),
                            &Heights[static_cast<size_t>(int64_t{n} * Width)]);
            }
            for (int32_t& v : Heights) {
                if (v == kTextNoData)
                    v = HeightNoData;
                else if (v == kTextWater)
                    v = HeightWater;
            }
        }
    }
    // A size given again after the heights describes another grid than the
    // one read: the element is damaged.
    if (HasHeights() && static_cast<int64_t>(Heights.size()) != CellCount()) {
        // For example, 16 heights read at 8 x 2 and then a Width of 9 give 18 cells, more than the
        // vector holds.
        Heights.clear();
        return 0;
    }
    return 1;
}
