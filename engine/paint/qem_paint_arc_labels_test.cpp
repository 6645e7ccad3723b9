/*
 * Checks how the arc painter clips lines, picks the point and segment of a label, lays text along
 * a line, and shares its label segments with the layer during a pass. The clipping and
 * intersection tests work on plain points and compare exact text or return codes. The painting
 * tests build arcs in a fixture layer, call BeginPaint and then Draw, and judge the result by
 * counting red pixels or by asking the painter for a label point. Progress polls serve as the
 * window into a running pass, because the label segment table is gone once Draw returns.
 */
#include <cmath>
#include <vector>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_clip.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_progress.h"

namespace {

using paint_testing::Rgb;

// Feeds the segments of one polyline through a single ClipRun, so what the run remembers of the
// last segment decides whether a point continues a piece or opens a new one. The ring is used only
// when rect is null.
std::vector<_FPOINT> Clip(std::initializer_list<_FPOINT> line, const FRect* rect, const _FPOINT* ring)
{
    std::vector<_FPOINT> out;
    ClipRun run;
    const std::vector<_FPOINT> pts(line);
    // Writing the test as k + 1 < size keeps an empty or one-point line from wrapping the unsigned
    // size; such a line yields no points.
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        if (rect)
            run.AddSegmentInRect(pts[k], pts[k + 1], *rect, out);
        else
            run.AddSegmentInRing(pts[k], pts[k + 1], ring, out);
    }
    return out;
}

// Turns clipped output into one comparable string. %g keeps six significant digits, so a crossing
// at 40/3 reads 13.3333 and rounding noise does not fail a test.
std::string Text(const std::vector<_FPOINT>& pieces)
{
    std::string s;
    for (const _FPOINT& p : pieces) {
        // Breaks travel in the same vector as real points, so they must be recognised before the
        // coordinates are printed.
        if (IsPieceBreak(p)) {
            s += "| ";
            continue;
        }
        char b[64];
        std::snprintf(b, sizeof b, "%g,%g ", p.x, p.y);
        s += b;
    }
    return s;
}

TEST(ClipRun, PiecesInsideARectangle)
{
    const FRect r(0, 0, 10, 10);
    // In the third line the arc leaves at 5,10, runs outside along y = 20 and comes back in at
    // 8,10, which is why a break stands between the two pieces. In the one before the last, x + y
    // is -5 along the line, so it never reaches the corner at 0,0.
    struct Case {
        std::vector<_FPOINT> line;
        const char* pieces;
    } const cases[] = {
        {{{1, 1}, {5, 1}, {5, 5}}, "1,1 5,1 5,5 "},  // a continued piece adds one point
        {{{-5, 5}, {15, 5}}, "0,5 10,5 "},           // outside to outside across
        {{{1, 1}, {5, 1}, {5, 20}, {8, 20}, {8, 5}}, "1,1 5,1 5,10 | 8,10 8,5 "},
        {{{-5, -5}, {-1, 20}}, ""},  // wholly outside
        {{{3, 3}, {3, 3}}, ""},      // a point
        {{{-5, 0}, {5, -10}}, ""},   // touches the corner region only
        {{{-10, 5}, {5, 20}}, ""},   // passes the corner outside
    };
    for (const Case& c : cases) {
        std::vector<_FPOINT> out;
        ClipRun run;
        for (size_t k = 0; k + 1 < c.line.size(); ++k) run.AddSegmentInRect(c.line[k], c.line[k + 1], r, out);
        EXPECT_EQ(Text(out), c.pieces);
    }
}

