// The <QemLayer> element (".navex" files and layers inside XML projects).
// Positions are whole units of the frame's grid. The writer's lines are
// fixed texts; the reader takes names without regard to case, turns each
// element-list entry into its record at once and settles the layer when
// its element ends.
//
// IDs come from files: an ID below 1 (below 0 for polygons) or one whose
// array would exceed what the binary form can hold, or grow far beyond the
// elements read so far, is skipped before anything grows. A TM of 0 is
// written as second 0 in local time, so it reads back as 0. A <Pol ID="0">
// gives only the root's child list; record 0 is never an element.

#include <QtCore/QDateTime>

#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Serves the names held in pointer tables, whose length is not part of their type.
bool Is(QStringView name, QStringView word) { return ZuXml::SameName(name, word); }
// A literal word's length is known here: a view made of it counts its
// characters at each of a layer's millions of comparisons.
template <size_t N>
bool Is(QStringView name, const char16_t (&word)[N])
{
    // N includes the terminating zero, which must not take part in the comparison.
    return ZuXml::SameName(name, QStringView(word, static_cast<qsizetype>(N - 1)));
}

// Gives null for a null node and for nodes that are not elements, such as text between tags;
// callers skip those.
const ZuXmlElement* AsElement(const ZuXmlNode* node)
{
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

// Beyond the elements read so far, an ID may open this many slots at once.
constexpr int64_t kIdHeadroom = 65536;
// The highest ID accepted is 16 * (read + 1) + 65536: 65552 before anything is read and 81552
// after 1000 elements. A stray huge ID is therefore refused, while a file with ordinary gaps
// loads.
constexpr int64_t kIdGapFactor = 16;

QString TimeText(int32_t tm)
{
    if (tm != 0) return ZuStr::FormatTimestamp(tm);
    // Second 0 is formatted here in local time, so the text depends on the zone: one hour east of
    // UTC it is "1970/ 1/ 1  1:00:00".
    const QDateTime t = QDateTime::fromSecsSinceEpoch(0).toLocalTime();
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::asprintf("%4d/%2d/%2d %2d:%02d:%02d", d.year(), d.month(), d.day(), c.hour(), c.minute(),
                             c.second());
}

QString Num(double v) { return QString::asprintf("%.0f", v); }

// A line of an element list, built as ASCII for the writer's
// WriteAsciiLine: a layer holds millions of numbers, and a formatted line
// costs a QString and a conversion each.
class ListLine {
public:
    struct Hex8 {
        uint32_t value;
    };
    // A position in grid units, "x,y,z" with each number as "%.0f" prints it.
    struct Grid {
        _FPOINT point;
    };
    struct Time {
        int32_t tm;
    };

    // The cached time text is kept, so one ListLine used for a whole layer profits from runs that
    // cross lines.
    void Clear() { text_.clear(); }
    // The view points into the line's own buffer, so it has to be used before the next append or
    // Clear.
    std::string_view Text() const { return text_; }

    ListLine& operator<<(std::string_view text)
    {
        text_ += text;
        return *this;
    }
    ListLine& operator<<(int32_t value)
    {
        // Sixteen characters are enough for the longest value, -2147483648. to_chars writes no
        // terminating zero, so the end comes from r.ptr.
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, r.ptr);
        return *this;
    }
    ListLine& operator<<(Hex8 h)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        // Starts at the top four bits and always gives eight digits: 0x1A becomes 0000001A.
        for (int shift = 28; shift >= 0; shift -= 4) text_ += kDigits[(h.value >> shift) & 0xF];
        return *this;
    }
    ListLine& operator<<(const Grid& g)
    {
        Whole(g.point.x);
        text_ += ',';
        Whole(g.point.y);
        text_ += ',';
        Whole(g.point.z);
        return *this;
    }
    ListLine& operator<<(Time t)
    {
        // hasTime_ is needed because timeOf_ starts at 0, which is also a valid TM; without it a
        // first time of 0 would append an empty text.
        if (!hasTime_ || t.tm != timeOf_) {
            timeText_ = TimeText(t.tm).toStdString();
            timeOf_ = t.tm;
            hasTime_ = true;
        }
        text_ += timeText_;
        return *this;
    }

private:
    // "%.0f": the nearest whole number, halves away from zero, "-" before
    // anything below zero ("-0" for -0.4, "0" for -0.0); beyond 2^52, where
    // every double is whole, and for NaN and infinities the formatter's own.
    void Whole(double v)
    {
        // Written as a negated "less than" so that NaN, for which every such comparison is false,
        // takes this branch too. Below the limit the rounded value fits the int64_t used further
        // down.
        if (!(std::fabs(v) < 4503599627370496.0)) {
            text_ += Num(v).toStdString();
            return;
        }
        // The sign is taken from v before rounding, which is how -0.4 gets its "-0"; -0.0 is not
        // below zero and gets none.
        if (v < 0) text_ += '-';
        char digits[24];
        const auto r =
            std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(std::round(std::fabs(v))));
        text_.append(digits, r.ptr);
    }

    std::string text_;
    // The last time written and its text: elements come in runs of one
    // time, and each conversion asks the system for its zone.
    std::string timeText_;
    int32_t timeOf_ = 0;
    bool hasTime_ = false;
};

