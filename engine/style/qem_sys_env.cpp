/*
 * Turns the settings held by QemSysEnv into a binary block and into XML, and back. One table,
 * kSysEnvFields, serves both forms: its offsets are directory indexes for ToBytes and FromBytes,
 * and its names are the attributes for WriteXml and ReadXml; kTexts does the same for the strings.
 * WriteBlock and ReadBlock put a CFile around the byte pair. Both readers end in
 * UpdateUnitFactors, which derives the numeric factors from the unit texts, so a text that names a
 * known unit decides. The XML carries a subset of what the block holds.
 */
#include "engine/style/qem_sys_env.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_log_font.h"
#include "engine/base/qem_record.h"
#include "engine/style/palette_window.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

// Factors from the metre: inch 0.0254 m, foot 0.3048 m, yard 0.9144 m,
// statute mile 1609.344 m, nautical mile 1852 m, acre 4046.8564224 m2;
// shaku 10/33 m, ken 6 shaku, tsubo 400/121 m2, se 30, tan 300 and cho
// 3000 tsubo; Tokyo Dome 46755 m2.
const QemUnit kQemLengthUnits[11] = {
    {u"(mm)", 1000},         {u"(cm)", 100},          {u"(m)", 1},
    {u"(km)", 0.001},        {u"(ml)", 1 / 1609.344}, {u"(nm)", 1 / 1852.0},
    {u"(inch)", 1 / 0.0254}, {u"(feet)", 1 / 0.3048}, {u"(yard)", 1 / 0.9144},
    {u"(尺)", 3.3},          {u"(間)", 0.55},
};
// Square metres times the factor give the unit: 400 m2 is 400 * 121 / 400 = 121 (坪). The row count
// 16 is repeated in UpdateUnitFactors, so a new row needs both changed.
const QemUnit kQemAreaUnits[16] = {
    {u"(mm2)", 1e6},
    {u"(cm2)", 1e4},
    {u"(m2)", 1},
    {u"(a)", 0.01},
    {u"(ha)", 0.0001},
    {u"(km2)", 1e-6},
    {u"(inch2)", 1 / (0.0254 * 0.0254)},
    {u"(feet2)", 1 / (0.3048 * 0.3048)},
    {u"(yard2)", 1 / (0.9144 * 0.9144)},
    {u"(ml2)", 1 / (1609.344 * 1609.344)},
    {u"(acre)", 1 / 4046.8564224},
    {u"(坪)", 121.0 / 400},
    {u"(畝)", 121.0 / 400 / 30},
    {u"(反)", 121.0 / 400 / 300},
    {u"(町)", 121.0 / 400 / 3000},
    {u"(東京ドーム)", 1 / 46755.0},
};

