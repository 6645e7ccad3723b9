/*
 * Holds the settings of a print frame (title, spaces, two pens, coordinate labels, text slots) and
 * moves them between memory and a sectioned block, XML or two older fixed-size records.
 * PrintFrame::LoadFile fetches the bytes and LoadBytes finds their form: the block first, then an
 * older record by the size in its first four bytes. The 5,128-byte record is widened to 5,176
 * bytes, so one set of offsets serves both. These offsets are a file format and cannot move
 * without losing stored files. The block and XML readers keep the present pens, texts and
 * attributes where they find no new ones.
 */
#include "engine/print/print_frame.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_log_font.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_style_file.h"
#include "engine/base/qem_style_xml.h"
#include "engine/print/print_block_io.h"
#include "engine/print/print_xml.h"
#include "engine/style/style_entry_io.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;
using PrintXml::Is;

namespace {

// The 40-byte size record.
constexpr QemField kFontSizeFields[] = {
    QemF<&FontExSize::Size>("FontSize", 0),          QemF<&FontExSize::FontFlag>("FontFlag", 4),
    QemF<&FontExSize::FontHeight>("FontHeight", 16), QemF<&FontExSize::FontWidth>("FontWidth", 24),
    QemF<&FontExSize::FontPitch>("FontPitch", 32),
};
// Bytes 8 to 15 belong to no member. The older 32-byte form has no such gap, so its three sizes
// start at 8 and not at 16.
constexpr QemLayout<FontExSize> kFontSize{"FontSizeEx", 40, kFontSizeFields};

constexpr QemField kFRectFields[] = {
    QemF<&FRect::x0>("x0", 0),
    QemF<&FRect::y0>("y0", 8),
    QemF<&FRect::x1>("x1", 16),
    QemF<&FRect::y1>("y1", 24),
};
// Four doubles, in the order in which GetSpace reads them from the older records.
constexpr QemLayout<FRect> kSpace{"Space", 32, kFRectFields};

// Offsets count from the block's start, whose first four bytes hold the block size set by the
// writer.
constexpr QemField kTextFields[] = {
    QemF<&PrintFrameText::Disp>("Disp", 16).As(QemStore::U8),
    QemF<&PrintFrameText::Color>("Color", 20),
    QemF<&PrintFrameText::Size>("Size", 24, kFontSize),
    QemF<&PrintFrameText::Font>("Font", 64, kLogFontW),
};
constexpr QemLayout<PrintFrameText> kText{"PrintFrameText", PrintFrameText::kSize, kTextFields};
// The font is a LOGFONTW of 92 bytes at 64, so the text's section descriptor follows at 156.
constexpr int kTextDesc = 156;

// InFlag and OutFlag have 32 bits in memory but one byte here, so they must stay within 0 to 255
// to come back unchanged.
constexpr QemField kInfoFields[] = {
    QemF<&PrintFrameInfo::InFlag>("InFlag", 16).As(QemStore::U8),
    QemF<&PrintFrameInfo::OutFlag>("OutFlag", 17).As(QemStore::U8),
    QemF<&PrintFrameInfo::CoordFlag>("CoordFlag", 18).As(QemStore::U8),
    QemF<&PrintFrameInfo::InSpace>("InSpace", 20, kSpace),
    QemF<&PrintFrameInfo::OutSpace>("OutSpace", 52, kSpace),
    QemF<&PrintFrameInfo::CoordSpace>("CoordSpace", 84),
    QemF<&PrintFrameInfo::CoordFont>("CoordFont", 92, kLogFontW),
    QemF<&PrintFrameInfo::Mantissa>("Mantissa", 184),
    QemF<&PrintFrameInfo::CoordColor>("CoordColor", 188),
    QemF<&PrintFrameInfo::Km>("Km", 192).As(QemStore::U8),
    QemF<&PrintFrameInfo::F3>("F3", 193).As(QemStore::U8),
};
constexpr QemLayout<PrintFrameInfo> kInfo{"PrintFrameInfo", PrintFrameInfo::kSize, kInfoFields};
// Three descriptors of 16 bytes, one behind the other: the title, the run of text blocks and the
// pair of pens.
constexpr int kTitleDesc = 260, kTextsDesc = 276, kPensDesc = 292;

// The older records' places (5,176-byte record; the 5,128-byte one is
// converted to it first).
namespace R {
constexpr int kTitle = 4, kTextRoom = 260;
constexpr int kInFlag = 264, kOutFlag = 268, kCoordFlag = 272;
// A pen takes 184 bytes in this record: 276 + 184 is 460.
constexpr int kInPen = 276, kOutPen = 460;
constexpr int kInSpace = 648, kOutSpace = 680, kCoordSpace = 712, kCoordFont = 720;
// The text entries run up to kKm: 5,112 - 792 is 4,320, or 12 entries of 360 bytes.
constexpr int kMantissa = 780, kCoordColor = 784, kTexts = 792, kTextEntry = 360;
constexpr int kKm = 5112, kF3 = 5116;
}  // namespace R

LOGFONTW StockFont(int which)
{
    LOGFONTW lf{};
    // GetObjectW gives 0 when it cannot fill lf; the default GUI font then stands in.
    if (!GetObjectW(GetStockObject(which), sizeof lf, &lf))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    return lf;
}

ArcPen PenOfWidth(float mm)
{
    ArcPen pen;
    pen.Width = mm;
    return pen;
}

// Copies the bits instead of casting the pointer, which would need an aligned address and break
// the aliasing rules.
double GetF64(const uint8_t* p)
{
    const uint64_t bits = GetU64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
float GetF32(const uint8_t* p)
{
    const uint32_t bits = GetU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
FRect GetSpace(const uint8_t* p) { return FRect{GetF64(p), GetF64(p + 8), GetF64(p + 16), GetF64(p + 24)}; }

QString AnsiText(const uint8_t* p, int room)
{
    // The text may fill its room without a closing zero, so the scan stops at whichever comes
    // first.
    int n = 0;
    while (n < room && p[n]) ++n;
    QString text;
    ZuStr::AnsiToCStringN(reinterpret_cast<const char*>(p), n, text);
    return text;
}

LOGFONTW FontFromA(const uint8_t* p)
{
    LOGFONTA a;
    StoredForm::Read(p, StoredForm::kLogFontASize, a);
    LOGFONTW w;
    LogFontAToW(&a, &w);
    return w;
}

// The 32-byte older size record {size (32 in use), flag, height, width, pitch}.
FontExSize SizeFromOld(const uint8_t* p)
{
    FontExSize s;
    // Turns the older in-use mark into the present one: 32 becomes 40, anything else 0.
    s.Size = GetI32(p) == 32 ? 40 : 0;
    s.FontFlag = GetI32(p + 4);
    s.FontHeight = GetF64(p + 8);
    s.FontWidth = GetF64(p + 16);
    s.FontPitch = GetF64(p + 24);
    return s;
}

// The frame record's fields other than its pens.
void FromRecordFields(PrintFrameInfo& info, const uint8_t* r)
{
    info.Title = AnsiText(r + R::kTitle, R::kTextRoom);
    info.InFlag = GetI32(r + R::kInFlag);
    info.OutFlag = GetI32(r + R::kOutFlag);
    info.CoordFlag = GetI32(r + R::kCoordFlag);
    info.InSpace = GetSpace(r + R::kInSpace);
    info.OutSpace = GetSpace(r + R::kOutSpace);
    info.CoordSpace = GetF64(r + R::kCoordSpace);
    info.CoordFont = FontFromA(r + R::kCoordFont);
    info.Mantissa = GetI32(r + R::kMantissa);
    info.CoordColor = GetU32(r + R::kCoordColor);
    for (int i = 0; i < PrintFrameInfo::kTextCount; ++i) {
        // Entry i starts at 792 + 360 * i, so the third is at 1,512. Inside it lie Disp at 0, 256
        // bytes of text at 8, the 60-byte font at 264, the colour at 324 and the size record from
        // 328 to 360.
        const uint8_t* e = r + R::kTexts + R::kTextEntry * i;
        PrintFrameText& t = info.Texts[static_cast<size_t>(i)];
        t.Disp = GetI32(e);
        t.Text = AnsiText(e + 8, 256);
        t.Font = FontFromA(e + 264);
        t.Color = GetU32(e + 324);
        t.Size = SizeFromOld(e + 328);
    }
    info.Km = GetI32(r + R::kKm);
    info.F3 = r[R::kF3];
}

}  // namespace

// ---- pens ----

int WriteArcPenBinary(CFile* file, const ArcPen& pen)
{
    // No length is written in front; ReadArcPenBinary works it out from the pen's own record.
    const QByteArray bytes = WriteArcPenEntry(pen, false);
    WriteFileBytes(file, bytes.constData(), bytes.size());
    return 1;
}

// Reads one pen at the file's position, not beyond `end`. On success the position is right behind
// the pen, where the next one starts. On 0 the pen is unchanged, but the position may have moved.
int ReadArcPenBinary(CFile* file, ArcPen& pen, uint64_t end)
{
    const uint64_t at = file->GetPosition();
    // at > end is tested first, because the unsigned difference would wrap to a huge number.
    if (at > end || end - at < ArcPenFile::kSize) return 0;
    // Everything up to `end` (a section of two pens is small); the record
    // says how much of it is this pen's.
    const int64_t room = static_cast<int64_t>(std::min<uint64_t>(end - at, uint64_t{1} << 28));
    QByteArray data;
    try {
        data.resize(static_cast<qsizetype>(room));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (ReadFileBytes(file, data.data(), room) != room) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    ArcPenFile record;
    std::memcpy(record.bytes, p, ArcPenFile::kSize);
    ArcPen head;
    // The fixed part tells whether a bitmap follows and how much symbol data comes after it.
    ArcPenFromFile(record, head);
    int64_t length = ArcPenFile::kSize;
    if (head.BitmapPattern.IsSet()) {
        const int64_t dib = PenDibLength(p + length, room - length);
        if (dib == 0) return 0;
        length += dib;
    }
    // A size below 0 or above what is left cannot belong to this pen, and would put the start of
    // the next one in a wrong place.
    if (head.SymbolSize < 0 || head.SymbolSize > room - length) return 0;
    length += head.SymbolSize;
    ArcPen read;
    if (!ReadArcPenEntry(p, length, false, read)) return 0;
    pen = read;
    // The read above went on up to `end`, so the position goes back to where this pen stops.
    file->Seek(static_cast<int64_t>(at + static_cast<uint64_t>(length)), CFile::begin);
    return 1;
}

// Reads a 184-byte pen: the part shared with the 160-byte form first, then the later fields from
// 168 up to Color2, which ends at 184. The caller provides that many bytes.
void ArcPenFromAnsiRecord(const uint8_t* r, ArcPen& pen)
{
    ArcPenFromOldRecord(r, pen);
    pen.Factor = GetF32(r + 168);
    // No symbol data travels with the record: the "symbol present" bit goes.
    pen.VpatPen = GetI32(r + 172) & ~0x10000000;
    pen.FixSize = r[176];
    pen.WidthCtrl = r[177];
    pen.Gamma = r[178];
    pen.Alpha2 = r[179];
    pen.Color2 = GetU32(r + 180);
}

// ---- PrintFrameText ----

PrintFrameText::PrintFrameText() : Font(StockFont(DEFAULT_GUI_FONT))
{
    // 40 marks the size record as in use; SizeFromOld gives the same value.
    Size.Size = 40;
    Size.FontHeight = 3.0;
    Size.FontWidth = 1.5;
}

int PrintFrameText::WriteBlock(CFile* file)
{
    if (!file) return 0;
    // The writer reserves the header here, and Finish has to come last: the text's length and
    // offset are known only once it is written.
    PrintBlockIo::Writer w(file, kSize);
    QemStoreFields(kText, this, w.Header());
    w.Text(kTextDesc, Text);
    w.Finish();
    return 1;
}

// A short header, or one with another size, gives 0 and leaves the members alone. The second
// argument is not used.
int PrintFrameText::ReadBlock(CFile* file, int64_t)
{
    uint8_t h[kSize];
    if (!PrintBlockIo::ReadHeader(file, h, kSize)) return 0;
    // The position is behind the header now, while section offsets count from its start.
    const uint64_t base = file->GetPosition() - kSize;
    QemRead(kText, h, *this);
    // In a run of texts, PrintFrameInfo::ReadBlock reads the next one from the position left here.
    ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kTextDesc), Text, base, 0);
    return 1;
}

// ---- PrintFrameInfo ----

PrintFrameInfo::PrintFrameInfo()
    : InPen(PenOfWidth(0.25f)), OutPen(PenOfWidth(0.5f)), CoordFont(StockFont(ANSI_VAR_FONT))
{
}

void PrintFrameInfo::CopyFrom(const PrintFrameInfo& other)
{
    // Pens copy their pattern data with them (the blobs share nothing
    // writable).
    if (&other != this) *this = other;
}

int PrintFrameInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    PrintBlockIo::Writer w(file, kSize);
    QemStoreFields(kInfo, this, w.Header());
    w.Text(kTitleDesc, Title);
    // Taken before the texts are written. Span measures from here to the present position, so it
    // has to be called before the pens follow.
    const uint64_t texts = file->GetPosition();
    // A text is a whole block of its own, with offsets that count from its own header and not from
    // this one.
    for (PrintFrameText& t : Texts) t.WriteBlock(file);
    w.Span(kTextsDesc, texts, kTextCount);
    const uint64_t pens = file->GetPosition();
    WriteArcPenBinary(file, InPen);
    WriteArcPenBinary(file, OutPen);
    // ReadBlock takes the pens only with this count of 2.
    w.Span(kPensDesc, pens, 2);
    w.Finish();
    return 1;
}

