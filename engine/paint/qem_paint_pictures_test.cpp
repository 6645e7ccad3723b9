#include <algorithm>
#include <cstring>
#include <memory>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/paint/qem_paint.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/gfx/zu_gdi.h"
#include "common/sym/line_symbol.h"
#include "common/sym/symbol_records.h"
#include "engine/paint/line_symbol_legend_samples.h"
#include "engine/paint/qem_paint_legends_samples.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_picture.h"
#include "platform/gfx/testing/emf_writer.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "engine/style/palette_window.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "engine/paint/paint_settings.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"

namespace {

class PicturePaint : public QemPaint {
public:
    using QemPaint::RunGlobalCode;
};

class NightPicturePaint : public PicturePaint {
public:
    int IsNightLook() const override { return 1; }
};

// Map (x, y) lands on device (x + 100, 50 - y); one map unit to the pixel.
class PicturePaintTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        AddCurrentLayer(QStringLiteral("chart"));
    }
    // A frame from map (x0, y0) to (x1, y1), made at 1:25,000.
    static void Place(QemPicture& p, double x0, double y0, double x1, double y1)
    {
        paint_testing::PlacePicture(p, x0, y0, x1, y1);
    }
    // An image picture of one colour.
    QemPicture* Solid(COLORREF colour, double x0, double y0, double x1, double y1, int order = 0,
                      int level = 0)
    {
        auto image = std::make_unique<QemImage>();
        image->Create(8, 8, 24, 0, nullptr, 1 | 0);
        BITMAPINFOHEADER* dib = image->GetDib();
        uint8_t* bits = ZuDib::Bits(dib);
        for (int i = 0; i < 8 * ZuDib::RowBytes(dib); i += 3)
            if (i % ZuDib::RowBytes(dib) < 24) {
                bits[i] = GetBValue(colour), bits[i + 1] = GetGValue(colour), bits[i + 2] = GetRValue(colour);
            }
        auto* p = new QemPicture;
        p->SetImage(image.release(), QemPicture::kContent);
        Place(*p, x0, y0, x1, y1);
        p->SetDrawOrder(order);
        p->SetLevel(level);
        project_.AddPicture(p);
        return p;
    }
    // A project with a visible layer "chart" made current.
    static QemLayer* AddChart(QemMgr& project)
    {
        QemLayer* layer = paint_testing::AddLayer(project, QStringLiteral("chart"), true);
        project.SetCurLayer(layer->GetId(), 0);
        return layer;
    }
    // A legend picture of the project (of LegendParams() unless given),
    // framed on device 10..190 by 8..92.
    static QemPicture* AddLegend(QemMgr& project, std::unique_ptr<RenderParams> params = nullptr);
    // The level-0 pictures of `project` painted over the whole image, the
    // view centred on `centre`.
    void PaintPictures(QemMgr& project, double scale = 25000, ZuGdi* gdi = nullptr, double turn = 0,
                       const _FPOINT& centre = _FPOINT(0, 0))
    {
        PicturePaint paint;
        PaintPicturesWith(paint, project, scale, gdi, turn, centre);
    }
    void PaintPicturesWith(PicturePaint& paint, QemMgr& project, double scale = 25000, ZuGdi* gdi = nullptr,
                           double turn = 0, const _FPOINT& centre = _FPOINT(0, 0))
    {
        ZuRotRect view;
        view.Set(centre.x, centre.y, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(gdi, dc_.get(), &project, &view, &device, &device, turn, 96, scale);
        paint.SetupCurLayerTransform();
        paint.RunGlobalCode(901, false);
    }
    void Pass(int code)
    {
        PicturePaint paint;
        BindCentred(paint);
        paint.RunGlobalCode(code, false);
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
};

}  // namespace

TEST_F(PicturePaintTest, DrawOrderLevelsStatusAndTheSwitch)
{
    // Device x 20..60 and 40..80 overlap at 40..60; rows 20..40.
    QemPicture* red = Solid(RGB(255, 0, 0), -80, 10, -40, 30, 1);
    QemPicture* blue = Solid(RGB(0, 0, 255), -60, 10, -20, 30, 0);
    Solid(RGB(0, 255, 0), 20, 10, 60, 30, 0, 2);  // level 2: another pass
    Pass(901);
    EXPECT_EQ(At(30, 30), qRgb(255, 0, 0));
    EXPECT_EQ(At(70, 30), qRgb(0, 0, 255));
    EXPECT_EQ(At(50, 30), qRgb(255, 0, 0));  // the larger order on top
    EXPECT_EQ(At(140, 30), qRgb(255, 255, 255));
    Pass(903);
    EXPECT_EQ(At(140, 30), qRgb(0, 255, 0));

    // Equal orders: the last picture of the project comes first (below).
    image_.fill(Qt::white);
    red->SetDrawOrder(0);
    Pass(901);
    EXPECT_EQ(At(50, 30), qRgb(255, 0, 0));

    image_.fill(Qt::white);
    blue->Status = 0;
    red->ScaleDisp = ScaleDispControl{1, 100, 10000};  // not shown at 1:25,000
    Pass(901);
    EXPECT_EQ(At(30, 30), qRgb(255, 255, 255));
    EXPECT_EQ(At(70, 30), qRgb(255, 255, 255));

    image_.fill(Qt::white);
    red->ScaleDisp = ScaleDispControl{};
    project_.GetDispMode()->GetParams()->BkPicture = 0;
    Pass(901);
    EXPECT_EQ(At(30, 30), qRgb(255, 255, 255));
}

TEST_F(PicturePaintTest, ALevelIsDrawnOnceAPaintWhenPrintingAsksForItAgain)
{
    Solid(RGB(255, 0, 0), -80, 10, -40, 30, 0, 3);
    PicturePaint paint;
    BindCentred(paint);
    paint.RunGlobalCode(904, false);
    EXPECT_EQ(At(30, 30), qRgb(255, 0, 0));
    // The print's own call after the chart's paint draws nothing again.
    image_.fill(Qt::white);
    paint.DrawPicturePass(3);
    EXPECT_EQ(At(30, 30), qRgb(255, 255, 255));
    // A paint whose passes had none draws the level.
    PicturePaint other;
    BindCentred(other);
    other.DrawPicturePass(3);
    EXPECT_EQ(At(30, 30), qRgb(255, 0, 0));
}