namespace {

// Here the offsets are real byte positions inside the record, unlike those in kSysEnvFields.
constexpr QemField kSymbolSizeLimitsFields[] = {
    QemF<&SymbolSizeLimits::Size>("Size", 0),          QemF<&SymbolSizeLimits::Reserved0>("Reserved0", 4),
    QemF<&SymbolSizeLimits::MinSize>("MinSize", 8),    QemF<&SymbolSizeLimits::MaxSize>("MaxSize", 16),
    QemF<&SymbolSizeLimits::MinFlag>("MinFlag", 24),   QemF<&SymbolSizeLimits::MaxFlag>("MaxFlag", 28),
    QemF<&SymbolSizeLimits::Reserved>("Reserved", 32),
};
constexpr QemLayout<SymbolSizeLimits> kSymbolSizeLimits{"SymbolSizeLimits", SymbolSizeLimits::kSize,
                                                        kSymbolSizeLimitsFields};

// Runs of fields stored as one directory entry; their names are the XML
// attributes.
constexpr QemField kMarkerSizeFields[] = {
    QemF<&QemSysEnv::VertexMetric>("VertexMetric", 0),
    QemF<&QemSysEnv::ArrowMetric>("ArrowMetric", 8),
    QemF<&QemSysEnv::NodeMetric>("NodeMetric", 16),
    QemF<&QemSysEnv::PntMetric>("PntMetric", 24),
    QemF<&QemSysEnv::MarkerMetric5>("MarkerMetric5", 32),
    QemF<&QemSysEnv::MarkerMetricRest>("MarkerMetricRest", 40),
};
// The six fields share directory entry 16 as one 128-byte run. MarkerMetricRest starts at byte 40
// and so has the 88 bytes up to the end; it and MarkerMetric5 are in no XML attribute list.
constexpr QemLayout<QemSysEnv> kMarkerSizes{"MarkerSizes", 128, kMarkerSizeFields};
constexpr QemField kMarkerPatternFields[] = {
    QemF<&QemSysEnv::VertexPattern>("VertexPattern", 0),
    QemF<&QemSysEnv::ArrowPattern>("ArrowPattern", 4),
    QemF<&QemSysEnv::TNodePattern>("TNodePattern", 8),
    QemF<&QemSysEnv::JNodePattern>("JNodePattern", 12),
    QemF<&QemSysEnv::PntPattern>("PntPattern", 16),
    QemF<&QemSysEnv::MarkerPatternRest>("MarkerPatternRest", 20),
};
// MarkerPatternRest starts at byte 20 of 64, which leaves it 44 bytes. It is stored in the block
// but not named in the XML lists.
constexpr QemLayout<QemSysEnv> kMarkerPatterns{"MarkerPatterns", 64, kMarkerPatternFields};
constexpr QemField kTipFields[] = {
    QemF<&QemSysEnv::Tip1>("Tip1", 0),
    QemF<&QemSysEnv::Tip2>("Tip2", 4),
    QemF<&QemSysEnv::Tip3>("Tip3", 8),
    QemF<&QemSysEnv::Tip4>("Tip4", 12),
};
constexpr QemLayout<QemSysEnv> kTips{"Tips", 16, kTipFields};
constexpr QemField kCreditFields[] = {
    QemF<&QemSysEnv::CreditFlags>("CreditFlags", 0),
    QemF<&QemSysEnv::CreditPosition>("CreditPosition", 4),
    QemF<&QemSysEnv::CreditColor>("CreditColor", 8),
    QemF<&QemSysEnv::CreditBkColor>("CreditBkColor", 12),
};
// No XML attribute list names these fields, so the credit settings travel in the binary block
// alone.
constexpr QemLayout<QemSysEnv> kCredit{"Credit", 16, kCreditFields};

// The block's fields: the "offset" of each is its directory index. The two
// attribute-tip switches share index 34 and the texts are variable-length
// entries; both are handled beside the table (offset -1 keeps the two
// switches out of the binary walk).
constexpr QemField kSysEnvFields[] = {
    QemF<&QemSysEnv::CrossHair1>("CrossHair1", 1),
    QemF<&QemSysEnv::CrossHair2>("CrossHair2", 2),
    QemF<&QemSysEnv::MinTextSize>("MinTextSize", 3),
    QemF<&QemSysEnv::MaxTextSize>("MaxTextSize", 4),
    QemF<&QemSysEnv::MinTextFix>("MinTextFix", 5),
    QemF<&QemSysEnv::MaxTextFix>("MaxTextFix", 6),
    QemF<&QemSysEnv::AttrInqMode>("AttrInqMode", 8),
    QemF<&QemSysEnv::MinScaleDenomi>("MinScaleDenomi", 9),
    QemF<&QemSysEnv::MinScaleRate>("MinScaleRate", 10),
    QemF<&QemSysEnv::ApertureMode>("ApertureMode", 11),
    QemF<&QemSysEnv::DispAperture>("DispAperture", 12),
    QemF<&QemSysEnv::ApertureSize>("ApertureSize", 13),
    QemF<&QemSysEnv::RotSymbol>("RotSymbol", 14),
    QemF<&QemSysEnv::RotText>("RotText", 15),
    QemPart(kMarkerSizes, 16),
    QemF<&QemSysEnv::LengthDecimal>("LengthDecimal", 17),
    QemF<&QemSysEnv::LengthRound>("LengthRound", 18),
    QemF<&QemSysEnv::LengthUnit>("LengthUnit", 19),
    QemF<&QemSysEnv::AreaDecimal>("AreaDecimal", 21),
    QemF<&QemSysEnv::AreaRound>("AreaRound", 22),
    QemF<&QemSysEnv::AreaUnit>("AreaUnit", 23),
    QemF<&QemSysEnv::StatusBar1>("StatusBar1", 25),
    QemF<&QemSysEnv::StatusBar2>("StatusBar2", 26),
    QemF<&QemSysEnv::StatusBar1_Decimal>("StatusBar1_Decimal", 27),
    QemF<&QemSysEnv::StatusBar2_Decimal>("StatusBar2_Decimal", 28),
    QemF<&QemSysEnv::SnapFlag>("SnapFlag", 29),
    QemF<&QemSysEnv::ImageDrawMode>("ImageDrawMode", 30),
    QemF<&QemSysEnv::DrawAttrWnd>("DrawAttrWnd", 31),
    QemF<&QemSysEnv::LupeWnd>("LupeWnd", 32),
    QemF<&QemSysEnv::AttrTip>("AttrTip", 33),
    QemF<&QemSysEnv::AttrTipBk>("AttrTipBk", -1),
    QemF<&QemSysEnv::AttrTipQShape>("AttrTipQShape", -1),
    QemPart(kTips, 35),
    QemF<&QemSysEnv::MinViewScaleDenomi>("MinViewScaleDenomi", 37),
    QemF<&QemSysEnv::MaxViewScaleDenomi>("MaxViewScaleDenomi", 38),
    QemF<&QemSysEnv::StatusBar3>("StatusBar3", 39),
    QemF<&QemSysEnv::StatusBar3_Decimal>("StatusBar3_Decimal", 40),
    QemF<&QemSysEnv::StatusBar1Zone>("StatusBar1Zone", 41),
    QemF<&QemSysEnv::StatusBar2Zone>("StatusBar2Zone", 42),
    QemF<&QemSysEnv::Spare1>("Spare1", 43),
    QemF<&QemSysEnv::CreditFont>("CreditFont", 45, kLogFontWRawName),
    QemPart(kCredit, 46),
    QemF<&QemSysEnv::TipFont>("TipFont", 47, kLogFontWRawName),
    QemF<&QemSysEnv::TipFontColor>("TipFontColor", 48),
    QemPart(kMarkerPatterns, 49),
    QemF<&QemSysEnv::PictureCacheCount>("PictureCacheCount", 50),
    QemF<&QemSysEnv::Spare2>("Spare2", 51),
    QemF<&QemSysEnv::ZDecimal>("ZDecimal", 52),
    QemF<&QemSysEnv::ZRound>("ZRound", 53),
    QemF<&QemSysEnv::ZUnit>("ZUnit", 54),
    QemF<&QemSysEnv::SymbolLimits>("SymbolSizeLimits", 56, kSymbolSizeLimits),
};
// The size is 0 because the offsets are directory indexes and describe no contiguous record. This
// layout serves the XML lookup by name; the binary code must go through Alone instead of storing
// it as a whole.
constexpr QemLayout<QemSysEnv> kSysEnv{"SystemEnvParams", 0, kSysEnvFields};

// The texts: directory index, member and XML attribute (null: binary only).
struct TextEntry {
    int index;
    QString QemSysEnv::*member;
    const char* xml;
};
// These indexes are gaps in kSysEnvFields. Together with the fields, the switches at 34 and the
// unused 36 they cover 1 to 56 once each; an index in both tables would be handled as a text,
// since TextAt is asked first.
constexpr TextEntry kTexts[] = {
    {7, &QemSysEnv::Separator, "Separator"},        {20, &QemSysEnv::LengthUnitText, "LengthUnitText"},
    {24, &QemSysEnv::AreaUnitText, "AreaUnitText"}, {44, &QemSysEnv::CreditText, nullptr},
    {55, &QemSysEnv::ZUnitText, nullptr},
};
constexpr int kTipSwitches = 34;
// Both walks skip this index, so its directory slot stays 0.
constexpr int kUnusedIndex = 36;
// Both walks stop here. A new entry with a higher index needs this raised, and kDirectoryEntries
// must stay greater than it because ToBytes indexes the directory with it.
constexpr int kLastIndex = 56;
constexpr int kTipFontIndex = 47;
constexpr int kTipFontColorIndex = 48;

const TextEntry* TextAt(int index)
{
    for (const TextEntry& t : kTexts)
        if (t.index == index) return &t;
    return nullptr;
}

// Fields with offset -1 are not found here, since the walks ask for 1 and up. FieldAt returns a
// marker run such as index 16 as a single field.
const QemField* FieldAt(int index)
{
    for (const QemField& f : kSysEnvFields)
        if (f.offset == index) return &f;
    return nullptr;
}

// The field alone, stored from its first byte.
QemLayoutBase Alone(const QemField& f, QemField& copy)
{
    // The returned layout points at copy, so the caller owns it and must keep it alive as long as
    // the layout is used.
    copy = f;
    // The offset is still a directory index at this point. Left as it is, entry 45 would be stored
    // 45 bytes into its own data.
    copy.offset = 0;
    return QemLayoutBase{f.name, static_cast<int32_t>(QemStoredSize(f)), &copy, 1};
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here, so
// CreditFont can copy TipFont only while TipFont is declared first.
QemSysEnv::QemSysEnv() : TipFont(StyleDefaultGuiFont()), CreditFont(TipFont) {}

// Builds the block front to back: zeroed room for header and directory, then the entries one after
// another while their offsets are noted, and at the end the header and directory, when the total
// size is known.
QByteArray QemSysEnv::ToBytes() const
{
    QByteArray out(kDataStart, '\0');
    std::vector<int32_t> directory(kDirectoryEntries, 0);
    auto put = [&out](int32_t v) {
        uint8_t b[4];
        PutI32(b, v);
        out.append(reinterpret_cast<const char*>(b), 4);
    };
    for (int index = 1; index <= kLastIndex; ++index) {
        if (index == kUnusedIndex) continue;
        // Noted before anything is appended, so it is where the entry starts, counted from the
        // first byte of the block. FromBytes adds it to its data pointer.
        directory[size_t(index)] = static_cast<int32_t>(out.size());
        if (const TextEntry* t = TextAt(index)) {
            const QString& text = this->*(t->member);
            // A text is its count of UTF-16 units followed by the units, with no terminator: "Ab"
            // takes 4 + 4 = 8 bytes, and an empty text just the 4 bytes of a zero count.
            put(static_cast<int32_t>(text.size()));
            out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else if (index == kTipSwitches) {
            // Two switches in one integer: AttrTipBk in the low byte, AttrTipQShape from bit 8 up.
            // Both set to 1 give 0x101.
            put((AttrTipBk & 0xFF) | (AttrTipQShape << 8));
        } else if (const QemField* f = FieldAt(index)) {
            QemField copy;
            const QemLayoutBase one = Alone(*f, copy);
            const qsizetype at = out.size();
            out.resize(at + one.size);
            // QByteArray::resize leaves the added bytes uninitialised, so they are cleared first;
            // bytes that no field covers would otherwise vary from run to run.
            std::memset(out.data() + at, 0, size_t(one.size));
            QemStoreFields(one, this, reinterpret_cast<uint8_t*>(out.data()) + at);
        }
    }
    // Taken after the last append, because growing the array can move its buffer.
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    // The header is four integers: its own size, the size of the whole block, the number of
    // directory entries and the format code. ReadBlock relies on the second to know how much to
    // read.
    PutI32(p, kHeaderSize);
    PutI32(p + 4, static_cast<int32_t>(out.size()));
    PutI32(p + 8, kDirectoryEntries);
    PutI32(p + 12, kFormatCode);
    for (int i = 0; i < kDirectoryEntries; ++i) PutI32(p + kHeaderSize + 4 * i, directory[size_t(i)]);
    return out;
}

int QemSysEnv::WriteBlock(CFile* file)
{
    if (!file) return 0;
    const QByteArray bytes = ToBytes();
    file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return 1;
}

// The length comes from the block's own header, not from the argument. On success the file stands
// just behind the block; a null file, a short read or a bad size gives 0, in which case no member
// has changed.
int QemSysEnv::ReadBlock(CFile* file, int64_t)
{
    if (!file) return 0;
    uint8_t head[kHeaderSize];
    if (file->Read(head, kHeaderSize) != unsigned(kHeaderSize) || GetI32(head) != kHeaderSize) return 0;
    const int64_t total = GetI32(head + 4);
    // The size is checked against the file before anything is allocated.
    const uint64_t position = file->GetPosition(), length = file->GetLength();
    // The order of the tests matters: position > length comes before the unsigned length -
    // position, which would otherwise wrap, and total is known to be at least the header size
    // before its difference is cast to unsigned.
    if (total < kHeaderSize || position > length || uint64_t(total - kHeaderSize) > length - position)
        return 0;
    QByteArray block;
    try {
        // The size can be close to 2 GB and still fit a large enough file, so a failed allocation
        // is turned into the same 0 as a damaged block.
        block.resize(static_cast<qsizetype>(total));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The header has already been consumed from the file. It is put back in front because
    // FromBytes checks it again and counts offsets from the block's first byte.
    std::memcpy(block.data(), head, kHeaderSize);
    const unsigned rest = static_cast<unsigned>(total - kHeaderSize);
    if (file->Read(block.data() + kHeaderSize, rest) != rest) return 0;
    return FromBytes(reinterpret_cast<const uint8_t*>(block.constData()), total);
}

// Loads the entries that are present; a member whose entry is absent keeps the value it had, so
// defaults must be in place before the call. The tip switches are the exception and become 0
// without their entry. A bad header returns 0 before any member is touched.
int QemSysEnv::FromBytes(const uint8_t* data, int64_t size)
{
    if (!data || size < kHeaderSize || GetI32(data) != kHeaderSize) return 0;
    const int64_t total = GetI32(data + 4);
    if (total < kHeaderSize || total > size) return 0;
    // A field is taken only when all of it lies behind the directory and
    // inside the block; any other entry counts as absent.
    auto entry = [&](int index, int64_t width) -> const uint8_t* {
        // A block too short to hold the directory counts as having no entries, yet it still loads
        // with result 1.
        if (total < kDataStart) return nullptr;
        const int64_t offset = GetI32(data + kHeaderSize + 4 * index);
        // A slot of 0 fails the first test, which is how an unwritten entry reads as absent.
        // Comparing width with total - offset, after offset is known to be within total, avoids a
        // sum that could overflow.
        if (offset < kDataStart || offset > total || width > total - offset) return nullptr;
        return data + offset;
    };
    // Records that entry 47 was loaded. This works because the walk goes upwards and reaches the
    // font before its colour at 48.
    bool tipFont = false;
    int32_t tipSwitches = 0;
    for (int index = 1; index <= kLastIndex; ++index) {
        if (index == kUnusedIndex) continue;
        if (const TextEntry* t = TextAt(index)) {
            const uint8_t* p = entry(index, 4);
            if (!p) continue;
            const int64_t count = GetI32(p);
            // A count of 0 is how ToBytes stores an empty text, so it clears the member. A
            // negative count or one above 67108864 clears it as well, whereas a missing entry
            // leaves the old text.
            if (count < 1 || count > 0x4000000) {
                (this->*(t->member)).clear();
                continue;
            }
            // The first check covered just the 4 bytes of the count. Now that the count is known,
            // the entry is checked in full: 10 units need 24 bytes. A text that runs past the
            // block leaves the member as it was.
            if (!entry(index, 4 + 2 * count)) continue;
            (this->*(t->member)) = QString::fromUtf16(reinterpret_cast<const char16_t*>(p + 4), count);
        } else if (index == kTipSwitches) {
            if (const uint8_t* p = entry(index, 4)) tipSwitches = GetI32(p);
        } else if (const QemField* f = FieldAt(index)) {
            // A colour without a loaded font is not taken, so font and colour do not end up from
            // different sources.
            if (index == kTipFontColorIndex && !tipFont) continue;
            QemField copy;
            const QemLayoutBase one = Alone(*f, copy);
            const uint8_t* p = entry(index, one.size);
            if (!p) continue;
            QemLoadFields(one, p, one.size, this, kQemLatest);
            if (index == kTipFontIndex) tipFont = true;
        }
    }
    // Bit 0 and bit 8 are taken, so 0x101 sets both switches and 0x100 sets AttrTipQShape alone.
    AttrTipBk = tipSwitches & 1;
    AttrTipQShape = (tipSwitches >> 8) & 1;
    // A record of another size has another layout, so its values are dropped for the defaults.
    // Size is then set to 0, which marks the record as not loaded and, if written out again, leads
    // back to this branch.
    if (SymbolLimits.Size != SymbolSizeLimits::kSize) {
        SymbolLimits = SymbolSizeLimits{};
        SymbolLimits.Size = 0;
    }
    // Must come after the walk, since entries 19, 23 and 54 may have loaded factors that the unit
    // texts now override.
    UpdateUnitFactors();
    return 1;
}

// Looks each unit text up without regard to case, first match wins: "(KM)" gives LengthUnit 0.001.
// A text that is in no table, an empty one included, leaves the factor as loaded or set.
void QemSysEnv::UpdateUnitFactors()
{
    auto find = [](const QemUnit* table, int count, const QString& text, double& factor) {
        for (int i = 0; i < count; ++i)
            if (text.compare(QString::fromUtf16(table[i].name), Qt::CaseInsensitive) == 0) {
                factor = table[i].factor;
                return;
            }
    };
    find(kQemLengthUnits, 11, LengthUnitText, LengthUnit);
    find(kQemAreaUnits, 16, AreaUnitText, AreaUnit);
    // Heights share the length table.
    find(kQemLengthUnits, 11, ZUnitText, ZUnit);
}

// ---- XML ----

namespace {

bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The result starts with a blank so that it can follow another attribute directly. The
// two-argument arg fills both places in one pass, so a "%1" inside the value is not replaced in
// turn.
QString TextAttribute(const char* name, const QString& value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), ZuXml::Escape(value, true));
}

// The attribute lines of each element as written; the reader takes the
// same names. Texts, SnapFlag and the values read as truncated doubles are
// handled beside the lists.
constexpr const char* kEnv1[] = {"MinViewScaleDenomi MaxViewScaleDenomi",
                                 "CrossHair1 CrossHair2 MinTextSize MaxTextSize MinTextFix MaxTextFix"};
// WriteXml picks these rows by position, so inserting or moving one changes what kEnv2[5] and
// kEnv2[6] print. The names must match kSysEnvFields.
constexpr const char* kEnv2[] = {
    "AttrInqMode MinScaleDenomi MinScaleRate ApertureSize ApertureMode DispAperture",
    "RotSymbol RotText VertexMetric ArrowMetric NodeMetric PntMetric",
    "VertexPattern ArrowPattern TNodePattern JNodePattern PntPattern",
    "LengthDecimal LengthUnit",
    "AreaDecimal AreaUnit",
    "StatusBar1 StatusBar2 StatusBar3 StatusBar1_Decimal StatusBar2_Decimal StatusBar3_Decimal",
    "ImageDrawMode DrawAttrWnd LupeWnd",
};
// The tip font is not listed here; it is a child element of ENV3.
constexpr const char* kEnv3[] = {"AttrTip AttrTipBk AttrTipQShape", "Tip1 Tip2 Tip3 Tip4"};
// Integers that the reader takes as doubles and truncates.
constexpr const char* kTruncated[] = {"StatusBar1",         "StatusBar2",         "StatusBar3",
                                      "StatusBar1_Decimal", "StatusBar2_Decimal", "StatusBar3_Decimal",
                                      "ImageDrawMode",      "DrawAttrWnd",        "LupeWnd"};

}  // namespace

// Writes ENV1, ENV2 and ENV3 in a fixed order and spacing, with names and values drawn from
// kSysEnv through attrs. Credit settings, Z units and the spare fields are not put out, so an XML
// round trip does not carry them.
int QemSysEnv::WriteXml(ZuXmlWriter* writer, int depth) const
{
    if (!writer) return 0;
    auto attrs = [this](const char* names) { return QemXmlAttributes(kSysEnv, *this, names); };
    writer->Printf(depth, u"<SystemEnvParams>");
    writer->Printf(depth, u"<ENV1%s", attrs(kEnv1[0]));
    writer->Printf(depth, u"     %s", attrs(kEnv1[1]));
    writer->Printf(depth, u"     %s/>", TextAttribute("Separator", Separator));
    writer->Printf(depth, u"<ENV2%s", attrs(kEnv2[0]));
    writer->Printf(depth, u"     %s", attrs(kEnv2[1]));
    writer->Printf(depth, u"     %s", attrs(kEnv2[2]));
    // The unit text stands between the factor and the rounding, so this line is pieced together
    // from two attribute lists. The area line is built the same way.
    writer->Printf(depth, u"    %s%s%s", attrs("LengthDecimal LengthUnit"),
                   TextAttribute("LengthUnitText", LengthUnitText), attrs("LengthRound"));
    writer->Printf(depth, u"    %s%s%s", attrs("AreaDecimal AreaUnit"),
                   TextAttribute("AreaUnitText", AreaUnitText), attrs("AreaRound"));
    writer->Printf(depth, u"    %s", attrs(kEnv2[5]));
    // SnapFlag goes out as eight upper-case hex digits, 0x1F as 0000001F, and has to be read as
    // hex again, which is why ReadXml treats it apart.
    writer->Printf(depth, u"    %s SnapFlag=\"%08X\"/>", attrs(kEnv2[6]), SnapFlag);
    writer->Printf(depth, u"<ENV3%s", attrs(kEnv3[0]));
    // The tag is left open, unlike ENV1 and ENV2, because the font follows as its child.
    writer->Printf(depth, u"    %s>", attrs(kEnv3[1]));
    writer->WriteFont(depth + 1, TipFont, TipFontColor);
    writer->Printf(depth, u"</ENV3>");
    writer->Printf(depth, u"</SystemEnvParams>");
    return 1;
}

// Accepts nothing but a SystemEnvParams element, in any letter case; otherwise it returns 0 with
// no member changed. The ENV children may come in any order, and missing ones are not an error.
int QemSysEnv::ReadXml(const ZuXmlElement* element)
{
    if (!element || !Is(element->GetName(), "SystemEnvParams")) return 0;
    // Takes the attributes that the name lists leave out: the texts, SnapFlag and the truncated
    // integers.
    auto special = [this](const ZuXmlAttribute* a) {
        const QString& n = a->GetName();
        // The null test comes first because CreditText and ZUnitText have no XML name to compare
        // with.
        for (const TextEntry& t : kTexts)
            if (t.xml && Is(n, t.xml)) {
                this->*(t.member) = ZuXml::AttrString(a);
                return;
            }
        if (Is(n, "SnapFlag")) {
            SnapFlag = static_cast<uint32_t>(ZuXml::AttrHex(a));
            return;
        }
        // "3.9" becomes 3 here. The value is stored through an int32_t pointer, so each name in
        // kTruncated must belong to a 32-bit integer member.
        for (const char* name : kTruncated)
            if (Is(n, name)) {
                const QemField* f = nullptr;
                for (const QemField& g : kSysEnvFields)
                    if (Is(n, g.name)) f = &g;
                if (f) *static_cast<int32_t*>(f->at(this)) = static_cast<int32_t>(ZuXml::AttrDouble(a));
                return;
            }
        // DisplayDPI and unknown names are ignored.
    };
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        // The type is checked before the cast below, as children can also be nodes that are not
        // elements.
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* child = static_cast<const ZuXmlElement*>(node);
        const QString& n = child->GetName();
        if (Is(n, "ENV1")) {
            QemReadXml(kSysEnv, child, *this, {kEnv1[0], kEnv1[1]}, special);
        } else if (Is(n, "ENV2")) {
            // The status bar and window rows of kEnv2 are not passed, so that special reads them
            // as doubles. Listing them here would bypass the truncation.
            QemReadXml(kSysEnv, child, *this,
                       {kEnv2[0], kEnv2[1], kEnv2[2], "LengthDecimal LengthUnit LengthRound",
                        "AreaDecimal AreaUnit AreaRound"},
                       special);
        } else if (Is(n, "ENV3")) {
            QemReadXml(kSysEnv, child, *this, {kEnv3[0], kEnv3[1]}, special);
            for (int k = 0; k < child->GetChildCount(); ++k) {
                const ZuXmlNode* f = child->GetChild(k);
                // The first Font child sets both font and colour, and the break ignores further
                // ones.
                if (f && f->GetObjectType() == ZUXML_ELEMENT && Is(f->GetName(), "Font")) {
                    ZuXml::ReadFont(static_cast<const ZuXmlElement*>(f), &TipFont, &TipFontColor);
                    break;
                }
            }
        }
    }
    // Runs after all attributes are in, so a known text beats a written factor: LengthUnit="5"
    // with LengthUnitText="(km)" ends as 0.001. ZUnit follows the ZUnitText the object already
    // had.
    UpdateUnitFactors();
    return 1;
}
