#pragma once
// What the point inquiry, the marina list and snapping read of a project
// besides its layers: its wide-area vector slots (its QemWaLine) and, for
// snapping, its georeferenced image layers. The program installs them once
// at start-up; tests install them over their own projects.

#include <deque>
#include <memory>

#include "app/tools/inquiry_sources.h"
#include "app/tools/qem_track_snap.h"

class QemWaLine;

// The inquiry's view of one project's slots. Layers handed out stay alive
// until the event being handled ends (the most recent ones, at least), so
// a cache eviction between two calls never frees a layer still in use.
class WaLineInquirySlots : public WideAreaSlots {
public:
    static constexpr size_t kHeldLayers = 32;

    // Follows the project's slot manager; pins of another manager are let go.
    void Bind(QemWaLine* line);
    int SlotCount() override;
    WideAreaSlotInfo Slot(int slot, double scale) override;
    WideAreaEntryInfo Entry(int slot, int entry, double scale) override;
    QemLayer* GetLayer(int slot, int entry) override;
    size_t GetHeldCount() const { return held_.size(); }

private:
    QemWaLine* line_ = nullptr;
    std::deque<std::shared_ptr<QemLayer>> held_;  // least recent first
    bool releaseQueued_ = false;
};

// Snapping onto the layers of the project's slots and onto the lines of
// the bilevel entries of its image layers.
class ProjectSnapSources : public SnapSources {
public:
    int SnapToImages(QemMgr* project, _FPOINT& point, const _FPOINT& tolerance, int elliptic,
                     int flags) override;
    void PickWideArea(QemMgr* project, const _FPOINT& point, const _FPOINT& tolerance, int elliptic,
                      int flags, double scale, double& best, _FPOINT& position,
                      std::vector<SnapArc>& arcs) override;
};

// Installs both over every project's own slots and image layers; Remove
// takes them away.
void InstallProjectToolSources();
void RemoveProjectToolSources();
