#pragma once
// The stored forms of the layer file: element records without their list
// pointers and the fixed fields of the layer's blocks, each described once.

#include <cstdint>

#include "engine/base/qem_record.h"
#include "engine/layer/layer_elements.h"

class ZuProgress;

namespace LayerFile {

// Counts the elements a read has taken on the progress, against the
// tables' total; a call gives false (code 9) when the user stops the read.
class ReadSteps {
public:
    ReadSteps(ZuProgress* progress, int64_t total, int& code);
    bool operator()(int32_t n);

private:
    ZuProgress* progress_;
    int total_;
    int64_t done_ = 0;
    int& code_;
};

constexpr int32_t kHeaderSize = 3104;
constexpr int32_t kMainSize = 1176;
constexpr int32_t kDbBlockSize = 468;
constexpr int32_t kImageBlockSize = 176;
constexpr int32_t kTitlesBlockSize = 464;
constexpr int32_t kCellBlockSize = 176;
constexpr int32_t kLinkBlockSize = 352;
constexpr int32_t kServerBlockSize = 176;
constexpr int32_t kFrameSize = 692;

constexpr int32_t kNodeSize = 40;
constexpr int32_t kArcSize = 88;
constexpr int32_t kPolSize = 80;
constexpr int32_t kPntSize = 36;
constexpr int32_t kNrmPntSize = 76;
constexpr int32_t kUnionSize = 32;

// Header descriptor slots (at 32 + 24 k).
enum HeaderSlot : int {
    kSlotTitle = 0,
    kSlotMain = 1,
    kSlotDbs = 2,
    kSlotDisps = 3,
    kSlotImage = 4,
    kSlotTitles = 5,
    kSlotPath = 6,
    kSlotMemo = 7,
    kSlotScale = 8,
    kSlotArcExts = 9,
    kSlotBlobsById = 10,
    kSlotBlobsByName = 11,
    kSlotKeyPairs = 12,
    kSlotStringMap = 13,
    kSlotXmlObject = 14,
    kSlotCells = 15,
    kSlotAccess = 17,
    kSlotServer = 18,
    kSlotLink = 19,
};
constexpr int kHeaderDescAt = 32;
// Main block descriptor slots (at 728 + 24 k): 0 nodes, 1 arcs, 2
// polygons, 3 points, 4 control points, 5..8 unions of nodes, arcs,
// polygons, points, 9 the second frame record.
constexpr int kMainDescAt = 728;
constexpr int kMainFrameSlot = 9;

// The fixed fields of the 3104-byte header.
struct HeaderFields {
    int32_t Size = kHeaderSize;
    int32_t Id = 0;
    int32_t AccessFlags = 0;
    int32_t SortKey = 0;
    int32_t LinkWord = 0;
    uint8_t LinkFlag = 0;
};
extern const QemLayout<HeaderFields> kHeader;

// The switches of the 1176-byte main block and its list area.
struct MainFields {
    int32_t Size = kMainSize;
    uint8_t PolType = 0;
    uint8_t PolCPosType = 0;
    uint8_t One = 1;
    uint8_t Spare = 0;
    int32_t PolFillLevel = 0;
    uint8_t NoTextAlign = 0;
    uint8_t TextInScreen = 0;
    uint8_t NoAttrInq = 0;
    uint8_t QDisp = 0;  // bit 0 NoQDisp, bit 1 NoQDispBk
    int64_t ListOffset = 0;
    int64_t ListSize = 0;
};
extern const QemLayout<MainFields> kMain;

struct CellBlockFields {
    int32_t Size = kCellBlockSize;
    int32_t Columns = 0;
    int32_t Rows = 0;
    int32_t Count = 0;
};
extern const QemLayout<CellBlockFields> kCellBlock;

struct LinkBlockFields {
    int32_t Size = kLinkBlockSize;
    int32_t Value0 = 0;
    int32_t Values5to8[4] = {};
    uint8_t Bytes[16] = {};
    int32_t Values1to4[4] = {};
};
extern const QemLayout<LinkBlockFields> kLinkBlock;

struct ServerBlockFields {
    int32_t Size = kServerBlockSize;
    int32_t Port = 0;
    int32_t Request = 0;
};
extern const QemLayout<ServerBlockFields> kServerBlock;
constexpr int kServerHostAt = 16;
constexpr int kServerNameAt = 40;

// A point (x, y, z) and an extent (x0, y0, x1, y1) of doubles.
extern const QemLayout<_FPOINT> kPoint;
extern const QemLayout<FRect> kRect;
extern const QemLayout<LayerNode> kNode;
extern const QemLayout<LayerArc> kArc;
extern const QemLayout<LayerPol> kPol;
extern const QemLayout<LayerPnt> kPnt;
extern const QemLayout<LayerNrmPnt> kNrmPnt;
extern const QemLayout<LayerUnion> kUnion;

}  // namespace LayerFile
