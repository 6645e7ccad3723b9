#pragma once
// Shared between the project file's writer and readers: the nesting
// counters that bound area maps and background projects written or read
// through one another, and the child progress of a read or write. The
// counters are plain integers: project files are read and written on the
// user-interface thread only.

#include <memory>

class QemMgr;
class RenderParams;
class ZuProgress;

namespace QemProjectIo {

// Area maps being written around the current one (at most 5 are written).
int& AreaMapWriteDepth();
// Area maps being read around the current one, inline or linked alike (at
// most 5 are read).
int& AreaMapReadDepth();
// Raised while a background-project list is read: no background project
// reads background projects of its own.
int& BkListFlag();

constexpr int kMaxAreaMapDepth = 5;

std::unique_ptr<ZuProgress> CreateChildProgress(ZuProgress* progress);

}  // namespace QemProjectIo
