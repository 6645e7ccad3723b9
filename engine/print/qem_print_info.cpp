/*
 * Keeps a print layout in three stored forms and answers which view rectangle and output size
 * belong to its current kind. Constructor and destructor enter and remove the object in a shared
 * id registry, through which a layout is found again from its window settings. The binary form
 * writes and reads its header by one field table and its parts by section descriptors; the older
 * form is read from fixed offsets into the same parts, and the XML form carries the title, the
 * flags and the window settings. The binary routines turn exceptions into a result of 0 and clear
 * the modified flag on success.
 */
#include "engine/print/qem_print_info.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_engine_startup.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_record.h"
#include "engine/print/print_block_io.h"
#include "engine/print/print_xml.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;
using PrintXml::Is;

namespace {

// PrintView is stored as a single byte, so a value of 256 comes back as 0 from the binary form,
// while the XML form keeps it whole.
constexpr QemField kHeaderFields[] = {
    QemF<&QemPrintInfo::PrintView>("PrintView", 16).As(QemStore::U8),
    QemF<&QemPrintInfo::CurType>("CurType", 20),
};
constexpr QemLayout<QemPrintInfo> kHeader{"QemPrintInfo", QemPrintInfo::kHeaderSize, kHeaderFields};
// Positions of the 16-byte section descriptors in the header. The last one ends at 84 + 16 = 100;
// from there to 420 the header is zero.
constexpr int kWinDesc = 36, kImageDesc = 52, kAuxDesc = 68, kTitleDesc = 84;

// Goes through the bits because doubles in the older body lie at offsets such as 580 that are not
// multiples of 8, where a direct double access would be misaligned.
double GetF64(const uint8_t* p)
{
    const uint64_t bits = GetU64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Five doubles in a row, 40 bytes, with the angle last.
ZuRotRect RotRectAt(const uint8_t* p)
{
    return ZuRotRect{GetF64(p), GetF64(p + 8), GetF64(p + 16), GetF64(p + 24), GetF64(p + 32)};
}

// Image and auxiliary views are held as raw bytes; RotRectAt decodes them when GetViewRect asks.
QemViewPosBytes ViewBytes(const uint8_t* p)
{
    QemViewPosBytes v;
    std::memcpy(v.data(), p, v.size());
    return v;
}

// A 260-byte ANSI field, up to its NUL.
QString AnsiField(const uint8_t* p, int room = 260)
{
    // A field filled to the last byte has no NUL, so the count also stops at the room given and
    // does not run into the next field.
    int n = 0;
    while (n < room && p[n]) ++n;
    QString text;
    ZuStr::AnsiToCStringN(reinterpret_cast<const char*>(p), n, text);
    return text;
}

// The frame layout a settings block of engine/base nests, as this library's
// class (the block may have been made before the class was installed).
PrintFrameInfo& FrameOf(std::unique_ptr<QemBlockData>& slot)
{
    // An empty slot and a block of another class both fail the cast and are replaced, which drops
    // what the slot held. After this line the static_cast below is certain to fit.
    if (!dynamic_cast<PrintFrameInfo*>(slot.get())) slot = std::make_unique<PrintFrameInfo>();
    return *static_cast<PrintFrameInfo*>(slot.get());
}

// A section of the older header: {int32 bytes, int32 offset from the header}.
struct LegacySection {
    int32_t bytes = 0;
    int32_t offset = 0;
};

// The bytes of a section that lies inside the file, at most `cap` of them.
QByteArray ReadLegacySection(CFile* file, uint64_t base, const LegacySection& s, int64_t cap)
{
    if (s.bytes <= 0 || s.offset < 0) return {};
    // Added in 64 bits, so a large offset can't wrap round to a position inside the file.
    const uint64_t at = base + static_cast<uint64_t>(s.offset);
    const uint64_t length = file->GetLength();
    if (at >= length) return {};
    // A section that runs past the end is cut, not refused: 100 bytes announced 40 before the end
    // give 40. The check above guarantees that length - at is positive.
    const int64_t n = std::min<int64_t>({int64_t{s.bytes}, cap, static_cast<int64_t>(length - at)});
    QByteArray out(static_cast<qsizetype>(n), '\0');
    if (file->Seek(static_cast<int64_t>(at), CFile::begin) != at) return {};
    if (ReadFileBytes(file, out.data(), n) != n) return {};
    return out;
}

}  // namespace

QemIdRegistry<QemPrintInfo>& QemPrintInfo::Registry()
{
    // Made on first use, so a layout constructed during static initialization finds the registry
    // ready.
    static QemIdRegistry<QemPrintInfo> registry;
    return registry;
}

QemPrintInfo::QemPrintInfo()
{
    // The id comes first because the title is built from it.
    const int32_t id = Registry().Add(this);
    QemBase::SetId(id);
    const QString title = QStringLiteral("PrintInfo-%1").arg(id);
    QemBase::SetTitle(&title);
    FrameOf(Image.frameInfo);
    FrameOf(Aux.frameInfo);
    // The base call clears the flag without the notification that this class's own SetModified
    // sends on a change.
    QemBase::SetModified(false);
}

// The registry hands out plain pointers, so the object has to leave it before it is gone.
QemPrintInfo::~QemPrintInfo() { Registry().RemoveObject(GetId(), this); }

std::unique_ptr<QemBase> QemPrintInfo::CreateObject() { return std::make_unique<QemPrintInfo>(); }

int QemPrintInfo::ListAll(std::vector<QemPrintInfo*>& out) { return Registry().GetAll(out); }

QemPrintInfo* QemPrintInfo::FindOwner(const WinPrintInfo* settings)
{
    if (!settings) return nullptr;
    std::vector<QemPrintInfo*> all;
    ListAll(all);
    // Win is a member of its layout, so its address identifies the owner; a copy with equal values
    // matches none.
    for (QemPrintInfo* p : all)
        if (&p->Win == settings) return p;
    return nullptr;
}

// The target keeps its own id and place in the registry; settings and title are taken over.
void QemPrintInfo::CopyFrom(const QemPrintInfo& other)
{
    if (&other == this) return;
    PrintView = other.PrintView;
    CurType = other.CurType;
    Win.CopyFrom(other.Win);
    Image.CopyFrom(const_cast<ImagePrintInfo&>(other.Image));
    Aux.CopyFrom(const_cast<AuxPrintInfo&>(other.Aux));
    const QString title = other.GetTitle();
    QemBase::SetTitle(&title);
}

void QemPrintInfo::CopyLayout(const QemPrintLayout& other)
{
    // A layout of another class is ignored and leaves this one as it was.
    if (const auto* p = dynamic_cast<const QemPrintInfo*>(&other)) CopyFrom(*p);
}

bool QemPrintInfo::GetViewRect(ZuRotRect& out) const
{
    switch (CurType) {
        case 1:
            out = Win.PrintViewRect;
            return true;
        case 2:
            out = RotRectAt(Image.view1.data());
            return true;
        case 3:
            out = RotRectAt(Aux.view1.data());
            return true;
        default:
            // For a kind outside 1 to 3 the caller's rectangle is left untouched.
            return false;
    }
}

int QemPrintInfo::GetOutputSize(double& width, double& height) const
{
    switch (CurType) {
        case 1:
            width = Win.SizeX;
            height = Win.SizeY;
            return 1;
        case 2:
            width = Image.SizeX;
            height = Image.SizeY;
            return 1;
        case 3:
            // The auxiliary print keeps its width and height as the sixth and seventh of its
            // doubles.
            width = Aux.values[5];
            height = Aux.values[6];
            return 1;
        default:
            return 0;
    }
}

void QemPrintInfo::SetModified(bool flag)
{
    // While suppressed, neither the flag nor the notification happens.
    if (GetSuppressModified()) return;
    // The old state has to be read before it is overwritten, since notification 20 goes out on a
    // real change and not on repeated calls.
    const bool was = QemBase::IsModified();
    QemBase::SetModified(flag);
    if (was != flag) QemNotify(20, GetId(), GetProjectId(), 1);
}

int QemPrintInfo::WriteBinary(CFile* file, int* code, ZuProgress*)
{
    if (!file) return 0;
    try {
        PrintBlockIo::Writer w(file, kHeaderSize);
        QemStoreFields(kHeader, this, w.Header());
        // The title's section goes first, directly behind the header at offset 420, although its
        // descriptor is the last of the four.
        w.Text(kTitleDesc, GetTitle());
        w.Block(kWinDesc, &Win);
        w.Block(kImageDesc, &Image);
        w.Block(kAuxDesc, &Aux);
        w.Finish();
    } catch (...) {
        if (code) *code = kErrorWrite;
        return 0;
    }
    // Reached after a complete write, so a failed save leaves the layout marked as modified.
    SetModified(false);
    return 1;
}

int QemPrintInfo::ReadBinary(CFile* file, int*, ZuProgress*)
{
    uint8_t h[kHeaderSize];
    try {
        if (!PrintBlockIo::ReadHeader(file, h, kHeaderSize)) return 0;
        // Section offsets count from the start of the header, so this has to be taken before
        // reading a section moves the file position. It also lets the block lie anywhere within a
        // larger file.
        const uint64_t base = file->GetPosition() - kHeaderSize;
        QemRead(kHeader, h, *this);
        QString title;
        // When no title can be read, the present one stays.
        if (ReadStringSection16Ex(file, PrintBlockIo::Desc(h, kTitleDesc), title, base, 0))
            QemBase::SetTitle(&title);
        ReadBlockSection16(file, PrintBlockIo::Desc(h, kWinDesc), &Win, base, 0);
        ReadBlockSection16(file, PrintBlockIo::Desc(h, kImageDesc), &Image, base, 0);
        ReadBlockSection16(file, PrintBlockIo::Desc(h, kAuxDesc), &Aux, base, 0);
    } catch (...) {
        return 0;
    }
    SetModified(false);
    return 1;
}

int QemPrintInfo::WriteXml(ZuXmlWriter* w, int n, ZuProgress*)
{
    if (!w) return 0;
    w->Printf(n, u"<QemPrintInfo>");
    w->WriteVersionTag(n + 1);
    w->Printf(n + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    w->Printf(n + 1, u"<Flags PrintView=\"%d\" CurType=\"%d\" />", PrintView, CurType);
    // Image and auxiliary settings are not written, so loading this text leaves those of the
    // target alone.
    Win.WriteXml(w, n + 1);
    w->Printf(n, u"</QemPrintInfo>");
    return 1;
}

int QemPrintInfo::ReadXmlElement(ZuXmlElement* e, QemBaseParser* parser)
{
    if (!e || e->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QString name = e->GetName();
    // The root is accepted before the nesting check, as it does not lie inside itself.
    if (Is(name, "QemPrintInfo")) return 1;
    // A Title or Flags element elsewhere in the document is not claimed.
    if (!parser || !parser->IsInsideElement(u"QemPrintInfo", 1)) return 0;
    if (Is(name, "Title")) {
        // Read, not changed by the user: the modified flag stays.
        const bool was = IsModified();
        const QString title = ZuXml::ElementString(e);
        QemBase::SetTitle(&title);
        if (!was) QemBase::SetModified(false);
        return 1;
    }
    if (Is(name, "Flags")) {
        // Attributes may come in any order, and one that is missing keeps its field's present
        // value.
        PrintXml::ForEachAttr(e, [this](const ZuXmlAttribute* a, const QString& n) {
            if (Is(n, "PrintView"))
                PrintView = ZuXml::AttrInt(a);
            else if (Is(n, "CurType"))
                CurType = ZuXml::AttrInt(a);
        });
        return 1;
    }
    if (Is(name, "WinPrintInfo")) {
        Win.ReadXml(parser, e);
        return 1;
    }
    return 0;
}

int QemPrintInfo::ReadLegacy(CFile* file, int* code)
{
    if (!file) return 0;
    try {
        uint8_t h[kLegacyHeaderSize];
        if (!PrintBlockIo::ReadHeader(file, h, kLegacyHeaderSize)) {
            // The code is set for a bad header; a bad body below returns 0 and leaves the code
            // alone.
            if (code) *code = kErrorLegacyHeader;
            return 0;
        }
        const uint64_t base = file->GetPosition() - kLegacyHeaderSize;
        std::vector<uint8_t> body(kLegacyBodySize);
        // Nothing of the layout has been changed up to here, so a header or body that is refused
        // leaves it as it was.
        if (!PrintBlockIo::ReadHeader(file, body.data(), kLegacyBodySize)) return 0;
        const uint8_t* b = body.data();
        LegacySection s[3];
        // Title, device mode and device names, 8 bytes each from header offset 16. For the device
        // mode, i = 1, the length is at 24 and the offset at 28.
        for (int i = 0; i < 3; ++i) s[i] = {GetI32(h + 16 + 8 * i), GetI32(h + 20 + 8 * i)};

        const QByteArray title = ReadLegacySection(file, base, s[0], 65536);
        if (!title.isEmpty()) {
            const QString text = AnsiField(reinterpret_cast<const uint8_t*>(title.constData()),
                                           static_cast<int>(title.size()));
            QemBase::SetTitle(&text);
        }
        // Both printer records must be announced; with one of them empty the present printer
        // settings stay.
        if (s[1].bytes > 0 && s[2].bytes > 0) {
            const QByteArray mode = ReadLegacySection(file, base, s[1], 1 << 20);
            const QByteArray names = ReadLegacySection(file, base, s[2], 1 << 20);
            Win.Printer.SetDevModeA(reinterpret_cast<const uint8_t*>(mode.constData()), mode.size());
            Win.Printer.SetDevNamesA(reinterpret_cast<const uint8_t*>(names.constData()), names.size());
        }

        CurType = GetI32(b + 4);
        PrintView = GetI32(b + 8);
        // The window part.
        Win.ScaleDenomi = GetF64(b + 280);
        Win.SizeX = GetF64(b + 288);
        Win.SizeY = GetF64(b + 296);
        Win.ImageOut = GetI32(b + 304);
        Win.ImageMode = GetI32(b + 308);
        // Text fields take 260 bytes: this one runs from 316 to 576, where the next value starts.
        Win.PathName = AnsiField(b + 316);
        Win.ReadyView = GetI32(b + 576);
        Win.PrintViewRect = RotRectAt(b + 580);
        Win.MenuCenterMode = GetI32(b + 620);
        Win.NextMenu = GetI32(b + 624);
        // Read before the two texts that depend on it: the name at 632, which goes to the
        // template's or the plain file name, and the auxiliary text at 20992.
        Win.FrameMode = GetI32(b + 628);
        (Win.FrameMode == WinPrintInfo::kFrameTemplate ? Win.TempMgrFileName : Win.FileName) =
            AnsiField(b + 632);
        // The frame record takes 5128 bytes, from 892 to 6020, where LocalRect follows.
        PrintFrameInfo::FromRecord5128(Win.Frame, b + 892);
        Win.LocalRect = RotRectAt(b + 6020);
        Win.LockScale = GetI32(b + 6060);
        Win.LockSize = GetI32(b + 6064);
        Win.PrinterSizeX = GetI32(b + 6068);
        Win.PrinterSizeY = GetI32(b + 6072);
        Win.PrinterReso = GetI32(b + 6076);
        Win.DataPrintSizeX = GetF64(b + 6080);
        Win.DataPrintSizeY = GetF64(b + 6088);
        Win.TempDbFileName = AnsiField(b + 6104);
        Win.TempDbRec = GetI32(b + 6364);
        // The image part.
        Image.SizeX = GetI32(b + 10468);
        Image.SizeY = GetI32(b + 10472);
        Image.Bits = GetI32(b + 10476);
        Image.DPI = GetI32(b + 10480);
        Image.iFileMode = GetI32(b + 10484);
        Image.PathName = AnsiField(b + 10488);
        Image.value36 = GetI32(b + 10748);
        Image.view1 = ViewBytes(b + 10752);
        Image.pair1 = {GetI32(b + 10792), GetI32(b + 10796)};
        Image.view2 = ViewBytes(b + 16456);
        // The halves of this pair lie apart: the first behind the second view, the second directly
        // behind pair1 at 10800. The auxiliary pair2 is split in the same way.
        Image.pair2 = {GetI32(b + 16496), GetI32(b + 10800)};
        PrintFrameInfo::FromRecord5128(FrameOf(Image.frameInfo), b + 11064);
        Image.texts[0] = AnsiField(b + 10804);
        Image.texts[1] = AnsiField(b + 16192);
        // The auxiliary part.
        for (int i = 0; i < 7; ++i) Aux.values[static_cast<size_t>(i)] = GetF64(b + 20600 + 8 * i);
        Aux.ints[0] = GetI32(b + 20656);
        Aux.texts[0] = AnsiField(b + 20660);
        for (int i = 0; i < 4; ++i) Aux.ints[static_cast<size_t>(1 + i)] = GetI32(b + 20920 + 4 * i);
        Aux.ints[5] = GetI32(b + 20936);
        Aux.view1 = ViewBytes(b + 20940);
        Aux.pair1 = {GetI32(b + 20980), GetI32(b + 20984)};
        Aux.view2 = ViewBytes(b + 26644);
        Aux.pair2 = {GetI32(b + 26684), GetI32(b + 20988)};
        PrintFrameInfo::FromRecord5128(FrameOf(Aux.frameInfo), b + 21252);
        // The text goes to slot 2 for a template frame and to slot 1 otherwise; the other slot is
        // not touched.
        Aux.texts[Win.FrameMode == WinPrintInfo::kFrameTemplate ? 2 : 1] = AnsiField(b + 20992);
        Aux.texts[3] = AnsiField(b + 26380);
        Aux.value452 = GetI32(b + 26640);
        // Behind the body, where the caller reads on.
        file->Seek(static_cast<int64_t>(base + kLegacyHeaderSize + kLegacyBodySize), CFile::begin);
    } catch (...) {
        return 0;
    }
    SetModified(false);
    return 1;
}

// ---- start-up ----

std::unique_ptr<QemBlockData> MakePrintFrameInfoBlock() { return std::make_unique<PrintFrameInfo>(); }

void InstallEnginePrintServices()
{
    // Has to run before a project is made or read whose layouts are to be created by this class
    // name.
    QemClassRegistry::Register(QStringLiteral("QemPrintInfo"), 1, &QemPrintInfo::CreateObject);
}
