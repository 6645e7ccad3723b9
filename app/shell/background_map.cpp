#include "app/shell/background_map.h"

#include <iterator>

#include "app/shell/kiv2_doc.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_profile.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/qem_cjbk.h"

namespace {

// The XYZ tiles of one map family are the tile kind 20; their band mode
// (selector 20) picks a map per zoom band from the nibbles of the band
// word: bits 0-3 zoom 18, 4-7 zoom 15-17, 8-11 12-14, 12-15 9-11, 16-19
// 2-8. Families a band lacks fall back to the standard map there.
constexpr int32_t kBandMode = 20;
constexpr uint8_t kXyzTiles = 20;
const QString kKivApp = QStringLiteral("KivApp");
const QString kBkMapKey = QStringLiteral("BkMap");

const BackgroundMapChoice kChoices[] = {
    {42471, u"なし", 0, 0},
    {42472, u"標準地図", kXyzTiles, 0},
    {42473, u"淡色地図", kXyzTiles, 0x66666},
    {42474, u"写真", kXyzTiles, 0x88888},
    {42475, u"白地図", kXyzTiles, 0x77700},
    {42476, u"色別標高図", kXyzTiles, 0x55500},
};

}  // namespace

const BackgroundMapChoice* BackgroundMapChoices(int* count)
{
    if (count) *count = int(std::size(kChoices));
    return kChoices;
}

const BackgroundMapChoice* FindBackgroundMap(UINT id)
{
    for (const BackgroundMapChoice& c : kChoices)
        if (c.id == id) return &c;
    return nullptr;
}

bool ApplyBackgroundMap(QemMgr* project, const BackgroundMapChoice& choice)
{
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    auto* tiles = project ? dynamic_cast<QemCJBK*>(project->GetCjbk()) : nullptr;
    if (!mode || !tiles) return false;
    mode->GetParams()->BkMapType = choice.tileKind;
    if (choice.tileKind != 0) {
        tiles->SetXyzSelector(kBandMode);
        tiles->SetXyzBand(choice.bands);
    }
    // A view preference kept in the settings: the chart itself is not
    // changed, so nothing asks to be saved for it.
    return true;
}

UINT CurrentBackgroundMap(const QemMgr* project)
{
    const QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    const auto* tiles = project ? dynamic_cast<const QemCJBK*>(project->GetCjbk()) : nullptr;
    if (!mode || !tiles) return 0;
    const uint8_t kind = mode->GetParams()->BkMapType;
    if (kind == 0) return kChoices[0].id;
    if (kind != kXyzTiles || tiles->GetXyzSelector() != kBandMode) return 0;
    for (const BackgroundMapChoice& c : kChoices)
        if (c.tileKind == kind && c.bands == tiles->GetXyzBand()) return c.id;
    return 0;
}

int CKiv2Doc::OnBackgroundMap(const BackgroundMapChoice& choice)
{
    if (!ApplyBackgroundMap(project_.get(), choice)) return 0;
    if (auto* tiles = dynamic_cast<QemCJBK*>(project_->GetCjbk())) tiles->ForgetFetchTrouble();
    ZuProfile::WriteInt(kKivApp, kBkMapKey, int(&choice - kChoices));
    RefreshView(0);
    return 1;
}

void CKiv2Doc::RestoreBackgroundMap()
{
    // Only a choice the user made: otherwise the chart's own stays.
    const int index = ZuProfile::GetInt(kKivApp, kBkMapKey, -1);
    if (index >= 0 && index < int(std::size(kChoices))) ApplyBackgroundMap(project_.get(), kChoices[index]);
}

QString BackgroundMapFetchNotice(QemMgr* project)
{
    auto* tiles = project ? dynamic_cast<QemCJBK*>(project->GetCjbk()) : nullptr;
    int status = 0;
    if (!tiles || !tiles->TakeFetchNotice(status)) return QString();
    const BackgroundMapChoice* choice = FindBackgroundMap(CurrentBackgroundMap(project));
    const QString map =
        choice && choice->tileKind != 0 ? QString::fromUtf16(choice->text) : QStringLiteral("地図");
    return QStringLiteral("背景地図「%1」を取得できません: %2(後で再試行します)")
        .arg(map, FetchFailureText(status));
}
