/*
 * Stores an arc's control points as a 32-byte head followed by 24 bytes per point, and keeps such
 * records in a map by arc index. Memory blocks and file records go through the same head layout
 * and point helpers, so a change there changes both. Add, Set and Purge test validity; loading
 * does not, so a loaded record that fails the test stays until a purge.
 */
#include "engine/layer/spline_fit.h"

#include <cstring>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// The head's stored fields; the magic and the point count are written
// beside them.
constexpr QemField kSplineFitHeadFields[] = {
    QemF<&SplineFit::Arc>("Arc", 4),
    QemF<&SplineFit::Type>("Type", 8),
    QemF<&SplineFit::Time>("Time", 12),
    QemF<&SplineFit::Flag>("Flag", 20).As(QemStore::U32),
};
constexpr QemLayout<SplineFit> kSplineFitHead{"SplineFit", SplineFit::kHeadSize, kSplineFitHeadFields};

// The count sits between Time at 12 and Flag at 20, outside the layout because it comes from the
// size of Points.
constexpr int kCountAt = 16;
constexpr int kPointBytes = 24;

// The result is a bound to exceed, not to reach: type 10 gives 1 and so needs two points, type 21
// needs six.
int MinimumPoints(int32_t type)
{
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 12:
        case 20:
            return 3;
        case 10:
            return 1;
        case 11:
        case 13:
            return 2;
        case 21:
            return 5;
        default:
            return -1;
    }
}

void StorePoint(uint8_t* p, const _FPOINT& pt)
{
    uint64_t bits[3];
    std::memcpy(&bits[0], &pt.x, 8);
    std::memcpy(&bits[1], &pt.y, 8);
    std::memcpy(&bits[2], &pt.z, 8);
    for (int k = 0; k < 3; ++k) PutU64(p + 8 * k, bits[k]);
}

_FPOINT LoadPoint(const uint8_t* p)
{
    _FPOINT pt;
    const uint64_t x = GetU64(p), y = GetU64(p + 8), z = GetU64(p + 16);
    std::memcpy(&pt.x, &x, 8);
    std::memcpy(&pt.y, &y, 8);
    std::memcpy(&pt.z, &z, 8);
    return pt;
}

void StoreHead(const SplineFit& fit, uint8_t* head)
{
    QemWrite(kSplineFitHead, fit, head);
    PutU32(head, SplineFit::kMagic);
    PutI32(head + kCountAt, fit.GetCount());
}

}  // namespace

bool SplineFit::IsValid() const
{
    const int minimum = MinimumPoints(Type);
    // The test for a positive minimum turns away unknown types, whose -1 any count would otherwise
    // exceed.
    return minimum > 0 && Points.GetSize() >= 1 && Points.GetSize() > minimum;
}

bool IsValidSplineFit(const SplineFit* record) { return record && record->IsValid(); }

int64_t SplineFit::ToBlock(uint8_t* buffer) const
{
    if (!buffer) return 0;
    StoreHead(*this, buffer);
    for (int i = 0; i < Points.GetSize(); ++i) StorePoint(buffer + kHeadSize + kPointBytes * i, Points[i]);
    return GetBlockSize();
}

int SplineFit::FromBlock(const uint8_t* buffer, int64_t size)
{
    if (!buffer || size < kHeadSize || GetU32(buffer) != kMagic) return 0;
    const int32_t n = GetI32(buffer + kCountAt);
    // The product is taken in 64 bits so that a large count cannot overflow. Two points need
    // exactly 80 bytes.
    if (n < 0 || size != kHeadSize + int64_t{kPointBytes} * n) return 0;
    // The points are decoded aside and the fields taken after the last check, so that no failure
    // return leaves the record half changed.
    ZuArray<_FPOINT> points;
    if (!points.SetSize(n)) return 0;
    for (int32_t i = 0; i < n; ++i) points[i] = LoadPoint(buffer + kHeadSize + kPointBytes * i);
    QemRead(kSplineFitHead, buffer, *this);
    Points = std::move(points);
    return 1;
}

// The copy is made through the block, so a new member reaches it only once the stored format
// carries it.
std::unique_ptr<SplineFit> SplineFit::Clone() const
{
    std::vector<uint8_t> block(static_cast<size_t>(GetBlockSize()));
    ToBlock(block.data());
    auto copy = std::make_unique<SplineFit>();
    copy->FromBlock(block.data(), static_cast<int64_t>(block.size()));
    return copy;
}

int64_t SplineFit::Write(CFile* file) const
{
    if (!file) return 0;
    std::vector<uint8_t> block(static_cast<size_t>(GetBlockSize()));
    ToBlock(block.data());
    file->Write(block.data(), static_cast<unsigned>(block.size()));
    return GetBlockSize();
}