// Three records, a header row, grid lines and a frame in a 120 x 60 box:
// rows of 15 pixels, columns at a quarter and three quarters.
TEST_F(PicturePaintTest, TablePictureCellsAndGrid)
{
    auto db = std::make_unique<QemDb>();
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    QemDbFieldDescriptor fa, fb, fc;
    fa.name = &a, fa.Type = 1, fa.FieldSize = 10;
    fb.name = &b, fb.Type = 1, fb.FieldSize = 30;
    fc.name = &c, fc.Type = 1, fc.FieldSize = 50;
    fc.hide[0] = 1;
    ASSERT_GE(db->AddFieldFromDef(fa), 0);
    ASSERT_GE(db->AddFieldFromDef(fb), 0);
    ASSERT_GE(db->AddFieldFromDef(fc), 0);
    db->SetRecordCount(3);
    auto* p = new QemPicture;
    p->SetDb(db.release(), QemPicture::kContent);
    Place(*p, -60, -30, 60, 30);
    p->FieldName = 1;
    p->Line = 1;
    p->LineColor = RGB(0, 0, 255);
    p->LineWidth = 0.26f;
    p->Frame = 1;
    p->FrameColor = RGB(255, 0, 0);
    p->FrameWidth = 0.26f;
    project_.AddPicture(p);
    Pass(901);
    // Horizontal lines at 20 + 15 i, the column line at 40 + 30 = 70.
    for (int y : {35, 50, 65}) EXPECT_EQ(At(100, y), qRgb(0, 0, 255)) << y;
    EXPECT_EQ(At(70, 42), qRgb(0, 0, 255));
    EXPECT_EQ(At(130, 42), qRgb(255, 255, 255));  // the hidden field has no line
    EXPECT_EQ(At(100, 20), qRgb(255, 0, 0));
    EXPECT_EQ(At(40, 42), qRgb(255, 0, 0));
    // The header row holds the field names.
    int ink = 0;
    for (int y = 22; y < 34; ++y)
        for (int x = 72; x < 158; ++x) ink += qGray(At(x, y)) < 128;
    EXPECT_GT(ink, 3);
}

namespace {

// A project of one current layer whose red picture covers map x -60..0,
// y -30..30 (the left half of a 120 x 60 view on (0, 0)).
std::unique_ptr<QemMgr> RedHalfProject()
{
    auto project = std::make_unique<QemMgr>(1);
    QemLayer* layer = paint_testing::AddLayer(*project, QStringLiteral("inner"), true);
    project->SetCurLayer(layer->GetId(), 0);
    return project;
}

}  // namespace

class InsetPaintTest : public PicturePaintTest {
protected:
    // An inset on device x 40..160, y 20..80 showing `inner` (120 x 60
    // map units on (0, 0)).
    QemPicture* Inset(QemMgr& into, std::unique_ptr<QemMgr> inner, int clear)
    {
        auto* p = new QemPicture;
        p->SetBkProject(inner.release(), QemPicture::kAttach);
        p->Type = QemPicture::kProject;
        Place(*p, -60, -30, 60, 30);
        p->ViewRect.Set(0, 0, 120, 60);
        p->SetClearBackground(clear);
        into.AddPicture(p);
        return p;
    }
    static void AddRed(QemMgr& project)
    {
        auto image = std::make_unique<QemImage>();
        image->Create(4, 4, 24, 0, nullptr, 1 | 0);
        std::memset(ZuDib::Bits(image->GetDib()), 0, size_t(4 * ZuDib::RowBytes(image->GetDib())));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ZuDib::Bits(image->GetDib())[y * ZuDib::RowBytes(image->GetDib()) + 3 * x + 2] = 255;
        auto* p = new QemPicture;
        p->SetImage(image.release(), QemPicture::kContent);
        Place(*p, -60, -30, 0, 30);
        project.AddPicture(p);
    }
};

TEST_F(InsetPaintTest, KeyColourShowsTheMapThroughUnlessTheBackgroundIsCleared)
{
    for (int clear : {0, 1}) {
        auto outer = RedHalfProject();
        auto inner = RedHalfProject();
        AddRed(*inner);
        Inset(*outer, std::move(inner), clear);
        image_.fill(qRgb(255, 255, 0));
        PaintPictures(*outer);
        EXPECT_EQ(At(60, 50), qRgb(255, 0, 0)) << clear;
        EXPECT_EQ(At(140, 50), clear ? qRgb(255, 255, 255) : qRgb(255, 255, 0)) << clear;
        EXPECT_EQ(At(20, 50), qRgb(255, 255, 0)) << clear;  // outside the inset
    }
}

// Each inset shows a project whose own inset shows the next: the red of
// the last one appears through five insets, not through six.
TEST_F(InsetPaintTest, NestingStopsAfterFiveLevels)
{
    for (int depth : {5, 6}) {
        std::unique_ptr<QemMgr> chain = RedHalfProject();
        AddRed(*chain);
        for (int i = 1; i < depth; ++i) {
            auto outer = RedHalfProject();
            Inset(*outer, std::move(chain), 0);
            chain = std::move(outer);
        }
        auto top = RedHalfProject();
        Inset(*top, std::move(chain), 0);
        image_.fill(qRgb(255, 255, 0));
        PaintPictures(*top);
        EXPECT_EQ(At(60, 50), depth == 5 ? qRgb(255, 0, 0) : qRgb(255, 255, 0)) << depth;
    }
}

// The inset against the same project painted directly into an image of
// the inset's size.
TEST_F(InsetPaintTest, InsetMatchesTheProjectPaintedOnItsOwn)
{
    auto direct = RedHalfProject();
    AddRed(*direct);
    QImage alone(120, 60, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        std::unique_ptr<CDC> dc = CDC::FromImage(&alone);
        PicturePaint paint;
        ZuRotRect view;
        view.Set(0, 0, 120, 60);
        const FRect device(0, 0, 119, 59);
        paint.BeginPaint(nullptr, dc.get(), direct.get(), &view, &device, &device, 0, 96, 25000);
        paint.Draw();
    }
    auto outer = RedHalfProject();
    auto inner = RedHalfProject();
    AddRed(*inner);
    Inset(*outer, std::move(inner), 1);
    image_.fill(Qt::white);
    PaintPictures(*outer);
    int differ = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb a = alone.pixel(x, y), b = image_.pixel(40 + x, 20 + y);
            differ += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b)) >
                      76;
        }
    // The edge columns may fall a pixel apart.
    EXPECT_LE(differ, 2 * 60);
}