TEST(ClipRun, PiecesInsideARotatedRing)
{
    // A square turned by 45 degrees: corners (0,10) (10,20) (20,10) (10,0).
    const _FPOINT ring[5] = {{0, 10}, {10, 20}, {20, 10}, {10, 0}, {0, 10}};
    // The ring repeats its first corner at the end, so five points describe four edges. With both
    // ends inside, no crossing is needed and the segment passes unchanged.
    EXPECT_EQ(Text(Clip({{5, 10}, {15, 10}}, nullptr, ring)), "5,10 15,10 ");
    EXPECT_EQ(Text(Clip({{-5, 10}, {25, 10}}, nullptr, ring)), "0,10 20,10 ")
        << "through two corners: the crossings at each corner count once";
    // At y = 5 the line meets edge 2 at x = 15 and edge 3 at x = 5. The points come in edge order,
    // so the piece runs against the direction of the line.
    EXPECT_EQ(Text(Clip({{-5, 5}, {25, 5}}, nullptr, ring)), "15,5 5,5 ")
        << "from the crossing on the lower-numbered edge, whatever the direction";
    EXPECT_EQ(Text(Clip({{10, 10}, {30, 10}}, nullptr, ring)), "10,10 20,10 ")
        << "one crossing, start inside";
    EXPECT_EQ(Text(Clip({{30, 10}, {10, 10}}, nullptr, ring)), "20,10 10,10 ")
        << "one crossing, start outside";
    // The second segment leaves exactly through the corner 10,20, which two edges share, yet the
    // corner is added once.
    EXPECT_EQ(Text(Clip({{5, 10}, {10, 10}, {10, 30}}, nullptr, ring)), "5,10 10,10 10,20 ");
    EXPECT_EQ(Text(Clip({{-5, 25}, {25, 25}}, nullptr, ring)), "");
    // Through the top corner from outside and out again: nothing visible.
    EXPECT_EQ(Text(Clip({{0, 30}, {20, 10}}, nullptr, ring)).find('|'), std::string::npos);
    // A segment through a corner that leaves by another edge keeps its
    // visible part.
    EXPECT_EQ(Text(Clip({{-10, 5}, {20, 20}}, nullptr, ring)), "0,10 13.3333,16.6667 ");
}

// The return code tells three cases apart: -1 for a hit inside AB, 1 for a hit at an end of AB and
// 0 for none. s and t are the fractions along AB and CD, and callers that do not need them pass
// null.
TEST(SegmentIntersect, Cases)
{
    _FPOINT p;
    double s = 0, t = 0;
    EXPECT_EQ(SegmentIntersect({0, 0}, {10, 0}, {5, -5}, {5, 5}, &p, &s, &t), -1);
    EXPECT_DOUBLE_EQ(p.x, 5);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_EQ(SegmentIntersect({0, 0}, {10, 0}, {10, -5}, {10, 5}, &p, &s, &t), 1) << "at the end of AB";
    // The line through AB would be crossed at x = 11, but AB stops at 10.
    EXPECT_EQ(SegmentIntersect({0, 0}, {10, 0}, {11, -5}, {11, 5}, &p, nullptr, nullptr), 0);
    EXPECT_EQ(SegmentIntersect({0, 0}, {10, 0}, {0, 1}, {10, 1}, &p, nullptr, nullptr), 0) << "parallel";
    // For collinear segments that overlap, the reported point is where the overlap begins, here x
    // = 2, and the code depends on whether that point is an end of AB.
    EXPECT_EQ(SegmentIntersect({0, 0}, {10, 0}, {2, 0}, {5, 0}, &p, &s, &t), -1) << "overlap inside";
    EXPECT_DOUBLE_EQ(p.x, 2);
    EXPECT_EQ(SegmentIntersect({0, 0}, {10, 0}, {0, 0}, {5, 0}, &p, nullptr, nullptr), 1)
        << "overlap from an end";
    // An AB of no length gives 0 even though its point lies on CD.
    EXPECT_EQ(SegmentIntersect({0, 0}, {0, 0}, {0, 0}, {5, 0}, &p, nullptr, nullptr), 0);
    // Parameters within the tolerance of 0 or 1 become exactly 0 or 1, so the exact comparisons
    // below hold and callers can test for an end with ==.
    double v = 1e-12;
    SnapUnitParam(v, 1e-10);
    EXPECT_EQ(v, 0);
    v = 1 - 1e-12;
    SnapUnitParam(v, 1e-10);
    EXPECT_EQ(v, 1);
}

