// The layer forms of earlier engines, read only: version 6 (the older
// common header and 16-byte descriptors), version 5 and version 4 (behind
// the 496-byte identification record, texts in code page 932). All three
// keep positions as int32 triples on the frame's grid, converted to data
// coordinates once the frame is known. Every count, size and offset is
// checked against the file before anything is allocated or read; a list
// that would run past the list area makes the file malformed.

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_db_form.h"
#include "engine/layer/layer_disp_record.h"
#include "engine/layer/layer_file_records.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/spline_fit.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_sys.h"
#include "util/gfx/zu_compress.h"

using QemBytes::GetI32;

// ---- The stored records ----

namespace {

// The structs from here to OldUnionId are plain memory images with zero defaults; the byte
// positions live in the field tables below. A field that a version's table does not map therefore
// keeps its zero after QemRead, and the converters rely on that.
struct OldNode {
    uint8_t Status = 0;
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t P[3] = {};
    // Number of 4-byte indices this node owns in the list area. It counts for live nodes;
    // ReadElements sets it to zero for the others and takes no bytes for them.
    int32_t Count = 0;
};
// One struct serves the 64-byte and the 52-byte arc records. Count is the number of points in the
// list area, 12 bytes each, so an arc with Count 5 takes 60 bytes there.
struct OldArc {
    uint8_t Status = 0;
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t N1 = 0, N2 = 0, RA = 0, LA = 0;
    int32_t Count = 0;
    int32_t Extent[4] = {};  // min x, min y, max x, max y
    // Counts as present when the third value is above zero. The 52-byte layout leaves it at zero,
    // so such arcs keep the blank label point of a new record.
    int32_t CP[3] = {};
};
// A polygon owns two lists that lie one after the other in the list area: BoundaryCount indices
// first, then ChildCount indices. Record 0 is the root and has children but no boundary.
struct OldPol {
    uint8_t Status = 0;
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t PAR = 0;
    int32_t BoundaryCount = 0;
    int32_t ChildCount = 0;
    int32_t Extent[4] = {};
    int32_t CP[3] = {};
};
struct OldPnt {
    uint8_t Status = 0;
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t P[3] = {};
};
// Unlike the other elements this record mixes grid integers (P) with doubles (R and W). P goes
// through the frame's conversion, R and W are copied as they are.
struct OldNrmPnt {
    uint8_t Status = 0;
    uint8_t CoordType = 0;
    uint32_t Flag = 0;
    uint32_t TM = 0;
    int32_t P[3] = {};
    double R[3] = {};
    double W = 0;
};
// Count is the number of 8-byte OldUnionId entries in the list area. The union's kind is not
// stored here; it is taken from the first member.
struct OldUnion {
    uint8_t Status = 0;
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t Pilot = 0;
    int32_t Count = 0;
};
// One union member in the list area.
struct OldUnionId {
    uint8_t Kind = 0;
    int32_t Index = 0;
};

// The three fields that nodes, arcs, polygons, points and unions share at the same places. Control
// points list theirs separately because CoordType sits at byte 1, next to the status.
#define OLD_HEAD(T) QemF<&T::Status>("Status", 0), QemF<&T::Flag>("Flag", 4), QemF<&T::TM>("TM", 8)

constexpr QemField kOldNodeFields[] = {OLD_HEAD(OldNode), QemF<&OldNode::P>("P", 12),
                                       QemF<&OldNode::Count>("Count", 24)};
// The part common to both arc layouts. Extent starts at 36 and takes 16 bytes, so it ends at 52,
// exactly where the short record stops and where the long one puts CP (52 + 12 = 64). Bytes 32 to
// 35 are not mapped.
#define OLD_ARC                                                                                              \
    OLD_HEAD(OldArc), QemF<&OldArc::N1>("N1", 12), QemF<&OldArc::N2>("N2", 16), QemF<&OldArc::RA>("RA", 20), \
        QemF<&OldArc::LA>("LA", 24), QemF<&OldArc::Count>("Count", 28), QemF<&OldArc::Extent>("Extent", 36)
constexpr QemField kOldArc5Fields[] = {OLD_ARC};
constexpr QemField kOldArc6Fields[] = {OLD_ARC, QemF<&OldArc::CP>("CP", 52)};
// The part common to both polygon layouts. Extent runs from 32 to 47, so the short record ends at
// 48 and the long one adds CP there (48 + 12 = 60).
#define OLD_POL                                                                                         \
    OLD_HEAD(OldPol), QemF<&OldPol::PAR>("PAR", 12), QemF<&OldPol::BoundaryCount>("BoundaryCount", 16), \
        QemF<&OldPol::ChildCount>("ChildCount", 20), QemF<&OldPol::Extent>("Extent", 32)
constexpr QemField kOldPol4Fields[] = {OLD_POL};
constexpr QemField kOldPol5Fields[] = {OLD_POL, QemF<&OldPol::CP>("CP", 48)};
#undef OLD_ARC
#undef OLD_POL
constexpr QemField kOldPntFields[] = {OLD_HEAD(OldPnt), QemF<&OldPnt::P>("P", 12)};
constexpr QemField kOldNrmPntFields[] = {
    QemF<&OldNrmPnt::Status>("Status", 0), QemF<&OldNrmPnt::CoordType>("CoordType", 1),
    QemF<&OldNrmPnt::Flag>("Flag", 4),     QemF<&OldNrmPnt::TM>("TM", 8),
    QemF<&OldNrmPnt::P>("P", 12),          QemF<&OldNrmPnt::R>("R", 24),
    QemF<&OldNrmPnt::W>("W", 48),
};
// Pilot and Count lie far apart, at 12 and 44; the bytes between them are not mapped. The stride
// of 68 in the layout has to stay as it is, since the records are stepped through by size.
constexpr QemField kOldUnionFields[] = {OLD_HEAD(OldUnion), QemF<&OldUnion::Pilot>("Pilot", 12),
                                        QemF<&OldUnion::Count>("Count", 44)};
constexpr QemField kOldUnionIdFields[] = {QemF<&OldUnionId::Kind>("Kind", 0),
                                          QemF<&OldUnionId::Index>("Index", 4)};

#undef OLD_HEAD

// The size in each layout is the stride of the stored table, not the size of the C++ struct. It
// decides how many bytes a table needs and where record i begins, so it must match the file even
// where trailing bytes are not mapped.
constexpr QemLayout<OldNode> kOldNode{"OldNode", 32, kOldNodeFields};
// Version 6 arcs carry the label point; versions 5 and 4 end before it.
constexpr QemLayout<OldArc> kOldArc6{"OldArc6", 64, kOldArc6Fields};
constexpr QemLayout<OldArc> kOldArc5{"OldArc5", 52, kOldArc5Fields};
// Versions 6 and 5 polygons carry the label point; version 4 ends before it.
constexpr QemLayout<OldPol> kOldPol5{"OldPol5", 60, kOldPol5Fields};
constexpr QemLayout<OldPol> kOldPol4{"OldPol4", 48, kOldPol4Fields};
constexpr QemLayout<OldPnt> kOldPnt{"OldPnt", 24, kOldPntFields};
constexpr QemLayout<OldNrmPnt> kOldNrmPnt{"OldNrmPnt", 64, kOldNrmPntFields};
constexpr QemLayout<OldUnion> kOldUnion{"OldUnion", 68, kOldUnionFields};
constexpr QemLayout<OldUnionId> kOldUnionId{"OldUnionId", 8, kOldUnionIdFields};

// ---- The blocks ----

// Version 6 header (3088 bytes) and main block (1996 bytes).
struct Header6 {
    int32_t Size = 0;
    int32_t AccessFlags = 0;
    int32_t SortKey = 0;
};
// Sparse on purpose: the title, path, memo and other sections are reached through the descriptors
// at kHeader6DescAt, not through fields of this table.
constexpr QemField kHeader6Fields[] = {QemF<&Header6::Size>("Size", 0),
                                       QemF<&Header6::AccessFlags>("AccessFlags", 12),
                                       QemF<&Header6::SortKey>("SortKey", 16)};
constexpr QemLayout<Header6> kHeader6{"LayerFileHeader6", 3088, kHeader6Fields};
constexpr int kHeader6DescAt = 1040;

// Settings, frame and element tables of a version 6 layer. ListOffset counts from the start of the
// layer in the file, and QDisp packs two switches into its two lowest bits.
struct Main6 {
    int32_t Size = 0;
    uint8_t PolType = 0, PolCPosType = 0;
    int32_t PolFillLevel = 0;
    uint8_t NoTextAlign = 0, TextInScreen = 0, NoAttrInq = 0, QDisp = 0;
    int32_t ListOffset = 0, ListSize = 0;
};
constexpr QemField kMain6Fields[] = {
    QemF<&Main6::Size>("Size", 0),
    QemF<&Main6::PolType>("PolType", 696),
    QemF<&Main6::PolCPosType>("PolCPosType", 697),
    QemF<&Main6::PolFillLevel>("PolFillLevel", 700),
    QemF<&Main6::NoTextAlign>("NoTextAlign", 704),
    QemF<&Main6::TextInScreen>("TextInScreen", 705),
    QemF<&Main6::NoAttrInq>("NoAttrInq", 706),
    QemF<&Main6::QDisp>("QDisp", 707),
    QemF<&Main6::ListOffset>("ListOffset", 708),
    QemF<&Main6::ListSize>("ListSize", 712),
};
constexpr QemLayout<Main6> kMain6{"LayerMainBlock6", 1996, kMain6Fields};
// The frame record takes bytes 4 to 695, the 692 bytes that the version 5 and 4 readers have to
// build by conversion. Six section descriptors follow from 716, in the order nodes, arcs,
// polygons, points, control points, unions.
constexpr int kMain6FrameAt = 4, kMain6DescAt = 716;

// The element tables of versions 5 and 4: {count N, offset, size}.
struct OldTableEntry {
    // Count is the highest index, not the number of records: the table also holds record 0. With
    // 52-byte arcs and Count 10, Size must be 11 * 52 = 572. Size is compared for the arc table
    // alone, because its record length tells the arc forms apart.
    int32_t Count = 0, Offset = 0, Size = 0;
};
constexpr QemField kOldTableEntryFields[] = {QemF<&OldTableEntry::Count>("Count", 0),
                                             QemF<&OldTableEntry::Offset>("Offset", 4),
                                             QemF<&OldTableEntry::Size>("Size", 8)};
constexpr QemLayout<OldTableEntry> kOldTableEntry{"OldTableEntry", 12, kOldTableEntryFields};

// Version 5 header (2064 bytes, {size, offset} pairs at 1040) and main
// block (1916 bytes).
constexpr int32_t kHeader5Size = 2064;
// Entry k is at 1040 + 8 * k, size first and offset second. The offsets count from the start of
// the identification record, not from this header.
constexpr int kHeader5PairsAt = 1040;
// The frame is stored here as a 420-byte record at 4, and the height range CoordZ follows it
// directly at 424. ReadV5 needs both to build the frame form that later engines use.
struct Main5 {
    int32_t Size = 0;
    double CoordZ[2] = {};
    int32_t ListOffset = 0, ListSize = 0;
    // Zero means the list area is stored plain. Otherwise it is the number of bytes in the file,
    // while ListSize stays the size given for the unpacked area.
    int32_t PackedSize = 0;
    uint8_t PolType = 0, PolCPosType = 0;
    int32_t PolFillLevel = 0;
    // Chooses what the table offsets and ListOffset count from: nonzero means the identification
    // record, zero means the start of the file.
    int32_t FromId = 0;
    int32_t NoTextAlign = 0, TextInScreen = 0, NoAttrInq = 0;
};
constexpr QemField kMain5Fields[] = {
    QemF<&Main5::Size>("Size", 0),
    QemF<&Main5::CoordZ>("CoordZ", 424),
    QemF<&Main5::ListOffset>("ListOffset", 680),
    QemF<&Main5::ListSize>("ListSize", 684),
    QemF<&Main5::PackedSize>("PackedSize", 880),
    QemF<&Main5::PolType>("PolType", 884),
    QemF<&Main5::PolCPosType>("PolCPosType", 885),
    QemF<&Main5::PolFillLevel>("PolFillLevel", 888),
    QemF<&Main5::FromId>("FromId", 892),
    QemF<&Main5::NoTextAlign>("NoTextAlign", 896),
    QemF<&Main5::TextInScreen>("TextInScreen", 900),
    QemF<&Main5::NoAttrInq>("NoAttrInq", 904),
};
constexpr QemLayout<Main5> kMain5{"LayerMainBlock5", 1916, kMain5Fields};
constexpr int kMain5FrameAt = 4, kMain5TablesAt = 688;

// Version 4 header (1544 bytes, {size, position} pairs at 520) and main
// block (1648 bytes).
constexpr int32_t kHeader4Size = 1544;
// Entry k is at 520 + 8 * k, size first and position second. These positions count from the start
// of the file. The value at kHeader4EndAt is where reading goes on after this layer.
constexpr int kHeader4PairsAt = 520, kHeader4EndAt = 16;
struct Main4 {
    int32_t Size = 0;
    int32_t ListOffset = 0, ListSize = 0;
    int32_t PackedSize = 0;
    int32_t PolType = 0, PolFillLevel = 0;
    // The heights in CoordZ count when this is exactly 1; otherwise ReadV4 uses the range 0 to 1.
    int32_t HasCoordZ = 0;
    double CoordZ[2] = {};
};
constexpr QemField kMain4Fields[] = {
    QemF<&Main4::Size>("Size", 0),
    QemF<&Main4::ListOffset>("ListOffset", 424),
    QemF<&Main4::ListSize>("ListSize", 428),
    QemF<&Main4::PackedSize>("PackedSize", 624),
    QemF<&Main4::PolType>("PolType", 628),
    QemF<&Main4::PolFillLevel>("PolFillLevel", 632),
    QemF<&Main4::HasCoordZ>("HasCoordZ", 636),
    QemF<&Main4::CoordZ>("CoordZ", 640),
};
constexpr QemLayout<Main4> kMain4{"LayerMainBlock4", 1648, kMain4Fields};
constexpr int kMain4FrameAt = 4, kMain4TablesAt = 432;

// Database blocks: version 6 (1300: keep flags at 4, descriptors at 20),
// version 5 (1108) and version 4 (1092: offsets at 4, keep flags at 68,
// the writer's build at 84).
struct OldDbBlock {
    // One struct for three layouts. Version 6 leaves At at zero because it finds its databases
    // through descriptors, and Build is filled by version 4 alone. The arrays have sixteen places,
    // of which the readers use the first five.
    int32_t Size = 0;
    int32_t At[16] = {};
    uint8_t Keep[16] = {};
    int32_t Build = 0;
};
constexpr QemField kDbBlock6Fields[] = {QemF<&OldDbBlock::Size>("Size", 0),
                                        QemF<&OldDbBlock::Keep>("Keep", 4)};
constexpr QemField kDbBlock5Fields[] = {QemF<&OldDbBlock::Size>("Size", 0), QemF<&OldDbBlock::At>("At", 4),
                                        QemF<&OldDbBlock::Keep>("Keep", 68)};
// The sixteen offsets run from 4 to 67, the sixteen keep flags from 68 to 83, and Build follows at
// 84.
constexpr QemField kDbBlock4Fields[] = {QemF<&OldDbBlock::Size>("Size", 0), QemF<&OldDbBlock::At>("At", 4),
                                        QemF<&OldDbBlock::Keep>("Keep", 68),
                                        QemF<&OldDbBlock::Build>("Build", 84)};
constexpr QemLayout<OldDbBlock> kDbBlock6{"LayerDbBlock6", 1300, kDbBlock6Fields};
constexpr QemLayout<OldDbBlock> kDbBlock5{"LayerDbBlock5", 1108, kDbBlock5Fields};
constexpr QemLayout<OldDbBlock> kDbBlock4{"LayerDbBlock4", 1092, kDbBlock4Fields};
constexpr int kDbBlock6DescAt = 20;

// The head of the display records of versions 5 (80) and 4 (84).
struct OldDispHead {
    // At is mapped for version 4, where it gives the file position of the records. In version 5
    // the records follow the 80-byte head directly and At stays zero.
    int32_t Size = 0, RecordSize = 0, At = 0;
};
constexpr QemField kDispHead5Fields[] = {QemF<&OldDispHead::Size>("Size", 0),
                                         QemF<&OldDispHead::RecordSize>("RecordSize", 4)};
constexpr QemField kDispHead4Fields[] = {QemF<&OldDispHead::Size>("Size", 0),
                                         QemF<&OldDispHead::RecordSize>("RecordSize", 4),
                                         QemF<&OldDispHead::At>("At", 16)};
constexpr QemLayout<OldDispHead> kDispHead5{"LayerDispBlock5", 80, kDispHead5Fields};
constexpr QemLayout<OldDispHead> kDispHead4{"LayerDispBlock4", 84, kDispHead4Fields};
// The stored area has twelve records and must lie whole in the file, although ReadOldDisps
// converts the first ten.
constexpr int kOldDispRecords = 12, kOldDispBytes = kOldDispRecords * kOldLayerDispRecordSize;

// The background-image record of versions 5 and 4 (748 bytes).
struct OldBkImage {
    // Path fills bytes 12 to 271 and may use all 260 of them without a closing zero. ImageAt is a
    // position and not a length; FromId says, for version 5, whether it counts from the
    // identification record.
    int32_t Size = 0;
    uint8_t Disp = 0, Level = 0, UseColorTP = 0, Preview = 0;
    uint8_t Path[260] = {};
    uint32_t Color = 0, ColorTP = 0;
    int32_t Embedded = 0, ImageAt = 0, Alpha = 0;
    int32_t FromId = 0;
};
constexpr QemField kOldBkImageFields[] = {
    QemF<&OldBkImage::Size>("Size", 0),           QemF<&OldBkImage::Disp>("Disp", 4),
    QemF<&OldBkImage::Level>("Level", 5),         QemF<&OldBkImage::UseColorTP>("UseColorTP", 6),
    QemF<&OldBkImage::Preview>("Preview", 7),     QemF<&OldBkImage::Path>("ImagePath", 12),
    QemF<&OldBkImage::Color>("Color", 272),       QemF<&OldBkImage::ColorTP>("ColorTP", 276),
    QemF<&OldBkImage::Embedded>("Embedded", 280), QemF<&OldBkImage::ImageAt>("ImageAt", 284),
    QemF<&OldBkImage::Alpha>("Alpha", 288),       QemF<&OldBkImage::FromId>("FromId", 684),
};
constexpr QemLayout<OldBkImage> kOldBkImage{"LayerImageBlockOld", 748, kOldBkImageFields};

// Render titles of versions 5 and 4 (2088 bytes: eight 256-byte texts).
constexpr int32_t kOldTitlesSize = 2088;
// Version 6 image (144) and titles (176) blocks: descriptors at 16.
constexpr int32_t kImage6Size = 144, kTitles6Size = 176;

constexpr int64_t kFourGiB = int64_t{1} << 32;

// Folds both ways a seek can fail, an exception and a different resulting position, into false, so
// that callers can choose their own error code or skip an optional section.
bool SeekTo(CFile* file, uint64_t position)
{
    try {
        return file->Seek(static_cast<int64_t>(position), CFile::begin) == position;
    } catch (const CFileException&) {
        return false;
    }
}

// A length that cannot be read becomes 0. The range checks built on it then refuse any read of at
// least one byte instead of going on with an unknown length.
uint64_t FileLength(CFile* file)
{
    try {
        return file->GetLength();
    } catch (const CFileException&) {
        return 0;
    }
}

// `size` bytes at `at`, only when the file holds them.
bool ReadAt(CFile* file, uint64_t at, void* out, int64_t size)
{
    // The sum is unsigned 64-bit. The readers turn a negative offset into 2^63 - 1, and adding a
    // 32-bit size to that does not wrap, so such an entry fails here like any position past the
    // end.
    if (size < 0 || at + static_cast<uint64_t>(size) > FileLength(file)) return false;
    return SeekTo(file, at) && ReadFileBytes(file, out, size) == size;
}

// A text of the older forms: `size` bytes of code page 932 at `at`, ending
// at the first zero byte; room is what the field holds (a longer section
// is cut there). Empty when the file does not hold the bytes.
QString ReadAnsi(CFile* file, uint64_t at, int64_t size, int64_t room)
{
    if (size <= 0) return {};
    // A section longer than the field is read in part, not refused. For a 300-byte title with room
    // 256, just the first 256 bytes are read and need to be in the file.
    size = std::min(size, room);
    // The bytes must be in the file before room is made for them.
    if (at + static_cast<uint64_t>(size) > FileLength(file)) return {};
    // The extra byte stays zero, so the text ends even when the section has no zero byte of its
    // own.
    std::vector<char> bytes(static_cast<size_t>(size) + 1, 0);
    if (!ReadAt(file, at, bytes.data(), size)) return {};
    return ZuStr::AnsiToCString(bytes.data());
}

// Copies the whole field and adds a zero, because a text that fills its field has no terminator
// and the conversion would run on into the next field.
QString AnsiField(const uint8_t* field, int room)
{
    std::vector<char> bytes(reinterpret_cast<const char*>(field),
                            reinterpret_cast<const char*>(field) + room);
    bytes.push_back(0);
    return ZuStr::AnsiToCString(bytes.data());
}

// Older files whose databases kept the default title under their own name.
bool HadDefaultDbTitle(const QString& title)
{
    // Both interface languages' words: the same file gives the same flags
    // whatever language this program runs in.
    static const QString kWords[] = {QStringLiteral("属性データベース"), QStringLiteral("レイヤー"),
                                     QStringLiteral("DB"), QStringLiteral("Layer")};
    // The title must be longer than the word: \"DB1\" counts as a default title, \"DB\" alone does
    // not. Only the beginning is compared, so any text may follow.
    for (const QString& word : kWords)
        if (title.size() > word.size() && title.startsWith(word)) return true;
    return false;
}

}  // namespace