// Once the header is accepted the result is 1, whatever the sections hold: texts and pens that are
// absent or do not read keep their present values.
int PrintFrameInfo::ReadBlock(CFile* file, int64_t)
{
    uint8_t h[kSize];
    if (!PrintBlockIo::ReadHeader(file, h, kSize)) return 0;
    const uint64_t base = file->GetPosition() - kSize;
    QemRead(kInfo, h, *this);
    ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kTitleDesc), Title, base, 0);
    const QemSectionDesc16 texts = PrintBlockIo::Desc(h, kTextsDesc);
    if (texts.length > 0 && texts.count > 0 && PrintBlockIo::SeekTo(file, base, texts)) {
        // Texts beyond the slots are left unread; fewer texts leave the last slots as they were.
        const int n = std::min(texts.count, kTextCount);
        for (int i = 0; i < n; ++i) {
            // Texts follow one another: after one that does not read the
            // rest would come from wrong places, so they keep their values.
            PrintFrameText t;
            if (!t.ReadBlock(file, texts.length)) break;
            Texts[static_cast<size_t>(i)] = t;
        }
    }
    const QemSectionDesc16 pens = PrintBlockIo::Desc(h, kPensDesc);
    if (pens.count == 2 && pens.length > 0 && PrintBlockIo::SeekTo(file, base, pens)) {
        // SeekTo has set the position to the first pen. ReadArcPenBinary reads up to `end` in one
        // go, so `end` is held to the file's length; a longer section would make that read fail.
        const uint64_t end =
            std::min<uint64_t>(file->GetPosition() + static_cast<uint64_t>(pens.length), file->GetLength());
        ArcPen in, out;
        // Both pens are taken or neither, so a new one is not paired with an old one.
        if (ReadArcPenBinary(file, in, end) && ReadArcPenBinary(file, out, end)) {
            InPen = in;
            OutPen = out;
        }
    }
    return 1;
}

