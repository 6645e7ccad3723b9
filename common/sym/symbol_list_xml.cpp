// The XML form of the line-symbol definition lists: SYMLIST elements with
// their symbols, strokes, parts and user figures.
//
// Definition files come from outside, so the reader never trusts a count:
// an announced N reserves no more entries than the element has children
// of that kind, an SLINE whose index lists leave its part pool fails, and a
// symbol of more than the runners' 100 strokes fails, so that nothing read
// here can make a runner index out of range.

#include <algorithm>
#include <new>

#include "common/sym/line_symbol.h"
#include "platform/core/code_page.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// The line runner keeps one offset line per stroke position.
constexpr size_t kMaxStrokes = 100;
// TITLE and NAME fields with their terminating NUL.
constexpr int kTitleBytes = 41;
// ToField takes these as limits in bytes, not in characters. A NAME of two-byte characters keeps
// 31 of them: they take 62 bytes, and one more would need 64.
constexpr int kNameBytes = 63;

// A null node or a node that is not an element gives false, so text and comments between the tags
// never match a tag name. Letter case is ignored, so symlist and SYMLIST are the same tag.
bool IsName(const ZuXmlNode* node, QLatin1StringView name)
{
    return node && node->GetObjectType() == ZUXML_ELEMENT &&
           node->GetNameView().compare(name, Qt::CaseInsensitive) == 0;
}

// The last attribute of the name (names compared without case), or null.
const ZuXmlAttribute* LastAttr(const ZuXmlElement* e, QLatin1StringView name)
{
    // The loop does not stop at a match, so of two attributes that differ only in case, such as ID
    // and id, the later one counts. ReadPart looks for FUNC the other way round and takes the
    // first.
    const ZuXmlAttribute* found = nullptr;
    for (int i = 0; i < e->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = e->GetAttribute(i);
        if (a->GetNameView().compare(name, Qt::CaseInsensitive) == 0) found = a;
    }
    return found;
}

// Visits direct children only and in document order, which fixes the order of the records and with
// it the meaning of the part indices. The object type is tested first because the cast to
// ZuXmlElement is unchecked.
template <typename Visit>
void ForEachChildElement(const ZuXmlElement* e, Visit visit)
{
    for (int i = 0; i < e->GetChildCount(); ++i) {
        const ZuXmlNode* c = e->GetChild(i);
        if (c->GetObjectType() == ZUXML_ELEMENT) visit(static_cast<const ZuXmlElement*>(c));
    }
}

int CountChildren(const ZuXmlElement* e, QLatin1StringView name)
{
    int n = 0;
    ForEachChildElement(e, [&](const ZuXmlElement* c) { n += IsName(c, name) ? 1 : 0; });
    return n;
}

// The entries a <X_DEF N="..."> announces, but never more than it has
// children of the kind: 0 when N is missing, 0 or less.
size_t Announced(const ZuXmlElement* def, QLatin1StringView childName)
{
    // N="5" over two children gives 2, and N="1" over three children gives 1. The result is an
    // upper limit for ReadChildren, not a promise: children that fail to read can leave fewer
    // records.
    const int n = ZuXml::AttrInt(LastAttr(def, QLatin1StringView("N")));
    if (n <= 0) return 0;
    return size_t(std::min(n, CountChildren(def, childName)));
}

// Reads each child of the name into a fresh record while fewer than
// `limit` are held; a record that fails is dropped and not counted.
template <typename Record, typename Read>
void ReadChildren(const ZuXmlElement* def, QLatin1StringView name, size_t limit, std::vector<Record>& out,
                  Read read)
{
    // Clearing first makes a later _DEF element replace what an earlier one of the same kind
    // delivered, instead of adding to it.
    out.clear();
    // The limit comes from Announced and so is bounded by real children. Passing a raw N here
    // would let a few bytes of XML ask for gigabytes.
    out.reserve(limit);
    ForEachChildElement(def, [&](const ZuXmlElement* c) {
        // The limit is compared with the records held, not with the children seen. With N="2" and
        // children good, bad, good, good, the first and third are kept and the fourth is ignored.
        if (out.size() >= limit || !IsName(c, name)) return;
        // A new record for each child means that values set by a reader before it failed cannot
        // leak into the next one.
        Record r;
        if (read(c, r)) out.push_back(std::move(r));
    });
}

// A text of the system code page for a field of `limit` bytes, cut where a
// character would not fit whole.
QByteArray ToField(const QString& text, int limit)
{
    QByteArray bytes = CodePage::ToSystem(text);
    // The walk has to start at the first byte. In Shift_JIS a trail byte can have the same value
    // as a lead byte, so looking only at the byte before the cut would not tell whether a
    // character is split there.
    int end = 0;
    while (end < bytes.size()) {
        const int n = CodePage::IsLeadByte(CodePage::kShiftJis, uint8_t(bytes[end])) ? 2 : 1;
        // The second test covers a lead byte that ends the text without its trail byte: it is
        // dropped instead of being counted as two bytes.
        if (end + n > limit || end + n > bytes.size()) break;
        end += n;
    }
    bytes.truncate(end);
    return bytes;
}

