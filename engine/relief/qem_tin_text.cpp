// The network's XML element, its triangle text lists (".txt", ".csv") with
// the ".prj" beside them, and loading and saving by extension.

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_file_header.h"
#include "engine/geo/plane_rect.h"
#include "engine/relief/qem_tin.h"
#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_text_reader.h"
#include "util/core/zu_xml_object.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Caps what a Params count may reserve ahead: a Points count of 1000000 asks for room for 65537,
// and the rest comes from the ReservePoints(1) made for each Point read.
constexpr int64_t kMaxXmlReserve = 65536;

bool Is(const QString& name, const char* what)
{
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// Lower-cased and with its dot, so "Relief.CSV" compares equal to ".csv".
QString Extension(const QString& path) { return ZuSplitPath(path).extension.toLower(); }

// Corners whose numbers no point has are cleared, so nothing indexes the
// points with them; answers whether any was.
bool ClearBadTriangles(QemTin& tin)
{
    bool bad = false;
    for (int32_t i = 1; i <= tin.TriangleCount; ++i) {
        TinTriangle& t = tin.Triangles[i];
        for (int32_t v : t.V) {
            // Points are numbered from 1, so a corner of 0 counts as bad just like one past
            // PointCount.
            if (v >= 1 && v <= tin.PointCount) continue;
            // The slot is emptied as a whole but stays counted, so the triangles after it keep
            // their places. The loop has to stop here, since the corners it was walking have just
            // been reset.
            t = TinTriangle{};
            bad = true;
            break;
        }
    }
    return bad;
}

// The names and figures of one datum as the .prj spells them. The axis and flattening are text, so
// they go out digit for digit with no number formatting in between.
struct PrjNames {
    const char* system;
    const char* gcs;
    const char* datum;
    const char* ellipsoid;
    const char* a;
    const char* invF;
};

// JGD2011 is asked first, so a frame that answers to both tests gets the 2011 names. Whatever
// passes neither is written as Tokyo on the Bessel ellipsoid.
PrjNames NamesFor(const CoordInfo& frame)
{
    if (frame.IsJgd2011())
        return {"JGD2011_Japan_Zone", "GCS_JGD_2011", "D_JGD_2011", "GRS_1980", "6378137.0", "298.257222101"};
    if (frame.IsJgd())
        return {"JGD2000_Japan_Zone", "GCS_JGD_2000", "D_JGD_2000", "GRS_1980", "6378137.0", "298.257222101"};
    return {"Japan_Zone", "GCS_Tokyo", "D_Tokyo", "Bessel_1841", "6377397.155", "299.1528128"};
}

// Well-known numbers: a key for the first-corner matching of the import
// that nearly equal x values share with their neighbours.
int64_t MatchKey(double x)
{
    // Thousandths, rounded down: 1.2345 gives 1234 and -0.0005 gives -1.
    const double k = std::floor(x * 1000);
    // Written as a negation so that NaN, which fails the comparison, also ends up here. Below 9e15
    // the cast to int64_t is well defined; the values beyond share key 0 and are told apart by the
    // point comparison.
    if (!(std::fabs(k) < 9e15)) return 0;
    return static_cast<int64_t>(k);
}

}  // namespace

// ---- XML ---------------------------------------------------------------------------------

int QemTin::WriteXml(ZuXmlWriter* writer, int indent, ZuProgress*)
{
    if (!writer) return 0;
    const int l = indent + 1;
    writer->Printf(indent, u"<QemTin>");
    writer->Printf(l, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), false));
    CoordInfo::WriteXml(*writer, l);
    // Comes before the lists so that a reader going through in order can reserve room ahead of the
    // elements.
    writer->Printf(l, u"<Params Disp=\"%d\" Points=\"%d\" Triangles=\"%d\" />", Disp, PointCount,
                   TriangleCount);
    writer->Printf(l, u"<Points>");
    // Slot 0 is not written. A point's place in this list is the number the triangles use for it,
    // so the order must not change.
    for (int32_t i = 1; i <= PointCount; ++i) {
        const _FPOINT& p = Points[i];
        writer->Printf(l + 1, u"<Point POS=\"%s,%s,%s\" />", ZuXml::FormatDouble(p.x),
                       ZuXml::FormatDouble(p.y), ZuXml::FormatDouble(p.z));
    }
    writer->Printf(l, u"</Points>");
    writer->Printf(l, u"<Triangles>");
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        const TinTriangle& t = Triangles[i];
        // Corners alone are stored: on reading, ids follow from the order of the elements and
        // neighbours are linked afresh in OnXmlLoaded.
        writer->Printf(l + 1, u"<Triangle POS=\"%d,%d,%d\"/>", t.V[0], t.V[1], t.V[2]);
    }
    writer->Printf(l, u"</Triangles>");
    writer->Printf(indent, u"</QemTin>");
    return 1;
}

