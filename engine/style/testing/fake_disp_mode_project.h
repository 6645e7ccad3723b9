#pragma once
// A project for the display-mode tests: real layers in a small folder
// tree, each with its folder path, and a record of what the display mode
// asked of it.

#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/layer/qem_layer.h"
#include "engine/style/qem_disp_mode.h"

class FakeDispModeProject : public QemDispModeProject {
public:
    // A layer titled `title` in the folder `folder` ("\\" is the root,
    // "\\Sea\\" a sub-folder).
    QemLayer* Add(const QString& folder, const QString& title)
    {
        auto layer = std::make_unique<QemLayer>();
        layer->SetTitle(title);
        layers.push_back({folder, std::move(layer)});
        if (folder != QStringLiteral("\\")) subFolders = 1;
        return layers.back().layer.get();
    }

    int GetLayerCount() override { return static_cast<int>(layers.size()); }
    QemLayer* GetLayer(int32_t key, int byIndex) override
    {
        for (size_t i = 0; i < layers.size(); ++i)
            if (byIndex ? key == static_cast<int32_t>(i) : key == layers[i].layer->GetId())
                return layers[i].layer.get();
        return nullptr;
    }
    QemLayer* FindLayer(const QString& name) override
    {
        findCalls << name;
        for (const Item& item : layers)
            if (item.folder + item.layer->GetTitle() == name) return item.layer.get();
        for (const Item& item : layers)
            if (item.layer->GetTitle() == name) return item.layer.get();
        return nullptr;
    }
    QString GetLayerObjectPath(int32_t layerId) override
    {
        for (const Item& item : layers)
            if (item.layer->GetId() == layerId) return item.folder + item.layer->GetTitle();
        return {};
    }
    int CountLayerSubFolders(int) override { return subFolders; }
    void RebuildLayerIdList() override { ++rebuilds; }

    struct Item {
        QString folder;
        std::unique_ptr<QemLayer> layer;
    };
    std::vector<Item> layers;
    int subFolders = 0;
    int rebuilds = 0;
    QStringList findCalls;
};
