/*
 * Exercises CLineSymbol without drawing anything. FakePainter supplies the layer, clip, print flag
 * and scales that AttachPaint binds, and RecordingRunner stands where a real runner would execute
 * a definition. MakeList builds the symbol lists that a reference is looked up in. A drawing test
 * therefore attaches the painter, sets the runner, adds a list and then calls a draw method, whose
 * result of 1 or 0 tells whether a definition was run. The last test checks the byte order of
 * MakeArgb on its own.
 */
#include "common/sym/line_symbol.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "common/sym/symbol_painter.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "engine/base/qem_class_registry.h"
#include "util/core/zu_profile.h"

namespace {

// Answers the binding queries from the public fields below, so a test changes a field to change
// the situation. The path, polygon and stroke calls do nothing and report 0.
class FakePainter : public SymbolPainter {
public:
    QemLayer* GetSymbolLayer() const override { return layer; }
    const CoordInfo* GetSymbolFrame() const override { return nullptr; }
    FRect GetSymbolClipRect() const override { return clip; }
    bool IsPrinting() const override { return printing; }
    double GetViewScaleDenominator() const override { return viewScale; }
    double GetLayerScaleDenominator() const override { return layerScale; }
    CDC* GetSymbolDC() const override { return nullptr; }
    ZuGdi* GetSymbolGdi() const override { return nullptr; }
    // Nothing to draw on: the drawing is tested with the map painter.
    ZuGdi* GetSymbolGdiObject() const override { return nullptr; }
    int SymbolMmToPixels(double) const override { return 1; }
    void SymbolMapToDevice(const _FPOINT&, POINT&) const override {}
    double SymbolPaperToData(double mm, bool) const override { return mm; }
    void SymbolSetFillBrush(const PolBrush*) override {}
    void SymbolBeginPolygon() override {}
    void SymbolAddPolygonVertex(const _FPOINT&) override {}
    int SymbolFillShapePolygon() override { return 0; }
    // The count is set to 0 along with the null result, so a caller that loops over the count
    // never touches the pointer.
    const POINT* SymbolPolygonPoints(int* count) const override
    {
        *count = 0;
        return nullptr;
    }
    int SymbolSetGdiplusStroke(int) override { return 0; }
    void SymbolClearPath() override {}
    void SymbolResetPathCursor() override {}
    void SymbolPathMoveTo(const _FPOINT&) override {}
    void SymbolPathLineToStep(const _FPOINT&) override {}
    void SymbolPathLineTo(const _FPOINT&) override {}
    int SymbolStrokePath() override { return 0; }
    const POINT* SymbolPathPoints(int* count, const int**, int* parts) const override
    {
        *count = 0, *parts = 0;
        return nullptr;
    }