// The builds before this one did not mark databases that keep their title.
constexpr int32_t kFirstBuildWithKeepFlags = 4512;

// Copies the settings of one 748-byte record without checking its Size, so the caller must do that
// first, as ReadOldImage does. ImageAt and FromId are not passed on; a caller that wants the
// embedded picture reads them from the record itself.
void ConvertOldBkImage(LayerBkImage& target, const uint8_t* record)
{
    OldBkImage old;
    QemRead(kOldBkImage, record, old);
    target.ImagePath = AnsiField(old.Path, sizeof old.Path);
    target.Disp = old.Disp;
    target.Level = old.Level;
    target.UseColorTP = old.UseColorTP;
    target.Preview = old.Preview;
    target.Color = old.Color;
    target.ColorTP = old.ColorTP;
    target.Embedded = old.Embedded;
    target.Alpha = old.Alpha;
}

// ---- The readers ----

// What the element reader needs of each version's blocks.
struct LayerOlderForms {
    // The table holds records 0 to count, and at is an absolute file position. The readers have
    // already added whatever base their version uses, so ReadElements needs no knowledge of it.
    struct Table {
        int32_t count = 0;
        uint64_t at = 0;
    };
    // Filled by each version's reader before ReadElements. The defaults describe version 6 except
    // for bulkOnly, which ReadV6 clears; versions 5 and 4 replace the arc and polygon layouts.
    struct Elements {
        Table tables[6];  // nodes, arcs, polygons, points, control points, unions
        uint64_t listAt = 0;
        // The size given for the unpacked lists. The number of bytes in the file is packedSize
        // when that is above zero.
        int64_t listSize = 0;
        int64_t packedSize = 0;  // 0: stored plain
        bool bulkOnly = true;    // versions 5 and 4 never read lists one by one
        const QemLayout<OldArc>* arc = &kOldArc6;
        const QemLayout<OldPol>* pol = &kOldPol5;
    };