// In slot order: the writer indexes this with the slot of unions_, and the reader passes the index
// to DbSlotToElmType. Reordering the words would give unions the wrong kind.
const char16_t* const kMemberWords[4] = {u"NODE", u"ARC", u"POL", u"PNT"};

// The value's bytes when the attribute holds them as Latin-1 without an
// entity: then they are the characters AttrString gives.
bool PlainValue(const ZuXmlAttribute* a, QByteArrayView* bytes)
{
    return a->GetLatin1(bytes) && !bytes->contains('&');
}

uint32_t FlagValue(const ZuXmlAttribute* a)
{
    // Plain bytes are parsed in place without building a QString. A value with an entity, or one
    // not held as Latin-1, has to go through AttrString to be decoded first.
    QByteArrayView bytes;
    if (PlainValue(a, &bytes))
        return static_cast<uint32_t>(ZuStr::ParseHexA(bytes.data(), int(bytes.size())));
    return static_cast<uint32_t>(ZuStr::ParseHex(ZuXml::AttrString(a)));
}

// Whether a time text gives all six parts itself (none from the clock),
// split as ParseTimestamp splits it.
bool HasAllTimeParts(QStringView text)
{
    // Counts the runs between separators, so doubled blanks add nothing: "2024/ 1/ 5  8:00:00" has
    // six parts, a date alone has three.
    int parts = 0;
    bool inPart = false;
    for (const QChar c : text) {
        const bool separator = QStringView(u" /:\\;,.").contains(c);
        if (!separator && !inPart) ++parts;
        inPart = !separator;
    }
    return parts >= 6;
}

// A TM attribute's time, 0 when it cannot be read; the text read last and
// its value are kept in lastText and lastValue.
int32_t TimeOf(const ZuXmlAttribute* a, QByteArray& lastText, int32_t& lastValue)
{
    QByteArrayView bytes;
    const bool latin1 = a->GetLatin1(&bytes);
    // An empty lastText means that nothing is cached yet, so an empty attribute must not match it.
    if (latin1 && !lastText.isEmpty() && bytes == lastText) return lastValue;
    const QString text = ZuXml::AttrString(a);
    bool ok = true;
    const int64_t t = ZuStr::ParseTimestamp(text, &ok);
    const int32_t value = ok ? static_cast<int32_t>(t) : 0;
    // A text with parts missing is filled in from the clock and may give another value next time,
    // so it is not cached. A complete text that fails to parse is cached with its 0.
    if (latin1 && HasAllTimeParts(text)) {
        lastText = bytes.toByteArray();
        lastValue = value;
    }
    return value;
}

}  // namespace

// The formatting that follows prints whole numbers, so any fraction of a grid unit in the result
// is lost in the file.
_FPOINT QemLayer::ToGrid(const _FPOINT& p) const
{
    _FPOINT g;
    DataToCell(p, g);
    return g;
}

// The way back for positions read from a file. It uses the frame as it is at the moment of the
// call, so the frame has to be read before the elements.
_FPOINT QemLayer::FromGrid(const _FPOINT& g) const
{
    _FPOINT p;
    CellToDataD(g, p);
    return p;
}

// ---- Writing ----

