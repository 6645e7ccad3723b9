// The three older block forms of a picture (versions 6, 5 and 4), read
// only. Each count, size and offset is checked against the file before
// anything is read or allocated from it.

#include <algorithm>
#include <array>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_log_font.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/style/palette_window.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"

namespace {

// Put into the code by ReadV6At when the head is not a version 6 one, and by ReadV4 when the head
// is not a version 4 one or names a type it does not know. ReadV6At clears it again if an older
// form then reads well.
constexpr int kCodeOtherForm = 1002;
// The coordinate frame of versions 5 and 4, which TakeOldFrame converts. In the version 5 head it
// fills bytes 64 to 483, so the entries start at 484.
constexpr int kOldFrameSize = 420;
constexpr int kDescriptors = 16;

// The head records of the older forms. Versions 6 and 5 share their first
// 60 bytes; version 4 is a short record of its own.
struct OldPictureHead {
    // First in each of the three heads, and what tells them apart: ReadHead accepts a head only
    // when this equals the layout's size, 1140, 740 or 96.
    int32_t Size = 0;
    int32_t Type = 0;
    int32_t Level = 0;
    int32_t Status = 0;
    int32_t Transparent = 0;
    int32_t SuspendRotation = 0;
    int32_t ClearBackground = 0;
    uint32_t ImageColor = 0;
    uint32_t TpColor = 0;
    double ImageParam = 0;
    // Four bytes in versions 6 and 5, one byte in version 4. The picture takes just the low eight
    // bits in either case.
    int32_t BitMask = 0;
    int32_t AlphaFlag = 0;
    int32_t Alpha = 0;
    uint8_t NoGDIPlus = 0;
    uint8_t MemFixMode = 0;
    uint8_t Frame[CoordInfoRecord::kSize] = {};
    uint8_t OldFrame[kOldFrameSize] = {};
    // Version 6: sixteen {int32 bytes, int32 count, int64 offset}.
    uint8_t Descriptors[kDescriptors * QemSectionDesc16::kSize] = {};
    // Version 5: sixteen {int32 bytes, int32 offset}.
    int32_t Entries[2 * kDescriptors] = {};
};

// The offsets jump from Level at 8 to Status at 16, so bytes 12 to 15 are not taken. Version 4 has
// Status at 12, which is why it cannot share this list.
constexpr QemField kHeadCommonFields[] = {
    QemF<&OldPictureHead::Size>("Size", 0),
    QemF<&OldPictureHead::Type>("Type", 4),
    QemF<&OldPictureHead::Level>("Level", 8),
    QemF<&OldPictureHead::Status>("Status", 16),
    QemF<&OldPictureHead::Transparent>("Transparent", 20),
    QemF<&OldPictureHead::SuspendRotation>("SuspendRotation", 24),
    QemF<&OldPictureHead::ClearBackground>("ClearBackground", 28),
    QemF<&OldPictureHead::ImageColor>("ImageColor", 32),
    QemF<&OldPictureHead::TpColor>("TpColor", 36),
    QemF<&OldPictureHead::ImageParam>("ImageParam", 40),
    QemF<&OldPictureHead::BitMask>("BitMask", 48),
    QemF<&OldPictureHead::AlphaFlag>("AlphaFlag", 52),
    QemF<&OldPictureHead::Alpha>("Alpha", 56),
};
constexpr QemLayout<OldPictureHead> kHeadCommon{"PictureHeadCommon", 60, kHeadCommonFields};

constexpr QemField kHeadV6Fields[] = {
    QemPart(kHeadCommon, 0),
    QemF<&OldPictureHead::NoGDIPlus>("NoGDIPlus", 60),
    QemF<&OldPictureHead::MemFixMode>("MemFixMode", 61),
    QemF<&OldPictureHead::Frame>("Frame", 64),
    QemF<&OldPictureHead::Descriptors>("Descriptors", 756),
};
// The size is also the test for the form, so it must stay 1140 although the last field ends
// earlier: sixteen descriptors of 16 bytes from 756 end at 1012, and the rest is read but not
// taken.
constexpr QemLayout<OldPictureHead> kHeadV6{"PictureHeadV6", 1140, kHeadV6Fields};

constexpr QemField kHeadV5Fields[] = {
    QemPart(kHeadCommon, 0),
    QemF<&OldPictureHead::OldFrame>("Frame", 64),
    QemF<&OldPictureHead::Entries>("Entries", 484),
};
// The thirty-two integers of Entries run from 484 to 611. The remaining bytes up to 740 still
// belong to the head and have to be read with it.
constexpr QemLayout<OldPictureHead> kHeadV5{"PictureHeadV5", 740, kHeadV5Fields};

// There is no ClearBackground, ImageParam, AlphaFlag or Alpha in this form, so those members of
// OldPictureHead keep their zeros and ReadV4 does not copy them. BitMask is stored as one byte at
// 28, and the next field starts at 32.
constexpr QemField kHeadV4Fields[] = {
    QemF<&OldPictureHead::Size>("Size", 0),
    QemF<&OldPictureHead::Type>("Type", 4),
    QemF<&OldPictureHead::Level>("Level", 8),
    QemF<&OldPictureHead::Status>("Status", 12),
    QemF<&OldPictureHead::Transparent>("Transparent", 16),
    QemF<&OldPictureHead::ImageColor>("ImageColor", 20),
    QemF<&OldPictureHead::TpColor>("TpColor", 24),
    QemF<&OldPictureHead::BitMask>("BitMask", 28).As(QemStore::U8),
    QemF<&OldPictureHead::SuspendRotation>("SuspendRotation", 32),
};
constexpr QemLayout<OldPictureHead> kHeadV4{"PictureHeadV4", 96, kHeadV4Fields};

// Scale bars and compass roses of version 4: their frame and title.
struct OldDrawnBlock {
    uint8_t OldFrame[kOldFrameSize] = {};
    char Title[512] = {};
};
constexpr QemField kDrawnBlockFields[] = {
    QemF<&OldDrawnBlock::OldFrame>("Frame", 0),
    QemF<&OldDrawnBlock::Title>("Title", 420),
};
// 420 bytes of frame and 512 of title make the 932.
constexpr QemLayout<OldDrawnBlock> kDrawnBlockV4{"PictureDrawnV4", 932, kDrawnBlockFields};

// The table style of version 5: the font was a LOGFONTA.
struct OldTableStyle {
    int32_t Size = 0;
    // The ANSI font record takes 60 bytes, from 16 to 75, and TextColor follows at 76. It has no
    // initial value here, so it may be used only after QemRead has filled it.
    LOGFONTA Font;
    uint32_t TextColor = 0;
    uint32_t FrameColor = 0;
    float FrameWidth = 0;
    uint32_t LineColor = 0;
    float LineWidth = 0;
    uint32_t FillColor = 0;
    uint8_t SizeFix = 0, Frame = 0, Line = 0, Fill = 0, FieldName = 0, SelectedRec = 0;
};
constexpr QemField kTableStyleV5Fields[] = {
    QemF<&OldTableStyle::Size>("Size", 0),
    QemF<&OldTableStyle::Font>("Font", 16, kLogFontA),
    QemF<&OldTableStyle::TextColor>("TextColor", 76),
    QemF<&OldTableStyle::FrameColor>("FrameColor", 80),
    QemF<&OldTableStyle::FrameWidth>("FrameWidth", 84),
    QemF<&OldTableStyle::LineColor>("LineColor", 88),
    QemF<&OldTableStyle::LineWidth>("LineWidth", 92),
    QemF<&OldTableStyle::FillColor>("FillColor", 96),
    QemF<&OldTableStyle::SizeFix>("SizeFix", 100),
    QemF<&OldTableStyle::Frame>("Frame", 101),
    QemF<&OldTableStyle::Line>("Line", 102),
    QemF<&OldTableStyle::Fill>("Fill", 103),
    QemF<&OldTableStyle::FieldName>("FieldName", 104),
    QemF<&OldTableStyle::SelectedRec>("SelectedRec", 105),
};
constexpr QemLayout<OldTableStyle> kTableStyleV5{"TableStyleV5", 168, kTableStyleV5Fields};

// Reads a head of `layout.size` bytes at the position; false (nothing
// taken) when the file ends first or its size field is another.
template <class R>
bool ReadHead(CFile* file, const QemLayout<R>& layout, R& out)
{
    std::vector<uint8_t> bytes(size_t(layout.size), 0);
    // A failed call may already have moved the file position. A caller that wants to try another
    // form must seek back to the start of the head first, as ReadV6At and ReadV5At do.
    if (ReadFileBytes(file, bytes.data(), layout.size) != layout.size) return false;
    if (QemBytes::GetI32(bytes.data()) != layout.size) return false;
    QemRead(layout, bytes.data(), out);
    return true;
}

// Whether the file holds `size` bytes at `start` + `offset`.
bool Holds(CFile* file, uint64_t start, int64_t offset, int64_t size)
{
    const uint64_t length = file->GetLength();
    // The limits are compared by subtraction, since a sum of values from the file could wrap round
    // and pass. With length 1000, start 100 and offset 800, a size of 100 fits (900 - 800) and 101
    // does not. The order matters: each subtraction relies on the comparison before it.
    return offset >= 0 && size >= 0 && start <= length && uint64_t(offset) <= length - start &&
           uint64_t(size) <= length - start - uint64_t(offset);
}

// `size` bytes at `start` + `offset`, when the file holds them whole.
bool ReadAt(CFile* file, uint64_t start, int64_t offset, void* out, int64_t size)
{
    // On success the position is left behind the bytes read, not put back, so a caller that reads
    // on from elsewhere has to seek itself.
    if (!Holds(file, start, offset, size)) return false;
    if (file->Seek(int64_t(start + uint64_t(offset)), CFile::begin) == CFile::kSeekFailed) return false;
    return ReadFileBytes(file, out, size) == size;
}

// An ANSI text of version 5 up to its terminator; empty when the entry
// lies outside the file.
QString EntryText(CFile* file, uint64_t start, const OldPictureHead& head, int entry)
{
    // An entry is a pair, its byte count at the even index and its offset at the odd one: entry 1
    // is Entries[2] and Entries[3].
    const int32_t bytes = head.Entries[2 * entry];
    const int32_t offset = head.Entries[2 * entry + 1];
    // This test comes before the buffer is made, so a false count cannot ask for more memory than
    // the file's own length justifies.
    if (bytes <= 0 || !Holds(file, start, offset, bytes)) return {};
    // The buffer is zeroed and at least four bytes longer than the text, so a text stored without
    // a terminator still ends: 300 bytes go into 304, 10 bytes into 260.
    std::vector<char> buffer(size_t(std::max(bytes, 256)) + 4, 0);
    if (!ReadAt(file, start, offset, buffer.data(), bytes)) return {};
    return ZuStr::AnsiToCString(buffer.data());
}

// Two steps: the 420 bytes become a record of the current form, and that record is loaded and set
// on the picture. ReadV5At and ReadV4 share this; version 6 stores the current record and loads it
// directly.
void TakeOldFrame(QemPicture& picture, const uint8_t* old)
{
    uint8_t record[CoordInfoRecord::kSize] = {};
    ConvertCoordRecord420(record, old, nullptr);
    CoordInfoRecord frame;
    frame.Load(record);
    picture.SetCoordRecord(frame);
}

// The switches the version 6 and 5 heads share.
void TakeSharedHead(QemPicture& p, const OldPictureHead& head)
{
    // Type is set here, before any object is read, because ReadV5At chooses the object's reader by
    // it. ImageParam is left to the two callers.
    p.Type = head.Type;
    p.Level = head.Level;
    p.Status = head.Status;
    p.Transparent = head.Transparent;
    p.SuspendRotation = head.SuspendRotation;
    p.ClearBackground = head.ClearBackground;
    p.ImageColor = head.ImageColor;
    p.TpColor = head.TpColor;
    p.BitMask.Init(uint8_t(head.BitMask & 0xFF));
    p.AlphaFlag = head.AlphaFlag;
    p.Alpha = head.Alpha;
}

}  // namespace