// The way back from ToField: the bytes become Unicode again and are then escaped for use inside a
// quoted attribute, so a title A<B is written as A&lt;B.
QString FromField(const QByteArray& field) { return ZuXml::Escape(CodePage::FromSystem(field), true); }

// The text of a value element without the blanks round it and without one
// pair of enclosing double quotes, which some writers put there.
QString ValueText(const ZuXmlElement* e)
{
    // Trimming happens on both sides of the quote test. The text ' " 1, 2, 3 " ' first loses its
    // outer blanks, then the quotes, then the inner blanks, and leaves '1, 2, 3'. The size test
    // keeps a lone quote from being taken for a pair.
    QString t = ZuXml::ElementText(e).trimmed();
    if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = t.sliced(1, t.size() - 2).trimmed();
    return t;
}

// One set serves number lists and flag words alike. As the bar is in it, "RCT | LINE" and
// "RCT|LINE" split into the same two words.
bool IsWordSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u',' || c == u';' || c == u'|' || c == u'\r' || c == u'\n';
}

// Passes on the runs between separators and never an empty word, so "1,,2" gives two words. Each
// word is a view into the caller's text and must not be kept after that text is gone.
template <typename Take>
void ForEachWord(QStringView text, Take take)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && IsWordSeparator(text[i])) ++i;
        const qsizetype start = i;
        while (i < n && !IsWordSeparator(text[i])) ++i;
        if (i > start) take(text.sliced(start, i - start));
    }
}

// A word of the file format and the flag it stands for. The tables serve both ParseWords and
// FormatWords, so a new entry is read and written at once.
struct WordBit {
    const char16_t* Word;
    int32_t Bit;
};

// The order of the entries is the order in which FormatWords writes the words, not a matter of the
// bits. A value of 0x12 is RCT (2) plus LINE (0x10) and comes out as "RCT | LINE".
constexpr WordBit kMaskWords[] = {{u"RCT", 2}, {u"ORG", 4}, {u"USR", 8}, {u"LINE", 0x10}};
constexpr WordBit kDrawWords[] = {{u"BP", 0x01},      {u"KAHEN", 0x02},   {u"KOTEI_S", 0x04},
                                  {u"KOTEI_C", 0x08}, {u"KOTEI_E", 0x10}, {u"YOHAKU", 0x20},
                                  {u"C_CALC", 0x40}};
// The position in this list is the stored value: RIGHT is 1, CENTER 2, LEFT 3 and RIGHT_LEFT 4.
// Reordering it would change the meaning of existing DIR values.
constexpr const char16_t* kDirWords[] = {u"RIGHT", u"CENTER", u"LEFT", u"RIGHT_LEFT"};
// Here the stored MATMODE is the position counted from 0, so ReadSymdef takes one off the result
// of WordIndex: CRS gives 2 there and is stored as 1.
constexpr const char16_t* kMatWords[] = {u"STD", u"CRS", u"RND"};

// Each listed word (any case) adds its bit; other words are ignored.
template <size_t N>
int32_t ParseWords(QStringView text, const WordBit (&words)[N])
{
    // Bits are joined with OR, so a repeated word changes nothing. A text with no known word gives
    // 0, which callers store like any other value.
    int32_t bits = 0;
    ForEachWord(text, [&](QStringView w) {
        for (const WordBit& wb : words)
            if (w.compare(QStringView(wb.Word), Qt::CaseInsensitive) == 0) bits |= wb.Bit;
    });
    return bits;
}

template <size_t N>
QString FormatWords(int32_t bits, const WordBit (&words)[N])
{
    // Bits without a word in the table are not written and so do not survive a round trip. A value
    // of 0 gives an empty text, which ParseWords turns back into 0.
    QStringList out;
    for (const WordBit& wb : words)
        if (bits & wb.Bit) out << QString::fromUtf16(wb.Word);
    return out.join(QStringLiteral(" | "));
}

// 1-based position of the word (without case) in the list; 0 when absent.
template <size_t N>
int WordIndex(QStringView text, const char16_t* const (&words)[N])
{
    // The whole text is compared, not its first word. Counting from 1 leaves 0 free for "absent",
    // so callers can use the result directly as a condition.
    for (size_t i = 0; i < N; ++i)
        if (text.compare(QStringView(words[i]), Qt::CaseInsensitive) == 0) return int(i) + 1;
    return 0;
}

// The first two numbers of a text; a missing one is 0.
void ParseTwo(QStringView text, double* a, double* b)
{
    // "7|8" gives 7 and 8, "3" gives 3 and 0. The test on k keeps a third number from being stored
    // past the end of v.
    double v[2] = {0, 0};
    int k = 0;
    ForEachWord(text, [&](QStringView w) {
        if (k < 2) v[k++] = CrtParse::ToDouble(w);
    });
    *a = v[0], *b = v[1];
}

