/*
 * Checks which drawers a pass calls, for which layer and in what order, and what a whole Draw
 * leaves in the image. RecordingPaint replaces the element drawers and some global steps by
 * entries in a call list. The fixture sets up layers A, B and C with B current and the display
 * flags on, so B sits in the middle of the list and has to be taken out of turn. Run drives a
 * single code-major pass and returns its calls, while the later tests go through Draw and look at
 * pixels and return values.
 */
#include <cmath>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

// Records every element and global call of the dispatch.
class RecordingPaint : public QemPaint {
public:
    // A background of 0 marks the current layer, 1 another layer and -1 a global step, which has
    // no layer.
    struct Call {
        QString what;  // layer title, or the global step
        int background;
        int code;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    // A negative value never cancels; 1 raises the cancel inside the first element call.
    int cancelAfter = -1;  // element calls before a cancel is raised
    // Counts over the painter's whole life: Run empties the call list but leaves this alone.
    int elements = 0;

    int DrawArcs(const uint8_t*, int background, int code) override { return Element(background, code); }
    int DrawNodes(const uint8_t*, int background, int code) override { return Element(background, code); }
    int DrawPoints(const uint8_t*, int background, int code) override { return Element(background, code); }
    int DrawPolygons(const uint8_t*, int background, int code, PaintLayerState* state) override
    {
        // The state is null when the caller's vector has no slot for the layer. Otherwise the
        // cache is made on first use and kept for later calls.
        if (state && !state->cache) state->cache = std::make_unique<PaintLayerCache>();
        return Element(background, code);
    }
    // Global steps report GetCurrentCode, the code of the pass, since they are not handed one.
    void DrawHMesh() override { calls.push_back({QStringLiteral("hmesh"), -1, GetCurrentCode()}); }
    void DrawMarkers() override { calls.push_back({QStringLiteral("markers"), -1, GetCurrentCode()}); }
    void DrawScaleBar(int, int) override
    {
        calls.push_back({QStringLiteral("scalebar"), -1, GetCurrentCode()});
    }

private:
    // The title is read from the bound layer, so a wrong or late BindLayer would show up in the
    // expected lists. The call is recorded before the cancel is raised, so the cancelling element
    // is itself in the list.
    int Element(int background, int code)
    {
        calls.push_back({GetPaintLayer()->GetTitle(), background, code});
        ++elements;
        if (cancelAfter >= 0 && elements >= cancelAfter) cancelled_ = 1;
        return 1;
    }
};

// In a code-major pass DrawLayerCode skips a drawer whose flag is off, so without these the
// expected lists would come out empty.
void SwitchAllOn(DispModeElmFlags& f)
{
    f.ArcLine = f.ArcAttrib = f.TNode = f.NodeAttrib = f.Pnt = f.PntAttrib = f.PolFill = f.PolAttrib = 1;
}

// Gives each test the same three layers and the helpers to bind a painter and run one code.
class PaintPassTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        a_ = paint_testing::AddLayer(project_, QStringLiteral("A"), true);
        b_ = paint_testing::AddLayer(project_, QStringLiteral("B"), true);
        c_ = paint_testing::AddLayer(project_, QStringLiteral("C"), true);
        // With B current, the other layers are expected as C, then A: from the last to the first
        // with B left out.
        project_.SetCurLayer(b_->GetId(), 0);
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        SwitchAllOn(p.Foreground);
        SwitchAllOn(p.Background);
    }
    void Bind(QemPaint& paint) { BeginPaint(paint, 0, 0); }
    // The system palette's background brush (code 200) blue.
    void SetBlueBackground()
    {
        auto* palette = new RenderParams;
        PolBrush background;
        // A range of one code, so only brush 200 is given. COLORREF keeps blue in the highest of
        // its three colour bytes, hence the test for qRgb(0, 0, 255) in the image.
        background.Range0 = background.Range1 = 200;
        background.Color = 0x00FF0000;  // blue as a COLORREF
        palette->AddPolBrushes(&background, 1, false);
        project_.SetSystemPaletteObject(palette);
    }
    // Runs one code on an already bound painter. The code must be set before DrawPass, which reads
    // it from the painter, and the layer states are new for every run.
    std::vector<RecordingPaint::Call> Run(RecordingPaint& paint, int code)
    {
        std::vector<PaintLayerEntry> list;
        QemPaint::BuildLayerList(&project_, list, nullptr);
        // One state more than the list has entries: slot 0 is the current layer's.
        std::vector<PaintLayerState> layers(list.size() + 1), entries;
        paint.calls.clear();
        paint.SetCurrentCode(code);
        paint.DrawPass(list, layers, entries);
        return paint.calls;
    }

    QemLayer *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

