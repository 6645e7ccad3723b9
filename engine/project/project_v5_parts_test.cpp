// The version-5 pieces with layouts of their own, on bytes laid out here
// from the record tables: the one-pass folder tree, the old system
// environment, the script text and its event switches.

#include <cstring>
#include <deque>

#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/project/qem_folder.h"
#include "engine/project/qem_v5_parts.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_file.h"
#include "util/core/zu_script.h"

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// A 256-byte folder record with an ANSI (CP932) title.
QByteArray FolderRecord(int children, int items, const QByteArray& title)
{
    QByteArray r(256, '\0');
    auto* b = reinterpret_cast<uint8_t*>(r.data());
    QemBytes::PutI32(b, 256);
    QemBytes::PutI32(b + 4, children);
    QemBytes::PutI32(b + 8, items);
    std::memcpy(b + 12, title.constData(), static_cast<size_t>(title.size()));
    return r;
}

using V5PartsTest = ProjectTest;

TEST_F(V5PartsTest, FolderTreeTakesItsPlacesInOrder)
{
    // Root: one item and two children; the first child claims three items
    // of the two places left (one of them empty); the second child's record
    // is cut short.
    QByteArray bytes = FolderRecord(2, 1, QByteArray("\x8a\x43\x81\x60", 4));  // 海～ in CP932
    bytes += FolderRecord(0, 3, "sub");
    bytes += FolderRecord(0, 1, "cut").left(100);
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    QemFolder<QemLayer> root;
    root.SetOwnsItems(1, QemFolder<QemLayer>::kWholeTree);
    QemLayer* first = project_testing::NewLayer(S("first"));
    QemLayer* third = project_testing::NewLayer(S("third"));
    std::deque<QemLayer*> items{first, nullptr, third};
    ASSERT_EQ(root.ReadTreeV5(&file, items), 1);
    EXPECT_EQ(root.GetTitle(), S("海～"));
    EXPECT_EQ(root.GetTitle().at(1), QChar(0xFF5E));
    ASSERT_EQ(root.Items().size(), 1u);
    EXPECT_EQ(root.Items()[0], first);
    // The second child's record does not read: that child stays, empty.
    ASSERT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(project_testing::Titles(&root), (QStringList{S("first"), S("third")}));
    EXPECT_TRUE(items.empty());

    QByteArray bad = FolderRecord(0, 0, "x");
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(bad.data()), 255);
    ZuMemFile badFile(reinterpret_cast<uint8_t*>(bad.data()), uint64_t(bad.size()), 0, false);
    QemFolder<QemLayer> other;
    std::deque<QemLayer*> none;
    EXPECT_EQ(other.ReadTreeV5(&badFile, none), 0);
}

TEST_F(V5PartsTest, FolderTreeReadsOnPastABadChild)
{
    // A root of three children whose first record is bad: its siblings are
    // still read, from just after it, and take the items.
    QByteArray badChild = FolderRecord(0, 1, "bad");
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(badChild.data()), 255);
    QByteArray bytes =
        FolderRecord(3, 0, "root") + badChild + FolderRecord(0, 1, "two") + FolderRecord(0, 1, "three");
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    QemFolder<QemLayer> root;
    root.SetOwnsItems(1, QemFolder<QemLayer>::kWholeTree);
    std::deque<QemLayer*> items{project_testing::NewLayer(S("a")), project_testing::NewLayer(S("b"))};
    ASSERT_EQ(root.ReadTreeV5(&file, items), 1);
    EXPECT_EQ(root.GetChildCount(), 3);
    EXPECT_EQ(file.GetPosition(), uint64_t(bytes.size()));
    for (const char* title : {"two", "three"}) {
        QemFolder<QemLayer>* child = root.FindChildFolder(S(title), 0);
        ASSERT_NE(child, nullptr) << title;
        EXPECT_EQ(child->Items().size(), 1u) << title;
    }
    EXPECT_EQ(project_testing::Titles(&root), (QStringList{S("a"), S("b")}));

    // At the end of the file the claimed children are there, empty; a
    // damaged count makes only a bounded number of them.
    struct Case {
        int claimed;
        int made;
    } cases[] = {{3, 3}, {0x7FFFFFFF, QemFolder<QemLayer>::kMaxEmptyChildrenV5}, {-5, 0}};
    for (const Case& c : cases) {
        QByteArray alone = FolderRecord(c.claimed, 0, "alone");
        ZuMemFile end(reinterpret_cast<uint8_t*>(alone.data()), uint64_t(alone.size()), 0, false);
        QemFolder<QemLayer> folder;
        std::deque<QemLayer*> none;
        ASSERT_EQ(folder.ReadTreeV5(&end, none), 1) << c.claimed;
        EXPECT_EQ(folder.GetChildCount(), c.made) << c.claimed;
        EXPECT_EQ(folder.CountFolders(QemFolder<QemLayer>::kWholeTree), c.made) << c.claimed;
    }
}