// n is the indent level. The element and attribute names are those ReadXml looks for, so a change
// has to be made in both.
int PrintFrameInfo::WriteXml(ZuXmlWriter* w, int n) const
{
    if (!w) return 0;
    w->Printf(n, u"<PrintFrameInfo>");
    w->Printf(n + 1, u"<Title>%s</Title>", ZuXml::Escape(Title));
    const auto frame = [w, n](const char16_t* name, int32_t flag, const FRect& space, const ArcPen& pen) {
        const QString element = QString::fromUtf16(name);
        w->Printf(n + 1, u"<%s Flag=\"%d\" Space=\"%s\">", element, flag, ZuXml::FormatRect(space));
        WriteArcPenXml(w, n + 2, pen, 0);
        w->Printf(n + 1, u"</%s>", element);
    };
    frame(u"FrameIn", InFlag, InSpace, InPen);
    frame(u"FrameOut", OutFlag, OutSpace, OutPen);
    w->Printf(n + 1, u"<Coord Flag=\"%d\" Space=\"%s\" Mantissa=\"%d\" Km=\"%d\" F3=\"%d\">", CoordFlag,
              ZuXml::FormatDouble(CoordSpace), Mantissa, Km, F3);
    w->WriteFont(n + 2, CoordFont, CoordColor);
    w->Printf(n + 1, u"</Coord>");
    // Index counts from 1 in the XML, Texts from 0.
    for (int i = 0; i < kTextCount; ++i) {
        const PrintFrameText& t = Texts[static_cast<size_t>(i)];
        w->Printf(n + 1, u"<FrameText Index=\"%d\" Disp=\"%d\" Text=\"%s\">", i + 1, t.Disp,
                  ZuXml::Escape(t.Text));
        WriteFontExXml(w, n + 2, t.Font, t.Color, t.Size);
        w->Printf(n + 1, u"</FrameText>");
    }
    w->Printf(n, u"</PrintFrameInfo>");
    return 1;
}