void QemPicture::FitOlderViewRect()
{
    // A rectangle counts as missing when either side is not positive, so 100 by 0 is replaced too.
    // The test for kProject must stay in front of the static_cast below, which relies on the held
    // object being a QemMgr.
    if (Type != kProject || !object_ || (ViewRect.width > 0 && ViewRect.height > 0)) return;
    double extent[5] = {};
    // The extent comes as centre x, centre y, width, height and angle. If it cannot be had,
    // ViewRect stays as it was.
    if (!QemMgr::GetFullExtent(static_cast<QemMgr*>(object_.get()), extent)) return;
    ViewRect.cx = extent[0];
    ViewRect.cy = extent[1];
    ViewRect.width = extent[2];
    ViewRect.height = extent[3];
    ViewRect.angle = extent[4];
}

int QemPicture::ReadOlder(CFile* file, int* code, ZuProgress* progress, const QString& basePath)
{
    // The readers report into a code of their own, which is dropped: the caller's code is set to 0
    // on success and left untouched on failure.
    int own = 0;
    if (!ReadV6At(file, &own, progress, basePath)) return 0;
    FitOlderViewRect();
    QemSetCode(code, 0);
    return 1;
}

int QemPicture::ReadV6(CFile* file, int* code, ZuProgress* progress)
{
    // Linked paths are looked up from the file's own path. A null file gives an empty path here
    // and is turned down in ReadV6At.
    return ReadV6At(file, code, progress, file ? file->GetFilePath() : QString());
}