    // The common frame of the three readers, which lets their bodies throw. The code is cleared
    // first and written again only when the body returns 0. A null file gives 0 with code 0. What
    // was already read into the layer is not undone here.
    static int Guard(QemLayer& layer, CFile* file, int* code,
                     int (*body)(QemLayer&, CFile*, int&, ZuProgress*, int), ZuProgress* progress, int flags)
    {
        if (code) *code = 0;
        if (!file) return 0;
        int failure = 0;
        int result = 0;
        try {
            result = body(layer, file, failure, progress, flags);
        } catch (const CFileException&) {
            failure = kQemIoReadError;
        } catch (const std::bad_alloc&) {
            // Lack of memory gives result 0 with code 0, so a caller cannot take it for a damaged
            // or unreadable file.
            failure = 0;
        }
        if (!result && code) *code = failure;
        return result;
    }

    // In the readers the bits of flags choose the parts: 0x1 elements, 0x2 databases, 0x4
    // background image, 0x8 arc extensions, 0x10 blobs and string map. Not every version tests
    // every bit.
    static int ReadV6(QemLayer& layer, CFile* file, int& code, ZuProgress* progress, int flags);
    static int ReadV5(QemLayer& layer, CFile* file, int& code, ZuProgress* progress, int flags);
    static int ReadV4(QemLayer& layer, CFile* file, int& code, ZuProgress* progress, int flags);
    static bool ReadElements(QemLayer& layer, CFile* file, int& code, ZuProgress* progress,
                             const Elements& e);
    static bool ReadOldDisps(QemLayer& layer, CFile* file, uint64_t at);
    static void ReadOldImage(QemLayer& layer, CFile* file, uint64_t at, uint64_t base, bool fromIdAllowed);
    static void ReadOldTitles(QemLayer& layer, CFile* file, uint64_t at);
    static void Finish(QemLayer& layer, int version, int flags, ZuProgress* progress, bool endProgress);
};