// Takes one element per call and answers 1 if it was used. QemTin itself has to come after its
// children, because that branch finishes the table from the points and triangles gathered by the
// earlier calls.
int QemTin::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QString name = element->GetName();
    if (Is(name, "QemTin")) {
        OnXmlLoaded(parser);
        // A triangle naming a point the document does not hold fails the load.
        return xmlBadCorners_ ? 0 : 1;
    }
    // Without a parser nothing counts as inside, and then QemTin is the one element accepted.
    const auto inside = [&](const char16_t* what) { return parser && parser->IsInsideElement(what, 1); };
    if (Is(name, "Point") && inside(u"Points")) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            if (!Is(a->GetName(), "POS")) continue;
            if (!ReservePoints(1)) return 0;
            _FPOINT p;
            ZuXml::AttrPoint(a, &p);
            // Counts up before storing, so the first point lands in slot 1.
            Points[++PointCount] = p;
        }
        return 1;
    }
    if (Is(name, "Triangle") && inside(u"Triangles")) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            if (!Is(a->GetName(), "POS")) continue;
            if (!ReserveTriangles(1)) return 0;
            // The reference is taken after the reserve, which may move the array. Corners are
            // stored unchecked here; OnXmlLoaded tests them once the number of points is final.
            TinTriangle& t = Triangles[++TriangleCount];
            t = TinTriangle{};
            t.Id = TriangleCount;
            ZuXml::AttrInt3(a, &t.V[0], &t.V[1], &t.V[2]);
            t.N[0] = t.N[1] = t.N[2] = -1;
        }
        return 1;
    }
    if (!inside(u"QemTin")) return 0;
    if (Is(name, "Title")) {
        const QString title = ZuXml::ElementString(element);
        SetTitle(title);
    } else if (Is(name, "CoordInfo")) {
        CoordInfo::ReadXml(element);
        Recalc();
    } else if (Is(name, "Params")) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString an = a->GetName();
            // Announced counts only reserve room, and no more than a bounded
            // hint: a short document cannot claim gigabytes. The elements
            // still each get their slot.
            if (Is(an, "Disp"))
                Disp = ZuXml::AttrInt(a);
            else if (Is(an, "Points"))
                ReservePoints(std::min<int64_t>(ZuXml::AttrInt(a), kMaxXmlReserve) + 1);
            else if (Is(an, "Triangles"))
                ReserveTriangles(std::min<int64_t>(ZuXml::AttrInt(a), kMaxXmlReserve) + 1);
        }
    } else if (!Is(name, "Points") && !Is(name, "Triangles")) {
        // The Points and Triangles containers hold nothing to read themselves and answer 1; other
        // names are reported as not handled.
        return 0;
    }
    return 1;
}

// The order matters: bad corners go first, because completing a triangle works from the points its
// corners name, and linking and orienting then work on the completed table.
void QemTin::OnXmlLoaded(QemBaseParser*)
{
    xmlBadCorners_ = ClearBadTriangles(*this);
    // Emptied slots name point 0, which must then exist.
    if (TriangleCount > 0 && Points.empty()) ReservePoints(0);
    for (int32_t i = 1; i <= TriangleCount; ++i)
        if (Triangles[i].Id > 0) CompleteTriangle(Triangles[i]);
    // Linking may come before orienting, since OrientTriangles swaps the neighbour links together
    // with the corners.
    RelinkNeighbours();
    OrientTriangles();
    // Ids were given out as 1 to TriangleCount during reading, so the counter carries on from the
    // highest one.
    NextTriangleId = TriangleCount;
}

// ---- Files by extension ---------------------------------------------------------------------

int QemTin::Load(const QString& path, int* code, ZuProgress* progress)
{
    const QString ext = Extension(path);
    if (ext == QStringLiteral(".ptnex")) {
        QemSetCode(code, 0);
        // Cleared for each load: if reading stops before OnXmlLoaded runs, a flag left by an
        // earlier document would report this one as damaged.
        xmlBadCorners_ = false;
        const int r = LoadXmlFile(path, 0, progress, nullptr);
        if (xmlBadCorners_) {
            QemSetCode(code, kTinDamaged);
            return 0;
        }
        return r;
    }
    // The text route is given neither code nor progress, so the caller's code is left untouched.
    if (ext == QStringLiteral(".txt") || ext == QStringLiteral(".csv")) return LoadText(path);
    return QemBase::Load(path, code, progress);
}