// Handles one element: the root and PrintFrameInfo hand their children back to this method, the
// others fill their own members. Unknown names are passed over with 1, and missing attributes
// leave the members as they were.
int PrintFrameInfo::ReadXml(QemBaseParser* parser, const ZuXmlElement* e)
{
    if (!e || e->GetObjectType() != ZUXML_ELEMENT || e->GetName().isEmpty()) return 0;
    // Declared outside the if, so that a parser made here outlives the lambdas and nested calls
    // that use it. Children get it passed on, so one serves the whole tree.
    std::unique_ptr<QemBaseParser> own;
    if (!parser) {
        own = std::make_unique<QemBaseParser>(1);
        parser = own.get();
    }
    const QString name = e->GetName();
    const auto readFrame = [&](int32_t& flag, FRect& space, ArcPen& pen) {
        PrintXml::ForEachAttr(e, [&](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "Flag"))
                flag = ZuXml::AttrInt(a);
            else if (Is(n, "Space"))
                ZuXml::AttrRect(a, &space);
        });
        PrintXml::ForEachChild(e, [&](const ZuXmlElement* c) {
            if (Is(c->GetName(), "ArcPen")) parser->ReadArcPen(c, &pen);
        });
    };
    if (Is(name, "[Root]") || Is(name, "PrintFrameInfo")) {
        // The children's results are ignored, so one that cannot be used does not fail the whole.
        PrintXml::ForEachChild(e, [&](const ZuXmlElement* c) { ReadXml(parser, c); });
    } else if (Is(name, "Title")) {
        Title = ZuXml::ElementString(e);
    } else if (Is(name, "FrameIn")) {
        readFrame(InFlag, InSpace, InPen);
    } else if (Is(name, "FrameOut")) {
        readFrame(OutFlag, OutSpace, OutPen);
    } else if (Is(name, "Coord")) {
        PrintXml::ForEachAttr(e, [this](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "Flag"))
                CoordFlag = ZuXml::AttrInt(a);
            else if (Is(n, "Mantissa"))
                Mantissa = ZuXml::AttrInt(a);
            else if (Is(n, "Km"))
                Km = ZuXml::AttrInt(a);
            else if (Is(n, "F3"))
                F3 = ZuXml::AttrInt(a);
            else if (Is(n, "Space"))
                CoordSpace = ZuXml::AttrDouble(a);
        });
        PrintXml::ForEachChild(e, [this](const ZuXmlElement* c) {
            if (Is(c->GetName(), "Font")) ZuXml::ReadFont(c, &CoordFont, &CoordColor);
        });
    } else if (Is(name, "FrameText")) {
        const ZuXmlAttribute* index = e->FindAttribute(u"Index", Qt::CaseInsensitive);
        const int i = index ? ZuXml::AttrInt(index) : 0;
        // A missing Index gives 0. Like a number above the slot count, it skips the element
        // without failing the read.
        if (i < 1 || i > kTextCount) return 1;
        PrintFrameText& t = Texts[static_cast<size_t>(i - 1)];
        PrintXml::ForEachAttr(e, [&t](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "Disp"))
                t.Disp = ZuXml::AttrInt(a);
            else if (Is(n, "Text"))
                t.Text = ZuXml::AttrString(a);
        });
        PrintXml::ForEachChild(e, [&t](const ZuXmlElement* c) {
            if (Is(c->GetName(), "FontEx")) ReadFontExXml(c, &t.Font, &t.Color, &t.Size);
        });
    }
    return 1;
}

