#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <set>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/push_box_list.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_profile.h"

namespace {

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(PushBoxRelations, IntervalsAndRanges)
{
    struct Case {
        double a0, a1, c0, c1;
        int relation;
    };
    const Case cases[] = {
        {0, 10, 20, 30, 0},  // apart
        {0, 10, 10, 20, 0},  // touching is apart
        {0, 10, 5, 15, 1},   // starts inside, runs past the end
        {5, 15, 0, 10, 2},   // ends inside, starts before
        {0, 10, 2, 8, 3},    // inside
        {2, 8, 0, 10, 3},    // contains
        {0, 10, 0, 10, 3},   // equal: must come apart
        {0, 10, 0, 5, 2},    // shares the start: its end is inside
        {0, 5, 0, 10, 3},    // contains, sharing the start
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntervalRelation(c.a0, c.a1, c.c0, c.c1), c.relation) << c.a0 << " " << c.a1 << " " << c.c0;
    EXPECT_TRUE(RangesOverlap(0, 10, 10, 20));  // inclusive
    EXPECT_TRUE(RangesOverlap(0, 10, -5, 15));
    EXPECT_FALSE(RangesOverlap(0, 10, 11, 20));
    PushBox a{FRect(0, 0, 10, 10), 1, 0}, b{FRect(5, 20, 15, 30), 1, 1};
    EXPECT_EQ(PushBoxList::Relation(a, b), 0);
    b.box = FRect(5, 5, 15, 15);
    EXPECT_EQ(PushBoxList::Relation(a, b), 1 + 16 * 1);
}

TEST(PushBoxList, PinnedBoxesStayAndEqualBoxesComeApart)
{
    PushBoxList list;
    list.Add(FRect(0, 0, 40, 10), 0, 0);   // pinned
    list.Add(FRect(0, 0, 40, 10), 1, 1);   // exactly on it
    list.Add(FRect(10, 4, 50, 14), 2, 1);  // overlapping both
    std::set<int> settled;
    for (int round = 0; round < 11 && list.Resolve(100, settled) > 0; ++round) {
    }
    for (const PushBox& b : list.Boxes()) {
        if (b.index == 0) {
            EXPECT_EQ(b.box, FRect(0, 0, 40, 10));
        }
    }
    for (int i = 0; i < list.Size(); ++i)
        for (int j = i + 1; j < list.Size(); ++j)
            EXPECT_EQ(PushBoxList::Relation(list[i], list[j]), 0) << i << " " << j;
}

// The resolver as plainly written: every pair looked at in neighbour order,
// with the list's own push.
struct NaiveResolver {
    std::vector<PushBox> boxes;
    void Sort()
    {
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const PushBox& a, const PushBox& b) { return a.box.y0 < b.box.y0; });
    }
    int Resolve(int maxIterations, std::set<int>& settled)
    {
        const int n = int(boxes.size());
        int moves = 0;
        for (int it = 0; it < maxIterations; ++it) {
            Sort();
            bool pushed = false;
            for (int p = 0; p < n; ++p) {
                PushBox& b = boxes[size_t(p)];
                if (!b.movable || settled.count(p)) continue;
                for (int d = 1; d < n; ++d) {
                    int found = -1, r = 0;
                    for (const int q : {p + d, p - d})
                        if (q >= 0 && q < n && (r = PushBoxList::Relation(boxes[size_t(q)], b)) != 0) {
                            found = q;
                            break;
                        }
                    if (found < 0) continue;
                    PushBoxList::Push(b, boxes[size_t(found)], r);
                    pushed = true;
                    break;
                }
            }
            if (!pushed) break;
            ++moves;
        }
        settled.clear();
        Sort();
        for (int p = 0; p < n; ++p) {
            if (!boxes[size_t(p)].movable) continue;
            bool free = true;
            for (int q = 0; q < n && free; ++q)
                if (q != p && PushBoxList::Relation(boxes[size_t(q)], boxes[size_t(p)])) free = false;
            if (free) settled.insert(p);
        }
        return moves;
    }
};