// An index list of exactly `count` integers; false otherwise.
bool ReadIndexList(const ZuXmlElement* e, std::vector<int32_t>& out)
{
    // The list is assigned only after its length has matched N: N="3" over the text "0, 1" gives
    // false and leaves the vector as it was. A false result makes ReadSline drop the whole stroke.
    const int n = ZuXml::AttrInt(LastAttr(e, QLatin1StringView("N")));
    if (n <= 0) return true;  // announces nothing: the element is ignored
    ZuArray<int> values;
    ZuXml::ElementIntArray(e, values);
    if (values.GetSize() != n) return false;
    out.assign(values.GetData(), values.GetData() + n);
    return true;
}

// An owner without a POS element is valid and has no points. With several POS elements the last
// one decides, both for the points and for the result. The N attribute of the owner plays no part
// here.
bool ReadPoints(const ZuXmlElement* owner, std::vector<_FPOINT>& out)
{
    out.clear();
    bool ok = true;
    ForEachChildElement(owner, [&](const ZuXmlElement* c) {
        if (!IsName(c, QLatin1StringView("POS"))) return;
        ZuArray<_FPOINT> points;
        ZuXml::ElementPoints2(c, points);
        out.clear();
        // The file holds x and y only, so z is set to 0.
        for (int i = 0; i < points.GetSize(); ++i) out.push_back(_FPOINT(points[i].x, points[i].y, 0));
        // A POS that yields no pair, such as one holding a single number, fails the owner.
        ok = !out.empty();
    });
    return ok;
}

// Short name for the one number format used by all the write methods below, so that equal values
// give equal text.
QString Num(double v) { return ZuXml::FormatDouble(v); }

// An entry without points has no POS: an empty one would fail it when read.
void WritePoints(ZuXmlWriter* writer, int n, const std::vector<_FPOINT>& points)
{
    if (points.empty()) return;
    writer->Printf(n, u"<POS>");
    writer->WritePointArray(n + 1, points.data(), int(points.size()));
    writer->Printf(n, u"</POS>");
}

}  // namespace

// ---------------------------------------------------------------- reading

int CLineSymbol::ReadXmlElement(ZuXmlElement* element, QemBaseParser*)
{
    // A result of 0 tells the parser that the element was not taken, which is also the answer once
    // kMaxLists lists are held. A SYMLIST that turns out unreadable still gives 1: it is consumed
    // but adds nothing.
    if (!IsName(element, QLatin1StringView("SYMLIST")) || GetListCount() >= kMaxLists) return 0;
    try {
        // The list is built apart from lists_ and handed over only when ReadSymlist accepts it, so
        // neither a failed read nor an exception can leave a half-filled list behind.
        auto list = std::make_unique<SYMLIST>();
        if (ReadSymlist(element, *list)) AddList(std::move(list));
    } catch (const std::bad_alloc&) {
        // The list is dropped; what was loaded before stays.
    }
    return 1;
}

int CLineSymbol::LoadXml(CFile* file, int64_t length, ZuProgress* progress, CFile* errorLog)
{
    // ReadXmlElement appends to lists_ as elements come in, so a document that breaks after a
    // complete SYMLIST could leave that list behind. Remembering the size and cutting back to it
    // makes a load all or nothing, without touching earlier lists.
    const size_t before = lists_.size();
    const int result = QemBase::LoadXml(file, length, progress, errorLog);
    if (!result) lists_.resize(before);
    return result;
}

int CLineSymbol::LoadXmlFile(const QString& path, int ignored, ZuProgress* progress, CFile* errorLog)
{
    // The same rollback as in LoadXml, for loading by path. Pointers to lists added by a failed
    // load are invalid afterwards.
    const size_t before = lists_.size();
    const int result = QemBase::LoadXmlFile(path, ignored, progress, errorLog);
    if (!result) lists_.resize(before);
    return result;
}