namespace {

// Drawing parameters with a pen of range 12 and a default-range brush, a
// title and the three cells per entry; the font pinned to IPA Gothic.
// lineSymbols: the pen drawn by line symbol 7, the brush filled by the
// line-symbol pattern 4.
std::unique_ptr<RenderParams> LegendParams(bool lineSymbols = false, int32_t lineRef = 7,
                                           int32_t brushRef = 4)
{
    auto params = std::make_unique<RenderParams>();
    params->SetTitle(QString::fromUtf8("凡例"));
    PaletteWindow w = PaletteWindow::Defaults();
    w.Caption = w.Range = w.Title = w.Frame = w.PolFrame = w.StretchText = 1;
    w.LayoutMode = 1;
    w.Dan = 1;
    w.Font.lfHeight = -12;
    const QString face = QStringLiteral("IPAGothic");
    std::fill(std::begin(w.Font.lfFaceName), std::end(w.Font.lfFaceName), 0);
    for (qsizetype i = 0; i < face.size(); ++i) w.Font.lfFaceName[i] = face[i].unicode();
    w.FontColor = 0;
    params->SetPaletteWindow(w);
    ArcPen pen = StyleFixtures::Pen(12, 12, 0, "岸線");
    pen.Color = RGB(255, 0, 0);
    pen.Width = 0.5f;
    if (lineSymbols) pen.Line2D = lineRef;
    params->AddArcPens(&pen, 1, false);
    PolBrush brush = StyleFixtures::Brush(INT32_MIN, INT32_MAX, "海");
    brush.Color = RGB(0, 0, 255);
    if (lineSymbols) brush.ExBrush = brushRef;
    params->AddPolBrushes(&brush, 1, false);
    params->ResetPaletteList();
    params->SetModified(false);
    return params;
}

QemPicture* PicturePaintTest::AddLegend(QemMgr& project, std::unique_ptr<RenderParams> params)
{
    auto* p = new QemPicture;
    p->SetPalette((params ? std::move(params) : LegendParams()).release(), QemPicture::kContent);
    Place(*p, -90, -42, 90, 42);
    project.AddPicture(p);
    return p;
}

}  // namespace

// Layout units: columns 72, 144, 144 (6 and 12 font heights), rows 24 and
// 36 under a title of 24; placed in 180 x 84 pixels from (10, 8), so half
// a pixel per unit across and one down.
TEST_F(PicturePaintTest, LegendCellsGridAndTheDocumentLeftAsItWas)
{
    const struct {
        std::vector<int32_t> stored;
        int captionLeft;  // device x of the second column line
    } cases[] = {{{}, 46}, {{100, 100, 100}, 70}, {{100, 100}, 46}};
    for (const auto& c : cases) {
        auto params = LegendParams();
        params->SetColumnWidths(c.stored);
        RenderParams* held = params.get();
        QemMgr project(1);
        AddChart(project);
        AddLegend(project, std::move(params));
        PaletteWindow before;
        held->GetPaletteWindow(before);
        image_.fill(qRgb(255, 255, 0));
        PaintPictures(project);
        const int lineX = c.captionLeft;
        EXPECT_EQ(At(5, 50), qRgb(255, 255, 0));     // outside
        EXPECT_EQ(At(12, 10), qRgb(255, 255, 255));  // the white ground
        EXPECT_EQ(At(100, 32), qRgb(0, 0, 0));       // the line under the title
        EXPECT_EQ(At(lineX, 70), qRgb(0, 0, 0)) << lineX;
        EXPECT_EQ(At(lineX, 20), qRgb(255, 255, 255)) << lineX;  // not through the title
        EXPECT_EQ(At(std::min(28, lineX - 10), 44), qRgb(255, 0, 0));
        EXPECT_EQ(At(std::min(28, lineX - 10), 74), qRgb(0, 0, 255));
        int dark = 0;
        for (int y = 34; y < 55; ++y)
            for (int x = lineX + 2; x < lineX + 40; ++x) dark += qGray(At(x, y)) < 128;
        EXPECT_GT(dark, 10) << "caption";
        // Painting left the drawing parameters as they were.
        std::vector<int32_t> after;
        held->GetColumnWidths(after);
        EXPECT_EQ(after, c.stored);
        PaletteWindow now;
        held->GetPaletteWindow(now);
        EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
        EXPECT_FALSE(held->IsModified());
    }
}

// A vector symbol whose anchor is its foot (a light's flare) is fitted
// into its row and centred on the cell, not hung from the cell's middle.
TEST_F(PicturePaintTest, LegendSymbolSamplesStayInTheirRow)
{
    auto params = std::make_unique<RenderParams>();
    PaletteWindow w = PaletteWindow::Defaults();
    w.Caption = 1, w.Range = 0, w.Title = 0, w.Frame = 0;
    w.LayoutMode = 1, w.Dan = 1;
    params->SetPaletteWindow(w);
    PntPat flare = StyleFixtures::SymbolPattern({{2, RGB(255, 0, 0), {{-1, 0}, {1, 0}, {1, 10}, {-1, 10}}}});
    flare.Range0 = flare.Range1 = 1;
    params->AddPntPats(&flare, 1, false);
    params->ResetPaletteList();
    QemMgr project(1);
    AddChart(project);
    AddLegend(project, std::move(params));
    image_.fill(qRgb(255, 255, 0));
    PaintPictures(project);
    int top = height_, bottom = -1, n = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (At(x, y) == qRgb(255, 0, 0)) top = std::min(top, y), bottom = std::max(bottom, y), ++n;
    ASSERT_GT(n, 20);
    EXPECT_GE(top, 8);
    EXPECT_LE(bottom, 92);
    EXPECT_NEAR((top + bottom) / 2.0, 50, 3);
    EXPECT_GT(bottom - top, 40);  // fitted, not shrunk to a dot

    // By night the symbol takes the night look, as the rest of the legend
    // does: not a pixel of its day red, as many of the red's night turn.
    image_.fill(qRgb(255, 255, 0));
    NightPicturePaint night;
    PaintPicturesWith(night, project);
    const QRgb dim = paint_testing::Rgb(QemPaint::NightLookColour(RGB(255, 0, 0)));
    int red = 0, turned = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) red += At(x, y) == qRgb(255, 0, 0), turned += At(x, y) == dim;
    EXPECT_EQ(red, 0);
    EXPECT_GE(turned, n * 9 / 10);
}

// A line-symbol engine as the legend sees it: it records what it is asked
// for and paints each sample's box green.
class RecordingSamples : public LegendSymbolSamples {
public:
    struct Call {
        char kind;
        int32_t symbol, colour;
        RECT box;
        POINT from, to;
    };
    std::vector<Call> calls;
    bool DrawLineSample(CDC* dc, const RECT& box, int32_t symbol, const POINT& from, const POINT& to,
                        int32_t colour) override
    {
        calls.push_back({'l', symbol, colour, box, from, to});
        return Paint(dc, box);
    }
    bool DrawPatternSample(CDC* dc, const RECT& box, int32_t pattern, int32_t colour) override
    {
        calls.push_back({'p', pattern, colour, box, {}, {}});
        return Paint(dc, box);
    }
    bool DrawPointSample(CDC* dc, const RECT& box, int32_t symbol, int32_t colour) override
    {
        calls.push_back({'o', symbol, colour, box, {}, {}});
        return Paint(dc, box);
    }

private:
    static bool Paint(CDC* dc, const RECT& box)
    {
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        dc->FillRect(box, green);
        DeleteObject(green);
        return true;
    }
};

