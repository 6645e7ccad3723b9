#pragma once
// The information levels applied to a chart project: the engine project
// answers what the levels change (layers by title, the label switches of
// their element databases' fields, the current display mode's graticule
// and the project's key pairs).

#include "app/shell/system_env_mgr.h"

class QemMgr;

class QemInfoLevelProject : public InfoLevelProject {
public:
    explicit QemInfoLevelProject(QemMgr* project) : project_(project) {}
    void SetLayerVisible(const QString& layerTitle, bool visible) override;
    void SetFieldLabel(const QString& layerTitle, int elementKind, const QString& field, int on) override;
    void SetGrid(int on) override;
    void SetGridType(int type) override;
    void SetKeyPairInt(const QString& key, int value) override;

private:
    QemMgr* project_;
};

// The chart project of the active document; null without one.
QemMgr* GetActiveQemMgr();
