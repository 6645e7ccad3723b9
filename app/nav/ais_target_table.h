#pragma once
// The vessels and base stations heard over AIS, keyed by MMSI, with the
// safety texts received and the sentence-assembly state of the decoder.
// Each AIS source (the monitor, the log replay, the text export) owns one
// table; before every paint the document lists the targets inside the view
// through CollectAisTargets.
//
// Only position reports keep a target alive: a static report (type 4's
// device type, type 5, type 24) for a known target leaves `lastHeard` as it
// was, so a vessel that only repeats its name ages out. Latitude 91 or
// longitude 181 ("not available") is no position and is never painted.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <deque>
#include <unordered_map>
#include <vector>

#include "util/core/zu_types.h"

struct AisTarget {
    uint32_t mmsi = 0;
    uint32_t imo = 0;
    int32_t shipType = 0;
    int32_t navStatus = 0;
    double lat = 0;        // degrees, 91 = not available
    double lon = 0;        // degrees, 181 = not available
    int32_t sog = 0;       // 0.1 knot
    int32_t cog = 0;       // 0.1 degree, 3600 = not available
    int32_t heading = -1;  // degrees, 511 = not available
    int32_t epfd = 0;
    QString name;
    QString destination;
    QString callSign;
    int64_t lastHeard = 0;  // seconds since 1970
    // A report with speed, course and heading came (types 1-3, 9, 18, 19):
    // a vessel at rest reports 0 for all three, which are values.
    bool motionHeard = false;
    // A report with a navigation status came (types 1-3; class B has none).
    bool statusHeard = false;

    // A position that can be drawn (not the "not available" values).
    bool HasPosition() const { return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180; }
};

// The state of a multi-sentence message in progress, kept per channel of a
// table: a dual-channel receiver interleaves the sentences of messages
// heard on A and B.
struct AisSentenceAssembler {
    uint8_t msgId = 0;
    uint32_t sequence = 0;
    uint32_t total = 0;
    uint32_t number = 0;
    char channel = 0;
    char payload[255] = {};
    int32_t readPos = 0;
    uint8_t remainder = 0;
    uint8_t remainderBits = 0;

    // Results of Add.
    static constexpr int kComplete = 0;    // payload holds a whole message
    static constexpr int kMore = 1;        // more sentences needed
    static constexpr int kBadStart = 2;    // checksum, or no "!" or "$"
    static constexpr int kNotVdm = 3;      // not VDM or VDO
    static constexpr int kMissing = 4;     // a field is missing
    static constexpr int kOutOfOrder = 5;  // sentence out of sequence
    static constexpr int kMaxPayload = 254;

    void Clear() { *this = AisSentenceAssembler(); }
    // Takes one sentence (a NUL-terminated line) into the message in
    // progress (ais_decoder.cpp).
    int Add(const char* sentence);
};

class AisTargetTable {
public:
    static constexpr int32_t kDefaultMaxAge = 600;
    // The position reports' "not available" values, in degrees.
    static constexpr double kNoLatitude = 91;
    static constexpr double kNoLongitude = 181;

    AisTargetTable();
    // The index points into this table's own nodes.
    AisTargetTable(const AisTargetTable&) = delete;
    AisTargetTable& operator=(const AisTargetTable&) = delete;

    // Clears the targets and the assembly states (filter and age limit stay).
    void Reset();
    // A rectangle (degrees, x longitude) turns the area filter on; null off.
    void SetFilterRect(const FRect* rect);
    void SetMaxAge(int32_t seconds) { maxAge_ = seconds; }
    int32_t GetMaxAge() const { return maxAge_; }

    // The target, created with its initial values (and lastHeard now) when absent.
    AisTarget& GetOrCreate(uint32_t mmsi);
    // Null when not in the table.
    AisTarget* Find(uint32_t mmsi);
    // latRaw and lonRaw in 1/10,000 minute (sign-extended). Ignored outside
    // the filter area. sog < 0: speed, course and heading not given;
    // navStatus < 0: status not given.
    void UpdatePosition(uint32_t mmsi, int32_t latRaw, int32_t lonRaw, int32_t sog, int32_t cog,
                        int32_t heading, int32_t navStatus);
    // Appends the targets not aged out, in MMSI order; with a rectangle only
    // those inside it (edges included) with a position and a motion report,
    // a ship type or a navigation status. The number appended.
    int CollectTargets(std::vector<const AisTarget*>& list, const FRect* rect) const;

    void AddSafetyText(const QString& text) { safetyTexts_ << text; }
    int GetSafetyTextCount() const { return static_cast<int>(safetyTexts_.size()); }
    QString GetSafetyText(int i) const { return safetyTexts_.value(i); }

    int GetCount() const { return static_cast<int>(targets_.size()); }
    // The assembly that took the last sentence (the only one while a single
    // channel is heard).
    AisSentenceAssembler& Assembler() { return assemblers_[current_]; }
    // The assembly of a channel (the first character of the channel field,
    // 0 for an empty one), made the current one; it carries the id of the
    // last message the table read. A channel not heard before takes a free
    // assembly, else the one least recently used.
    AisSentenceAssembler& AssemblerFor(char channel);

    // Seconds since 1970; tests set their own clock.
    void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    int64_t Now() const;

    // 1/10,000 minute to degrees (integer quotient plus the remainder's fraction).
    static double RawToDegrees(int32_t raw);

private:
    QStringList safetyTexts_;
    int32_t maxAge_ = kDefaultMaxAge;
    // The targets, never moved once made (listings hand out pointers), with
    // a hash index by MMSI and the MMSI order of the listings: a busy sea
    // sends thousands of position reports a minute, each must find its
    // target at once, and every paint walks them all.
    std::deque<AisTarget> targets_;
    std::unordered_map<uint32_t, AisTarget*> index_;
    std::vector<AisTarget*> ordered_;
    int32_t filterOn_ = 0;
    FRect filterRect_;
    // Receivers name two channels (A and B, or 1 and 2); a few more cover
    // sources that mix both namings.
    static constexpr int kAssemblies = 4;
    AisSentenceAssembler assemblers_[kAssemblies];
    char channels_[kAssemblies] = {};
    bool inUse_[kAssemblies] = {};
    uint64_t lastUse_[kAssemblies] = {};
    uint64_t useCount_ = 0;
    int current_ = 0;
    std::function<int64_t()> clock_;
};

// The tables the painter lists from: the AIS monitor's while its window is
// open, else the log replay's. Each source answers its table, or null when
// its window is not open. Installed once at start-up; null removes it.
enum class AisSource { kMonitor, kReplay };
void SetAisTargetSource(AisSource source, std::function<AisTargetTable*()> table);
// CollectTargets of the first open source; 0 when none is open.
int CollectAisTargets(std::vector<const AisTarget*>& list, const FRect* rect);
// Whether a source answers a table now.
bool AnyAisTargetSource();