// Line-symbol samples come from the installed engine; without one the pen
// is drawn as its plain line and the fill as its plain colour.
TEST_F(PicturePaintTest, LegendLineSymbolSamplesFromTheEngineOrPlain)
{
    RecordingSamples engine;
    for (LegendSymbolSamples* installed :
         {static_cast<LegendSymbolSamples*>(nullptr), static_cast<LegendSymbolSamples*>(&engine)}) {
        SetLegendSymbolSamples(installed);
        QemMgr project(1);
        AddChart(project);
        auto* p = new QemPicture;
        p->SetPalette(LegendParams(true).release(), QemPicture::kContent);
        Place(*p, -90, -42, 90, 42);
        project.AddPicture(p);
        image_.fill(qRgb(255, 255, 0));
        PaintPictures(project);
        // The sample column is x 10 .. 46; the pen's row y 32 .. 56, the
        // brush's 56 .. 92.
        int red = 0, green = 0;
        for (int y = 33; y < 92; ++y)
            for (int x = 11; x < 46; ++x) {
                red += At(x, y) == qRgb(255, 0, 0);
                green += At(x, y) == qRgb(0, 255, 0);
            }
        if (!installed) {
            EXPECT_GT(red, 10);
            EXPECT_EQ(green, 0);
            EXPECT_EQ(At(28, 74), qRgb(0, 0, 255));
            continue;
        }
        EXPECT_EQ(red, 0);
        EXPECT_GT(green, 100);
        ASSERT_EQ(engine.calls.size(), 2u);
        const RecordingSamples::Call& line = engine.calls[0];
        EXPECT_EQ(line.kind, 'l');
        EXPECT_EQ(line.symbol, 7);
        EXPECT_EQ(line.colour, int32_t(RGB(255, 0, 0)));
        EXPECT_EQ(line.from.y, line.to.y);
        EXPECT_GT(line.from.y, 33);
        EXPECT_LT(line.from.y, 56);
        EXPECT_LT(line.from.x, line.to.x);
        EXPECT_GE(line.from.x, line.box.left - 5);
        EXPECT_LE(line.to.x, line.box.right + 5);
        const RecordingSamples::Call& fill = engine.calls[1];
        EXPECT_EQ(fill.kind, 'p');
        EXPECT_EQ(fill.symbol, 4);
        EXPECT_EQ(fill.colour, -1);  // an opaque fill keeps the pattern's own colour
        EXPECT_GT(fill.box.top, line.box.bottom - 5);
    }
    SetLegendSymbolSamples(nullptr);
}

// The samples a legend asks for, drawn by another and kept.
class ForwardingSamples : public LegendSymbolSamples {
public:
    explicit ForwardingSamples(LegendSymbolSamples& to) : to_(to) {}
    struct Call {
        char kind;
        int32_t symbol, colour;
        RECT box;
        POINT from, to;
        bool drawn;
    };
    std::vector<Call> calls;
    bool DrawLineSample(CDC* dc, const RECT& box, int32_t symbol, const POINT& from, const POINT& to,
                        int32_t colour) override
    {
        calls.push_back(
            {'l', symbol, colour, box, from, to, to_.DrawLineSample(dc, box, symbol, from, to, colour)});
        return calls.back().drawn;
    }
    bool DrawPatternSample(CDC* dc, const RECT& box, int32_t pattern, int32_t colour) override
    {
        calls.push_back({'p', pattern, colour, box, {}, {}, to_.DrawPatternSample(dc, box, pattern, colour)});
        return calls.back().drawn;
    }
    bool DrawPointSample(CDC* dc, const RECT& box, int32_t symbol, int32_t colour) override
    {
        calls.push_back({'o', symbol, colour, box, {}, {}, to_.DrawPointSample(dc, box, symbol, colour)});
        return calls.back().drawn;
    }

private:
    LegendSymbolSamples& to_;
};

// The legend's line-symbol cells drawn by a line-symbol object that holds
// a list: the pen's dashes and the fill's discs, pixel for pixel as each
// sample drawn alone; symbols it does not hold fall back to the plain pen
// and fill.
TEST_F(PicturePaintTest, LegendLineSymbolCellsFromALoadedList)
{
    ZuProfile::SetFileName(QStringLiteral("@None"));
    CLineSymbol symbol;
    ASSERT_NE(symbol.LoadXmlFile(QStringLiteral(KIV_TESTDATA "/legend_symbols.xml"), 0, nullptr, nullptr), 0);
    LineSymbolLegendSamples samples(&symbol);
    const int32_t dashes = MakeSymbolRef(kSymbolTypeLine, 2, 5), discs = MakeSymbolRef(kSymbolTypeArea, 2, 6);
    for (bool held : {true, false}) {
        SCOPED_TRACE(held);
        ForwardingSamples seen(samples);
        SetLegendSymbolSamples(&seen);
        QemMgr project(1);
        AddChart(project);
        auto* p = new QemPicture;
        p->SetPalette(LegendParams(true, held ? dashes : dashes + 1, held ? discs : discs + 1).release(),
                      QemPicture::kContent);
        Place(*p, -90, -42, 90, 42);
        project.AddPicture(p);
        image_.fill(qRgb(255, 255, 0));
        PaintPictures(project);
        SetLegendSymbolSamples(nullptr);
        ASSERT_EQ(seen.calls.size(), 2u);
        const ForwardingSamples::Call& line = seen.calls[0];
        const ForwardingSamples::Call& fill = seen.calls[1];
        EXPECT_EQ(line.drawn, held);
        EXPECT_EQ(fill.drawn, held);
        // Along the pen's middle: red dashes with gaps, or the plain pen's
        // unbroken red line.
        int red = 0, gaps = 0;
        for (int x = line.from.x + 2; x < line.to.x - 2; ++x) {
            const bool r = At(x, line.from.y) == qRgb(255, 0, 0);
            red += r;
            gaps += !r && At(x - 1, line.from.y) == qRgb(255, 0, 0);
        }
        EXPECT_GT(red, 8);
        EXPECT_EQ(gaps > 0, held) << gaps;
        int green = 0, blue = 0;
        for (int y = fill.box.top; y < fill.box.bottom; ++y)
            for (int x = fill.box.left; x < fill.box.right; ++x)
                green += At(x, y) == qRgb(0, 160, 0), blue += At(x, y) == qRgb(0, 0, 255);
        EXPECT_EQ(green > 20, held) << green;
        EXPECT_EQ(blue > 20, !held) << blue;
        if (!held) continue;

        // Each sample again, alone on the legend's white.
        QImage alone(width_, height_, QImage::Format_RGB32);
        alone.fill(Qt::white);
        std::unique_ptr<CDC> dc = CDC::FromImage(&alone);
        ASSERT_TRUE(samples.DrawLineSample(dc.get(), line.box, line.symbol, line.from, line.to, line.colour));
        ASSERT_TRUE(samples.DrawPatternSample(dc.get(), fill.box, fill.symbol, fill.colour));
        for (const ForwardingSamples::Call* c : {&line, &fill}) {
            int differ = 0, inked = 0;
            for (int y = c->box.top; y < c->box.bottom; ++y)
                for (int x = c->box.left; x < c->box.right; ++x) {
                    differ += (alone.pixel(x, y) | 0xFF000000) != At(x, y);
                    inked += alone.pixel(x, y) != qRgb(255, 255, 255);
                }
            EXPECT_EQ(differ, 0) << c->kind;
            EXPECT_GT(inked, 8) << c->kind;
        }
    }
}