// The record must hold 5,176 bytes; LoadBytes compares the length before it calls this.
void PrintFrameInfo::FromRecord5176(PrintFrameInfo& info, const uint8_t* r)
{
    FromRecordFields(info, r);
    ArcPenFromAnsiRecord(r + R::kInPen, info.InPen);
    ArcPenFromAnsiRecord(r + R::kOutPen, info.OutPen);
}

void PrintFrameInfo::FromRecord5128(PrintFrameInfo& info, const uint8_t* r)
{
    std::vector<uint8_t> wide(kRecord5176);
    FrameRecord5128To5176(r, wide.data());
    FromRecordFields(info, wide.data());
    // The pens come from the original bytes, 160 each. In the widened record their last 24 bytes
    // are zero, and ArcPenFromAnsiRecord would read those as Factor, VpatPen and the fields behind
    // them.
    ArcPenFromOldRecord(r + 276, info.InPen);
    ArcPenFromOldRecord(r + 436, info.OutPen);
}

// The pens grow from 160 to 184 bytes, so places behind the first move by 24 and places behind
// both by 48: 436 goes to 460, 600 to 648, 5,064 to 5,112. The two buffers must not overlap.
void FrameRecord5128To5176(const uint8_t* o, uint8_t* n)
{
    // The added bytes of the pens and the gaps are not copied below, so they are zeroed first.
    std::memset(n, 0, PrintFrameInfo::kRecord5176);
    PutI32(n, PrintFrameInfo::kRecord5176);
    const auto move = [o, n](int from, int to, int size) {
        std::memcpy(n + to, o + from, static_cast<size_t>(size));
    };
    // 272 bytes from 4 reach up to the first pen at 276, which has the same place in both records.
    move(4, R::kTitle, 260 + 12);  // title and the three flags
    move(276, R::kInPen, 160);
    move(436, R::kOutPen, 160);
    // 140 bytes that lie in the same order in both; they end at 740, and the four bytes before the
    // texts at 744 are left out.
    move(600, R::kInSpace, 32 + 32 + 8 + 60 + 4 + 4);  // spaces, coordinate space, font, Mantissa, colour
    move(744, R::kTexts, PrintFrameInfo::kTextCount * R::kTextEntry);
    move(5064, R::kKm, 4);
    n[R::kF3] = o[5068];
}

