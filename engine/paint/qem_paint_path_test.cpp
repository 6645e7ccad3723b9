/*
 * Drives the painter's path calls and checks what comes out at the far end. Most tests add points
 * or segments in map or device units, let them gather in runs, and compare the device pixels that
 * reach the recording stroker when a run breaks, a buffer fills or StrokePath is called. The clip
 * is tested directly, first on a table worked out by hand and then against an outside geometry
 * library run as a child process. The last test drops the recorder and reads pixels from an image.
 */
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/paint/qem_paint.h"
#include "platform/gfx/device_context.h"
#include "platform/core/testing/judges.h"

namespace {

// Records each stroke the path hands over.
class RecordingStroker : public PatternStroker {
public:
    // One entry per DrawAlong call in call order, so a test can tell a joined run from two
    // separate ones.
    std::vector<std::vector<std::pair<int, int>>> strokes;
    void DrawAlong(ZuGdi*, CDC*, const void*, const POINT* points, int count, double, double, int,
                   double& phase, int) override
    {
        // The pattern has to start afresh on each stroke, so a phase carried over from an earlier
        // run fails here.
        EXPECT_EQ(phase, 0);
        std::vector<std::pair<int, int>> s;
        for (int i = 0; i < count; ++i) s.emplace_back(points[i].x, points[i].y);
        strokes.push_back(s);
    }
};

using Stroke = std::vector<std::pair<int, int>>;

// A plane view of map units = pixels: map (x, y) -> device (x, 100 - y).
class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paint_ = std::make_unique<QemPaint>();
        ZuRotRect view;
        view.Set(50, 50, 100, 100);
        paint_->SetView(view, FRect(0, 0, 100, 100), FRect(0, 0, 100, 100));
        paint_->SetupCurLayerTransform();
        // From here on strokes land in stroker_, and no device context is needed until a test
        // calls EndPatternStroke.
        paint_->SetPatternStroke(&stroker_, nullptr, 1, 1, 0);
    }

    // Declared before paint_ so that it is destroyed after it: the painter was given this object's
    // address in SetUp.
    RecordingStroker stroker_;
    std::unique_ptr<QemPaint> paint_;
};

TEST_F(PathTest, ClipKeepsTheInsidePiece)
{
    // Kept ends of each segment against the box, worked out on the lines' equations.
    const FRect box(0, 0, 100, 100);
    // The kept ends follow the direction from a to b, which is why the second row swaps them. Take
    // (-30, 50) to (50, 130): the line is y = x + 80, so it enters at (0, 80) and leaves the top
    // at x = 20.
    const struct {
        _FPOINT a, b;
        bool kept;
        _FPOINT ka, kb;
    } cases[] = {
        {{-50, 50}, {150, 50}, true, {0, 50}, {100, 50}},
        {{150, 50}, {-50, 50}, true, {100, 50}, {0, 50}},
        {{50, 50}, {150, 150}, true, {50, 50}, {100, 100}},
        {{150, 150}, {50, 50}, true, {100, 100}, {50, 50}},
        {{-20, 30}, {30, -20}, true, {0, 10}, {10, 0}},
        {{-10, 120}, {120, -10}, true, {10, 100}, {100, 10}},
        {{-10, -10}, {-5, 200}, false, {}, {}},  // common bit: left of the box
        {{-30, 50}, {50, 130}, true, {0, 80}, {20, 100}},
        {{-30, 90}, {10, 130}, false, {}, {}},       // passes the corner outside
        {{-20, 20}, {20, -20}, false, {}, {}},       // touches the corner only
        {{10, 10}, {10, 10}, false, {}, {}},         // equal ends
        {{0, 0}, {100, 0}, true, {0, 0}, {100, 0}},  // on the edge: inside
    };
    for (const auto& c : cases) {
        // ClipSegment moves the ends in place, so it gets copies and the table row stays whole for
        // the checks.
        _FPOINT a = c.a, b = c.b;
        ASSERT_EQ(QemPaint::ClipSegment(box, a, b), c.kept) << c.a.x << "," << c.a.y;
        // The ends are compared for kept segments alone; what a refused segment leaves in a and b
        // is not part of the test.
        if (!c.kept) continue;
        EXPECT_NEAR(a.x, c.ka.x, 1e-9);
        EXPECT_NEAR(a.y, c.ka.y, 1e-9);
        EXPECT_NEAR(b.x, c.kb.x, 1e-9);
        EXPECT_NEAR(b.y, c.kb.y, 1e-9);
    }
}