int QemPicture::ReadV5(CFile* file, int* code, ZuProgress* progress)
{
    return ReadV5At(file, code, progress, file ? file->GetFilePath() : QString());
}

int QemPicture::ReadV6At(CFile* file, int* code, ZuProgress* progress, const QString& basePath)
{
    if (!file) return 0;
    // Taken before the head is read, because the offsets in the descriptors count from the head's
    // first byte and the older readers must begin at the same place.
    const uint64_t start = file->GetPosition();
    OldPictureHead head;
    if (!ReadHead(file, kHeadV6, head)) {
        // Set before the older forms are tried, so that it stands if they fail too; their own
        // codes go into a local and are not passed on.
        QemSetCode(code, kCodeOtherForm);
        file->Seek(int64_t(start), CFile::begin);
        int own = 0;
        if (!ReadV5At(file, &own, progress, basePath)) return 0;
        FitOlderViewRect();
        QemSetCode(code, 0);
        return 1;
    }
    TakeSharedHead(*this, head);
    NoGDIPlus = head.NoGDIPlus;
    MemFixMode = head.MemFixMode;
    // Descriptors 0 to 6 and 8 mean what they mean in the current form.
    std::array<QemSectionDesc, kDescriptors> d{};
    for (int i = 0; i <= 8; ++i) {
        // Descriptor 7 is not converted. Its place in the array stays zeroed, as do 9 to 15.
        if (i == 7) continue;
        ConvertSectionDesc16(QemSectionDesc16::Load(head.Descriptors + QemSectionDesc16::kSize * i),
                             d[size_t(i)]);
    }
    bool held = false;
    if (!ReadSections(file, code, progress, basePath, start, d.data(), false, held)) return 0;
    // Applied after the sections, so that the head's parameter and frame have the last word over
    // anything that reading the sections has set.
    ImageParam = head.ImageParam;
    CoordInfoRecord frame;
    frame.Load(head.Frame);
    SetCoordRecord(frame);
    if (Type == kScaleBar || Type == kCompass) DetachObject(Type);
    QemBase::SetModified(false);
    StoredVersion = 600;
    // A picture needs a path to load from, a held object, or a type that is drawn without one. The
    // 0 comes after the head has been taken, so a caller cannot count on the picture's earlier
    // values.
    if (QemBase::GetPathName().isEmpty() && !held && Type != kScaleBar && Type != kCompass) return 0;
    QemSetCode(code, 0);
    return 1;
}