// Fills the element stores from the six tables and the shared list area. The list area has no
// index: lists lie in the order nodes, arcs, polygons, unions, each by ascending record, and a
// cursor walks through them once. The order of the blocks below is therefore part of the format.
// The layer's frame must be set before the call, since grid positions are converted on the way.
bool LayerOlderForms::ReadElements(QemLayer& layer, CFile* file, int& code, ZuProgress* progress,
                                   const Elements& e)
{
    const uint64_t fileLength = FileLength(file);
    int64_t total = 0;
    for (const Table& t : e.tables) {
        // Counts the tables cannot hold make the whole file suspect.
        if (t.count < 0 || t.count > INT32_MAX - 32) {
            code = kQemIoDamaged;
            return false;
        }
        total += t.count;
    }
    LayerFile::ReadSteps step(progress, total, code);
    // Sizes that make no sense are reported as damage; the next check, for an area reaching past
    // the end of the file, reports a read error instead.
    if (e.listSize < 0 || e.listSize >= kFourGiB || e.packedSize < 0) {
        code = kQemIoDamaged;
        return false;
    }
    // The range check needs the bytes that are in the file, which for a packed area is the packed
    // size. With ListSize 4000 and PackedSize 900, 900 bytes must be there.
    const int64_t stored = e.packedSize > 0 ? e.packedSize : e.listSize;
    if (e.listSize > 0 && e.listAt + static_cast<uint64_t>(stored) > fileLength) {
        code = kQemIoReadError;
        return false;
    }

    // The list area, once, into the bulk block.
    uint8_t* area = nullptr;
    int64_t areaSize = 0;
    if (e.listSize > 0) {
        // The extra 1024 bytes also enter the limit handed to the unpacker, so an area that
        // unpacks to slightly more than listSize still fits.
        const int64_t capacity = e.listSize + 1024;
        void* block = std::malloc(static_cast<size_t>(capacity));
        // Without the block a version 5 or 4 layer cannot be read, and it fails with no error
        // code, as lack of memory does elsewhere. Version 6 goes on with area null and reads list
        // by list; that works because its lists are never packed.
        if (!block && e.bulkOnly) return false;
        if (block && e.packedSize > 0) {
            std::vector<uint8_t> packed(static_cast<size_t>(e.packedSize));
            if (!ReadAt(file, e.listAt, packed.data(), e.packedSize)) {
                std::free(block);
                code = kQemIoReadError;
                return false;
            }
            // The size that really came out, not listSize, becomes the limit for the lists. A
            // short result is thus noticed at the first list that does not fit.
            areaSize = ZuCompress::UncompressMemory(block, packed.data(), packed.size(),
                                                    static_cast<uint64_t>(capacity));
            if (areaSize <= 0) {
                std::free(block);
                code = kQemIoDamaged;
                return false;
            }
        } else if (block) {
            if (!ReadAt(file, e.listAt, block, e.listSize)) {
                std::free(block);
                code = kQemIoReadError;
                return false;
            }
            areaSize = e.listSize;
        }
        if (block) {
            area = static_cast<uint8_t*>(block);
            // From here on the layer has the block, and none of the later returns frees it. Node
            // and polygon lists will point straight into it, so it has to live as long as they do.
            layer.SetBulkBlock(block, capacity, 0);
        }
    }
    // Without a bulk block (version 6 only) each list is read from the file
    // in its turn.
    const int64_t size = area ? areaSize : e.listSize;
    int64_t cursor = 0;
    // Hands out the next bytes of the list area and moves the cursor. With a bulk block the
    // pointer goes into it; otherwise it goes into own, which the caller must keep alive while
    // using the result. A null return has already set the code.
    auto bytesAt = [&](int64_t bytes, std::vector<uint8_t>& own) -> const uint8_t* {
        // Compared as a difference, since the cursor never passes size and so nothing can
        // overflow. With size 100 and cursor 96, a list of 8 bytes fails because 8 > 4.
        if (bytes > size - cursor) {
            code = kQemIoDamaged;
            return nullptr;
        }
        const uint8_t* p = nullptr;
        if (area) {
            p = area + cursor;
        } else {
            own.resize(static_cast<size_t>(bytes));
            if (!ReadAt(file, e.listAt + static_cast<uint64_t>(cursor), own.data(), bytes)) {
                code = kQemIoReadError;
                return nullptr;
            }
            p = own.data();
        }
        cursor += bytes;
        return p;
    };
    // Gives a node or polygon its index list. A count of zero or less leaves the list null, moves
    // nothing and still succeeds; the callers correct negative counts themselves.
    auto takeIndices = [&](int32_t*& list, int32_t count) {
        list = nullptr;
        if (count <= 0) return true;
        std::vector<uint8_t> own;
        const uint8_t* p = bytesAt(int64_t{count} * 4, own);
        if (!p) return false;
        if (area) {
            // No copy: the list is used where it lies in the block. This depends on alignment,
            // which holds because every list takes a multiple of 4 bytes (4, 8 or 12 per entry)
            // and the block comes from malloc.
            list = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(p));
        } else {
            // Without a block the bytes are in a local buffer that ends with this call, so the
            // list needs memory from the layer.
            list = static_cast<int32_t*>(layer.ReallocList(nullptr, 0, own.size()));
            if (!list) return false;
            std::memcpy(list, p, own.size());
        }
        return true;
    };
    auto toData = [&](const int32_t* g, _FPOINT& out) { layer.CellToData(_LPOINT(g[0], g[1], g[2]), out); };

    // Record i of an element store made blank, with the status, flag and
    // time every element keeps from its old record.
    auto fresh = [](auto& store, int32_t i, const auto& old) -> auto&
    {
        auto& rec = store.rec[static_cast<size_t>(i)];
        // Resets the whole record first, so that fields the old form does not have, and the list
        // pointers, start from their defaults and not from earlier contents of the slot.
        rec = std::remove_reference_t<decltype(rec)>{};
        rec.Status = old.Status;
        rec.Flag = old.Flag;
        rec.TM = old.TM;
        return rec;
    };
    // The extent and the label point of an arc or a polygon.
    auto extentAndLabel = [&](const auto& old, auto& rec) {
        layer.ConvertRectCorners(old.Extent[0], old.Extent[1], old.Extent[2], old.Extent[3], rec.Extent);
        // A third value of zero or less means no label point, and the record keeps its blank one.
        // This also covers the short layouts, which do not fill CP.
        if (old.CP[2] > 0) toData(old.CP, rec.CP);
    };

    // One table: records 0..N, each checked to lie in the file first.
    auto readTable = [&](const Table& table, int recordSize, auto reserve, auto convert) {
        // An empty table is a success without reserving anything, and its offset is not looked at.
        const int32_t n = table.count;
        if (n <= 0) return true;
        // One record more than the count, for record 0. Three nodes need 4 * 32 = 128 bytes.
        const int64_t bytes = (int64_t{n} + 1) * recordSize;
        if (table.at + static_cast<uint64_t>(bytes) > fileLength) {
            code = kQemIoReadError;
            return false;
        }
        // Indices run to n, so at least n + 1 slots are needed; the rest is spare. A refusal ends
        // the reading without setting a code.
        if (!reserve(n + 16)) return false;
        std::vector<uint8_t> records(static_cast<size_t>(bytes));
        if (!ReadAt(file, table.at, records.data(), bytes)) {
            code = kQemIoReadError;
            return false;
        }
        // Record 0 is converted like the others, and the blocks below then correct its counts
        // where its lists are not stored.
        for (int32_t i = 0; i <= n; ++i) convert(i, records.data() + static_cast<size_t>(i) * recordSize);
        return true;
    };

    // Nodes.
    const Table& nodeTable = e.tables[0];
    // This step copies Count from the file but takes no list. The index lists follow in a second
    // pass, once all records of the table are in place.
    if (!readTable(
            nodeTable, kOldNode.size, [&](int32_t n) { return layer.ReserveNodes(n); },
            [&](int32_t i, const uint8_t* r) {
                OldNode old;
                QemRead(kOldNode, r, old);
                LayerNode& node = fresh(layer.nodes_, i, old);
                node.Count = old.Count;
                toData(old.P, node.P);
            }))
        return false;
    if (nodeTable.count > 0) {
        if (!step(nodeTable.count)) return false;
        layer.nodes_.rec[0].Count = 0;
        for (int32_t i = 1; i <= nodeTable.count; ++i) {
            LayerNode& node = layer.nodes_.rec[static_cast<size_t>(i)];
            // A dead node takes no bytes from the list area. Moving the cursor for it would shift
            // every list that comes after.
            if (IsLiveRecord(node) && node.Count >= 1) {
                if (!takeIndices(node.A, node.Count)) return false;
            } else {
                node.Count = 0;
            }
            // Raised record by record, after the list is in place. If a later list fails, used
            // does not cover nodes whose count has no list behind it.
            layer.nodes_.used = i;
        }
    }

    // Arcs: only the points are copied, widened to data coordinates.
    const Table& arcTable = e.tables[1];
    // The layout comes from the caller, so 64-byte and 52-byte arcs share this code; a short
    // record merely leaves the label point blank.
    if (!readTable(
            arcTable, e.arc->size, [&](int32_t n) { return layer.ReserveArcs(n); },
            [&](int32_t i, const uint8_t* r) {
                OldArc old;
                QemRead(*e.arc, r, old);
                LayerArc& arc = fresh(layer.arcs_, i, old);
                arc.N1 = old.N1;
                arc.N2 = old.N2;
                arc.RA = old.RA;
                arc.LA = old.LA;
                arc.Count = old.Count;
                extentAndLabel(old, arc);
            }))
        return false;
    if (arcTable.count > 0) {
        if (!step(arcTable.count)) return false;
        layer.arcs_.rec[0].Count = 0;
        for (int32_t i = 1; i <= arcTable.count; ++i) {
            LayerArc& arc = layer.arcs_.rec[static_cast<size_t>(i)];
            if (IsLiveRecord(arc) && arc.Count > 0) {
                std::vector<uint8_t> own;
                const uint8_t* p = bytesAt(int64_t{arc.Count} * 12, own);
                if (!p) return false;
                // Index lists can stay in the block, but these points change from int32 triples to
                // _FPOINT and so need memory of their own, arc by arc.
                auto* points =
                    static_cast<_FPOINT*>(layer.ReallocList(nullptr, 0, sizeof(_FPOINT) * size_t(arc.Count)));
                if (!points) return false;
                for (int32_t k = 0; k < arc.Count; ++k) {
                    // Each point is three int32 values in 12 bytes: point 2 of an arc starts at
                    // byte 24 of its list.
                    const int32_t g[3] = {GetI32(p + 12 * k), GetI32(p + 12 * k + 4), GetI32(p + 12 * k + 8)};
                    toData(g, points[k]);
                }
                // Set after all points are converted, so the arc never refers to a partly filled
                // list.
                arc.AP = points;
            } else {
                arc.Count = 0;
            }
            layer.arcs_.used = i;
        }
    }

    // Polygons: the root takes its child list only.
    const Table& polTable = e.tables[2];
    if (!readTable(
            polTable, e.pol->size, [&](int32_t n) { return layer.ReservePols(n); },
            [&](int32_t i, const uint8_t* r) {
                OldPol old;
                QemRead(*e.pol, r, old);
                LayerPol& pol = fresh(layer.pols_, i, old);
                pol.PAR = old.PAR;
                pol.BoundaryCount = old.BoundaryCount;
                pol.ChildCount = old.ChildCount;
                extentAndLabel(old, pol);
            }))
        return false;
    if (polTable.count > 0) {
        if (!step(polTable.count)) return false;
        // Starts at 0, unlike nodes and arcs, because the root's child list is stored ahead of the
        // lists of polygon 1.
        for (int32_t i = 0; i <= polTable.count; ++i) {
            LayerPol& pol = layer.pols_.rec[static_cast<size_t>(i)];
            if (i == 0 || IsLiveRecord(pol)) {
                // Cleared before the lists are taken. A stored boundary count in the root would
                // otherwise use up bytes that belong to its child list.
                if (i == 0) pol.BoundaryCount = 0;
                // Boundary before children is the stored order. Exchanging the two calls would
                // still run without an error but mix up both lists.
                if (!takeIndices(pol.PBA, pol.BoundaryCount)) return false;
                if (!takeIndices(pol.PCH, pol.ChildCount)) return false;
                // takeIndices leaves the list null for a negative count; this brings the count
                // into line with it.
                pol.BoundaryCount = std::max(pol.BoundaryCount, 0);
                pol.ChildCount = std::max(pol.ChildCount, 0);
            } else {
                pol.BoundaryCount = 0;
                pol.ChildCount = 0;
            }
            layer.pols_.used = i;
        }
    }

    // Points.
    const Table& pntTable = e.tables[3];
    if (!readTable(
            pntTable, kOldPnt.size, [&](int32_t n) { return layer.ReservePnts(n); },
            [&](int32_t i, const uint8_t* r) {
                OldPnt old;
                QemRead(kOldPnt, r, old);
                LayerPnt& pnt = fresh(layer.pnts_, i, old);
                toData(old.P, pnt.P);
            }))
        return false;
    if (pntTable.count > 0) {
        // Points have no lists, so the table is complete at once and used can be set in one go.
        layer.pnts_.used = pntTable.count;
        if (!step(pntTable.count)) return false;
    }

    // Control points: their reference position and weight stay doubles.
    const Table& nrmTable = e.tables[4];
    if (!readTable(
            nrmTable, kOldNrmPnt.size, [&](int32_t n) { return layer.ReserveNrmPnts(n); },
            [&](int32_t i, const uint8_t* r) {
                OldNrmPnt old;
                QemRead(kOldNrmPnt, r, old);
                // Written out by hand because the fields of this record have other names than
                // those fresh fills in. The blank assignment serves the same purpose as there.
                LayerNrmPnt& cp = layer.nrmPnts_.rec[static_cast<size_t>(i)];
                cp = LayerNrmPnt{};
                cp.status = old.Status;
                cp.kind = old.CoordType;
                cp.flag = old.Flag;
                cp.tm = old.TM;
                toData(old.P, cp.P);
                cp.R = {old.R[0], old.R[1], old.R[2]};
                cp.W = old.W;
            }))
        return false;
    if (nrmTable.count > 0) layer.nrmPnts_.used = nrmTable.count;

    // Unions: appended anew, of the kind of their first member.
    const Table& unionTable = e.tables[5];
    if (unionTable.count > 0) {
        // The records must be in the file before room is made for them.
        if (unionTable.at + (uint64_t(unionTable.count) + 1) * uint64_t(kOldUnion.size) > fileLength) {
            code = kQemIoReadError;
            return false;
        }
        // Unions pass through a temporary array, since their kind is known only after the first
        // member is read from the list area.
        std::vector<OldUnion> unions(static_cast<size_t>(unionTable.count) + 1);
        // The reserve step has nothing to do and reports success, because AddUnion makes room in
        // the layer later.
        if (!readTable(
                unionTable, kOldUnion.size, [](int32_t) { return 1; },
                [&](int32_t i, const uint8_t* r) { QemRead(kOldUnion, r, unions[static_cast<size_t>(i)]); }))
            return false;
        if (!step(unionTable.count)) return false;
        std::vector<int32_t> members;
        for (int32_t i = 1; i <= unionTable.count; ++i) {
            const OldUnion& old = unions[static_cast<size_t>(i)];
            // A union that is skipped here has no members in the list area, so the cursor stays.
            // The ones that are kept may get new indices, as they are appended without gaps.
            if (old.Status != 1 || old.Count <= 0) continue;
            std::vector<uint8_t> own;
            // Takes all members at once, including those left out below, so the cursor ends at the
            // next union whatever their kinds are.
            const uint8_t* p = bytesAt(int64_t{old.Count} * kOldUnionId.size, own);
            if (!p) return false;
            OldUnionId first;
            QemRead(kOldUnionId, p, first);
            // Members of another kind than the first would become references
            // to elements of the wrong kind: they are left out.
            members.clear();
            for (int32_t k = 0; k < old.Count; ++k) {
                OldUnionId id;
                QemRead(kOldUnionId, p + static_cast<size_t>(k) * kOldUnionId.size, id);
                // For stored kinds 2, 2, 1, 2 the third member is dropped and the union is made
                // with three.
                if (id.Kind == first.Kind) members.push_back(id.Index);
            }
            const int32_t index =
                layer.AddUnion(first.Kind, 1, static_cast<int32_t>(members.size()), members.data());
            // A union that could not be added is passed over, and the reading goes on. Pilot and
            // TM are set afterwards because AddUnion is not given them.
            if (LayerUnion* u = index > 0 ? layer.GetUnion(first.Kind, index, 1) : nullptr) {
                u->Pilot = old.Pilot;
                u->TM = old.TM;
            }
        }
    }
    return true;
}