int QemLayer::WriteXml(ZuXmlWriter* writer, int n, ZuProgress* progress)
{
    if (!writer) return 0;
    // When the writer knows this name, the element sections are still written but stay empty, and
    // an embedded image is left out.
    const bool noData = writer->FindNameId(QStringLiteral("NoData")) != 0;
    auto pointText = [this](const _FPOINT& p) {
        const _FPOINT g = ToGrid(p);
        return Num(g.x) + u',' + Num(g.y) + u',' + Num(g.z);
    };
    // One line object serves all the element lists, which keeps its buffer and its cached time
    // from section to section.
    ListLine line;
    auto grid = [this](const _FPOINT& p) { return ListLine::Grid{ToGrid(p)}; };
    using Hex8 = ListLine::Hex8;
    using Time = ListLine::Time;
    writer->Printf(n, u"<QemLayer>");
    writer->WriteVersionTag(n + 1);
    writer->Printf(n + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    writer->Printf(n + 1, u"<Status>%d</Status>", IsVisible() ? 1 : 0);
    WriteMemoXml(writer, n + 1, GetMemo());
    CoordInfo::WriteXml(*writer, n + 1);
    writer->Printf(n + 1,
                   u"<Flags PolType=\"%d\" PolCPosType=\"%d\" PolFillLevel=\"%d\" NoTextAlign=\"%d\" "
                   u"NoAttrInq=\"%d\" TextInScreen=\"%d\" NoQDisp=\"%d\" NoQDispBk=\"%d\"/>",
                   PolType, PolCPosType, PolFillLevel, NoTextAlign, NoAttrInq, TextInScreen, NoQDisp,
                   NoQDispBk);

    writer->Printf(n + 1, u"<Nodes>");
    for (int32_t i = 1; !noData && i <= nodes_.used && i < nodes_.Capacity(); ++i) {
        const LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
        // Skipped records leave gaps in the IDs. The numbers are not closed up, because nodes,
        // arcs and polygons refer to each other by them.
        if (node.Status != 1) continue;
        line.Clear();
        line << "<Node ID=\"" << i << "\" Flag=\"" << Hex8{node.Flag} << "\" TM=\"" << Time{node.TM}
             << "\" P=\"" << grid(node.P) << "\" A=\"";
        for (int32_t k = 0; node.A && k < node.Count; ++k) {
            if (k) line << ",";
            line << node.A[k];
        }
        line << "\"/>";
        writer->WriteAsciiLine(n + 2, line.Text());
    }
    writer->Printf(n + 1, u"</Nodes>");

    writer->Printf(n + 1, u"<Arcs>");
    for (int32_t i = 1; !noData && i <= arcs_.used && i < arcs_.Capacity(); ++i) {
        if (!arcs_.IsLive(i)) continue;
        const LayerArc& arc = arcs_.rec[static_cast<size_t>(i)];
        line.Clear();
        line << "<Arc ID=\"" << i << "\" Flag=\"" << Hex8{arc.Flag} << "\" TM=\"" << Time{arc.TM}
             << "\" N1=\"" << arc.N1 << "\" N2=\"" << arc.N2 << "\" RA=\"" << arc.RA << "\" LA=\"" << arc.LA
             << "\" ";
        // Left out when z is 0; the reader then leaves the new record's own CP alone.
        if (arc.CP.z != 0.0) line << " CP=\"" << grid(arc.CP) << "\"";
        line << ">";
        writer->WriteAsciiLine(n + 2, line.Text());
        writer->WriteAsciiLine(n + 3, "<AP>");
        line.Clear();
        for (int32_t k = 0; arc.AP && k < arc.Count; ++k) {
            line << grid(arc.AP[k]);
            if (k + 1 < arc.Count) line << ", ";
            // Ten points go on a line, and the comma between points also ends a full line: 12
            // points give ten with a trailing ", " and then two.
            if ((k + 1) % 10 == 0 || k + 1 == arc.Count) {
                writer->WriteAsciiLine(n + 4, line.Text());
                line.Clear();
            }
        }
        writer->WriteAsciiLine(n + 3, "</AP>");
        writer->WriteAsciiLine(n + 2, "</Arc>");
    }
    writer->Printf(n + 1, u"</Arcs>");

    writer->Printf(n + 1, u"<Pols>");
    if (!noData && pols_.used > 0 && pols_.Capacity() > 0) {
        // Shared by record 0 and the real polygons. An empty list writes no element at all, and
        // the reader then passes an empty list on.
        auto lists = [&](const LayerPol& p) {
            if (p.PBA && p.BoundaryCount > 0) {
                writer->Printf(n + 3, u"<PBA>");
                writer->WriteIntArray(n + 4, p.PBA, p.BoundaryCount);
                writer->Printf(n + 3, u"</PBA>");
            }
            if (p.PCH && p.ChildCount > 0) {
                writer->Printf(n + 3, u"<PCH>");
                writer->WriteIntArray(n + 4, p.PCH, p.ChildCount);
                writer->Printf(n + 3, u"</PCH>");
            }
        };
        writer->Printf(n + 2, u"<Pol ID=\"%d\">", 0);
        // Record 0 is written apart from the loop because it carries no flag, time or position,
        // only lists.
        lists(pols_.rec[0]);
        writer->Printf(n + 2, u"</Pol>");
        for (int32_t i = 1; i <= pols_.used && i < pols_.Capacity(); ++i) {
            if (!pols_.IsLive(i)) continue;
            const LayerPol& p = pols_.rec[static_cast<size_t>(i)];
            line.Clear();
            line << "<Pol ID=\"" << i << "\" Flag=\"" << Hex8{p.Flag} << "\" TM=\"" << Time{p.TM}
                 << "\" PAR=\"" << p.PAR << "\" CP=\"" << grid(p.CP) << "\">";
            writer->WriteAsciiLine(n + 2, line.Text());
            lists(p);
            writer->Printf(n + 2, u"</Pol>");
        }
    }
    writer->Printf(n + 1, u"</Pols>");

    writer->Printf(n + 1, u"<Pnts>");
    for (int32_t i = 1; !noData && i <= pnts_.used && i < pnts_.Capacity(); ++i) {
        if (!pnts_.IsLive(i)) continue;
        const LayerPnt& p = pnts_.rec[static_cast<size_t>(i)];
        line.Clear();
        line << "<Pnt ID=\"" << i << "\" Flag=\"" << Hex8{p.Flag} << "\" TM=\"" << Time{p.TM} << "\" P=\""
             << grid(p.P) << "\"/>";
        writer->WriteAsciiLine(n + 2, line.Text());
    }
    writer->Printf(n + 1, u"</Pnts>");

    writer->Printf(n + 1, u"<NrmPnts>");
    for (int32_t i = 1; !noData && i <= nrmPnts_.used && i < nrmPnts_.Capacity(); ++i) {
        if (!nrmPnts_.IsLive(i)) continue;
        const LayerNrmPnt& c = nrmPnts_.rec[static_cast<size_t>(i)];
        // P goes through the grid like other positions, but R and W are written as plain doubles;
        // the reader likewise leaves R unconverted.
        writer->Printf(
            n + 2,
            u"<NrmPnt ID=\"%d\" Flag=\"%08X\" TM=\"%s\" P=\"%s\" R=\"%s,%s,%s\" W=\"%s\" CoordType=\"%d\" />",
            i, c.flag, TimeText(GetRecordTime(c)), pointText(c.P), ZuXml::FormatDouble(c.R.x),
            ZuXml::FormatDouble(c.R.y), ZuXml::FormatDouble(c.R.z), ZuXml::FormatDouble(c.W), int(c.kind));
    }
    writer->Printf(n + 1, u"</NrmPnts>");

    writer->Printf(n + 1, u"<Unions>");
    // Each kind counts its unions from 1, so the same ID can appear once per kind. The reader does
    // not use it and tells the kinds apart by the member type.
    for (int slot = 0; !noData && slot < 4; ++slot) {
        const LayerTable<LayerUnion>& t = unions_[static_cast<size_t>(slot)];
        for (int32_t i = 1; i <= t.used && i < t.Capacity(); ++i) {
            const LayerUnion& u = t.rec[static_cast<size_t>(i)];
            if (u.Status != 1 || u.Count <= 0 || !u.Members) continue;
            writer->Printf(n + 2, u"<Union ID=\"%d\" Flag=\"%08X\" TM=\"%s\" Pilot=\"%d\">", i, u.Flag,
                           TimeText(u.TM), u.Pilot);
            writer->Printf(n + 3, u"<UnionMember Type=\"%s\">", QStringView(kMemberWords[slot]));
            writer->WriteIntArray(n + 4, u.Members, u.Count);
            writer->Printf(n + 3, u"</UnionMember>");
            writer->Printf(n + 2, u"</Union>");
        }
    }
    writer->Printf(n + 1, u"</Unions>");

    static const struct {
        const char16_t* name;
        int kind;
    } kDbs[4] = {{u"ArcDb", kElmArc}, {u"NodeDb", kElmNode}, {u"PolDb", kElmPol}, {u"PntDb", kElmPnt}};
    // These names must match the tables in OnXmlChildBegin and OnXmlChildEnd, which find the
    // database to read into by them.
    for (const auto& d : kDbs) {
        writer->Printf(n + 1, u"<%s>", QStringView(d.name));
        if (QemDb* db = GetElmDb(d.kind)) db->WriteXml(writer, n + 2, progress);
        writer->Printf(n + 1, u"</%s>", QStringView(d.name));
    }

    std::array<LayerDispFields, 10> disps;
    GetLayerDispFields(disps);
    writer->Printf(n + 1, u"<LayerDisps>");
    WriteLayerDispsXml(writer, n + 2, disps.data());
    writer->Printf(n + 1, u"</LayerDisps>");

    const LayerBkImage& bk = bkImage_;
    writer->Printf(n + 1, u"<LayerImage>");
    // Red is the low byte of a COLORREF, so 0x0000FF is written as "255,0,0".
    writer->Printf(n + 2,
                   u"<Flags Disp=\"%d\" Level=\"%d\" Preview=\"%d\" Color=\"%d,%d,%d\" BitMask=\"%02X\"/>",
                   int(bk.Disp), int(bk.Level), int(bk.Preview), int(bk.Color & 0xFF),
                   int((bk.Color >> 8) & 0xFF), int((bk.Color >> 16) & 0xFF), int(bk.BitMask.BitMask));
    if (bk.UseAlpha) writer->Printf(n + 2, u"<Alpha>%d</Alpha>", bk.Alpha);
    if (bk.UseColorTP)
        writer->Printf(n + 2, u"<ColorTP>%d,%d,%d</ColorTP>", int(bk.ColorTP & 0xFF),
                       int((bk.ColorTP >> 8) & 0xFF), int((bk.ColorTP >> 16) & 0xFF));
    // The path is preferred when the image is not embedded. An embedded image, or one without a
    // path, is written out itself, provided there is data.
    if (!bk.Embedded && !bk.ImagePath.isEmpty())
        writer->Printf(n + 2, u"<ImagePath>%s</ImagePath>", ZuXml::Escape(bk.ImagePath, true));
    else if (!noData && image_ && image_->HasDib())
        image_->GetImageBase()->WriteXml(writer, n + 2, nullptr);
    writer->Printf(n + 1, u"</LayerImage>");

    static const char16_t* const kRenders[4] = {u"ArcRender", u"NodeRender", u"PolRender", u"PntRender"};
    static const int kRenderKinds[4] = {kElmArc, kElmNode, kElmPol, kElmPnt};
    for (int k = 0; k < 4; ++k) {
        // A kind without a render title still gets its element, with empty text.
        const QString* title = GetRenderTitle(kRenderKinds[k]);
        writer->Printf(n + 1, u"<%s>%s</%s>", QStringView(kRenders[k]),
                       ZuXml::Escape(title ? *title : QString(), true), QStringView(kRenders[k]));
    }
    WriteScaleDispControlXml(writer, n + 1, scaleCtrl_);
    writer->Printf(n, u"</QemLayer>\r\n");
    return 1;
}

// ---- Reading ----

template <class R>
R* QemLayer::XmlRecord(LayerTable<R>& t, int32_t id, int32_t minId, int dbSlot, int32_t& readSoFar)
{
    // Keeps the whole array below 2 GB: a record of 64 bytes, for example, would allow IDs below
    // 33554431.
    constexpr int64_t kMaxRecords = INT32_MAX / static_cast<int64_t>(sizeof(R));
    if (id < minId || id >= kMaxRecords || id > kIdGapFactor * (readSoFar + 1) + kIdHeadroom) return nullptr;
    // An ID inside the used range needs no growth and gives the existing record, so a repeated ID
    // overwrites the earlier element. That is why callers free the old lists first.
    if (id > t.used || id >= t.Capacity()) {
        // With 10 records in use, ID 15 asks for 5 more and sets used to 15; slots 11 to 14 stay
        // unfilled unless their elements follow. The result can be 0 or less when id is in use but
        // beyond the capacity, and such an ID is refused below.
        const int32_t grow = id - t.used;
        // Through the public reservers: their template is instantiated in
        // another file and may be inlined away there.
        int grown = 1;
        if (grow > 0) {
            if constexpr (std::is_same_v<R, LayerNrmPnt>)
                grown = ReserveNrmPnts(grow);
            else if constexpr (std::is_same_v<R, LayerNode>)
                grown = ReserveNodes(grow);
            else if constexpr (std::is_same_v<R, LayerArc>)
                grown = ReserveArcs(grow);
            else if constexpr (std::is_same_v<R, LayerPol>)
                grown = ReservePols(grow);
            else
                grown = ReservePnts(grow);
        }
        (void)dbSlot;
        if (!grown) return nullptr;
        if (id >= t.Capacity()) return nullptr;
        // Raised only after the space is there, so a failed reservation leaves the table's count
        // as it was.
        if (id > t.used) t.used = id;
    }
    // Refused IDs do not count, so a run of bad ones cannot widen the limit.
    ++readSoFar;
    // Points into the table's array, so callers finish parsing the element first and then fill the
    // record at once.
    return &t.rec[static_cast<size_t>(id)];
}

int QemLayer::ReadXml(ZuXmlElement* element, QemBaseParser* parser)
{
    // The result tells whether the element was taken: 1 also for elements that are recognised but
    // skipped because of a bad ID, 0 for unknown names.
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QStringView name = element->GetNameView();
    if (name.isEmpty()) return 0;
    if (Is(name, u"QemLayer")) {
        OnXmlLoaded(parser);
        return 1;
    }
    // Any other element reopens the layer, so that the next OnXmlLoaded settles it again.
    xmlSettled_ = false;
    // Common names such as Title, Status and Flags are taken only where the parser reports them at
    // this level of a layer; the element-list names further down are accepted without this test.
    const bool top = parser && parser->IsInsideElement(u"QemLayer", 1);
    if (top) {
        if (Is(name, u"Title")) {
            const QString title = ZuXml::ElementString(element);
            QemBase::SetTitle(&title);
            return 1;
        }
        if (Is(name, u"Status")) {
            SetVisible(ZuXml::ElementInt(element));
            return 1;
        }
        if (Is(name, u"Memo")) {
            QString memo;
            ZuXml::ElementLongText(element, memo);
            SetMemo(memo);
            return 1;
        }
        if (Is(name, u"CoordInfo")) {
            CoordInfo::ReadXml(element);
            // The frame must be ready before the first element, since positions are converted as
            // they are read. The writer keeps to that order and puts this element ahead of the
            // lists.
            Recalc();
            return 1;
        }
        if (Is(name, u"Flags")) {
            // Parallel to kNames: entry k of one belongs to entry k of the other. A flag missing
            // from the element keeps its present value.
            int32_t* const members[8] = {&PolType,   &PolCPosType,  &PolFillLevel, &NoTextAlign,
                                         &NoAttrInq, &TextInScreen, &NoQDisp,      &NoQDispBk};
            static const char16_t* const kNames[8] = {u"PolType",     u"PolCPosType", u"PolFillLevel",
                                                      u"NoTextAlign", u"NoAttrInq",   u"TextInScreen",
                                                      u"NoQDisp",     u"NoQDispBk"};
            for (int i = 0; i < element->GetAttributeCount(); ++i) {
                const ZuXmlAttribute* a = element->GetAttribute(i);
                for (int k = 0; k < 8; ++k)
                    if (Is(a->GetName(), kNames[k])) *members[k] = ZuXml::AttrInt(a);
            }
            return 1;
        }
        if (Is(name, u"LayerImage")) {
            for (int i = 0; i < element->GetChildCount(); ++i) {
                const ZuXmlElement* c = AsElement(element->GetChild(i));
                if (!c) continue;
                if (Is(c->GetName(), u"Flags")) {
                    for (int k = 0; k < c->GetAttributeCount(); ++k) {
                        const ZuXmlAttribute* a = c->GetAttribute(k);
                        int r = 0, g = 0, b = 0;
                        if (Is(a->GetName(), u"Disp"))
                            bkImage_.Disp = uint8_t(ZuXml::AttrInt(a));
                        else if (Is(a->GetName(), u"Level"))
                            bkImage_.Level = uint8_t(ZuXml::AttrInt(a));
                        else if (Is(a->GetName(), u"Preview"))
                            bkImage_.Preview = uint8_t(ZuXml::AttrInt(a));
                        else if (Is(a->GetName(), u"Color") && ZuXml::AttrInt3(a, &r, &g, &b))
                            bkImage_.Color = COLORREF((r & 0xFF) + (g & 0xFF) * 256 + (b & 0xFF) * 65536);
                    }
                } else if (Is(c->GetName(), u"Alpha")) {
                    bkImage_.SetAlpha(ZuXml::ElementInt(c));
                    // The element's presence is what switches alpha on, just as the writer leaves
                    // it out when alpha is unused. ColorTP works the same way.
                    bkImage_.UseAlpha = 1;
                } else if (Is(c->GetName(), u"ColorTP")) {
                    int r = 0, g = 0, b = 0;
                    ZuXml::ElementInt3(c, &r, &g, &b);
                    // Each part is cut to one byte before it is placed: 255,128,0 gives 255 + 128
                    // * 256 = 33023.
                    bkImage_.ColorTP = COLORREF((r & 0xFF) + (g & 0xFF) * 256 + (b & 0xFF) * 65536);
                    bkImage_.UseColorTP = 1;
                } else if (Is(c->GetName(), u"ImagePath")) {
                    bkImage_.ImagePath = ZuXml::ElementString(c);
                } else if (Is(c->GetName(), u"QemImage")) {
                    // No image class reads it here yet: saving would lose it.
                    embeddedImageUnread_ = true;
                }
            }
            return 1;
        }
        static const char16_t* const kRenders[4] = {u"ArcRender", u"NodeRender", u"PolRender", u"PntRender"};
        static const int kRenderKinds[4] = {kElmArc, kElmNode, kElmPol, kElmPnt};
        for (int k = 0; k < 4; ++k)
            if (Is(name, kRenders[k])) {
                // The title array is in slot order while the names here start with arcs, so the
                // loop index cannot be used directly.
                renderTitles_[static_cast<size_t>(LayerElmTypeToDbIndex(kRenderKinds[k]))] =
                    ZuXml::ElementString(element);
                return 1;
            }
        if (Is(name, u"ScaleDispControl")) {
            ReadScaleDispControlXml(element, &scaleCtrl_);
            return 1;
        }
    }

    // Attributes common to the element lists.
    struct Head {
        int32_t id = -1;
        bool hasId = false;
        uint32_t flag = 0;
        int32_t tm = 0;
    };
    // more(attribute, name) for the attributes other than ID, Flag and TM.
    auto head = [this](const ZuXmlElement* e, int32_t nextId, auto&& more) {
        Head h;
        h.id = nextId;
        bool timed = false;
        for (int i = 0; i < e->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = e->GetAttribute(i);
            const QStringView n = a->GetNameView();
            if (Is(n, u"ID")) {
                h.id = ZuXml::AttrInt(a);
            } else if (Is(n, u"Flag")) {
                h.flag = FlagValue(a);
            } else if (Is(n, u"TM")) {
                h.tm = TimeOf(a, xmlTimeText_, xmlTimeValue_);
                timed = true;
            } else {
                more(a, n);
            }
        }
        // A missing TM gives the present time, whereas a TM that is there but unreadable stays 0.
        if (!timed) h.tm = static_cast<int32_t>(ZuSys::Time());
        return h;
    };
    auto point = [this](const ZuXmlAttribute* a) {
        _FPOINT g;
        ZuXml::AttrPoint(a, &g);
        return FromGrid(g);
    };

    if (Is(name, u"LayerDisp")) {
        std::array<LayerDispFields, 10> disps;
        // The present settings are loaded first, so that whatever the element does not mention is
        // written back unchanged.
        GetLayerDispFields(disps);
        if (parser) parser->ReadLayerDisp(element, disps.data());
        SetLayerDispFields(disps);
        return 1;
    }
    if (Is(name, u"Node")) {
        _FPOINT p;
        ZuArray<int> list;
        // All attributes are parsed before the record is fetched, because their order in the file
        // is free and the ID may come last.
        const Head h = head(element, nodes_.used + 1, [&](const ZuXmlAttribute* a, QStringView n) {
            if (Is(n, u"P")) p = point(a);
            if (Is(n, u"A")) ZuXml::AttrIntArray(a, list);
        });
        LayerNode* r = XmlRecord(nodes_, h.id, 1, kSlotNode, xmlRead_[0]);
        if (!r) return 1;
        // The slot may already hold an element with the same ID. Its list has to be freed before
        // the reset below clears the pointer, or it would leak.
        FreeList(r->A);
        *r = LayerNode{};
        r->Status = 1;
        r->Flag = h.flag;
        r->TM = h.tm;
        r->P = p;
        SetNodeArcs(*r, list.GetData(), list.GetSize());
        return 1;
    }
    if (Is(name, u"Arc")) {
        int32_t ends[4] = {};
        _FPOINT cp;
        bool hasCp = false;
        // Held as views with their lengths, so the comparison need not count characters for each
        // arc. The order matches the four assignments from `ends`.
        static constexpr QStringView kEnds[4] = {u"N1", u"N2", u"RA", u"LA"};
        const Head h = head(element, arcs_.used + 1, [&](const ZuXmlAttribute* a, QStringView n) {
            for (int k = 0; k < 4; ++k)
                if (Is(n, kEnds[k])) ends[k] = ZuXml::AttrInt(a);
            if (Is(n, u"CP")) {
                cp = point(a);
                hasCp = true;
            }
        });
        ZuArray<_FPOINT> pts;
        for (int i = 0; i < element->GetChildCount(); ++i)
            if (const ZuXmlElement* c = AsElement(element->GetChild(i)); c && Is(c->GetNameView(), u"AP"))
                ZuXml::ElementPoints3(c, pts);
        LayerArc* r = XmlRecord(arcs_, h.id, 1, kSlotArc, xmlRead_[1]);
        if (!r) return 1;
        FreeList(r->AP);
        *r = LayerArc{};
        r->Status = 1;
        r->Flag = h.flag;
        r->TM = h.tm;
        r->N1 = ends[0];
        r->N2 = ends[1];
        r->RA = ends[2];
        r->LA = ends[3];
        if (hasCp) r->CP = cp;
        // The child points arrive in grid units and are converted in place before the record gets
        // them.
        for (int i = 0; i < pts.GetSize(); ++i) pts[i] = FromGrid(pts[i]);
        SetArcPoints(*r, pts.GetData(), pts.GetSize());
        return 1;
    }
    if (Is(name, u"Pol")) {
        int32_t par = 0;
        _FPOINT cp;
        bool hasCp = false;
        const Head h = head(element, pols_.used + 1, [&](const ZuXmlAttribute* a, QStringView n) {
            if (Is(n, u"PAR")) par = ZuXml::AttrInt(a);
            if (Is(n, u"CP")) {
                // Kept in grid units here, unlike the CP of an arc, and converted later, where its
                // z is tested.
                ZuXml::AttrPoint(a, &cp);
                hasCp = true;
            }
        });
        ZuArray<int> pba, pch;
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlElement* c = AsElement(element->GetChild(i));
            if (c && Is(c->GetNameView(), u"PBA")) ZuXml::ElementIntArray(c, pba);
            if (c && Is(c->GetNameView(), u"PCH")) ZuXml::ElementIntArray(c, pch);
        }
        // The root can be the first polygon in the file, when the table has no slot at all. A
        // failed reservation skips the element.
        if (h.id == 0 && pols_.Capacity() == 0 && !ReservePols(1)) return 1;
        // XmlRecord refuses IDs below 1, so record 0 is addressed directly; it raises neither the
        // used count nor the number of elements read.
        LayerPol* r = h.id == 0 ? &pols_.rec[0] : XmlRecord(pols_, h.id, 1, kSlotPol, xmlRead_[2]);
        if (!r) return 1;
        if (h.id == 0) {
            // The root: only its child list.
            SetPolChildren(*r, pch.GetData(), pch.GetSize());
            return 1;
        }
        FreeList(r->PBA);
        FreeList(r->PCH);
        *r = LayerPol{};
        r->Status = 1;
        r->Flag = h.flag;
        r->TM = h.tm;
        r->PAR = par;
        if (hasCp) {
            const _FPOINT data = FromGrid(cp);
            // A centre whose z is not above 0 after conversion is dropped, and the record keeps
            // the CP it got from the reset.
            if (data.z > 0) r->CP = data;
        }
        SetPolBoundary(*r, pba.GetData(), pba.GetSize());
        SetPolChildren(*r, pch.GetData(), pch.GetSize());
        return 1;
    }
    if (Is(name, u"Pnt")) {
        _FPOINT p;
        const Head h = head(element, pnts_.used + 1, [&](const ZuXmlAttribute* a, QStringView n) {
            if (Is(n, u"P")) p = point(a);
        });
        // Points own no list, so a repeated ID can be overwritten without freeing anything.
        LayerPnt* r = XmlRecord(pnts_, h.id, 1, kSlotPnt, xmlRead_[3]);
        if (!r) return 1;
        *r = LayerPnt{};
        r->Status = 1;
        r->Flag = h.flag;
        r->TM = h.tm;
        r->P = p;
        return 1;
    }
    if (Is(name, u"NrmPnt")) {
        _FPOINT p, rr;
        double w = 0;
        int type = 0;
        const Head h = head(element, nrmPnts_.used + 1, [&](const ZuXmlAttribute* a, QStringView n) {
            if (Is(n, u"P")) p = point(a);
            // Read as plain numbers without FromGrid, because the writer does not put R on the
            // grid.
            if (Is(n, u"R")) ZuXml::AttrPoint(a, &rr);
            if (Is(n, u"W")) w = ZuXml::AttrDouble(a);
            if (Is(n, u"CoordType")) type = ZuXml::AttrInt(a);
        });
        LayerNrmPnt* r = XmlRecord(nrmPnts_, h.id, 1, -1, xmlRead_[4]);
        if (!r) return 1;
        *r = LayerNrmPnt{};
        r->status = 1;
        FlagOf(*r) = h.flag;
        SetRecordTime(*r, h.tm);
        r->P = p;
        r->R = rr;
        r->W = w;
        r->kind = uint8_t(type & 0xFF);
        return 1;
    }
    if (Is(name, u"Union")) {
        int32_t pilot = 0;
        // The ID is parsed but not used: unions are appended in file order and numbered anew
        // within their kind.
        const Head h = head(element, 0, [&](const ZuXmlAttribute* a, QStringView n) {
            if (Is(n, u"Pilot")) pilot = ZuXml::AttrInt(a);
        });
        int kind = 0;
        std::vector<int32_t> members;
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlElement* c = AsElement(element->GetChild(i));
            if (!c || !Is(c->GetNameView(), u"UnionMember")) continue;
            if (const ZuXmlAttribute* t = c->FindAttribute(u"Type", Qt::CaseInsensitive)) {
                const QString word = ZuXml::AttrString(t);
                // The kind stays set for later UnionMember children, so one without a Type
                // continues the one before it. Children ahead of the first known type are skipped,
                // and all the lists collected form one union.
                for (int k = 0; k < 4; ++k)
                    if (Is(word, kMemberWords[k])) kind = DbSlotToElmType(k);
            }
            if (!kind) continue;
            ZuArray<int> list;
            ZuXml::ElementIntArray(c, list);
            members.insert(members.end(), list.GetData(), list.GetData() + list.GetSize());
        }
        if (members.empty()) return 1;
        const int32_t u = AddUnionFromList(kind, members);
        if (LayerUnion* r = GetUnion(kind, u)) {
            // AddUnion gives the record a time of its own, so the values from the file have to be
            // stored after it.
            r->Flag = h.flag;
            r->TM = h.tm;
            r->Pilot = pilot;
        }
        return 1;
    }
    return 0;
}