int QemTin::Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress)
{
    const QString ext = Extension(path);
    if (ext == QStringLiteral(".ptnex")) return SaveXmlFile(path, code, progress, 0);
    if (ext == QStringLiteral(".txt") || ext == QStringLiteral(".csv")) return SaveText(path);
    // Any other extension is replaced: saving to "hill.dat" writes "hill.ptn". Load does not do
    // this and passes the path on as given.
    return QemBase::Save(ZuSplitPath(path).WithExtension(QStringLiteral(".ptn")), backup, flags, code,
                         progress);
}

// ---- .prj ---------------------------------------------------------------------------------------

QByteArray PrjValueAfter(const QByteArray& text, const QByteArray& key)
{
    // Finds the first occurrence of the quoted key and skips it and the comma after it. The result
    // runs to the end of the text, not just over the value: "CENTRAL_MERIDIAN",139.5],UNIT...
    // gives 139.5],UNIT..., and the number parser is left to stop at the bracket.
    const qsizetype at = text.indexOf(key);
    if (at < 0 || key.isEmpty()) return {};
    return text.mid(at + key.size() + 1);
}

// An empty answer means that no .prj is to be written; paper and local frames get one, and so does
// a plane frame whose zone has no origin.
QByteArray TinPrjText(const CoordInfo& frame)
{
    if (frame.IsPaper() || frame.IsLocal()) return {};
    const PrjNames n = NamesFor(frame);
    if (frame.IsDegree())
        return TextFormat8(
            "GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],"
            "UNIT[\"Degree\",0.0174532925199433]]",
            n.gcs, n.datum, n.ellipsoid, n.a, n.invF);
    const int32_t zone = frame.Rec().RectKei;
    _FPOINT origin;
    if (!PlaneRectZoneOrigin(zone, &origin)) return {};
    // The origin is in radians, with longitude in x and latitude in y. A meridian such as 139
    // degrees 50 minutes has no finite decimal form, hence the precision of 13 against 1 for the
    // latitude.
    const QByteArray cm = ZuStr::FormatDouble(origin.x * 180 / M_PI, 13).toLatin1();
    const QByteArray lat = ZuStr::FormatDouble(origin.y * 180 / M_PI, 1).toLatin1();
    // The system name and zone join to, say, JGD2011_Japan_Zone_9, which ApplyPrjText finds again
    // by its "JAPAN_ZONE_" search.
    return TextFormat8(
        "PROJCS[\"%s_%d\",GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],"
        "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
        "PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\",0.0],"
        "PARAMETER[\"Central_Meridian\",%s],PARAMETER[\"Scale_Factor\",0.9999],"
        "PARAMETER[\"Latitude_Of_Origin\",%s],UNIT[\"Meter\",1.0]]",
        n.system, zone, n.gcs, n.datum, n.ellipsoid, n.a, n.invF, cm.constData(), lat.constData());
}

// Changes just the fields the text settles. With no known datum name JGD keeps its value, and a
// named zone outside its range leaves the type and zone as they were.
void ApplyPrjText(const QByteArray& prj, CoordInfoRecord& record)
{
    // Upper-casing lets the capital keys below match any spelling; the length limit equals the one
    // used when the file is read.
    const QByteArray text = prj.left(8191).toUpper();
    // JGD2011 first: its names would otherwise fall to the later tests.
    if (text.contains("JGD_2011") || text.contains("JGD2011"))
        record.JGD = 2;
    else if (text.contains("JGD_2000") || text.contains("JGD2000") || text.contains("WGS_1984") ||
             text.contains("WGS 1984"))
        record.JGD = 1;
    else if (text.contains("TOKYO"))
        record.JGD = 0;
    const qsizetype japan = text.indexOf("JAPAN_ZONE_");
    const qsizetype utm = text.indexOf("UTM_ZONE_");
    if (japan >= 0) {
        // 11 is the length of "JAPAN_ZONE_", so parsing starts at the zone number itself.
        const int32_t zone = CrtParse::ToLong(QByteArrayView(text).sliced(japan + 11));
        if (zone >= 1 && zone <= 19) {
            record.Type = CoordInfo::kPlane;
            record.RectKei = zone;
        }
    } else if (utm >= 0) {
        // 9 is the length of "UTM_ZONE_". From "54N" the number 54 is taken and the letter
        // ignored.
        const int32_t zone = CrtParse::ToLong(QByteArrayView(text).sliced(utm + 9));
        if (zone >= 1 && zone <= 60) {
            record.Type = CoordInfo::kPlane;
            // Zeroed so that a plane zone left in the record does not stand beside the UTM zone.
            record.RectKei = 0;
            record.UtmZone = zone;
        }
    } else {
        // Degrees are the starting assumption, overruled below if both origin parameters are
        // present and lead to a plane zone.
        record.Type = CoordInfo::kDegree;
        const QByteArray lat = PrjValueAfter(text, "\"LATITUDE_OF_ORIGIN\"");
        const QByteArray cm = PrjValueAfter(text, "\"CENTRAL_MERIDIAN\"");
        if (!lat.isEmpty() && !cm.isEmpty()) {
            const _FPOINT point(CrtParse::ToDouble(cm), CrtParse::ToDouble(lat));
            _FPOINT origin;
            const int32_t zone = PlaneRectZoneForPoint(point, &origin, 0);
            if (zone > 0) {
                record.Type = CoordInfo::kPlane;
                record.RectKei = zone;
            }
        }
    }
}