// A compass of 60 x 60 pixels on (100, 50); at this scale a map unit is a
// metre on the ground and a pixel on the device.
TEST_F(PicturePaintTest, CompassTurnsACopyOfItsRoseAndDrawsOnlyVectorRoses)
{
    const double scale = 1000 * 96 / 25.4;
    const struct {
        bool vector;
        double angle;
        QPoint red, clear;
    } cases[] = {
        {true, 0, {100, 30}, {80, 50}},
        {true, M_PI / 2, {80, 50}, {100, 30}},  // counter-clockwise on the screen
        {false, 0, {0, 0}, {100, 50}},
    };
    for (const auto& c : cases) {
        QemMgr project(1);
        AddChart(project);
        auto* palette = new RenderParams;
        PntPat rose =
            c.vector ? StyleFixtures::SymbolPattern({{2, RGB(255, 0, 0), {{4, 0}, {6, 0}, {6, 10}, {4, 10}}}})
                     : StyleFixtures::Pattern(0, 0);
        if (!c.vector) {
            rose.PatternData.Set(StyleFixtures::Dib());
            rose.PatternSize = int32_t(rose.PatternData.Bytes().size());
        }
        rose.Range0 = rose.Range1 = 321;
        palette->AddPntPats(&rose, 1, false);
        const QByteArray stored = palette->GetPntPat(321, true)->PatternData.Bytes();
        project.SetSystemPaletteObject(palette);
        auto* p = new QemPicture;
        p->Type = QemPicture::kCompass;
        Place(*p, -30, -30, 30, 30);
        p->ImageParam = c.angle;
        p->SetClearBackground(1);
        project.AddPicture(p);
        image_.fill(Qt::white);
        PaintPictures(project, scale);
        if (c.vector) {
            EXPECT_EQ(At(c.red.x(), c.red.y()), qRgb(255, 0, 0)) << c.angle;
        } else {
            int drawn = 0;
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x) drawn += At(x, y) != qRgb(255, 255, 255);
            EXPECT_EQ(drawn, 0) << "a bitmap rose draws nothing, not even its ground";
        }
        EXPECT_NE(At(c.clear.x(), c.clear.y()), qRgb(255, 0, 0)) << c.angle;
        EXPECT_EQ(project.GetSystemPalette()->GetPntPat(321, true)->PatternData.Bytes(), stored);
    }
}

// With CompassGamma on, a rose on a UTM chart turns by the grid's
// convergence at its centre (east of the zone's meridian north lies to
// the left of grid north); with it off, or on a frame without convergence,
// it keeps to the grid.
TEST_F(PicturePaintTest, CompassGammaTurnsTheRoseByTheConvergence)
{
    const double scale = 1000 * 96 / 25.4;
    const _FPOINT at(1100000, 4400000);  // zone 54, some 7 degrees east of 141 E
    // The axis of the red bar, degrees counter-clockwise from the device's x.
    auto axis = [&]() {
        double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                if (At(x, y) != qRgb(255, 0, 0)) continue;
                const double u = x, v = -y;
                n += 1, sx += u, sy += v, sxx += u * u, syy += v * v, sxy += u * v;
            }
        if (n < 20) return std::nan("");
        const double cxx = sxx / n - sx / n * sx / n, cyy = syy / n - sy / n * sy / n;
        const double cxy = sxy / n - sx / n * sy / n;
        return 0.5 * std::atan2(2 * cxy, cxx - cyy) * 180 / M_PI;
    };
    double gamma = 0;
    for (const int utm : {1, 0}) {
        double turned[2] = {};
        for (const int on : {0, 1}) {
            ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("CompassGamma"),
                                   QString::number(on));
            PaintSettings::Forget();
            QemMgr project(1);
            QemLayer* layer = paint_testing::AddLayer(project, QStringLiteral("chart"), true);
            CoordInfoRecord frame;
            frame.Type = CoordInfo::kPlane;
            frame.UtmZone = utm ? 54 : 0;
            frame.RectQP[0] = {at.x - 1000, at.y - 1000};
            frame.RectQP[1] = {at.x - 1000, at.y + 1000};
            frame.RectQP[2] = {at.x + 1000, at.y + 1000};
            frame.RectQP[3] = {at.x + 1000, at.y - 1000};
            frame.RectScaleDenomi = 25000;
            layer->SetRecord(frame);
            layer->Recalc();
            project.SetCurLayer(layer->GetId(), 0);
            if (utm) gamma = layer->GetRectAuxAt(at) * 180 / M_PI;
            auto* palette = new RenderParams;
            PntPat rose =
                StyleFixtures::SymbolPattern({{2, RGB(255, 0, 0), {{4, 0}, {6, 0}, {6, 10}, {4, 10}}}});
            rose.Range0 = rose.Range1 = 321;
            palette->AddPntPats(&rose, 1, false);
            project.SetSystemPaletteObject(palette);
            auto* p = new QemPicture;
            p->Type = QemPicture::kCompass;
            CoordInfoRecord r = frame;
            r.RectQP[0] = {at.x - 40, at.y - 40};
            r.RectQP[1] = {at.x - 40, at.y + 40};
            r.RectQP[2] = {at.x + 40, at.y + 40};
            r.RectQP[3] = {at.x + 40, at.y - 40};
            p->SetCoordRecord(r);
            p->Recalc();
            project.AddPicture(p);
            image_.fill(Qt::white);
            PaintPictures(project, scale, nullptr, 0, _FPOINT(at.x, at.y));
            turned[on] = axis();
            ASSERT_FALSE(std::isnan(turned[on])) << "no rose drawn";
        }
        EXPECT_NEAR(turned[0], 90, 1) << utm;
        if (utm) {
            ASSERT_GT(std::abs(gamma), 3);
            // An axis has no head: the turn taken within a half turn.
            EXPECT_NEAR(std::remainder(turned[1] - turned[0], 180.0), gamma, 0.5);
        } else {
            EXPECT_NEAR(turned[1], turned[0], 0.01);
        }
    }
}

