/*
 * Keeps a printer's device mode and device names as wide records in two byte arrays, and moves
 * them between stored bytes, a struct of fields, the program's printer set-up and XML. Stored
 * bytes enter through the copy and ANSI conversion functions, which check sizes and offsets and
 * give an empty array for what does not fit; the code behind them relies on that and uses fixed
 * offsets. The printer set-up goes through GetDeviceFields and SetDeviceFields, which read and
 * patch the record in place. ReadBlock and WriteBlock wrap the XML form, and ReadXml calls itself
 * to walk from the root down to the single elements.
 */
#include "engine/print/printer_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <QtCore/QSizeF>
#include <QtGui/QPageSize>

#include "engine/base/qem_bytes.h"
#include "engine/print/print_xml.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"
#include "util/gfx/zu_printer_setup.h"

using namespace QemBytes;
using namespace DevModeLayout;

namespace {

// Offsets of the two device-mode records (the published structures).
namespace W {
// The offsets follow from the field sizes: a name of 32 wide characters takes 64 bytes, four
// 16-bit values lead to 72, one 32-bit value to 76, thirteen 16-bit values to 102, and the form
// name of 64 bytes to 166.
constexpr int kFields = 72;
constexpr int kShorts = 76;  // thirteen 16-bit fields: orientation .. collate
constexpr int kFormName = 102;
constexpr int kLogPixels = 166;
constexpr int kBitsPerPel = 168;  // then PelsWidth, PelsHeight
// Ten values of 4 bytes from 180 end at 220, which is kWideSize.
constexpr int kLongs = 180;       // ten 32-bit fields: DisplayFlags .. PanningHeight
}  // namespace W
namespace A {
// A name takes one byte a character here, so each of the two names shortens the record by 32
// bytes: the fields value moves from 72 to 40, and what follows the form name moves by 64, as from
// 166 to 102. The ten values from 116 end at 156, which is kAnsiSize.
constexpr int kSpecVersion = 32;
constexpr int kDriverExtra = 38;
constexpr int kFields = 40;
constexpr int kShorts = 44;
constexpr int kFormName = 70;
constexpr int kLogPixels = 102;
constexpr int kBitsPerPel = 104;
constexpr int kLongs = 116;
}  // namespace A
// Length of both name fields, in 16-bit characters for the wide record and in bytes for the ANSI
// one.
constexpr int kNameUnits = 32;
// The thirteen 16-bit fields, by their place.
constexpr int kOrientation = 0, kPaperSize = 1, kPaperLength = 2, kPaperWidth = 3, kCopies = 5,
              kPrintQuality = 7, kColor = 8, kDuplex = 9;

// The pointer is borrowed from the array and holds only until the array is changed or destroyed.
const uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// An ANSI name of at most `room` bytes (up to its NUL) as wide units, at most
// `units` of them; the rest of the field stays zero.
void AnsiNameToWide(const uint8_t* from, int room, uint8_t* to, int units)
{
    // The scan is bounded by `room` because a name that fills its field has no NUL.
    int n = 0;
    while (n < room && from[n]) ++n;
    QString text;
    ZuStr::AnsiToCStringN(reinterpret_cast<const char*>(from), n, text);
    // Counted from the converted text, since a two-byte character of the code page becomes one
    // wide unit and the text can be shorter than n.
    const int count = std::min<int>(static_cast<int>(text.size()), units);
    for (int i = 0; i < count; ++i) PutU16(to + 2 * i, text[i].unicode());
}

// Stops at the NUL or after `units` characters. The second limit is needed because AnsiNameToWide
// can fill all 32 units and leave no terminator.
QString WideName(const uint8_t* at, int units)
{
    QString text;
    for (int i = 0; i < units; ++i) {
        const uint16_t c = GetU16(at + 2 * i);
        if (!c) break;
        text += QChar(c);
    }
    return text;
}

void PutWideName(uint8_t* at, int units, const QString& text)
{
    // The whole field is cleared first, so a shorter name leaves no tail of the old one behind.
    // The copy then stops at units - 1, which keeps a NUL at the end: of a 40-character name, 31
    // characters are stored in a field of 32.
    std::memset(at, 0, static_cast<size_t>(units) * 2);
    const int count = std::min<int>(static_cast<int>(text.size()), units - 1);
    for (int i = 0; i < count; ++i) PutU16(at + 2 * i, text[i].unicode());
}

// A name of a DEVNAMES block: `unit` bytes a character, from `offset`
// characters to its NUL or the end of the block, at most kMaxDevName.
QString DevName(const uint8_t* block, int64_t size, int offset, int unit, int64_t* end)
{
    QString text;
    // Offsets count characters, so offset 4 is byte 8 in a wide block and byte 4 in an ANSI one.
    int64_t at = int64_t{offset} * unit;
    if (unit == 1) {
        int64_t n = 0;
        while (at + n < size && block[at + n] && n < kMaxDevName) ++n;
        ZuStr::AnsiToCStringN(reinterpret_cast<const char*>(block + at), static_cast<int>(n), text);
        at += n;
    } else {
        // A wide character needs both of its bytes inside the block, so a single odd byte at the
        // end is not read.
        while (at + 1 < size && GetU16(block + at) && text.size() < kMaxDevName) {
            text += QChar(GetU16(block + at));
            at += 2;
        }
    }
    // For a name that runs to the end of the block without a NUL this lies beyond `size`;
    // DevNamesAToW limits it before use.
    if (end) *end = at + unit;  // behind the terminator
    return text.left(kMaxDevName);
}

// The three offsets of a DEVNAMES header, each inside the block.
bool DevNamesOffsetsFit(const uint8_t* block, int64_t size, int unit)
{
    // The header has to be known to fit before the loop below reads the offsets from it.
    if (!block || size < kDevNamesHeader) return false;
    // The fourth header word is the default flag and not an offset, so it is left out. In a wide
    // block of 40 bytes an offset of 19 (byte 38) passes and 20 (byte 40) fails.
    for (int i = 0; i < 3; ++i)
        if (int64_t{GetU16(block + 2 * i)} * unit >= size) return false;
    return true;
}

}  // namespace