// Gives each test a current layer whose arcs carry one displayed string field, drawn as red
// labels, so label ink can be told from everything else on the image.
class ArcLabelTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Streams"));
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        // Switches arc labels on; without it the label pass draws nothing.
        p.Foreground.ArcAttrib = 1;
        auto* db = new QemDb;
        db->AddField(kFieldString, 0, 16);
        db->GetField(0)->DispKeyF = db->GetField(0)->DispKeyB = 1;
        layer_->SetElmDb(1, db, 1);
        LayerDisp disp = *layer_->GetLayerDisp(1, 0);
        // A negative height in a LOGFONT asks for that character height rather than a cell height.
        disp.Font.lfHeight = -16;
        // A COLORREF holds red in its low byte, so this is pure red, the colour Ink looks for.
        disp.FontColor = 0x0000FF;
        layer_->SetLayerDisp(1, 0, disp);
    }
    // Adds an arc with its label text and returns the arc number. Numbers start at 1 and follow
    // the order of the calls, which the tests rely on when they index tables.
    int32_t Arc(std::initializer_list<_FPOINT> pts, const char* name)
    {
        const std::vector<_FPOINT> v(pts);
        const int32_t a = layer_->AddArc(v.data(), int(v.size()), -1);
        layer_->GetElmDb(1)->SetValueText(0, a, QString::fromUtf8(name));
        return a;
    }
    // Counts red pixels in a box whose edges are both included. The box is cut to the image first,
    // so callers may pass corners beyond it, and a box wholly outside gives 0.
    int Ink(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y <= std::min(image_.height() - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(image_.width() - 1, x1); ++x) {
                const QRgb c = image_.pixel(x, y);
                // The limits admit smoothed glyph edges that are mostly red; a pixel half red and
                // half white has green near 127 and is not counted.
                n += qRed(c) > 160 && qGreen(c) < 110 && qBlue(c) < 110;
            }
        return n;
    }
    QemLayer* layer_ = nullptr;
};

TEST_F(ArcLabelTest, LabelPointIsTheMiddleOfTheLongestVisiblePiece)
{
    // Visible pieces of 50 and 110 map units (the view is 0..200 x 0..100):
    // the label goes to the middle of the second.
    const int32_t a = Arc({{-50, 20}, {30, 20}, {30, -50}, {150, -50}, {150, 60}, {250, 60}}, "W");
    const int32_t gone = Arc({{300, 20}, {400, 20}}, "W");
    QemPaint paint;
    BeginPaint(paint, 100, 50);
    ASSERT_EQ(paint.Draw(), 1);
    _FPOINT at;
    double angle = 0;
    // Slot 0 holds the number of arcs and slot j belongs to arc j, with -1 meaning no label
    // segment yet.
    int32_t table[3] = {2, -1, -1};
    std::vector<_FPOINT> middles;
    ASSERT_EQ(paint.FindArcLabelPoint(a, &at, table, &angle, &middles), 1);
    // The second piece shows 60 units upward from 150,0 and 50 to the right. Half of its 110 is
    // 55, still on the upward part, hence 150,55.
    EXPECT_DOUBLE_EQ(at.x, 150);
    EXPECT_DOUBLE_EQ(at.y, 55);
    EXPECT_EQ(at.z, 0);
    EXPECT_EQ(table[a], 3) << "the segment from vertex 3 holds the point";
    // The sign is left open because a vertical segment may be read in either direction.
    EXPECT_NEAR(std::abs(angle), 3.141592653589793 / 2, 1e-12);
    ASSERT_EQ(middles.size(), 2u);
    // The first piece is 30 units along y = 20 plus 20 down to the edge; 25 units in lies at x =
    // 25.
    EXPECT_DOUBLE_EQ(middles[0].x, 25);
    EXPECT_DOUBLE_EQ(middles[0].y, 20);
    // An arc outside the view has no label point, and the optional outputs may be null.
    EXPECT_EQ(paint.FindArcLabelPoint(gone, &at, nullptr, nullptr, nullptr), 0);

    // Two pieces of equal length: the first wins.
    const int32_t twin = Arc({{10, 10}, {50, 10}, {50, -50}, {90, -50}, {90, 10}, {130, 10}}, "W");
    ASSERT_EQ(paint.FindArcLabelPoint(twin, &at, nullptr, nullptr, nullptr), 1);
    // Each piece shows 50 units, 40 level and 10 upright, so the middle of the first is 25 units
    // from x = 10.
    EXPECT_DOUBLE_EQ(at.x, 35);
    EXPECT_DOUBLE_EQ(at.y, 10);
}

