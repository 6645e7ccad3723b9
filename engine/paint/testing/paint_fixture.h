#pragma once
// Projects for painter tests: plain layers added to a real project.

#include <QtCore/QString>

#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

namespace paint_testing {

// A layer titled `title` added to the project (which owns it).
inline QemLayer* AddLayer(QemMgr& project, const QString& title, bool visible)
{
    auto* layer = new QemLayer;
    layer->SetTitle(title);
    layer->SetVisible(visible ? 1 : 0);
    project.AddLayer(layer);
    return layer;
}

}  // namespace paint_testing
