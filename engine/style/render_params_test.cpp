/*
 * Checks the style tables, the palette list that refers to them by kind and position, and the
 * record functions for copying, comparing and scaling. The tests fill a RenderParams through its
 * Add calls and mostly compare captions, since positions change whenever a table is sorted or an
 * entry removed. Captions reads the pens in table order, while ListedCaptions follows the palette
 * list into the tables; comparing the two shows whether references still name the same styles
 * after a change. The last argument of the Add calls chooses between sorting at once and keeping
 * the order of arrival, which several tests rely on to set up an unsorted table.
 */
#include "engine/style/render_params.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/testing/style_fixtures.h"

using namespace StyleFixtures;

namespace {

std::vector<QString> Captions(RenderParams& p)
{
    std::vector<QString> out;
    for (const ArcPenEntry& e : p.ArcPens()) out.push_back(e.Pen.CaptionText());
    return out;
}

// The captions the palette list names, in list order.
std::vector<QString> ListedCaptions(RenderParams& p)
{
    std::vector<QString> out;
    for (int i = 0; i < p.GetPaletteCount(); ++i) {
        const PaletteEntry e = p.GetPaletteEntry(i);
        // A reference that resolves to nothing yields "-" rather than being skipped, so the result
        // lines up with the list positions.
        out.push_back(e.pen       ? e.pen->Pen.CaptionText()
                      : e.brush   ? e.brush->Brush.CaptionText()
                      : e.pattern ? e.pattern->Pattern.CaptionText()
                                  : QStringLiteral("-"));
    }
    return out;
}

}  // namespace

