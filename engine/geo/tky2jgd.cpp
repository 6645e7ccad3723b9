#include "engine/geo/tky2jgd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/geo/datum_shift.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_file.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_text_reader.h"

// --- grid square codes ------------------------------------------------------

int64_t MeshCodeParts::FromLonLat(double lon, double lat, MeshCodeParts& parts, double* east, double* north)
{
    parts.p = static_cast<int32_t>(std::trunc(1.5 * lat));
    parts.u = static_cast<int32_t>(std::trunc(lon - 100));
    parts.q = static_cast<int32_t>(std::trunc((1.5 * lat - parts.p) * 8));
    const double g = (lon - (parts.u + 100)) * 8;
    parts.v = static_cast<int32_t>(std::trunc(g));
    parts.r = static_cast<int32_t>(std::trunc((12 * lat - 8 * parts.p - parts.q) * 10));
    parts.w = static_cast<int32_t>(std::trunc((g - parts.v) * 10));
    if (east) *east = 80 * (lon - (parts.u + 100)) - 10 * parts.v - parts.w;
    if (north) *north = 120 * lat - 80 * parts.p - 10 * parts.q - parts.r;
    return parts.Code();
}

int64_t MeshCodeParts::Code() const
{
    return int64_t{p} * 1000000 + int64_t{u} * 10000 + int64_t{q} * 1000 + int64_t{v} * 100 +
           int64_t{r} * 10 + w;
}

int64_t MeshCodeParts::StepNorth()
{
    if (++r > 9) {
        r = 0;
        if (++q > 7) {
            q = 0;
            ++p;
        }
    }
    return Code();
}

int64_t MeshCodeParts::StepEast()
{
    if (++w > 9) {
        w = 0;
        if (++v > 7) {
            v = 0;
            ++u;
        }
    }
    return Code();
}

int64_t MeshCodeParts::StepSouth()
{
    if (--r < 0) {
        r = 9;
        if (--q < 0) {
            q = 7;
            --p;
        }
    }
    return Code();
}

int64_t MeshCodeParts::StepWest()
{
    if (--w < 0) {
        w = 9;
        if (--v < 0) {
            v = 7;
            --u;
        }
    }
    return Code();
}

// --- the node array -----------------------------------------------------------

namespace {

std::atomic<uint64_t> g_nextIdentity{1};

int64_t FirstLevelOf(int64_t code) { return code / 10000; }

}  // namespace

void Tky2JgdNodes::Assign(std::vector<__DPARAM> nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const __DPARAM& a, const __DPARAM& b) { return a.code < b.code; });
    nodes.shrink_to_fit();
    nodes_ = std::move(nodes);
    // Entry n - 3000 points at the first node of the first run at or after
    // n, so the run of n is [entry n, entry n + 1) and empty numbers give
    // empty runs.
    index_.assign(kFirstLevelMax - kFirstLevelMin + 2, 0);
    for (int32_t n = kFirstLevelMin; n <= kFirstLevelMax + 1; ++n) {
        const auto at = std::lower_bound(nodes_.begin(), nodes_.end(), int64_t{n} * 10000,
                                         [](const __DPARAM& d, int64_t c) { return d.code < c; });
        index_[static_cast<size_t>(n - kFirstLevelMin)] = static_cast<int32_t>(at - nodes_.begin());
    }
    identity_ = g_nextIdentity.fetch_add(1);
}

void Tky2JgdNodes::Clear()
{
    nodes_.clear();
    index_.clear();
    identity_ = 0;
}

void Tky2JgdNodes::FirstLevelRun(int32_t firstLevel, int32_t& begin, int32_t& end) const
{
    begin = end = 0;
    if (index_.empty() || firstLevel < kFirstLevelMin || firstLevel > kFirstLevelMax) return;
    begin = index_[static_cast<size_t>(firstLevel - kFirstLevelMin)];
    end = index_[static_cast<size_t>(firstLevel - kFirstLevelMin + 1)];
}

// --- reading the parameter file ---------------------------------------------

namespace {

constexpr char kHeader[] = "JGD2000-TokyoDatum";
constexpr int kHeaderLength = 18;
constexpr int kLineCapacity = 2000;
constexpr double kMaxShiftSeconds = 3600;  // a degree: far beyond any real shift

bool IsBlank(const char* line, int length)
{
    for (int i = 0; i < length; ++i)
        if (line[i] != ' ' && line[i] != '\t') return false;
    return true;
}

QByteArrayView Columns(const char* line, int length, int first, int count)
{
    if (length <= first) return {};
    return QByteArrayView(line + first, std::min(count, length - first));
}

}  // namespace