// GEOS (python3-shapely) judges the clip on random segments around the box:
// LineString(seg).intersection(box) is the kept piece; a point or nothing
// is no piece.
TEST_F(PathTest, ClipAgreesWithGeos)
{
    // The script answers with one line per segment, a dash for no piece, so line i of its output
    // belongs to segment i.
    const char* script = R"(
import sys
from shapely.geometry import LineString, box
b = box(0, 0, 100, 100)
for line in sys.stdin:
    x0, y0, x1, y1 = map(float, line.split())
    g = LineString([(x0, y0), (x1, y1)]).intersection(b)
    if g.geom_type != "LineString" or g.is_empty:
        print("-")
    else:
        (a, c) = (g.coords[0], g.coords[-1])
        print("%.12f %.12f %.12f %.12f" % (a[0], a[1], c[0], c[1]))
)";
    // A fixed seed repeats the same generator sequence on each run, so a segment number in a
    // failure can be looked up again.
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> coordinate(-80, 180);
    std::vector<std::pair<_FPOINT, _FPOINT>> segments;
    QByteArray input;
    for (int i = 0; i < 2000; ++i) {
        const _FPOINT a(coordinate(random), coordinate(random)), b(coordinate(random), coordinate(random));
        segments.emplace_back(a, b);
        // Seventeen significant digits bring a double back exactly, so both sides clip the same
        // segment.
        input += QByteArray::number(a.x, 'g', 17) + ' ' + QByteArray::number(a.y, 'g', 17) + ' ' +
                 QByteArray::number(b.x, 'g', 17) + ' ' + QByteArray::number(b.y, 'g', 17) + '\n';
    }
    ASSERT_TRUE(KivTesting::RequirePythonModules({QStringLiteral("shapely")}));
    QProcess python;
    ASSERT_TRUE(KivTesting::StartJudge(python, KivTesting::PythonJudge(),
                                       {QStringLiteral("-c"), QString::fromLatin1(script)}));
    ASSERT_TRUE(python.waitForStarted());
    python.write(input);
    // The script reads until end of input. Without this close it would go on waiting and the wait
    // below would run out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    // With its module there, a failing judge is a failing test.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    // The newline after the last answer leaves an empty item at the end of the split, hence at
    // least as many lines, not exactly as many.
    ASSERT_GE(lines.size(), qsizetype(segments.size()));

    const FRect box(0, 0, 100, 100);
    int kept = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        _FPOINT a = segments[i].first, b = segments[i].second;
        const QList<QByteArray> judge = lines[qsizetype(i)].split(' ');
        const bool ours = QemPaint::ClipSegment(box, a, b);
        // A dash splits into one field and a kept piece into four, so the field count is the
        // judge's yes or no.
        ASSERT_EQ(ours, judge.size() == 4) << "segment " << i;
        if (!ours) continue;
        ++kept;
        // GEOS may give the piece either way round.
        const _FPOINT ga(judge[0].toDouble(), judge[1].toDouble()),
            gb(judge[2].toDouble(), judge[3].toDouble());
        // Adds up the end distances for both pairings and takes the smaller sum, so a piece listed
        // from its far end is still compared end to matching end.
        const bool same = std::hypot(a.x - ga.x, a.y - ga.y) + std::hypot(b.x - gb.x, b.y - gb.y) <
                          std::hypot(a.x - gb.x, a.y - gb.y) + std::hypot(b.x - ga.x, b.y - ga.y);
        const _FPOINT& ja = same ? ga : gb;
        const _FPOINT& jb = same ? gb : ga;
        EXPECT_NEAR(a.x, ja.x, 1e-7) << "segment " << i;
        EXPECT_NEAR(a.y, ja.y, 1e-7) << "segment " << i;
        EXPECT_NEAR(b.x, jb.x, 1e-7) << "segment " << i;
        EXPECT_NEAR(b.y, jb.y, 1e-7) << "segment " << i;
    }
    EXPECT_GT(kept, 300);  // the table reaches both answers
}