int CLineSymbol::ReadSymlist(const ZuXmlElement* e, SYMLIST& list)
{
    if (!e) return 0;
    const ZuXmlAttribute* title = LastAttr(e, QLatin1StringView("TITLE"));
    const ZuXmlAttribute* key = LastAttr(e, QLatin1StringView("KEY"));
    const ZuXmlAttribute* type = LastAttr(e, QLatin1StringView("TYPE"));
    const ZuXmlAttribute* id = LastAttr(e, QLatin1StringView("ID"));
    const ZuXmlAttribute* edit = LastAttr(e, QLatin1StringView("EDIT"));
    const ZuXmlAttribute* time = LastAttr(e, QLatin1StringView("TIME"));
    // All six attributes must be present, though their values may be empty or 0. The only value
    // that can fail the list here is an unknown TYPE.
    if (!title || !key || !type || !id || !edit || !time) return 0;
    list.TYPE = SymbolTypeFromWord(ZuXml::AttrString(type));
    if (!list.TYPE) return 0;
    // Must be set before the children are read: ReadPart looks its function words up by this type,
    // and the same word can have other values in another type. As it is a member, only one list
    // can be read or written at a time on an object.
    listType_ = list.TYPE;
    list.TITLE = ToField(ZuXml::AttrString(title), kTitleBytes);
    list.KEY = ZuXml::AttrInt(key);
    list.ID = ZuXml::AttrInt(id);
    list.EDIT = ZuXml::AttrInt(edit);
    list.TIME = ZuXml::AttrInt(time);
    ForEachChildElement(e, [&](const ZuXmlElement* c) {
        if (IsName(c, QLatin1StringView("SYMDEF_DEF"))) {
            const size_t n = Announced(c, QLatin1StringView("SYMDEF"));
            // Returning here skips the clearing in ReadChildren, so an element that announces
            // nothing leaves the symbols of an earlier SYMDEF_DEF in place.
            if (n == 0) return;
            ReadChildren(c, QLatin1StringView("SYMDEF"), n, list.Symdefs,
                         [this](const ZuXmlElement* x, SYMDEF& d) { return ReadSymdef(x, d); });
        } else if (IsName(c, QLatin1StringView("USRPHASE_DEF"))) {
            const size_t n = Announced(c, QLatin1StringView("USRPHASE"));
            if (n == 0) return;
            ReadChildren(c, QLatin1StringView("USRPHASE"), n, list.UserPhases, &CLineSymbol::ReadUserPhase);
        }
    });
    // One readable symbol or user figure is enough to keep the list. With neither, the caller
    // drops it.
    return list.Symdefs.empty() && list.UserPhases.empty() ? 0 : 1;
}

int CLineSymbol::ReadSymdef(const ZuXmlElement* e, SYMDEF& def) const
{
    if (!e) return 0;
    const ZuXmlAttribute* id = LastAttr(e, QLatin1StringView("ID"));
    const ZuXmlAttribute* attr = LastAttr(e, QLatin1StringView("ATTR"));
    const ZuXmlAttribute* name = LastAttr(e, QLatin1StringView("NAME"));
    // Only these three attributes are required. The child elements are all optional, and a field
    // whose element is missing keeps the value of a new SYMDEF.
    if (!id || !attr || !name) return 0;
    def.ID = ZuXml::AttrInt(id);
    def.ATTR = ZuXml::AttrInt(attr);
    def.NAME = ToField(ZuXml::AttrString(name), kNameBytes);
    ForEachChildElement(e, [&](const ZuXmlElement* c) {
        if (IsName(c, QLatin1StringView("DRAWCOLOR"))) {
            // Red is in the lowest byte, so "1,2,3" becomes 0x030201. The cast only changes the
            // sign type: an alpha value in the highest byte keeps its bits.
            def.DRAWCOLOR = int32_t(ZuXml::ParseColorRGBA(ValueText(c)));
        } else if (IsName(c, QLatin1StringView("MASKCOLOR"))) {
            def.MASKCOLOR = int32_t(ZuXml::ParseColorRGBA(ValueText(c)));
        } else if (IsName(c, QLatin1StringView("RECT"))) {
            ZuXml::ParseRect(ValueText(c), &def.RECT);
        } else if (IsName(c, QLatin1StringView("DXY"))) {
            ParseTwo(ValueText(c), &def.DXY.x, &def.DXY.y);
            def.DXY.z = 0;
        } else if (IsName(c, QLatin1StringView("MASKWIDTH"))) {
            ParseTwo(ValueText(c), &def.MASKWIDTH[0], &def.MASKWIDTH[1]);
        } else if (IsName(c, QLatin1StringView("MATMODE"))) {
            // An unknown word leaves MATMODE unchanged. MASKMODE below behaves differently: its
            // words are parsed afresh, and a text of unknown words sets it to 0.
            if (const int i = WordIndex(ValueText(c), kMatWords)) def.MATMODE = i - 1;
        } else if (IsName(c, QLatin1StringView("MASKMODE"))) {
            def.MASKMODE = ParseWords(ValueText(c), kMaskWords);
        } else if (IsName(c, QLatin1StringView("LINE_DEF"))) {
            const size_t n = Announced(c, QLatin1StringView("SLINE"));
            if (n == 0) return;
            ReadChildren(c, QLatin1StringView("SLINE"), n, def.Strokes,
                         [this](const ZuXmlElement* x, SLINE& l) { return ReadSline(x, l); });
        } else if (IsName(c, QLatin1StringView("PART_DEF"))) {
            const size_t n = Announced(c, QLatin1StringView("PART"));
            if (n == 0) return;
            ReadChildren(c, QLatin1StringView("PART"), n, def.Parts,
                         [this](const ZuXmlElement* x, PART& p) { return ReadPart(x, p); });
        }
    });
    // Strokes that failed to read are not in the count. A symbol with 101 good strokes is refused
    // as a whole and not cut to 100, which would draw a different symbol.
    return def.Strokes.size() <= kMaxStrokes ? 1 : 0;
}

