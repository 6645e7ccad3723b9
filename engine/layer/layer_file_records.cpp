/*
 * Describes the layer file's stored bytes as tables of member and offset, one table per block or
 * element kind, and counts the elements of a running read on a progress display. The point and
 * extent layouts come first because the element tables nest them. List pointers have no entry in
 * the tables: a record stores only its counts, and the lists themselves have to be read and
 * attached separately. The offsets are the file format, so moving one makes existing files
 * unreadable.
 */
#include "engine/layer/layer_file_records.h"

#include <algorithm>

#include "util/core/zu_progress.h"

namespace LayerFile {

// The total is cut to INT32_MAX because the progress takes an int. `code` is kept by reference and
// must outlive this object. With a null progress nothing can stop the read.
ReadSteps::ReadSteps(ZuProgress* progress, int64_t total, int& code)
    : progress_(progress), total_(static_cast<int>(std::min<int64_t>(total, INT32_MAX))), code_(code)
{
    if (progress_) progress_->GetUpdateMask(static_cast<unsigned>(total_));
}

// Adds n and reports the new position; a nonzero answer from SetPos stops the read. `code_` is
// written only in that case, so an earlier value survives normal steps.
bool ReadSteps::operator()(int32_t n)
{
    // The running sum has 64 bits, so large tables cannot overflow it; it is cut to the int range
    // only for the display.
    done_ += n;
    if (progress_ && progress_->SetPos(static_cast<int>(std::min<int64_t>(done_, INT32_MAX)), total_)) {
        code_ = 9;
        return false;
    }
    return true;
}

namespace {

constexpr QemField kPointFields[] = {
    QemF<&_FPOINT::x>("x", 0),
    QemF<&_FPOINT::y>("y", 8),
    QemF<&_FPOINT::z>("z", 16),
};

constexpr QemField kRectFields[] = {
    QemF<&FRect::x0>("x0", 0),
    QemF<&FRect::y0>("y0", 8),
    QemF<&FRect::x1>("x1", 16),
    QemF<&FRect::y1>("y1", 24),
};

}  // namespace

// Defined outside the unnamed namespace because the header declares them extern, and before the
// element tables, which refer to them.
const QemLayout<_FPOINT> kPoint{"Point", 24, kPointFields};
const QemLayout<FRect> kRect{"Rect", 32, kRectFields};

namespace {

// Bytes 8 to 11 have no entry. The fields end before byte 32, where the descriptor slots begin.
constexpr QemField kHeaderFieldList[] = {
    QemF<&HeaderFields::Size>("Size", 0),
    QemF<&HeaderFields::Id>("Id", 4),
    QemF<&HeaderFields::AccessFlags>("AccessFlags", 12),
    QemF<&HeaderFields::SortKey>("SortKey", 16),
    QemF<&HeaderFields::LinkWord>("LinkWord", 20),
    QemF<&HeaderFields::LinkFlag>("LinkFlag", 24),
};

// Bytes 4 to 695 have no entry here; that gap is 692 bytes long, the value of kFrameSize. ListSize
// ends at 728, exactly where the descriptor slots begin.
constexpr QemField kMainFieldList[] = {
    QemF<&MainFields::Size>("Size", 0),
    QemF<&MainFields::PolType>("PolType", 696),
    QemF<&MainFields::PolCPosType>("PolCPosType", 697),
    QemF<&MainFields::One>("One", 698),
    QemF<&MainFields::Spare>("Spare", 699),
    QemF<&MainFields::PolFillLevel>("PolFillLevel", 700),
    QemF<&MainFields::NoTextAlign>("NoTextAlign", 704),
    QemF<&MainFields::TextInScreen>("TextInScreen", 705),
    QemF<&MainFields::NoAttrInq>("NoAttrInq", 706),
    QemF<&MainFields::QDisp>("QDisp", 707),
    QemF<&MainFields::ListOffset>("ListOffset", 712),
    QemF<&MainFields::ListSize>("ListSize", 720),
};

constexpr QemField kCellFieldList[] = {
    QemF<&CellBlockFields::Size>("Size", 0),
    QemF<&CellBlockFields::Columns>("Columns", 4),
    QemF<&CellBlockFields::Rows>("Rows", 8),
    QemF<&CellBlockFields::Count>("Count", 12),
};

// The stored order differs from the numbering: Values5to8 stands at 16, ahead of Values1to4 at 48.
constexpr QemField kLinkFieldList[] = {
    QemF<&LinkBlockFields::Size>("Size", 0),
    QemF<&LinkBlockFields::Value0>("Value0", 4),
    QemF<&LinkBlockFields::Values5to8>("Values5to8", 16),
    QemF<&LinkBlockFields::Bytes>("Bytes", 32),
    QemF<&LinkBlockFields::Values1to4>("Values1to4", 48),
};

// Only the numbers are listed; the host and name positions are separate constants, kServerHostAt
// and kServerNameAt.
constexpr QemField kServerFieldList[] = {
    QemF<&ServerBlockFields::Size>("Size", 0),
    QemF<&ServerBlockFields::Port>("Port", 4),
    QemF<&ServerBlockFields::Request>("Request", 8),
};

// Count tells how many entries of A belong to the node; A itself is not stored here.
constexpr QemField kNodeFields[] = {
    QemF<&LayerNode::Status>("Status", 0), QemF<&LayerNode::Flag>("Flag", 4),
    QemF<&LayerNode::TM>("TM", 8),         QemF<&LayerNode::Count>("Count", 12),
    QemF<&LayerNode::P>("P", 16, kPoint),
};

// The extent fills bytes 32 to 63 and the label point 64 to 87, which completes the 88 bytes.
constexpr QemField kArcFields[] = {
    QemF<&LayerArc::Status>("Status", 0),  QemF<&LayerArc::Skip>("Skip", 1),
    QemF<&LayerArc::Flag>("Flag", 4),      QemF<&LayerArc::TM>("TM", 8),
    QemF<&LayerArc::N1>("N1", 12),         QemF<&LayerArc::N2>("N2", 16),
    QemF<&LayerArc::RA>("RA", 20),         QemF<&LayerArc::LA>("LA", 24),
    QemF<&LayerArc::Count>("Count", 28),   QemF<&LayerArc::Extent>("Extent", 32, kRect),
    QemF<&LayerArc::CP>("CP", 64, kPoint),
};

// BoundaryCount and ChildCount give the lengths of PBA and PCH, which are not part of the record.
constexpr QemField kPolFields[] = {
    QemF<&LayerPol::Status>("Status", 0),
    QemF<&LayerPol::Micro>("Micro", 1),
    QemF<&LayerPol::StartArc>("StartArc", 2),
    QemF<&LayerPol::Flag>("Flag", 4),
    QemF<&LayerPol::TM>("TM", 8),
    QemF<&LayerPol::PAR>("PAR", 12),
    QemF<&LayerPol::BoundaryCount>("BoundaryCount", 16),
    QemF<&LayerPol::ChildCount>("ChildCount", 20),
    QemF<&LayerPol::Extent>("Extent", 24, kRect),
    QemF<&LayerPol::CP>("CP", 56, kPoint),
};

// The point starts at 12, which is no multiple of 8, so the record is packed tighter than a
// naturally aligned struct and has to go through the table.
constexpr QemField kPntFields[] = {
    QemF<&LayerPnt::Status>("Status", 0),
    QemF<&LayerPnt::Flag>("Flag", 4),
    QemF<&LayerPnt::TM>("TM", 8),
    QemF<&LayerPnt::P>("P", 12, kPoint),
};

// Both points are packed as in the plain point record: P at 12, R at 36, then W at 60.
constexpr QemField kNrmPntFields[] = {
    QemF<&LayerNrmPnt::status>("Status", 0), QemF<&LayerNrmPnt::kind>("CoordType", 1),
    QemF<&LayerNrmPnt::flag>("Flag", 4),     QemF<&LayerNrmPnt::tm>("TM", 8),
    QemF<&LayerNrmPnt::P>("P", 12, kPoint),  QemF<&LayerNrmPnt::R>("R", 36, kPoint),
    QemF<&LayerNrmPnt::W>("W", 60),          QemF<&LayerNrmPnt::spare>("Spare", 68),
};

// The three spare values fill bytes 16 to 27, so Count lies at 28 and ends the 32-byte record.
constexpr QemField kUnionFields[] = {
    QemF<&LayerUnion::Status>("Status", 0), QemF<&LayerUnion::Flag>("Flag", 4),
    QemF<&LayerUnion::TM>("TM", 8),         QemF<&LayerUnion::Pilot>("Pilot", 12),
    QemF<&LayerUnion::Spare>("Spare", 16),  QemF<&LayerUnion::Count>("Count", 28),
};

}  // namespace

const QemLayout<HeaderFields> kHeader{"LayerFileHeader", kHeaderSize, kHeaderFieldList};
const QemLayout<MainFields> kMain{"LayerMainBlock", kMainSize, kMainFieldList};
const QemLayout<CellBlockFields> kCellBlock{"LayerCellBlock", kCellBlockSize, kCellFieldList};
const QemLayout<LinkBlockFields> kLinkBlock{"LayerLinkBlock", kLinkBlockSize, kLinkFieldList};
const QemLayout<ServerBlockFields> kServerBlock{"LayerServerBlock", kServerBlockSize, kServerFieldList};
const QemLayout<LayerNode> kNode{"LayerNode", kNodeSize, kNodeFields};
const QemLayout<LayerArc> kArc{"LayerArc", kArcSize, kArcFields};
const QemLayout<LayerPol> kPol{"LayerPol", kPolSize, kPolFields};
const QemLayout<LayerPnt> kPnt{"LayerPnt", kPntSize, kPntFields};
const QemLayout<LayerNrmPnt> kNrmPnt{"LayerNrmPnt", kNrmPntSize, kNrmPntFields};
const QemLayout<LayerUnion> kUnion{"LayerUnion", kUnionSize, kUnionFields};

}  // namespace LayerFile
