/*
 * Checks how pass orders are completed, loaded, mapped and sorted, and how display modes decide
 * which layers a paint lists. The order tests compare plain code lists made by Order, Codes and
 * Defaults. The QemPaint tests build small projects in memory, load an order or set a display
 * mode, and then read the resulting map or layer list. The map comes from a separate
 * BuildDrawOrderMap call after the order is in place.
 */
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"

namespace {

// Entries carry just a code; a test that needs Skip sets it afterwards.
std::vector<_QemPaintDrawOrder> Order(std::initializer_list<int> codes)
{
    std::vector<_QemPaintDrawOrder> out;
    for (int c : codes) {
        _QemPaintDrawOrder e;
        e.ID = uint16_t(c);
        out.push_back(e);
    }
    return out;
}

std::vector<int> Codes(const std::vector<_QemPaintDrawOrder>& order)
{
    std::vector<int> out;
    for (const auto& e : order) out.push_back(e.ID);
    return out;
}

std::vector<int> Defaults() { return std::vector<int>(kDefaultDrawOrder.begin(), kDefaultDrawOrder.end()); }

class DrawOrderTest : public profile_testing::OwnProfileTest {};

TEST_F(DrawOrderTest, DefaultOrderHas85DistinctCodes)
{
    std::vector<int> codes = Defaults();
    // std::unique drops only neighbouring equals, so the codes are sorted first; an unchanged end
    // then proves there are no duplicates.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end());
    EXPECT_EQ(kDefaultDrawOrder.front(), 41);
    // The completion test below relies on 9999 standing at index 63.
    EXPECT_EQ(kDefaultDrawOrder[63], 9999);
    EXPECT_EQ(kDefaultDrawOrder.back(), 8102);
}

TEST_F(DrawOrderTest, CompletionKeepsStoredSequenceAndFillsDefaults)
{
    std::vector<_QemPaintDrawOrder> empty;
    CompleteDrawOrder(empty);
    EXPECT_EQ(Codes(empty), Defaults());

    // 2 and 1 are in default order already: nothing moves.
    auto twoOne = Order({2, 1});
    CompleteDrawOrder(twoOne);
    EXPECT_EQ(Codes(twoOne), Defaults());

    // The two stored codes are in the reverse of their default order, so completion has to keep
    // 9999 in front of 41.
    auto moved = Order({9999, 41});
    CompleteDrawOrder(moved);
    ASSERT_EQ(moved.size(), 85u);
    std::vector<int> expected = Defaults();
    expected.erase(std::find(expected.begin(), expected.end(), 9999));
    expected.erase(expected.begin());  // 41
    expected.insert(expected.begin(), 9999);
    // 41 starts at index 1 and is pushed back by the insertions at 1 to 62, ending at 63, where
    // 9999 stands by default. The codes behind it keep their default indexes.
    expected.insert(expected.begin() + 63, 41);
    EXPECT_EQ(Codes(moved), expected);
    EXPECT_EQ(moved[62].ID, 9001);

    // A long stored order is used as it is, even lacking a default code.
    std::vector<_QemPaintDrawOrder> longOrder;
    // The first 84 defaults and six codes from 20084 to 20089: 90 entries without 8102, the last
    // default.
    for (int i = 0; i < 90; ++i) {
        _QemPaintDrawOrder e;
        e.ID = uint16_t(i < 84 ? kDefaultDrawOrder[size_t(i)] : 20000 + i);
        longOrder.push_back(e);
    }
    const auto before = Codes(longOrder);
    CompleteDrawOrder(longOrder);
    EXPECT_EQ(Codes(longOrder), before);
}

TEST_F(DrawOrderTest, SkippedEntryCountsAsPresentAndStaysOutOfTheMap)
{
    QemMgr project(1);
    auto stored = Order({2});
    // Code 2 is stored but switched off. Completion must not add a second, active entry for it, or
    // the pass would run after all.
    stored[0].Skip = 1;
    project.GetDispMode()->GetDrawOrder() = stored;
    QemPaint paint;
    paint.LoadDrawOrder(&project);
    EXPECT_EQ(paint.GetDrawOrder().size(), 85u);
    EXPECT_EQ(std::count_if(paint.GetDrawOrder().begin(), paint.GetDrawOrder().end(),
                            [](const _QemPaintDrawOrder& e) { return e.ID == 2; }),
              1);
    paint.BuildDrawOrderMap();
    EXPECT_EQ(paint.GetDrawOrderMap().count(2), 0u);
    // The 85 distinct codes less the skipped one.
    EXPECT_EQ(paint.GetDrawOrderMap().size(), 84u);
    // An order loaded from the project does not count as an explicitly set display mode;
    // SetDispMode, tested further down, does.
    EXPECT_EQ(paint.IsDispModeExplicit(), 0);
}

TEST_F(DrawOrderTest, SortByDrawOrder)
{
    QemPaint paint;
    QemPaint::SetDefaultDrawOrder(paint.GetDrawOrder());
    // The flag has to be set before the map is built, since the map leaves skipped entries out.
    paint.GetDrawOrder()[1].Skip = 1;  // 31
    paint.BuildDrawOrderMap();
    // These stand at indexes 39 (113), 40 (213) and 41 (413) of the default order, so the first
    // code must move to the end.
    std::vector<int> codes = {413, 113, 213};
    EXPECT_EQ(paint.SortByDrawOrder(codes), 3);
    EXPECT_EQ(codes, (std::vector<int>{113, 213, 413}));
    // Skipped and unknown codes sort as position 0, level with the first entry.
    codes = {21, 31, 7};
    paint.SortByDrawOrder(codes);
    // 31 is skipped and 7 is not in the order, so both sort at 0 and 21 goes last. How the two tie
    // is left unchecked.
    EXPECT_EQ(codes.back(), 21);
}

TEST_F(DrawOrderTest, LoadDrawOrderRebuildsLayerEntriesOfSmallProjectsOnly)
{
    QemMgr project(1);
    paint_testing::AddLayer(project, QStringLiteral("Roads"), true);
    paint_testing::AddLayer(project, QStringLiteral("Rivers"), false);
    QemDispMode* const dispMode = project.GetDispMode();
    LayerDispMode stored;
    stored.LayerTitle = QStringLiteral("Old");
    dispMode->AddLayerDispMode(stored);
    // Adding the entry may count as a change, so the flag is cleared and the serial noted here; a
    // difference later can then only come from LoadDrawOrder.
    dispMode->SetModified(false);
    const uint32_t serial = dispMode->GetChangeSerial();

    QemPaint paint;
    paint.LoadDrawOrder(&project);
    // One entry per layer position; the hidden layer's stays blank.
    ASSERT_EQ(dispMode->GetLayerDispModeCount(), 2);
    // The rebuilt title has a leading backslash, and the stored entry "Old" is gone.
    EXPECT_EQ(dispMode->GetLayerDispMode(0)->LayerTitle, QStringLiteral("\\Roads"));
    EXPECT_TRUE(dispMode->GetLayerDispMode(1)->LayerTitle.isEmpty());
    // A paint changes no stored data.
    EXPECT_FALSE(dispMode->IsModified());
    EXPECT_EQ(dispMode->GetChangeSerial(), serial);
    EXPECT_EQ(Codes(paint.GetDrawOrder()), Defaults());

    dispMode->ClearLayerDispModes();
    dispMode->AddLayerDispMode(stored);
    // Adds 98 layers to the two already there. At 100 layers the stored entry must survive the
    // load untouched.
    for (int i = 2; i < 100; ++i) paint_testing::AddLayer(project, QStringLiteral("L%1").arg(i), true);
    paint.LoadDrawOrder(&project);
    ASSERT_EQ(dispMode->GetLayerDispModeCount(), 1);
    EXPECT_EQ(dispMode->GetLayerDispMode(0)->LayerTitle, QStringLiteral("Old"));

    QemPaint other;
    // A null project is accepted and leaves a new paint without a display mode.
    other.LoadDrawOrder(nullptr);
    EXPECT_EQ(other.GetDispMode(), nullptr);
}

TEST_F(DrawOrderTest, SetDispModeBuildsPerLayerMapLaterEntryWins)
{
    QemMgr project(1);
    const int32_t roads = paint_testing::AddLayer(project, QStringLiteral("Roads"), true)->GetId();
    const int32_t rivers = paint_testing::AddLayer(project, QStringLiteral("Rivers"), false)->GetId();
    paint_testing::AddLayer(project, QStringLiteral("Coast"), true);
    QemDispMode mode;
    mode.GetDrawOrder() = Order({9999, 41});
    // Covers four cases: Roads is listed twice and its later status 2 gives 0, Rivers has status 1
    // and gives 1, Missing names no layer and adds nothing, and Coast, which has no entry, stays
    // out of the map.
    const std::initializer_list<std::pair<const char*, int>> entries = {
        {"Roads", 1}, {"Roads", 2}, {"Rivers", 1}, {"Missing", 1}};
    for (const auto& [title, status] : entries) {
        LayerDispMode e;
        e.LayerTitle = QString::fromLatin1(title);
        e.Status = status;
        mode.AddLayerDispMode(e);
    }

    QemPaint paint;
    // The project is set first, as the map is keyed by the ids of its layers.
    paint.SetProject(&project);
    paint.SetDispMode(&mode);
    EXPECT_EQ(paint.IsDispModeExplicit(), 1);
    EXPECT_EQ(paint.GetDrawOrder().front().ID, 9999);
    EXPECT_EQ(paint.GetDrawOrder().size(), 85u);
    EXPECT_EQ(paint.GetLayerModes(), (PaintLayerModeMap{{roads, 0}, {rivers, 1}}));

    std::vector<PaintLayerEntry> list;
    EXPECT_EQ(QemPaint::BuildLayerList(&project, list, &paint.GetLayerModes()), 3);
    EXPECT_EQ(list[0].mode, 0);
    EXPECT_EQ(list[1].mode, 1);   // the map shows it although its switch is off
    EXPECT_EQ(list[2].mode, -1);  // no entry: drawn as the layer says

    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("NoLayerDispMode"), 1);
    // The mode is set again after the profile value changes, because the per-layer map is built in
    // this call. With the value at 1 the map stays empty and the layers' own switches decide:
    // Roads gets -1, Rivers 0.
    paint.SetDispMode(&mode);
    EXPECT_TRUE(paint.GetLayerModes().empty());
    QemPaint::BuildLayerList(&project, list, &paint.GetLayerModes());
    EXPECT_EQ(list[0].mode, -1);
    EXPECT_EQ(list[1].mode, 0);
}

TEST_F(DrawOrderTest, BuildLayerListModes)
{
    QemMgr project(1);
    const int32_t a = paint_testing::AddLayer(project, QStringLiteral("A"), true)->GetId();
    const int32_t b = paint_testing::AddLayer(project, QStringLiteral("B"), false)->GetId();
    const int32_t c = paint_testing::AddLayer(project, QStringLiteral("C"), true)->GetId();
    // One layer per case: A has a positive value, B and C the same negative value with the switch
    // off and on.
    const PaintLayerModeMap modes = {{b, -3}, {c, -3}, {a, 4}};
    std::vector<PaintLayerEntry> list;
    ASSERT_EQ(QemPaint::BuildLayerList(&project, list, &modes), 3);
    EXPECT_EQ(list[0].mode, 4);
    EXPECT_EQ(list[1].mode, 0);   // negative with the switch off
    EXPECT_EQ(list[2].mode, -3);  // negative with the switch on stays
    // Without a map the switch alone decides, giving -1 for on and 0 for off.
    ASSERT_EQ(QemPaint::BuildLayerList(&project, list, nullptr), 3);
    EXPECT_EQ(list[0].mode, -1);
    EXPECT_EQ(list[1].mode, 0);
}

}  // namespace