// Reads the whole twelve-record area in one piece, then converts records 0 to 9 into the ten
// display settings. If the area is not complete in the file, the settings stay untouched.
bool LayerOlderForms::ReadOldDisps(QemLayer& layer, CFile* file, uint64_t at)
{
    std::vector<uint8_t> records(kOldDispBytes);
    if (!ReadAt(file, at, records.data(), kOldDispBytes)) return false;
    for (int i = 0; i < 10; ++i)
        ConvertOldLayerDisp(layer.disps_[static_cast<size_t>(i)],
                            records.data() + static_cast<size_t>(i) * kOldLayerDispRecordSize);
    return true;
}

// Reads the settings record and then lets the layer load the picture. A record that cannot be read
// or has another size leaves the layer's image as it was, without an error.
void LayerOlderForms::ReadOldImage(QemLayer& layer, CFile* file, uint64_t at, uint64_t base,
                                   bool fromIdAllowed)
{
    uint8_t block[748];
    if (!ReadAt(file, at, block, sizeof block) || GetI32(block) != kOldBkImage.size) return;
    ConvertOldBkImage(layer.bkImage_, block);
    OldBkImage old;
    QemRead(kOldBkImage, block, old);
    QemSectionDesc embedded;
    if (old.Embedded) {
        // The old record gives a position for the embedded picture but no length, so count and
        // length are set to 1 and the offset carries the information.
        embedded.count = 1;
        embedded.length = 1;
        // The offset is made absolute here, which is why ReadBkImage gets 0 as its base. Version 5
        // adds the layer's start if FromId is set; version 4 never does.
        embedded.offset = int64_t{old.ImageAt} + (fromIdAllowed && old.FromId != 0 ? int64_t(base) : 0);
    }
    layer.ReadBkImage(file, 0, embedded);
}

void LayerOlderForms::ReadOldTitles(QemLayer& layer, CFile* file, uint64_t at)
{
    std::vector<uint8_t> block(kOldTitlesSize);
    if (!ReadAt(file, at, block.data(), kOldTitlesSize) || GetI32(block.data()) != kOldTitlesSize) return;
    // The block has room for eight titles, but at most four are taken over. The clamp also turns a
    // negative count into none.
    const int n = std::clamp(GetI32(block.data() + 4), 0, 4);
    for (int k = 0; k < n; ++k)
        layer.renderTitles_[static_cast<size_t>(k)] = AnsiField(block.data() + 8 + 256 * k, 256);
}

// The common end of the three readers. Recalc comes first so that Compact works on current values,
// and ClearModified comes after both so that a layer just read does not count as changed.
void LayerOlderForms::Finish(QemLayer& layer, int version, int flags, ZuProgress* progress, bool endProgress)
{
    layer.Recalc();
    // Compacting is tied to the elements bit, since without it the layer holds header counts but
    // no records.
    if (layer.compactOnLoad_ == 1 && (flags & 0x1)) layer.Compact();
    layer.ClearModified();
    layer.SetLoadedTime(ZuSys::Time());
    if (endProgress && progress) progress->End();
    layer.formatVersion_ = version;
}