int CLineSymbol::ReadSline(const ZuXmlElement* e, SLINE& line) const
{
    if (!e) return 0;
    const ZuXmlAttribute* dir = LastAttr(e, QLatin1StringView("DIR"));
    const ZuXmlAttribute* len = LastAttr(e, QLatin1StringView("LEN"));
    const ZuXmlAttribute* mode = LastAttr(e, QLatin1StringView("DRAWMODE"));
    const ZuXmlAttribute* chk = LastAttr(e, QLatin1StringView("CHK_F"));
    const ZuXmlAttribute* rpt = LastAttr(e, QLatin1StringView("RPT_LEN"));
    const ZuXmlAttribute* stp = LastAttr(e, QLatin1StringView("STP_LEN"));
    const ZuXmlAttribute* edp = LastAttr(e, QLatin1StringView("EDP_LEN"));
    // DIR is the only one of these attributes whose value is checked: an unknown word gives 0 and
    // fails the stroke. Unknown DRAWMODE words are just left out, and a missing EDP_LEN counts as
    // 0.
    line.DIR = dir ? WordIndex(ZuXml::AttrString(dir), kDirWords) : 0;
    if (!line.DIR || !len || !mode || !chk || !rpt || !stp) return 0;
    line.LEN = ZuXml::AttrDouble(len);
    line.DRAWMODE = ParseWords(ZuXml::AttrString(mode), kDrawWords);
    line.CHK_F = ZuXml::AttrInt(chk);
    line.RPT_LEN = ZuXml::AttrDouble(rpt);
    line.STP_LEN = ZuXml::AttrDouble(stp);
    line.EDP_LEN = edp ? ZuXml::AttrDouble(edp) : 0;
    bool ok = true;
    ForEachChildElement(e, [&](const ZuXmlElement* c) {
        if (IsName(c, QLatin1StringView("PART_DEF"))) {
            const size_t n = Announced(c, QLatin1StringView("PART"));
            if (n == 0) return;
            ReadChildren(c, QLatin1StringView("PART"), n, line.Parts,
                         [this](const ZuXmlElement* x, PART& p) { return ReadPart(x, p); });
        } else if (IsName(c, QLatin1StringView("STP"))) {
            // The result of each list is combined with the earlier ones, so a good list after a
            // bad one cannot turn the failure back into success.
            ok = ReadIndexList(c, line.STP) && ok;
        } else if (IsName(c, QLatin1StringView("EDP"))) {
            ok = ReadIndexList(c, line.EDP) && ok;
        } else if (IsName(c, QLatin1StringView("RPT"))) {
            ok = ReadIndexList(c, line.RPT) && ok;
        } else if (IsName(c, QLatin1StringView("LIN"))) {
            ok = ReadIndexList(c, line.LIN) && ok;
        } else if (IsName(c, QLatin1StringView("ETC"))) {
            ok = ReadIndexList(c, line.ETC) && ok;
        }
    });
    if (!ok) return 0;
    // The runners index the part pool without a check.
    const auto inPool = [&](int32_t i) { return i >= 0 && size_t(i) < line.Parts.size(); };
    // The check waits until all children are read because an index list may stand before PART_DEF.
    // It uses the parts actually held: with two in the pool, 0 and 1 pass, while 2 and -1 fail the
    // stroke.
    for (const std::vector<int32_t>* list : {&line.STP, &line.EDP, &line.RPT, &line.LIN, &line.ETC})
        if (!std::all_of(list->begin(), list->end(), inPool)) return 0;
    return 1;
}

int CLineSymbol::ReadPart(const ZuXmlElement* e, PART& part) const
{
    if (!e) return 0;
    const ZuXmlAttribute* func = nullptr;
    // FUNC has to be found in a pass of its own, since its word decides which value names the
    // second pass accepts and attributes can come in any order.
    for (int i = 0; i < e->GetAttributeCount() && !func; ++i)
        if (e->GetAttribute(i)->GetNameView().compare(u"FUNC", Qt::CaseInsensitive) == 0)
            func = e->GetAttribute(i);
    if (!func) return 0;
    const SymbolFunction* f = FindSymbolFunction(listType_, QStringView(ZuXml::AttrString(func)));
    if (!f) return 0;
    bool haveFlag = false;
    // LIN in a line list has the values W and L, so both bits give 3, which equals (1 << 2) - 1. A
    // mask, unlike a counter, is not fooled by the same value given twice. Attributes that the
    // function does not know are ignored.
    unsigned have = 0;  // bit per value slot
    for (int i = 0; i < e->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = e->GetAttribute(i);
        const QStringView name = a->GetNameView();
        if (name.compare(u"FLAG", Qt::CaseInsensitive) == 0) {
            part.FLAG = ZuXml::AttrInt(a);
            haveFlag = true;
            continue;
        }
        for (int k = 0; k < f->ValueCount; ++k) {
            if (name.compare(QLatin1StringView(f->ValueNames[size_t(k)]), Qt::CaseInsensitive) != 0) continue;
            part.Values[size_t(k)] = ZuXml::AttrDouble(a);
            have |= 1u << k;
        }
    }
    // A function without values, such as NEW, needs only FLAG: the expected mask is then 0.
    if (!haveFlag || have != (1u << f->ValueCount) - 1) return 0;
    part.Code = f->Code;
    return 1;
}

