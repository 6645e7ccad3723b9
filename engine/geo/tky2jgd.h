#pragma once

// Tokyo datum <-> JGD2000 through the national survey's parameter grid
// ("TKY2JGD.par": latitude and longitude shifts at the south-west corners
// of the third-level standard grid squares, about 1 km), bilinear inside
// each square; outside the grid the three-parameter shift of
// datum_shift.h takes over. The published grid reproduces the survey's own
// transformation to about a centimetre.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "util/core/zu_types.h"

// One grid node: shifts of the south-west corner of its square, degrees
// (JGD2000 = Tokyo + shift).
struct __DPARAM {
    int64_t code = 0;
    double dLat = 0;
    double dLon = 0;
};

// The six parts of a standard grid square code (JIS X 0410).
struct MeshCodeParts {
    int32_t p = 0;  // first-level latitude number, trunc(1.5 lat)
    int32_t u = 0;  // first-level longitude number, trunc(lon - 100)
    int32_t q = 0;  // second-level latitude digit 0..7
    int32_t v = 0;  // second-level longitude digit 0..7
    int32_t r = 0;  // third-level latitude digit 0..9
    int32_t w = 0;  // third-level longitude digit 0..9

    // The square of a point; the fractions (optional) place it inside the
    // square, 0 at the west and south edges, 1 at the east and north.
    static int64_t FromLonLat(double lon, double lat, MeshCodeParts& parts, double* east = nullptr,
                              double* north = nullptr);
    int64_t Code() const;
    int64_t StepNorth();
    int64_t StepEast();
    int64_t StepSouth();
    int64_t StepWest();
    friend bool operator==(const MeshCodeParts&, const MeshCodeParts&) = default;
};

// The loaded grid: nodes sorted by code with an index of the first-level
// squares 3000..6999, and an identity that no other load ever shares (the
// corner cache of the lookups is keyed by it).
class Tky2JgdNodes {
public:
    static constexpr int32_t kFirstLevelMin = 3000;
    static constexpr int32_t kFirstLevelMax = 6999;

    bool IsEmpty() const { return nodes_.empty(); }
    int32_t GetCount() const { return static_cast<int32_t>(nodes_.size()); }
    const __DPARAM& operator[](int32_t i) const { return nodes_[static_cast<size_t>(i)]; }
    uint64_t Identity() const { return identity_; }

    // Takes the nodes (any order), sorts them and indexes them under a new
    // identity.
    void Assign(std::vector<__DPARAM> nodes);
    void Clear();
    // First and one-past-last position of the run of a first-level number;
    // an empty range for numbers outside the index.
    void FirstLevelRun(int32_t firstLevel, int32_t& begin, int32_t& end) const;

private:
    std::vector<__DPARAM> nodes_;
    // index_[n - 3000] is where the run of first-level number n begins;
    // the run ends where the next entry points. 4001 entries when loaded.
    std::vector<int32_t> index_;
    uint64_t identity_ = 0;
};

// Reads a parameter file. Nodes and version text change only on success;
// returns the node count, 0 on any failure (unreadable file, wrong first
// line, no node).
int Tky2JgdReadPar(const QString& path, Tky2JgdNodes& nodes, QString& version);

// Index of the node with the code, -1 when absent.
int32_t Tky2JgdFind(const Tky2JgdNodes& nodes, int64_t code);
// 1 and a copy of the node, or 0.
int Tky2JgdGet(int64_t code, __DPARAM& record, const Tky2JgdNodes& nodes);

// Result codes of the grid lookups.
enum Tky2JgdResult : int {
    kTky2JgdNone = 0,    // no grid value (the three-parameter shift is used)
    kTky2JgdFour = 1,    // four corners interpolated
    kTky2JgdThree = 2,   // three corners, one copied
    kTky2JgdSingle = 3,  // one or two corners: one corner's value as is
};

// Bilinear shift of the corners present (flags 1 SW, 2 NW, 4 NE, 8 SE) at
// the in-square position (a east, b north). Returns the result code.
int Tky2JgdInterpolate(int flags, const __DPARAM corners[4], double a, double b, double& dLon, double& dLat);

// Shift at a point {lon, lat} in degrees; 1, 2 or 3, or 0 without output.
int Tky2JgdShiftAt(const _FPOINT& point, const Tky2JgdNodes& nodes, double& dLon, double& dLat);

// Geographic points are {lon, lat, z}; z is copied. The grid's result code,
// or 0 when the three-parameter shift gave the result.
int TokyoToJgd2000(const _FPOINT& tokyo, _FPOINT& jgd, const Tky2JgdNodes& nodes);
int Jgd2000ToTokyo(const _FPOINT& jgd, _FPOINT& tokyo, const Tky2JgdNodes& nodes);

// The converter of the coordinate display: loads the grid when first
// needed and again whenever the file changes.
class Convert2000 {
public:
    Convert2000() = default;
    Convert2000(const Convert2000&) = delete;
    Convert2000& operator=(const Convert2000&) = delete;

    virtual int TokyoToJgd2000(const _FPOINT& tokyo, _FPOINT& jgd);
    virtual int Jgd2000ToTokyo(const _FPOINT& jgd, _FPOINT& tokyo);
    virtual ~Convert2000() = default;

    // 1 when a grid is loaded and current, 0 otherwise. An empty path means
    // "TKY2JGD.par" beside the program, else found relative to the
    // settings file. After a failed load further attempts are refused for
    // 5 seconds; a grid loaded before stays in use.
    int LoadParameters(const QString& path = {});

    const Tky2JgdNodes& GetNodes() const { return nodes_; }
    QString GetVersion() const { return version_; }
    QString GetPath() const { return path_; }

    // The program's one converter.
    static Convert2000& Instance();

    // Milliseconds of a monotonic clock (replaceable for tests; null
    // restores the steady clock).
    using TickSource = uint64_t (*)();
    static void SetTickSource(TickSource source);
    // Forgets a failed load, so the next call tries at once.
    static void ClearFailure();

private:
    Tky2JgdNodes nodes_;
    QString version_;
    QString path_;
    int64_t modified_ = 0;
};