int SplineFit::Read(CFile* file)
{
    if (!file) return 0;
    try {
        uint8_t head[kHeadSize];
        if (file->Read(head, kHeadSize) != kHeadSize || GetU32(head) != kMagic) return 0;
        const int32_t n = GetI32(head + kCountAt);
        // The count comes from the file: it must fit in what the file still holds.
        const uint64_t position = file->GetPosition();
        const uint64_t length = file->GetLength();
        // The sign test comes before the cast, which would make a negative count huge, and the
        // position test keeps the subtraction from wrapping. In an 80-byte file with the record at
        // 0, 48 bytes remain after the head: two points fit, three do not.
        if (n < 0 || position > length || uint64_t(n) * kPointBytes > length - position) return 0;
        std::vector<uint8_t> bytes(static_cast<size_t>(n) * kPointBytes);
        if (n > 0 && file->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) return 0;
        ZuArray<_FPOINT> points;
        if (!points.SetSize(n)) return 0;
        for (int32_t i = 0; i < n; ++i) points[i] = LoadPoint(bytes.data() + kPointBytes * i);
        QemRead(kSplineFitHead, head, *this);
        Points = std::move(points);
        return 1;
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

SplineFit* SplineFitMap::Lookup(int32_t arc) const
{
    auto it = map_.find(arc);
    return it == map_.end() ? nullptr : it->second.get();
}

SplineFitMap::Position SplineFitMap::GetStartPosition() const
{
    Position p;
    p.it_ = map_.begin();
    p.valid_ = p.it_ != map_.end();
    return p;
}

// Hands out the current entry and steps on at once, so the caller may remove the record just
// received, but not the one after it. At the end both outputs stay untouched.
void SplineFitMap::GetNextAssoc(Position& position, int32_t& arc, SplineFit*& record) const
{
    if (!position.valid_) return;
    arc = position.it_->first;
    record = position.it_->second.get();
    ++position.it_;
    position.valid_ = position.it_ != map_.end();
}

int SplineFitMap::Add(std::unique_ptr<SplineFit> record)
{
    if (!IsValidSplineFit(record.get())) return 0;
    const int32_t arc = record->Arc;
    map_[arc] = std::move(record);
    return 1;
}

int SplineFitMap::Set(int32_t arc, const ZuArray<_FPOINT>& points, int32_t type, int32_t time)
{
    std::unique_ptr<SplineFit>& place = map_[arc];
    if (!place) place = std::make_unique<SplineFit>();
    place->Arc = arc;
    place->Type = type;
    place->Time = time != 0 ? time : static_cast<int32_t>(QemLayer::NowTime());
    place->Points = points;
    if (place->IsValid()) return 1;
    // This also discards a valid record the arc had before the call, since its fields are already
    // overwritten. Three points of type 1 end up here.
    map_.erase(arc);
    return 0;
}

int SplineFitMap::Remove(int32_t arc) { return map_.erase(arc) ? 1 : 0; }

void SplineFitMap::SetTimeAll(int32_t time)
{
    for (auto& [arc, fit] : map_) fit->Time = time;
}

void SplineFitMap::Purge()
{
    for (auto it = map_.begin(); it != map_.end();) {
        const SplineFit& fit = *it->second;
        bool keep = fit.IsValid();
        if (keep && layer_) {
            const LayerArc* arc = layer_->GetArc(it->first);
            // Equal times count as fresh: with TM at 500 a record of 500 stays and one of 499
            // goes.
            keep = arc && fit.Time >= arc->TM;
        }
        it = keep ? std::next(it) : map_.erase(it);
    }
}

void SplineFitMap::Renumber(const int32_t* newIndex, int32_t count)
{
    if (!layer_ || map_.empty()) return;
    const int32_t used = layer_->GetUsedCount(kElmArc);
    // A second map is needed because a new index may be the old key of a record not yet visited:
    // with 2 mapped to 3, working in place would overwrite record 3 before its turn. Skipped
    // records are freed with the old map, and a null table skips them all.
    Map moved;
    for (auto& [arc, fit] : map_) {
        if (arc < 1 || arc > used || !newIndex || arc >= count) continue;
        const int32_t to = newIndex[arc];
        if (to <= 0) continue;
        fit->Arc = to;
        moved[to] = std::move(fit);
    }
    map_ = std::move(moved);
}

int SplineFitMap::Write(CFile* file) const
{
    if (!file) return 0;
    uint8_t head[kSectionHead] = {};
    PutI32(head, kSectionHead);
    PutI32(head + 16, GetCount());
    PutI32(head + 20, kSectionHead);
    file->Write(head, kSectionHead);
    for (const auto& [arc, fit] : map_) fit->Write(file);
    return 1;
}

int SplineFitMap::Read(CFile* file)
{
    RemoveAll();
    if (!file) return 0;
    try {
        const uint64_t start = file->GetPosition();
        uint8_t head[kSectionHead];
        if (file->Read(head, kSectionHead) != kSectionHead || GetI32(head) != kSectionHead) return 0;
        const int32_t count = GetI32(head + 16);
        const int64_t first = GetI32(head + 20);
        // The offset counts from the section's start, not the file's. A failed seek leaves the map
        // empty yet still answers 1.
        if (file->Seek(static_cast<int64_t>(start) + first, CFile::begin) == CFile::kSeekFailed) return 1;
        for (int32_t i = 0; i < count; ++i) {
            // Every record needs its head: past the end nothing more can be read.
            if (file->GetPosition() + SplineFit::kHeadSize > file->GetLength()) break;
            auto fit = std::make_unique<SplineFit>();
            // A record that fails to load is left out, and the next try starts where its reading
            // stopped.
            if (!fit->Read(file)) continue;
            const int32_t arc = fit->Arc;
            map_[arc] = std::move(fit);
        }
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    return 1;
}

int SplineFitMap::ReadGrid(CFile* file, QemLayer* layer)
{
    if (!Read(file)) return 0;
    if (!layer) return 1;
    for (auto& [arc, fit] : map_)
        for (_FPOINT& p : fit->Points) {
            // Stored coordinates are rounded to whole cells first, because the conversion takes an
            // integer cell.
            _LPOINT cell;
            cell.SetRounded(p);
            _FPOINT data;
            layer->CellToData(cell, data);
            p = data;
        }
    return 1;
}