TEST(PushBoxList, BandedSearchAgreesWithTheWholeListSearch)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial) {
        PushBoxList list;
        NaiveResolver naive;
        const int n = 5 + int(random() % 60);
        for (int i = 0; i < n; ++i) {
            const double x = random() % 300, y = random() % 200;
            const double w = 10 + random() % 80, h = 4 + random() % 30;
            const int movable = random() % 5 != 0;
            list.Add(FRect(x, y, x + w, y + h), i, movable);
            naive.boxes.push_back(PushBox{FRect(x, y, x + w, y + h), movable, i});
        }
        std::set<int> s1, s2;
        for (int round = 0; round < 11; ++round) {
            const int m1 = list.Resolve(100, s1), m2 = naive.Resolve(100, s2);
            ASSERT_EQ(m1, m2) << "trial " << trial << " round " << round;
            ASSERT_EQ(s1, s2);
            if (m1 < 1) break;
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(list[i].index, naive.boxes[size_t(i)].index);
            EXPECT_EQ(list[i].box, naive.boxes[size_t(i)].box);
        }
    }
}

// Deferred labels in a real painter over a white image.
class FlushTest : public paint_testing::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        image_ = QImage(400, 400, QImage::Format_RGB32);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_, 96);
        dc_->SetBkMode(TRANSPARENT);
        lf_.lfHeight = -12;
        SetLogFontFaceName(lf_, QStringLiteral("Arial"));
        font_ = CreateFontIndirectW(lf_);
        dc_->SelectObject(font_);
    }
    void TearDown() override
    {
        dc_.reset();
        DeleteObject(font_);
        SettingsTest::TearDown();
    }
    void Defer(TextPainter& p, POINT at, const QString& text, int pinned = 0)
    {
        p.DrawText(dc_.get(), at, text, lf_, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 1, 0, 0, 0, pinned, 1, 1, 0,
                   0, 0, nullptr);
    }
    QImage image_;
    std::unique_ptr<CDC> dc_;
    LOGFONTW lf_{};
    HFONT font_ = nullptr;
};

TEST_F(FlushTest, PropertiesOverRandomBoxSetsInBothModes)
{
    for (const int mode : {0, 1}) {
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignMode"), mode);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignLevel"), -1);
        std::mt19937 random(7 + mode);
        for (int trial = 0; trial < 20; ++trial) {
            TextPainter p;
            const int n = 2 + int(random() % 6);
            std::vector<RECT> before;
            for (int i = 0; i < n; ++i) {
                // A small stack around one spot.
                const POINT at{150 + int(random() % 30), 150 + int(random() % 20)};
                Defer(p, at, QStringLiteral("Label %1").arg(i), (i == 2 && trial % 2) ? 1 : 0);
            }
            ASSERT_EQ(p.GetDeferredCount(), n);
            for (const TextItem& item : p.GetItems()) before.push_back(item.box);
            const int drawn = p.Flush(dc_.get(), 1);
            EXPECT_EQ(drawn, n) << "every item is drawn once";
            const auto& items = p.GetItems();
            for (int i = 0; i < n; ++i) {
                // Collection order is back after the flush.
                EXPECT_EQ(p.GetText(items[size_t(i)].text), QStringLiteral("Label %1").arg(i));
                if (items[size_t(i)].pinned) {
                    EXPECT_EQ(items[size_t(i)].displacement[0], 0);
                    EXPECT_EQ(items[size_t(i)].displacement[1], 0);
                    EXPECT_EQ(items[size_t(i)].box.top, before[size_t(i)].top);
                }
            }
            // Both methods take a small stack apart, pinned items or not (the
            // sweep alone, which only looks back up the list, can leave one
            // under a pinned item below it: the settling moves it on).
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    EXPECT_FALSE(Overlap(items[size_t(i)].box, items[size_t(j)].box))
                        << "mode " << mode << " trial " << trial << " items " << i << " " << j;
        }
    }
}

TEST_F(FlushTest, SweepMovesTheLaterOfTwoEqualBoxesAboveAndOneItemStays)
{
    TextPainter p;
    Defer(p, POINT{100, 100}, QStringLiteral("Same"));
    EXPECT_EQ(p.Flush(dc_.get(), 1), 1);
    EXPECT_EQ(p.GetItems()[0].displacement[1], 0);
    // Another paint: what the first one drew is not on its device.
    p.Clear();
    p.GetSpace().Clear();
    Defer(p, POINT{100, 100}, QStringLiteral("Same"));
    Defer(p, POINT{100, 100}, QStringLiteral("Same"));
    const RECT first = p.GetItems()[0].box;
    p.Flush(dc_.get(), 1);
    const RECT second = p.GetItems()[1].box;
    const int h = first.bottom - first.top;
    EXPECT_EQ(p.GetItems()[0].box.top, first.top);
    EXPECT_EQ(second.bottom, first.top - h / 3);
    EXPECT_EQ(p.GetItems()[1].displacement[1], second.top - first.top);
}