// Reads a version 6 layer, or passes the file on to the version 5 form. The order matters: frame,
// then elements, then the databases, whose selection is matched to the elements. Header, main
// block, elements and databases must be sound; the image, titles and display sections after them
// are optional and do not fail the reading.
int LayerOlderForms::ReadV6(QemLayer& layer, CFile* file, int& code, ZuProgress* progress, int flags)
{
    // Version 6 offsets count from here, so a layer can lie anywhere in the file.
    const uint64_t base = file->GetPosition();
    {
        QemFileHeader6 common(kQemFileLayer);
        // Version 0x5FF and below, another type, or no readable common header all lead to the
        // older form.
        if (!common.Read(file) || common.type != kQemFileLayer || common.version <= 0x5FF) {
            code = kQemIoBadVersion;
            // Read has moved the position, and the version 5 reader expects the identification
            // record at the current one.
            if (!SeekTo(file, base)) return 0;
            int older = 0;
            const int result = layer.ReadBinaryV5(file, &older, progress, flags);
            code = result ? 0 : older;
            return result;
        }
    }
    std::vector<uint8_t> header(static_cast<size_t>(kHeader6.size));
    if (ReadFileBytes(file, header.data(), kHeader6.size) != kHeader6.size) {
        code = kQemIoReadError;
        return 0;
    }
    Header6 fixed;
    QemRead(kHeader6, header.data(), fixed);
    if (fixed.Size != kHeader6.size) {
        code = kQemIoDamaged;
        return 0;
    }
    auto desc = [](const uint8_t* block, int at, int slot) {
        return QemSectionDesc16::Load(block + at + QemSectionDesc16::kSize * slot);
    };
    auto slot = [&](int k) { return desc(header.data(), kHeader6DescAt, k); };
    // An offset equal to the file length passes this test, so the reader that follows must cope
    // with finding no bytes.
    auto seekDesc = [&](const QemSectionDesc16& d) {
        return d.offset >= 0 && base + static_cast<uint64_t>(d.offset) <= FileLength(file) &&
               SeekTo(file, base + static_cast<uint64_t>(d.offset));
    };

    // The call names QemBase, so the base class's form runs even where the layer has one of its
    // own; SetTitle below does the same.
    layer.QemBase::SetAccessFlags(255, fixed.AccessFlags);
    layer.sortKey_ = fixed.SortKey;
    if (const QemSectionDesc16 d = slot(0); d.length > 0 && d.count > 0) {
        QString title;
        ReadStringSection16(file, d, title, base, 0);
        layer.QemBase::SetTitle(&title);
        if (progress && !title.isEmpty()) progress->SetMessage(title);
    }

    const QemSectionDesc16 mainDesc = slot(1);
    std::vector<uint8_t> main(static_cast<size_t>(kMain6.size));
    if (mainDesc.length < 1 || !ReadSection16(file, mainDesc, main.data(), kMain6.size, 1, base, 0) ||
        GetI32(main.data()) != kMain6.size) {
        code = kQemIoDamaged;
        return 0;
    }
    Main6 m;
    // Needs the Size check above: the field positions mean nothing in a block of another size.
    QemRead(kMain6, main.data(), m);
    {
        CoordInfoRecord frame;
        frame.Load(main.data() + kMain6FrameAt);
        // Has to come before ReadElements, which converts each grid position through the layer's
        // frame.
        layer.SetRecord(frame);
    }
    layer.PolType = m.PolType;
    layer.PolCPosType = m.PolCPosType;
    layer.PolFillLevel = m.PolFillLevel;
    layer.NoTextAlign = m.NoTextAlign;
    layer.TextInScreen = m.TextInScreen;
    layer.NoAttrInq = m.NoAttrInq;
    // Bit 0 is for the layer and bit 1 for its background: a stored 2 gives NoQDisp 0 and
    // NoQDispBk 1.
    layer.NoQDisp = m.QDisp & 1;
    layer.NoQDispBk = (m.QDisp >> 1) & 1;
    Elements e;
    static constexpr int kHeaderKinds[5] = {kElmNode, kElmArc, kElmPol, kElmPnt, kElmNrmPnt};
    for (int k = 0; k < 6; ++k) {
        const QemSectionDesc16 d = desc(main.data(), kMain6DescAt, k);
        // A table with records must have exactly the length of count + 1 of them. Ten arcs need 11
        // * 64 = 704 bytes; any other length means another record size or damage. An empty table
        // is not checked.
        if (d.count > 0 &&
            (d.offset < 0 || d.length != (int64_t{d.count} + 1) * (k == 1   ? kOldArc6.size
                                                                   : k == 2 ? kOldPol5.size
                                                                   : k == 0 ? kOldNode.size
                                                                   : k == 3 ? kOldPnt.size
                                                                   : k == 4 ? kOldNrmPnt.size
                                                                            : kOldUnion.size))) {
            code = kQemIoDamaged;
            return 0;
        }
        // Only an empty table can still have a negative offset here, and the clamp keeps it from
        // reaching the unsigned sum.
        e.tables[k] = {d.count, base + static_cast<uint64_t>(std::max<int64_t>(d.offset, 0))};
        // Set even when the elements are not asked for, so the layer knows its counts from the
        // header alone. Unions have no such count.
        if (k < 5) layer.SetHeaderCount(kHeaderKinds[k], d.count);
    }
    layer.Recalc();
    if (flags & 0x1) {
        if (m.ListOffset < 0) {
            code = kQemIoDamaged;
            return 0;
        }
        e.listAt = base + static_cast<uint64_t>(m.ListOffset);
        e.listSize = m.ListSize;
        // Version 6 may go on without the bulk block, reading each list from the file.
        e.bulkOnly = false;
        if (!ReadElements(layer, file, code, progress, e)) return 0;
    }

    if (const QemSectionDesc16 d = slot(2); (flags & 0x2) && d.length > 0) {
        std::vector<uint8_t> block(static_cast<size_t>(kDbBlock6.size));
        OldDbBlock db;
        if (d.offset >= 0 && ReadAt(file, base + uint64_t(d.offset), block.data(), kDbBlock6.size) &&
            (QemRead(kDbBlock6, block.data(), db), db.Size == kDbBlock6.size)) {
            for (int k = 0; k < 5; ++k) {
                const QemSectionDesc16 dd = desc(block.data(), kDbBlock6DescAt, k);
                QemDb* target = layer.dbs_[static_cast<size_t>(k)];
                // A slot without a stored database, or one the layer has no object for, is skipped
                // and does not count as damage.
                if (dd.length <= 0 || !target) continue;
                // Attributes that do not read would be written back damaged
                // by the next save: the layer is not read.
                int dbCode = 0;
                if (!seekDesc(dd) || !ReadLayerDb(*target, file, &dbCode, 0xFFFFFFFFu)) {
                    // Four outcomes reach the caller: the code 9, the read error and the bad
                    // version unchanged, and anything else, including a failed seek with code 0,
                    // as damage.
                    code = dbCode == 9 || dbCode == kQemIoReadError || dbCode == kQemIoBadVersion
                               ? dbCode
                               : kQemIoDamaged;
                    return 0;
                }
                target->SetModified(false);
                layer.keepDbTitle_[static_cast<size_t>(k)] = db.Keep[k];
            }
            // After the loop, because the databases must be in place, and after ReadElements,
            // which supplies the elements whose selection is carried over.
            for (int kind : {kElmArc, kElmNode, kElmPol, kElmPnt}) layer.SyncSelectionToDb(kind);
        }
    }

    if (const QemSectionDesc16 d = slot(3); d.count > 0 && seekDesc(d)) {
        // The count is in pairs: each step reads two blocks in a row from the current position, so
        // five pairs fill all ten display settings.
        const int n = std::min(d.count, 5);
        for (int k = 0; k < n; ++k) {
            layer.disps_[static_cast<size_t>(2 * k)].ReadBlock(file, LayerDisp::kBlockSize);
            layer.disps_[static_cast<size_t>(2 * k + 1)].ReadBlock(file, LayerDisp::kBlockSize);
        }
    }

    if (const QemSectionDesc16 d = slot(4); (flags & 0x4) && d.length > 0) {
        uint8_t block[kImage6Size];
        if (ReadSection16(file, d, block, kImage6Size, 1, base, 0) && GetI32(block) == kImage6Size) {
            // Descriptor 0, at byte 16, leads to the image settings; descriptor 1, at byte 32,
            // leads to the embedded picture and is used only when the settings say there is one.
            const QemSectionDesc16 image = desc(block, 16, 0);
            if (ReadBlockSection16Old(file, image, &layer.bkImage_, base, 0)) {
                QemSectionDesc embedded;
                if (layer.bkImage_.Embedded && image.length > 0)
                    ConvertSectionDesc16(desc(block, 16, 1), embedded);
                // Here the embedded offset is still relative to the layer, so base is passed
                // along, unlike in ReadOldImage.
                layer.ReadBkImage(file, base, embedded);
            }
        }
    }

    if (const QemSectionDesc16 d = slot(5); d.length > 0) {
        uint8_t block[kTitles6Size];
        if (ReadSection16(file, d, block, kTitles6Size, 1, base, 0) && GetI32(block) == kTitles6Size)
            for (int k = 0; k < 4; ++k) {
                QString text;
                ReadStringSection16(file, desc(block, 16, k), text, base, 0);
                layer.renderTitles_[static_cast<size_t>(k)] = text;
            }
    }

    if (const QemSectionDesc16 d = slot(6); d.length > 0 && d.count > 0) {
        QString path;
        if (ReadStringSection16(file, d, path, base, 0)) layer.SetPathName(path);
    }
    if (const QemSectionDesc16 d = slot(7); d.length > 0 && d.count > 0) {
        QString memo;
        if (ReadStringSection16(file, d, memo, base, 0)) layer.SetMemo(memo);
    }
    if (const QemSectionDesc16 d = slot(8); d.length > 0) {
        uint8_t scale[12];
        if (ReadSection16(file, d, scale, 12, 1, base, 0))
            QemRead(kScaleDispControlFile, scale, layer.scaleCtrl_);
    }
    if (const QemSectionDesc16 d = slot(9);
        d.length > 0 && d.count > 0 && (flags & 0x1) && (flags & 0x8) && seekDesc(d)) {
        // Asked for with two bits, 0x1 and 0x8, because the extensions belong to arcs that must
        // have been read before.
        layer.arcExts_->ReadGrid(file, &layer);
        layer.arcExts_->Purge();
    }
    if ((flags & 0x10) && slot(10).count > 0) layer.ReadBlobByIdSection16(file, slot(10), base);
    if ((flags & 0x10) && slot(11).count > 0) layer.ReadBlobByNameSection16(file, slot(11), base);
    if (slot(12).count > 0) layer.ReadKeyPairSection16(file, slot(12), base);
    if ((flags & 0x10) && slot(13).count > 0) layer.ReadStringMapSection16(file, slot(13), base);
    if (slot(14).count > 0) {
        QemSectionDesc xml;
        ConvertSectionDesc16(slot(14), xml);
        layer.ReadXmlObjectSection(file, xml, base);
    }
    Finish(layer, 600, flags, progress, false);
    return 1;
}

