/*
 * Checks SystemEnvMgr against a settings file in a temporary directory that the fixture makes for
 * each test. Values go in through the setters or as raw text and are read back through the
 * getters; where crudini is installed, the file is also read by that separate tool. The chart side
 * is replaced by a recorder that keeps the calls ApplySlot makes, so layers, labels and order can
 * be compared. The pixel estimate is tested without the fixture, as it takes its inputs as
 * arguments.
 */
#include "app/shell/system_env_mgr.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"

namespace {

// Every test runs on a settings file of its own.
class SystemEnvMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid directory the test stops here, before the store is pointed at a wrong
        // path.
        ASSERT_TRUE(dir_.isValid());
        // Only the path is made here, not the file, which lets a test check that reading creates
        // nothing.
        ini_ = dir_.filePath(QStringLiteral("kiv2.ini"));
        ZuProfile::SetFileName(ini_);
    }
    // The file name is set by a static call and would otherwise outlast the temporary directory.
    void TearDown() override { ZuProfile::SetFileName(); }

    // The value as crudini reads it from the file, or empty without crudini.
    QString Crudini(const QString& key)
    {
        const QString tool = KivTesting::FindJudge(QStringLiteral("crudini"));
        // An empty result is therefore ambiguous, so the tests ask HaveCrudini() before they
        // compare.
        if (tool.isEmpty()) return QString();
        QProcess p;
        KivTesting::StartJudge(p, tool, {QStringLiteral("--get"), ini_, SystemEnvMgr::Section(), key});
        p.waitForFinished();
        // Trimming removes the line end that the tool prints after the value.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    bool HaveCrudini() { return !KivTesting::FindJudge(QStringLiteral("crudini")).isEmpty(); }
    // Goes past the typed setters, for keys that have none and for text a setter would not
    // produce, such as a fraction under an int key.
    void WriteRaw(const char* key, const char* value)
    {
        ZuProfile::WriteString(SystemEnvMgr::Section(), QString::fromUtf8(key), QString::fromUtf8(value));
    }

    QTemporaryDir dir_;
    QString ini_;
};

// One recorded call in a common shape. Parts a call does not have keep an empty string or 0, and
// for a key pair the key is held in layer.
struct Call {
    QString what;
    QString layer;
    int kind = 0;
    QString field;
    int value = 0;
    bool operator==(const Call&) const = default;
};

// Stands in for the chart project: it changes nothing and appends each call to a list, so the
// order of calls can be checked as well as their values.
class RecordingProject : public InfoLevelProject {
public:
    std::vector<Call> calls;
    void SetLayerVisible(const QString& layer, bool visible) override
    {
        calls.push_back({QStringLiteral("visible"), layer, 0, {}, visible ? 1 : 0});
    }
    void SetFieldLabel(const QString& layer, int kind, const QString& field, int on) override
    {
        calls.push_back({QStringLiteral("label"), layer, kind, field, on});
    }
    void SetGrid(int on) override { calls.push_back({QStringLiteral("grid"), {}, 0, {}, on}); }
    void SetGridType(int type) override { calls.push_back({QStringLiteral("gridType"), {}, 0, {}, type}); }
    void SetKeyPairInt(const QString& key, int value) override
    {
        calls.push_back({QStringLiteral("keyPair"), key, 0, {}, value});
    }
    // Gives the value of the first matching call and does not compare the element kind. The -1 for
    // no match differs from 0, so a layer that was never addressed is not mistaken for one that
    // was hidden.
    int ValueOf(const QString& what, const QString& layer, const QString& field = {}) const
    {
        for (const Call& c : calls)
            if (c.what == what && c.layer == layer && c.field == field) return c.value;
        return -1;
    }
};

}  // namespace