TEST_F(FlushTest, IterationCountsAndTheFirstItemInPushMode)
{
    // AlignMode 1 moves the first collected item too when a pinned one sits
    // on it.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignMode"), 1);
    TextPainter p;
    Defer(p, POINT{100, 100}, QStringLiteral("First"));
    Defer(p, POINT{100, 100}, QStringLiteral("First"), 1);
    p.Flush(dc_.get(), 0);
    EXPECT_NE(p.GetItems()[0].displacement[1], 0);
    EXPECT_EQ(p.GetItems()[1].displacement[1], 0);
    EXPECT_FALSE(Overlap(p.GetItems()[0].box, p.GetItems()[1].box));
}

// Labels the resolution leaves outside the clip or over each other find a
// free place near their anchors; one moved off its anchor is tied to it by
// a line; one with no room near it is left out, never drawn over another
// or past the clip.
TEST_F(FlushTest, SettledLabelsStayInsideTheClipApartAndTiedToTheirAnchors)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignLevel"), -1);
    for (const int mode : {0, 1}) {
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignMode"), mode);
        image_.fill(Qt::white);
        TextPainter p;
        const RECT clip{20, 20, 380, 380};
        p.SetClipRect(clip);
        // Past the bottom and the right edge, where the sweep keeps it.
        Defer(p, POINT{300, 372}, QStringLiteral("Southern light"));
        // Four on one anchor: they go round it.
        for (int i = 0; i < 4; ++i) Defer(p, POINT{150, 150}, QStringLiteral("Harbour %1").arg(i));
        // Longer than the clip is wide: nowhere to go.
        Defer(p, POINT{30, 60}, QString(80, u'W'));
        // A label over the anchor of the one collected after it.
        Defer(p, POINT{60, 250}, QStringLiteral("Cape light"));
        Defer(p, POINT{80, 256}, QStringLiteral("Cape"));
        p.ResetClip();
        ASSERT_EQ(p.GetDeferredCount(), 8);
        EXPECT_EQ(p.Flush(dc_.get(), 0), 7) << mode;
        const auto& items = p.GetItems();
        EXPECT_TRUE(items[5].dropped);
        int tied = 0;
        for (int i : {0, 1, 2, 3, 4, 6, 7}) {
            const TextItem& a = items[size_t(i)];
            EXPECT_FALSE(a.dropped) << mode << " " << i;
            EXPECT_GE(a.box.left, clip.left);
            EXPECT_GE(a.box.top, clip.top);
            EXPECT_LE(a.box.right, clip.right) << mode << " " << i;
            EXPECT_LE(a.box.bottom, clip.bottom) << mode << " " << i;
            for (int j = i + 1; j < 8; ++j)
                if (j != 5) {
                    EXPECT_FALSE(Overlap(a.box, items[size_t(j)].box)) << i << j;
                }
            // Near its anchor: within a few lines.
            const int h = a.box.bottom - a.box.top;
            const double dx = std::max({a.box.left - a.anchor.x, a.anchor.x - a.box.right, 0});
            const double dy = std::max({a.box.top - a.anchor.y, a.anchor.y - a.box.bottom, 0});
            EXPECT_LE(std::hypot(dx, dy), 4 * h) << mode << " " << i;
            if (!a.tied) continue;
            ++tied;
            // The tie: ink a third of the way from the box to the anchor.
            const double fx = std::clamp(a.anchor.x, a.box.left, a.box.right);
            const double fy = std::clamp(a.anchor.y, a.box.top, a.box.bottom);
            const int x = int(std::lround(fx + (a.anchor.x - fx) / 3));
            const int y = int(std::lround(fy + (a.anchor.y - fy) / 3));
            int ink = 0;
            for (int v = -1; v <= 1; ++v)
                for (int u = -1; u <= 1; ++u) ink += qGray(image_.pixel(x + u, y + v)) < 160;
            EXPECT_GT(ink, 0) << mode << " " << i << ": no line to the anchor";
        }
        EXPECT_GE(tied, 1) << mode;
        // No label over another's anchor, where its symbol stands.
        for (const TextItem& a : items)
            for (const TextItem& b : items)
                if (!a.dropped && !(a.anchor == b.anchor)) {
                    EXPECT_FALSE(b.anchor.x >= a.box.left && b.anchor.x <= a.box.right &&
                                 b.anchor.y >= a.box.top && b.anchor.y <= a.box.bottom)
                        << mode << ": " << p.GetText(a.text).toStdString() << " over an anchor";
                }
        // Nothing past the clip.
        int outside = 0;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
                    outside += image_.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(outside, 0) << mode;
    }
}