// Reads a version 5 layer, or passes an older one on to the version 4 form. Header entries and
// database offsets count from the identification record, while the tables and the list area depend
// on FromId.
int LayerOlderForms::ReadV5(QemLayer& layer, CFile* file, int& code, ZuProgress* progress, int flags)
{
    const uint64_t base = file->GetPosition();
    uint8_t id[kLegacyFileIdSize];
    if (ReadFileBytes(file, id, kLegacyFileIdSize) != kLegacyFileIdSize) {
        code = kQemIoReadError;
        return 0;
    }
    // The version is a signed byte at 32; below 5 the file is tried as version 4. A record that
    // fails the other tests takes the same way, and ReadV4 then refuses it by its own check.
    if (!CheckLegacyFileId(id) || GetI32(id + 4) != kLegacyKindLayer || int8_t(id[32]) < 5) {
        code = kQemIoBadVersion;
        if (!SeekTo(file, base)) return 0;
        int older = 0;
        const int result = layer.ReadBinaryV4(file, &older, progress, flags);
        // Whatever code the version 4 reader gives, the caller of this one sees a bad version.
        code = result ? 0 : kQemIoBadVersion;
        return result;
    }
    std::vector<uint8_t> header(kHeader5Size);
    if (ReadFileBytes(file, header.data(), kHeader5Size) != kHeader5Size ||
        GetI32(header.data()) != kHeader5Size) {
        code = kQemIoDamaged;
        return 0;
    }
    struct Entry {
        int32_t size;
        uint64_t at;
    };
    // A negative offset becomes 2^63 - 1, a position no file reaches, so the later range checks
    // refuse it and the entries need no sign test of their own.
    auto entry = [&](int k) {
        const int32_t offset = GetI32(header.data() + kHeader5PairsAt + 8 * k + 4);
        return Entry{GetI32(header.data() + kHeader5PairsAt + 8 * k),
                     offset < 0 ? ~uint64_t{0} >> 1 : base + static_cast<uint64_t>(offset)};
    };

    if (const Entry t = entry(0); t.size > 0) {
        const QString title = ReadAnsi(file, t.at, t.size, 256);
        layer.QemBase::SetTitle(&title);
        if (progress) progress->SetMessage(title);
    }
    const Entry mainEntry = entry(1);
    if (mainEntry.size <= 0) {
        code = kQemIoDamaged;
        return 0;
    }
    std::vector<uint8_t> main(static_cast<size_t>(kMain5.size));
    if (!ReadAt(file, mainEntry.at, main.data(), kMain5.size)) {
        code = kQemIoReadError;
        return 0;
    }
    Main5 m;
    QemRead(kMain5, main.data(), m);
    if (m.Size != kMain5.size) {
        code = kQemIoDamaged;
        return 0;
    }
    // Applied to the element tables and the list area alone. With the layer at 10000 and a table
    // offset of 3000, the table is at 13000 if FromId is set and at 3000 if not.
    const uint64_t shift = m.FromId != 0 ? base : 0;
    {
        uint8_t record[692] = {};
        // Builds the 692-byte frame record from the 420-byte one and the separate height range, so
        // the same Load as in version 6 can be used.
        ConvertCoordRecord420(record, main.data() + kMain5FrameAt, m.CoordZ);
        CoordInfoRecord frame;
        frame.Load(record);
        layer.SetRecord(frame);
    }
    layer.PolType = m.PolType;
    layer.PolCPosType = m.PolCPosType;
    layer.PolFillLevel = m.PolFillLevel;
    layer.NoTextAlign = m.NoTextAlign;
    layer.TextInScreen = m.TextInScreen;
    layer.NoAttrInq = m.NoAttrInq;
    Elements e;
    e.arc = &kOldArc5;
    // Version 5 has the short arcs but already the long polygons with a label point.
    e.pol = &kOldPol5;
    OldTableEntry tables[6];
    for (int k = 0; k < 6; ++k) {
        QemRead(kOldTableEntry, main.data() + kMain5TablesAt + 12 * k, tables[k]);
        // A table with a negative offset counts as empty. Taking the minimum, and not simply zero,
        // keeps a negative count as it is, so ReadElements still reports it as damage.
        if (tables[k].Offset < 0) tables[k].Count = std::min(tables[k].Count, 0);
        e.tables[k] = {tables[k].Count, shift + static_cast<uint64_t>(std::max(tables[k].Offset, 0))};
    }
    static constexpr int kHeaderKinds[4] = {kElmNode, kElmArc, kElmPol, kElmPnt};
    // Uses the counts after the correction above, so an unusable table does not show up as
    // existing elements.
    for (int k = 0; k < 4; ++k) layer.SetHeaderCount(kHeaderKinds[k], tables[k].Count);
    layer.Recalc();
    if (flags & 0x1) {
        // An arc table of another size is not one of 52-byte records.
        if (tables[1].Count > 0 &&
            int64_t{tables[1].Size} != (int64_t{tables[1].Count} + 1) * kOldArc5.size) {
            code = kQemIoDamaged;
            return 0;
        }
        if (m.ListOffset < 0) {
            code = kQemIoDamaged;
            return 0;
        }
        e.listAt = shift + static_cast<uint64_t>(m.ListOffset);
        e.listSize = m.ListSize;
        e.packedSize = m.PackedSize;
        if (!ReadElements(layer, file, code, progress, e)) return 0;
    }

    if (const Entry d = entry(2); d.size > 0 && (flags & 0x2)) {
        std::vector<uint8_t> block(static_cast<size_t>(kDbBlock5.size));
        OldDbBlock db;
        if (ReadAt(file, d.at, block.data(), kDbBlock5.size) &&
            (QemRead(kDbBlock5, block.data(), db), db.Size == kDbBlock5.size)) {
            for (int k = 0; k < 5; ++k) {
                QemDb* target = layer.dbs_[static_cast<size_t>(k)];
                // Offset 0 would be the identification record itself and stands for no database.
                if (db.At[k] == 0 || !target) continue;
                int dbCode = 0;
                if (db.At[k] < 0 || !SeekTo(file, base + static_cast<uint64_t>(db.At[k])) ||
                    !ReadLayerDbOld(*target, file, &dbCode, 0xFFFFFFFFu)) {
                    code = dbCode == 9 || dbCode == kQemIoReadError || dbCode == kQemIoBadVersion
                               ? dbCode
                               : kQemIoDamaged;
                    // One unreadable database fails the whole layer, for the reason given in the
                    // version 6 reader.
                    return 0;
                }
                target->SetModified(false);
                layer.keepDbTitle_[static_cast<size_t>(k)] = db.Keep[k];
            }
            for (int kind : {kElmArc, kElmNode, kElmPol, kElmPnt}) layer.SyncSelectionToDb(kind);
        }
    }

    if (const Entry d = entry(3); d.size > 0) {
        uint8_t head[80];
        OldDispHead h;
        // A head or record size other than the known one means records this code cannot interpret;
        // the display settings then stay as they are.
        if (ReadAt(file, d.at, head, sizeof head) &&
            (QemRead(kDispHead5, head, h), h.Size == kDispHead5.size) &&
            h.RecordSize == kOldLayerDispRecordSize)
            ReadOldDisps(layer, file, d.at + sizeof head);
    }
    if (const Entry d = entry(4); d.size > 0 && (flags & 0x4)) ReadOldImage(layer, file, d.at, base, true);
    if (const Entry d = entry(5); d.size > 0) ReadOldTitles(layer, file, d.at);
    if (const Entry d = entry(6); d.size > 0) layer.SetPathName(ReadAnsi(file, d.at, d.size, 512));
    // The room equals the size, so the memo is not cut, unlike the title and the path.
    if (const Entry d = entry(7); d.size > 0) layer.SetMemo(ReadAnsi(file, d.at, d.size, d.size));
    if (const Entry d = entry(8); d.size > 0) {
        uint8_t scale[12];
        if (ReadAt(file, d.at, scale, 12)) QemRead(kScaleDispControlFile, scale, layer.scaleCtrl_);
    }
    if (const Entry d = entry(9); d.size > 0 && d.at <= FileLength(file) && SeekTo(file, d.at)) {
        layer.arcExts_->ReadGrid(file, &layer);
        layer.arcExts_->Purge();
    }
    Finish(layer, 500, flags, progress, true);
    return 1;
}