int QemPicture::ReadV5At(CFile* file, int* code, ZuProgress* progress, const QString& basePath)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    OldPictureHead head;
    if (!ReadHead(file, kHeadV5, head)) {
        file->Seek(int64_t(start), CFile::begin);
        // Version 4 gets no base path, since it stores its object directly behind the head and
        // holds no linked path.
        return ReadV4(file, code, progress);
    }
    TakeSharedHead(*this, head);
    ImageParam = head.ImageParam;

    const QString title = EntryText(file, start, head, 0);
    if (!title.isEmpty()) QemBase::SetTitle(&title);
    // Entry 1 is the path of a linked picture. An internet address is passed on as it stands;
    // other paths are located from the base path when there is one. A link that cannot be loaded
    // fails the whole read.
    if (head.Entries[2] > 0) {
        QString path = EntryText(file, start, head, 1);
        if (!basePath.isEmpty() && !IsInternetAddress(path)) path = ZuPath::LocateFile(path, basePath);
        if (path.isEmpty() || !Load(path, code, progress)) return 0;
        if (Type == kPalette && object_) {
            uint8_t old[kPaletteWindow520Size];
            uint8_t block[PaletteWindow::kSize];
            PaletteWindow window;
            // Entry 3 depends on the type: a palette window for kPalette, a table style for kDb.
            // For the palette just the offset is used and the length is fixed. A block that cannot
            // be read or converted leaves the loaded palette's window alone.
            if (ReadAt(file, start, head.Entries[7], old, kPaletteWindow520Size)) {
                ConvertPaletteWindow520(old, block);
                if (PaletteWindowFromBytes(block, PaletteWindow::kSize, window))
                    static_cast<RenderParams*>(object_.get())->SetPaletteWindow(window);
            }
        }
    }
    if (head.Entries[4] > 0 && IsObjectType(Type)) {
        // Entry 2 is the held object. Its byte count is tested for being positive but not passed
        // on; the object's reader starts at the offset and finds its own end.
        const int64_t offset = head.Entries[5];
        const uint64_t length = file->GetLength();
        if (offset < 0 || start + uint64_t(offset) >= length ||
            file->Seek(int64_t(start + uint64_t(offset)), CFile::begin) == CFile::kSeekFailed)
            return 0;
        std::unique_ptr<QemBase> object;
        int ok = 0;
        switch (Type) {
            case kImage:
                object = QemClassRegistry::Create(QStringLiteral("QemImage"));
                // If the image class cannot be created the cast gives null, ok stays 0, and the
                // read ends at the common test below the switch.
                if (auto* image = dynamic_cast<QemSideImage*>(object.get()))
                    ok = image->ReadBinaryOld(file, code, progress);
                break;
            case kMetafile: {
                auto metafile = std::make_unique<QemMetafile>();
                ok = metafile->ReadBinaryOld(file);
                object = std::move(metafile);
                break;
            }
            // Drawing parameters, projects and tables take their older
            // forms through their own readers, which hand a head they do
            // not know on to the older form.
            case kPalette:
                object = std::make_unique<RenderParams>();
                ok = object->ReadBinary(file, code, progress);
                break;
            case kProject:
                object = std::make_unique<QemMgr>(1);
                ok = object->ReadBinary(file, code, progress);
                break;
            default: {
                auto db = std::make_unique<QemDb>();
                db->SetProject(GetProjectObject());
                ok = db->ReadBinary(file, code, progress, QemDb::kMaskAll);
                object = std::move(db);
                break;
            }
        }
        if (!ok || !object) return 0;
        // The object is handed over only once it has been read whole; on failure the unique_ptr
        // frees it.
        AdoptRead(std::move(object));
    }
    // The size must be 168 both in the entry and in the block's own first field. Otherwise the
    // table is still read and the picture keeps the style it has.
    if (Type == kDb && head.Entries[6] == kTableStyleV5.size) {
        uint8_t bytes[168];
        OldTableStyle style;
        if (ReadAt(file, start, head.Entries[7], bytes, kTableStyleV5.size) &&
            QemBytes::GetI32(bytes) == kTableStyleV5.size) {
            QemRead(kTableStyleV5, bytes, style);
            LogFontAToW(&style.Font, &Font);
            TextColor = style.TextColor;
            FrameColor = style.FrameColor;
            FrameWidth = style.FrameWidth;
            LineColor = style.LineColor;
            LineWidth = style.LineWidth;
            FillColor = style.FillColor;
            SizeFix = style.SizeFix;
            Frame = style.Frame;
            Line = style.Line;
            Fill = style.Fill;
            FieldName = style.FieldName;
            SelectedRec = style.SelectedRec;
        }
    }
    TakeOldFrame(*this, head.OldFrame);
    QemBase::SetModified(false);
    StoredVersion = 500;
    // Unlike version 6, a path alone is not enough here, because a linked picture has already been
    // loaded by now.
    return object_ || Type == kScaleBar || Type == kCompass ? 1 : 0;
}