// Overprint of pictures: with the setting on, a picture is drawn past the
// drawing area by the printed frame's margin, clipped to its own box and
// the widened area; a picture whose key cancels it draws as without; the
// device's clip is as the pass found it afterwards.
TEST_F(PicturePaintTest, PicturesOverprintTheDrawingAreaByTheirMargin)
{
    const FRect area(50, 25, 150, 75);
    QemPicture* p = Solid(RGB(255, 0, 0), -100, -50, 100, 50);
    auto paint = [&](int setting, int pictureKey) {
        ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("BkPicOverPrintMode"),
                               QString::number(setting));
        PaintSettings::Forget();
        p->SetKeyPairInt(QStringLiteral("BkPicOverPrintMode"), pictureKey);
        image_.fill(Qt::white);
        PicturePaint painter;
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        painter.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &area, 0, 96, 25000);
        painter.SetupCurLayerTransform();
        QemPaint::OverdrawMargins margins;
        margins.mm[5] = 20 * 25.4 / 96;  // 20 pixels
        painter.SetOverdrawMargins(margins);
        painter.RunGlobalCode(901, false);
        EXPECT_EQ(painter.OverdrawActive(), 0);
        EXPECT_EQ(painter.GetDrawingArea().x0, area.x0);
        // Nothing of the pass's clip is left on the device.
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        const QImage drawn = image_.copy();
        dc_->FillRect(RECT{0, 0, 4, 4}, blue);
        DeleteObject(blue);
        EXPECT_EQ(At(1, 1), qRgb(0, 0, 255));
        return drawn;
    };
    const QImage plain = paint(0, 1);
    const QImage over = paint(1, 1);
    EXPECT_EQ(paint(1, 0), plain) << "the picture's own key cancels the margin";
    EXPECT_NE(over, plain);
    // Red reaches the widened area's edges and stops there.
    EXPECT_EQ(over.pixel(31, 50), qRgb(255, 0, 0));
    EXPECT_EQ(over.pixel(168, 50), qRgb(255, 0, 0));
    EXPECT_EQ(over.pixel(100, 6), qRgb(255, 0, 0));
    for (const QPoint& outside : {QPoint(27, 50), QPoint(173, 50), QPoint(100, 2), QPoint(100, 98)})
        EXPECT_EQ(over.pixel(outside), qRgb(255, 255, 255)) << outside.x() << "," << outside.y();
}

// What an overdraw changes while in force, by class, and what it puts back.
TEST_F(PicturePaintTest, OverdrawWidensByTheClassMarginAndPutsItBack)
{
    const struct {
        int classes, elementClass, redraw;
        bool widened;
    } cases[] = {
        {0, 1, 0, false},       // no class on
        {1 << 0, 1, 0, true},   // text
        {1 << 2, 3, 0, true},   // lines
        {1 << 2, 4, 0, false},  // polygons are not on
        {1 << 0, 1, 2, false},  // a partial redraw keeps to the area
    };
    for (const auto& c : cases) {
        PicturePaint paint;
        BindCentred(paint);
        paint.SetDrawOption(c.redraw);
        QemPaint::OverdrawMargins margins;
        margins.classes = c.classes;
        for (double& mm : margins.mm) mm = 10 * 25.4 / 96;  // 10 pixels
        paint.SetOverdrawMargins(margins);
        const FRect area = paint.GetDrawingArea(), device = paint.GetDeviceClipRect();
        const FRect map = paint.GetMapClipRect();
        paint.BeginOverdraw(c.elementClass, nullptr, 0);
        EXPECT_EQ(paint.OverdrawActive(), c.widened ? 1 : 0) << c.elementClass;
        const double grow = c.widened ? 10 : 0;
        EXPECT_NEAR(paint.GetDrawingArea().x0, area.x0 - grow, 1e-9);
        EXPECT_NEAR(paint.GetDeviceClipRect().y1, device.y1 + grow, 1e-9);
        // One map unit to the pixel: the element test grows alike.
        EXPECT_NEAR(paint.GetMapClipRect().x1, map.x1 + grow, 1e-6);
        paint.BeginOverdraw(5, nullptr, 0);  // nested, pictures not on
        paint.EndOverdraw(0);
        EXPECT_EQ(paint.OverdrawActive(), c.widened ? 1 : 0);
        paint.EndOverdraw(0);
        EXPECT_EQ(paint.OverdrawActive(), 0);
        EXPECT_EQ(paint.GetDrawingArea().x0, area.x0);
        EXPECT_EQ(paint.GetMapClipRect().x1, map.x1);
        paint.EndOverdraw(0);  // unpaired: nothing
    }
}

// A metafile picture of 160 x 80 pixels against emf2svg-conv and
// rsvg-convert drawing the same file at that size.
TEST_F(PicturePaintTest, MetafilePictureAgainstEmf2svg)
{
    int rc = -1;
    QemTesting::RunTool(QStringLiteral("rsvg-convert"), {QStringLiteral("--version")}, &rc);
    int rc2 = -1;
    QemTesting::RunTool(QStringLiteral("emf2svg-conv"), {QStringLiteral("--help")}, &rc2);
    if (rc != 0 || rc2 < 0) GTEST_SKIP() << "emf2svg-conv or rsvg-convert is not installed";
    // 80 x 40 mm at 3.2 pixels a millimetre: 256 x 128 reference pixels.
    EmfTestWriter e(8000, 4000, U_SIZEL{1024, 768}, U_SIZEL{320, 240});
    e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, U_LOGBRUSH{U_BS_SOLID, U_RGB(255, 0, 0), 0}));
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRRECTANGLE_set(U_RECTL{0, 0, 128, 128}));
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(2, U_LOGBRUSH{U_BS_SOLID, U_RGB(0, 0, 255), 0}));
    e.Add(U_EMRSELECTOBJECT_set(2));
    e.Add(U_EMRELLIPSE_set(U_RECTL{136, 8, 248, 120}));
    ASSERT_FALSE(e.Failed());
    const QString in = dir_.filePath(QStringLiteral("in.emf"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(e.Bytes());
    }
    auto* metafile = new QemMetafile;
    ASSERT_EQ(metafile->Load(in, nullptr, nullptr), 1);
    auto* p = new QemPicture;
    p->SetMetafile(metafile, QemPicture::kContent);
    Place(*p, -80, -40, 80, 40);
    project_.AddPicture(p);
    Pass(901);
    const QString ours = dir_.filePath(QStringLiteral("ours.png"));
    ASSERT_TRUE(image_.copy(20, 10, 160, 80).save(ours));

    const QString svg = dir_.filePath(QStringLiteral("ref.svg")),
                  ref = dir_.filePath(QStringLiteral("ref.png"));
    QemTesting::RunTool(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), in, QStringLiteral("-o"), svg},
                        &rc);
    ASSERT_EQ(rc, 0);
    QemTesting::RunTool(
        QStringLiteral("rsvg-convert"),
        {QStringLiteral("-w"), QStringLiteral("160"), QStringLiteral("-h"), QStringLiteral("80"),
         QStringLiteral("-b"), QStringLiteral("white"), svg, QStringLiteral("-o"), ref},
        &rc);
    ASSERT_EQ(rc, 0);
    // compare prints the count of differing pixels on its error output.
    QProcess compare;
    KivTesting::StartJudge(compare, QStringLiteral("compare"),
                           {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                            QStringLiteral("10%"), ours, ref, QStringLiteral("null:")});
    ASSERT_TRUE(compare.waitForFinished(30000));
    bool ok = false;
    const double differ = QString::fromUtf8(compare.readAllStandardError()).trimmed().toDouble(&ok);
    ASSERT_TRUE(ok);
    // Edges of the ellipse and the rectangle may fall a pixel apart.
    EXPECT_LE(differ, 160 * 80 * 0.04);
    EXPECT_EQ(image_.pixel(50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image_.pixel(140, 50), qRgb(0, 0, 255));
}