// What a paint drew before its labels settle: point symbols, and the labels
// of an earlier flush (a paint that flushes layer by layer). Judged on the
// boxes the painter recorded as it drew them.
TEST_F(FlushTest, SettledLabelsKeepClearOfTheSymbolsAndLabelsDrawnBefore)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignLevel"), -1);
    for (const int mode : {0, 1}) {
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignMode"), mode);
        TextPainter p;
        p.SetClipRect(RECT{20, 20, 380, 380});
        LabelSpace& space = p.GetSpace();
        // A light's flare where a place name's label would stand, and a
        // label on the very symbol of its own point.
        space.AddSymbol(RECT{96, 96, 130, 126});
        space.AddSymbol(RECT{290, 90, 314, 114});
        // A symbol filling the lower half: its label has nowhere to go,
        // even a dozen lines off.
        space.AddSymbol(RECT{20, 150, 380, 380});
        Defer(p, POINT{90, 100}, QStringLiteral("Cape"));
        Defer(p, POINT{300, 100}, QStringLiteral("Light"));
        Defer(p, POINT{24, 340}, QStringLiteral("Buried"));
        EXPECT_EQ(p.Flush(dc_.get(), 0), 2) << mode;
        // The next layer's flush: a label where the first flush drew one.
        p.Clear();
        Defer(p, POINT{90, 100}, QStringLiteral("Next layer"));
        EXPECT_EQ(p.Flush(dc_.get(), 0), 1) << mode;

        std::vector<LabelSpace::Drawn> labels, symbols;
        for (const LabelSpace::Drawn& d : space.GetDrawn())
            (d.kind == LabelSpace::Kind::kLabel ? labels : symbols).push_back(d);
        ASSERT_EQ(labels.size(), 3u) << mode;
        EXPECT_EQ(space.GetLeftOut(), std::vector<QString>{QStringLiteral("Buried")}) << mode;
        for (size_t i = 0; i < labels.size(); ++i) {
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(Overlap(labels[i].box, labels[j].box))
                    << mode << ": " << labels[i].text.toStdString() << " over "
                    << labels[j].text.toStdString();
            for (const LabelSpace::Drawn& s : symbols)
                EXPECT_FALSE(Overlap(labels[i].box, s.box))
                    << mode << ": " << labels[i].text.toStdString() << " over a symbol";
        }
    }
}