void QemLayer::OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser)
{
    xmlSettled_ = false;
    if (!element || !parser) return;
    static const struct {
        const char16_t* name;
        int kind;
    } kDbs[4] = {{u"ArcDb", kElmArc}, {u"NodeDb", kElmNode}, {u"PolDb", kElmPol}, {u"PntDb", kElmPnt}};
    // The database is pushed onto the parser so that it receives the contents of its own element
    // instead of the layer.
    for (const auto& d : kDbs)
        if (Is(element->GetNameView(), d.name))
            if (QemDb* db = GetElmDb(d.kind)) parser->PushObject(db);
}

void QemLayer::OnXmlChildEnd(ZuXmlElement* element, QemBaseParser*)
{
    if (!element) return;
    static const struct {
        const char16_t* name;
        int kind;
    } kDbs[4] = {{u"ArcDb", kElmArc}, {u"NodeDb", kElmNode}, {u"PolDb", kElmPol}, {u"PntDb", kElmPnt}};
    // What was just read matches the file, so the database does not count as changed. The
    // qualified call runs QemBase's version even if QemDb has its own.
    for (const auto& d : kDbs)
        if (Is(element->GetNameView(), d.name))
            if (QemDb* db = GetElmDb(d.kind)) db->QemBase::SetModified(false);
}