// ---- Triangle text --------------------------------------------------------------------------------

int QemTin::ExportTriangleText(const QString& path, int flags, ZuProgress* progress)
{
    // Leaves before the file is created, so an empty network does not replace an existing one.
    if (TriangleCount == 0) return 0;
    std::unique_ptr<ZuFile> file = ZuFile::CreateDefault(path);
    if (!file) return 0;
    const bool csv = Extension(path) == QStringLiteral(".csv");
    const char* format = csv ? "%15.8f,%15.8f,%10.3f,%15.8f,%15.8f,%10.3f,%15.8f,%15.8f,%10.3f\r\n"
                             : "%15.8f %15.8f %10.3f %15.8f %15.8f %10.3f %15.8f %15.8f %10.3f\r\n";
    const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(TriangleCount)) : 0;
    // Bit 0 puts x before y in each corner; without it y comes first. Export and import must be
    // given the same bit, or the axes come back exchanged.
    const bool xFirst = flags & 1;
    try {
        for (int32_t i = 1; i <= TriangleCount; ++i) {
            // Reports at the first triangle and then once per mask interval. A nonzero answer ends
            // the export with the rows written so far left in the file, and no .prj.
            if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->SetPos(i, TriangleCount)) {
                file->Close();
                return 0;
            }
            const TinTriangle& t = Triangles[i];
            // Deleted triangles stay in the table with an Id of -1 until it is compacted.
            if (t.Id <= 0) continue;
            double v[9];
            for (int k = 0; k < 3; ++k) {
                const _FPOINT& p = Points[t.V[k]];
                v[3 * k] = xFirst ? p.x : p.y;
                v[3 * k + 1] = xFirst ? p.y : p.x;
                v[3 * k + 2] = p.z;
            }
            const QByteArray line = TextFormat8(format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            file->Write(line.constData(), static_cast<unsigned>(line.size()));
        }
        file->Close();
    } catch (...) {
        return 0;
    }
    // The triangles are on disk by now, so failing to create or write the .prj does not change the
    // result.
    const QByteArray prj = TinPrjText(*this);
    if (!prj.isEmpty()) {
        std::unique_ptr<ZuFile> out =
            ZuFile::CreateDefault(ZuSplitPath(path).WithExtension(QStringLiteral(".prj")));
        if (out) {
            try {
                out->Write(prj.constData(), static_cast<unsigned>(prj.size()));
                out->Close();
            } catch (...) {
            }
        }
    }
    return 1;
}