TEST_F(ArcLabelTest, PassDrawsLabelsAndOneLabelPerUnion)
{
    Arc({{10, 80}, {190, 80}}, "WW");
    // Three arcs on one level with equal text, far enough apart that each label would land in a
    // box of its own.
    const int32_t b = Arc({{10, 20}, {60, 20}}, "WW"), c = Arc({{70, 20}, {120, 20}}, "WW"),
                  e = Arc({{130, 20}, {190, 20}}, "WW");
    LayerDisp disp = *layer_->GetLayerDisp(1, 0);
    disp.LDAttrib[6] = 1;  // union labels
    layer_->SetLayerDisp(1, 0, disp);
    const int32_t u = layer_->AddUnionFromList(1, {b, c, e});
    // The pilot is given by its place in the member list, counted from 1, so 2 means c, whose
    // middle is at x = 95.
    layer_->SetUnionPilot(1, u, 2, 1);
    QemPaint paint;
    BeginPaint(paint, 100, 50);
    ASSERT_EQ(paint.Draw(), 1);
    POINT top, pilot;
    paint.MapToDevice(_FPOINT(100, 80), top);
    paint.MapToDevice(_FPOINT(95, 20), pilot);
    EXPECT_GT(Ink(top.x - 5, top.y - 30, top.x + 40, top.y + 30), 0) << "the single arc";
    EXPECT_GT(Ink(pilot.x - 5, pilot.y - 30, pilot.x + 40, pilot.y + 30), 0) << "the pilot";
    POINT left, right;
    paint.MapToDevice(_FPOINT(35, 20), left);
    paint.MapToDevice(_FPOINT(160, 20), right);
    // The other two members must stay bare at their own middles, 35 and 160, since the union shows
    // its label on the pilot alone.
    EXPECT_EQ(Ink(left.x - 5, left.y - 30, left.x + 30, left.y + 30), 0);
    EXPECT_EQ(Ink(right.x - 5, right.y - 30, right.x + 40, right.y + 30), 0);

    // Code 121 with ArcAttrib off draws nothing.
    image_.fill(Qt::white);
    // The image was wiped just before, so any ink found now could come only from this call.
    const uint8_t off[4] = {1, 0, 0, 0};
    paint.DrawArcs(off, 0, 121);
    EXPECT_EQ(Ink(0, 0, 199, 99), 0);
}

TEST_F(ArcLabelTest, TextAlongALineIsCentredOnItsMiddle)
{
    QemPaint paint;
    BeginPaint(paint, 100, 50);
    ASSERT_EQ(paint.Draw(), 1);
    ElmStyleCache roles;
    LOGFONTW font{};
    // 20 pixels once the text follows the layer's reference scale.
    ASSERT_GT(paint.GetLayerScaleDenomi(), 0);
    font.lfHeight = int32_t(std::lround(-20 * paint.GetTextScale() / paint.GetLayerScaleDenomi()));
    const char16_t face[] = u"IPAGothic";
    // The copy runs to std::end of the literal, so the terminating zero goes along with the name.
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    dc_->SetTextColor(0x0000FF);
    // A horizontal line through the middle of the view: the text straddles x = 100.
    const _FPOINT line[] = {{20, 50}, {180, 50}};
    ASSERT_EQ(
        paint.DrawTextAlongLine(line, 2, QStringLiteral("WWWW"), roles, 0, 0, QString(), nullptr, 0, font),
        1);
    POINT mid;
    paint.MapToDevice(_FPOINT(100, 50), mid);
    // The column at mid.x belongs to the right half only, so no pixel is counted twice.
    const int left = Ink(0, 0, mid.x - 1, 99), right = Ink(mid.x, 0, 199, 99);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    // The halves may differ by a fifth of their sum: 120 against 100 passes, as 20 is below 44.
    EXPECT_LT(std::abs(left - right), (left + right) / 5) << left << " " << right;
    EXPECT_EQ(Ink(0, 0, mid.x - 60, 99), 0) << "nothing far from the middle";

    // A vertical line: the characters stand along it.
    image_.fill(Qt::white);
    const _FPOINT down[] = {{100, 95}, {100, 5}};
    ASSERT_EQ(
        paint.DrawTextAlongLine(down, 2, QStringLiteral("WWW"), roles, 0, 0, QString(), nullptr, 0, font), 1);
    // The bounds start inverted, beyond the image on either side, so the first red pixel sets all
    // four.
    int minX = 200, maxX = -1, minY = 100, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (Ink(x, y, x, y))
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                maxY = std::max(maxY, y);
    EXPECT_GT(maxY - minY, 2 * (maxX - minX)) << "the run is taller than wide";

    // Refusals: a line shorter than one character, empty text, one point.
    image_.fill(Qt::white);
    // One map unit is far less than a character's width, so there is no room for even the first
    // one.
    const _FPOINT tiny[] = {{100, 50}, {101, 50}};
    EXPECT_EQ(
        paint.DrawTextAlongLine(tiny, 2, QStringLiteral("WWWW"), roles, 0, 0, QString(), nullptr, 0, font),
        0);
    EXPECT_EQ(paint.DrawTextAlongLine(line, 2, QString(), roles, 0, 0, QString(), nullptr, 0, font), 0);
    EXPECT_EQ(paint.DrawTextAlongLine(line, 1, QStringLiteral("W"), roles, 0, 0, QString(), nullptr, 0, font),
              0);
    EXPECT_EQ(Ink(0, 0, 199, 99), 0);
}

