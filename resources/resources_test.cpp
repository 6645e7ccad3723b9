#include <gtest/gtest.h>

#include "resources/kiv_resources.h"
#include "util/ui/zu_res_modules.h"

namespace {

TEST(KivResources, TheProgramsStringTableIsTheLastModule)
{
    KivInitResources();
    ZuResModules res;
    EXPECT_EQ(res.LoadString(100),
              QString::fromUtf8(
                  "OLE の初期化に失敗しました。OLE ライブラリのバージョンが正しいことを確認してください。"));
    EXPECT_EQ(res.LoadString(1), QString());
}

}  // namespace