int Tky2JgdReadPar(const QString& path, Tky2JgdNodes& nodes, QString& version)
{
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) return 0;
    ZuTextReader reader(std::move(file));
    char line[kLineCapacity + 1];

    if (!reader.ReadLineA(line, sizeof line)) return 0;
    const int headerLength = static_cast<int>(std::strlen(line));
    if (headerLength < kHeaderLength || std::memcmp(line, kHeader, kHeaderLength) != 0) return 0;
    QString text;
    ZuStr::AnsiToCStringN(line + kHeaderLength, headerLength - kHeaderLength, text);

    if (!reader.ReadLineA(line, sizeof line)) return 0;  // column headings

    // Built aside and swapped in at the end, so that a file that yields no
    // node leaves the grid in use untouched.
    std::vector<__DPARAM> read;
    read.reserve(400000);
    while (reader.ReadLineA(line, sizeof line)) {
        const int length = static_cast<int>(std::strlen(line));
        if (length == 1 && line[0] == '\x1a') break;  // end-of-file mark
        if (IsBlank(line, length)) continue;
        if (read.size() == read.capacity()) read.reserve(read.size() + 100000);
        __DPARAM node;
        node.code = CrtParse::ToInt64Dec(Columns(line, length, 0, 8));
        const double dLatSec = CrtParse::ToDouble(Columns(line, length, 8, 10));
        const double dLonSec = CrtParse::ToDouble(Columns(line, length, 18, 10));
        // The datums differ by some ten seconds; a damaged line's "inf" or
        // 1e308 would throw converted points off the globe.
        if (!(std::fabs(dLatSec) <= kMaxShiftSeconds) || !(std::fabs(dLonSec) <= kMaxShiftSeconds)) continue;
        node.dLat = dLatSec / 3600;
        node.dLon = dLonSec / 3600;
        read.push_back(node);
    }
    if (read.empty()) return 0;
    nodes.Assign(std::move(read));
    version = text;
    return nodes.GetCount();
}