// At every cancel poll: copies the painter's $DegCenterPos table, checks
// that the layer carries it (and nothing when there is none), and reads
// arc `turn`'s direction through the layer, as the field calculator does,
// by the table and under a one-segment block of its own.
struct TableProbe : ZuProgress {
    const QemPaint* paint = nullptr;
    QemLayer* layer = nullptr;
    int32_t turn = 0;
    int cancelAt = 0;  // the poll with the table that cancels (0 never)
    // A copy, because the painter frees its table at the end of the pass; each later poll replaces
    // it, leaving the state at the last one.
    std::vector<int32_t> seen;
    int polls = 0;
    int pollsWithTable = 0;
    // Counts polls where the layer's block is not the painter's own pointer, or where its length
    // does not match.
    int layerDiffers = 0;
    bool restored = true;
    // No direction takes this value, so it shows when a reading was never made.
    double byTable = -99;
    double byCalculator = -99;
    // Both polling entry points lead to Look, so it does not matter which one the painter calls.
    int IsCancelled() override { return Look(); }
    int GetCancelled() override { return Look(); }
    int Look()
    {
        ++polls;
        const int32_t* t = paint ? paint->GetDegCenterPosTable() : nullptr;
        if (layer->GetLabelSegmentParam().block != t) ++layerDiffers;
        if (!t) return 0;
        ++pollsWithTable;
        // Slot 0 is the arc count, so the block is one word longer: 130 arcs make 131 words.
        seen.assign(t, t + t[0] + 1);
        if (layer->GetLabelSegmentParam().words != seen.size()) ++layerDiffers;
        // Until the pass has labelled this arc its slot is -1 and there is no direction to read.
        if (t[turn] >= 0) layer->GetArcCPAngle(turn, &byTable, 2);
        {
            // A header above the arc count by kLabelSegmentForAll marks a block with one segment
            // index, here 1, that serves every arc. The scope ends at the closing brace, which
            // lets the check after it see whether the earlier block came back.
            const int32_t call[] = {t[0] + QemLayer::kLabelSegmentForAll, 1};
            QemLayer::LabelSegmentScope scope(layer, call, 2);
            layer->GetArcCPAngle(turn, &byCalculator, 2);
        }
        restored = restored && layer->GetLabelSegmentParam().block == t;
        // Counts only polls that found a table, so other passes that poll do not bring the cancel
        // forward.
        return cancelAt && pollsWithTable == cancelAt ? 1 : 0;
    }
};