// An image picture of a 2100 x 1200 file drawn at 120 x 60 pixels goes
// through its reduced copy, kept by the picture; turned by a
// An EMF+-only metafile (its EMF+ header, in the comment after the EMF
// header, says so) is played through the graphics object even where images
// otherwise go through GDI, which cannot draw its records; a dual one, and
// any metafile of a picture kept from GDI+, goes through GDI.
TEST_F(PicturePaintTest, EmfPlusOnlyMetafilesArePlayedThroughTheGraphicsObject)
{
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    manager->Start();
    const int savedImages = manager->ImageDraw;
    manager->ImageDraw = 0;
    // 100 x 100 reference pixels: red by EMF+ records, green by GDI ones
    // (in the dual file only).
    auto make = [](bool dual) {
        EmfTestWriter e(2540, 2540, U_SIZEL{1000, 1000}, U_SIZEL{254, 254});
        // The record makers copy their parts: the parts are ours to free.
        U_PSEUDO_OBJ* version = U_PMF_GRAPHICSVERSION_set(2);
        e.AddPlus({U_PMR_HEADER_set(dual, 1, version, 100, 100)});
        U_PMF_RECTF rect{0, 0, 100, 100};
        U_PSEUDO_OBJ* red = U_PMF_ARGB_set(255, 255, 0, 0);
        U_PSEUDO_OBJ* rects = U_PMF_RECTFN_set(1, &rect);
        e.AddPlus({U_PMR_FILLRECTS_set(red, rects)});
        for (U_PSEUDO_OBJ* part : {version, red, rects}) U_PO_free(&part);
        if (dual) {
            e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
            e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, U_LOGBRUSH{U_BS_SOLID, U_RGB(0, 255, 0), 0}));
            e.Add(U_EMRSELECTOBJECT_set(1));
            e.Add(U_EMRRECTANGLE_set(U_RECTL{0, 0, 100, 100}));
        }
        e.AddPlus({U_PMR_ENDOFFILE_set()});
        EXPECT_FALSE(e.Failed());
        return e.Bytes();
    };
    const struct {
        bool dual, noGdiPlus;
        QRgb expected;
    } cases[] = {
        {false, false, qRgb(255, 0, 0)},
        {true, false, qRgb(0, 255, 0)},
        {false, true, qRgb(255, 255, 255)},  // GDI alone draws nothing of it
    };
    for (const auto& c : cases) {
        const QString path = dir_.filePath(QStringLiteral("plus.emf"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(make(c.dual));
        }
        QemMgr project(1);
        AddChart(project);
        auto* metafile = new QemMetafile;
        ASSERT_EQ(metafile->Load(path, nullptr, nullptr), 1);
        Gdiplus::MetafileHeader header;
        ASSERT_EQ(ZuGdi::GetMetafileHeader(metafile->GetHandle(), &header), 1);
        EXPECT_EQ(header.IsEmfPlusOnly(), !c.dual);
        auto* p = new QemPicture;
        p->SetMetafile(metafile, QemPicture::kContent);
        p->NoGDIPlus = c.noGdiPlus ? 1 : 0;
        Place(*p, -40, -40, 40, 40);
        project.AddPicture(p);
        image_.fill(Qt::white);
        {
            std::unique_ptr<ZuGdi> gdi(manager->CreateGraphics(dc_.get()));
            ASSERT_TRUE(gdi);
            PaintPictures(project, 25000, gdi.get());
        }
        EXPECT_EQ(At(100, 50), c.expected) << c.dual << c.noGdiPlus;
    }
    manager->ImageDraw = savedImages;
}

// quarter, the same picture is placed by centre and angle.
TEST_F(PicturePaintTest, LargeImagesDrawTheirReducedCopy)
{
    InstallEngineRasterServices();
    QemSubImages::SetCacheFolderOverride(dir_.filePath(QStringLiteral("cache")));
    const QString path = dir_.filePath(QStringLiteral("big.bmp"));
    {
        QemImage image;
        ASSERT_EQ(image.Create(2100, 1200, 24, 0, nullptr, 0), 1);
        BITMAPINFOHEADER* dib = image.GetDib();
        for (int y = 0; y < 1200; ++y) {
            uint8_t* row = ZuDib::Bits(dib) + int64_t(ZuDib::RowBytes(dib)) * y;
            for (int x = 0; x < 2100; ++x)
                row[3 * x] = 255, row[3 * x + 1] = 0, row[3 * x + 2] = x < 1050 ? 0 : 255;
        }
        int code = 0;
        ASSERT_EQ(image.Save(path, &code, nullptr), 1);
    }
    auto* p = new QemPicture;
    p->Type = QemPicture::kImage;
    p->SetPathName(&path);
    Place(*p, -60, -30, 60, 30);
    project_.AddPicture(p);
    Pass(901);
    EXPECT_EQ(p->SubImages.Count(), 1u);
    // The diagonal's 134 pixels over 2100: a ratio of 0.064, factor 4.
    ASSERT_NE(p->FindSubImage(4), nullptr);
    EXPECT_EQ(p->FindSubImage(4)->biWidth, 2100 / 4);
    EXPECT_EQ(At(60, 50), qRgb(0, 0, 255));     // left half blue
    EXPECT_EQ(At(140, 50), qRgb(255, 0, 255));  // right half magenta
    EXPECT_EQ(At(30, 50), qRgb(255, 255, 255));

    image_.fill(Qt::white);
    p->ImageParam = M_PI / 2;
    Pass(901);
    // Upright 60 wide and 120 high now: the blue half below the centre.
    EXPECT_EQ(At(100, 70), qRgb(0, 0, 255));
    EXPECT_EQ(At(100, 30), qRgb(255, 0, 255));
    EXPECT_EQ(At(60, 50), qRgb(255, 255, 255));
    QemSubImages::SetCacheFolderOverride(QString());
}

// A scale bar picture draws inside its box, level also on a turned view.
TEST_F(PicturePaintTest, ScaleBarStaysInItsBoxAndLevel)
{
    for (double turn : {0.0, 0.5}) {
        QemMgr project(1);
        AddChart(project);
        auto* p = new QemPicture;
        p->Type = QemPicture::kScaleBar;
        Place(*p, -80, -30, 80, 30);
        project.AddPicture(p);
        image_.fill(Qt::white);
        PaintPictures(project, 25000, nullptr, turn);
        int inside = 0, outside = 0, top = height_, bottom = -1;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                if (qGray(At(x, y)) >= 128) continue;
                const bool in = x >= 19 && x <= 181 && y >= 19 && y <= 81;
                (in ? inside : outside) += 1;
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_GT(inside, 20) << turn;
        EXPECT_EQ(outside, 0) << turn;
    }
}