// Reads the oldest form. It has no base: all its positions, the database offsets included, count
// from the start of the file. Its first reads, however, start at the current position, which
// callers must set to the identification record.
int LayerOlderForms::ReadV4(QemLayer& layer, CFile* file, int& code, ZuProgress* progress, int flags)
{
    uint8_t id[kLegacyFileIdSize];
    if (ReadFileBytes(file, id, kLegacyFileIdSize) != kLegacyFileIdSize) {
        code = kQemIoReadError;
        return 0;
    }
    if (!CheckLegacyFileId(id) || GetI32(id + 4) != kLegacyKindLayer) {
        code = kQemIoBadVersion;
        return 0;
    }
    std::vector<uint8_t> header(kHeader4Size);
    if (ReadFileBytes(file, header.data(), kHeader4Size) != kHeader4Size) {
        code = kQemIoReadError;
        return 0;
    }
    if (GetI32(header.data()) != kHeader4Size) {
        code = kQemIoDamaged;
        return 0;
    }
    struct Entry {
        int32_t size;
        uint64_t at;
    };
    auto entry = [&](int k) {
        const int32_t at = GetI32(header.data() + kHeader4PairsAt + 8 * k + 4);
        return Entry{GetI32(header.data() + kHeader4PairsAt + 8 * k),
                     at < 0 ? ~uint64_t{0} >> 1 : static_cast<uint64_t>(at)};
    };

    // Declared outside the block because the progress message is set later and is set even when
    // the title is empty.
    QString title;
    if (const Entry d = entry(0); d.size > 0) {
        title = ReadAnsi(file, d.at, d.size, 256);
        layer.QemBase::SetTitle(&title);
    }
    if (const Entry d = entry(6); d.size > 0) layer.SetPathName(ReadAnsi(file, d.at, d.size, 512));
    if (const Entry d = entry(7); d.size > 0) layer.SetMemo(ReadAnsi(file, d.at, d.size, d.size));
    if (const Entry d = entry(8); d.size > 0) {
        uint8_t scale[12];
        if (ReadAt(file, d.at, scale, 12)) QemRead(kScaleDispControlFile, scale, layer.scaleCtrl_);
    }
    if (progress) progress->SetMessage(title);

    const Entry mainEntry = entry(1);
    std::vector<uint8_t> main(static_cast<size_t>(kMain4.size));
    if (mainEntry.size <= 0 || !ReadAt(file, mainEntry.at, main.data(), kMain4.size) ||
        GetI32(main.data()) != kMain4.size) {
        // Tells two failures apart. If the entry is missing or the block lies whole in the file,
        // the contents are wrong; otherwise the file is too short. At position 5000 in a file of
        // 6000 bytes, 5000 + 1648 passes the end, which gives the read error.
        code = mainEntry.size <= 0 || FileLength(file) >= mainEntry.at + kMain4.size ? kQemIoDamaged
                                                                                     : kQemIoReadError;
        return 0;
    }
    Main4 m;
    QemRead(kMain4, main.data(), m);
    {
        // Layers without heights get the range 0 to 1, which keeps the two bounds apart.
        const double heights[2] = {m.HasCoordZ == 1 ? m.CoordZ[0] : 0.0,
                                   m.HasCoordZ == 1 ? m.CoordZ[1] : 1.0};
        uint8_t record[692] = {};
        ConvertCoordRecord420(record, main.data() + kMain4FrameAt, heights);
        CoordInfoRecord frame;
        frame.Load(record);
        layer.SetRecord(frame);
    }
    layer.PolType = m.PolType;
    layer.PolFillLevel = m.PolFillLevel;
    Elements e;
    e.arc = &kOldArc5;
    // The one version with the 48-byte polygons; their label points therefore stay blank.
    e.pol = &kOldPol4;
    OldTableEntry tables[6];
    for (int k = 0; k < 6; ++k) {
        QemRead(kOldTableEntry, main.data() + kMain4TablesAt + 12 * k, tables[k]);
        if (tables[k].Offset < 0) tables[k].Count = std::min(tables[k].Count, 0);
        // No base is added, in contrast to the two later versions.
        e.tables[k] = {tables[k].Count, static_cast<uint64_t>(std::max(tables[k].Offset, 0))};
    }
    static constexpr int kHeaderKinds[4] = {kElmNode, kElmArc, kElmPol, kElmPnt};
    for (int k = 0; k < 4; ++k) layer.SetHeaderCount(kHeaderKinds[k], tables[k].Count);
    layer.Recalc();
    if (flags & 0x1) {
        if ((tables[1].Count > 0 &&
             int64_t{tables[1].Size} != (int64_t{tables[1].Count} + 1) * kOldArc5.size) ||
            m.ListOffset < 0) {
            code = kQemIoDamaged;
            return 0;
        }
        e.listAt = static_cast<uint64_t>(m.ListOffset);
        e.listSize = m.ListSize;
        e.packedSize = m.PackedSize;
        if (!ReadElements(layer, file, code, progress, e)) return 0;
    }

    if (const Entry d = entry(2); d.size > 0) {
        std::vector<uint8_t> block(static_cast<size_t>(kDbBlock4.size));
        OldDbBlock db;
        if (ReadAt(file, d.at, block.data(), kDbBlock4.size) &&
            (QemRead(kDbBlock4, block.data(), db), db.Size == kDbBlock4.size)) {
            for (int k = 0; k < 5; ++k) {
                QemDb* target = layer.dbs_[static_cast<size_t>(k)];
                // Position 0 is the identification record: no database.
                if (db.At[k] == 0 || !target) continue;
                int dbCode = 0;
                if (db.At[k] < 0 || !SeekTo(file, static_cast<uint64_t>(db.At[k])) ||
                    !ReadLayerDbOldest(*target, file, &dbCode)) {
                    code = dbCode == 9 || dbCode == kQemIoReadError || dbCode == kQemIoBadVersion
                               ? dbCode
                               : kQemIoDamaged;
                    return 0;
                }
                target->SetModified(false);
                uint8_t keep = db.Keep[k];
                // Files from builds before 4512 cannot say that a title was kept, so it is
                // inferred from the title itself. A stored nonzero flag is never overruled.
                if (keep == 0 && db.Build < kFirstBuildWithKeepFlags && HadDefaultDbTitle(target->GetTitle()))
                    keep = 1;
                layer.keepDbTitle_[static_cast<size_t>(k)] = keep;
            }
            for (int kind : {kElmArc, kElmNode, kElmPol, kElmPnt}) layer.SyncSelectionToDb(kind);
        }
    }

    if (const Entry d = entry(3); d.size > 0) {
        uint8_t head[84];
        OldDispHead h;
        // The records are not behind the head here but at the position h.At gives, so that
        // position has to be tested for a negative value before it is made unsigned.
        if (ReadAt(file, d.at, head, sizeof head) &&
            (QemRead(kDispHead4, head, h), h.Size == kDispHead4.size) &&
            h.RecordSize == kOldLayerDispRecordSize && h.At >= 0)
            ReadOldDisps(layer, file, static_cast<uint64_t>(h.At));
    }
    if (const Entry d = entry(4); d.size > 0 && (flags & 0x4)) ReadOldImage(layer, file, d.at, 0, false);
    if (const Entry d = entry(5); d.size > 0) ReadOldTitles(layer, file, d.at);
    // A caller reading several layers in a row goes on after this one.
    if (const int32_t end = GetI32(header.data() + kHeader4EndAt); end > 0)
        SeekTo(file, static_cast<uint64_t>(end));
    Finish(layer, 400, flags, progress, true);
    return 1;
}

// ---- Entries ----

int QemLayer::ReadOlderForms(QemLayer& layer, CFile* file, int* code, ZuProgress* progress, int flags)
{
    // Entry to the chain of forms: version 6 hands over to version 5 and that one to version 4,
    // each through its own entry and so through its own Guard. An exception in an older reader is
    // thus already a result and a code when it gets back.
    return LayerOlderForms::Guard(layer, file, code, &LayerOlderForms::ReadV6, progress, flags);
}

int QemLayer::ReadBinaryV5(CFile* file, int* code, ZuProgress* progress, int flags)
{
    return LayerOlderForms::Guard(*this, file, code, &LayerOlderForms::ReadV5, progress, flags);
}

int QemLayer::ReadBinaryV4(CFile* file, int* code, ZuProgress* progress, int flags)
{
    return LayerOlderForms::Guard(*this, file, code, &LayerOlderForms::ReadV4, progress, flags);
}

// Reads a layer known to be version 5 or 4, without trying version 6. The start position is kept
// because both attempts must begin at the identification record.
int QemLayer::ReadBinaryOld(CFile* file, int* code, ZuProgress* progress, int flags)
{
    if (code) *code = 0;
    if (!file) return 0;
    // Takes effect for the whole function, as it lasts until the scope ends.
    ProgressLevelScope silent(0);
    uint64_t start = 0;
    try {
        start = file->GetPosition();
    } catch (const CFileException&) {
        if (code) *code = kQemIoReadError;
        return 0;
    }
    int result = ReadBinaryV5(file, code, progress, flags);
    // Runs after any failure of the first attempt. The code is then the one from this second
    // attempt; if the seek fails, the first code remains.
    if (!result && SeekTo(file, start)) result = ReadBinaryV4(file, code, progress, flags);
    if (result) SetLoadedTime(ZuSys::Time());
    return result;
}