TEST_F(SystemEnvMgrTest, DefaultsWhenAbsent)
{
    // The file must be missing at the start, so that the values below can only be defaults.
    EXPECT_FALSE(QFile::exists(ini_));
    EXPECT_EQ(SystemEnvMgr::GetSafeDepthCode(), 1);
    EXPECT_EQ(SystemEnvMgr::GetDragTime(), 500);
    EXPECT_DOUBLE_EQ(SystemEnvMgr::GetStdSpeed(), 15);
    EXPECT_DOUBLE_EQ(SystemEnvMgr::GetLeadingScrollM1(), 0.04);
    EXPECT_DOUBLE_EQ(SystemEnvMgr::GetSenseAreaWidthDeg(), 70);
    EXPECT_EQ(SystemEnvMgr::GetEBLColor(), COLORREF(0x800000));
    EXPECT_EQ(SystemEnvMgr::GetSmartDockingColor(), COLORREF(0xFF0000));
    EXPECT_TRUE(SystemEnvMgr::GetScreenShotFolder().isEmpty());
    EXPECT_EQ(SystemEnvMgr::GetMenuAlpha(), 0);
    // This default passes through the double reader and is truncated back to 1.
    EXPECT_EQ(SystemEnvMgr::GetVectorLineTickDisp(), 1);
    // Every alarm that something raises is on, and sounds and speaks.
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnObject(1), 1);
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnObject(6), 1);
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnObject(7), 0);
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnBeep(), 4);
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnSpeak(), 2);
    EXPECT_FALSE(QFile::exists(ini_));  // reading writes nothing
}

TEST_F(SystemEnvMgrTest, WritesAreSeenAtOnceAndByCrudini)
{
    SystemEnvMgr::SetSafeDepthCode(3);
    SystemEnvMgr::SetArrivalRadial(0.35);
    SystemEnvMgr::SetGpsLogFolder(QStringLiteral("/var/log/kiv 2"));
    // 1 is also the default for number 6, so the value is looked up in the file itself further
    // down.
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    SystemEnvMgr::SetVectorLineTickDisp(4);
    EXPECT_EQ(SystemEnvMgr::GetSafeDepthCode(), 3);
    EXPECT_DOUBLE_EQ(SystemEnvMgr::GetArrivalRadial(), 0.35);
    EXPECT_EQ(SystemEnvMgr::GetGpsLogFolder(), QStringLiteral("/var/log/kiv 2"));
    EXPECT_EQ(SystemEnvMgr::GetSenseWarnObject(6), 1);
    EXPECT_EQ(SystemEnvMgr::GetVectorLineTickDisp(), 4);
    // Placed after the getter checks, so those run even where the tool is missing.
    if (!HaveCrudini()) GTEST_SKIP() << "crudini is not installed";
    EXPECT_EQ(Crudini(QStringLiteral("SafeDepthCode")), QStringLiteral("3"));
    // Only the leading digits are compared, since 0.35 has no exact binary form and more digits
    // may be written.
    EXPECT_TRUE(Crudini(QStringLiteral("ArrivalRadial")).startsWith(QStringLiteral("0.35")));
    EXPECT_EQ(Crudini(QStringLiteral("GpsLogFolder")), QStringLiteral("/var/log/kiv 2"));
    EXPECT_EQ(Crudini(QStringLiteral("SenseWarnObject6")), QStringLiteral("1"));
    EXPECT_EQ(Crudini(QStringLiteral("VectorLineTickDisp")), QStringLiteral("4"));
}

TEST_F(SystemEnvMgrTest, HandEditedValuesAreRead)
{
    WriteRaw("VectorLineTickDisp", "2.9");  // read as double, truncated
    // Red goes to the low byte: 1, 2, 3 becomes 0x030201.
    WriteRaw("EBLColor", "RGB(1,2,3)");
    WriteRaw("ScrollStepLine", "0.2");
    EXPECT_EQ(SystemEnvMgr::GetVectorLineTickDisp(), 2);
    EXPECT_EQ(SystemEnvMgr::GetEBLColor(), COLORREF(0x030201));
    EXPECT_DOUBLE_EQ(SystemEnvMgr::GetScrollStepLine(), 0.2);
}

TEST_F(SystemEnvMgrTest, SlotKeysAndFlags)
{
    // The key is built from level 0 and item 12, giving "Slot0-12" below.
    SystemEnvMgr::SetSlot(0, 12, 1);
    if (HaveCrudini()) {
        EXPECT_EQ(Crudini(QStringLiteral("Slot0-12")), QStringLiteral("1"));
    }
    std::array<int, SystemEnvMgr::kSlotItems> flags{};
    // Nothing has been stored for level 2 yet, so all the values come from the default.
    SystemEnvMgr::GetSlotFlags(2, flags);
    for (int v : flags) EXPECT_EQ(v, 1);  // the settings sheet's default
    // Alternating 0 and 1 makes a shift by one item visible; item 15 gets 1, which the file check
    // below expects.
    for (int i = 0; i < SystemEnvMgr::kSlotItems; ++i) flags[size_t(i)] = i % 2;
    SystemEnvMgr::SetSlots(2, flags);
    std::array<int, SystemEnvMgr::kSlotItems> back{};
    SystemEnvMgr::GetSlots(2, back);
    EXPECT_EQ(back, flags);
    if (HaveCrudini()) {
        EXPECT_EQ(Crudini(QStringLiteral("Slot2-15")), QStringLiteral("1"));
    }
}