TEST_F(V5PartsTest, OldSystemEnvironmentFieldByField)
{
    uint8_t block[936] = {};
    auto i32 = [&](int at, int32_t v) { QemBytes::PutI32(block + at, v); };
    auto f64 = [&](int at, double v) { std::memcpy(block + at, &v, 8); };
    i32(8, 1);
    f64(16, 1.5);
    f64(24, 40.0);
    std::memcpy(block + 32, ",", 1);
    f64(96, 4.5);
    f64(112, 3.25);          // VertexMetric
    f64(112 + 8 * 15, 9.0);  // the last marker size
    i32(240, 3);
    std::memcpy(block + 248, "(km)", 4);
    f64(312, 0.001);
    i32(408, 0x12345678);
    i32(456, 7);  // Tip4
    block[464] = 1;
    block[465] = 200;
    f64(480, 25000.0);
    QemSysEnv env;
    const QemSysEnv before = env;
    ConvertSysEnvV5(env, block);
    EXPECT_EQ(env.CrossHair1, 1);
    EXPECT_EQ(env.MinTextSize, 1.5);
    EXPECT_EQ(env.MaxTextSize, 40.0);
    EXPECT_EQ(env.Separator, S(","));
    EXPECT_EQ(env.ApertureSize, 4.5);
    EXPECT_EQ(env.VertexMetric, 3.25);
    EXPECT_EQ(env.MarkerMetricRest[10], 9.0);
    EXPECT_EQ(env.LengthDecimal, 3);
    EXPECT_EQ(env.LengthUnitText, S("(km)"));
    EXPECT_EQ(env.LengthUnit, 0.001);
    EXPECT_EQ(env.SnapFlag, 0x12345678u);
    EXPECT_EQ(env.Tip4, 7);
    EXPECT_EQ(env.MinTextFix, 1);
    EXPECT_EQ(env.MaxTextFix, 200);  // widened without sign
    EXPECT_EQ(env.MaxViewScaleDenomi, 25000.0);
    // Fields the old block does not hold keep their values.
    EXPECT_EQ(env.VertexPattern, before.VertexPattern);
    EXPECT_EQ(env.MarkerPatternRest[3], before.MarkerPatternRest[3]);
}

TEST_F(V5PartsTest, ScriptTextIsTakenUnlessScrambled)
{
    const QByteArray lead = QByteArray(ZuScript::kSignature) + QByteArray(1, '\0');
    struct Case {
        QByteArray bytes;
        int result;
    } cases[] = {
        {QByteArray("Sub OnOpen()\r\nEnd Sub\r\n"), 1},
        {lead + QByteArray("\x01\x02\x03"), 0},
        // 19 bytes or fewer are always plain text.
        {lead, 1},
        {QByteArray(ZuScript::kSignature) + "x more", 1},
        {QByteArray(20000, 'a'), 1},
    };
    for (const Case& c : cases) {
        QByteArray in = c.bytes;
        ZuMemFile source(reinterpret_cast<uint8_t*>(in.data()), uint64_t(in.size()), 0, false);
        ZuMemFile target;
        int flags = 7;
        EXPECT_EQ(ReadScriptTextV5(&source, &target, &flags), c.result) << c.bytes.left(24).toStdString();
        EXPECT_EQ(flags, 0);
        const QByteArray copied(reinterpret_cast<const char*>(target.GetBuffer()),
                                static_cast<qsizetype>(target.GetLength()));
        EXPECT_EQ(copied, c.result ? c.bytes : QByteArray());
    }
    EXPECT_EQ(ReadScriptTextV5(nullptr, nullptr, nullptr), 0);
}

TEST_F(V5PartsTest, ScriptEventsSwitchOnOnlyKnownEvents)
{
    QemMgr project(1);
    const uint32_t bits[2] = {(1u << 1) | (1u << 3) | (1u << 5) | (1u << 8) | (1u << 29) | (1u << 31), 1u};
    ApplyScriptEventsV5(project, bits, 2);
    for (int event : {1, 3, 8, 29}) EXPECT_EQ(project.GetScriptValue(event), 1) << event;
    for (int event : {2, 5, 31, 32}) EXPECT_EQ(project.GetScriptValue(event), 0) << event;
}

}  // namespace