// A printed page keeps a legend whole inside the printed chart and clear
// of its scale bar; by night a legend is dark with dim ink, not white.
TEST_F(PicturePaintTest, LegendKeptInsideItsBoundsAndDarkByNight)
{
    QemMgr project(1);
    AddChart(project);
    AddLegend(project);
    auto paint = [&](PicturePaint& painter, const FRect& inside, const FRect& clear) {
        image_.fill(qRgb(255, 255, 0));
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        painter.BeginPaint(nullptr, dc_.get(), &project, &view, &device, &device, 0, 96, 25000);
        painter.SetupCurLayerTransform();
        painter.SetLegendBounds(inside, clear);
        painter.RunGlobalCode(901, false);
    };
    {
        // Moved the least way in: 30 pixels right, 8 down.
        PicturePaint painter;
        paint(painter, FRect(40, 16, 240, 100), FRect());
        EXPECT_EQ(At(20, 50), qRgb(255, 255, 0));
        EXPECT_EQ(At(42, 18), qRgb(255, 255, 255));
        EXPECT_EQ(At(130, 40), qRgb(0, 0, 0));  // the line under the title, moved down
    }
    {
        // Beside a bar at its lower left: past the bar and a 2 mm gap.
        PicturePaint painter;
        paint(painter, FRect(0, 0, 300, 100), FRect(0, 40, 20, 100));
        EXPECT_EQ(At(12, 10), qRgb(255, 255, 0));
        EXPECT_EQ(At(30, 10), qRgb(255, 255, 255));
    }
    {
        NightPicturePaint painter;
        paint(painter, FRect(), FRect());
        EXPECT_EQ(At(12, 10), qRgb(0, 0, 0));  // the ground
        const QRgb line = At(100, 32);
        EXPECT_EQ(qRed(line), qGreen(line));
        EXPECT_GT(qGray(line), 100);  // dim light, not black on the dark ground
        EXPECT_LT(qGray(line), 180);
    }
    // The night look turns lightness over and dims it, keeping the hue.
    EXPECT_EQ(QemPaint::NightLookColour(0xFFFFFF), 0u);
    const COLORREF red = QemPaint::NightLookColour(0x0000C8);
    EXPECT_GT(GetRValue(red), 2 * GetGValue(red));
    EXPECT_LT(GetRValue(red), 0xC8);
}

// On paper a legend is no larger than its table at the printed text size,
// leaves its frame's place for the corner where it hides nothing drawn,
// and shrinks only when it would hide something in every corner.
TEST_F(PicturePaintTest, APrintedLegendTakesTheCornerWhereItHidesNothing)
{
    QemMgr project(1);
    AddChart(project);
    AddLegend(project);
    // The legend's white ground: its box on the yellow page.
    auto paint = [&](const std::vector<QPointF>& drawn) {
        image_.fill(qRgb(255, 255, 0));
        PicturePaint painter;
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        // At 48 dpi the table (360 by 84 layout units) is 180 by 42 pixels.
        painter.BeginPaint(nullptr, dc_.get(), &project, &view, &device, &device, 0, 48, 25000);
        painter.SetupCurLayerTransform();
        painter.SetLegendBounds(device, FRect(), [&](const FRect& box) {
            double n = 0;
            for (const QPointF& d : drawn)
                n += d.x() > box.x0 && d.x() < box.x1 && d.y() > box.y0 && d.y() < box.y1;
            return n;
        });
        painter.RunGlobalCode(901, false);
        QRect box;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) != qRgb(255, 255, 0)) box |= QRect(x, y, 1, 1);
        return box;
    };
    // Nothing under its frame's place: it stays there, 42 high, not 84.
    QRect box = paint({});
    EXPECT_NEAR(box.left(), 10, 1);
    EXPECT_NEAR(box.top(), 8, 1);
    EXPECT_NEAR(box.height(), 42, 2);
    EXPECT_NEAR(box.width(), 180, 2);
    // Something at the top left: the lower left corner is clear.
    box = paint({{30, 20}});
    EXPECT_NEAR(box.left(), 0, 1);
    EXPECT_NEAR(box.bottom(), 99, 1);
    EXPECT_NEAR(box.height(), 42, 2);
    // Something in the top and bottom halves' middles: no corner is clear
    // at full size, nor at four fifths; at about two thirds the top left is.
    box = paint({{100, 30}, {100, 70}});
    EXPECT_NEAR(box.left(), 0, 1);
    EXPECT_NEAR(box.top(), 0, 1);
    EXPECT_LT(box.bottom(), 30);
    EXPECT_NEAR(box.width(), 117, 2);
}

// A legend, bar, rose or table drawn after the labels settle is held in the
// label space before they do, where it will stand: drawn over a label it
// would hide it. Images over the chart and the levels a page draws itself
// are not; what the picture pass drew is recorded as it draws.
TEST_F(PicturePaintTest, DecorationsDrawnAfterTheLabelsAreHeldInTheirSpace)
{
    auto* bar = new QemPicture;
    bar->Type = QemPicture::kScaleBar;
    Place(*bar, -80, -30, 80, 30);
    bar->SetLevel(3);
    project_.AddPicture(bar);
    auto* early = new QemPicture;
    early->Type = QemPicture::kScaleBar;
    Place(*early, -90, 40, -60, 45);
    project_.AddPicture(early);
    Solid(0xFF0000, -100, -50, 100, 50, 0, 3);
    for (const bool pageDrawsIt : {false, true}) {
        PicturePaint paint;
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
        paint.SetupCurLayerTransform();
        CompleteDrawOrder(paint.GetDrawOrder());
        if (pageDrawsIt) paint.LeavePictureLevels(1u << 3);
        LabelSpace space;
        paint.ReserveLaterBoxes(space);
        if (pageDrawsIt) {
            EXPECT_TRUE(space.GetDrawn().empty());
            continue;
        }
        ASSERT_EQ(space.GetDrawn().size(), 1u);
        const RECT held = space.GetDrawn()[0].box;
        EXPECT_EQ(space.GetDrawn()[0].kind, LabelSpace::Kind::kSymbol);
        EXPECT_NEAR(held.left, 20, 1);
        EXPECT_NEAR(held.right, 180, 1);
        EXPECT_NEAR(held.top, 20, 1);
        EXPECT_NEAR(held.bottom, 80, 1);
        // The pass records the box it drew the bar in.
        paint.RunGlobalCode(904, false);
        const auto& drawn = paint.GetLabelSpace()->GetDrawn();
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                                [&](const LabelSpace::Drawn& d) { return d.box == held; }));
    }
}