TEST_F(SystemEnvMgrTest, ApplySlotWithDefaults)
{
    RecordingProject project;
    // Level 1 has no stored items in this fresh file, so the results follow from the apply
    // defaults.
    SystemEnvMgr::ApplySlot(project, 1);
    for (const char* layer : {"障害物", "航行危険障害物", "投錨注意障害物", "航路境界等", "錨泊地等",
                              "施設・境界線等", "漁具定置箇所", "陸上構造物"})
        EXPECT_EQ(project.ValueOf(QStringLiteral("visible"), QString::fromUtf8(layer)), 1) << layer;
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("海岸線等深線等"),
                              QStringLiteral("文字整飾")),
              1);
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("地名"), QStringLiteral("日本語地名")),
              1);
    // Item 8 absent: English names hidden (the sheet would show it on).
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("地名"), QStringLiteral("英文字地名")),
              0);
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("航路名称"), QStringLiteral("名称")),
              1);
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("航路名称"), QStringLiteral("灯略記")),
              0);
    // This 0 is fixed for the light layers and does not depend on item 9, whose default is 1.
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("沿岸灯台"), QStringLiteral("名称")),
              0);
    // This 0 comes from the default of item 10, which the light layers do follow.
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("港湾灯台"), QStringLiteral("灯略記")),
              0);
    EXPECT_EQ(
        project.ValueOf(QStringLiteral("label"), QStringLiteral("海底地形"), QStringLiteral("文字整飾")), 1);
    EXPECT_EQ(project.ValueOf(QStringLiteral("grid"), {}), 0);
    // Item 14 defaults to 0, which selects type 2.
    EXPECT_EQ(project.ValueOf(QStringLiteral("gridType"), {}), 2);
    EXPECT_EQ(project.ValueOf(QStringLiteral("keyPair"), QStringLiteral("灯台明弧")), 0);
    // Grid, grid type and light sectors come last, in that order.
    ASSERT_GE(project.calls.size(), 3u);
    // The size check above matters because n is unsigned: n - 3 would wrap to a huge index if
    // fewer calls were recorded.
    const size_t n = project.calls.size();
    EXPECT_EQ(project.calls[n - 3].what, QStringLiteral("grid"));
    EXPECT_EQ(project.calls[n - 2].what, QStringLiteral("gridType"));
    EXPECT_EQ(project.calls[n - 1].what, QStringLiteral("keyPair"));
}

TEST_F(SystemEnvMgrTest, ApplySlotFollowsTheLevelsItems)
{
    // Starts with all items 0, so what is not set below counts as stored and off, not as absent.
    std::array<int, SystemEnvMgr::kSlotItems> items{};
    items[0] = 0;
    items[8] = 1;
    items[10] = 1;
    // Values other than 0 and 1 show which items are normalized: the grid switch turns 5 into 1,
    // while the 7 of item 13 arrives unchanged.
    items[12] = 5;
    items[13] = 7;
    items[14] = 1;
    SystemEnvMgr::SetSlotFlags(2, items);
    RecordingProject project;
    SystemEnvMgr::ApplySlots(project, 2);
    EXPECT_EQ(project.ValueOf(QStringLiteral("visible"), QStringLiteral("投錨注意障害物")), 0);
    EXPECT_EQ(project.ValueOf(QStringLiteral("label"), QStringLiteral("地名"), QStringLiteral("英文字地名")),
              1);
    // Item 10 reaches these three layers; the route-name layer always gets 0 for this field.
    for (const char* layer : {"沿岸灯台", "港湾灯台", "航路標識点"})
        EXPECT_EQ(
            project.ValueOf(QStringLiteral("label"), QString::fromUtf8(layer), QStringLiteral("灯略記")), 1);
    EXPECT_EQ(project.ValueOf(QStringLiteral("grid"), {}), 1);
    EXPECT_EQ(project.ValueOf(QStringLiteral("gridType"), {}), 21);
    EXPECT_EQ(project.ValueOf(QStringLiteral("keyPair"), QStringLiteral("灯台明弧")), 7);
    // Level 0 was not touched.
    RecordingProject other;
    // Its keys are still absent, so item 0 falls back to 1 and the obstacle layers are shown,
    // although level 2 stored 0.
    SystemEnvMgr::ApplySlot(other, 0);
    EXPECT_EQ(other.ValueOf(QStringLiteral("visible"), QStringLiteral("投錨注意障害物")), 1);
}

