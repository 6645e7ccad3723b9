// The program's Tokyo <-> JGD2000 converter: where its grid file is looked
// for, and when it is read again.

#include <chrono>

#include "engine/geo/tky2jgd.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"

namespace {

// Milliseconds after a failed load during which further loads are refused without touching the
// disk.
constexpr uint64_t kRetryBlockMs = 5000;

uint64_t SteadyTicks()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Held once, outside the converter objects, so a failure met through one converter also holds back
// the others.
struct LoadState {
    Convert2000::TickSource ticks = nullptr;
    bool failed = false;
    uint64_t failedAt = 0;
};

LoadState& State()
{
    static LoadState state;
    return state;
}

uint64_t Now() { return State().ticks ? State().ticks() : SteadyTicks(); }

// Joins the two halves of the time into one number, used just to test for equality; 0 means the
// time could not be read.
int64_t WriteTime(const QString& path)
{
    FILETIME t;
    if (!ZuPath::GetWriteTime(path, &t)) return 0;
    return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
}

QString DefaultParameterFile()
{
    const QString beside = ZuPath::MakeModulePath(QStringLiteral("TKY2JGD"), QStringLiteral(".par"));
    if (ZuPath::FileExists(beside)) return beside;
    QString settings;
    ZuProfile::QueryFileName(settings);
    return ZuPath::LocateFile(QStringLiteral("TKY2JGD.par"), settings);
}

}  // namespace

int Convert2000::TokyoToJgd2000(const _FPOINT& tokyo, _FPOINT& jgd)
{
    return ::TokyoToJgd2000(tokyo, jgd, nodes_);
}

int Convert2000::Jgd2000ToTokyo(const _FPOINT& jgd, _FPOINT& tokyo)
{
    return ::Jgd2000ToTokyo(jgd, tokyo, nodes_);
}

int Convert2000::LoadParameters(const QString& path)
{
    LoadState& state = State();
    const uint64_t now = Now();
    // After a failure at tick 10000, calls up to 15000 return 0 and 15001 tries again. The test
    // comes first, so it applies whatever path is asked for.
    if (state.failed && now - state.failedAt <= kRetryBlockMs) return 0;

    const QString file = path.isEmpty() ? DefaultParameterFile() : path;
    // Read before the file itself: if the file changes during the load, the older time is stored
    // and the next call reads it again.
    const int64_t modified = WriteTime(file);
    // The grid is reused while the path and the write time both match the last successful load.
    if (!nodes_.IsEmpty() && file == path_ && modified == modified_) return 1;

    int count;
    {
        const ZuLongWork work(nullptr, ZuLongWork::kCursor);
        count = Tky2JgdReadPar(file, nodes_, version_);
    }
    if (count <= 0) {
        state.failed = true;
        // The clock is read again because a slow failing read would otherwise use up part of the
        // waiting time.
        state.failedAt = Now();
        return 0;
    }
    path_ = file;
    modified_ = modified;
    state.failed = false;
    return 1;
}

Convert2000& Convert2000::Instance()
{
    static Convert2000 converter;
    return converter;
}

// A null source brings back the steady clock.
void Convert2000::SetTickSource(TickSource source) { State().ticks = source; }

void Convert2000::ClearFailure() { State().failed = false; }
