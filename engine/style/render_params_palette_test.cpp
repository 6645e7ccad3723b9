// Usage counts, the palette grid and the entries new tables start with.

#include <gtest/gtest.h>

#include <climits>

#include "engine/base/qem_style_xml.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"

using namespace StyleFixtures;

namespace {

// Seven pens listed in the palette, font height h = 10.
void Seven(RenderParams& p, int layoutMode, int dan, int retsu)
{
    // Each pen holds just its own ID, so no two ranges overlap and the sorted order is the order
    // of creation.
    std::vector<ArcPen> pens;
    for (int i = 0; i < 7; ++i) pens.push_back(Pen(i, i));
    p.AddArcPens(pens.data(), 7, true);
    p.ResetPaletteList();
    PaletteWindow w = PaletteWindow::Defaults();
    // A negative height checks that the layout takes the magnitude.
    w.Font.lfHeight = -10;
    w.LayoutMode = layoutMode;
    w.Dan = dan;
    w.Retsu = retsu;
    p.SetPaletteWindow(w);
}

}  // namespace

// The rows with 49999.9995 and 1000.0005 lie inside the 0.001 margin of a single bound and must be
// hidden, whereas the two-sided rows at exactly 1000 and 50000 must be visible.
TEST(RenderParamsPalette, ScaleControlTable)
{
    struct Case {
        // The initialisers give Ctrl, then the larger denominator (MinDenomi), then the smaller
        // one (MaxDenomi).
        ScaleDispControl c;
        double d;
        int visible;
    } cases[] = {
        {{0, 50000, 0}, 60000, 1},    {{1, 50000, 0}, 0, 1},          {{1, 0, 0}, 123, 1},
        {{1, 50000, 0}, 49999, 1},    {{1, 50000, 0}, 49999.9995, 0}, {{1, 50000, 0}, 50000, 0},
        {{1, 0, 1000}, 1000.0005, 0}, {{1, 0, 1000}, 1000.001, 1},    {{1, 50000, 1000}, 1000, 1},
        {{1, 50000, 1000}, 50000, 1}, {{1, 50000, 1000}, 50001, 0},   {{1, 50000, 1000}, 999, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleCtrlVisible(c.c, c.d), c.visible) << c.c.MinDenomi << " " << c.d;
}

TEST(RenderParamsPalette, CountingTakesTheLaterVisibleEntry)
{
    RenderParams p;
    ArcPen pens[] = {Pen(1, 10, 0, "wide"), Pen(5, 6, 0, "narrow")};
    pens[1].ScaleDispControl = {1, 50000, 0};  // hidden from 1:50,000 up
    p.AddArcPens(pens, 2, true);
    // The increments are powers of two, so each total tells which calls reached the pen. The
    // narrow pen gets 1 and, because a denominator of 0 bypasses the scale control, 2, which makes
    // 3. At 60000 it is hidden and the wide pen takes 4. No pen holds 11, so the 8 is lost.
    p.CountPenUse(5, 10000, 1);
    p.CountPenUse(5, 0, 2);
    p.CountPenUse(5, 60000, 4);
    p.CountPenUse(11, 0, 8);
    EXPECT_EQ(p.ArcPens()[1].Usage, 3);
    EXPECT_EQ(p.ArcPens()[0].Usage, 4);
    const PolBrush brushes[] = {Brush(1, 1)};
    p.AddPolBrushes(brushes, 1, false);
    p.CountBrushUse(1, 0, 1);
    const PntPat pats[] = {Pattern(2, 2)};
    p.AddPntPats(pats, 1, false);
    p.CountPatUse(2, 0, 5);
    EXPECT_EQ(p.PolBrushes()[0].Usage, 1);
    EXPECT_EQ(p.PntPats()[0].Usage, 5);
    EXPECT_EQ(p.GetArcPenUseCount(1), 3);
    EXPECT_EQ(p.GetPolBrushUseCount(0), 1);
    EXPECT_EQ(p.GetPntPatUseCount(0), 5);
    // One past the end and a negative position both read as 0 instead of failing.
    EXPECT_EQ(p.GetPntPatUseCount(1), 0);
    EXPECT_EQ(p.GetArcPenUseCount(-1), 0);
    // The legend resolves its list entries to these records, pen bit first.
    p.SetPaletteList(
        {StyleRef::MakePntPat(0), StyleRef::MakePen(1), 67108869, StyleRef::kPen | StyleRef::kBrush});
    // Comparing addresses shows that the resolved style points at the table's own entry rather
    // than at a copy.
    EXPECT_EQ(p.GetIdListStyle(0).pattern, &p.PntPats()[0]);
    EXPECT_EQ(p.GetIdListStyle(1).pen, &p.ArcPens()[1]);
    // The raw reference comes back even though it resolves to nothing: 67108869 is 0x4000005, the
    // point pattern bit with position 5, and the table holds one pattern.
    EXPECT_EQ(p.GetIdListEntry(2), 67108869);
    EXPECT_FALSE(p.GetIdListStyle(2));  // point pattern 5 is not there
    // With both the pen and the brush bit set and position 0, the pen bit wins.
    EXPECT_EQ(p.GetIdListStyle(3).pen, &p.ArcPens()[0]);
    p.ResetUsageCounts();
    EXPECT_EQ(p.ArcPens()[1].Usage + p.PolBrushes()[0].Usage + p.PntPats()[0].Usage, 0);
}

TEST(RenderParamsPalette, GridOfTheWorkedExamples)
{
    // The inputs are the layout mode and the requested Dan and Retsu; the rest is the resulting
    // grid and the values written back. The default window shows caption and range, so an entry
    // takes three cells and the column count is three times the group count: 9 for three groups,
    // 21 for seven.
    struct Case {
        int mode, dan, retsu;
        int columns, rows, danAfter, retsuAfter;
    } cases[] = {
        {1, 3, 0, 9, 3, 3, 0},   // row by row, three entries a row
        {2, 0, 5, 6, 5, 2, 5},   // column by column, five rows
        {1, 0, 0, 3, 7, 1, 0},   // no grid given: one column group
        {1, 9, 0, 21, 1, 7, 0},  // more columns than entries
    };
    for (const Case& c : cases) {
        // Packs the inputs into one number for the failure output; mode 2 with Retsu 5 shows as
        // 205.
        SCOPED_TRACE(c.mode * 100 + c.dan * 10 + c.retsu);
        RenderParams p;
        Seven(p, c.mode, c.dan, c.retsu);
        std::vector<int> entries, heights;
        int columns = 0, rows = 0;
        ASSERT_EQ(p.LayoutPalette(entries, columns, rows, heights, 0), 1);
        EXPECT_EQ(entries.size(), 7u);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        // Read again after the layout, because LayoutPalette stores the clamped grid in the
        // window.
        PaletteWindow w;
        p.GetPaletteWindow(w);
        EXPECT_EQ(w.Dan, c.danAfter);
        EXPECT_EQ(w.Retsu, c.retsuAfter);
        std::vector<int32_t> widths;
        p.GetColumnWidths(widths);
        ASSERT_EQ(widths.size(), size_t(columns));
        // With h = 10 a symbol column is 6h wide and a caption column 12h.
        EXPECT_EQ(widths[0], 60);
        EXPECT_EQ(widths[1], 120);
        ASSERT_EQ(heights.size(), size_t(rows));
        EXPECT_EQ(heights[0], 20);  // pens: 2h
    }
    // Column by column: cell (3, 1) is the symbol of entry position 6.
    RenderParams p;
    Seven(p, 2, 0, 5);
    std::vector<int> entries, heights;
    int columns = 0, rows = 0;
    p.LayoutPalette(entries, columns, rows, heights, 0);
    int entry = -1, kind = -1;
    // Position 1 + 5 * (3 / 3) = 6, the last of the seven entries.
    ASSERT_EQ(p.GetPaletteCell(3, 1, entries, columns, rows, entry, kind), 1);
    EXPECT_EQ(entry, entries[6]);
    EXPECT_EQ(kind, 0);
    // The same entry as the cell above, but 5 % 3 = 2 makes it the ID range cell.
    EXPECT_EQ(p.GetPaletteCell(5, 1, entries, columns, rows, entry, kind), 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(p.GetPaletteCell(3, 2, entries, columns, rows, entry, kind), 0);  // position 7
    EXPECT_EQ(p.GetPaletteCell(-1, 0, entries, columns, rows, entry, kind), 0);
    // The last row holds an entry only in its first group, and that one pen is enough to give the
    // row its height.
    EXPECT_EQ(heights[4], 20);
}

TEST(RenderParamsPalette, WhatIsListed)
{
    RenderParams p;
    // One style for each reason to be left out: the full integer range is the default pen, Style 5
    // the null pen, Pattern 8 the hollow brush, and a point pattern without data has kind 0.
    ArcPen pens[] = {Pen(INT32_MIN, INT32_MAX, 0, "default"), Pen(1, 1, 0, "null"), Pen(2, 2, 0, "used")};
    pens[1].Style = 5;
    p.AddArcPens(pens, 3, false);
    PolBrush brushes[] = {Brush(1, 1, "hollow"), Brush(2, 2, "solid")};
    brushes[0].Pattern = 8;
    p.AddPolBrushes(brushes, 2, false);
    PntPat pats[] = {Pattern(1, 1, 0, "empty"), Pattern(2, 2, 0, "symbol")};
    pats[1].PatternData.Set(Symbol());
    pats[1].PatternSize = static_cast<int32_t>(Symbol().size());
    p.AddPntPats(pats, 2, false);
    // The pattern that has data also serves as arrow and text box, so "symbol" can appear up to
    // three times in the lists below.
    p.AddArcArrows(pats + 1, 1, false);
    p.AddTextBoxes(pats + 1, 1, false);
    p.ResetPaletteList();
    // Only this pen has a count, which sets it apart from every other style in the legend checks.
    p.CountPenUse(2, 0, 1);
    // Lays out with the given flags and joins the captions in listed order. Flags are 0 for the
    // palette, 1 for a legend and 3 for a legend that keeps unused styles.
    auto listed = [&](int flags) {
        std::vector<int> entries, heights;
        int columns = 0, rows = 0;
        p.LayoutPalette(entries, columns, rows, heights, flags);
        QStringList captions;
        for (int i : entries) {
            const PaletteEntry e = p.GetPaletteEntry(i);
            captions << (e.pen     ? e.pen->Pen.CaptionText()
                         : e.brush ? e.brush->Brush.CaptionText()
                                   : e.pattern->Pattern.CaptionText());
        }
        return captions.join(u',');
    };
    // The list goes by table: pens, brushes, point patterns, arrows, text boxes.
    EXPECT_EQ(listed(0), QStringLiteral("default,null,used,hollow,solid,empty,symbol,symbol,symbol"));
    PaletteWindow w;
    // The window is read back before it is changed, so fields not assigned here keep their current
    // values.
    p.GetPaletteWindow(w);
    w.HideDefPen = w.HideNullPen = w.HideNullBrush = w.HideNullPat = 1;
    w.ModeTextBox = 0;
    p.SetPaletteWindow(w);
    // The two symbols left are the point pattern and the arrow; ModeTextBox = 0 took out the
    // third.
    EXPECT_EQ(listed(0), QStringLiteral("used,solid,symbol,symbol"));
    // A legend lists used styles only, and never arrows or text boxes.
    EXPECT_EQ(listed(1), QStringLiteral("used"));
    // Keeping unused styles brings back the brush and the point pattern but not the arrow, and the
    // Hide switches still apply.
    EXPECT_EQ(listed(3), QStringLiteral("used,solid,symbol"));
    // Nothing listed: one column group, one row.
    w.ModeArcPen = w.ModePolBrush = w.ModePntPat = w.ModeArcArrow = 0;
    p.SetPaletteWindow(w);
    std::vector<int> entries, heights;
    int columns = 0, rows = 0;
    // An empty palette is still a successful layout: one group of three cells and a single row of
    // height 0.
    ASSERT_EQ(p.LayoutPalette(entries, columns, rows, heights, 0), 1);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(heights, std::vector<int>{0});
    // Size 0 marks the window as absent, so the layout gives up and returns 0.
    w.Size = 0;
    p.SetPaletteWindow(w);
    EXPECT_EQ(p.LayoutPalette(entries, columns, rows, heights, 0), 0);
}

TEST(StyleEntries, NewEntriesAreEmptyAndCountNothing)
{
    const ArcPenEntry pen;
    EXPECT_EQ(pen.Usage, 0);
    EXPECT_EQ(pen.Pen.Style, 0);
    EXPECT_EQ(pen.Pen.Color, 0u);
    EXPECT_EQ(pen.Pen.Width, 0.0f);
    EXPECT_EQ(pen.Pen.DashCount, 0);
    EXPECT_FALSE(ArcPenHasSymbolPat(pen.Pen));
    EXPECT_FALSE(pen.Pen.BitmapPattern.IsSet());
    // A new record covers ID 0 alone, which is not the full integer range of a default entry.
    EXPECT_EQ(pen.Pen.Range0, 0);
    EXPECT_EQ(pen.Pen.Range1, 0);
    const PolBrushEntry brush;
    EXPECT_EQ(brush.Brush.Pattern, 0);
    EXPECT_EQ(brush.Brush.Mode, 0);
    EXPECT_EQ(PolBrushGetKind(brush.Brush), 0);
    const PntPatEntry pattern;
    EXPECT_EQ(PntPatGetKind(pattern.Pattern), 0);
    EXPECT_EQ(pattern.Pattern.Spot.x, 0.0);
    EXPECT_EQ(pattern.Pattern.Spot.y, 0.0);
    EXPECT_EQ(pattern.Pattern.ScaleDispControl.Ctrl, 0);
    // With Ctrl at 0 the bounds are not looked at, so a new entry shows at any scale.
    EXPECT_EQ(ScaleCtrlVisible(pattern.Pattern.ScaleDispControl, 25000), 1);

    // An entry made from a counted entry's record starts at 0.
    ArcPenEntry counted(Pen(1, 1));
    counted.Usage = 9;
    // The entry is built from the record alone, so the count of 9 stays behind.
    const ArcPenEntry fresh(counted.Pen);
    EXPECT_EQ(fresh.Usage, 0);

    // Two sets that exchanged styles own separate pattern data.
    auto a = std::make_unique<RenderParams>();
    PntPat symbol = Pattern(1, 1);
    symbol.PatternData.Set(Symbol());
    symbol.PatternSize = static_cast<int32_t>(Symbol().size());
    a->AddPntPats(&symbol, 1, true);
    RenderParams b;
    b.AddPntPats(a->GetPntPatAt(0), 1, true);
    // The source set is destroyed before the comparison; data still shared with it would be gone
    // by then.
    a.reset();
    EXPECT_EQ(b.GetPntPatAt(0)->PatternData.Bytes(), Symbol());
}