using Calls = std::vector<RecordingPaint::Call>;

// Each row gives a redraw mode, a code and the calls expected. Elements are recorded with the base
// code, so 1201 shows up as 201. 311 has no case in DrawLayerCode, which is why 311 and 1311 both
// stay empty.
TEST_F(PaintPassTest, CodeMajorDispatchTable)
{
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    struct Case {
        int drawOption;
        int code;
        Calls expected;
    };
    const Case cases[] = {
        // Other layers from the last to the first; never the current one.
        {0, 101, {{C, 1, 101}, {A, 1, 101}}},
        // The current layer alone, with the base code and the Foreground block.
        {0, 1101, {{B, 0, 101}}},
        {0, 421, {{C, 1, 421}, {A, 1, 421}}},
        {0, 1321, {{B, 0, 321}}},
        // Polygon fills need live polygons at the layer's fill level.
        {0, 301, {}},
        {0, 311, {}},
        {0, 1311, {}},
        {0, 61, {}},
        // Current layer only.
        {2, 101, {}},
        {2, 1201, {{B, 0, 201}}},
        // Light redraws skip the full-redraw globals but keep the others.
        {0, 31, {{QStringLiteral("hmesh"), -1, 31}}},
        {1, 31, {}},
        {1, 602, {{QStringLiteral("markers"), -1, 602}}},
        {1, 8101, {{QStringLiteral("scalebar"), -1, 8101}}},
        {1, 411, {{C, 1, 411}, {A, 1, 411}}},
    };
    for (const Case& c : cases) {
        // A new painter per row, so that no mode or cancel carries over from the row before.
        RecordingPaint paint;
        Bind(paint);
        paint.SetDrawOption(c.drawOption);
        EXPECT_EQ(Run(paint, c.code), c.expected) << "option " << c.drawOption << " code " << c.code;
    }
}

// Follows one painter through changing settings, so each expectation depends on the steps before
// it.
TEST_F(PaintPassTest, ScaleControlAndPrintExclusion)
{
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    DispModeParams& p = *project_.GetDispMode()->GetParams();
    p.Background.ScaleCtrl = 1;
    p.Foreground.ScaleCtrl = 1;
    ScaleDispControl upTo10000;
    // The painted scale lies outside this range. A gets no range and stays visible throughout the
    // first part.
    upTo10000.Ctrl = 1;
    upTo10000.MinDenomi = 10000;
    c_->SetScaleCtrl(upTo10000);
    b_->SetScaleCtrl(upTo10000);
    RecordingPaint paint;
    Bind(paint);
    EXPECT_EQ(Run(paint, 101), (Calls{{A, 1, 101}}));
    // The current layer leaves only under a strict control.
    EXPECT_EQ(Run(paint, 1101), (Calls{{B, 0, 101}}));
    // Sets both low bits, which is what the current layer needs before its range counts.
    upTo10000.Ctrl = 3;
    b_->SetScaleCtrl(upTo10000);
    EXPECT_TRUE(Run(paint, 1101).empty());

    // Printing leaves out a layer keyed NoPrint; the screen draws it.
    p.Background.ScaleCtrl = 0;
    a_->GetKeyPairs().push_back({QStringLiteral("NoPrint"), QStringLiteral("1")});
    EXPECT_EQ(Run(paint, 101), (Calls{{C, 1, 101}, {A, 1, 101}}));
    // The key was already there in the run before; the print mode alone now removes A.
    paint.SetPrintMode(1);
    EXPECT_EQ(Run(paint, 101), (Calls{{C, 1, 101}}));
}

