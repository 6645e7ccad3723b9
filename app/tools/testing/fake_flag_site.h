#pragma once
// For the tests of the tools that flag what they found: installs itself as
// the mark site while it lives and records the flags set, and whether one
// is shown.

#include <vector>

#include "app/tools/mark_tool_site.h"
#include "util/core/zu_types.h"

class FlagSite : public MarkToolSite {
public:
    FlagSite() { SetMarkToolSite(this); }
    ~FlagSite() override { SetMarkToolSite(nullptr); }
    FlagSite(const FlagSite&) = delete;
    FlagSite& operator=(const FlagSite&) = delete;
    void SetFlagMark(const _FPOINT& point, int) override { flags.push_back(point), shown = true; }
    void ClearFlagMarks() override { shown = false; }
    void RefreshView() override {}
    std::vector<_FPOINT> flags;
    bool shown = false;
};
