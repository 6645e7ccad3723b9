#pragma once
// Arc extension records: an arc can keep the control points it was smoothed
// from, with a curve type and a change time. A record belongs to its arc
// only while the arc has not changed since (its time is not earlier than
// the arc's TM); stale records go at the next purge.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/qem_record.h"
#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

class CFile;
class QemLayer;

class SplineFit {
public:
    static constexpr uint32_t kMagic = 0x024B19BF;
    static constexpr int kHeadSize = 32;

    SplineFit() = default;

    bool IsSplineType() const { return Type >= 1 && Type <= 3; }
    // At least one point and more than the type's minimum; unknown types
    // are never valid.
    bool IsValid() const;
    int GetCount() const { return Points.GetSize(); }
    const _FPOINT* GetPoint(int i) const { return i >= 0 && i < Points.GetSize() ? &Points[i] : nullptr; }

    int64_t GetBlockSize() const { return kHeadSize + 24 * int64_t{Points.GetSize()}; }
    // The record block into a buffer of at least GetBlockSize bytes;
    // returns that size.
    int64_t ToBlock(uint8_t* buffer) const;
    // 1 taken; 0 (record unchanged) for a null buffer, a size below 32, a
    // wrong magic or a size other than 32 + 24 n.
    int FromBlock(const uint8_t* buffer, int64_t size);
    std::unique_ptr<SplineFit> Clone() const;

    // The block at the file's position; returns its size. Raises the file's
    // exceptions.
    int64_t Write(CFile* file) const;
    // 1 read; 0 for a short head, a wrong magic, a point count that the
    // rest of the file cannot hold, or short points.
    int Read(CFile* file);

    ZuArray<_FPOINT> Points;
    int32_t Arc = 0;
    int32_t Type = 0;
    int32_t Time = 0;
    uint8_t Flag = 0;  // carried, never interpreted
};

bool IsValidSplineFit(const SplineFit* record);

// The arc extension records of one layer, by arc index, owned.
class SplineFitMap {
    using Map = std::map<int32_t, std::unique_ptr<SplineFit>>;

public:
    static constexpr int kSectionHead = 96;

    // Iteration, framework style: `for (auto p = m.GetStartPosition(); p;) m.GetNextAssoc(p, arc, fit);`.
    class Position {
    public:
        explicit operator bool() const { return valid_; }

    private:
        friend class SplineFitMap;
        Map::const_iterator it_;
        bool valid_ = false;
    };

    explicit SplineFitMap(QemLayer* layer = nullptr) : layer_(layer) {}
    SplineFitMap(const SplineFitMap&) = delete;
    SplineFitMap& operator=(const SplineFitMap&) = delete;

    int GetCount() const { return static_cast<int>(map_.size()); }
    SplineFit* Lookup(int32_t arc) const;
    Position GetStartPosition() const;
    void GetNextAssoc(Position& position, int32_t& arc, SplineFit*& record) const;

    // Takes the record: an invalid one is deleted (0); otherwise it replaces
    // the arc's record (1).
    int Add(std::unique_ptr<SplineFit> record);
    // Creates or updates the arc's record (time 0: now); keeps it only when
    // valid (1).
    int Set(int32_t arc, const ZuArray<_FPOINT>& points, int32_t type, int32_t time);
    int Remove(int32_t arc);
    void RemoveAll() { map_.clear(); }
    void SetTimeAll(int32_t time);
    // Drops records that are invalid, whose arc is not live, or older than
    // their arc's TM. Without a layer only the invalid ones go.
    void Purge();
    // Applies an old-to-new arc index table (`newIndex[old]`, `count`
    // entries) after compaction, only with a layer: records of arcs beyond
    // the layer's arc table or the index table, or mapped to 0, go.
    void Renumber(const int32_t* newIndex, int32_t count);

    // The map section, records in ascending arc order; returns 1. Raises
    // the file's exceptions.
    int Write(CFile* file) const;
    // 0 with the map empty when the head is short or foreign; else reads
    // every record it can (a later record for the same arc wins) and
    // returns 1.
    int Read(CFile* file);
    // Read, then every point taken from the layer frame's integer grid to
    // data coordinates (older files).
    int ReadGrid(CFile* file, QemLayer* layer);

    QemLayer* GetLayer() const { return layer_; }

private:
    QemLayer* layer_;
    Map map_;
};
