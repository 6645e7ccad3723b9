#pragma once
// The renderer (`QemPaint`): one short-lived object that draws one project
// onto one device context in a sequence of passes named by pass codes.
// This file holds the painter's transforms and its draw order: the order of
// the passes (taken from the display mode, completed from the default), the
// per-layer display modes of background-project pictures and the list of
// layers the passes walk.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/paint/draw_order.h"
#include "engine/paint/paint_project.h"
#include "engine/paint/view_transform.h"

class QemDispMode;

class QemPaint {
public:
    QemPaint();
    virtual ~QemPaint();
    QemPaint(const QemPaint&) = delete;
    QemPaint& operator=(const QemPaint&) = delete;

    // ---- draw order ----
    static void SetDefaultDrawOrder(std::vector<_QemPaintDrawOrder>& order);
    // The project's display mode and its draw order, completed; a project
    // of fewer than 100 layers first has the mode's per-layer entries
    // rebuilt from its visible layers. Nothing for a null project.
    void LoadDrawOrder(PaintProject* project);
    // An explicit display mode (a background-project picture's own): its
    // draw order, completed, and, with a project bound, the per-layer map
    // unless `SystemEnvMgr`/`NoLayerDispMode` is set.
    void SetDispMode(QemDispMode* mode);
    // Every layer of the project in layer-id order with its mode; returns
    // the number of entries. `modes` may be null.
    static int BuildLayerList(PaintProject* project, std::vector<PaintLayerEntry>& out,
                              const PaintLayerModeMap* modes);
    // The code-to-position map of the entries that are not skipped.
    void BuildDrawOrderMap();
    // Reorders the codes by their position in the map (a code not in it
    // counts as position 0); returns the list length.
    int SortByDrawOrder(std::vector<int>& codes) const;

    std::vector<_QemPaintDrawOrder>& GetDrawOrder() { return drawOrder_; }
    const std::map<int, int>& GetDrawOrderMap() const { return drawOrderMap_; }
    const PaintLayerModeMap& GetLayerModes() const { return layerModes_; }
    QemDispMode* GetDispMode() const { return dispMode_; }
    int IsDispModeExplicit() const { return dispModeExplicit_; }
    void SetProject(PaintProject* project) { project_ = project; }
    PaintProject* GetProject() const { return project_; }

    // ---- transforms ----
    ViewTransform* GetTransform() { return transform_.get(); }
    ViewTransform* GetSavedTransform() { return savedTransform_.get(); }

protected:
    PaintProject* project_ = nullptr;
    QemDispMode* dispMode_ = nullptr;
    int dispModeExplicit_ = 0;

    std::unique_ptr<ViewTransform> transform_;
    std::unique_ptr<ViewTransform> savedTransform_;

    std::vector<_QemPaintDrawOrder> drawOrder_;
    std::map<int, int> drawOrderMap_;  // pass code -> position
    PaintLayerModeMap layerModes_;
};
