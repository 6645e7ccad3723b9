#pragma once
// Pieces of the database binary form shared by its whole-table reader and
// writer, the on-demand reader and the duplicate: section numbers, fixed
// sizes, the stored forms of Circle cells and the column block readers.

#include <cstdint>
#include <vector>

#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_style_file.h"
#include "engine/base/qem_scale_range.h"

class CFile;
class QemDb;
class QemDbField;

// The imports and older readers hand themselves to the database's hooks.
void InstallDbImporters();
void InstallDbOlderForms();

namespace QemDbForm {

constexpr int kHeaderSize = 1636;
constexpr int kSectionCount = 64;
constexpr int kTableAt = 100;
constexpr int kFontBlockSize = 236;
constexpr int kStatusBlockSize = 288;
constexpr int kLinkTableSize = 384;
constexpr int kPoolHeadSize = 64;
constexpr int kCircleCellSize = 1528;
constexpr int kCircleRecordSize = 480;
constexpr int kCirclePenAt = 4;
constexpr int kCircleBrushAt = 788;
// A table whose fields all lack cells keeps at most this many records.
constexpr int32_t kMaxRecordsWithoutCells = 1 << 26;

enum Section : int {
    kTitle = 0,
    kFields = 1,
    kValues = 2,
    kScratch = 3,
    kDao = 4,
    kLookups = 5,
    kMarked = 6,
    kSearch = 7,
    kBlobsById = 8,
    kBlobsByName = 9,
    kFont = 10,
    kScript = 11,
    kKeyPairs = 12,
    kAdo = 13,
    kMemo = 14,
    kXmlObject = 15,
    kNamedTexts = 16,
    kDigest = 17,
    kStatus = 18,
    kKeyMap = 19,
    kKept = 20,
    kNulls = 21,
    kScratchNulls = 22,
    kStatusSettings = 23,
};

// The form's base position and the file's length: a section is inside
// the file or it is not read.
struct Bounds {
    uint64_t base = 0;
    uint64_t fileLength = 0;
    bool Holds(const QemSectionDesc& d) const;
    uint64_t Start(const QemSectionDesc& d) const;
    uint64_t End(const QemSectionDesc& d) const;
};

// The pen (cell bytes 4-787) and brush (788-1499) of a Circle cell, in the
// field order of the in-memory style records; a cell holds no pattern data.
constexpr QemField kCirclePenFields[] = {
    QemF<&ArcPen::Caption>("Caption", 0),
    QemF<&ArcPen::Range0>("Range0", 524),
    QemF<&ArcPen::Range1>("Range1", 528),
    QemF<&ArcPen::Style>("Style", 532),
    QemF<&ArcPen::Pattern>("Pattern", 536),
    QemF<&ArcPen::Color>("Color", 540),
    QemF<&ArcPen::Width>("Width", 544),
    QemF<&ArcPen::DashCount>("DashCount", 548),
    QemF<&ArcPen::GdiplusFlag>("GdiplusFlag", 549),
    QemF<&ArcPen::AuroraFlag>("AuroraFlag", 550),
    QemF<&ArcPen::Alpha>("Alpha", 551),
    QemF<&ArcPen::DashStyle>("DashStyle", 552),
    QemF<&ArcPen::Line2D>("Line2D", 600),
    QemF<&ArcPen::ScaleDispControl>("ScaleDispControl", 608, kScaleDispControlFile),
    QemF<&ArcPen::Factor>("Factor", 628),
    QemF<&ArcPen::VpatPen>("VpatPen", 632),
    QemF<&ArcPen::FixSize>("FixSize", 636),
    QemF<&ArcPen::WidthCtrl>("WidthCtrl", 637),
    QemF<&ArcPen::Gamma>("Gamma", 638),
    QemF<&ArcPen::Alpha2>("Alpha2", 639),
    QemF<&ArcPen::Color2>("Color2", 640),
    QemF<&ArcPen::ArcPenFlags>("ArcPenFlags", 644),
    QemF<&ArcPen::Order>("Order", 645),
    QemF<&ArcPen::Spare2>("Spare2", 646),
    QemF<&ArcPen::ModeFlag>("ModeFlag", 647),
    QemF<&ArcPen::SpareValue>("SpareValue", 648),
};
constexpr QemLayout<ArcPen> kCirclePenCell{"CirclePen", 784, kCirclePenFields};

constexpr QemField kCircleBrushFields[] = {
    QemF<&PolBrush::Caption>("Caption", 0),
    QemF<&PolBrush::Range0>("Range0", 524),
    QemF<&PolBrush::Range1>("Range1", 528),
    QemF<&PolBrush::Color>("Color", 532),
    QemF<&PolBrush::ColorTP>("ColorTP", 536),
    QemF<&PolBrush::Pattern>("Pattern", 540),
    QemF<&PolBrush::ModeFlag>("ModeFlag", 541),
    QemF<&PolBrush::Spare1>("Spare1", 542),
    QemF<&PolBrush::Mode>("Mode", 544),
    QemF<&PolBrush::Alpha2>("Alpha2", 545),
    QemF<&PolBrush::Gamma>("Gamma", 546),
    QemF<&PolBrush::GdiplusFlag>("GdiplusFlag", 547),
    QemF<&PolBrush::ExBrush>("ExBrush", 548),
    QemF<&PolBrush::Factor>("Factor", 556),
    QemF<&PolBrush::SizeFix>("SizeFix", 560),
    QemF<&PolBrush::Alpha>("Alpha", 561),
    QemF<&PolBrush::AuroraFlag>("AuroraFlag", 562),
    QemF<&PolBrush::Spare2>("Spare2", 563),
    QemF<&PolBrush::AuroraWidth>("AuroraWidth", 564),
    QemF<&PolBrush::ScaleDispControl>("ScaleDispControl", 572, kScaleDispControlFile),
};
constexpr QemLayout<PolBrush> kCircleBrushCell{"CircleBrush", 712, kCircleBrushFields};

// 1528-byte cell <-> 480-byte record (an unset cell gives a zero record).
void CircleCellToRecord(const uint8_t* cell, uint8_t* record);
void CircleRecordToCell(const uint8_t* record, uint8_t* cell);

// The cell of the i-th record of a block: records first.. of the value
// column, or scratch records -1, -2, ...
uint8_t* CellOf(QemDbField& field, bool scratch, int32_t first, int32_t i);
// One field's block of `count` cells at the file's position (raises the
// file's exceptions).
void WriteColumnBlock(CFile* file, const QemDbField& field, bool scratch, int32_t count);
// Reads `count` cells of a block that starts at the file's position and
// ends at `limit` at the latest; `stored` is the number of cells the block
// holds. 1, or 0 for a short or damaged block.
int ReadColumnBlock(CFile* file, QemDbField& field, bool scratch, int32_t count, int32_t stored,
                    uint64_t limit);
// For each non-zero table entry, where its block ends: the next block's
// start or the section's end.
std::vector<uint64_t> BlockLimits(const std::vector<int64_t>& entries, uint64_t base, uint64_t sectionEnd);
// A column offset table of one int64 per field, each inside the section.
int ReadOffsetTable(CFile* file, const Bounds& b, const QemSectionDesc& d, int32_t fieldCount,
                    std::vector<int64_t>& entries);
// A DAO or ADO link block; installs the link as defined. 0 on a short read.
int ReadLinkBlock(CFile* file, const Bounds& b, const QemSectionDesc& d, bool ado, QemDb& db);

}  // namespace QemDbForm