TEST_F(PathTest, SegmentsJoinIntoRuns)
{
    // Neither a segment of no length nor one wholly left of the view adds anything, and both
    // report 0.
    EXPECT_EQ(paint_->PathAddSegment(10, 10, 10, 10), 0);
    EXPECT_EQ(paint_->PathAddSegment(-10, -10, -5, 200), 0);
    EXPECT_EQ(paint_->PathAddSegment(10, 10, 20, 10), 1);
    EXPECT_EQ(paint_->PathAddSegment(20, 10, 30, 20), 1);
    // The second segment starts where the first ended, so the shared point is held once: three
    // points, not four.
    EXPECT_EQ(paint_->GetPathPointCount(), 3);
    EXPECT_EQ(paint_->PathAddSegment(40, 40, 50, 40), 1);  // a jump: the first run is stroked
    ASSERT_EQ(stroker_.strokes.size(), 1u);
    EXPECT_EQ(stroker_.strokes[0], (Stroke{{10, 90}, {20, 90}, {30, 80}}));
    paint_->ResetPathCursor();
    paint_->PathAddSegment(50, 40, 60, 40);  // same start, but after a reset
    // The reset ends the run although the points meet, so the pending (40, 40) to (50, 40) is
    // stroked on its own.
    EXPECT_EQ(stroker_.strokes.size(), 2u);
    EXPECT_EQ(paint_->StrokePath(), 1);
    EXPECT_EQ(stroker_.strokes.back(), (Stroke{{50, 60}, {60, 60}}));
    // The call before emptied the path, and stroking an empty path reports 0.
    EXPECT_EQ(paint_->StrokePath(), 0);

    // A line leaving and re-entering the view makes two runs.
    paint_->ResetPathCursor();
    paint_->PathMoveTo(_FPOINT(50, 50));
    paint_->PathLineTo(_FPOINT(150, 50));
    paint_->PathLineTo(_FPOINT(150, 60));
    paint_->PathLineTo(_FPOINT(50, 60));
    paint_->StrokePath();
    // Three strokes came before. The line along x = 150 lies outside and adds none, so the way out
    // and the way back are numbers 3 and 4.
    ASSERT_EQ(stroker_.strokes.size(), 5u);
    EXPECT_EQ(stroker_.strokes[3], (Stroke{{50, 50}, {100, 50}}));
    EXPECT_EQ(stroker_.strokes[4], (Stroke{{100, 40}, {50, 40}}));
}

TEST_F(PathTest, SamePixelCollapsesAndStepSkipsSubPixelMoves)
{
    paint_->PathMoveTo(_FPOINT(10, 10));
    paint_->PathLineTo(_FPOINT(10.2, 10.1));
    paint_->PathLineTo(_FPOINT(10.3, 10.2));
    // All three positions round to device pixel (10, 90), so a single point is held.
    EXPECT_EQ(paint_->GetPathPointCount(), 1);
    paint_->StrokePath();

    paint_->ResetPathCursor();
    paint_->PathMoveTo(_FPOINT(10, 10));
    EXPECT_EQ(paint_->PathLineToStep(_FPOINT(10.5, 10.5)), 0);
    EXPECT_EQ(paint_->PathLineToStep(_FPOINT(10.9, 10.2)), 0);  // measured from (10, 10)
    // The move from (10, 10) is now 1.2 across, more than a pixel, so the point is taken and lands
    // on (11, 90).
    EXPECT_EQ(paint_->PathLineToStep(_FPOINT(11.2, 10.2)), 1);
    paint_->StrokePath();
    EXPECT_EQ(stroker_.strokes.back(), (Stroke{{10, 90}, {11, 90}}));
}

