#pragma once
// The topological vector layer: one stored engine object that owns the
// element arrays (layer_elements.h), one attribute database per element
// kind, the display records and background image, the render titles, the
// display switches and its coordinate frame.
//
// Element operations take 1-based indices; an index, kind or null layer
// they do not accept gives 0, false or null, never an access outside an
// array. User-interface thread only.

#include <array>
#include <cmath>
#include <map>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <memory>
#include <utility>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_id_registry.h"
#include "engine/db/qem_db_owner.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/layer_services.h"
#include "engine/layer/layer_topology.h"
#include "engine/layer/spline_fit.h"
#include "util/core/zu_item_id.h"
#include "util/gfx/style_records.h"
#include "util/gfx/zu_geom.h"

class ElmHitList;
struct ZuFitResult;
class PackedBoxTree;
struct CheckTopologyStats;
class NodeLinkIndex;
class QemDb;
class ZuProgress;
struct QemSectionDesc;
namespace LayerFile {
struct MainFields;
}

// The link record a layer file may carry: nine values, then 16 bytes.
struct LayerLinkRecord {
    int32_t values[9] = {};
    uint8_t bytes[16] = {};
};

// A flat array of element records grown in place by realloc (which can
// move large blocks without copying them); new records are zero bytes,
// which is every record's empty state.
template <class R>
class LayerRecords {
    static_assert(std::is_trivially_copyable_v<R> && std::is_trivially_destructible_v<R>);

public:
    LayerRecords() = default;
    ~LayerRecords() { std::free(data_); }
    LayerRecords(const LayerRecords&) = delete;
    LayerRecords& operator=(const LayerRecords&) = delete;
    LayerRecords(LayerRecords&& o) noexcept : data_(o.data_), size_(o.size_)
    {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    LayerRecords& operator=(LayerRecords&& o) noexcept
    {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            o.data_ = nullptr;
            o.size_ = 0;
        }
        return *this;
    }

    size_t size() const { return size_; }
    R& operator[](size_t i) { return data_[i]; }
    const R& operator[](size_t i) const { return data_[i]; }
    R* begin() { return data_; }
    R* end() { return data_ + size_; }
    // Grows to n records; false (array unchanged) when memory runs out.
    bool Grow(size_t n)
    {
        if (n <= size_) return true;
        void* grown = std::realloc(static_cast<void*>(data_), n * sizeof(R));
        if (!grown) return false;
        data_ = static_cast<R*>(grown);
        std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(R));
        size_ = n;
        return true;
    }

private:
    R* data_ = nullptr;
    size_t size_ = 0;
};

// One kind's records and counters: the used count (highest index in use),
// the capacity (records allocated, record 0 included) and the count a file
// header announced while only the header is loaded.
template <class R>
struct LayerTable {
    LayerRecords<R> rec;
    int32_t used = 0;
    int32_t header = 0;

    int32_t Capacity() const { return static_cast<int32_t>(rec.size()); }
    R* Get(int32_t index, int any)
    {
        if (index < 0 || index >= Capacity()) return nullptr;
        if (any) return &rec[static_cast<size_t>(index)];
        return index <= used && IsLiveRecord(rec[static_cast<size_t>(index)])
                   ? &rec[static_cast<size_t>(index)]
                   : nullptr;
    }
    // Index from 1 to the used count, within the array.
    bool InRange(int32_t index) const { return index >= 1 && index <= used && index < Capacity(); }
    bool IsLive(int32_t index) const
    {
        return InRange(index) && IsLiveRecord(rec[static_cast<size_t>(index)]);
    }
};