int32_t Tky2JgdFind(const Tky2JgdNodes& nodes, int64_t code)
{
    if (nodes.IsEmpty()) return -1;
    const int64_t first = FirstLevelOf(code);
    if (first < Tky2JgdNodes::kFirstLevelMin || first > Tky2JgdNodes::kFirstLevelMax) return -1;
    int32_t begin = 0, end = 0;
    nodes.FirstLevelRun(static_cast<int32_t>(first), begin, end);
    // The run is sorted: a binary search finds what a scan would.
    int32_t lo = begin, hi = end;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (nodes[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < end && nodes[lo].code == code ? lo : -1;
}

int Tky2JgdGet(int64_t code, __DPARAM& record, const Tky2JgdNodes& nodes)
{
    const int32_t i = Tky2JgdFind(nodes, code);
    if (i < 0) return 0;
    record = nodes[i];
    return 1;
}

// --- the shift at a point -----------------------------------------------------

namespace {

// The four corner squares of recently used squares. Entries carry the
// identity of the grid they came from, so a reloaded grid never sees them.
struct Tky2JgdCacheEntry {
    uint64_t grid = 0;
    int flags = 0;
    MeshCodeParts parts[4];
    __DPARAM records[4];
};

struct Tky2JgdCache {
    static constexpr int kSize = 2000;
    std::array<Tky2JgdCacheEntry, kSize> entries;
    int next = 0;
    int filled = 0;

    // Newest first: a square is stored only when absent, so the order of
    // the search changes no answer, and the coordinate display, which
    // keeps asking for the same few squares, finds them at once.
    const Tky2JgdCacheEntry* Find(uint64_t grid, const MeshCodeParts& sw) const
    {
        for (int k = 0; k < filled; ++k) {
            const Tky2JgdCacheEntry& e = entries[static_cast<size_t>((next - 1 - k + kSize) % kSize)];
            if (e.grid == grid && e.parts[0] == sw) return &e;
        }
        return nullptr;
    }
    void Store(const Tky2JgdCacheEntry& e)
    {
        entries[static_cast<size_t>(next)] = e;
        next = (next + 1) % kSize;
        filled = std::min(filled + 1, kSize);
    }
};

Tky2JgdCache& Cache()
{
    static Tky2JgdCache cache;
    return cache;
}

double Bilinear(double sw, double nw, double ne, double se, double a, double b)
{
    return (1 - b) * ((1 - a) * sw + a * se) + b * ((1 - a) * nw + a * ne);
}

constexpr double kTwelveSeconds = 0.0033333333333333335;

bool InGridArea(const _FPOINT& p) { return p.x >= 120 && p.x <= 150 && p.y >= 20 && p.y <= 50; }

}  // namespace

int Tky2JgdInterpolate(int flags, const __DPARAM corners[4], double a, double b, double& dLon, double& dLat)
{
    enum { kSW, kNW, kNE, kSE };
    __DPARAM c[4] = {corners[0], corners[1], corners[2], corners[3]};
    int code = kTky2JgdFour;
    switch (flags & 15) {
        case 15:
            break;
        case 7:
            c[kSE] = c[kSW];
            code = kTky2JgdThree;
            break;
        case 11:
            c[kNE] = c[kNW];
            code = kTky2JgdThree;
            break;
        case 13:
            c[kNW] = c[kSW];
            code = kTky2JgdThree;
            break;
        case 14:
            c[kSW] = c[kNW];
            code = kTky2JgdThree;
            break;
        case 0:
            return kTky2JgdNone;
        default:
            for (int i = 0; i < 4; ++i) {
                if (flags & (1 << i)) {
                    dLon = c[i].dLon;
                    dLat = c[i].dLat;
                    return kTky2JgdSingle;
                }
            }
            return kTky2JgdNone;
    }
    dLat = Bilinear(c[kSW].dLat, c[kNW].dLat, c[kNE].dLat, c[kSE].dLat, a, b);
    dLon = Bilinear(c[kSW].dLon, c[kNW].dLon, c[kNE].dLon, c[kSE].dLon, a, b);
    return code;
}

int Tky2JgdShiftAt(const _FPOINT& point, const Tky2JgdNodes& nodes, double& dLon, double& dLat)
{
    // Outside the grid's area there is no square (and far outside no
    // square number fits an int).
    if (nodes.IsEmpty() || !InGridArea(point)) return kTky2JgdNone;
    MeshCodeParts sw;
    double a = 0, b = 0;
    MeshCodeParts::FromLonLat(point.x, point.y, sw, &a, &b);

    Tky2JgdCache& cache = Cache();
    if (const Tky2JgdCacheEntry* hit = cache.Find(nodes.Identity(), sw))
        return Tky2JgdInterpolate(hit->flags, hit->records, a, b, dLon, dLat);

    Tky2JgdCacheEntry e;
    e.grid = nodes.Identity();
    e.parts[0] = sw;
    e.parts[1] = sw;
    e.parts[1].StepNorth();
    e.parts[2] = e.parts[1];
    e.parts[2].StepEast();
    e.parts[3] = sw;
    e.parts[3].StepEast();
    for (int i = 0; i < 4; ++i)
        if (Tky2JgdGet(e.parts[i].Code(), e.records[i], nodes)) e.flags |= 1 << i;
    if (e.flags == 0) return kTky2JgdNone;
    cache.Store(e);
    return Tky2JgdInterpolate(e.flags, e.records, a, b, dLon, dLat);
}

int TokyoToJgd2000(const _FPOINT& tokyo, _FPOINT& jgd, const Tky2JgdNodes& nodes)
{
    double dLon = 0, dLat = 0;
    if (InGridArea(tokyo)) {
        const int code = Tky2JgdShiftAt(tokyo, nodes, dLon, dLat);
        if (code > 0) {
            jgd = _FPOINT(tokyo.x + dLon, tokyo.y + dLat, tokyo.z);
            return code;
        }
    }
    double lat = 0, lon = 0;
    TokyoToJgd2000By3Params(tokyo.y, tokyo.x, lat, lon);
    jgd = _FPOINT(lon, lat, tokyo.z);
    return kTky2JgdNone;
}

int Jgd2000ToTokyo(const _FPOINT& jgd, _FPOINT& tokyo, const Tky2JgdNodes& nodes)
{
    if (InGridArea(jgd)) {
        // The shift belongs to the Tokyo position, which is not known yet:
        // a first estimate near the point gives it closely enough for the
        // second evaluation to land in the right square.
        double dLon = 0, dLat = 0;
        const _FPOINT near(jgd.x - kTwelveSeconds, jgd.y + kTwelveSeconds);
        if (Tky2JgdShiftAt(near, nodes, dLon, dLat) > 0) {
            const _FPOINT p2(jgd.x - dLon, jgd.y - dLat);
            const int code = Tky2JgdShiftAt(p2, nodes, dLon, dLat);
            if (code > 0) {
                tokyo = _FPOINT(jgd.x - dLon, jgd.y - dLat, jgd.z);
                return code;
            }
        }
    }
    double lat = 0, lon = 0;
    Jgd2000ToTokyoBy3Params(jgd.y, jgd.x, lat, lon);
    tokyo = _FPOINT(lon, lat, jgd.z);
    return kTky2JgdNone;
}