int CLineSymbol::ReadUserPhase(const ZuXmlElement* e, USRPHASE& phase)
{
    if (!e) return 0;
    const ZuXmlAttribute* id = LastAttr(e, QLatin1StringView("ID"));
    // Only the ID is required; a phase without lines or circles is kept.
    if (!id) return 0;
    phase.ID = ZuXml::AttrInt(id);
    ForEachChildElement(e, [&](const ZuXmlElement* c) {
        if (IsName(c, QLatin1StringView("USRLINE_DEF"))) {
            const size_t n = Announced(c, QLatin1StringView("USRLINE"));
            if (n > 0)
                ReadChildren(c, QLatin1StringView("USRLINE"), n, phase.Lines, &CLineSymbol::ReadUserLine);
        } else if (IsName(c, QLatin1StringView("USRCIRCLE_DEF"))) {
            const size_t n = Announced(c, QLatin1StringView("USRCIRCLE"));
            if (n > 0)
                ReadChildren(c, QLatin1StringView("USRCIRCLE"), n, phase.Circles,
                             &CLineSymbol::ReadUserCircle);
        }
    });
    return 1;
}

int CLineSymbol::ReadUserLine(const ZuXmlElement* e, USRLINE& line)
{
    if (!e) return 0;
    const ZuXmlAttribute* n = LastAttr(e, QLatin1StringView("N"));
    const ZuXmlAttribute* w = LastAttr(e, QLatin1StringView("W"));
    // N must be present, but its value is not used: the number of points comes from the POS text
    // alone.
    if (!n || !w) return 0;
    line.W = ZuXml::AttrDouble(w);
    return ReadPoints(e, line.Points) ? 1 : 0;
}

int CLineSymbol::ReadUserCircle(const ZuXmlElement* e, USRCIRCLE& circle)
{
    if (!e) return 0;
    const ZuXmlAttribute* n = LastAttr(e, QLatin1StringView("N"));
    const ZuXmlAttribute* w = LastAttr(e, QLatin1StringView("W"));
    const ZuXmlAttribute* l = LastAttr(e, QLatin1StringView("L"));
    // The same rule as for a line, with L required as well.
    if (!n || !w || !l) return 0;
    circle.W = ZuXml::AttrDouble(w);
    circle.L = ZuXml::AttrDouble(l);
    return ReadPoints(e, circle.Points) ? 1 : 0;
}

// ---------------------------------------------------------------- writing

int CLineSymbol::WriteXml(ZuXmlWriter* writer, int indent, ZuProgress*)
{
    if (!writer) return 0;
    // One element round the lists: SYMLIST elements side by side at the top
    // level would make a document that no XML reader takes (and an object
    // without lists none at all). Readers find the lists at any depth.
    writer->Printf(indent, u"<LineSymbols>");
    // Writing stops at the first list for which WriteSymlist gives 0. The closing tag is written
    // in either case.
    for (const std::unique_ptr<SYMLIST>& list : lists_)
        if (!WriteSymlist(writer, indent + 1, *list)) break;
    writer->Printf(indent, u"</LineSymbols>");
    return 1;
}

int CLineSymbol::WriteSymlist(ZuXmlWriter* writer, int n, const SYMLIST& list)
{
    // The type word is looked up before anything is written, so a list of unknown type leaves no
    // opened tag behind.
    const char* type = SymbolTypeWord(list.TYPE);
    if (!writer || !type) return 0;
    // WritePart finds words and value names through this member, so it must be set before the
    // first symbol is written.
    listType_ = list.TYPE;
    writer->Printf(n, u"<SYMLIST TITLE=\"%s\" KEY=\"%d\" TYPE=\"%s\" ID=\"%d\" EDIT=\"%d\" TIME=\"%d\">",
                   FromField(list.TITLE), list.KEY, QString::fromLatin1(type), list.ID, list.EDIT, list.TIME);
    // Empty groups are left out entirely. The reader treats a missing group and one with N="0"
    // alike.
    if (!list.Symdefs.empty()) {
        writer->Printf(n + 1, u"<SYMDEF_DEF N=\"%d\">", int(list.Symdefs.size()));
        for (const SYMDEF& def : list.Symdefs)
            if (!WriteSymdef(writer, n + 2, def)) return 0;
        writer->Printf(n + 1, u"</SYMDEF_DEF>");
    }
    if (!list.UserPhases.empty()) {
        writer->Printf(n + 1, u"<USRPHASE_DEF N=\"%d\">", int(list.UserPhases.size()));
        for (const USRPHASE& phase : list.UserPhases)
            if (!WriteUserPhase(writer, n + 2, phase)) return 0;
        writer->Printf(n + 1, u"</USRPHASE_DEF>");
    }
    writer->Printf(n, u"</SYMLIST>");
    return writer->HasWriteError() ? 0 : 1;
}