TEST(RenderParams, LookupByIdTakesTheLastEntryHoldingTheId)
{
    RenderParams p;
    // ID 10 lies in four of these ranges. The stacked pens are passed with order 2 before order 1,
    // so the lookup finds "stacked-2" last only if the sort has taken the order into account.
    const ArcPen pens[] = {Pen(1, 100, 0, "wide"), Pen(10, 20, 0, "narrow"), Pen(10, 20, 2, "stacked-2"),
                           Pen(10, 20, 1, "stacked-1"), Pen(200, 200, 0, "single")};
    p.AddArcPens(pens, 5, true);
    // The IDs sit on and just beyond the range ends: 9 and 10 around the start of the narrow pens,
    // 20 and 21 around their end, 100 and 101 around the end of the wide one.
    struct Case {
        int id;
        const char* caption;  // null: none
        int holders;
    } cases[] = {
        {0, nullptr, 0}, {1, "wide", 1},   {9, "wide", 1},    {10, "stacked-2", 4}, {20, "stacked-2", 4},
        {21, "wide", 1}, {100, "wide", 1}, {101, nullptr, 0}, {200, "single", 1},   {-5, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ArcPen* pen = p.GetArcPen(c.id, true);
        if (!c.caption) {
            EXPECT_EQ(pen, nullptr);
        } else {
            ASSERT_NE(pen, nullptr);
            EXPECT_EQ(pen->CaptionText(), QString::fromLatin1(c.caption));
        }
        // Eight slots are more than the four holders any ID here has, so the result is the full
        // number.
        ArcPen* found[8] = {};
        EXPECT_EQ(p.FindArcPens(c.id, found, 8), c.holders);
        if (c.holders) {
            // The search fills the array starting with the pen that the single lookup returns.
            EXPECT_EQ(found[0], pen);
        }
        // With no room the result is 0 even for an ID that has holders: it counts the pens stored,
        // not the pens that match.
        EXPECT_EQ(p.FindArcPens(c.id, found, 0), 0);
    }
    // Stacked pens after the sort: ascending stroke order.
    EXPECT_EQ(Captions(p), (std::vector<QString>{"wide", "narrow", "stacked-1", "stacked-2", "single"}));
    // Positional access.
    EXPECT_EQ(p.GetArcPenAt(-1), nullptr);
    EXPECT_EQ(p.GetArcPenAt(5), nullptr);
    EXPECT_EQ(p.GetArcPenAt(0)->CaptionText(), QStringLiteral("wide"));

    const PolBrush brushes[] = {Brush(5, 9, "b")};
    p.AddPolBrushes(brushes, 1, true);
    // One source array feeds three tables, and each lookup below has to find the entry in its own
    // table.
    const PntPat patterns[] = {Pattern(3, 3, 0, "pp")};
    p.AddPntPats(patterns, 1, true);
    p.AddArcArrows(patterns, 1, true);
    p.AddTextBoxes(patterns, 1, true);
    EXPECT_NE(p.GetPolBrush(7, true), nullptr);
    EXPECT_EQ(p.GetPolBrush(10, true), nullptr);
    EXPECT_NE(p.GetPntPat(3, true), nullptr);
    EXPECT_NE(p.GetArcArrow(3, true), nullptr);
    EXPECT_NE(p.GetTextBox(3, true), nullptr);
    EXPECT_EQ(p.GetTextBox(4, true), nullptr);
}

TEST(RenderParams, AddingCopiesAndMarksModified)
{
    RenderParams p;
    EXPECT_FALSE(p.IsModified());
    // A null array, whatever its count, and a count of 0 both add nothing and must not mark the
    // set as modified.
    p.AddArcPens(nullptr, 3, true);
    const ArcPen one[] = {Pen(1, 1)};
    p.AddArcPens(one, 0, true);
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(p.GetArcPenCount(), 0);

    PntPat source = Pattern(1, 1);
    source.PatternData.Set(Symbol());
    // The size is set along with the data, because the copy relies on both.
    source.PatternSize = static_cast<int32_t>(source.PatternData.Size());
    p.AddPntPats(&source, 1, false);
    EXPECT_TRUE(p.IsModified());
    // The caller's record keeps its own data.
    source.PatternData.Clear();
    ASSERT_EQ(p.GetPntPatCount(), 1);
    EXPECT_EQ(p.GetPntPatAt(0)->PatternData.Bytes(), Symbol());
    // The kind is worked out from the data, so a pattern that had lost its symbol in the copy
    // would report 0 here.
    EXPECT_EQ(PntPatGetKind(*p.GetPntPatAt(0)), 2);
    EXPECT_EQ(p.PntPats()[0].Usage, 0);
}

TEST(RenderParams, SortsKeepACompletePaletteListInStep)
{
    RenderParams p;
    const ArcPen pens[] = {Pen(30, 30, 0, "c"), Pen(10, 10, 0, "a"), Pen(20, 20, 0, "b")};
    // Added unsorted, so the positions are c = 0, a = 1, b = 2 and the list below reads b, c, a.
    // After the sort it must hold positions 1, 2, 0 to read the same.
    p.AddArcPens(pens, 3, false);
    // Names every pen once, in an order of its own.
    p.SetPaletteList({StyleRef::MakePen(2), StyleRef::MakePen(0), StyleRef::MakePen(1)});
    // Kept as captions, since the reference numbers themselves are expected to change.
    const std::vector<QString> before = ListedCaptions(p);
    p.SortArcPens();
    EXPECT_EQ(Captions(p), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(ListedCaptions(p), before);

    // A list naming only some pens is left as it is.
    RenderParams q;
    q.AddArcPens(pens, 3, false);
    // These references name c and b before the sort. As the list does not cover the table it is
    // not renumbered, and afterwards the same numbers name a and c.
    q.SetPaletteList({StyleRef::MakePen(0), StyleRef::MakePen(2)});
    q.SortArcPens();
    EXPECT_EQ(Captions(q), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(q.GetPaletteList(), (std::vector<int32_t>{StyleRef::MakePen(0), StyleRef::MakePen(2)}));

    // A list naming one pen twice (and another not at all) must not make
    // the sort duplicate one pen and drop the other.
    RenderParams r;
    r.AddArcPens(pens, 3, false);
    // The list is as long as the table, so its length alone cannot show that it is incomplete.
    r.SetPaletteList({StyleRef::MakePen(0), StyleRef::MakePen(0), StyleRef::MakePen(2)});
    r.SortArcPens();
    EXPECT_EQ(Captions(r), (std::vector<QString>{"a", "b", "c"}));

    // Entries added to a table whose entries the list names are listed too.
    const ArcPen more[] = {Pen(15, 15, 0, "ab")};
    // The sort puts "ab" second in the table, but in the list it goes to the end, behind the order
    // already chosen there.
    p.AddArcPens(more, 1, true);
    EXPECT_EQ(Captions(p), (std::vector<QString>{"a", "ab", "b", "c"}));
    std::vector<QString> expected = before;
    expected.push_back("ab");
    EXPECT_EQ(ListedCaptions(p), expected);
}

TEST(RenderParams, RemovingAPenRenumbersThePaletteList)
{
    RenderParams p;
    const ArcPen pens[] = {Pen(1, 1, 0, "a"), Pen(2, 2, 0, "b"), Pen(3, 3, 0, "c")};
    p.AddArcPens(pens, 3, true);
    const PolBrush brushes[] = {Brush(1, 1, "x")};
    p.AddPolBrushes(brushes, 1, true);
    p.ResetPaletteList();
    // Each value is a kind bit plus a position: 0x1000000 for pens, 0x2000000 for brushes.
    EXPECT_EQ(p.GetPaletteList(), (std::vector<int32_t>{0x1000000, 0x1000001, 0x1000002, 0x2000000}));
    // Adding has marked the set, so the mark is cleared first; otherwise the refused removals
    // could not be shown to leave it alone.
    p.ClearModified();
    EXPECT_FALSE(p.RemoveArcPen(3));
    EXPECT_FALSE(p.RemoveArcPen(-1));
    EXPECT_FALSE(p.IsModified());
    // The reference to "b" disappears and the one to "c" drops from position 2 to 1. The brush
    // reference stays, because positions count within each table.
    EXPECT_TRUE(p.RemoveArcPen(1));
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(ListedCaptions(p), (std::vector<QString>{"a", "c", "x"}));
    // Three references are left, so 3 is just past the end; outside the list the reference reads
    // as 0.
    EXPECT_EQ(p.GetPaletteRef(3), 0);
    EXPECT_EQ(p.GetPaletteRef(-1), 0);
    EXPECT_EQ(p.GetPaletteKind(2), StyleRef::kBrush);
}

// A reference names its table by one bit and its position by the low 24.
static_assert(StyleRef::IsTextBox(StyleRef::MakeTextBox(0xFFFFFF)) &&
              StyleRef::Index(StyleRef::MakeTextBox(0xFFFFFF)) == 0xFFFFFF);
// The kind bits do not overlap: a brush reference is not taken for a pen, a point pattern or an
// arrow.
static_assert(StyleRef::IsBrush(StyleRef::MakeBrush(3)) && !StyleRef::IsPen(StyleRef::MakeBrush(3)) &&
              !StyleRef::IsPntPat(StyleRef::MakeBrush(3)) && !StyleRef::IsArcArrow(StyleRef::MakeBrush(3)));

TEST(RenderParams, PaletteListResetAndEntries)
{
    RenderParams p;
    const ArcPen pens[] = {Pen(9, 9, 0, "p9"), Pen(1, 1, 0, "p1")};
    // Pens are added out of order and text boxes ahead of arrows. After the reset the list still
    // runs by ID within the pens and has arrows before text boxes.
    p.AddArcPens(pens, 2, false);
    const PntPat pats[] = {Pattern(4, 4, 0, "t")};
    p.AddTextBoxes(pats, 1, false);
    p.AddArcArrows(pats, 1, false);
    p.ResetPaletteList();
    EXPECT_EQ(ListedCaptions(p), (std::vector<QString>{"p1", "p9", "t", "t"}));
    EXPECT_EQ(p.GetPaletteKind(2), StyleRef::kArcArrow);
    EXPECT_EQ(p.GetPaletteKind(3), StyleRef::kTextBox);
    // A reference past its table, or without a kind, names nothing.
    p.SetPaletteList({StyleRef::MakeBrush(0), 5, StyleRef::MakePen(2)});
    // There are no brushes, 5 carries no kind bit, and position 2 is one past the two pens; each
    // gives an empty entry instead of an error.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(p.GetPaletteEntry(i));

    PaletteWindow w;
    EXPECT_TRUE(p.GetPaletteWindow(w));
    EXPECT_EQ(w.Dan, 1);
    EXPECT_EQ(w.FrameWidth, 0.25);
    EXPECT_NE(w.Font.lfHeight, 0);
    // A window with Size 0 counts as none, and GetPaletteWindow then returns false.
    w.Size = 0;
    p.SetPaletteWindow(w);
    EXPECT_FALSE(p.GetPaletteWindow(w));
    std::vector<int32_t> widths;
    // A set without column widths reports false; assigning some is enough to change that.
    EXPECT_FALSE(p.GetColumnWidths(widths));
    p.SetColumnWidths({40, 60});
    EXPECT_TRUE(p.GetColumnWidths(widths));
    EXPECT_EQ(widths, (std::vector<int32_t>{40, 60}));
}

TEST(RenderParams, IdentityAndTitle)
{
    auto a = RenderParams::Create();
    const int32_t id = a->GetId();
    EXPECT_GT(id, 0);
    EXPECT_EQ(RenderParams::FromId(id), a.get());
    EXPECT_TRUE(a->GetTitle().endsWith(QStringLiteral("-%1").arg(id)));
    EXPECT_FALSE(a->IsModified());
    // Changing the ID moves the registration: the old number finds nothing and the new one finds
    // the same object.
    a->SetId(id + 1000);
    EXPECT_EQ(RenderParams::FromId(id), nullptr);
    EXPECT_EQ(RenderParams::FromId(id + 1000), a.get());
    // Destroying the object takes it out of the lookup, so FromId does not return a dangling
    // pointer.
    a.reset();
    EXPECT_EQ(RenderParams::FromId(id + 1000), nullptr);
    // Creation by class name needs the class to be in the registry before this call.
    auto b = QemClassRegistry::Create(QStringLiteral("RenderParams"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetRuntimeClass(), QStringLiteral("RenderParams"));
}

TEST(RenderParams, RecordOperations)
{
    // A pen's symbol comes along only with its size.
    ArcPen pen = Pen(1, 2);
    // SymbolSize is still 0 here, so the copy leaves the symbol out although the data is set.
    pen.Symbol.Set(Symbol());
    ArcPen copy;
    ArcPenCopy(copy, pen);
    EXPECT_FALSE(copy.Symbol.IsSet());
    pen.SymbolSize = static_cast<int32_t>(pen.Symbol.Size());
    ArcPenCopy(copy, pen);
    EXPECT_EQ(copy.Symbol.Bytes(), Symbol());

    // A point pattern's symbol is cut to its head's own length.
    PntPat pat = Pattern(1, 1);
    // The 40 extra bytes are covered by PatternSize, yet the copy goes by the length inside the
    // symbol's head and corrects PatternSize to match.
    QByteArray longer = Symbol() + QByteArray(40, 'x');
    pat.PatternData.Set(longer);
    pat.PatternSize = static_cast<int32_t>(longer.size());
    PntPat cut;
    PntPatCopy(cut, pat);
    EXPECT_EQ(cut.PatternData.Bytes(), Symbol());
    EXPECT_EQ(cut.PatternSize, Symbol().size());

    ArcPenFree(pen);
    EXPECT_FALSE(pen.Symbol.IsSet());
    EXPECT_EQ(pen.SymbolSize, 0);

    // Drawing alike ignores the caption and the range, not the dashes in use.
    ArcPen a = Pen(1, 1, 0, "a"), b = Pen(1, 1, 0, "b");
    b.Range1 = 9;
    // The colours are made equal so that just the caption and the range differ.
    b.Color = a.Color;
    EXPECT_TRUE(ArcPenEquals(a, b));
    a.DashCount = b.DashCount = 2;
    a.DashStyle[0] = b.DashStyle[0] = 1;
    // DashCount is 2, so only indices 0 and 1 are compared; the change at index 1 further down
    // does count.
    b.DashStyle[5] = 7;  // not in use
    EXPECT_TRUE(ArcPenEquals(a, b));
    b.DashStyle[1] = 3;
    EXPECT_FALSE(ArcPenEquals(a, b));

    ArcPen scaled;
    // Width and dash lengths scale together: the dash goes from 1 to 2, and the width ends at 0.5.
    ScaleArcPenCopy(a, 2.0, scaled);
    EXPECT_FLOAT_EQ(scaled.Width, 0.5f);
    EXPECT_FLOAT_EQ(scaled.DashStyle[0], 2.0f);
    // A factor of 0 leaves the pen as it was instead of reducing its width to nothing.
    ScaleArcPen(scaled, 0);
    EXPECT_FLOAT_EQ(scaled.Width, 0.5f);

    CompactPen body;
    ArcPen withMode = Pen(3, 4);
    withMode.ModeFlag = 1;
    withMode.GdiplusFlag = 2;
    ArcPenToCompact(withMode, body);
    ArcPen fromBody;
    // Going through the compact form keeps both flags, and the factor of 4 brings the width to 1.
    ArcPenFromSymbolItem(body, 4.0, fromBody);
    EXPECT_FLOAT_EQ(fromBody.Width, 1.0f);
    EXPECT_EQ(fromBody.ModeFlag, 1);
    EXPECT_EQ(fromBody.GdiplusFlag, 2);
}