// Two codes survive for each of the three layers, grouped by layer instead of by code.
TEST_F(PaintPassTest, LayerMajorDrawsEveryLayerCodePerLayerAtCode9001)
{
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    RecordingPaint paint;
    Bind(paint);
    std::vector<_QemPaintDrawOrder> order(4);
    order[0].ID = 101;
    order[1].ID = 1101;  // the layer-major walk matches codes below 1000 only
    order[2].ID = 421;
    order[3].ID = 321;
    order[3].Skip = 1;
    paint.GetDrawOrder() = order;
    std::vector<PaintLayerEntry> list;
    QemPaint::BuildLayerList(&project_, list, nullptr);
    std::vector<PaintLayerState> layers(list.size() + 1), entries;
    paint.SetCurrentCode(101);
    paint.DrawPassLayerMajor(list, layers, entries);
    // Layers wait for 9001, so the pass with code 101 must leave no call.
    EXPECT_TRUE(paint.calls.empty());
    paint.SetCurrentCode(9001);
    paint.DrawPassLayerMajor(list, layers, entries);
    // 1101 falls to the limit of 1000 and 321 to its Skip flag. B comes last, with background 0.
    EXPECT_EQ(paint.calls,
              (Calls{{C, 1, 101}, {C, 1, 421}, {A, 1, 101}, {A, 1, 421}, {B, 0, 101}, {B, 0, 421}}));
}