// ---- device blocks ----

QByteArray NewDevModeCopy(const QByteArray& bytes)
{
    const int64_t size = bytes.size();
    const uint8_t* p = Bytes(bytes);
    // The extra 4 bytes cover dmSize and the dmDriverExtra word behind it. This test comes before
    // the ANSI one because byte 36 of a wide record lies inside the device name, where a character
    // could happen to equal the ANSI size.
    if (size >= kWideSizeAt + 4 && GetU16(p + kWideSizeAt) == kWideSize) {
        const int64_t whole = int64_t{kWideSize} + GetU16(p + kWideSizeAt + 2);
        // Bytes behind the driver data are dropped: with 50 bytes of driver data, a block of 300
        // is cut to 270, and one of 260 is refused.
        return size >= whole ? bytes.left(static_cast<qsizetype>(whole)) : QByteArray();
    }
    if (size >= kAnsiSizeAt + 2 && GetU16(p + kAnsiSizeAt) == kAnsiSize) return NewDevModeFromA(bytes);
    return {};
}

QByteArray NewDevModeFromA(const QByteArray& devModeA)
{
    const int64_t size = devModeA.size();
    // Checked before dmDriverExtra is read from inside the record.
    if (size < kAnsiSize) return {};
    const int extra = GetU16(Bytes(devModeA) + A::kDriverExtra);
    // This is the check that lets DevModeAToW copy the driver data without knowing any sizes. With
    // 100 bytes of driver data the source needs 256 bytes and the result has 320.
    if (size < int64_t{kAnsiSize} + extra) return {};
    // The zero fill matters: the name conversion writes only the characters there are and leaves
    // the rest of each field as it finds it.
    QByteArray out(kWideSize + extra, '\0');
    DevModeAToW(Bytes(devModeA), reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

void DevModeAToW(const uint8_t* a, uint8_t* w)
{
    AnsiNameToWide(a, kNameUnits, w, kNameUnits);
    PutU16(w + 64, GetU16(a + A::kSpecVersion));
    PutU16(w + 66, GetU16(a + A::kSpecVersion + 2));
    // Set rather than copied, since the source holds the ANSI size here; NewDevModeCopy recognises
    // a wide record by this number.
    PutU16(w + kWideSizeAt, kWideSize);
    const uint16_t extra = GetU16(a + A::kDriverExtra);
    PutU16(w + kWideSizeAt + 2, extra);
    PutU32(w + W::kFields, GetU32(a + A::kFields));
    // Both records keep these values in the same order, so they can be copied by place without
    // looking at their meaning.
    for (int i = 0; i < 13; ++i) PutU16(w + W::kShorts + 2 * i, GetU16(a + A::kShorts + 2 * i));
    AnsiNameToWide(a + A::kFormName, kNameUnits, w + W::kFormName, kNameUnits);
    PutU16(w + W::kLogPixels, GetU16(a + A::kLogPixels));
    for (int i = 0; i < 3; ++i) PutU32(w + W::kBitsPerPel + 4 * i, GetU32(a + A::kBitsPerPel + 4 * i));
    for (int i = 0; i < 10; ++i) PutU32(w + W::kLongs + 4 * i, GetU32(a + A::kLongs + 4 * i));
    // Driver data is carried over byte for byte, only moved from behind byte 156 to behind byte
    // 220.
    std::memcpy(w + kWideSize, a + kAnsiSize, extra);
}

QByteArray DevNamesAToW(const uint8_t* a, int64_t size)
{
    if (!DevNamesOffsetsFit(a, size, 1)) return {};
    QString names[3];
    // Becomes the furthest end of the three names, at least the header and at most `size`, so the
    // remaining room computed below cannot be negative.
    int64_t sourceEnd = kDevNamesHeader;
    for (int i = 0; i < 3; ++i) {
        int64_t end = 0;
        names[i] = DevName(a, size, GetU16(a + 2 * i), 1, &end);
        sourceEnd = std::max(sourceEnd, std::min(end, size));
    }
    DevNamesText text{names[0], names[1], names[2]};
    // The names are packed afresh in the order driver, device, output, so their offsets can differ
    // from those of the source, and the default flag is cleared.
    QByteArray out = MakeDevNames(text);
    // What the source holds behind its names keeps its room, zeroed.
    out.append(QByteArray(static_cast<qsizetype>(2 * (size - sourceEnd)), '\0'));
    // For example, 60 source bytes with names ending at byte 44 leave 16, which become 32 zero
    // bytes here.
    return out;
}

QByteArray NewDevNamesCopy(const QByteArray& bytes, bool wide)
{
    if (!wide) return DevNamesAToW(Bytes(bytes), bytes.size());
    // A wide block that fits is taken unchanged, with its default flag and whatever lies behind
    // the names.
    return DevNamesOffsetsFit(Bytes(bytes), bytes.size(), 2) ? bytes : QByteArray();
}

DevNamesText ReadDevNames(const QByteArray& devNamesW)
{
    const uint8_t* p = Bytes(devNamesW);
    if (!DevNamesOffsetsFit(p, devNamesW.size(), 2)) return {};
    DevNamesText t;
    t.driver = DevName(p, devNamesW.size(), GetU16(p), 2, nullptr);
    t.device = DevName(p, devNamesW.size(), GetU16(p + 2), 2, nullptr);
    t.output = DevName(p, devNamesW.size(), GetU16(p + 4), 2, nullptr);
    return t;
}

QByteArray MakeDevNames(const DevNamesText& names)
{
    // Cutting the names keeps the offsets within 16 bits: the third one is at most 4 + 2 * 1025 =
    // 2054.
    const QString parts[3] = {names.driver.left(kMaxDevName), names.device.left(kMaxDevName),
                              names.output.left(kMaxDevName)};
    QByteArray out(kDevNamesHeader, '\0');
    auto* head = reinterpret_cast<uint8_t*>(out.data());
    // The header of 8 bytes counts as 4 characters. Names of 8, 3 and 0 characters get the offsets
    // 4, 13 and 17, each name taking one more place for its NUL.
    int offset = kDevNamesHeader / 2;
    for (int i = 0; i < 3; ++i) {
        PutU16(head + 2 * i, static_cast<uint16_t>(offset));
        offset += static_cast<int>(parts[i].size()) + 1;
    }
    // `head` must not be used from here on, because appending can move the array's buffer.
    for (const QString& part : parts) {
        for (QChar c : part) {
            const uint16_t u = c.unicode();
            // The low byte goes first, whatever the byte order of the machine.
            out.append(static_cast<char>(u & 0xFF));
            out.append(static_cast<char>(u >> 8));
        }
        out.append(2, '\0');
    }
    return out;
}

// ---- PrinterInfo ----

void PrinterInfo::CopyFrom(const PrinterInfo& other)
{
    if (&other == this) return;
    Type = other.Type;
    BitmapPrinterDPI = other.BitmapPrinterDPI;
    BitmapPrinterSizeX = other.BitmapPrinterSizeX;
    BitmapPrinterSizeY = other.BitmapPrinterSizeY;
    BitmapPrinter32 = other.BitmapPrinter32;
    FormName = other.FormName;
    dx = other.dx;
    dy = other.dy;
    Default = other.Default;
    if (devMode_ != other.devMode_) devMode_ = other.devMode_;
    if (devNames_ != other.devNames_) devNames_ = other.devNames_;
}

void PrinterInfo::SetDevModeA(const uint8_t* devModeA, int64_t size)
{
    devMode_.clear();
    if (!devModeA || size <= 0) return;
    // The conversion works on a copy of the caller's bytes and yields a new array, so the caller's
    // record need not outlive the call.
    devMode_ =
        NewDevModeFromA(QByteArray(reinterpret_cast<const char*>(devModeA), static_cast<qsizetype>(size)));
}

void PrinterInfo::SetDevNamesA(const uint8_t* devNamesA, int64_t size)
{
    devNames_.clear();
    if (!devNamesA || size <= 0) return;
    devNames_ = DevNamesAToW(devNamesA, size);
}

bool PrinterInfo::GetDeviceFields(PrinterDeviceFields& out) const
{
    // One length check covers all the fixed offsets used below. `out` is left untouched on
    // failure, which FromPrinterSetup relies on.
    if (devMode_.size() < kWideSize) return false;
    const uint8_t* p = Bytes(devMode_);
    // The cast restores the sign: a stored 0xFFFC is read as -4, as needed for the negative print
    // quality codes.
    const auto s = [p](int i) { return static_cast<int16_t>(GetU16(p + W::kShorts + 2 * i)); };
    out.deviceName = WideName(p, kNameUnits);
    out.fields = GetI32(p + W::kFields);
    out.orientation = s(kOrientation);
    out.paperSize = s(kPaperSize);
    out.paperLength = s(kPaperLength);
    out.paperWidth = s(kPaperWidth);
    out.copies = s(kCopies);
    out.printQuality = s(kPrintQuality);
    out.color = s(kColor);
    out.duplex = s(kDuplex);
    out.formName = WideName(p + W::kFormName, kNameUnits);
    return true;
}

void PrinterInfo::SetDeviceFields(const PrinterDeviceFields& f)
{
    if (devMode_.size() < kWideSize) {
        devMode_ = QByteArray(kWideSize, '\0');
        auto* p = reinterpret_cast<uint8_t*>(devMode_.data());
        PutU16(p + 64, 0x0401);  // dmSpecVersion: the layout version of the record
        // Without this size the new record would not be recognised when it is stored and read back
        // through NewDevModeCopy.
        PutU16(p + kWideSizeAt, kWideSize);
    }
    // data() detaches the array, so another PrinterInfo that shares the bytes after CopyFrom keeps
    // its own values. It is taken after the branch above because that may have replaced the array.
    auto* p = reinterpret_cast<uint8_t*>(devMode_.data());
    // Places 4, 6 and 10 to 12 of the thirteen are not written and keep what the record held.
    const auto s = [p](int i, int16_t v) { PutU16(p + W::kShorts + 2 * i, static_cast<uint16_t>(v)); };
    PutWideName(p, kNameUnits, f.deviceName);
    PutU32(p + W::kFields, static_cast<uint32_t>(f.fields));
    s(kOrientation, f.orientation);
    s(kPaperSize, f.paperSize);
    s(kPaperLength, f.paperLength);
    s(kPaperWidth, f.paperWidth);
    s(kCopies, f.copies);
    s(kPrintQuality, f.printQuality);
    s(kColor, f.color);
    s(kDuplex, f.duplex);
    PutWideName(p + W::kFormName, kNameUnits, f.formName);
    DevNamesText names = ReadDevNames(devNames_);
    // An existing block that already names this device stays as it is, with its default flag and
    // trailing bytes. Otherwise it is rebuilt, keeping the driver and output names.
    if (names.device != f.deviceName || devNames_.isEmpty()) {
        names.device = f.deviceName;
        devNames_ = MakeDevNames(names);
    }
}

namespace {

// The paper numbers of the device mode that have a page size of their own.
struct PaperOf {
    int16_t number;
    QPageSize::PageSizeId id;
};
// Searched by number in ToPrinterSetup and by page size in FromPrinterSetup, so an entry has to be
// unique in both columns for a size to survive the way there and back.
constexpr PaperOf kPapers[] = {
    {1, QPageSize::Letter},      {3, QPageSize::Tabloid},     {5, QPageSize::Legal},
    {7, QPageSize::Executive},   {8, QPageSize::A3},          {9, QPageSize::A4},
    {11, QPageSize::A5},         {12, QPageSize::JisB4},      {13, QPageSize::JisB5},
    {20, QPageSize::Envelope10}, {27, QPageSize::EnvelopeDL}, {66, QPageSize::A2},
    {70, QPageSize::A6},         {88, QPageSize::JisB6},
};

}  // namespace

bool PrinterInfo::ToPrinterSetup(ZuPrinterSetup& out) const
{
    PrinterDeviceFields f;
    if (!GetDeviceFields(f)) return false;
    // Starting from the caller's set-up keeps all settings that the device mode does not supply.
    ZuPrinterSetup s = out;
    s.printerName = f.deviceName;
    QPageSize size;
    for (const PaperOf& p : kPapers)
        if (p.number == f.paperSize) size = QPageSize(p.id);
    // A paper number found in the table wins over the measurements. Otherwise tenths of a
    // millimetre are converted: 2100 by 2970 gives 210 by 297 mm.
    if (!size.isValid() && f.paperWidth > 0 && f.paperLength > 0)
        size = QPageSize(QSizeF(f.paperWidth / 10.0, f.paperLength / 10.0), QPageSize::Millimeter);
    // With neither a known number nor measurements the caller's page size stays, and so does its
    // orientation when the value below is not 1 or 2.
    if (size.isValid()) s.layout.setPageSize(size);
    if (f.orientation == 1 || f.orientation == 2)
        s.layout.setOrientation(f.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    out = s;
    return true;
}

void PrinterInfo::FromPrinterSetup(const ZuPrinterSetup& setup)
{
    PrinterDeviceFields f;
    // The result is not needed: without a record the fields keep their zero defaults and
    // SetDeviceFields creates one, and with a record values such as copies and print quality pass
    // through unchanged.
    GetDeviceFields(f);
    f.deviceName = setup.printerName;
    f.orientation = setup.layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    f.fields |= DevModeFields::kOrientation;
    const QPageSize size = setup.layout.pageSize();
    // Clears the number from the old record, so that 0 after the loop means the page size has no
    // number of its own.
    f.paperSize = 0;
    for (const PaperOf& p : kPapers)
        if (p.id == size.id()) f.paperSize = p.number;
    if (f.paperSize) {
        // Paper number and measurements exclude each other in the flags. Old flags of 0xC become
        // 0xD with the orientation, and 0x3 here for a size such as A4.
        f.fields = (f.fields | DevModeFields::kPaperSize) &
                   ~(DevModeFields::kPaperLength | DevModeFields::kPaperWidth);
    } else {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        // Rounded because a product that lands just below a whole number would otherwise lose a
        // tenth of a millimetre in the cast.
        f.paperWidth = static_cast<int16_t>(std::lround(mm.width() * 10));
        f.paperLength = static_cast<int16_t>(std::lround(mm.height() * 10));
        f.fields = (f.fields | DevModeFields::kPaperLength | DevModeFields::kPaperWidth) &
                   ~DevModeFields::kPaperSize;
    }
    f.formName = size.name();
    // The member keeps the whole name for the XML, while the field in the record holds at most 31
    // characters of it.
    FormName = f.formName;
    SetDeviceFields(f);
}

int PrinterInfo::WriteXml(ZuXmlWriter* w, int n) const
{
    if (!w) return 0;
    w->Printf(n, u"<QemPrinterInfo>");
    // The bitmap values are stored only for type 2; for other types the reader finds no such
    // attributes and leaves its own values alone.
    if (Type == 2)
        w->Printf(n + 1,
                  u"<QemPrinter Type=\"%d\" BitmapPrinterDPI=\"%d\" BitmapPrinterSizeX=\"%d\" "
                  u"BitmapPrinterSizeY=\"%d\" BitmapPrinter32=\"%d\" />",
                  Type, BitmapPrinterDPI, BitmapPrinterSizeX, BitmapPrinterSizeY, BitmapPrinter32);
    else
        w->Printf(n + 1, u"<QemPrinter Type=\"%d\" />", Type);
    w->Printf(n + 1, u"<Prop dx=\"%s\" dy=\"%s\" Default=\"%d\" />", ZuStr::FormatDouble(dx, 3),
              ZuStr::FormatDouble(dy, 3), Default);
    w->Printf(n + 1, u"<Form Name=\"%s\" />", ZuXml::Escape(FormName));
    const auto block = [w, n](const char16_t* name, const QByteArray& bytes) {
        // An empty block writes no element, and reading such XML leaves the reader's existing
        // block as it is.
        if (bytes.isEmpty()) return;
        w->Printf(n + 1, u"<%s Wide=\"1\">", QString::fromUtf16(name));
        // The argument 1 and the key argument match those in PrintXml::ElementBlock, which decodes
        // this text; the two calls have to change together.
        w->WriteBinary(bytes.constData(), static_cast<int>(bytes.size()), 1, QString(), 40);
        w->Printf(n + 1, u"</%s>", QString::fromUtf16(name));
    };
    block(u"DevNames", devNames_);
    block(u"DevMode", devMode_);
    w->Printf(n, u"</QemPrinterInfo>");
    return 1;
}

int PrinterInfo::ReadXml(const ZuXmlElement* e)
{
    using PrintXml::Is;
    if (!e || e->GetObjectType() != ZUXML_ELEMENT || e->GetName().isEmpty()) return 0;
    const QString name = e->GetName();
    if (Is(name, "[Root]") || Is(name, "QemPrinterInfo")) {
        // The parser's root and the outer element are only passed through, so the method accepts a
        // whole document, the outer element or one of the inner ones. The children's results are
        // ignored.
        PrintXml::ForEachChild(e, [this](const ZuXmlElement* c) { ReadXml(c); });
    } else if (Is(name, "QemPrinter")) {
        // Attributes that are absent leave their members unchanged, here and in the elements
        // below.
        PrintXml::ForEachAttr(e, [this](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "Type"))
                Type = ZuXml::AttrInt(a);
            else if (Is(n, "BitmapPrinterDPI"))
                BitmapPrinterDPI = ZuXml::AttrInt(a);
            else if (Is(n, "BitmapPrinterSizeX"))
                BitmapPrinterSizeX = ZuXml::AttrInt(a);
            else if (Is(n, "BitmapPrinterSizeY"))
                BitmapPrinterSizeY = ZuXml::AttrInt(a);
            else if (Is(n, "BitmapPrinter32"))
                BitmapPrinter32 = ZuXml::AttrInt(a);
        });
    } else if (Is(name, "Prop")) {
        PrintXml::ForEachAttr(e, [this](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "dx"))
                dx = ZuXml::AttrDouble(a);
            else if (Is(n, "dy"))
                dy = ZuXml::AttrDouble(a);
            else if (Is(n, "Default"))
                Default = ZuXml::AttrInt(a);
        });
    } else if (Is(name, "Form")) {
        // Read back as well as written, so the paper form survives a round trip.
        if (const ZuXmlAttribute* a = e->FindAttribute(u"Name", Qt::CaseInsensitive))
            FormName = ZuXml::AttrString(a);
    } else if (Is(name, "DevNames")) {
        const ZuXmlAttribute* a = e->FindAttribute(u"Wide", Qt::CaseInsensitive);
        // A missing attribute counts as wide; only an explicit 0 sends the bytes through the ANSI
        // conversion.
        const bool wide = a ? ZuXml::AttrInt(a) != 0 : true;
        const QByteArray bytes = PrintXml::ElementBlock(e);
        // An element that yields no bytes keeps the old block, but bytes that fail the checks
        // replace it with an empty one.
        if (!bytes.isEmpty()) devNames_ = NewDevNamesCopy(bytes, wide);
    } else if (Is(name, "DevMode")) {
        const QByteArray bytes = PrintXml::ElementBlock(e);
        // No Wide attribute is consulted here, because NewDevModeCopy tells the two forms apart by
        // their size words.
        if (!bytes.isEmpty()) devMode_ = NewDevModeCopy(bytes);
    }
    // Elements with other names are skipped and also count as success.
    return 1;
}

int PrinterInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    ZuXmlWriter writer;
    writer.SetFile(file);
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.WriteDeclaration();
    WriteXml(&writer, 0);
    writer.WriteGeneratedComment();
    writer.Flush();
    // Asked only after Flush, when the buffered text has gone to the file. A write failure is
    // thrown, while a null file just returns 0.
    if (writer.HasWriteError()) throw CFileException(CFileException::genericException, -1);
    return 1;
}

int PrinterInfo::ReadBlock(CFile* file, int64_t length)
{
    // Refuses empty and oversized lengths before any memory is taken; exactly 64 MB is still
    // accepted.
    if (!file || length <= 0 || length > PrintXml::kMaxXmlBytes) return 0;
    try {
        const uint64_t position = file->GetPosition();
        const uint64_t size = file->GetLength();
        // Position is compared first because the unsigned subtraction would wrap. At position 100
        // of a 150-byte file a length of 50 passes and 51 is refused.
        if (position > size || static_cast<uint64_t>(length) > size - position) return 0;
        // The extra byte leaves a NUL behind the text; it is not counted in the length given to
        // the parser.
        std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
        if (file->Read(buffer.data(), static_cast<unsigned>(length)) != static_cast<unsigned>(length))
            return 0;
        ZuXmlParser parser;
        // Text that does not parse changes nothing and is a failure.
        if (!parser.ParseBuffer(buffer.data(), length)) return 0;
        // The result is ignored, so a document that parses but holds none of the known elements is
        // a success that changes nothing.
        ReadXml(parser.GetRoot());
    } catch (const CFileException&) {
        // File errors become a return of 0 here, unlike in WriteBlock, which throws them.
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
