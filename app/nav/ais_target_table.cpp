/*
 * Keeps the AIS targets of one source and answers which of them to list. A position report goes
 * through UpdatePosition, which drops it outside the area filter, else finds or creates the target
 * and stamps the time. CollectTargets compares that stamp with the age limit, so an old target is
 * skipped, not erased. Sentence assembly is separate state, one slot per channel.
 * CollectAisTargets lists from the first global source that answers a table.
 */
#include "app/nav/ais_target_table.h"

#include <algorithm>
#include <ctime>

AisTargetTable::AisTargetTable() = default;

int64_t AisTargetTable::Now() const { return clock_ ? clock_() : static_cast<int64_t>(std::time(nullptr)); }

// Division truncates toward zero and the remainder keeps the sign, so both parts agree: -6150000
// gives -10 and -150000 / 600000 = -0.25, together -10.25.
double AisTargetTable::RawToDegrees(int32_t raw) { return raw / 600000 + (raw % 600000) / 600000.0; }

void AisTargetTable::Reset()
{
    // All three go together: index_ and ordered_ point into targets_, as do listings handed out
    // earlier, which must not be used after this.
    targets_.clear();
    index_.clear();
    ordered_.clear();
    for (int i = 0; i < kAssemblies; ++i) {
        assemblers_[i].Clear();
        channels_[i] = 0;
        inUse_[i] = false;
        lastUse_[i] = 0;
    }
    useCount_ = 0;
    current_ = 0;
}

AisSentenceAssembler& AisTargetTable::AssemblerFor(char channel)
{
    int slot = -1;
    for (int i = 0; i < kAssemblies && slot < 0; ++i)
        if (inUse_[i] && channels_[i] == channel) slot = i;
    if (slot < 0) {
        slot = 0;
        for (int i = 0; i < kAssemblies; ++i) {
            if (!inUse_[i]) {
                slot = i;
                break;
            }
            // Reached only while the slots before i are in use, so slot ends as the first free one
            // or, with none free, the one with the smallest use count.
            if (lastUse_[i] < lastUse_[slot]) slot = i;
        }
        assemblers_[slot].Clear();
        channels_[slot] = channel;
        inUse_[slot] = true;
    }
    // Copied after the Clear above, which would zero it, and before current_ moves on.
    assemblers_[slot].msgId = assemblers_[current_].msgId;
    lastUse_[slot] = ++useCount_;
    current_ = slot;
    return assemblers_[slot];
}

void AisTargetTable::SetFilterRect(const FRect* rect)
{
    filterOn_ = rect ? 1 : 0;
    if (rect) filterRect_ = *rect;
}

AisTarget& AisTargetTable::GetOrCreate(uint32_t mmsi)
{
    auto found = index_.find(mmsi);
    if (found != index_.end()) return *found->second;
    AisTarget& t = targets_.emplace_back();
    t.mmsi = mmsi;
    t.lastHeard = Now();
    index_.emplace(mmsi, &t);
    const auto at = std::lower_bound(ordered_.begin(), ordered_.end(), mmsi,
                                     [](const AisTarget* a, uint32_t key) { return a->mmsi < key; });
    ordered_.insert(at, &t);
    return t;
}

AisTarget* AisTargetTable::Find(uint32_t mmsi)
{
    auto it = index_.find(mmsi);
    return it == index_.end() ? nullptr : it->second;
}

void AisTargetTable::UpdatePosition(uint32_t mmsi, int32_t latRaw, int32_t lonRaw, int32_t sog, int32_t cog,
                                    int32_t heading, int32_t navStatus)
{
    const double lat = RawToDegrees(latRaw);
    const double lon = RawToDegrees(lonRaw);
    // Tested before GetOrCreate, so a report from outside neither creates a target nor refreshes a
    // known one, which keeps its last position inside and ages out.
    if (filterOn_ &&
        (lon < filterRect_.x0 || lon > filterRect_.x1 || lat < filterRect_.y0 || lat > filterRect_.y1))
        return;
    AisTarget& t = GetOrCreate(mmsi);
    t.lastHeard = Now();
    t.lat = lat;
    t.lon = lon;
    if (sog >= 0) {
        t.sog = sog == 1023 ? 0 : sog;
        t.cog = cog;
        t.heading = heading;
        t.motionHeard = true;
    }
    if (navStatus >= 0) {
        t.navStatus = navStatus;
        t.statusHeard = true;
    }
}

int AisTargetTable::CollectTargets(std::vector<const AisTarget*>& list, const FRect* rect) const
{
    const int64_t now = Now();
    int count = 0;
    for (const AisTarget* target : ordered_) {
        const AisTarget& t = *target;
        if (maxAge_ > 0 && now - t.lastHeard > maxAge_) continue;
        if (rect) {
            if (!t.HasPosition() || t.lon < rect->x0 || t.lon > rect->x1 || t.lat < rect->y0 ||
                t.lat > rect->y1)
                continue;
            // Static reports alone leave a target at 0, 0; a base station
            // reports no motion.
            if (t.shipType == 0 && t.navStatus == 0 && !t.motionHeard) continue;
        }
        list.push_back(&t);
        ++count;
    }
    return count;
}

namespace {
std::function<AisTargetTable*()> g_sources[2];
}

void SetAisTargetSource(AisSource source, std::function<AisTargetTable*()> table)
{
    g_sources[source == AisSource::kMonitor ? 0 : 1] = std::move(table);
}

int CollectAisTargets(std::vector<const AisTarget*>& list, const FRect* rect)
{
    for (const auto& source : g_sources) {
        AisTargetTable* table = source ? source() : nullptr;
        // The first table ends the search even when it lists nothing; sources are not merged.
        if (table) return table->CollectTargets(list, rect);
    }
    return 0;
}

bool AnyAisTargetSource()
{
    for (const auto& source : g_sources)
        if (source && source()) return true;
    return false;
}