// The grid against every box tested in turn: Hits and Collect as the plain
// overlap test, and Near's owners in the order of a map of 64-pixel cells
// (row by row, each cell's boxes as they were added), which the settling
// of dropped labels follows.
TEST(BoxGrid, AgreesWithEveryBoxTestedInTurn)
{
    struct Box {
        int owner;
        RECT r;
    };
    const auto within = [](const RECT& r, const RECT& o, int pad) {
        return r.left <= o.right + pad && o.left <= r.right + pad && r.top <= o.bottom + pad &&
               o.top <= r.bottom + pad;
    };
    const auto cell = [](int v) { return int(std::floor(v / 64.0)); };
    // A box's turn in such a map: the first cell of the query's, row by
    // row, that it lies in, then its place among the boxes added.
    const auto nearInCellOrder = [&](const std::vector<Box>& boxes, const RECT& r, int pad) {
        std::vector<std::array<int, 4>> turns;  // row, column, added, owner
        for (size_t k = 0; k < boxes.size(); ++k) {
            const RECT& o = boxes[k].r;
            if (within(r, o, pad))
                turns.push_back({std::max(cell(r.top - 4), cell(o.top - 4)),
                                 std::max(cell(r.left - 4), cell(o.left - 4)), int(k), boxes[k].owner});
        }
        std::sort(turns.begin(), turns.end());
        std::vector<int> owners;
        for (const auto& t : turns)
            if (std::find(owners.begin(), owners.end(), t[3]) == owners.end()) owners.push_back(t[3]);
        return owners;
    };
    std::mt19937 random(5);
    const auto between = [&](int a, int b) { return a + int(random() % unsigned(b - a + 1)); };
    const auto randomBox = [&] {
        // Mostly a label's size round the origin; some across many cells,
        // some a point, some far out where no paint reaches.
        const int kind = between(0, 9);
        const int x = kind == 9 ? between(-200000, 200000) : between(-700, 700);
        const int y = kind == 9 ? between(-200000, 200000) : between(-500, 500);
        const int w = kind == 8 ? between(300, 1500) : kind == 7 ? 0 : between(1, 120);
        const int h = kind == 8 ? between(200, 900) : kind == 7 ? 0 : between(1, 40);
        return RECT{x, y, x + w, y + h};
    };
    for (int trial = 0; trial < 12; ++trial) {
        BoxGrid grid;
        std::vector<Box> boxes;
        const int n = between(1, 300);
        for (int i = 0; i < n; ++i) {
            // A few owners with two boxes.
            const int owner = i % 7 == 6 ? i - 1 : i;
            boxes.push_back(Box{owner, randomBox()});
            grid.Add(owner, boxes.back().r);
        }
        const auto check = [&](const char* when) {
            for (int q = 0; q < 200; ++q) {
                const RECT r = q % 10 == 9 ? boxes[size_t(between(0, int(boxes.size()) - 1))].r : randomBox();
                const int pad = std::array{-1, 0, 2, 4}[size_t(q % 4)];
                const int skip = q % 3 ? -1 : boxes[size_t(between(0, int(boxes.size()) - 1))].owner;
                bool hit = false;
                for (const Box& b : boxes) hit = hit || (b.owner != skip && within(r, b.r, pad));
                ASSERT_EQ(grid.Hits(r, pad, skip), hit) << when << " trial " << trial << " query " << q;
                ASSERT_EQ(grid.Near(r, pad), nearInCellOrder(boxes, r, pad))
                    << when << " trial " << trial << " query " << q;
                // Places inside an area, judged on what the area collects.
                const RECT area{r.left - between(0, 300), r.top - between(0, 100), r.right + between(0, 300),
                                r.bottom + between(0, 100)};
                std::vector<RECT> near;
                grid.Collect(area, pad, skip, near);
                for (int k = 0; k < 5; ++k) {
                    const int w = between(0, area.right - area.left), h = between(0, area.bottom - area.top);
                    const int x = between(area.left, area.right - w), y = between(area.top, area.bottom - h);
                    const RECT place{x, y, x + w, y + h};
                    bool blocked = false;
                    for (const RECT& o : near)
                        blocked = blocked || (place.left <= o.right && o.left <= place.right &&
                                              place.top <= o.bottom && o.top <= place.bottom);
                    ASSERT_EQ(blocked, grid.Hits(place, pad, skip))
                        << when << " trial " << trial << " query " << q << " place " << k;
                }
            }
        };
        check("added");
        // Some owners removed (each of their boxes), some of them added
        // again elsewhere: their boxes come last in their cells.
        for (int k = 0; k < n / 3 && !boxes.empty(); ++k) {
            const int gone = boxes[size_t(between(0, int(boxes.size()) - 1))].owner;
            for (const Box& b : boxes)
                if (b.owner == gone) grid.Remove(gone, b.r);
            boxes.erase(
                std::remove_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.owner == gone; }),
                boxes.end());
            if (k % 2) {
                boxes.push_back(Box{gone, randomBox()});
                grid.Add(gone, boxes.back().r);
            }
        }
        if (!boxes.empty()) check("after removals");
        grid.Clear();
        for (const Box& b : boxes) ASSERT_FALSE(grid.Hits(b.r, 4)) << "cleared, trial " << trial;
    }
}