void QemLayer::OnXmlLoaded(QemBaseParser*)
{
    // A second call without a new element in between does nothing. The flag is set at the very end
    // and cleared by ReadXml and OnXmlChildBegin.
    if (xmlSettled_) return;
    xmlTimeText_ = QByteArray();
    // Record 0 is never an element, whatever the file said.
    if (pols_.Capacity() > 0) {
        LayerPol& root = pols_.rec[0];
        // Only the child list of the root is kept; a live status would make loops over live
        // records treat it as a polygon.
        root.Status = 0;
        FreeList(root.PBA);
        root.PBA = nullptr;
        root.BoundaryCount = 0;
    }
    UpdateAllExtents();
    static const int kKinds[4] = {kElmNode, kElmArc, kElmPol, kElmPnt};
    // The first four slots follow the order of kKinds and the fifth belongs to cells_. Setting the
    // count gives each database as many records as its table has in use, even where the IDs left
    // gaps.
    for (int slot = 0; slot < 5; ++slot) {
        QemDb* db = dbs_[static_cast<size_t>(slot)];
        if (!db) continue;
        db->QemBase::SetModified(false);
        db->SetRecordCount(slot < 4 ? GetUsedCount(kKinds[slot]) : cells_.used);
    }
    // Repeated for as long as it returns nonzero, but at most five times, so that a layer which
    // never comes to rest cannot hold up loading.
    for (int run = 0; run < 5 && CheckTopology(0x3, nullptr, nullptr); ++run) {
    }
    // Has to follow the steps above: adding unions, for one, marks the layer as modified, and a
    // layer just loaded should not ask to be saved.
    ClearModified();
    xmlSettled_ = true;
}
