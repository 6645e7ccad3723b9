/*
 * Puts each background map choice on a real QemMgr and reads it back, so that applying a choice
 * and recognising the current one are checked against each other. It also looks at the tile kind,
 * selector and band word behind one choice, and at the answers for foreign tile kinds, unknown
 * commands and a null project.
 */
#include "app/shell/background_map.h"

#include <gtest/gtest.h>

#include "engine/base/qem_class_registry.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/web_services.h"

namespace {

TEST(BackgroundMapTest, EachChoiceIsShownAsItselfAndOtherTileKindsAsNone)
{
    // The class registry is shared by the process, so the services are installed only if that has
    // not been done yet, and before the project asks for its tile layer.
    if (!QemClassRegistry::IsRegistered(QStringLiteral("QemCJBK"))) InstallEngineWebServices();
    QemMgr project(1);
    auto* tiles = dynamic_cast<QemCJBK*>(project.GetCjbk());
    ASSERT_NE(tiles, nullptr);
    int count = 0;
    const BackgroundMapChoice* choices = BackgroundMapChoices(&count);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(QString::fromUtf16(choices[0].text), QStringLiteral("なし"));
    EXPECT_EQ(CurrentBackgroundMap(&project), choices[0].id);
    // Backwards, so that each choice replaces a different one.
    for (int i = count - 1; i >= 0; --i) {
        ASSERT_TRUE(ApplyBackgroundMap(&project, choices[i]));
        EXPECT_EQ(CurrentBackgroundMap(&project), choices[i].id) << i;
        EXPECT_EQ(FindBackgroundMap(choices[i].id), &choices[i]);
    }
    EXPECT_EQ(project.GetDispMode()->GetParams()->BkMapType, 0);
    // The pale map: XYZ tiles, band mode, pale in every band.
    ASSERT_TRUE(ApplyBackgroundMap(&project, *FindBackgroundMap(42473)));
    EXPECT_EQ(project.GetDispMode()->GetParams()->BkMapType, 20);
    EXPECT_EQ(tiles->GetXyzSelector(), 20);
    EXPECT_EQ(tiles->GetXyzBand(), 0x66666);
    QString path, id, ext;
    // One zoom from each of the five bands, so every nibble of 0x66666 is used once.
    for (const int z : {6, 10, 13, 16, 18}) {
        ASSERT_EQ(tiles->XyzTileUrl(1, 1, z, path, id, ext, tiles->GetXyzSelector(), tiles->GetXyzBand()), 3);
        EXPECT_EQ(id, QStringLiteral("pale")) << z;
    }
    // A map set or the mesh tiles are none of the menu's.
    project.GetDispMode()->GetParams()->BkMapType = 30;
    EXPECT_EQ(CurrentBackgroundMap(&project), 0u);
    EXPECT_EQ(FindBackgroundMap(42101), nullptr);
    EXPECT_FALSE(ApplyBackgroundMap(nullptr, choices[1]));
    EXPECT_EQ(CurrentBackgroundMap(nullptr), 0u);
}

}  // namespace