TEST(SystemEnvMgrPixels, EstimateLogPixels)
{
    struct Case {
        double diagonal;
        int width;
        int expected;
    };
    // 13.3 inches and 2560 pixels give 2560 / 9.443 + 0.5 = 271.6, hence 271. The diagonal 1e-300
    // is positive, but its estimate exceeds the limit of 1e6, and a width of 0 stands for no known
    // screen.
    const Case cases[] = {
        {17, 1366, 113},                   // 1366 / 12.07 + 0.5
        {19, 1280, 96},                    // 95 lies within 2 of 96
        {13.3, 2560, 271}, {0, 1920, 96},  // no diagonal: no estimate
        {-5, 1920, 96},    {1e-300, 1920, 96}, {17, 0, 96},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemEnvMgr::EstimateLogPixels(c.diagonal, c.width), c.expected)
            << c.diagonal << " " << c.width;
}

TEST_F(SystemEnvMgrTest, FrameSettingsAreLimitedAndHandedOver)
{
    struct Case {
        int step, animation, expectedStep, expectedAnimation;
    };
    // Steps are clamped to 1-199, so 0 and -4 become 1 and 500 becomes 199. Animation 4 lies
    // outside 1-3 and turns into 0, not 3.
    const Case cases[] = {{0, 1, 1, 1}, {500, 3, 199, 3}, {-4, 4, 1, 0}, {50, 0, 50, 0}};
    for (const Case& c : cases) {
        // Written directly to the store because both keys are read-only in the table.
        ZuProfile::WriteInt(SystemEnvMgr::Section(), QStringLiteral("MenuAnimationStep"), c.step);
        ZuProfile::WriteInt(SystemEnvMgr::Section(), QStringLiteral("MenuAnimation"), c.animation);
        // Needed on each round: the frame copy does not follow the store until this runs.
        SystemEnvMgr::ApplyFrameSettings();
        EXPECT_EQ(SystemEnvMgr::GetFrameSettings().menuAnimationStep, c.expectedStep) << c.step;
        EXPECT_EQ(SystemEnvMgr::GetFrameSettings().menuAnimation, c.expectedAnimation) << c.animation;
    }
    FrameSettings s = SystemEnvMgr::GetFrameSettings();
    // AutoHideMode is absent and defaults to 1, so the default delay applies.
    EXPECT_EQ(s.autoHideDelay, 400);
    EXPECT_EQ(s.compressionCode, 6);
    EXPECT_EQ(s.hoverTime, 0);
    WriteRaw("AutoHideMode", "0");
    WriteRaw("CompressZlib", "0");
    WriteRaw("MenuAlpha", "1");
    // Set to 1 first, because the default is already 0 and would not show that ApplyFrameSettings
    // clears it.
    SystemEnvMgr::SetMenuShadow(1);
    SystemEnvMgr::ApplyFrameSettings();
    s = SystemEnvMgr::GetFrameSettings();
    EXPECT_EQ(s.autoHideDelay, 0);
    EXPECT_EQ(s.compressionCode, 9);
    EXPECT_EQ(SystemEnvMgr::GetMenuShadow(), 0);  // alpha menus have no shadow
    SystemEnvMgr::SetBCGCanFloatMask(0x12);
    // The mask is in the frame copy without another ApplyFrameSettings.
    EXPECT_EQ(SystemEnvMgr::GetFrameSettings().floatMask, 0x12);
    EXPECT_EQ(SystemEnvMgr::GetBCGCanFloatMask(), 0x12);
    if (!HaveCrudini()) GTEST_SKIP() << "crudini is not installed";
    // These keys have no accessors, so what ApplyFrameSettings wrote is checked in the file.
    EXPECT_EQ(Crudini(QStringLiteral("IDBOK")), QStringLiteral("3003"));
    EXPECT_EQ(Crudini(QStringLiteral("IDBCANCEL")), QStringLiteral("3004"));
    EXPECT_EQ(Crudini(QStringLiteral("IDBHELP")), QStringLiteral("3005"));
    EXPECT_EQ(Crudini(QStringLiteral("DlgPosMode")), QStringLiteral("1"));
}