    // A made-up non-null address with no object behind it. It can be copied and compared, which is
    // what the binding test does, but must never be dereferenced.
    QemLayer* layer = reinterpret_cast<QemLayer*>(0x1000);
    // Four different values, so that a mixed-up corner shows: x1 is 3 and y1 is 4.
    FRect clip{1, 2, 3, 4};
    bool printing = false;
    // Equal to the layer scale, which makes the default ratio 1. The scale test varies only this
    // one.
    double viewScale = 25000;
    double layerScale = 25000;
};

// Records what a run receives and runs every definition it is given.
class RecordingRunner : public SymbolRunner {
public:
    explicit RecordingRunner(Kind kind) : SymbolRunner(kind) {}
    std::vector<_FPOINT> line;
    int runs = 0;

protected:
    // Copies the points out, because the test looks at them after DrawArc has returned and the
    // shape's buffer need not live that long. The const_cast is there to pass the const shape to
    // ShapeLinePoints; the points are only read. assign replaces the previous run's points, so
    // only the latest line is kept, while runs keeps counting.
    bool ExecuteAlongLine(CLineSymbol&, const SYMLIST&, const SYMDEF&, const ShapeLine& l) override
    {
        const _FPOINT* p = ShapeLinePoints(const_cast<ShapeLine&>(l), 0);
        line.assign(p, p + l.PointCount);
        ++runs;
        return true;
    }
    bool ExecuteAtPoint(CLineSymbol&, const SYMLIST&, const SYMDEF&, const _FPOINT&, double) override
    {
        ++runs;
        return true;
    }
    // Replaces whatever the caller passed in placements with two fixed points and reports success,
    // so an area run has something to hand back without any polygon.
    bool ExecuteOverPolygon(CLineSymbol&, const SYMLIST&, const SYMDEF&, int32_t, double,
                            std::vector<_FPOINT>& placements) override
    {
        ++runs;
        placements = {_FPOINT(0, 0), _FPOINT(10, 0)};
        return true;
    }
};

// Each pair in defs is a definition's ID and its ATTR. References are matched on type, KEY and
// ATTR: a list of key 3 with the pair {1, 5} answers MakeSymbolRef(type, 3, 5). The two colours
// differ, so a test can tell which one went where, and RECT is lopsided around the origin, so that
// swapped or mirrored sides would show in a computed frame.
std::unique_ptr<SYMLIST> MakeList(int32_t type, int32_t key, int32_t id,
                                  std::vector<std::pair<int32_t, int32_t>> defs)
{
    auto l = std::make_unique<SYMLIST>();
    l->TYPE = type, l->KEY = key, l->ID = id;
    for (auto [defId, attr] : defs) {
        SYMDEF d;
        d.ID = defId, d.ATTR = attr, d.DRAWCOLOR = 0x0000FF, d.MASKCOLOR = 0x00FF00;
        d.RECT = FRect(-1, -2, 3, 4);
        l->Symdefs.push_back(d);
    }
    return l;
}

class LineSymbolTest : public ::testing::Test {
protected:
    // The profile file name is shared by the whole process, and the first test points it into a
    // temporary folder. Setting it before each test of this fixture keeps that choice from
    // reaching the next one.
    void SetUp() override { ZuProfile::SetFileName(QStringLiteral("@None")); }
};

// Two objects are built under two profiles: the first shows the defaults, the second the values
// from a file.
TEST_F(LineSymbolTest, ConstructionReadsItsSettingsAndRegistersTheClass)
{
    {
        CLineSymbol s;
        EXPECT_EQ(s.GetSinDev(), -1);
        EXPECT_EQ(s.GetDegMode(), 0);
        EXPECT_EQ(s.GetMode(), CLineSymbol::kModeNone);
        EXPECT_EQ(s.GetMaskColor(), 0xFFFFFF);
        EXPECT_EQ(s.GetGdiplus(), 1);
        EXPECT_EQ(s.GetListCount(), 0);
        ASSERT_NE(s.GetShapeList(), nullptr);
        // The shape list refers back to the symbol that owns it, so the address must be that of
        // this very object.
        EXPECT_EQ(s.GetShapeList()->GetOwner(), &s);
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("kiv.ini"));
    // The file name is set and both values are written before the second symbol is built, since
    // the settings are read during construction. A symbol built earlier would not show them.
    ZuProfile::SetFileName(ini);
    ZuProfile::WriteInt(QStringLiteral("LineSymbol"), QStringLiteral("SinDev"), 3);
    ZuProfile::WriteInt(QStringLiteral("LineSymbol"), QStringLiteral("DegMode"), 1);
    CLineSymbol s;
    EXPECT_EQ(s.GetSinDev(), 3);
    EXPECT_EQ(s.GetDegMode(), 1);

    // Creation by name works only if the class has been registered. The dynamic_cast then confirms
    // that the object really is of that type and does not merely report its name.
    std::unique_ptr<QemBase> made = QemClassRegistry::Create(QStringLiteral("CLineSymbol"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRuntimeClass(), QStringLiteral("CLineSymbol"));
    EXPECT_NE(dynamic_cast<CLineSymbol*>(made.get()), nullptr);
}

TEST_F(LineSymbolTest, AttachPaintBindsThePainterAndItsLayer)
{
    CLineSymbol s;
    FakePainter p;
    s.AttachPaint(&p);
    EXPECT_EQ(s.GetMode(), CLineSymbol::kModePaint);
    EXPECT_EQ(s.GetPainter(), &p);
    EXPECT_EQ(s.GetLayer(), p.layer);
    EXPECT_EQ(s.GetClipRect().x1, 3);
    // The runner gets the copies.
    s.BindRunner(s.GetLineRunner());
    EXPECT_EQ(s.GetLineRunner().GetBinding().Layer, p.layer);
    EXPECT_EQ(s.GetLineRunner().GetBinding().Clip.y1, 4);
    EXPECT_EQ(s.GetLineRunner().GetBinding().Shapes, s.GetShapeList());
}

// The view scale may be up to twice the layer scale: with a layer at 25,000, a view of 50,000
// (ratio 2) still shows symbols and 60,000 (ratio 2.4) does not. Printing lifts that limit, and so
// does having no painter, where even 1e9 passes. A code without type bits is refused in both
// situations, and a view scale of 0 is refused too.
TEST_F(LineSymbolTest, UseSymbolByModePrintAndScaleRatio)
{
    const int32_t symbol = MakeSymbolRef(kSymbolTypePoint, 3, 12);
    struct Case {
        int32_t code;
        bool bind;
        bool printing;
        double view;
        bool want;
    } cases[] = {
        {12, true, true, 25000, false},  // no type bits: an ordinary style
        {12, false, false, 25000, false},    {symbol, false, false, 1e9, true},  // not bound: always
        {symbol, true, false, 40000, true},                                      // 1:25,000 layer at 1:40,000
        {symbol, true, false, 50000, true},                                      // exactly twice
        {symbol, true, false, 60000, false}, {symbol, true, true, 60000, true},  // on paper
        {symbol, true, false, 0, false},                                         // no view scale
    };
    for (const Case& c : cases) {
        CLineSymbol s;
        FakePainter p;
        // The painter is filled in before it is attached, so the outcome does not depend on
        // whether a value is copied at that moment or asked for later.
        p.printing = c.printing;
        p.viewScale = c.view;
        if (c.bind) s.AttachPaint(&p);
        EXPECT_EQ(s.UseSymbol(c.code), c.want) << std::hex << c.code << std::dec << " view " << c.view;
    }
}

TEST_F(LineSymbolTest, WithoutListsEveryEntryPointFallsBack)
{
    CLineSymbol s;
    FakePainter p;
    s.AttachPaint(&p);
    const _FPOINT arc[] = {{0, 0}, {10, 0}, {10, 10}};
    const int32_t ref = MakeSymbolRef(kSymbolTypeLine, 1, 1);
    EXPECT_EQ(s.DrawArc(ref, arc, 3, -1), 0);
    EXPECT_EQ(s.DrawPoint(MakeSymbolRef(kSymbolTypePoint, 1, 1), arc[0], 0, nullptr, -1), 0);
    // Starts with non-zero corners to show that a failed lookup clears the rectangle instead of
    // leaving the caller's old values in it.
    FRect r(1, 1, 2, 2);
    EXPECT_EQ(s.GetPointSymbolRect(MakeSymbolRef(kSymbolTypePoint, 1, 1), arc[0], r), 0);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(s.DrawArea(MakeSymbolRef(kSymbolTypeArea, 1, 1), 0, 0, nullptr, -1), 0);
}

// Equal neighbours are merged, so a, a, b, b, c arrives as three points. The z of 7 does not come
// through: the runner sees 1 on the first point, 2 on the last and 0 between them.
TEST_F(LineSymbolTest, DrawArcHandsTheRunnerADeduplicatedLineWithEndMarks)
{
    CLineSymbol s;
    FakePainter p;
    s.AttachPaint(&p);
    auto runner = std::make_unique<RecordingRunner>(SymbolRunner::Kind::Line);
    // Taken before the move, because afterwards the symbol owns the runner. The pointer stays good
    // as long as s keeps that runner.
    RecordingRunner* rec = runner.get();
    s.SetRunner(std::move(runner));
    ASSERT_TRUE(s.AddList(MakeList(kSymbolTypeLine, 3, 1, {{1, 5}})));
    const int32_t ref = MakeSymbolRef(kSymbolTypeLine, 3, 5);

    const _FPOINT a(0, 0, 7), b(5, 0, 7), c(5, 5, 7);
    const _FPOINT arc[] = {a, a, b, b, c};
    EXPECT_EQ(s.DrawArc(ref, arc, 5, -1), 1);
    ASSERT_EQ(rec->line.size(), 3u);
    const double wantX[] = {0, 5, 5}, wantY[] = {0, 0, 5}, wantZ[] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec->line[i].x, wantX[i]);
        EXPECT_EQ(rec->line[i].y, wantY[i]);
        EXPECT_EQ(rec->line[i].z, wantZ[i]);
    }
    // The run took the definition's colours.
    EXPECT_EQ(s.GetDrawColor(), 0x0000FF);
    EXPECT_EQ(s.GetMaskColor(), 0x00FF00);

