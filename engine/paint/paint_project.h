#pragma once
// What a paint asks of the project it draws (`QemMgr` implements it): the
// display mode, the layers in drawing order and the look-ups by id and by
// title.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

class QemDispMode;
class QemDispModeProject;
class QemLayer;

class PaintProject {
public:
    virtual ~PaintProject() = default;
    // Null when the project has none.
    virtual QemDispMode* GetDispMode() = 0;
    virtual int GetLayerCount() = 0;
    // Layer ids in drawing order.
    virtual std::vector<int32_t> GetLayerIdList() = 0;
    // Null when no layer has the id.
    virtual QemLayer* GetLayerById(int32_t id) = 0;
    // By folder path, else by title; null when none.
    virtual QemLayer* FindLayer(const QString& title) = 0;
    // The layer whose coordinate frame is current; null when none.
    virtual QemLayer* GetCurLayer() = 0;
    // The same project as its display modes see it.
    virtual QemDispModeProject* AsDispModeProject() = 0;
};