int CLineSymbol::WriteSymdef(ZuXmlWriter* writer, int n, const SYMDEF& def) const
{
    if (!writer) return 0;
    // Line symbols get only DRAWCOLOR from the fields below, figures of both kinds also the mask
    // fields and RECT, and area symbols DXY and MATMODE on top. Values left out here are back at
    // their defaults after reading.
    const bool figure = listType_ == kSymbolTypePoint || listType_ == kSymbolTypeArea;
    const bool area = listType_ == kSymbolTypeArea;
    writer->Printf(n, u"<SYMDEF ID=\"%d\" ATTR=\"%d\" NAME=\"%s\">", def.ID, def.ATTR, FromField(def.NAME));
    // Values are written bare: a reader that keeps quotes in element texts
    // would not read a quoted first or last number back.
    writer->Printf(n + 1, u"<DRAWCOLOR>%s</DRAWCOLOR>", ZuXml::FormatColor(COLORREF(def.DRAWCOLOR)));
    if (figure) {
        writer->Printf(n + 1, u"<MASKCOLOR>%s</MASKCOLOR>", ZuXml::FormatColor(COLORREF(def.MASKCOLOR)));
        writer->Printf(n + 1, u"<RECT>%s,%s,%s,%s</RECT>", Num(def.RECT.x0), Num(def.RECT.y0),
                       Num(def.RECT.x1), Num(def.RECT.y1));
    }
    if (area) {
        writer->Printf(n + 1, u"<DXY>%s,%s</DXY>", Num(def.DXY.x), Num(def.DXY.y));
        // A mode outside the word list gives an empty element, which ReadSymdef passes over
        // without changing the mode.
        const QString mat =
            def.MATMODE >= 0 && def.MATMODE < 3 ? QString::fromUtf16(kMatWords[def.MATMODE]) : QString();
        writer->Printf(n + 1, u"<MATMODE>%s</MATMODE>", mat);
    }
    if (figure) {
        writer->Printf(n + 1, u"<MASKMODE>%s</MASKMODE>", FormatWords(def.MASKMODE, kMaskWords));
        writer->Printf(n + 1, u"<MASKWIDTH>%s,%s</MASKWIDTH>", Num(def.MASKWIDTH[0]), Num(def.MASKWIDTH[1]));
    }
    if (!def.Strokes.empty()) {
        writer->Printf(n + 1, u"<LINE_DEF N=\"%d\">", int(def.Strokes.size()));
        for (const SLINE& line : def.Strokes)
            if (!WriteSline(writer, n + 2, line)) return 0;
        writer->Printf(n + 1, u"</LINE_DEF>");
    }
    // A part whose code has no word in this table is skipped, so N counts
    // only the parts written.
    const auto writable = [this](const PART& p) { return FindSymbolFunction(listType_, p.Code) != nullptr; };
    // The condition is the one WritePart itself applies, so N agrees with the number of PART
    // elements that follow.
    const int parts = int(std::count_if(def.Parts.begin(), def.Parts.end(), writable));
    if (parts > 0) {
        writer->Printf(n + 1, u"<PART_DEF N=\"%d\">", parts);
        for (const PART& part : def.Parts) WritePart(writer, n + 2, part);
        writer->Printf(n + 1, u"</PART_DEF>");
    }
    writer->Printf(n, u"</SYMDEF>");
    return 1;
}