int QemPicture::ReadV4(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    OldPictureHead head;
    // There is no seek back on failure, as this is the last form tried. On success the position is
    // right behind the head, where the object begins, so nothing may move it before the switch.
    if (!ReadHead(file, kHeadV4, head)) {
        QemSetCode(code, kCodeOtherForm);
        return 0;
    }
    Level = head.Level;
    Status = head.Status;
    Transparent = head.Transparent;
    ImageColor = head.ImageColor;
    TpColor = head.TpColor;
    BitMask.Init(uint8_t(head.BitMask));
    SuspendRotation = head.SuspendRotation;
    // The held object follows the head at once; its frame and title are
    // the picture's.
    switch (head.Type) {
        // head.Type is not copied to Type in this reader; the setters and DetachObject are given
        // the object or the type instead.
        case kImage: {
            std::unique_ptr<QemBase> image = QemClassRegistry::Create(QStringLiteral("QemImage"));
            // A second view of the same object, which image goes on owning until release() passes
            // it to SetImage.
            auto* side = dynamic_cast<QemSideImage*>(image.get());
            if (!side || !side->ReadBinaryV4(file, code, progress)) return 0;
            image->SetModified(false);
            SetImage(image.release(), kContent);
            break;
        }
        case kMetafile: {
            auto metafile = std::make_unique<QemMetafile>();
            if (!metafile->ReadBinaryOld(file)) return 0;
            metafile->SetModified(false);
            SetMetafile(metafile.release(), kContent);
            break;
        }
        case kPalette: {
            auto params = std::make_unique<RenderParams>();
            if (!params->ReadBinary(file, code, progress)) return 0;
            params->SetModified(false);
            SetPalette(params.release(), kContent);
            break;
        }
        case kScaleBar:
        case kCompass: {
            std::vector<uint8_t> bytes(size_t(kDrawnBlockV4.size), 0);
            if (ReadFileBytes(file, bytes.data(), kDrawnBlockV4.size) != kDrawnBlockV4.size) {
                // A block cut short is reported as unreadable, not as another form, since the head
                // has already been recognised.
                QemSetCode(code, kQemIoCannotRead);
                return 0;
            }
            auto block = std::make_unique<OldDrawnBlock>();
            QemRead(kDrawnBlockV4, bytes.data(), *block);
            // A title may fill all 512 bytes without a terminator. The last byte is given up for
            // one, which leaves at most 511 characters' worth of bytes.
            block->Title[sizeof block->Title - 1] = 0;
            DetachObject(head.Type);
            TakeOldFrame(*this, block->OldFrame);
            const QString title = ZuStr::AnsiToCString(block->Title);
            QemBase::SetTitle(&title);
            break;
        }
        default:
            QemSetCode(code, kCodeOtherForm);
            return 0;
    }
    // Comes last because the picture was only filled from the file, and setting the frame, title
    // or object should not leave it marked as changed.
    QemBase::SetModified(false);
    StoredVersion = 400;
    return 1;
}
