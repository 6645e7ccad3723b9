#include "app/shell/info_level_project.h"

#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"

void QemInfoLevelProject::SetLayerVisible(const QString& layerTitle, bool visible)
{
    if (QemLayer* layer = project_ ? project_->FindLayerByTitle(layerTitle) : nullptr)
        layer->SetVisible(visible ? 1 : 0);
}

void QemInfoLevelProject::SetFieldLabel(const QString& layerTitle, int elementKind, const QString& field,
                                        int on)
{
    QemLayer* layer = project_ ? project_->FindLayerByTitle(layerTitle) : nullptr;
    QemDb* db = layer ? layer->GetElmDb(elementKind) : nullptr;
    if (!db) return;
    const int32_t index = db->FindField(field);
    if (QemDbField* f = index >= 0 ? db->GetField(index) : nullptr) f->DispKeyB = static_cast<uint8_t>(on);
}

void QemInfoLevelProject::SetGrid(int on)
{
    if (QemDispMode* mode = project_ ? project_->GetDispMode() : nullptr)
        mode->GetParams()->Grid = static_cast<uint8_t>(on);
}

void QemInfoLevelProject::SetGridType(int type)
{
    if (QemDispMode* mode = project_ ? project_->GetDispMode() : nullptr)
        mode->GetParams()->GridType = static_cast<uint8_t>(type);
}

void QemInfoLevelProject::SetKeyPairInt(const QString& key, int value)
{
    if (project_) project_->SetKeyPairInt(key, value);
}

QemMgr* GetActiveQemMgr()
{
    CKiv2View* view = GetActiveView();
    return view ? view->GetQemMgr() : nullptr;
}