// x, y and z exactly equal.
inline bool FPointEqual3D(const _FPOINT& a, const _FPOINT& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Splits a list of arcs into groups joined through shared end nodes (the
// polygons' form: through shared boundary arcs); entries taken into a group
// are set to 0. Answers the number of groups.
int GroupArcsByNodes(const QemLayer& layer, std::vector<int32_t>& arcs,
                     std::vector<std::vector<int32_t>>& groups);
int GroupPolsByArcs(const QemLayer& layer, std::vector<int32_t>& pols,
                    std::vector<std::vector<int32_t>>& groups);

// The growth rule of the element arrays: c + max(min(c, 100000), n + 255).
int32_t LayerGrowCapacity(int32_t capacity, int32_t need);

class QemLayer : public QemBase, public CoordInfo, public QemDbOwnerLayer {
public:
    QemLayer();
    ~QemLayer() override;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemLayer"); }

    // ---- Identity ----
    static QemLayer* FromId(int32_t id);
    static bool IsAlive(const QemLayer* layer);
    void SetId(int32_t id) override;
    void SetProject(QemBase* project) override;
    int32_t GetSortKey() const { return sortKey_; }
    void SetSortKey(int32_t key);
    void SetTitle(const QString* title) override;
    using QemBase::SetTitle;

    // ---- Databases ----
    QemDb* GetElmDb(int kind) const;
    // Flags: 2 exchange ids with the database there; 1 delete the old one.
    int SetElmDb(int kind, QemDb* db, int flags);
    int IsDbTitleKept(int kind) const;
    void SetDbTitleKept(int kind, int keep);
    void RecalcAll(uint32_t flags);
    static int DbSlotToElmType(int slot) { return ::DbSlotToElmType(slot); }

    // ---- State switches ----
    int32_t GetPolType() const { return PolType; }
    int32_t GetNoTextAlign() const { return NoTextAlign; }
    int32_t GetTextInScreen() const { return TextInScreen; }
    void SetNoTextAlign(int32_t value);
    void SetTextInScreen(int32_t value);
    int32_t GetNoQDisp(int bk) const { return bk ? NoQDispBk : NoQDisp; }
    void SetCompactOnLoad(int32_t value) { compactOnLoad_ = value; }
    int32_t GetCompactOnLoad() const { return compactOnLoad_; }
    int32_t GetUndoSwitch() const { return undo_; }
    void SetUndoSwitch(int32_t value) { undo_ = value; }
    const ScaleDispControl& GetScaleCtrl() const { return scaleCtrl_; }
    void SetScaleCtrl(const ScaleDispControl& record);
    bool IsInScaleRange(double denominator) const;

    // ---- Overrides of QemBase ----
    bool IsModified() const override;
    void SetModified(bool flag) override;
    void ClearModified() override;
    void SetVisible(int flag) override;
    bool IsShowable(uint8_t level) const override;
    bool IsEditable(uint8_t level) const override;
    bool HasAccessLevel0(uint8_t level) const override;
    bool HasAccessLevel1(uint8_t level) const override;
    bool HasAccessLevel2(uint8_t level) const override;
    bool HasAccessLevel3(uint8_t level) const override;
    bool SetShowable(uint8_t level, int flag) override;
    bool SetEditable(uint8_t level, int flag) override;
    void SetAccessFlags(uint8_t level, int flags) override;
    virtual int64_t GetLastChangeTime(int withDbs) const;

    // ---- QemDbOwnerLayer ----
    QemBase* GetOwnerObject() override { return this; }
    int32_t GetElmCount(int32_t kind, int32_t used) const override;
    bool IsLiveElm(int32_t kind, int32_t index, int32_t options) const override;
    int32_t ListLiveVec(int32_t kind, std::vector<int32_t>& list) const override;
    int SetElmTimeOf(int32_t kind, int32_t index, int64_t time) override;
    int32_t FindUnionOf(int32_t memberKind, int32_t element, int32_t* isPilot) const override;
    int32_t GetUnionMembers(int32_t memberKind, int32_t unionIndex,
                            std::vector<int32_t>& list) const override;
    bool IsLinked() const override;
    int32_t GetLinkRecordWord() const override { return link_.values[0]; }
    CoordInfo* GetOwnerFrame() override { return this; }
    bool GetArcOf(int32_t arc, QemDbArcView* out) const override;
    bool GetNodeOf(int32_t node, QemDbNodeView* out) const override;
    bool GetPolOf(int32_t pol, QemDbPolView* out) const override;
    bool GetPntOf(int32_t pnt, _FPOINT* position) const override;
    bool GetArcCPOf(int32_t arc, _FPOINT* point) override;
    bool GetArcAngleOf(int32_t arc, int32_t segment, int range, double* radians) override;
    bool GetArcLengthOf(int32_t arc, double* length) override;
    bool GetPolPerimeterOf(int32_t pol, double* length) override;
    bool GetPolAreaOf(int32_t pol, double* area) override;
    int32_t GetElmTimeOf(int32_t kind, int32_t index) const override { return GetElmTime(kind, index); }
    bool HasFlagOf(int32_t kind, int32_t index, uint32_t mask) const override
    {
        return HasFlag(kind, index, mask);
    }
    bool GetArcSplineOf(int32_t arc, uint32_t* type, int32_t* time) override;
    QemDb* GetElmDbOf(int32_t kind) const override { return GetElmDb(kind); }
    QString GetRenderTitleOf(int32_t kind) const override;
    // The link values pass from file to file unchanged; only the binary
    // reader sets them (and a duplicate clears the word).
    int32_t GetLinkWord() const { return linkWord_; }
    void SetLinkWord(int32_t word) { linkWord_ = word; }
    uint8_t GetLinkFlag() const { return linkFlag_; }
    void SetLinkFlag(uint8_t flag) { linkFlag_ = flag; }
    const LayerLinkRecord& GetLinkRecord() const { return link_; }
    void SetLinkRecord(const LayerLinkRecord& record) { link_ = record; }
    bool HasLinkValues() const { return linkWord_ != 0 || linkFlag_ != 0 || link_.values[0] != 0; }

    // ---- Display records and background image ----
    LayerDisp* GetLayerDisp(int kind, int bk);
    int SetLayerDisp(int kind, int bk, const LayerDisp& record);
    // The ten records as plain images, index 2 x slot + BK (node, arc,
    // polygon, point, cell): the form WriteLayerDispsXml and
    // QemBaseParser::ReadLayerDisp take.
    void GetLayerDispFields(std::array<LayerDispFields, 10>& out) const;
    void SetLayerDispFields(const std::array<LayerDispFields, 10>& in);
    LayerBkImage& GetLayerImage() { return bkImage_; }
    // Flags bit 1 (2): load ImagePath as it stands, without searching.
    QemLayerImage* GetBkImage(int flags);
    QemLayerImage* PeekBkImage() const { return image_.get(); }
    const QString* GetRenderTitle(int kind) const;
    void SetRenderTitle(int kind, const QString& title);

    // ---- Record lookup ----
    LayerArc* GetArc(int32_t index, int any = 0) { return arcs_.Get(index, any); }
    LayerNode* GetNode(int32_t index, int any = 0) { return nodes_.Get(index, any); }
    LayerPol* GetPol(int32_t index, int any = 0) { return pols_.Get(index, any); }
    LayerPnt* GetPnt(int32_t index, int any = 0) { return pnts_.Get(index, any); }
    LayerNrmPnt* GetNrmPnt(int32_t index, int any = 0) { return nrmPnts_.Get(index, any); }
    LayerCell* GetCell(int32_t index, int any = 0) { return cells_.Get(index, any); }
    const LayerArc* GetArc(int32_t index, int any = 0) const
    {
        return const_cast<QemLayer*>(this)->GetArc(index, any);
    }
    const LayerPol* GetPol(int32_t index, int any = 0) const
    {
        return const_cast<QemLayer*>(this)->GetPol(index, any);
    }
    // Member kind 1..4.
    LayerUnion* GetUnion(int kind, int32_t index, int any = 0);
    SplineFit* GetArcExt(int32_t arc, int any = 0);

    // Counters by kind (1, 2, 3, 4, 5, 8, 21..24); 0 for other kinds.
    int32_t GetUsedCount(int kind) const;
    int32_t GetCapacity(int kind) const;
    int32_t GetHeaderCount(int kind) const;
    void SetHeaderCount(int kind, int32_t count);
    // The used count grows with the elements a builder appends (records
    // 1..count must exist: reserve first). False for a bad kind or count.
    bool SetUsedCount(int kind, int32_t count);
    int32_t GetGridColumns() const { return gridColumns_; }
    int32_t GetGridRows() const { return gridRows_; }
    void SetGrid(int32_t columns, int32_t rows);

    // ---- Live tests and counts ----
    bool IsLiveUnion(int kind, int32_t index) const;
    bool HasLiveNodes() const;
    bool HasLiveArcs() const;
    bool HasLivePnts() const;
    bool HasLivePols() const;
    bool HasLiveCells() const;
    bool HasLiveUnions(int kind) const;
    int32_t CountLiveNodes() const;
    int32_t CountLiveArcs() const;
    int32_t CountLivePnts() const;
    int32_t CountLivePols() const;
    int32_t CountLiveCells() const;
    int32_t CountLiveNrmPnts() const;
    int32_t CountLiveUnions(int kind) const;
    int32_t CountArcExts() const;
    int32_t GetNodeCountEx() const { return std::max(nodes_.used, nodes_.header); }
    int32_t GetArcCountEx() const { return std::max(arcs_.used, arcs_.header); }
    int32_t GetPolCountEx() const { return std::max(pols_.used, pols_.header); }
    int32_t GetPntCountEx() const { return std::max(pnts_.used, pnts_.header); }
    // Moves on at every edit, extent update and freeing of elements: what
    // is derived from the geometry is current while it stays.
    uint64_t GetGeometryStamp() const { return geometryStamp_; }

    // ---- Flags ----
    bool HasFlag(int kind, int32_t index, uint32_t mask) const;
    bool HasFlagById(const _ITEMID& item, uint32_t mask) const { return HasFlag(item.type, item.item, mask); }
    bool IsElmFlagged(int kind, int32_t index) const { return HasFlag(kind, index, kElmCalcMark); }
    bool AnyNodeWithFlag(uint32_t mask) const;
    bool AnyArcWithFlag(uint32_t mask) const;
    bool AnyPntWithFlag(uint32_t mask) const;
    bool AnyPolWithFlag(uint32_t mask) const;
    bool AnyUnionWithFlag(int kind, uint32_t mask) const;
    bool AnyWithFlag(int kind, uint32_t mask) const;
    int32_t CountWithFlag(int kind, uint32_t mask) const;
    int SetElmFlags(int kind, int32_t index, uint32_t clear, uint32_t set);
    int SetElmFlagsById(const _ITEMID& item, uint32_t clear, uint32_t set);
    int SetFlagsAll(int kind, uint32_t clear, uint32_t set);
    int SetUnionFlagsAll(int kind, uint32_t clear, uint32_t set);
    int SetFlagsFromList(int kind, uint32_t bits, const std::vector<int32_t>& indices, bool keep);
    int32_t MarkPolBoundaryArcs(uint32_t bits);
    int SyncSelectionToDb(int kind);

    // ---- Index lists ----
    int ListWithFlag(int kind, uint32_t mask, std::vector<int32_t>& list) const;
    int32_t PruneListVec(int kind, std::vector<int32_t>& list) const;
    // The framework-array forms.
    int32_t ListLive(int kind, ZuArray<int32_t>& array) const;
    int32_t PruneList(int kind, ZuArray<int32_t>& array) const;

    // ---- Change times ----
    // t above 0 as given, else now.
    template <class R>
    static void SetElmTime(R& record, int64_t t)
    {
        SetRecordTime(record, static_cast<int32_t>(t > 0 ? t : NowTime()));
    }
    int32_t GetElmTime(int kind, int32_t index) const;
    int SetElmTimeAll(int kind, int64_t t);
    void SetElmTimeAllKinds(int64_t t);
    static int64_t NowTime();

    // ---- Capacity ----
    int ReserveNodes(int32_t n);
    int ReserveArcs(int32_t n);
    int ReservePols(int32_t n);
    int ReservePnts(int32_t n);
    int ReserveCells(int32_t n);
    int ReserveUnions(int kind, int32_t n);
    int ReserveNrmPnts(int32_t n);

    // ---- Lists and memory ----
    // Takes a block allocated with malloc that holds the lists of a file
    // read; frees the previous one.
    void SetBulkBlock(void* block, int64_t size, int32_t value);
    const void* GetBulkBlock() const { return bulk_; }
    // A block of `bytes` (malloc) that new lists are carved from, kept with
    // the file's block until the layer goes; null when memory runs out.
    void* AddListBlock(size_t bytes);
    bool IsInBulkBlock(const void* list) const;
    void FreeList(void* list);
    // Lists outside the bulk block are reallocated; a list inside it is
    // copied into a new allocation (the smaller size). Null when memory runs out.
    void* ReallocList(void* list, size_t oldBytes, size_t newBytes);
    // Sets a record's list and its count to a copy of `n` values (an empty
    // list for n <= 0); false, with both unchanged, when memory runs out.
    template <class T>
    bool SetList(T*& list, int32_t& count, const T* values, int32_t n)
    {
        if (n <= 0) {
            FreeList(list);
            list = nullptr;
            count = 0;
            return true;
        }
        const size_t bytes = sizeof(T) * static_cast<size_t>(n);
        void* grown = ReallocList(list, sizeof(T) * static_cast<size_t>(std::max(count, 0)), bytes);
        if (!grown) return false;
        std::memmove(grown, values, bytes);
        list = static_cast<T*>(grown);
        count = n;
        return true;
    }
    bool SetNodeArcs(LayerNode& node, const int32_t* arcs, int32_t n)
    {
        return SetList(node.A, node.Count, arcs, n);
    }
    bool SetArcPoints(LayerArc& arc, const _FPOINT* points, int32_t n)
    {
        return SetList(arc.AP, arc.Count, points, n);
    }
    bool SetPolBoundary(LayerPol& pol, const int32_t* arcs, int32_t n)
    {
        return SetList(pol.PBA, pol.BoundaryCount, arcs, n);
    }
    bool SetPolChildren(LayerPol& pol, const int32_t* children, int32_t n)
    {
        return SetList(pol.PCH, pol.ChildCount, children, n);
    }
    bool SetUnionMembers(LayerUnion& u, const int32_t* members, int32_t n)
    {
        return SetList(u.Members, u.Count, members, n);
    }

    // ---- Derived geometry ----
    // 1 updated; 0 for a record that is not live, an arc without points or
    // a polygon whose boundary names a missing arc (left unchanged).
    int UpdateArcExtent(LayerArc* arc);
    int UpdatePolExtent(LayerPol* pol);
    // Answers the number of live polygons whose extent could not be built.
    int32_t UpdateAllExtents();
    void OnArcGeometryChanged(int32_t index, bool full);

    // ---- Polygon tree and label points ----
    // Label point of one polygon: 1 found (out x, y; z 1), 0 not. Mode 10
    // the outline's centroid unchecked; 999 a point just right of the first
    // segment; 0 the centroid when it picks the polygon; else a raster
    // search with (mode, level), retried once with (5, 0) when the point
    // picks another polygon.
    int ComputePolLabelPoint(int32_t pol, _FPOINT& out, int mode, int level);
    // out: polygon count + 1 entries (x, y, found), index 0 unused. A cancel
    // ends the pass after the current polygon. 1.
    int ComputeAllLabelPoints(std::vector<_FPOINT>& out, int mode, int level, ZuProgress* progress);
    // Inserts pol below parent (0 the root): siblings it contains become its
    // children; when a larger sibling contains it, the insertion goes on
    // below that sibling, taking along what it adopted. Areas are read from
    // CP.z; labels are the polygons' label points; marks (null: all) name
    // the candidates; rootCapacity counts the root list's allocation. 1
    // inserted, 0 refused (bad index or parent, memory).
    int InsertIntoPolTree(int32_t pol, int32_t parent, const std::vector<_FPOINT>& labels,
                          int32_t& rootCapacity, const uint8_t* marks)
    {
        return InsertIntoPolTree(pol, parent, labels, rootCapacity, marks, nullptr);
    }
    // Rebuilds the polygon tree from geometry (a flat layer: only the root's
    // list, by ascending area). Polygons without an outline die. 1 done; 0
    // cancelled, with the tree, the polygons and labelsOut as they were.
    int RebuildPolTree(std::vector<_FPOINT>* labelsOut, ZuProgress* progress);
    int RebuildPolTree(ZuProgress* progress) { return RebuildPolTree(nullptr, progress); }

    // ---- Undo recording ----
    // Each hands the record as it stands now to the project's undo history,
    // so an edit calls it before it changes anything; false when the undo
    // switch is off, the layer has no project or none is installed. Union
    // kinds are 21..24 or the member kinds 1..4.
    bool UndoSaveNode(int32_t node);
    bool UndoSaveArc(int32_t arc);
    bool UndoSavePol(int32_t pol);
    bool UndoSavePnt(int32_t pnt);
    bool UndoSaveUnion(int kind, int32_t index);
    bool UndoSaveDbRecords(int kind, int32_t record, const std::vector<int32_t>* fields);
    bool UndoNoteNodeAdded(int32_t node);
    bool UndoNoteArcAdded(int32_t arc);
    bool UndoNoteUnionAdded(int kind, int32_t index);
    // The project's history off or on; the previous state (0 without one).
    int EnableProjectUndo(int on);

    // ---- Element editing ----
    // Appenders answer the new index, 0 (nothing changed) when the arrays
    // or the attribute records cannot grow. An attribute source s >= -998
    // initialises the new record from record s (a source outside the
    // records empties it); below that the record is left as it is. The
    // change time is `time` when above 0, else now (a caller adding many
    // at once reads the clock once).
    int32_t AddNodeRec(uint8_t status, int32_t arcCount, const _FPOINT* position, int32_t source,
                       int64_t time = 0);
    int32_t AddArcRec(uint8_t status, int32_t pointCount, int32_t n1, int32_t n2, int32_t source,
                      int64_t time = 0);
    int32_t AddPnt(uint8_t status, const _FPOINT* position, int32_t source);
    // Every point element goes, with the point attribute records (the
    // fields stay) and the point unions, so the next AddPnt answers 1
    // again. No undo: callers rebuild a layer's points from outside data.
    void ClearPnts();
    // Points not deleted (the header's count while only the header is loaded).
    int32_t GetLivePntCount() const { return CountLivePnts(); }
    // A complete arc with its end nodes (one node for a closed arc); 0 for
    // fewer than 2 points.
    int32_t AddArc(const _FPOINT* points, int32_t count, int32_t source);
    int32_t AddArcFromArray(const ZuArray<_FPOINT>& points, int32_t source);
    bool DeletePnt(int32_t pnt);
    // Unlinks the arc from its nodes and deletes the (at most two)
    // polygons it bounds.
    bool DeleteArc(int32_t arc);
    // Removes the first entry `id` from the node's list (nothing when it
    // is not there); a node left without entries dies.
    void UnlinkArcFromNode(int32_t node, int32_t id);
    // Flags bit 2 (4): x, y and z; else x and y. True when anything moved.
    bool MoveNode(int32_t node, const _FPOINT& position, int flags);
    // Splits at vertex b, or at point q on segment b. Flags: 1 refresh the
    // neighbouring polygons, 2 q keeps its own z, 4 insert the new arc into
    // the polygons of the old one, 8 a q on a vertex splits there. The new
    // node, 0 on refusal; the new arc to *newArc.
    int32_t SplitArc(int32_t arc, int32_t b, const _FPOINT* q, int32_t* newArc, int flags);
    // -1 on refusal; else JoinArcs at the kept node (join set) or 0.
    int32_t MergeNodes(int32_t kept, int32_t removed, int join, int mode);
    // Repeated vertices out (the start point kept exactly); true when any
    // was removed. An arc left as a single point dies.
    bool RemoveDuplicateVertices(int32_t arc);
    void SetCoordRecord(const CoordInfoRecord& record);

    // ---- Arc joining ----
    // Dissolves a node of degree two into the arc of its first entry. Mode
    // below 1: only a node without attribute values; up to 1: only arcs
    // with equal attributes (over `fields` when given); above 1: always.
    // `texts`: text fields whose values are joined. The surviving arc, 0
    // when nothing was joined.
    int32_t JoinArcs(int32_t node, int mode, int updatePols, const std::vector<int32_t>* fields,
                     const std::vector<int32_t>* texts = nullptr);
    // The "@@ID履歴" value of `removed` appended to that of `kept`.
    static bool AppendIdHistory(QemDb* db, int32_t kept, int32_t removed);
    int RebuildArcPolLinks(bool keep);

    // ---- Freeing ----
    void FreeArcs();
    void FreeNodes();
    void FreePnts();
    void FreePols();
    void FreeUnions(int kind);
    void FreeNrmPnts();
    void FreeAllElements();

    // ---- Cover trees ----
    bool HasCoverTree(int kind) const;
    QemLayerCoverQuad* GetCoverTree(int kind) const;
    void SetCoverTree(int kind, std::unique_ptr<QemLayerCoverQuad> tree);
    void DropCoverTree(int kind);

    // ---- Outlines, lengths, areas and extents ----
    // Points of arc |id| (backwards for a negative id); 1 when the array
    // then holds more than one point, 0 for a missing or dead arc.
    int AppendArcPoints(int32_t id, ZuArray<_FPOINT>& points);
    int AppendArcPointsVec(int32_t id, std::vector<_FPOINT>& points);
    // The arcs one after another, each shared node point once; 0 as soon as
    // one arc is missing or dead.
    int ChainArcs(const int32_t* ids, int32_t count, ZuArray<_FPOINT>& points);
    int ChainArcsVec(const std::vector<int32_t>& ids, std::vector<_FPOINT>& points);
    // Outer ring, then (withHoles) each hole ring followed by the outer
    // ring's first point; ringEnds gets the point count at each ring's
    // end. 1 with at least 3 points; 0 for a broken boundary.
    int GetPolPointsEx(int32_t row, ZuArray<_FPOINT>& points, ZuArray<int32_t>* ringEnds, int withHoles,
                       int reversed);
    int GetPolPoints(int32_t row, ZuArray<_FPOINT>& points, int withHoles, int reversed);
    int GetPolOutlineVec(int32_t row, std::vector<_FPOINT>& points, int reversed);
    // The drawing form: startFlags 1 where a hole's sub-path starts.
    int GetPolRings(int32_t row, std::vector<_FPOINT>& points, int withHoles, int reversed,
                    std::vector<uint8_t>* startFlags);
    // Hole rings, touching holes merged; returns their number.
    int GetHoleRings(int32_t row, std::vector<ZuArray<_FPOINT>>& rings, int max);
    int GetHoleRingsVec(int32_t row, std::vector<std::vector<_FPOINT>>& rings, int reversed);
    // Metres through the frame.
    int GetArcLength(int32_t index, double& length, ZuArray<double>* segments);
    int GetPolPerimeter(int32_t row, double& length);
    // Data units.
    double ArcLengthPlane(int32_t index) const;
    // Mode 2: on a conic through the frame's extent; else plain, in UTM
    // metres for degree frames. Never negative.
    int GetPolArea(int32_t row, double& area, int withHoles, int mode);
    // 1 when the point lies strictly inside the polygon: inside its outer
    // ring and in none of its holes, a point on a ring (a vertex too)
    // outside; 0 beyond its extent, for a dead polygon or a broken
    // boundary. flags: none yet (0).
    int PointInPol(const _FPOINT& point, int32_t row, int flags = 0);
    // The same on rings as GetPolPointsEx gives them (the outer ring, then
    // each hole, ringEnds at each ring's end).
    static int PointInPolRings(const _FPOINT& point, const ZuArray<_FPOINT>& points,
                               const ZuArray<int32_t>& ringEnds);
    double GetPolPlainArea(int32_t row, int withChildren);
    double GetChainArea(const int32_t* ids, int32_t count);
    int GetChainAreaEx(const int32_t* ids, int32_t count, double& area);
    double GetRingAreaLcc(const std::vector<_FPOINT>& ring, double parallel1, double parallel2);
    // Merges extents into rect; c counts what was merged so far.
    using CoordInfo::GetExtent;
    int32_t GetExtent(int kind, int flaggedOnly, int32_t c, FRect& rect);
    int GetElmExtent(int kind, int32_t index, FRect& rect, int32_t& c);
    bool GetUnionExtent(int kind, int32_t index, FRect& rect, int32_t& c);
    // Form 0: the frame's coordinate type; 1 plane (y before x), 2 degrees,
    // 3 paper. The project's forms where it has one.
    void FormatPoint(QString& text, const _FPOINT& point, int form, int digits, int option, int grouped);
    void FormatHeight(QString& text, double value, int withUnit, int grouped);

    // ---- Picking ----
    // Adds the elements of one type (1 arc, 2 node, 3 polygon, 4 point, 5
    // cell) at p to the list; answers the list's count, 0 (list untouched)
    // when the display mode does not draw the type. Null mode: the
    // project's current one.
    int HitTest(const _FPOINT& p, int type, ElmHitList* hits, int flags, double scale, QemDispMode* mode);
    // Picking scans a layer of fewer arcs than this; above, it asks a box
    // tree of the arcs' extents, built on the first pick after a change.
    static constexpr int32_t kArcIndexMin = 512;
    // The arcs whose extents meet the box, ascending (dead arcs may be
    // among them); null below kArcIndexMin arcs.
    const std::vector<int32_t>* FindArcsNear(const FRect& box, std::vector<int32_t>& out);
    // The same for the point elements in the box, from a tree of their
    // positions.
    const std::vector<int32_t>* FindPntsNear(const FRect& box, std::vector<int32_t>& out);
    int HitTestDefault(const _FPOINT& p, int type, ElmHitList* hits);
    // Polygon flags: 0x1 the boundary counts as inside (-1), 0x8000
    // excluded polygons count, 0x10000 the winding rule after the crossing rule.
    // From the root (start 0) only the top-level polygons whose extents
    // hold the point are descended, found through a box tree in a layer of
    // kArcIndexMin or more of them.
    int32_t FindPolAt(const _FPOINT& p, int32_t start, int polFlags);
    int32_t FindDeepestPolAt(const _FPOINT& p, int32_t pol, int polFlags);
    int32_t FindDeepestPolAtMasked(const _FPOINT& p, int32_t pol, int polFlags, const uint8_t* mask);
    int PolContains(const _FPOINT& p, int32_t pol, int polFlags);
    int PolCrossingTest(const _FPOINT& p, const int32_t* ids, int32_t count, int polFlags);
    bool PolWindingContains(const _FPOINT& p, const int32_t* ids, int32_t count);
    RenderParams* GetTypeRenderParams(int type);
    int32_t FindRenderKeyFields(int type);
    bool IsArcPenShownAt(QemDb* db, int32_t index, int32_t keyField, RenderParams* params, double scale);
    bool IsPntPatShownAt(QemDb* db, int32_t index, int32_t keyField, RenderParams* params, double scale);

    // ---- Snapping and arc part picking ----
    // The parts of arcs near p: flags 0x1 vertices, 0x2 segments, 0x4000
    // several end-vertex hits at one node, 0x8000 vertex against segment by
    // distance only, 0x10000000 every part in the aperture. tolerance: x and
    // y half sizes of the aperture, z the slack of equal distances (0: the
    // frame tolerance). 1 vertex hits, 2 segment hits, 0 none.
    int FindArcPartsEx(const _FPOINT& p, int flags, const _FPOINT& tolerance, ZuArray<_ITEMIDEx>& out,
                       int elliptic, int useContext, int useEditVertex, int skipMarked, int onlyFlagged,
                       double scale);
    int FindArcParts(const _FPOINT& p, int flags, const _FPOINT& tolerance, ItemIdArray& out, int elliptic,
                     int useContext, int useEditVertex, int skipMarked, int onlyFlagged, double scale,
                     _FPOINT* point, double* distance);
    // The first hit only.
    int FindArcPart(const _FPOINT& p, int flags, const _FPOINT& tolerance, int32_t* arc, int32_t* part,
                    int elliptic, int useContext, int useEditVertex, int skipMarked, int onlyFlagged,
                    double scale, _FPOINT* point, double* distance);
    // The parts an edit must not snap to. Mode 0 off, -1 the whole arc,
    // any other value the parts next to the vertex (or node) being moved.
    void SetSnapContext(int mode, int32_t arc, int32_t vertex, int32_t node);
    void SetEditVertex(int32_t arc, int32_t vertex);
    // Kind 1 vertex, 2 segment.
    bool IsNearSnapContext(int32_t arc, int32_t part, int kind) const;
    bool IsNearEditVertex(int32_t arc, int32_t part, int kind) const;
    // The nearest snap target of the kinds asked (0x40 points, 0x1 nodes,
    // 0x2 interior arc vertices, 0x8 nearest points on arcs, 0x4 segment
    // midpoints, 0x2000000 arc label points, 0x400 extension points,
    // 0x4000000 polygon label points (answered as 0x4), 0x10 crossings of
    // arcs, 0x80 edges of the frame) within p +- (tx, ty): its kind, 0 for
    // none. The point comes with z 0; distances are plain data units.
    int Snap(int kinds, const _FPOINT& p, double tx, double ty, int elliptic, _FPOINT* out, double* distance,
             _ITEMID* ref, double scale);

    // ---- Area selection ----
    // The elements of one type inside (or, flag 0x1, touching) the area:
    // rings one after another, ringEnds one past each ring's last point
    // (empty: one ring), ring 0 the outer boundary. Flags 0x2 the display
    // mode's switches, 0x4 only Flag bit 0, 0x8 switches not applied after
    // all, 0x10 scale filter, 0x20 the boundary counts as inside. Appends
    // in index order; answers the array's count.
    int FindInAreaEx(const FPointArray& area, const ZuArray<int, int>& ringEnds, int type, ItemIdArray& out,
                     int flags, double scale);
    int FindInArea(const FPointArray& area, const ZuArray<int, int>& ringEnds, int type, ItemIdArray& out,
                   int touch, int useDisplay);
    int FindInPolygon(const FPointArray& area, int type, ItemIdArray& out, int touch, int useDisplay);
    int FindInPolygon(const std::vector<_FPOINT>& area, int type, ItemIdArray& out, int touch,
                      int useDisplay);
    // The live arcs of block (column, row) of an n x n division of the
    // frame's extent (outer columns and rows open to infinity; n <= 1: all).
    int GetArcsInBlock(int32_t column, int32_t row, int32_t n, std::vector<int32_t>& out, int onlyFlagged);

    // ---- Arc cleaning and noding ----
    // These leave the modified mark and the topology check to the caller;
    // cancels answer the complement of the count reached.
    int32_t CleanArcs(int flaggedOnly, int markOnly, ZuProgress* progress);
    // Options 0x1 flagged arcs only, 0x2 keep the flagged one of a pair.
    int32_t RemoveDuplicateArcs(int options, int markOnly, ZuProgress* progress);
    // 1 a vertex, 2 a segment point within p +- tolerance among `arcs`.
    int FindSnapTarget(const _FPOINT& p, const _FPOINT& tolerance, int32_t* arc, int32_t* index,
                       _FPOINT* point, const int32_t* arcs, int32_t count);
    int32_t SnapArcVertices(int flaggedOnly, double factor, ZuProgress* progress);
    // Options 0x1 collinear overlaps, 0x2 crossings, 0x4 list only, 0x10 no
    // marking, 0x20 new nodes get Flag 0x20000. List mode: the pairs found;
    // -1 when arcs were split or nodes merged; 0 none.
    int IntersectArcs(int32_t a, int32_t b, int options, const FPointArray* clipRing, FPointArray* outPoints);
    // Mode 0x2 node, 0x1 overlaps too, 0x4 mark only, 0x10 no marking, 0x8
    // snap vertices first; selection 0x1/0x2 flagged arcs, 0x2 every pair,
    // 0x4 keep flagged duplicates, 0x1000 no self-crossings. 1 done, 0
    // cancelled.
    int NodeArcs(int mode, int selection, const FPointArray* clipRing, FPointArray* outPoints,
                 int32_t* outCount, ZuProgress* progress);
    int32_t RemoveDuplicatePnts(int flaggedOnly, int markOnly, std::vector<int32_t>* firstOfGroups);

    // ---- Repair of traced line work ----
    // Like the cleaning above, these leave the modified mark and the
    // topology check to the caller. Clusters of arcs shorter than `limit`
    // (and of at most `limit` points) become one node at their nodes' mean;
    // true when one was collapsed. Undo is written for what goes and comes.
    bool CollapseShortArcs(double limit);
    void CollectShortArcCluster(int32_t arc, std::vector<int32_t>& nodes, double limit);
    // Three-arc junctions whose stem stops short of, or runs past, a
    // straight bar are moved onto the bar; mode 1 also averages the others.
    void SquareTNodes(double tolerance, int mode);
    bool SquareTNode(int32_t node, double tolerance);
    void AverageTNode(int32_t node, double tolerance);
    // A short step between two runs at right angles becomes their corner.
    void SquareArcCorners(double tolerance);
    void SquareCornersOfArc(int32_t arc, double tolerance);

    // ---- Arc simplification ----
    // Methods 0 sector, 1 strip (x 0.6, ends kept), 2 strip then sector, 3
    // short segments out down to 2 points, 4 Douglas-Peucker, 5 short
    // segments out down to a point (a collapsed arc goes, its nodes merged).
    // Smoothing 0 none, 2 Bezier, else the Hermite spline (1: the former
    // points kept as the arc's extension record). Flags bit 0 flagged arcs
    // only. A cancel changes nothing. True when an arc changed.
    bool SimplifyArcs(int method, double tolerance, double angle, int smoothing, int flags,
                      ZuProgress* progress);
    bool SimplifyArc(int32_t arc, int method, double tolerance, double angle, int smoothing);

    // ---- Control-point transformation ----
    // Every coordinate of the layer moved by the transform fitted from the
    // pairs' P to R (W the weight) and the layer given the target frame. A
    // paper target takes R in millimetres unless flag 0x1000 (Helmert,
    // affine). 1 done; 0 (layer untouched) for too few pairs or a failed fit.
    int TransformHelmert(const std::vector<_BPOS>& pairs, const CoordInfoRecord& target, int flags,
                         ZuFitResult* fit, ZuProgress* progress);
    int TransformAffine(const std::vector<_BPOS>& pairs, const CoordInfoRecord& target, int flags,
                        ZuFitResult* fit, ZuProgress* progress);
    int TransformBilinear(const std::vector<_BPOS>& pairs, const CoordInfoRecord& target,
                          ZuProgress* progress);

    // ---- Extracting flagged elements ----
    // A new layer of the same settings and fields holding the flagged
    // arcs, the boundary arcs of flagged polygons, their end nodes, the
    // flagged polygons with their holes and the flagged points, numbered
    // from 1; null when the empty copy cannot be made. The source is left
    // as it is.
    std::unique_ptr<QemLayer> ExtractFlagged();
    // Adds the live elements of source (arcs with their nodes, polygons,
    // points, grid cells, unions) and their attributes, renumbered densely
    // after this layer's own. Options and treeOptions as the bits the
    // append takes (-1 all). The source is left as it is; its positions
    // are carried into this layer's frame, which stays. 1 done; 0 for no
    // source, no room, or a cancel (what was appended so far stays).
    int AppendLayer(QemLayer* source, uint32_t options, uint32_t treeOptions, ZuProgress* progress);
    int AppendLayer(QemLayer* source, uint32_t options, ZuProgress* progress)
    {
        return AppendLayer(source, options, 0, progress);
    }
    // The index of field "@LayerTitle" in the database of the element type,
    // added as a text field holding the layer's title in every record when
    // missing; -1 without a database.
    int32_t EnsureLayerTitleField(int type);

    // ---- Topology building ----
    // Every face of the arc network as a clockwise polygon, nested, with
    // the attributes of the old polygon most of its arcs bounded and label
    // points. arcFilter 0x1 flagged arcs only, 0x10 RA/LA as they are;
    // stats: eight counters (built, dead ends, -, dangling, stray loops,
    // mixed sources, micro, too large). 1 built; 0 abandoned or cancelled,
    // the polygons as they were.
    int BuildTopology(int arcFilter, int proceedOnErrors, int keepDangling, int32_t* stats, uint32_t options,
                      ZuProgress* progress);
    // One face walk from startArc leaving startNode: 1 a ring (in ring;
    // passed gets the arcs of excursions cut out of it), 2 a degenerate
    // closed arc, 3 a dangling end, 4 a dead end, 5 a stray loop or spike.
    int TraceRing(int32_t startArc, int32_t startNode, int mode, int keepDangling, std::vector<int32_t>& ring,
                  std::vector<int32_t>& passed);
    // The arc after `a` (as it leaves the node) in the node's
    // counter-clockwise order that the mode allows; 0 none.
    int32_t NextArcAtNode(int32_t node, int32_t a, int mode);

    // ---- Polygons from closed arcs ----
    // Every polygon replaced by one per closed arc (flagged ones when
    // asked), a flat list by ascending area. Options: 0x3 label point mode
    // (0x2: fixed points), 0x1000 no micro test, 0x2000 polygon attributes
    // left, 0x4000 attributes of the old polygon on the arc's side,
    // 0x40000000 anticlockwise rings become holes, 0x80000000 TM keeps the
    // source arc. stats[6] counts micro-polygons. The new polygon count; 0
    // (old polygons kept) when no arc qualifies.
    int32_t PolygonsFromClosedArcs(int onlyFlagged, uint32_t options, int32_t* stats, ZuProgress* progress);
    int32_t PolygonsFromClosedArcs(int onlyFlagged, ZuProgress* progress)
    {
        return PolygonsFromClosedArcs(onlyFlagged, 1, nullptr, progress);
    }

    // ---- Merging near nodes and closing gaps ----
    // Options: bits 0-3 mode, 4-7 end-only, 8-11 selected-target, 0x1000
    // no-join, 0x2000 connect, 0x4000 reverse-context, 0x8000 aligned,
    // 0x10000 forward, 0x20000 move-only, 0x40000 meet-halfway. The number
    // of joins.
    int32_t MergeNearNodes(int options, double distance, int extend, int selection, const FPointArray* region,
                           const std::vector<int32_t>* fields, ZuProgress* progress);
    int32_t MergeNearNodes(int options, double distance, int extend, int selection, const FPointArray* region,
                           ZuProgress* progress)
    {
        return MergeNearNodes(options, distance, extend, selection, region, nullptr, progress);
    }
    bool FindArcAhead(const _FPOINT& p, const _FPOINT& q, double tx, double ty, int32_t* arc,
                      int32_t* segment, _FPOINT* point, double* distance, int useEditVertex, int useContext,
                      int skipMarked, int onlySelected);

    // ---- Attribute text and field roles ----
    // The element's id, position, height, area and length (each when asked
    // or given) and the values of `fields` (ended by a negative number, at
    // most 100), separated by `separator` (a line feed when null), or as an
    // HTML table when the separator holds "@HtmlTable". outFlags: 2 for the
    // table, bit 0 when a listed field holds HTML. 1 when the text is not
    // empty. Fields with the hidden-value mark are left out when `mode`
    // shares a bit with the hidden-field mask.
    int BuildAttrHtml(int32_t index, const _FPOINT& point, int showId, int showXY, int showZ,
                      const double* area, const double* length, QemDb* db, const int32_t* fields,
                      int* outFlags, const QString* separator, uint32_t mode, QString& text);
    // The plain form for a grid cell: "col:row", position, field values.
    int BuildCellAttrText(int32_t index, const _FPOINT& point, int showCell, int showXY,
                          const int32_t* fields, int* outFlag, const QString* separator, QString& text);
    // Sorts the fields of the kind's database into style roles and label
    // fields (at most count - 1, then -1). Fields taking part: those whose
    // selection byte is set, else by `which`: 0 DispKeyF, 1 DispKeyB, 2
    // Qdisp, 3 either display key. Level >= 0 leaves out label fields not
    // shown at that level. Answers the number of label fields.
    int32_t ClassifyDbFields(int kind, ElmStyleCache& roles, int32_t* labelFields, int32_t count, int which,
                             const uint8_t* selection, uint32_t mode, int32_t level);
    // The process-wide mask of modes that hide marked fields (bit 1 printed
    // labels, bit 2 written XML); set at start-up from the settings.
    static void SetHiddenFieldMask(uint32_t mask);
    static uint32_t GetHiddenFieldMask();

    // ---- Polygon records and rings from arc sets ----
    // The new polygon, its ring stored clockwise, appended to parent's
    // children (parent below 0: to none); 0 for no arcs.
    int32_t AddPol(const int32_t* arcIds, int32_t count, int32_t sourceRecord, int32_t parent);
    // The polygon dies; its children move to its parent (or the nearest
    // live ancestor). 0, with nothing changed, for a bad index or parent.
    int DeletePol(int32_t index);
    // A closed ring out of an unordered set of signed arc ids, clockwise.
    int RingFromArcList(const std::vector<int32_t>& arcIds, std::vector<int32_t>& outRing);
    // Signed area of the ring the arcs walk (positive clockwise with y up):
    // each arc's points in walk direction, its last point dropped, closed on
    // the first. False for no arcs or an id that names no live arc.
    bool RingArea(const int32_t* ids, int32_t count, double& area, int options);
    // The same over the arcs used once in a map of use counts.
    int RingFromArcMap(const std::map<int32_t, int32_t>& arcMap, std::vector<int32_t>& outRing);

    // ---- Unions ----
    // A new live union of the member kind (1..4) without a pilot; 0 for
    // count below 1, another kind or no memory. Members null: all 0.
    int32_t AddUnion(int memberKind, uint8_t status, int32_t count, const int32_t* members);
    int32_t AddUnionFromList(int memberKind, const std::vector<int32_t>& list);
    // The pilot by 1-based position (byPosition), or as the first member
    // equal to value. 0 for a dead union or a position outside the list.
    int SetUnionPilot(int memberKind, int32_t index, int32_t value, int byPosition);
    // Every union of the kind dies; no undo.
    void DeleteAllUnions(int memberKind);
    // Unions rebuilt from the records sharing the values of keyFields (kind
    // in the low four bits; 0x100 arcs split by connection through nodes,
    // 0x200 polygons by shared arcs, 0x400 records whose key fields hold
    // no value (an empty text, a number field's 0) join none), numeric
    // spreadFields shared out over
    // the members (mode 0 evenly, 1 by length or area, else by
    // weightField). 1 done; 0 refused or cancelled, the unions and values
    // as they were.
    int BuildUnionsByFields(int kindAndOptions, const std::vector<int32_t>& keyFields, int atLeastTwo,
                            const std::vector<int32_t>& spreadFields, int spreadMode, int32_t weightField,
                            ZuProgress* progress);
    // The unions of a kind rebuilt from the records sharing the key fields'
    // values, nothing shared out; with skipBlank a record without a value
    // joins none.
    int MakeUnionsByKey(int kind, const std::vector<int32_t>& keyFields, int atLeastTwo, int skipBlank,
                        ZuProgress* progress);

    // ---- Arc label points ----
    int GetArcMidpoint(int32_t arc, _FPOINT* point, int32_t* segment, double* direction, int kind);
    int GetArcCP(int32_t arc, _FPOINT* point, int32_t* segment, double* direction, int kind);
    // The direction in radians of live arc `arc` at its label position:
    // range 0 folded into -pi/2..pi/2, 1 in 0..2pi, 2 in -pi..pi; x and y
    // differences are taken in metres. The segment is the one the
    // label-segment parameter names for the arc, else the one holding the
    // stored label point, else the one holding the half-length point. False
    // for a missing arc or one of no length.
    bool GetArcCPAngle(int32_t arc, double* angle, int range);
    int GetArcCPDirection(int32_t arc, double* direction, int kind)
    {
        return GetArcCPAngle(arc, direction, kind) ? 1 : 0;
    }
    int FindArcCPSegment(const LayerArc& arc) const;
    int PlaceArcCP(int32_t arc, const _FPOINT& point);
    int RehomeArcCP(int32_t arc);

    // The label-segment parameter: a block of 32-bit words owned by whoever
    // set it (the arc label pass, the field calculator for one call), read
    // by GetArcCPAngle and never saved. Its first word against the used arc
    // count N says what it holds: N, one segment index per arc (word j for
    // arc j, -1 none); N + kLabelSegmentForAll, the segment in word 1 for
    // every arc; N + kLabelSegmentFixedAngle, the angle (a double in words 2
    // and 3) for every arc. A block too short for its form, or whose first
    // word is none of these, is no parameter.
    static constexpr int32_t kLabelSegmentForAll = 999;
    static constexpr int32_t kLabelSegmentFixedAngle = 1999;
    struct LabelSegmentParam {
        const int32_t* block = nullptr;
        size_t words = 0;
    };
    // Answers the parameter it replaces.
    LabelSegmentParam SetLabelSegmentParam(const int32_t* block, size_t words);
    LabelSegmentParam SetLabelSegmentParam(const LabelSegmentParam& param)
    {
        return SetLabelSegmentParam(param.block, param.words);
    }
    const LabelSegmentParam& GetLabelSegmentParam() const { return labelSegment_; }
    // Sets a parameter for its own lifetime, then puts the one before back
    // (a null layer: nothing).
    class LabelSegmentScope {
    public:
        LabelSegmentScope(QemLayer* layer, const int32_t* block, size_t words)
            : layer_(layer),
              previous_(layer ? layer->SetLabelSegmentParam(block, words) : LabelSegmentParam{})
        {
        }
        ~LabelSegmentScope()
        {
            if (layer_) layer_->SetLabelSegmentParam(previous_);
        }
        LabelSegmentScope(const LabelSegmentScope&) = delete;
        LabelSegmentScope& operator=(const LabelSegmentScope&) = delete;

    private:
        QemLayer* layer_;
        LabelSegmentParam previous_;
    };

    // ---- Arc extension records ----
    SplineFitMap& GetArcExts() { return *arcExts_; }

    // ---- Server ----
    bool IsServerHosted() const { return !ServerHost.isEmpty() && !ServerLayer.isEmpty(); }
    bool IsServerLayer() const { return IsServerHosted(); }

    // ---- Compaction ----
    // Removes every dead element, renumbers the survivors in their order
    // and rewrites every reference and attribute database with them. 0
    // (nothing changed) for a layer that carries link values.
    int Compact();
    // Drops members that are out of range or dead; a union left without
    // members dies. Pack 1 moves the live unions down to 1, 2, ...
    void CleanUnionMembers(int memberKind, int pack);
    // ---- Topology check and node relinking ----
    // Flags: 0x1 check the arcs (repeated vertices out, arcs under two
    // points die), 0x2 the polygons (those without a closed boundary die,
    // parents rewritten), 0x100 arcs above the setting CheckMaxArcPos die
    // (never passed by readers: a display setting must not delete data on
    // load). Broken node links rebuild the nodes by position, keeping every
    // node that still sits at an arc end with its attributes. 1 when the
    // nodes were rebuilt, else 0 (also when cancelled). The layer is marked
    // modified when anything was repaired.
    int CheckTopology(int flags, CheckTopologyStats* stats, ZuProgress* progress);
    // Whether CheckTopology(flags) would find nothing to repair and nothing
    // to rewrite: its tests, reading only.
    bool IsTopologySound(int flags) const;
    // Nodes relinked from the arc ends by position (flags 0x1 in 3-D, 0x10
    // keeps the project's undo history). False when cancelled.
    bool RebuildNodeLinks(int flags, ZuProgress* progress);
    // One arc end (+arc its start, -arc its end) onto the node at its point
    // from the index, or a new node without arcs; the node, 0 for none. The
    // caller fills the nodes' arc lists.
    int32_t LinkArcEnd(int32_t id, NodeLinkIndex& index, int is3d);
    // JoinArcs at every qualifying node of degree two; the number of joins.
    int32_t JoinArcsAtNodes(int flaggedArcs, int flaggedNodes, const std::vector<_FPOINT>* area, int mode,
                            int updatePols, const std::vector<int32_t>* fields,
                            const std::vector<int32_t>* texts);

    // ---- Grid cells ----
    bool PointToCell(const _FPOINT& point, LayerCell& cell) const;
    static void PointToCellIn(const _FPOINT& point, LayerCell& cell, const FRect& extent, int32_t columns,
                              int32_t rows);
    void PointToCellIn(const _FPOINT& point, LayerCell& cell, const FRect& extent) const
    {
        PointToCellIn(point, cell, extent, gridColumns_, gridRows_);
    }
    bool GetCellRect(const LayerCell& cell, FRect& rect) const;
    void GetCellCentreIn(const LayerCell& cell, _FPOINT& point, const FRect& extent) const;
    int32_t FindCell(int32_t column, int32_t row) const;
    int32_t AddCell(const LayerCell* cell);
    void SortCells();
    int32_t PurgeCells(ZuProgress* progress);

    // ---- Binary form ----
    // Flags: 0x1 elements, 0x2 databases (with records), 0x4 background
    // image, 0x8 (with 0x1) extension records, 0x10 memory blocks and the
    // name-to-text map; -1 all.
    int WriteBinary(CFile* file, int* code, ZuProgress* progress, int flags);
    int ReadBinary(CFile* file, int* code, ZuProgress* progress, int flags);
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // Older versions of the form (4 to 6); 0 with code 1002 while no reader
    // of them is installed.
    int ReadBinaryV6(CFile* file, int* code, ZuProgress* progress, int flags);
    // Version 5 (handing a file that is not one to version 4) and version 4,
    // read only; 1 read, 0 not (102 short, 1002 not such a layer, 1003
    // malformed, 9 stopped).
    int ReadBinaryV5(CFile* file, int* code, ZuProgress* progress, int flags);
    int ReadBinaryV4(CFile* file, int* code, ZuProgress* progress, int flags);
    // The old project readers' entry: version 5, else version 4 from the
    // same place, with no progress shown.
    int ReadBinaryOld(CFile* file, int* code, ZuProgress* progress, int flags);
    // The version 6 reader (going on to 5 and 4) that start-up installs as
    // the older reader.
    static int ReadOlderForms(QemLayer& layer, CFile* file, int* code, ZuProgress* progress, int flags);
    // 700 for the current form, else the older version read (600, 500, 400).
    int GetFormatVersion() const { return formatVersion_; }

    // ---- Layer server ----
    // The layer's binary form fetched from a layer server (the reader of a
    // file holding a server reference calls it). Only a server that the
    // setting "SystemEnvMgr"/"LayerServers" lists, or that the installed
    // QemLayerServer confirms, is contacted. 1 read: the layer keeps host,
    // name and port, loses its path and records no undo. 0 otherwise: code
    // 0 when the exchange failed, kQemIoCannotRead for a server not allowed,
    // the binary reader's code for a reply that cannot be read.
    int ReadFromServer(const QString& host, int32_t port, const QString& name, int32_t request, int* code);
    // Reads a reply record's entry 0 as the layer's binary form; a form
    // that names a server in its turn is refused (kQemIoDamaged).
    int ReadServerReply(const QByteArray& reply, int* code);
    // The server's answer to a commit (10) or release (11); 0 for a layer
    // that is not server-hosted or a failed exchange. The commit carries
    // no layer data, so it never clears the modified flag: edits of a
    // server-hosted layer cannot be stored.
    int CommitToServer(int32_t parameter);
    int ReleaseOnServer();
    // The setting's list ("host" or "host:port", "[v6-address]:port",
    // separated by ";" or ","; hosts without regard to case), else the
    // installed confirmation.
    static bool IsLayerServerAllowed(const QString& host, int32_t port, const QString& name);

    // ---- XML form ----
    // The <QemLayer> element at indent level; progress goes to the
    // databases' writers. A writer carrying the name "NoData" gets the
    // element lists empty and no embedded image.
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    // One completed element: 1 taken, 0 not the layer's.
    int ReadXml(ZuXmlElement* element, QemBaseParser* parser);
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override
    {
        return ReadXml(element, parser);
    }
    void OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlChildEnd(ZuXmlElement* element, QemBaseParser* parser) override;
    // Extents, database record counts and the topology check after a read;
    // the layer is left unmodified.
    void OnXmlLoaded(QemBaseParser* parser) override;

    // ---- Files and duplication ----
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    int Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress) override;
    int LoadDeferred(int a, ZuProgress* progress) override;
    int ReadInfo(CFile* file, int* code);
    int ReadInfoFile(const QString& path, int flags, int* code);
    // Options: 0x3 mode (0 empty, 1/3 full, 2 flagged elements), 0x100
    // topology of a mode-2 copy, 0x1000 no compaction, 0x2000 no background
    // image, 0x8000 title unchanged. The caller owns the copy.
    std::unique_ptr<QemLayer> Dup(int options);
    std::unique_ptr<QemLayer> DupThroughFile(int options, CFile* file);

    // ---- Members the file forms and painters read and write directly ----
    int32_t PolType = 0;
    int32_t PolCPosType = 1;
    int32_t PolFillLevel = 0;
    int32_t NoTextAlign = 0;
    int32_t TextInScreen = 0;
    int32_t NoAttrInq = 0;
    int32_t SpareSwitch = 0;
    int32_t NoQDisp = 0;
    int32_t NoQDispBk = 0;
    CoordInfoRecord SecondFrame{};
    QString ServerHost;
    QString ServerLayer;
    int32_t ServerPort = 1020;
    // Value 0: what the server's read reply gave the layer to keep with its
    // link; the others stay 0.
    std::array<int32_t, 4> ServerState{};
    // The spare value of the layer's record in a project file: the project's
    // reader sets it and its writer stores it back; nothing else reads it.
    void SetSpareValue(int32_t value) { SpareValue = value; }
    int32_t GetSpareValue() const { return SpareValue; }
    int32_t SpareValue = 0;
    // Carried drawing parameters, taken over by the project that attaches
    // the layer; the drawing-parameter class is above this library.
    std::unique_ptr<QemBase> CarriedParams;

private:
    template <class R>
    friend struct LayerTableOps;
    friend struct LayerOlderForms;
    struct LabelSegmentView;

    bool PassesProject(bool (QemBase::*check)(uint8_t) const, uint8_t level) const;
    // The topology check's tests of one element. A node's arc end (+arc its
    // start, -arc its end): 0 sound, 1 broken, 2 on an arc under two points.
    int NodeEndFault(int32_t node, int32_t end) const;
    // An arc end sits on its node, which lists it.
    bool ArcEndSound(int32_t end) const;
    // Every boundary arc is live with points, and the ring closes.
    bool PolBoundarySound(const LayerPol& pol) const;
    // Every polygon's boundary is sound and its children name it.
    bool PolsSound() const;
    // The vertex limit of the check's flag 0x100, 0 for none.
    static int32_t CheckMaxArcPoints(int flags);
    // The arc ends at a moved node follow it; the points next to it within
    // the tolerance go.
    void SettleArcEndsAtNode(int32_t node, double tolerance);
    int WriteBinaryBody(CFile* file, int& code, ZuProgress* progress, int flags);
    int ReadBinaryBody(CFile* file, int& code, ZuProgress* progress, int flags);
    bool ReadElements(CFile* file, int& code, ZuProgress* progress, uint64_t base, uint64_t fileLength,
                      const LayerFile::MainFields& main, const QemSectionDesc* tables, int64_t total);
    void ReadBkImage(CFile* file, uint64_t base, const QemSectionDesc& embedded);
    LabelSegmentView ReadLabelSegmentParam() const;
    QString PointText(const _FPOINT& point);
    double SegmentDirection(const LayerArc& arc, int32_t segment, int kind) const;
    int FindSegmentNear(const LayerArc& arc, double x, double y, _FPOINT* foot) const;
    void ScaleFactors(double& kx, double& ky) const;
    // The root's list while the tree is rebuilt: each top-level polygon's
    // place in order of arrival (0: not in it; a polygon leaving the list
    // keeps its entry until the rebuild compacts it), and the polygons the
    // current insertion may meet, each once.
    struct PolTreeRoots {
        std::vector<int64_t> place;
        int64_t next = 0;
        std::vector<int32_t> candidates;
        std::vector<int32_t> order;
    };
    int InsertIntoPolTree(int32_t pol, int32_t parent, const std::vector<_FPOINT>& labels,
                          int32_t& rootCapacity, const uint8_t* marks, PolTreeRoots* roots);
    template <class R>
    int Reserve(LayerTable<R>& table, int32_t n, int dbSlot);
    // The record of an ID read from XML, the array grown to it; null for an
    // ID refused (see qem_layer_xml.cpp).
    template <class R>
    R* XmlRecord(LayerTable<R>& table, int32_t id, int32_t minId, int dbSlot, int32_t& readSoFar);
    _FPOINT ToGrid(const _FPOINT& p) const;
    _FPOINT FromGrid(const _FPOINT& g) const;
    void FreeTableLists(LayerTable<LayerUnion>& table);

    std::array<QemDb*, 5> dbs_{};
    std::array<uint8_t, 5> keepDbTitle_{};
    std::unique_ptr<QemLayerImage> image_;
    LayerTable<LayerNode> nodes_;
    LayerTable<LayerArc> arcs_;
    LayerTable<LayerPnt> pnts_;
    LayerTable<LayerPol> pols_;
    std::array<LayerTable<LayerUnion>, 4> unions_;
    LayerTable<LayerNrmPnt> nrmPnts_;
    LayerTable<LayerCell> cells_;
    int32_t gridColumns_ = 0;
    int32_t gridRows_ = 0;
    std::array<LayerDisp, 10> disps_;
    LayerBkImage bkImage_;
    std::array<QString, 5> renderTitles_;
    void* bulk_ = nullptr;
    int64_t bulkSize_ = 0;
    int32_t bulkValue_ = 0;
    std::vector<std::pair<void*, size_t>> listBlocks_;
    int32_t undo_ = 1;
    int32_t compactOnLoad_ = 1;
    ScaleDispControl scaleCtrl_{};
    std::unique_ptr<SplineFitMap> arcExts_;
    int32_t sortKey_ = 0;
    int32_t formatVersion_ = 700;
    std::array<std::unique_ptr<QemLayerCoverQuad>, 4> coverTrees_;
    // The box tree of the arcs' extents that picking asks in a layer of
    // many arcs, and what it was built from: the geometry stamp (every
    // extent update, modification and freeing of the arcs moves it on), the
    // arc count and the record array.
    std::unique_ptr<PackedBoxTree> arcIndex_;
    std::unique_ptr<PackedBoxTree> pntIndex_;
    uint64_t pntIndexStamp_ = 0;
    int32_t pntIndexUsed_ = -1;
    const LayerPnt* pntIndexRecords_ = nullptr;
    uint64_t geometryStamp_ = 0;
    uint64_t arcIndexStamp_ = 0;
    int32_t arcIndexUsed_ = -1;
    const LayerArc* arcIndexRecords_ = nullptr;
    // The box tree of the top-level polygons' extents that FindPolAt asks,
    // by position in the root's child list, and what it was built from.
    // It is built on the second search that finds the geometry unchanged,
    // so that edits between single searches cost no more than the walk.
    std::unique_ptr<PackedBoxTree> polIndex_;
    uint64_t polIndexStamp_ = 0;
    uint64_t polIndexSeen_ = ~uint64_t{0};
    int32_t polIndexUsed_ = -1;
    const LayerPol* polIndexRecords_ = nullptr;
    const int32_t* polIndexTops_ = nullptr;
    int32_t polIndexTopCount_ = -1;
    std::vector<int32_t> polIndexFound_;
    int32_t linkWord_ = 0;
    uint8_t linkFlag_ = 0;
    LayerLinkRecord link_{};
    // An embedded background image was found but no image class could
    // read it: saving the layer would lose it.
    bool embeddedImageUnread_ = false;
    // Set while a server's reply is read, so that a reply naming a server
    // cannot send the reader on to another host.
    bool readingServerReply_ = false;
    // Elements read from XML so far, by kind (node, arc, polygon, point,
    // control point): how far an ID may reach.
    std::array<int32_t, 5> xmlRead_{};
    // The last complete time text read from XML and its value: elements
    // come in runs of one time, and each conversion asks the system for its
    // zone. Forgotten when the layer's element has been read.
    QByteArray xmlTimeText_;
    int32_t xmlTimeValue_ = 0;
    // Set when a read has been settled and nothing was read since: a file
    // read on its own ends both its <QemLayer> element and the document,
    // and each end would settle the layer (the topology check included)
    // again.
    bool xmlSettled_ = false;
    LabelSegmentParam labelSegment_;
    // The snap exclusion context and the vertex being edited.
    struct SnapContext {
        int32_t mode = 0, arc = 0, vertex = 0, node = 0;
    } snapContext_;
    struct EditVertex {
        int32_t arc = 0, vertex = 0, node = 0;
    } editVertex_;
};

// The nearest point N of segment ab to the rectangle's centre with y
// lengths weighted by w; answers N's absolute x and y offsets from the
// centre.
_FPOINT NearestOnSegment(const _FPOINT& a, const _FPOINT& b, const FRect& r, double w, _FPOINT* nearest);
inline double WeightedLength(double a, double b, double c) { return std::sqrt(a + b * c * c); }
// Direction of (dx, dy) in [0, 2 pi).
double DirectionAngle(double dx, double dy);
// Arc ends at a node in counter-clockwise order of their leaving direction.
bool ArcLeavingLess(const QemLayer& layer, const _FPOINT& at, int32_t e1, int32_t e2);
// p strictly between a and b on the segment.
bool PointInsideSegment(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
bool NodesShareShortArc(const QemLayer& layer, int32_t a, int32_t b);
double AbsCosBetween(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& q0, const _FPOINT& q1);
// t on A->B, s on D->C from D; false for coinciding ends or parallels.
bool LineIntersectParams(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, double* t,
                         double* s);
// Where the line AB meets the line DC, unless they are parallel or meet
// five or more segment lengths away: then the midpoint of B and D. z 0.
_FPOINT IntersectOrMidpoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);
// The angle at p1 between the directions to p0 and p2, in [0, pi]; flags
// bit 1 the signed difference of the two directions instead; bit 0 the
// points are degrees, measured in a transverse Mercator plane about p1.
double AngleAtVertex(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, int flags);
// The unbounded line AB against segment DC: D + s (C - D) for 0 <= s <= 1.
bool SegmentLineIntersection(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                             _FPOINT* point);