    // Six points go to the heap; one distinct point is no line.
    const _FPOINT six[] = {a, b, c, a, b, c};
    EXPECT_EQ(s.DrawArc(ref, six, 6, -1), 1);
    EXPECT_EQ(rec->line.size(), 6u);
    const _FPOINT twice[] = {a, a};
    // Cleared so that the remaining checks count only the refused calls. Two equal points merge
    // into one, and a single point is too short from the start; neither may reach the runner.
    rec->runs = 0;
    EXPECT_EQ(s.DrawArc(ref, twice, 2, -1), 0);
    EXPECT_EQ(s.DrawArc(ref, arc, 1, -1), 0);
    EXPECT_EQ(rec->runs, 0);
    // A reference the lists do not hold is not run.
    EXPECT_EQ(s.DrawArc(MakeSymbolRef(kSymbolTypeLine, 3, 6), arc, 5, -1), 0);
    EXPECT_EQ(rec->runs, 0);
}

TEST_F(LineSymbolTest, PointAndAreaRunsReportTheirFrames)
{
    CLineSymbol s;
    FakePainter p;
    s.AttachPaint(&p);
    // DrawPoint and DrawArea use runners of different kinds, so both are replaced by recording
    // ones.
    s.SetRunner(std::make_unique<RecordingRunner>(SymbolRunner::Kind::Point));
    s.SetRunner(std::make_unique<RecordingRunner>(SymbolRunner::Kind::Area));
    ASSERT_TRUE(s.AddList(MakeList(kSymbolTypePoint, 2, 1, {{1, 7}})));
    ASSERT_TRUE(s.AddList(MakeList(kSymbolTypeArea, 2, 1, {{1, 7}})));
    FRect r;
    // The frame is the definition's RECT moved to the point: (-1, -2, 3, 4) at (100, 200) gives
    // (99, 198, 103, 204).
    EXPECT_EQ(s.GetPointSymbolRect(MakeSymbolRef(kSymbolTypePoint, 2, 7), _FPOINT(100, 200), r), 1);
    EXPECT_EQ(r.x0, 99);
    EXPECT_EQ(r.y0, 198);
    EXPECT_EQ(r.x1, 103);
    EXPECT_EQ(r.y1, 204);
    SymbolDrawOptions o;
    o.DrawColor = 0x0000FF;
    EXPECT_EQ(s.DrawPoint(MakeSymbolRef(kSymbolTypePoint, 2, 7), _FPOINT(1, 1), 30, &o, -1), 1);
    EXPECT_EQ(s.DrawArea(MakeSymbolRef(kSymbolTypeArea, 2, 7), 0, 0, nullptr, -1), 1);
    // Outside a paint pass or a sample nothing is drawn.
    CLineSymbol unbound;
    unbound.SetRunner(std::make_unique<RecordingRunner>(SymbolRunner::Kind::Area));
    ASSERT_TRUE(unbound.AddList(MakeList(kSymbolTypeArea, 2, 1, {{1, 7}})));
    EXPECT_EQ(unbound.DrawArea(MakeSymbolRef(kSymbolTypeArea, 2, 7), 0, 0, nullptr, -1), 0);
}