int CLineSymbol::WriteSline(ZuXmlWriter* writer, int n, const SLINE& line) const
{
    if (!writer) return 0;
    // The range test guards the array access. A DIR outside 1 to 4 is written as an empty word.
    const QString dir =
        line.DIR >= 1 && line.DIR <= 4 ? QString::fromUtf16(kDirWords[line.DIR - 1]) : QString();
    writer->Printf(n,
                   u"<SLINE DIR=\"%s\" LEN=\"%s\" DRAWMODE=\"%s\" CHK_F=\"%d\" RPT_LEN=\"%s\" STP_LEN=\"%s\" "
                   u"EDP_LEN=\"%s\">",
                   dir, Num(line.LEN), FormatWords(line.DRAWMODE, kDrawWords), line.CHK_F, Num(line.RPT_LEN),
                   Num(line.STP_LEN), Num(line.EDP_LEN));
    const auto writable = [this](const PART& p) { return FindSymbolFunction(listType_, p.Code) != nullptr; };
    const int parts = int(std::count_if(line.Parts.begin(), line.Parts.end(), writable));
    if (parts > 0) {
        writer->Printf(n + 1, u"<PART_DEF N=\"%d\">", parts);
        for (const PART& part : line.Parts) WritePart(writer, n + 2, part);
        writer->Printf(n + 1, u"</PART_DEF>");
    }
    // Holds references to the vectors of the stroke, so nothing is copied. The names must match
    // those ReadSline looks for.
    const struct {
        const char16_t* Name;
        const std::vector<int32_t>& List;
    } lists[] = {
        {u"STP", line.STP}, {u"EDP", line.EDP}, {u"RPT", line.RPT}, {u"LIN", line.LIN}, {u"ETC", line.ETC}};
    for (const auto& l : lists) {
        // The reader ignores a list that announces 0, so leaving an empty one out loses nothing.
        if (l.List.empty()) continue;
        const QString name = QString::fromUtf16(l.Name);
        writer->Printf(n + 1, u"<%s N=\"%d\">", name, int(l.List.size()));
        writer->WriteIntArray(n + 2, l.List.data(), int(l.List.size()));
        writer->Printf(n + 1, u"</%s>", name);
    }
    writer->Printf(n, u"</SLINE>");
    return 1;
}

int CLineSymbol::WritePart(ZuXmlWriter* writer, int n, const PART& part) const
{
    const SymbolFunction* f = FindSymbolFunction(listType_, part.Code);
    if (!writer || !f) return 0;
    const bool figure = listType_ != kSymbolTypeLine;
    // The test for a figure list is needed because codes overlap between the tables: 21 is CLN in
    // a figure list but NLN in a line list.
    const bool tabbed = figure && (part.Code == kFigureVwv || part.Code == kFigureCln);
    QString line =
        QStringLiteral("<PART FUNC=\"%1\" FLAG=\"%2\"").arg(QLatin1StringView(f->Word)).arg(part.FLAG);
    // Values are written in the order of the function table, and slot k belongs to name k, just as
    // ReadPart fills them.
    for (int k = 0; k < f->ValueCount; ++k) {
        const QLatin1StringView name(f->ValueNames[size_t(k)]);
        // The written form of these two parts has a tab before SANG.
        line += tabbed && name == QLatin1StringView("SANG") ? u'\t' : u' ';
        line += name;
        line += QStringLiteral("=\"") + Num(part.Values[size_t(k)]) + u'"';
    }
    line += u"/>";
    writer->WriteLine(n, line);
    return 1;
}

int CLineSymbol::WriteUserPhase(ZuXmlWriter* writer, int n, const USRPHASE& phase)
{
    if (!writer) return 0;
    writer->Printf(n, u"<USRPHASE ID=\"%d\">", phase.ID);
    if (!phase.Lines.empty()) {
        writer->Printf(n + 1, u"<USRLINE_DEF N=\"%d\">", int(phase.Lines.size()));
        // These calls fail only for a null writer, which was ruled out above, so their results are
        // not checked.
        for (const USRLINE& line : phase.Lines) WriteUserLine(writer, n + 2, line);
        writer->Printf(n + 1, u"</USRLINE_DEF>");
    }
    if (!phase.Circles.empty()) {
        writer->Printf(n + 1, u"<USRCIRCLE_DEF N=\"%d\">", int(phase.Circles.size()));
        for (const USRCIRCLE& circle : phase.Circles) WriteUserCircle(writer, n + 2, circle);
        writer->Printf(n + 1, u"</USRCIRCLE_DEF>");
    }
    writer->Printf(n, u"</USRPHASE>");
    return 1;
}

int CLineSymbol::WriteUserLine(ZuXmlWriter* writer, int n, const USRLINE& line)
{
    if (!writer) return 0;
    // A line without points is written with N="0" and no POS, and reads back as an empty line. The
    // z of the points is not written.
    writer->Printf(n, u"<USRLINE N=\"%d\" W=\"%s\">", int(line.Points.size()), Num(line.W));
    WritePoints(writer, n + 1, line.Points);
    writer->Printf(n, u"</USRLINE>");
    return 1;
}

int CLineSymbol::WriteUserCircle(ZuXmlWriter* writer, int n, const USRCIRCLE& circle)
{
    if (!writer) return 0;
    writer->Printf(n, u"<USRCIRCLE N=\"%d\" W=\"%s\" L=\"%s\">", int(circle.Points.size()), Num(circle.W),
                   Num(circle.L));
    WritePoints(writer, n + 1, circle.Points);
    writer->Printf(n, u"</USRCIRCLE>");
    return 1;
}
