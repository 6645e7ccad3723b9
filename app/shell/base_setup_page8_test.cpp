// The tool-window page of the settings sheet against the settings file.

#include "app/shell/base_setup_page8.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include "app/shell/index_map.h"
#include "app/shell/system_env_mgr.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_modal.h"

namespace {

// Global because RecordWarning has no access to the fixture; SetUp clears it for each test.
QStringList g_warnings;
void RecordWarning(QWidget*, const QString& text) { g_warnings << text; }

// Points the profile at a file in a fresh temporary directory, so each test starts without stored
// settings, and records warnings instead of showing them.
class Page8Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        g_warnings.clear();
        previous_ = ZuSetWarningFunction(RecordWarning);
    }
    void TearDown() override
    {
        ZuSetWarningFunction(previous_);
        // The directory goes with the fixture, after TearDown, so the profile must stop using the
        // file before then.
        ZuProfile::SetFileName();
    }
    // Calls OnInitDialog by hand, as no dialog loop runs here. The handler captures the fixture,
    // so the page must not outlive it.
    std::unique_ptr<CBaseSetupPage8> Make()
    {
        auto page = std::make_unique<CBaseSetupPage8>();
        page->SetChangedHandler([this] { ++changes_; });
        page->OnInitDialog();
        return page;
    }
    static QCheckBox* Box(QWidget* page, int id) { return qobject_cast<QCheckBox*>(GetDlgItem(page, id)); }
    // The odd default tells a missing key from one stored with an ordinary value, even one equal
    // to the setting's default.
    static bool Stored(const QString& section, const QString& key)
    {
        return ZuProfile::GetString(section, key, QStringLiteral("<none>")) != QStringLiteral("<none>");
    }

    QTemporaryDir dir_;
    int changes_ = 0;
    ZuWarningFunction previous_ = nullptr;
};

TEST_F(Page8Test, FixedBoxesAndDefaultsAndAnUnchangedSaveWritesNothing)
{
    auto page = Make();
    for (int id : {CBaseSetupPage8::kGpsMonitorCheck, CBaseSetupPage8::kPositionCheck}) {
        EXPECT_TRUE(Box(page.get(), id)->isChecked());
        EXPECT_FALSE(Box(page.get(), id)->isEnabled());
    }
    EXPECT_TRUE(Box(page.get(), CBaseSetupPage8::kMessageCheck)->isChecked());
    EXPECT_TRUE(Box(page.get(), CBaseSetupPage8::kIndexMapCheck)->isChecked());
    EXPECT_FALSE(Box(page.get(), CBaseSetupPage8::kNoFloatCheck)->isChecked());
    EXPECT_EQ(GetWidgetText(GetDlgItem(page.get(), CBaseSetupPage8::kFactorEdit)), QStringLiteral("16"));
    // The members still equal what the getters return, so the save succeeds without writing a key
    // or calling the handler.
    EXPECT_TRUE(page->UpdateData(TRUE));
    EXPECT_EQ(changes_, 0);
    for (const char* key : {"Show", "Factor"}) EXPECT_FALSE(Stored(QStringLiteral("IndexMap"), key));
    EXPECT_FALSE(Stored(QStringLiteral("ToolWnd"), QStringLiteral("ToolWnd3")));
    EXPECT_FALSE(Stored(QStringLiteral("SystemEnvMgr"), QStringLiteral("BCGCanFloatMask")));
}

TEST_F(Page8Test, TheFactorMustLieBetweenTwoAndAHundred)
{
    auto page = Make();
    // This gives every save below a pending change besides the factor. If a rejected factor let
    // any setting through, IndexMap/Show would appear in the file.
    Box(page.get(), CBaseSetupPage8::kIndexMapCheck)->setChecked(false);
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(page.get(), CBaseSetupPage8::kFactorEdit));
    for (const char* bad : {"1", "101", "1.99"}) {
        edit->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(page->UpdateData(TRUE)) << bad;
    }
    EXPECT_EQ(g_warnings.size(), 3);
    EXPECT_EQ(changes_, 0);
    EXPECT_FALSE(Stored(QStringLiteral("IndexMap"), QStringLiteral("Show"))) << "nothing written";
    // The first save writes both the visibility and the factor 2, the second the factor 100 alone.
    // Each calls the handler once, hence two changes.
    for (const char* good : {"2", "100"}) {
        edit->setText(QString::fromLatin1(good));
        EXPECT_TRUE(page->UpdateData(TRUE)) << good;
        EXPECT_DOUBLE_EQ(IndexMapBar::GetFactorSetting(), QString::fromLatin1(good).toDouble());
    }
    EXPECT_EQ(IndexMapBar::GetShowSetting(), 0);
    EXPECT_EQ(changes_, 2);
}

TEST_F(Page8Test, TheFloatMaskIsReplacedWhole)
{
    // Mask 2 has bit 0 clear, so the box starts unchecked in both rounds. Saving then stores 0 or
    // 1, and bit 1 is gone either way.
    for (const bool checked : {false, true}) {
        SystemEnvMgr::SetBCGCanFloatMask(2);
        auto page = Make();
        EXPECT_FALSE(Box(page.get(), CBaseSetupPage8::kNoFloatCheck)->isChecked());
        Box(page.get(), CBaseSetupPage8::kNoFloatCheck)->setChecked(checked);
        Box(page.get(), CBaseSetupPage8::kMessageCheck)->setChecked(false);
        EXPECT_TRUE(page->UpdateData(TRUE));
        EXPECT_EQ(SystemEnvMgr::GetBCGCanFloatMask(), checked ? 1 : 0);
        // Read with a default of 1, so a 0 can only come from the stored value.
        EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("ToolWnd"), QStringLiteral("ToolWnd3"), 1), 0);
    }
    SystemEnvMgr::SetBCGCanFloatMask(0);
}

}  // namespace
