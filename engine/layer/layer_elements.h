#pragma once
// The element records of a vector layer: flat arrays, one per kind,
// addressed by a 1-based index that is also the element's attribute record.
// Record 0 of every array is never an element (the polygon array's record 0
// holds the top-level polygons in its child list). Deleting an element
// clears its status and keeps the slot; only compaction renumbers.
//
// Variable-length lists (node arc lists, arc points, polygon boundaries and
// children, union members) are owned by their record and allocated with
// the layer's list allocator (QemLayer::ReallocList), unless they lie in the
// bulk block of a file read, which releases them all at once.

#include <cstdint>

#include "engine/base/qem_control_point.h"
#include "engine/base/qem_routines.h"
#include "util/core/zu_types.h"

// Element kinds; the same codes everywhere an operation takes a kind.
enum LayerElmType : int {
    kElmAll = 0,
    kElmArc = 1,
    kElmNode = 2,
    kElmPol = 3,
    kElmPnt = 4,
    kElmCell = 5,
    kElmNrmPnt = 8,
    kElmArcExt = 11,  // an arc that carries an extension record
    kElmArcUnion = 21,
    kElmNodeUnion = 22,
    kElmPolUnion = 23,
    kElmPntUnion = 24,
};

// Attribute database slots (also the order of per-kind tables).
enum LayerDbSlot : int { kSlotNode = 0, kSlotArc = 1, kSlotPol = 2, kSlotPnt = 3, kSlotCell = 4 };

// Flag bits the layer itself tests.
enum LayerElmFlag : uint32_t {
    kElmSelected = 0x1,
    kElmHidden = 0x2,
    kElmTopology = 0x4,
    kElmHolePol = 0x8,  // polygons only: an inner ring kept as a polygon of its own
    kElmCalcMark = 0x10,
    kElmLightRedraw = 0x20000000,
};

// Slot 0..4 to kind 2, 1, 3, 4, 5; -1 for any other slot.
int DbSlotToElmType(int slot);
// The member kind of a union kind (21..24 -> 1..4), else 0.
inline int UnionMemberKind(int kind) { return kind >= 21 && kind <= 24 ? kind - 20 : 0; }

struct LayerNode {
    uint8_t Status = 0;  // 1 live; anything else is not
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t Count = 0;  // entries of A
    _FPOINT P;
    int32_t* A = nullptr;  // +k: arc k starts here; -k: arc k ends here
};

struct LayerArc {
    uint8_t Status = 0;
    uint8_t Skip = 0;  // working mark of the arc searches
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t N1 = 0;
    int32_t N2 = 0;
    int32_t RA = 0;     // polygon on the right of the arc's direction
    int32_t LA = 0;     // polygon on the left
    int32_t Count = 0;  // points of AP
    FRect Extent;
    _FPOINT CP;  // label point, set only when its z is above 0
    _FPOINT* AP = nullptr;

    // All zero, extent and label point included.
    static void Clear(LayerArc& record) { record = LayerArc{}; }
};

struct LayerPol {
    uint8_t Status = 0;
    uint8_t Micro = 0;     // found to be a micro-polygon by topology building
    uint8_t StartArc = 0;  // ring started from a selected arc
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t PAR = 0;
    int32_t BoundaryCount = 0;
    int32_t ChildCount = 0;
    FRect Extent;
    _FPOINT CP;              // z exactly 1.0: placed automatically
    int32_t* PBA = nullptr;  // +k walks arc k forwards, -k backwards
    int32_t* PCH = nullptr;

    static void Clear(LayerPol& record) { record = LayerPol{}; }
};

struct LayerPnt {
    uint8_t Status = 0;
    uint32_t Flag = 0;
    int32_t TM = 0;
    _FPOINT P;
};

// A control point (kind 8): the engine's control-point record, whose byte
// after the status is the coordinate type of R.
using LayerNrmPnt = _BPOS;

struct LayerUnion {
    uint8_t Status = 0;
    uint32_t Flag = 0;
    int32_t TM = 0;
    int32_t Pilot = 0;  // 1-based position of the representing member
    int32_t Spare[3] = {};
    int32_t Count = 0;
    int32_t* Members = nullptr;
};

// A grid cell: no head; col below 0 means deleted.
struct LayerCell {
    int32_t col = 0;
    int32_t row = 0;
};

// The common head, for code that works on every record kind.
template <class R>
inline bool IsLiveRecord(const R& r)
{
    if constexpr (requires { r.col; })
        return r.col >= 0;
    else if constexpr (requires { r.Status; })
        return r.Status == 1;
    else
        return r.status == 1;
}
template <class R>
inline uint32_t& FlagOf(R& r)
{
    if constexpr (requires { r.Flag; })
        return r.Flag;
    else
        return r.flag;
}
template <class R>
inline int32_t GetRecordTime(const R& r)
{
    if constexpr (requires { r.TM; })
        return r.TM;
    else
        return static_cast<int32_t>(r.tm);
}
template <class R>
inline void SetRecordTime(R& r, int32_t t)
{
    if constexpr (requires { r.TM; })
        r.TM = t;
    else
        r.tm = static_cast<uint32_t>(t);
}