TEST_F(ArcLabelTest, DegCenterPosTableLivesForThePassOnly)
{
    QemDb* db = layer_->GetElmDb(1);
    // Read before AddField, the field count is the index the new field will get.
    const int32_t rotation = db->GetFieldCount();
    ASSERT_TRUE(db->AddField(kFieldRotation, 0, 0));
    db->GetField(rotation)->DispKeyF = db->GetField(rotation)->DispKeyB = 1;
    const QString formula = QStringLiteral("$DegCenterPos");
    db->GetField(rotation)->SetCalcText(&formula);
    // 130 arcs: the pass polls at arcs 1 and 129, so the probe sees the
    // entries of the first 128.
    const int32_t bent = Arc({{10, 10}, {10, 12}, {190, 12}}, "W");
    // Up the view, then west far beyond it: the visible piece's middle is
    // on the way up, the whole arc's on the way west.
    const int32_t turn = Arc({{20, 20}, {20, 80}, {-500, 80}}, "W");
    // Arcs 3 to 130 are level single segments at y = 16 to 79.5, all in view, so each has 0 as its
    // label segment.
    for (int k = 2; k < 130; ++k) Arc({{10, 15 + k * 0.5}, {190, 15 + k * 0.5}}, "W");
    const int32_t count = layer_->GetArcCountEx();
    ASSERT_EQ(count, 130);
    for (int32_t kind : {1, 0}) {
        db->GetField(rotation)->calcKind = kind;
        TableProbe probe;
        QemPaint paint;
        probe.paint = &paint;
        probe.layer = layer_;
        probe.turn = turn;
        paint.SetProgress(&probe);
        BeginPaint(paint, 100, 50);
        ASSERT_EQ(paint.Draw(), 1);
        // More than the two polls of the label pass, so the probe also looked while no table was
        // in place.
        EXPECT_GT(probe.polls, 2);
        EXPECT_EQ(probe.layerDiffers, 0) << "the layer carries the pass's table, and only it";
        EXPECT_EQ(paint.GetDegCenterPosTable(), nullptr) << "freed with the pass";
        EXPECT_EQ(layer_->GetLabelSegmentParam().block, nullptr) << "and off the layer";
        if (!kind) {
            EXPECT_TRUE(probe.seen.empty()) << "a rotation that is not calculated makes none";
            continue;
        }
        ASSERT_EQ(probe.seen.size(), size_t(count) + 1);
        EXPECT_EQ(probe.seen[0], count);
        // The arc is 182 units long and its middle, at 91, lies well past the first 2 units.
        EXPECT_EQ(probe.seen[size_t(bent)], 1) << "the long segment from vertex 1";
        // The view shows 60 units up and 20 west; the middle at 40 is still on segment 0.
        EXPECT_EQ(probe.seen[size_t(turn)], 0);
        for (int32_t j = 3; j <= 128; ++j) ASSERT_EQ(probe.seen[size_t(j)], 0) << j;
        EXPECT_EQ(probe.seen[size_t(count)], -1) << "not labelled yet at the poll";
        EXPECT_NEAR(probe.byTable, 3.141592653589793 / 2, 1e-12) << "the label segment's direction";
        EXPECT_NEAR(probe.byCalculator, 3.141592653589793, 1e-12) << "the calculator's segment";
        EXPECT_TRUE(probe.restored) << "the table back after the calculator's call";
        double angle = 0;
        ASSERT_TRUE(layer_->GetArcCPAngle(turn, &angle, 2));
        // With no block on the layer the middle is taken over all 580 units, at 290, which is on
        // the westward segment.
        EXPECT_NEAR(angle, 3.141592653589793, 1e-12) << "after the pass: the whole arc's middle";
    }

    // Cancelled at its first poll, the pass takes its table off the layer.
    db->GetField(rotation)->calcKind = 1;
    TableProbe probe;
    QemPaint paint;
    probe.paint = &paint;
    probe.layer = layer_;
    probe.turn = turn;
    probe.cancelAt = 1;
    paint.SetProgress(&probe);
    BeginPaint(paint, 100, 50);
    paint.Draw();
    // One poll with a table and none after it shows that the pass stopped at the cancel.
    EXPECT_EQ(probe.pollsWithTable, 1);
    EXPECT_EQ(probe.layerDiffers, 0);
    EXPECT_EQ(paint.GetDegCenterPosTable(), nullptr);
    EXPECT_EQ(layer_->GetLabelSegmentParam().block, nullptr);
}

// The table costs a slot per arc, so it is made only if the rotation field's formula is evaluated
// and names the variable. Names with 180 or 360 appended count too, and case matters.
TEST(DegCenterPosTableTest, MadeOnlyForACalculatedRotationThatAsksForIt)
{
    QemDb db;
    struct Case {
        const char* formula;
        int32_t calcKind;
        bool atLabelPoint;
        bool wanted;
    } cases[] = {
        {"$DegCenterPos", 1, false, true},
        {"$DegCenterPos180 + 90", 3, false, true},
        {"360 - $DegCenterPos360", 1, false, true},
        {"$DegCenterPos", 0, false, false},  // not calculated: its stored values
        {"$DegCenterPos", 2, false, false},  // a rank field
        {"$DegCenterPos", 1, true, false},   // labels at the stored label point
        {"$ViewRot", 1, false, false},
        {"$degcenterpos", 1, false, false},
    };
    for (const Case& c : cases) {
        // Each case adds its own field to the same database, so earlier formulas remain but are
        // not the field asked about.
        const int32_t f = db.GetFieldCount();
        ASSERT_TRUE(db.AddField(kFieldReal, 0, 0));
        const QString text = QString::fromUtf8(c.formula);
        db.GetField(f)->SetCalcText(&text);
        db.GetField(f)->calcKind = c.calcKind;
        EXPECT_EQ(QemPaint::WantsDegCenterPosTable(&db, f, c.atLabelPoint), c.wanted) << c.formula;
    }
    // Index -1 and a null database are both accepted and mean that no table is wanted.
    EXPECT_FALSE(QemPaint::WantsDegCenterPosTable(&db, -1, false)) << "no rotation field";
    EXPECT_FALSE(QemPaint::WantsDegCenterPosTable(nullptr, 0, false));
}

}  // namespace
