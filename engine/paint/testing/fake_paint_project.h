/*
 * Answers two project interfaces from one list in memory, so code that crosses over through
 * AsDispModeProject meets the same layers. AddLayer fills that list and the id list in step, and
 * lookups return the first match or null. The fake owns its layers, so pointers to them must not
 * outlive it.
 */
#pragma once
// A project of plain layers for painter tests: layers by id and by title,
// a display mode, and a layer count that can be made to look larger.

#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/layer/qem_layer.h"
#include "engine/paint/paint_project.h"
#include "engine/style/qem_disp_mode.h"

class FakePaintProject : public PaintProject, public QemDispModeProject {
public:
    struct Entry {
        QString title;
        std::unique_ptr<QemLayer> layer;
    };

    QemLayer* AddLayer(int32_t id, const QString& title, bool visible)
    {
        auto layer = std::make_unique<QemLayer>();
        layer->SetId(id);
        layer->SetVisible(visible ? 1 : 0);
        QemLayer* raw = layer.get();
        // The title is kept in the entry alone and not set on the layer, so FindLayer works while
        // the layer's own title stays unset.
        layers.push_back({title, std::move(layer)});
        ids.push_back(id);
        return raw;
    }

    // PaintProject
    QemDispMode* GetDispMode() override { return dispMode.get(); }
    // A negative reportedCount means the true size. With 2 layers and reportedCount 500 the answer
    // is 500, while the id list still has 2.
    int GetLayerCount() override { return reportedCount >= 0 ? reportedCount : int(layers.size()); }
    std::vector<int32_t> GetLayerIdList() override { return ids; }
    QemLayer* GetLayerById(int32_t id) override
    {
        for (auto& e : layers)
            if (e.layer->GetId() == id) return e.layer.get();
        return nullptr;
    }
    QemLayer* FindLayer(const QString& title) override
    {
        for (auto& e : layers)
            if (e.title == title) return e.layer.get();
        return nullptr;
    }
    QemLayer* GetCurLayer() override { return curLayer; }
    QemDispModeProject* AsDispModeProject() override { return this; }

    // QemDispModeProject
    QemLayer* GetLayer(int32_t key, int byIndex) override
    {
        if (!byIndex) return GetLayerById(key);
        // Index lookups outside the list give null.
        return key >= 0 && size_t(key) < layers.size() ? layers[size_t(key)].layer.get() : nullptr;
    }
    QString GetLayerObjectPath(int32_t layerId) override
    {
        for (auto& e : layers)
            if (e.layer->GetId() == layerId) return e.title;
        return {};
    }
    int CountLayerSubFolders(int) override { return 0; }
    void RebuildLayerIdList() override {}

    std::unique_ptr<QemDispMode> dispMode = std::make_unique<QemDispMode>();
    std::vector<Entry> layers;
    std::vector<int32_t> ids;
    int reportedCount = -1;
    // Borrowed, not owned; null until a test sets it.
    QemLayer* curLayer = nullptr;
};