// ---- PrintFrame ----

int PrintFrame::WriteBlock(CFile* file)
{
    // The block is written from a copy, so info_ itself is not handed to a method that could
    // change it.
    PrintFrameInfo copy;
    copy.CopyFrom(info_);
    return copy.WriteBlock(file);
}

int PrintFrame::LoadFile(const QString& path)
{
    if (path.isEmpty()) return 0;
    // Frame files come over the network only by https.
    const int scheme = ZuPath::UrlScheme(path);
    // Refused before anything is fetched: scheme 3 in every case, scheme 2 unless the path begins
    // with "https:".
    if (scheme == 3 || (scheme == 2 && !path.startsWith(u"https:", Qt::CaseInsensitive))) return 0;
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) return 0;
    QByteArray bytes;
    try {
        const int64_t size = static_cast<int64_t>(file->GetLength());
        // Tested before the buffer is sized, so no second copy is made of a file over the limit.
        if (size > PrintXml::kMaxXmlBytes) return 0;
        bytes.resize(static_cast<qsizetype>(size));
        file->SeekToBegin();
        if (ReadFileBytes(file.get(), bytes.data(), size) != size) return 0;
    } catch (...) {
        // A failed allocation or a file error ends as a plain 0; info_ has not been touched yet.
        return 0;
    }
    return LoadBytes(bytes);
}

// Gives 1 once info_ is filled from one of the three binary forms, or 0 with info_ as it was.
int PrintFrame::LoadBytes(const QByteArray& bytes)
{
    {
        // The memory file takes a writable pointer, but ReadBlock only reads from it.
        ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                       static_cast<uint64_t>(bytes.size()), 0, false);
        // Starts from the present settings, so texts and pens the block lacks are kept, and
        // replaces info_ only after the header was accepted.
        PrintFrameInfo read;
        read.CopyFrom(info_);
        if (read.ReadBlock(&file, bytes.size())) {
            info_ = read;
            return 1;
        }
    }
    // Four bytes are needed for the size. Bytes behind a complete older record are accepted and
    // ignored.
    if (bytes.size() < 4) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int32_t size = GetI32(p);
    if (size == PrintFrameInfo::kRecord5176 && bytes.size() >= size) {
        PrintFrameInfo::FromRecord5176(info_, p);
        return 1;
    }
    if (size == PrintFrameInfo::kRecord5128 && bytes.size() >= size) {
        // The widened copy is read with the 5,176-byte offsets like a stored record of that size.
        std::vector<uint8_t> wide(PrintFrameInfo::kRecord5176);
        FrameRecord5128To5176(p, wide.data());
        PrintFrameInfo::FromRecord5176(info_, wide.data());
        return 1;
    }
    return 0;
}