TEST(LabelSpace, TheFirstFreePlaceRoundAnObject)
{
    // A 20 x 10 text beside a 10 x 10 symbol at (100, 100), 2 pixels off.
    const RECT symbol{100, 100, 110, 110};
    const std::vector<RECT> places = LabelSpace::PlacesAround(symbol, 20, 10, 2);
    const RECT right{112, 100, 132, 110}, upperRight{112, 88, 132, 98}, left{78, 100, 98, 110};
    EXPECT_TRUE(places[0] == right);
    EXPECT_TRUE(places[1] == upperRight);
    EXPECT_TRUE(places[3] == left);
    struct Case {
        const char* name;
        std::vector<RECT> labels, symbols;
        RECT clip;
        bool found;
        RECT at;
    } cases[] = {
        {"a clear chart", {}, {}, {0, 0, 400, 400}, true, right},
        {"a label on the right", {{130, 102, 160, 110}}, {}, {0, 0, 400, 400}, true, upperRight},
        {"a label 3 pixels off is clear", {{135, 100, 160, 110}}, {}, {0, 0, 400, 400}, true, right},
        {"a symbol touching is clear", {}, {{132, 100, 140, 110}}, {0, 0, 400, 400}, true, right},
        {"a symbol over it", {}, {{131, 90, 140, 120}}, {0, 0, 400, 400}, true, left},
        {"right side past the clip", {}, {}, {0, 0, 131, 400}, true, left},
        {"hemmed in",
         {{0, 0, 400, 99}, {0, 111, 400, 400}},
         {{0, 0, 99, 400}, {111, 0, 400, 400}},
         {0, 0, 400, 400},
         false,
         {}},
    };
    for (const Case& c : cases) {
        LabelSpace space;
        for (const RECT& r : c.labels) space.AddLabel(r, QStringLiteral("label"));
        for (const RECT& r : c.symbols) space.AddSymbol(r);
        RECT at{};
        EXPECT_EQ(space.FirstFree(places, &c.clip, at), c.found) << c.name;
        if (c.found) {
            EXPECT_TRUE(at == c.at) << c.name << ": " << at.left << "," << at.top;
        }
    }
    // Moved with the picture it lies on.
    LabelSpace space;
    space.AddSymbol(RECT{131, 90, 140, 120});
    space.Shift(-100, 0);
    EXPECT_FALSE(space.Hits(right));
    EXPECT_TRUE(space.Hits(RECT{31, 100, 40, 110}));
}

int g_escapeCalls = 0;
int EscapeAfterFirst(void*) { return ++g_escapeCalls > 1; }

TEST_F(FlushTest, EscapeStopsTheDrawingButTheStateComesBack)
{
    TextPainter p;
    p.SetClipRect(RECT{0, 0, 400, 400});
    for (int i = 0; i < 40; ++i) Defer(p, POINT{10 + i * 8, 10 + i * 9}, QStringLiteral("x"));
    p.ResetClip();
    g_escapeCalls = 0;
    p.SetCancelTest(&EscapeAfterFirst, nullptr);
    const HFONT before = dc_->GetCurrentFont();
    // The sweep asks before its leader pass (answer no), then at item 1
    // (yes): nothing of the text pass is drawn.
    EXPECT_EQ(p.Flush(dc_.get(), 1), 0);
    EXPECT_EQ(p.GetPassState(), 0);
    EXPECT_EQ(p.IsClipOn(), 0);
    EXPECT_EQ(dc_->GetCurrentFont(), before);
}

TEST_F(FlushTest, LeaderDisplacementLeavesTheStoredRecordExact)
{
    DbTextBoxRecord r{};
    r.tag = 104;
    r.p14 = 1;
    r.first[0] = 0.1f;  // not exact in binary
    r.second[0] = 0.3f;
    r.p10 = PS_SOLID;
    TextBoxValue box(r);
    TextPainter p;
    for (int i = 0; i < 3; ++i)
        p.DrawText(dc_.get(), POINT{100, 100}, QStringLiteral("Lead"), lf_, 0, 0, 0, 0, 0, 0, &box, nullptr,
                   1, 0, 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
    for (int round = 0; round < 5; ++round) p.Flush(dc_.get(), 0);
    for (const TextItem& item : p.GetItems()) {
        EXPECT_EQ(item.decoration.OffsetX(0), 0.1f);
        EXPECT_EQ(item.decoration.OffsetY(0), 0.3f);
    }
}

}  // namespace