// Nothing is cleared first: rows are appended to what the network holds, while corners are matched
// against points added by this call. Afterwards the triangles are completed, linked and oriented,
// and last the frame is taken from a .prj beside the list, if there is one.
int QemTin::ImportTriangleText(const QString& path, int flags, ZuProgress* progress)
{
    // Only local files and https: a triangle list is not fetched in the clear.
    if (path.startsWith(QStringLiteral("http:"), Qt::CaseInsensitive) ||
        path.startsWith(QStringLiteral("ftp:"), Qt::CaseInsensitive))
        return 0;
    std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(path);
    if (!memory) return 0;
    // Taken before the move below, which leaves memory empty.
    const uint64_t length = memory->GetLength();
    ZuTextReader reader(std::move(memory));
    // Corners are matched through the x coordinate in thousandths; a corner
    // equal within the tolerance lies under its own key or a neighbour's.
    std::multimap<int64_t, int32_t> known;
    std::vector<char> buffer(8192);
    const bool xFirst = flags & 1;
    int line = 0;
    // Does not reserve room itself: the ReservePoints(3) made for each row covers the case that
    // all three corners are new.
    const auto matchOrAdd = [&](const _FPOINT& p) -> int32_t {
        const int64_t key = MatchKey(p.x);
        // Nearly equal values can fall either side of a step: 9.99999999 has key 9999 and 10 has
        // key 10000. The key just narrows the search, IsSamePoint decides.
        for (int64_t k : {key, key - 1, key + 1}) {
            const auto [from, to] = known.equal_range(k);
            for (auto it = from; it != to; ++it)
                if (IsSamePoint(Points[it->second], p)) return it->second;
        }
        Points[++PointCount] = p;
        known.emplace(key, PointCount);
        return PointCount;
    };
    try {
        while (reader.ReadLineA(buffer.data(), static_cast<int>(buffer.size()))) {
            ++line;
            if (progress && (line & 255) == 1 &&
                progress->SetPos(static_cast<int>(reader.GetPosition()), static_cast<int>(length)))
                break;
            QByteArray text(buffer.data());
            // Commas, tabs and line ends all become blanks, so both text forms go through one
            // splitter, and the padding that export puts around numbers vanishes with the empty
            // tokens.
            for (char sep : {',', '\t', '\r', '\n'}) text.replace(sep, ' ');
            QList<QByteArray> tokens;
            for (const QByteArray& token : text.split(' '))
                if (!token.isEmpty() && tokens.size() < 9) tokens.push_back(token);
            // Blank and short lines are passed over without failing the import; tokens past the
            // ninth are ignored.
            if (tokens.size() < 9) continue;
            // Must precede the reference and the corner matching below, which write to the next
            // slots without checking for room.
            if (!ReservePoints(3) || !ReserveTriangles(1)) break;
            _FPOINT corner[3];
            for (int k = 0; k < 3; ++k) {
                const double a = CrtParse::ToDouble(tokens[3 * k]);
                const double b = CrtParse::ToDouble(tokens[3 * k + 1]);
                corner[k] = _FPOINT(xFirst ? a : b, xFirst ? b : a, CrtParse::ToDouble(tokens[3 * k + 2]));
            }
            TinTriangle& t = Triangles[++TriangleCount];
            t = TinTriangle{};
            t.Id = TriangleCount;
            t.N[0] = t.N[1] = t.N[2] = -1;
            for (int k = 0; k < 3; ++k) t.V[k] = matchOrAdd(corner[k]);
        }
    } catch (...) {
    }
    reader.Detach();
    if (TriangleCount < 1) return 0;
    NextTriangleId = TriangleCount;
    FRect extent;
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        TinTriangle& t = Triangles[i];
        // Needs the corners in place, and comes before the box limits are read on the next line.
        CompleteTriangle(t);
        const FRect box(t.MinX, t.MinY, t.MaxX, t.MaxY);
        // The first box starts the extent; merging into a default FRect would let that rectangle's
        // own values count as part of the data.
        if (i == 1) {
            extent = box;
        } else {
            extent.x0 = std::min(extent.x0, box.x0), extent.y0 = std::min(extent.y0, box.y0);
            extent.x1 = std::max(extent.x1, box.x1), extent.y1 = std::max(extent.y1, box.y1);
        }
    }
    RelinkNeighbours();
    OrientTriangles();
    // Set here already, so the extent also holds when there is no .prj or reading it fails.
    SetRotRect(ZuRotRect::FromFRect(extent));
    if (std::unique_ptr<CFile> prj =
            ZuFile::LoadToMemory(ZuSplitPath(path).WithExtension(QStringLiteral(".prj")))) {
        QByteArray text(static_cast<qsizetype>(std::min<uint64_t>(prj->GetLength(), 8191)), '\0');
        try {
            prj->Read(text.data(), static_cast<unsigned>(text.size()));
            CoordInfoRecord record;
            // Starting from the current record keeps the fields that the .prj says nothing about.
            CopyRecordTo(record);
            ApplyPrjText(text, record);
            SetRecord(record);
            // Repeated after SetRecord so that the triangles' extent stands under the new frame as
            // well.
            SetRotRect(ZuRotRect::FromFRect(extent));
        } catch (...) {
        }
    }
    return 1;
}