TEST_F(LineSymbolTest, FindSymdefPrefersTheLaterListAndHonoursIds)
{
    CLineSymbol s;
    // Lists 0 and 1 both hold ATTR 12 under list ID 1, and the later one wins. ATTR 13 belongs to
    // definition ID 2, which differs from its list's ID 1, so an ordinary lookup hides it and
    // acceptAll finds it. List 2 has ID 0, and its ATTR 14 behaves the other way round: found
    // ordinarily, not with acceptAll.
    ASSERT_TRUE(s.AddList(MakeList(kSymbolTypePoint, 3, 1, {{1, 12}, {2, 13}})));
    ASSERT_TRUE(s.AddList(MakeList(kSymbolTypePoint, 3, 1, {{1, 12}})));
    ASSERT_TRUE(s.AddList(MakeList(kSymbolTypePoint, 3, 0, {{1, 14}})));
    struct Case {
        int32_t ref;
        bool acceptAll;
        int wantList;  // -1: not found
    } cases[] = {
        {MakeSymbolRef(kSymbolTypePoint, 3, 12), false, 1},
        {MakeSymbolRef(kSymbolTypePoint, 3, 13), false, -1},  // ID 2 is hidden
        {MakeSymbolRef(kSymbolTypePoint, 3, 13), true, 0},
        {MakeSymbolRef(kSymbolTypePoint, 3, 14), false, 2},  // ID-less lists pass in an ordinary lookup
        {MakeSymbolRef(kSymbolTypePoint, 3, 14), true, -1},
        {MakeSymbolRef(kSymbolTypePoint, 0, 12), true, -1},  // key 0
        {12, true, -1},                                      // no type bits
        {MakeSymbolRef(kSymbolTypePoint | kSymbolTypeLine, 3, 12), true, -1},
        {MakeSymbolRef(kSymbolTypeLine, 3, 12), true, -1},
    };
    for (const Case& c : cases) {
        // Both start as null, so a failed lookup can be compared with null.
        const SYMLIST* list = nullptr;
        const SYMDEF* def = nullptr;
        const int found = s.FindSymdef(c.ref, &list, &def, c.acceptAll);
        EXPECT_EQ(found, c.wantList >= 0 ? 1 : 0) << std::hex << c.ref;
        EXPECT_EQ(list, c.wantList >= 0 ? s.GetList(c.wantList) : nullptr) << std::hex << c.ref;
    }
    // Starts at 3 because three lists are already in. Lists without definitions take up a place
    // too, and the one beyond kMaxLists is refused without changing the count.
    for (int i = 3; i < CLineSymbol::kMaxLists; ++i)
        EXPECT_TRUE(s.AddList(MakeList(kSymbolTypeLine, 1, 1, {})));
    EXPECT_FALSE(s.AddList(MakeList(kSymbolTypeLine, 1, 1, {})));
    EXPECT_EQ(s.GetListCount(), CLineSymbol::kMaxLists);
}

TEST(MakeArgbTest, BytesFromTheTop)
{
    // RGB keeps red in the lowest byte, so this colour is 0x00332211 as a number. MakeArgb has to
    // swap red and blue as well as put alpha on top. With alpha 0 the colour bytes stay as they
    // are.
    EXPECT_EQ(MakeArgb(RGB(0x11, 0x22, 0x33), 0x80), 0x80112233u);
    EXPECT_EQ(MakeArgb(RGB(0x11, 0x22, 0x33), 0), 0x00112233u);
}

}  // namespace