TEST_F(PaintPassTest, DrawFillsTheBackgroundDrawsCreditsAndChangesNothingStored)
{
    SetBlueBackground();
    project_.GetKeyPairs().push_back({QStringLiteral("Credit"), QStringLiteral("(c) Kiv")});
    // Setting up the project counts as a change, so the flag is cleared and the serial read only
    // after it.
    project_.ClearModified();
    const uint32_t serial = project_.GetChangeSerial();

    // The second round uses a new painter on the same project; it would differ if the first had
    // left something behind.
    for (int round = 0; round < 2; ++round) {
        RecordingPaint paint;
        Bind(paint);
        EXPECT_EQ(paint.Draw(), 1);
        // The current layer's arcs come after every other layer's.
        std::vector<QString> arcLayers;
        // Codes 101 and 1101 are both recorded as 101, so this list holds the current layer too.
        for (const auto& call : paint.calls)
            if (call.code == 101) arcLayers.push_back(call.what);
        EXPECT_EQ(arcLayers,
                  (std::vector<QString>{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    }
    EXPECT_EQ(image_.pixel(5, 5), qRgb(0, 0, 255));
    // Credit text, navy on light yellow, at the bottom right.
    int yellow = 0;
    // Counts pixels in the corner instead of naming some, because the exact spread of the text
    // depends on the font.
    for (int y = 80; y < 100; ++y)
        for (int x = 120; x < 200; ++x) yellow += image_.pixel(x, y) == qRgb(255, 255, 128);
    EXPECT_GT(yellow, 20);
    // The bottom left stays plain background, so the credit box does not run across the whole
    // width.
    EXPECT_EQ(image_.pixel(5, 95), qRgb(0, 0, 255));
    EXPECT_FALSE(project_.IsModified());
    EXPECT_EQ(project_.GetChangeSerial(), serial);
}

// A strip painted into a buffer of which only the strip is kept: its
// background fills every pixel the clip lets through, as over the whole
// device, and nothing beyond a pixel around it.
TEST_F(PaintPassTest, ABackgroundKeptInTheClipFillsTheClipAsAWholeFillDoes)
{
    SetBlueBackground();
    const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    // One clip overhangs the left, top and bottom edges, one has fractional edges within the
    // image, and one runs past the bottom right.
    const FRect clips[] = {{-16, -16, 22, 116}, {150.5, 40.25, 180.75, 60.5}, {190, 90, 230, 130}};
    for (const FRect& clip : clips) {
        SCOPED_TRACE(testing::Message() << clip.x0 << ", " << clip.y0 << " - " << clip.x1 << ", " << clip.y1);
        image_.fill(Qt::white);
        dc_->SelectClipRgn(nullptr);  // a fresh buffer's context, as a strip's
        RecordingPaint paint;
        ZuRotRect view;
        view.Set(0, 0, 200, 100);
        const FRect device(0, 0, 200, 100);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &clip, 0, 96, 25000);
        paint.SetBackgroundInClip(1);
        EXPECT_EQ(paint.Draw(), 1);
        // QRect takes its second point as inclusive, hence the - 1. For the second clip this gives
        // x from 150 to 180 and y from 40 to 60.
        const QRect inside(QPoint(int(std::floor(clip.x0)), int(std::floor(clip.y0))),
                           QPoint(int(std::ceil(clip.x1)) - 1, int(std::ceil(clip.y1)) - 1));
        // Pixels between the two rectangles may have either colour. For the second clip the outer
        // one spans x from 149 to 182 and y from 39 to 62.
        const QRect reach = inside.adjusted(-1, -1, 2, 2);
        int wrongIn = 0, wrongOut = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const QRgb got = image_.pixel(x, y);
                if (inside.contains(x, y)) wrongIn += got != blue;
                if (!reach.contains(x, y)) wrongOut += got != white;
            }
        EXPECT_EQ(wrongIn, 0);
        EXPECT_EQ(wrongOut, 0);
    }
}

TEST_F(PaintPassTest, CancelInsideAnElementStopsBeforeTheNextLayerAndKeepsTheCredits)
{
    project_.GetKeyPairs().push_back({QStringLiteral("Credit"), QStringLiteral("(c) Kiv")});
    RecordingPaint paint;
    Bind(paint);
    paint.cancelAfter = 1;
    // Draw reports the cancel with 0, and yet the credit text counted below must be there.
    EXPECT_EQ(paint.Draw(), 0);
    // One element means that neither a further layer nor a further code was drawn after the
    // cancel.
    EXPECT_EQ(paint.elements, 1);
    int yellow = 0;
    for (int y = 80; y < 100; ++y)
        for (int x = 120; x < 200; ++x) yellow += image_.pixel(x, y) == qRgb(255, 255, 128);
    EXPECT_GT(yellow, 20);
}

// Three cases that must give 0: a painter never bound, an empty view, and a project to which no
// layer was added. One painter serves all of them, bound anew each time.
TEST_F(PaintPassTest, NothingToDraw)
{
    RecordingPaint paint;
    EXPECT_EQ(paint.Draw(), 0);  // not bound: no display mode
    ZuRotRect empty;
    const FRect device(0, 0, 200, 100);
    paint.BeginPaint(nullptr, dc_.get(), &project_, &empty, &device, &device, 0, 96, 25000);
    EXPECT_EQ(paint.Draw(), 0);
    QemMgr bare(1);
    ZuRotRect view;
    view.Set(0, 0, 200, 100);
    paint.BeginPaint(nullptr, dc_.get(), &bare, &view, &device, &device, 0, 96, 25000);
    EXPECT_EQ(paint.Draw(), 0);
    // Still white, so none of the three filled the background.
    EXPECT_EQ(image_.pixel(100, 50), qRgb(255, 255, 255));
}

TEST_F(PaintPassTest, AllEntriesSkippedDrawsOnlyTheCredits)
{
    project_.GetKeyPairs().push_back({QStringLiteral("Credit"), QStringLiteral("x")});
    RecordingPaint paint;
    Bind(paint);
    // Changes the painter's own draw order after Bind. With no step left to run, Draw still counts
    // as a success.
    for (auto& e : paint.GetDrawOrder()) e.Skip = 1;
    EXPECT_EQ(paint.Draw(), 1);
    EXPECT_TRUE(paint.calls.empty());
}

}  // namespace