TEST_F(PathTest, FullBuffersStrokeWithoutGaps)
{
    paint_->PathStartRun(0, 50);
    // The start is one point and the loop adds kPathPoints - 2, which leaves room for exactly one
    // more. x alternates so that no two neighbours share a pixel and collapse.
    for (int i = 1; i < QemPaint::kPathPoints - 1; ++i) paint_->PathAppendPoint(i % 2 ? 1 : 0, 50 + i % 40);
    EXPECT_EQ(paint_->GetPathPointCount(), QemPaint::kPathPoints - 1);
    EXPECT_TRUE(stroker_.strokes.empty());
    paint_->PathAppendPoint(99, 99);
    ASSERT_EQ(stroker_.strokes.size(), 1u);
    EXPECT_EQ(stroker_.strokes[0].size(), size_t(QemPaint::kPathPoints));
    // The point that filled the buffer is stroked and also kept as the start of the next run, so
    // the line goes on without a gap.
    EXPECT_EQ(paint_->GetPathPointCount(), 1);
    EXPECT_EQ(paint_->GetPathPoints()[0].x, 99);
    paint_->ClearPath();

    // Each segment starts at x = 0 while the one before ended at x = 10, so none of them join and
    // each takes a part of its own.
    for (int i = 0; i < QemPaint::kPathParts; ++i) paint_->PathAddDeviceSegment(0, i % 50, 10, i % 50);
    EXPECT_EQ(paint_->GetPathPartCount(), QemPaint::kPathParts);
    // A full part list is stroked only when another part arrives; the newcomer is then the single
    // one left.
    paint_->PathAddDeviceSegment(1, 1, 2, 2);
    EXPECT_EQ(paint_->GetPathPartCount(), 1);
    EXPECT_EQ(stroker_.strokes.size(), 1u + QemPaint::kPathParts);  // one stroke per part
    paint_->ClearPath();

    // 8,190 points pending: the next part is stroked first.
    paint_->PathStartRun(0, 0);
    for (int i = 1; i < QemPaint::kPathPoints - 2; ++i) paint_->PathAppendPoint(i % 2, 50 + i % 40);
    ASSERT_EQ(paint_->GetPathPointCount(), QemPaint::kPathPoints - 2);
    paint_->PathAddDeviceSegment(1, 1, 2, 2);
    EXPECT_EQ(paint_->GetPathPointCount(), 2);
    paint_->PathAddDeviceSegment(3, 3, 3, 3);  // equal ends: nothing
    EXPECT_EQ(paint_->GetPathPointCount(), 2);
}

TEST_F(PathTest, ClippedDeviceSegmentAndDeviceContextStroke)
{
    _LPOINT out[2];
    // The cut end moves to x = 0, and halves round up: 50.5 gives 51 and 20.5 gives 21. The uncut
    // end keeps its z of 4.
    EXPECT_EQ(paint_->PathAddClippedDeviceSegment(_FPOINT(-50, 50.5, 3), _FPOINT(20.5, 50.5, 4), out), 1);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, 51);
    EXPECT_EQ(out[1].x, 21);
    EXPECT_EQ(out[1].z, 4);
    EXPECT_EQ(paint_->PathAddClippedDeviceSegment(_FPOINT(-50, -5), _FPOINT(200, -5), out), 0);

    // Without the recorder, strokes go to the device context set below. The clipped segment added
    // above is still pending and is the first to be drawn there.
    paint_->EndPatternStroke();
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The context lives in a block of its own so that it is gone before the image's pixels are
        // read.
        auto dc = CDC::FromImage(&image);
        paint_->SetOutput(dc.get(), nullptr, 0);
        EXPECT_EQ(paint_->StrokePath(), 1);
        paint_->PathMoveTo(_FPOINT(10, 20));
        paint_->PathLineTo(_FPOINT(80, 20));
        EXPECT_EQ(paint_->StrokePath(), 1);
    }
    EXPECT_EQ(image.pixel(10, 51), qRgb(0, 0, 0));
    // Map y = 20 is device row 80; row 60, between the two lines, has to stay white.
    EXPECT_EQ(image.pixel(50, 80), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 60), qRgb(255, 255, 255));
}

}  // namespace
