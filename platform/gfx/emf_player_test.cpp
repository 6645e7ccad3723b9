// Playing metafiles written by libuemf, an independent EMF writer, into an
// image, and checking colours at chosen points. The reference device of the
// test pictures has 4 pixels per millimetre, so a frame of 2500 x 2500
// hundredths of a millimetre is 100 x 100 reference pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/gfx/device_context.h"
#include "platform/gfx/testing/emf_writer.h"
#include "platform/gfx/enh_metafile.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlack = 0xFF000000;

U_RECTL Rc(int l, int t, int r, int b) { return U_RECTL{l, t, r, b}; }
U_POINTL Pt(int x, int y) { return U_POINTL{x, y}; }
U_COLORREF Col(QRgb c) { return colorref3_set(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))); }

// A metafile of libuemf's records on a reference device of 4 pixels per
// millimetre, with the few helpers these tests share.
class Emf : public EmfTestWriter {
public:
    explicit Emf(int frameW = 2500, int frameH = 2500, uint16_t handles = 8)
        : EmfTestWriter(frameW, frameH, U_SIZEL{1000, 1000}, U_SIZEL{250, 250}, handles)
    {
    }
    ~Emf() { EXPECT_FALSE(Failed()) << "libuemf refused a record"; }
    // Solid brush `ih` of colour `c`, selected.
    Emf& Brush(uint32_t ih, QRgb c, uint32_t style = U_BS_SOLID, uint32_t hatch = 0)
    {
        Add(U_EMRCREATEBRUSHINDIRECT_set(ih, logbrush_set(style, Col(c), int32_t(hatch))));
        Add(U_EMRSELECTOBJECT_set(ih));
        return *this;
    }
    // A clip selection without a region, which libuemf will not write.
    Emf& NoClip()
    {
        Raw({U_EMR_EXTSELECTCLIPRGN, 16, 0, U_RGN_COPY});
        return *this;
    }
    Emf& NullPen()
    {
        Add(U_EMRSELECTOBJECT_set(U_NULL_PEN | 0x80000000u));
        return *this;
    }
};

struct Picture {
    QImage img;
    std::unique_ptr<CDC> dc;
    explicit Picture(int w = 100, int h = 100) : img(w, h, QImage::Format_RGB32)
    {
        img.fill(kWhite);
        dc = CDC::FromImage(&img);
    }
    bool Play(const QByteArray& bytes, RECT dest)
    {
        HENHMETAFILE mf = SetEnhMetaFileBits(bytes);
        EXPECT_NE(mf, nullptr);
        const bool ok = PlayEnhMetaFile(dc.get(), mf, &dest);
        DeleteEnhMetaFile(mf);
        return ok;
    }
    bool Play(const QByteArray& bytes) { return Play(bytes, RECT{0, 0, img.width(), img.height()}); }
    QRgb At(int x, int y) const { return img.pixel(x, y) | 0xFF000000; }
    // Bounding box of pixels that are not white (empty when none).
    QRect Ink() const
    {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (At(x, y) != kWhite) r |= QRect(x, y, 1, 1);
        return r;
    }
};

bool Near(QRgb a, QRgb b, int tol = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// A red square over reference pixels 10..39 (box stored inclusive).
Emf RedSquare()
{
    Emf e;
    e.Brush(1, kRed).NullPen();
    e.Add(U_EMRRECTANGLE_set(Rc(10, 10, 40, 40)));
    return e;
}

}  // namespace

TEST(EmfPlayer, FrameMapsOntoDestination)
{
    // Where a point of the picture lands for each destination; the flipped
    // destinations mirror the picture.
    struct Case {
        RECT dest;
        QPoint inside, outside;
    } cases[] = {
        {{0, 0, 100, 100}, {25, 25}, {60, 60}},   {{0, 0, 200, 100}, {50, 25}, {25, 60}},  // stretched across
        {{50, 20, 150, 120}, {75, 45}, {25, 25}},                                          // offset
        {{100, 0, 0, 100}, {75, 25}, {25, 25}},  // mirrored left to right
        {{0, 100, 100, 0}, {25, 75}, {25, 25}},  // mirrored top to bottom
    };
    const QByteArray bytes = RedSquare().Bytes();
    for (const Case& c : cases) {
        Picture p(200, 150);
        ASSERT_TRUE(p.Play(bytes, c.dest));
        EXPECT_EQ(p.At(c.inside.x(), c.inside.y()), kRed) << c.dest.left << "," << c.dest.top;
        EXPECT_EQ(p.At(c.outside.x(), c.outside.y()), kWhite) << c.dest.left << "," << c.dest.top;
    }
    // Square edges at 2x across: 20..80 (the null pen's one-pixel shrink), 10..39 down.
    Picture p(200, 100);
    p.Play(bytes, RECT{0, 0, 200, 100});
    const QRect ink = p.Ink();
    EXPECT_NEAR(ink.left(), 20, 1);
    EXPECT_NEAR(ink.right(), 80, 1);
    EXPECT_NEAR(ink.top(), 10, 1);
    EXPECT_NEAR(ink.bottom(), 39, 1);
}

TEST(EmfPlayer, MapModesAndWorldTransforms)
{
    // Each picture draws the same square (reference pixels 10..40) in its
    // own coordinates.
    struct Case {
        const char* name;
        std::function<void(Emf&)> build;
    } cases[] = {
        {"anisotropic",
         [](Emf& e) {
             e.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
             e.Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{1000, 1000}));
             e.Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{100, 100}));
             e.Add(U_EMRSETWINDOWORGEX_set(Pt(-500, -500)));  // logical -500 lands on pixel 0
             e.Add(U_EMRRECTANGLE_set(Rc(-400, -400, -100, -100)));
         }},
        {"scaled viewport",
         [](Emf& e) {
             e.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
             e.Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{100, 100}));
             e.Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{400, 400}));
             e.Add(U_EMRSCALEVIEWPORTEXTEX_set(1, 2, 1, 2));  // 200 / 100: twice
             e.Add(U_EMRRECTANGLE_set(Rc(5, 5, 20, 20)));
         }},
        {"himetric, y up",
         [](Emf& e) {
             // 0.01 mm units at 4 pixels per millimetre: 25 units a pixel.
             e.Add(U_EMRSETMAPMODE_set(U_MM_HIMETRIC));
             e.Add(U_EMRRECTANGLE_set(Rc(250, -250, 1000, -1000)));
         }},
        {"world scale then offset",
         [](Emf& e) {
             e.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)));
             e.Add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 5, 5), U_MWT_LEFTMULTIPLY));
             e.Add(U_EMRRECTANGLE_set(Rc(0, 0, 15, 15)));  // (0+5)*2 = 10 .. (15+5)*2 = 40
         }},
        {"world rotation",
         [](Emf& e) {
             // A quarter turn: x' = -y, y' = x, so logical (10..40, -40..-10) is the square.
             e.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(0, 1, -1, 0, 0, 0)));
             e.Add(U_EMRRECTANGLE_set(Rc(10, -40, 40, -10)));
         }},
    };
    for (const Case& c : cases) {
        Emf e;
        e.Brush(1, kRed).NullPen();
        c.build(e);
        Picture p;
        ASSERT_TRUE(p.Play(e.Bytes()));
        EXPECT_EQ(p.At(12, 12), kRed) << c.name;
        EXPECT_EQ(p.At(37, 37), kRed) << c.name;
        EXPECT_EQ(p.At(7, 25), kWhite) << c.name;
        EXPECT_EQ(p.At(43, 25), kWhite) << c.name;
        EXPECT_EQ(p.At(25, 45), kWhite) << c.name;
    }
}

TEST(EmfPlayer, PensBrushesAndHatches)
{
    Emf e;
    // A geometric pen 6 units wide scales with the picture; a cosmetic one stays one pixel.
    U_EXTLOGPEN* elp = extlogpen_set(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_FLAT, 6, U_BS_SOLID,
                                     Col(kBlue), 0, 0, nullptr);
    e.Add(U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp));
    std::free(elp);
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRMOVETOEX_set(Pt(5, 10)));
    e.Add(U_EMRLINETO_set(Pt(45, 10)));
    // A hatched square with a transparent background, then a stock black brush.
    e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN | 0x80000000u));
    e.Brush(2, kRed, U_BS_HATCHED, U_HS_CROSS);
    e.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    e.Add(U_EMRRECTANGLE_set(Rc(0, 20, 24, 44)));
    e.Add(U_EMRSELECTOBJECT_set(U_BLACK_BRUSH | 0x80000000u));
    e.Add(U_EMRRECTANGLE_set(Rc(30, 30, 39, 39)));
    Picture p(200, 200);
    ASSERT_TRUE(p.Play(e.Bytes(), RECT{0, 0, 200, 200}));
    // The 6-unit pen is 12 pixels thick at twice the size: rows 14..25.
    EXPECT_EQ(p.At(50, 15), kBlue);
    EXPECT_EQ(p.At(50, 24), kBlue);
    EXPECT_EQ(p.At(50, 28), kWhite);
    EXPECT_EQ(p.At(50, 11), kWhite);
    // Hatch lines in red with white left between them.
    int red = 0, white = 0;
    for (int y = 42; y < 86; ++y)
        for (int x = 2; x < 46; ++x)
            (p.At(x, y) == kRed ? red : white) += p.At(x, y) == kRed || p.At(x, y) == kWhite;
    EXPECT_GT(red, 100);
    EXPECT_GT(white, 800);
    EXPECT_EQ(p.At(70, 70), kBlack);
}

TEST(EmfPlayer, PatternBrushesAndDashes)
{
    // A 2 x 2 colour pattern, a monochrome checker that takes the text and
    // background colours, and a pen dashed 6 on, 6 off.
    U_BITMAPINFOHEADER bh = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 0, 0, 0, 0);
    U_BITMAPINFO* bmi = bitmapinfo_set(bh, nullptr);
    char px[16] = {0, 0, char(255), char(255), 0, 0, 0, 0, char(255), 0, 0, 0, 0, char(255), 0, 0};
    U_BITMAPINFOHEADER mh = bitmapinfoheader_set(8, 8, 1, 1, U_BI_RGB, 32, 0, 0, 2, 0);
    U_RGBQUAD mono[2] = {rgbquad_set(0, 0, 0, 0), rgbquad_set(255, 255, 255, 0)};
    U_BITMAPINFO* mbmi = bitmapinfo_set(mh, mono);
    char mpx[32];
    for (int i = 0; i < 8; ++i) {
        mpx[4 * i] = char(i % 2 ? 0x55 : 0xAA);
        mpx[4 * i + 1] = mpx[4 * i + 2] = mpx[4 * i + 3] = 0;
    }
    uint32_t dashes[] = {6, 6};
    U_EXTLOGPEN* elp = extlogpen_set(U_PS_GEOMETRIC | U_PS_USERSTYLE | U_PS_ENDCAP_FLAT, 2, U_BS_SOLID,
                                     Col(kBlack), 0, 2, dashes);
    Emf e;
    e.NullPen();
    e.Add(U_EMRCREATEDIBPATTERNBRUSHPT_set(1, U_DIB_RGB_COLORS, bmi, 16, px));
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRRECTANGLE_set(Rc(0, 0, 39, 39)));
    e.Add(U_EMRCREATEMONOBRUSH_set(2, U_DIB_RGB_COLORS, mbmi, 32, mpx));
    e.Add(U_EMRSELECTOBJECT_set(2));
    e.Add(U_EMRSETTEXTCOLOR_set(Col(kGreen)));
    e.Add(U_EMRSETBKCOLOR_set(Col(kBlue)));
    e.Add(U_EMRRECTANGLE_set(Rc(50, 0, 89, 39)));
    e.Add(U_EMREXTCREATEPEN_set(3, nullptr, 0, nullptr, elp));
    e.Add(U_EMRSELECTOBJECT_set(3));
    e.Add(U_EMRMOVETOEX_set(Pt(0, 60)));
    e.Add(U_EMRLINETO_set(Pt(96, 60)));
    std::free(bmi);
    std::free(mbmi);
    std::free(elp);
    Picture p;
    ASSERT_TRUE(p.Play(e.Bytes()));
    const auto count = [&](QRect r, QRgb c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += p.At(x, y) == c;
        return n;
    };
    const QRect colour(2, 2, 30, 30), checker(52, 2, 30, 30);
    EXPECT_NEAR(count(colour, kRed), 450, 40);
    EXPECT_NEAR(count(colour, kBlue), 450, 40);
    EXPECT_NEAR(count(checker, kGreen), 450, 40);
    EXPECT_NEAR(count(checker, kBlue), 450, 40);
    // Along the dashed line about half is ink, in runs of about 6.
    const QRect line(0, 60, 96, 1);
    EXPECT_NEAR(count(line, kBlack), 48, 8);
    EXPECT_EQ(p.At(3, 60), kBlack);
    EXPECT_EQ(p.At(9, 60), kWhite);
}

TEST(EmfPlayer, FloodFillsToABorderOrOverASurface)
{
    // A black frame; the border fill paints its inside, the surface fill the
    // white around it. Played at twice the size, so the start points map.
    for (const uint32_t mode : {U_FLOODFILLBORDER, U_FLOODFILLSURFACE}) {
        Emf e;
        e.Add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH | 0x80000000u));
        e.Add(U_EMRRECTANGLE_set(Rc(10, 10, 40, 40)));
        e.Brush(1, kRed);
        e.Add(U_EMREXTFLOODFILL_set(mode == U_FLOODFILLBORDER ? Pt(25, 25) : Pt(60, 60),
                                    mode == U_FLOODFILLBORDER ? Col(kBlack) : Col(kWhite), mode));
        Picture p(200, 200);
        ASSERT_TRUE(p.Play(e.Bytes(), RECT{0, 0, 200, 200}));
        const bool border = mode == U_FLOODFILLBORDER;
        EXPECT_EQ(p.At(50, 50), border ? kRed : kWhite) << mode;
        EXPECT_EQ(p.At(120, 120), border ? kWhite : kRed) << mode;
        EXPECT_EQ(p.At(10, 50), border ? kWhite : kRed) << mode;
        EXPECT_EQ(p.At(20, 50), kBlack) << mode;  // the one-pixel frame itself stays
    }
}

TEST(EmfPlayer, FloodFillStartCarriedOffTheSurfaceFillsNothing)
{
    // The start point is in range as a logical point, but the world transform
    // puts it beyond any pixel (past what an int holds, for the first two).
    const U_XFORM transforms[] = {xform_set(1e30f, 0, 0, 1e30f, 0, 0), xform_set(1, 0, 0, 1, -3e9f, 4e9f),
                                  xform_set(1, 0, 0, 1, 150, 0)};
    for (const U_XFORM& t : transforms) {
        Emf e;
        e.Add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH | 0x80000000u));
        e.Add(U_EMRRECTANGLE_set(Rc(10, 10, 40, 40)));
        e.Brush(1, kRed);
        e.Add(U_EMRSETWORLDTRANSFORM_set(t));
        e.Add(U_EMREXTFLOODFILL_set(Pt(25, 25), Col(kBlack), U_FLOODFILLBORDER));
        Picture p;
        ASSERT_TRUE(p.Play(e.Bytes()));
        EXPECT_EQ(p.At(25, 25), kWhite) << t.eM11 << " " << t.eDx;
        EXPECT_EQ(p.At(70, 70), kWhite) << t.eM11 << " " << t.eDx;
    }
}

TEST(EmfPlayer, RotatedClipFarLargerThanTheSurfaceStillClips)
{
    // A clip rectangle turned by the world transform is rasterised: only over
    // the surface, so one of 200,000 units a side still covers it (and one
    // beside the picture still leaves it bare).
    for (const bool covers : {true, false}) {
        Emf e;
        e.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(0.8f, 0.6f, -0.6f, 0.8f, 0, 0)));
        e.Add(covers ? U_EMRINTERSECTCLIPRECT_set(Rc(-100000, -100000, 100000, 100000))
                     : U_EMRINTERSECTCLIPRECT_set(Rc(1000, -100000, 200000, 100000)));
        e.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 0)));
        e.Brush(1, kRed);
        e.Add(U_EMRRECTANGLE_set(Rc(0, 0, 99, 99)));
        Picture p;
        ASSERT_TRUE(p.Play(e.Bytes()));
        EXPECT_EQ(p.At(50, 50), covers ? kRed : kWhite) << covers;
        EXPECT_EQ(p.At(5, 95), covers ? kRed : kWhite) << covers;
    }
}

TEST(EmfPlayer, PathsAndClipping)
{
    const auto fillAll = [](Emf& e) { e.Add(U_EMRRECTANGLE_set(Rc(0, 0, 99, 99))); };
    struct Case {
        const char* name;
        std::function<void(Emf&)> clip;
        QPoint in, out;
    } cases[] = {
        {"clip path",
         [](Emf& e) {
             e.Add(U_EMRBEGINPATH_set());
             e.Add(U_EMRELLIPSE_set(Rc(10, 10, 49, 49)));
             e.Add(U_EMRENDPATH_set());
             e.Add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
         },
         {30, 30},
         {12, 12}},
        {"intersect",
         [](Emf& e) { e.Add(U_EMRINTERSECTCLIPRECT_set(Rc(20, 20, 40, 40))); },
         {30, 30},
         {45, 30}},
        {"exclude", [](Emf& e) { e.Add(U_EMREXCLUDECLIPRECT_set(Rc(20, 20, 40, 40))); }, {45, 30}, {30, 30}},
        {"offset",
         [](Emf& e) {
             e.Add(U_EMRINTERSECTCLIPRECT_set(Rc(0, 0, 20, 20)));
             e.Add(U_EMROFFSETCLIPRGN_set(Pt(50, 50)));
         },
         {60, 60},
         {10, 10}},
        {"region, then meta region",
         [](Emf& e) {
             U_RECTL rects[] = {Rc(0, 0, 30, 100)};
             U_RGNDATA* rd = rgndata_set(rgndataheader_set(1, rects[0]), rects);
             e.Add(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rd));
             std::free(rd);
             e.Add(U_EMRSETMETARGN_set());
             // The clip after the meta region cannot widen past it.
             e.NoClip();
         },
         {20, 50},
         {40, 50}},
    };
    for (const Case& c : cases) {
        Emf e;
        e.Brush(1, kBlue).NullPen();
        c.clip(e);
        fillAll(e);
        // Played at twice the size: the region record is in reference pixels too.
        Picture p(200, 200);
        ASSERT_TRUE(p.Play(e.Bytes(), RECT{0, 0, 200, 200}));
        EXPECT_EQ(p.At(2 * c.in.x(), 2 * c.in.y()), kBlue) << c.name;
        EXPECT_EQ(p.At(2 * c.out.x(), 2 * c.out.y()), kWhite) << c.name;
    }
}

TEST(EmfPlayer, CallersClipBoundsThePicture)
{
    Emf e;
    e.Brush(1, kBlue).NullPen();
    e.NoClip();  // "no clip" still means the caller's
    e.Add(U_EMRRECTANGLE_set(Rc(0, 0, 99, 99)));
    Picture p;
    p.dc->IntersectClipRect(0, 0, 50, 100);
    ASSERT_TRUE(p.Play(e.Bytes()));
    EXPECT_EQ(p.At(25, 50), kBlue);
    EXPECT_EQ(p.At(75, 50), kWhite);
}

TEST(EmfPlayer, SaveAndRestoreInRecords)
{
    Emf e;
    e.Brush(1, kRed).NullPen();
    e.Add(U_EMRSAVEDC_set());
    e.Brush(2, kBlue);
    e.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    e.Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{1, 1}));
    e.Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{10, 10}));
    e.Add(U_EMRINTERSECTCLIPRECT_set(Rc(0, 0, 1, 1)));
    e.Add(U_EMRRESTOREDC_set(-1));
    e.Add(U_EMRRECTANGLE_set(Rc(20, 20, 59, 59)));
    // A restore past the records' own saves is ignored, and an unbalanced
    // save is dropped with the playback.
    e.Add(U_EMRRESTOREDC_set(-5));
    e.Add(U_EMRSAVEDC_set());
    Picture p;
    ASSERT_TRUE(p.Play(e.Bytes()));
    EXPECT_EQ(p.At(40, 40), kRed);  // red brush, unscaled, unclipped
    EXPECT_EQ(p.At(65, 65), kWhite);
}

TEST(EmfPlayer, CallersContextUnchanged)
{
    Emf e = RedSquare();
    e.Add(U_EMRSETMAPMODE_set(U_MM_HIMETRIC));
    e.Add(U_EMRSETTEXTCOLOR_set(Col(kBlue)));
    e.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    e.Add(U_EMRMOVETOEX_set(Pt(70, 70)));
    e.Add(U_EMRINTERSECTCLIPRECT_set(Rc(0, 0, 10, 10)));
    e.Add(U_EMRSAVEDC_set());
    e.Add(U_EMRBEGINPATH_set());

    Picture p;
    CDC& dc = *p.dc;
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 255, 0));
    dc.SelectObject(pen);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, 1);
    dc.SetTextColor(RGB(1, 2, 3));
    dc.MoveTo(4, 6);
    dc.IntersectClipRect(0, 0, 180, 180);
    const int level = dc.SaveDC();
    dc.RestoreDC(-1);
    const QTransform before = dc.LogicalToDevice();
    RegionObj clipBefore, clipAfter;
    dc.GetClipRgn(&clipBefore);

    ASSERT_TRUE(p.Play(e.Bytes(), RECT{0, 0, 200, 200}));  // logical: 100 pixels
    EXPECT_EQ(p.At(25, 25), kRed);
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(dc.GetGraphicsMode(), GM_COMPATIBLE);
    EXPECT_EQ(dc.LogicalToDevice(), before);
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetCurrentPosition(), (POINT{4, 6}));
    ASSERT_EQ(dc.GetClipRgn(&clipAfter), 1);
    EXPECT_EQ(clipAfter.region, clipBefore.region);
    EXPECT_EQ(dc.GetPath(nullptr, nullptr, 0), -1);  // no path left open
    EXPECT_EQ(dc.SaveDC(), level);                   // no saved state left behind
    dc.SelectStockObject(BLACK_PEN);
    DeleteObject(pen);
}

TEST(EmfPlayer, TextLandsInItsBox)
{
    // A 20-unit font, text hanging from its top-left reference point, and an
    // opaque box behind a second string.
    U_LOGFONT lf = logfont_set(-20, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, 0, 0,
                               U_NONANTIALIASED_QUALITY, 0, nullptr);
    const uint16_t face[] = {'D', 'e', 'j', 'a', 'V', 'u', ' ', 'S', 'a', 'n', 's', 0};
    std::memcpy(lf.lfFaceName, face, sizeof face);
    const auto text = [](int x, int y, const char16_t* s, uint32_t opts, U_RECTL rc) {
        const uint32_t n = uint32_t(std::char_traits<char16_t>::length(s));
        std::vector<uint32_t> dx(n, 12);
        char* t = emrtext_set(Pt(x, y), n, 2, const_cast<char16_t*>(s), opts, rc, dx.data());
        char* rec =
            U_EMREXTTEXTOUTW_set(Rc(0, 0, -1, -1), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(t));
        std::free(t);
        return rec;
    };
    for (const int scale : {1, 2}) {
        Emf e;
        e.Add(U_EMREXTCREATEFONTINDIRECTW_set(1, reinterpret_cast<const char*>(&lf), nullptr));
        e.Add(U_EMRSELECTOBJECT_set(1));
        e.Add(U_EMRSETTEXTCOLOR_set(Col(kBlue)));
        e.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        e.Add(text(10, 10, u"HHH", 0, Rc(0, 0, 0, 0)));
        e.Add(U_EMRSETBKCOLOR_set(Col(kGreen)));
        e.Add(text(10, 60, u" ", U_ETO_OPAQUE, Rc(60, 60, 90, 90)));
        Picture p(100 * scale, 100 * scale);
        ASSERT_TRUE(p.Play(e.Bytes()));
        // Ink of the capitals: starts near x 10, within the em box below y 10,
        // about three advances of 12 wide.
        QRect ink;
        for (int y = 0; y < 50 * scale; ++y)
            for (int x = 0; x < 100 * scale; ++x)
                if (Near(p.At(x, y), kBlue, 100)) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << scale;
        EXPECT_NEAR(ink.left(), 10 * scale, 3 * scale) << scale;
        EXPECT_GE(ink.top(), 10 * scale) << scale;
        EXPECT_LE(ink.bottom(), 31 * scale) << scale;
        EXPECT_GT(ink.height(), 8 * scale) << scale;
        EXPECT_NEAR(ink.right(), 10 * scale + 36 * scale, 6 * scale) << scale;
        EXPECT_EQ(p.At(75 * scale, 75 * scale), kGreen) << scale;
        EXPECT_EQ(p.At(55 * scale, 75 * scale), kWhite) << scale;
    }
}

TEST(EmfPlayer, CompatibleTextStaysUprightWhenTheMapModeTurnsYUp)
{
    // A 40-pixel "T" in hundredths of a millimetre, y up, hanging from
    // reference pixel (10, 10): its bar must be on top, as on screen.
    U_LOGFONT lf = logfont_set(-1000, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET, 0, 0,
                               U_NONANTIALIASED_QUALITY, 0, nullptr);
    Emf e;
    e.Add(U_EMRSETMAPMODE_set(U_MM_HIMETRIC));
    e.Add(U_EMREXTCREATEFONTINDIRECTW_set(1, reinterpret_cast<const char*>(&lf), nullptr));
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    const char16_t s[] = u"T";
    uint32_t dx[] = {750};
    char* t = emrtext_set(Pt(250, -250), 1, 2, const_cast<char16_t*>(s), 0, Rc(0, 0, 0, 0), dx);
    e.Add(U_EMREXTTEXTOUTW_set(Rc(0, 0, -1, -1), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
    Picture p;
    ASSERT_TRUE(p.Play(e.Bytes()));
    const QRect ink = p.Ink();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.top(), 9);
    EXPECT_LE(ink.bottom(), 52);
    const auto width = [&](int y) {
        int n = 0;
        for (int x = 0; x < 100; ++x) n += p.At(x, y) != kWhite;
        return n;
    };
    EXPECT_GT(width(ink.top() + 1), 2 * width(ink.bottom() - 1));
}

TEST(EmfPlayer, EightBitTextInTheFontsCodePage)
{
    // The advances of 8-bit text come one per byte; a double-byte character
    // advances by its two together. Text moves the current position by the
    // advances, and a line drawn from there shows where it ended.
    struct Case {
        uint8_t charset;
        std::string bytes;
        std::vector<uint32_t> dx;
        int end;
    } cases[] = {
        {U_SHIFTJIS_CHARSET, "\x93\xfa\x96\x7b", {7, 7, 7, 7}, 38},  // two characters of 14
        {U_ANSI_CHARSET, "A\xe9", {9, 9}, 28},
    };
    for (const Case& c : cases) {
        U_LOGFONT lf = logfont_set(-20, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, c.charset, 0, 0,
                                   U_NONANTIALIASED_QUALITY, 0, nullptr);
        Emf e;
        e.Add(U_EMREXTCREATEFONTINDIRECTW_set(1, reinterpret_cast<const char*>(&lf), nullptr));
        e.Add(U_EMRSELECTOBJECT_set(1));
        e.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        e.Add(U_EMRSETTEXTCOLOR_set(Col(kBlue)));
        e.Add(U_EMRSETTEXTALIGN_set(U_TA_UPDATECP));
        e.Add(U_EMRMOVETOEX_set(Pt(10, 20)));
        std::vector<uint32_t> dx = c.dx;
        char* t = emrtext_set(Pt(0, 0), uint32_t(c.bytes.size()), 1, const_cast<char*>(c.bytes.data()), 0,
                              Rc(0, 0, 0, 0), dx.data());
        e.Add(U_EMREXTTEXTOUTA_set(Rc(0, 0, -1, -1), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(t)));
        std::free(t);
        e.Add(U_EMRLINETO_set(Pt(c.end, 95)));
        Picture p;
        ASSERT_TRUE(p.Play(e.Bytes()));
        // A vertical line: black straight below the end of the text.
        EXPECT_EQ(p.At(c.end, 50), kBlack) << int(c.charset);
        EXPECT_EQ(p.At(c.end, 93), kBlack) << int(c.charset);
        int blue = 0;
        for (int y = 15; y < 45; ++y)
            for (int x = 5; x < 60; ++x) blue += Near(p.At(x, y), kBlue, 100);
        EXPECT_GT(blue, 10) << int(c.charset);
    }
}

TEST(EmfPlayer, StretchDibitsAndBitBlt)
{
    // A 2 x 2 24-bit bitmap, bottom row first: blue, white / red, green.
    U_BITMAPINFOHEADER bh = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 0, 0, 0, 0);
    U_BITMAPINFO* bmi = bitmapinfo_set(bh, nullptr);
    char px[16] = {char(255), 0, 0,         char(255), char(255), char(255), 0, 0,
                   0,         0, char(255), 0,         char(255), 0,         0, 0};
    Emf e;
    e.Add(U_EMRSTRETCHDIBITS_set(Rc(0, 0, 39, 39), Pt(0, 0), Pt(40, 40), Pt(0, 0), Pt(2, 2), U_DIB_RGB_COLORS,
                                 U_SRCCOPY, bmi, 16, px));
    e.Add(U_EMRBITBLT_set(Rc(60, 60, 61, 61), Pt(60, 60), Pt(2, 2), Pt(0, 0), xform_set(1, 0, 0, 1, 0, 0),
                          Col(kWhite), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16, px));
    e.Add(U_EMRSTRETCHBLT_set(Rc(60, 0, 99, 39), Pt(60, 0), Pt(40, 40), Pt(0, 0), Pt(2, 2),
                              xform_set(1, 0, 0, 1, 0, 0), Col(kWhite), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16,
                              px));
    std::free(bmi);
    Picture p;
    ASSERT_TRUE(p.Play(e.Bytes()));
    for (const int x0 : {0, 60}) {
        EXPECT_EQ(p.At(x0 + 10, 10), kRed) << x0;
        EXPECT_EQ(p.At(x0 + 30, 10), kGreen) << x0;
        EXPECT_EQ(p.At(x0 + 10, 30), kBlue) << x0;
        EXPECT_EQ(p.At(x0 + 30, 30), kWhite) << x0;
    }
    EXPECT_EQ(p.At(60, 60), kRed);
    EXPECT_EQ(p.At(61, 60), kGreen);
    EXPECT_EQ(p.At(60, 61), kBlue);
}

TEST(EmfPlayer, MaskBltThroughAScaledPicture)
{
    // A 2 x 2 source through a 2 x 2 mask (ones on the diagonal from the top
    // left), played at four times: the source shows where the mask is 1 and
    // the destination stays elsewhere, each cell 4 pixels square. libuemf's
    // writer of this record points the source's rows at the mask: written by
    // hand, bitmaps after the 128 bytes of fields.
    const uint32_t one = 0x3f800000;  // 1.0f
    std::vector<uint32_t> w = {U_EMR_MASKBLT,
                               240,
                               0,
                               0,
                               1,
                               1,
                               0,
                               0,
                               2,
                               2,
                               0xAACC0020u,
                               0,
                               0,
                               one,
                               0,
                               0,
                               one,
                               0,
                               0,
                               0xFFFFFF,
                               U_DIB_RGB_COLORS,
                               128,
                               40,
                               168,
                               16,
                               0,
                               0,
                               U_DIB_RGB_COLORS,
                               184,
                               48,
                               232,
                               8,
                               40,
                               2,
                               2,
                               1 | 24u << 16,
                               0,
                               16,
                               0,
                               0,
                               0,
                               0,  // source header
                               0xFF0000FF,
                               0x0000FFFF,
                               0x00FF0000,
                               0x000000FF,  // blue, white / red, green
                               40,
                               2,
                               2,
                               1 | 1u << 16,
                               0,
                               8,
                               0,
                               0,
                               2,
                               0,
                               0x000000,
                               0xFFFFFF,  // mask header
                               0x40,
                               0x80};  // mask rows, bottom first
    ASSERT_EQ(w.size() * 4, 240u);
    Emf e;
    e.Raw(w);
    Picture p(400, 400);
    p.img.fill(0xFF808080);
    ASSERT_TRUE(p.Play(e.Bytes()));
    EXPECT_EQ(p.At(1, 1), kRed);
    EXPECT_EQ(p.At(6, 1), 0xFF808080);
    EXPECT_EQ(p.At(1, 6), 0xFF808080);
    EXPECT_EQ(p.At(6, 6), kWhite);
    EXPECT_EQ(p.At(9, 9), 0xFF808080);
}

TEST(EmfPlayer, GradientFill)
{
    U_TRIVERTEX v[] = {{0, 0, 0xFF00, 0, 0, 0},
                       {100, 40, 0, 0, 0xFF00, 0},
                       {0, 50, 0xFF00, 0, 0, 0},
                       {100, 50, 0, 0xFF00, 0, 0},
                       {50, 100, 0, 0, 0xFF00, 0}};
    const uint32_t rect[] = {0, 1};
    const uint32_t tri[] = {0, 1, 2};  // into the record's own three vertices
    Emf e;
    e.Add(U_EMRGRADIENTFILL_set(Rc(0, 0, 99, 39), 2, 1, U_GRADIENT_FILL_RECT_H, v, rect));
    e.Add(U_EMRGRADIENTFILL_set(Rc(0, 50, 99, 99), 3, 1, U_GRADIENT_FILL_TRIANGLE, v + 2, tri));
    Picture p;
    ASSERT_TRUE(p.Play(e.Bytes()));
    EXPECT_TRUE(Near(p.At(1, 20), kRed, 10));
    EXPECT_TRUE(Near(p.At(98, 20), kBlue, 10));
    EXPECT_TRUE(Near(p.At(50, 20), qRgb(128, 0, 128), 10));
    EXPECT_EQ(p.At(50, 45), kWhite);
    // Near each corner its colour; at the centroid a third of each.
    EXPECT_TRUE(Near(p.At(3, 51), kRed, 20));
    EXPECT_TRUE(Near(p.At(96, 51), kGreen, 20));
    EXPECT_TRUE(Near(p.At(50, 97), kBlue, 20));
    EXPECT_TRUE(Near(p.At(50, 67), qRgb(85, 85, 85), 12));
    EXPECT_EQ(p.At(5, 95), kWhite);
}

TEST(EmfPlayer, ObjectTableMisuseIsIgnored)
{
    Emf e(2500, 2500, 4);  // slots 1..3
    e.Brush(1, kRed).NullPen();
    e.Add(
        U_EMRCREATEBRUSHINDIRECT_set(0, logbrush_set(U_BS_SOLID, Col(kBlue), 0)));  // the metafile's own slot
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(9, logbrush_set(U_BS_SOLID, Col(kBlue), 0)));  // past the table
    e.Add(U_EMRSELECTOBJECT_set(0));
    e.Add(U_EMRSELECTOBJECT_set(9));
    e.Add(U_EMRSELECTOBJECT_set(3));                 // empty slot
    e.Add(U_EMRSELECTOBJECT_set(0x80000000u | 77));  // no such stock object
    e.Add(U_EMRDELETEOBJECT_set(2));
    e.Add(U_EMRDELETEOBJECT_set(1));  // deleted while selected: still draws
    e.Add(U_EMRRECTANGLE_set(Rc(10, 10, 40, 40)));
    e.Add(U_EMRSELECTOBJECT_set(1));  // gone now
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(2, logbrush_set(U_BS_SOLID, Col(kGreen), 0)));
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(2, logbrush_set(U_BS_SOLID, Col(kBlue), 0)));  // slot reused
    e.Add(U_EMRSELECTOBJECT_set(2));
    e.Add(U_EMRRECTANGLE_set(Rc(50, 50, 80, 80)));
    Picture p;
    ASSERT_TRUE(p.Play(e.Bytes()));
    EXPECT_EQ(p.At(25, 25), kRed);
    EXPECT_EQ(p.At(65, 65), kBlue);
}

// A dashed pen deleted while selected lives on in the context; widening a
// path swaps in a solid copy and must select the same pen back, not a freed
// one (found by fuzzing).
TEST(EmfPlayer, WideningKeepsAPenDeletedWhileSelected)
{
    Emf e;
    uint32_t dashes[] = {3, 1};
    U_EXTLOGPEN* elp =
        extlogpen_set(U_PS_GEOMETRIC | U_PS_USERSTYLE, 6, U_BS_SOLID, Col(kBlue), 0, 2, dashes);
    e.Add(U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp));
    std::free(elp);
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRDELETEOBJECT_set(1));
    e.Add(U_EMRBEGINPATH_set());
    e.Add(U_EMRMOVETOEX_set(Pt(5, 10)));
    e.Add(U_EMRLINETO_set(Pt(45, 10)));
    e.Add(U_EMRENDPATH_set());
    e.Add(U_EMRWIDENPATH_set());
    e.Add(U_EMRSELECTOBJECT_set(U_BLACK_BRUSH | 0x80000000u));
    e.Add(U_EMRFILLPATH_set(Rc(0, 0, 50, 50)));
    // The pen is still the dashed blue one.
    e.Add(U_EMRMOVETOEX_set(Pt(5, 30)));
    e.Add(U_EMRLINETO_set(Pt(45, 30)));
    Picture p;
    ASSERT_TRUE(p.Play(e.Bytes()));
    EXPECT_EQ(p.At(25, 10), kBlack);
    EXPECT_EQ(p.At(20, 30), kBlue);
}

TEST(EmfPlayer, RangePlaysOnlyItsRecords)
{
    const QByteArray bytes = RedSquare().Bytes();
    HENHMETAFILE mf = SetEnhMetaFileBits(bytes);
    ASSERT_NE(mf, nullptr);
    // Records: header, brush, select, null pen, rectangle, end. From the
    // rectangle on, the default white brush and black pen draw it.
    Picture p;
    p.img.fill(0xFF808080);
    ASSERT_TRUE(
        PlayEnhMetaFileRange(p.dc.get(), mf, QRectF(0, 0, 100, 100), QTransform(), 4, mf->records.size()));
    EXPECT_EQ(p.At(25, 25), kWhite);
    EXPECT_EQ(p.At(10, 25), kBlack);
    EXPECT_EQ(p.At(60, 60), 0xFF808080);
    // Through the caller's own mapping: half size, moved right.
    Picture q;
    ASSERT_TRUE(PlayEnhMetaFileOn(q.dc.get(), mf, QRectF(0, 0, 100, 100), QTransform(0.5, 0, 0, 0.5, 50, 0)));
    EXPECT_EQ(q.At(62, 12), kRed);
    EXPECT_EQ(q.At(25, 25), kWhite);
    DeleteEnhMetaFile(mf);
}

TEST(EmfPlayer, DamagedRecordsAreSkipped)
{
    // Every drawing record of a rich picture, then copies with sizes cut
    // short, counts and offsets garbled and bytes flipped: nothing may read
    // outside its record (the sanitizers watch) and playback still ends.
    Emf e;
    e.Brush(1, kRed);
    U_POINTL pts[] = {{5, 5}, {50, 10}, {30, 60}, {10, 40}};
    U_POINT16 pts16[] = {{5, 5}, {50, 10}, {30, 60}, {10, 40}};
    const uint32_t counts[] = {2, 2};
    e.Add(U_EMRPOLYGON_set(Rc(0, 0, 1, 1), 4, pts));
    e.Add(U_EMRPOLYLINE16_set(Rc(0, 0, 1, 1), 4, pts16));
    e.Add(U_EMRPOLYPOLYGON_set(Rc(0, 0, 1, 1), 2, counts, 4, pts));
    // libuemf's writer of this record overruns its own buffer: written by hand.
    e.Raw({U_EMR_POLYDRAW, 28 + 4 * 8 + 4, 0, 0, 1, 1, 4, 5, 5, 50, 10, 30, 60, 10, 40,
           uint32_t(U_PT_MOVETO | U_PT_LINETO << 8 | U_PT_BEZIERTO << 16 | U_PT_BEZIERTO << 24)});
    e.Add(U_EMRPIE_set(Rc(10, 10, 60, 60), Pt(60, 30), Pt(30, 10)));
    U_RECTL rects[] = {Rc(0, 0, 30, 30), Rc(40, 40, 60, 60)};
    U_RGNDATA* rd = rgndata_set(rgndataheader_set(2, Rc(0, 0, 60, 60)), rects);
    e.Add(U_EMRFILLRGN_set(Rc(0, 0, 60, 60), 1, rd));
    e.Add(U_EMREXTSELECTCLIPRGN_set(U_RGN_AND, rd));
    std::free(rd);
    U_BITMAPINFOHEADER bh = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 0, 0, 0, 0);
    U_BITMAPINFO* bmi = bitmapinfo_set(bh, nullptr);
    char px[16] = {};
    e.Add(U_EMRSTRETCHDIBITS_set(Rc(0, 0, 9, 9), Pt(0, 0), Pt(10, 10), Pt(0, 0), Pt(2, 2), U_DIB_RGB_COLORS,
                                 U_SRCCOPY, bmi, 16, px));
    e.Add(U_EMRSETDIBITSTODEVICE_set(Rc(0, 0, 1, 1), Pt(0, 0), Pt(0, 0), Pt(2, 2), U_DIB_RGB_COLORS, 0, 2,
                                     bmi, 16, px));
    e.Add(U_EMRALPHABLEND_set(Rc(0, 0, 9, 9), Pt(0, 0), Pt(10, 10), Pt(0, 0), Pt(2, 2),
                              xform_set(1, 0, 0, 1, 0, 0), Col(kWhite), U_DIB_RGB_COLORS,
                              U_BLEND{0, 0, 128, 0}, bmi, 16, px));
    e.Add(U_EMRCREATEDIBPATTERNBRUSHPT_set(2, U_DIB_RGB_COLORS, bmi, 16, px));
    std::free(bmi);
    const char16_t s[] = u"AB";
    uint32_t dx[] = {5, 5};
    char* t = emrtext_set(Pt(5, 5), 2, 2, const_cast<char16_t*>(s), U_ETO_OPAQUE, Rc(0, 0, 20, 20), dx);
    e.Add(U_EMREXTTEXTOUTW_set(Rc(0, 0, -1, -1), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
    U_TRIVERTEX v[] = {{0, 0, 0xFF00, 0, 0, 0}, {40, 40, 0, 0, 0xFF00, 0}, {0, 40, 0, 0, 0, 0}};
    const uint32_t tri[] = {0, 1, 2};
    e.Add(U_EMRGRADIENTFILL_set(Rc(0, 0, 40, 40), 3, 1, U_GRADIENT_FILL_TRIANGLE, v, tri));
    e.Add(U_EMRSAVEDC_set());
    e.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    e.Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{100, 100}));
    e.Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{80, 120}));
    e.Add(U_EMRSCALEWINDOWEXTEX_set(3, 2, 2, 3));
    e.Add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0.2f, -0.2f, 1, 3, 4), U_MWT_RIGHTMULTIPLY));
    U_LOGFONT lf = logfont_set(-12, 0, 300, 0, U_FW_NORMAL, 0, 0, 0, U_SHIFTJIS_CHARSET, 0, 0, 0, 0, nullptr);
    e.Add(U_EMREXTCREATEFONTINDIRECTW_set(3, reinterpret_cast<const char*>(&lf), nullptr));
    e.Add(U_EMRSELECTOBJECT_set(3));
    char sj[] = "\x93\xfa\x96";
    uint32_t dx3[] = {4, 4, 4};
    t = emrtext_set(Pt(5, 30), 3, 1, sj, U_ETO_CLIPPED, Rc(0, 0, 30, 40), dx3);
    e.Add(U_EMREXTTEXTOUTA_set(Rc(0, 0, -1, -1), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
    e.Add(
        U_EMRSMALLTEXTOUT_set(Pt(3, 3), 2, U_ETO_SMALL_CHARS, U_GM_COMPATIBLE, 1, 1, Rc(0, 0, 10, 10), "ab"));
    uint32_t dashes[] = {3, 1, 2};
    U_EXTLOGPEN* elp =
        extlogpen_set(U_PS_GEOMETRIC | U_PS_USERSTYLE, 3, U_BS_SOLID, Col(kBlue), 0, 3, dashes);
    e.Add(U_EMREXTCREATEPEN_set(4, nullptr, 0, nullptr, elp));
    std::free(elp);
    e.Add(U_EMRSELECTOBJECT_set(4));
    e.Add(U_EMRPOLYBEZIER_set(Rc(0, 0, 1, 1), 4, pts));
    e.Add(U_EMRPOLYPOLYLINE16_set(Rc(0, 0, 1, 1), 2, counts, 4, pts16));
    e.Add(U_EMRARCTO_set(Rc(5, 5, 30, 30), Pt(30, 15), Pt(5, 15)));
    e.Add(U_EMRANGLEARC_set(Pt(30, 30), 10, 15, 270));
    U_RGNDATA* rd2 = rgndata_set(rgndataheader_set(2, Rc(0, 0, 60, 60)), rects);
    e.Add(U_EMRFRAMERGN_set(Rc(0, 0, 60, 60), 1, U_SIZEL{2, 2}, rd2));
    e.Add(U_EMRINVERTRGN_set(rd2));
    std::free(rd2);
    U_BITMAPINFOHEADER mh = bitmapinfoheader_set(8, 8, 1, 1, U_BI_RGB, 32, 0, 0, 2, 0);
    U_RGBQUAD mono[2] = {rgbquad_set(0, 0, 0, 0), rgbquad_set(255, 255, 255, 0)};
    U_BITMAPINFO* mbmi = bitmapinfo_set(mh, mono);
    char mpx[32] = {char(0xAA), 0, 0, 0, 0x55, 0, 0, 0, char(0xAA), 0, 0, 0, 0x55, 0, 0, 0,
                    char(0xAA), 0, 0, 0, 0x55, 0, 0, 0, char(0xAA), 0, 0, 0, 0x55, 0, 0, 0};
    e.Add(U_EMRCREATEMONOBRUSH_set(5, U_DIB_RGB_COLORS, mbmi, 32, mpx));
    e.Add(U_EMRSELECTOBJECT_set(5));
    e.Add(U_EMRROUNDRECT_set(Rc(2, 2, 50, 50), U_SIZEL{8, 8}));
    bmi = bitmapinfo_set(bh, nullptr);
    e.Add(U_EMRMASKBLT_set(Rc(0, 0, 7, 7), Pt(0, 0), Pt(8, 8), Pt(0, 0), xform_set(1, 0, 0, 1, 0, 0),
                           Col(kWhite), U_DIB_RGB_COLORS, Pt(0, 0), U_DIB_RGB_COLORS, 0xAACC0020u, bmi, 16,
                           px, mbmi, 32, mpx));
    U_POINTL plg[3] = {{10, 0}, {20, 10}, {0, 10}};
    e.Add(U_EMRPLGBLT_set(Rc(0, 0, 20, 10), plg, Pt(0, 0), Pt(2, 2), xform_set(1, 0, 0, 1, 0, 0), Col(kWhite),
                          U_DIB_RGB_COLORS, Pt(0, 0), U_DIB_RGB_COLORS, bmi, 16, px, mbmi, 32, mpx));
    e.Add(U_EMRTRANSPARENTBLT_set(Rc(0, 0, 9, 9), Pt(0, 0), Pt(10, 10), Pt(0, 0), Pt(2, 2),
                                  xform_set(1, 0, 0, 1, 0, 0), Col(kWhite), U_DIB_RGB_COLORS, 0, bmi, 16,
                                  px));
    std::free(bmi);
    std::free(mbmi);
    // libuemf takes the palette by value and keeps one entry: written by hand.
    e.Raw({U_EMR_CREATEPALETTE, 24, 6, 0x0300 | 2u << 16, 0x000000FF, 0x00FF0000});
    e.Add(U_EMRSELECTPALETTE_set(6));
    e.Add(U_EMRREALIZEPALETTE_set());
    e.Add(U_EMRBEGINPATH_set());
    e.Add(U_EMRPOLYGON16_set(Rc(0, 0, 1, 1), 4, pts16));
    e.Add(U_EMRENDPATH_set());
    e.Add(U_EMRWIDENPATH_set());
    e.Add(U_EMRSELECTCLIPPATH_set(U_RGN_OR));
    e.Add(U_EMRRESTOREDC_set(-1));
    e.Add(U_EMRDELETEOBJECT_set(4));
    e.Add(U_EMREXTFLOODFILL_set(Pt(20, 20), Col(kBlack), U_FLOODFILLBORDER));
    const QByteArray good = e.Bytes();
    {
        Picture p;
        ASSERT_TRUE(p.Play(good));
        EXPECT_FALSE(p.Ink().isEmpty());
    }

    // Record offsets, to damage record bodies while keeping the frames whole.
    std::vector<std::pair<int, int>> recs;
    for (int off = 0; off + 8 <= good.size();) {
        uint32_t size;
        std::memcpy(&size, good.constData() + off + 4, 4);
        recs.emplace_back(off, int(size));
        off += int(size);
    }
    std::mt19937 rng(12345);
    const uint32_t nasty[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFF, 0x10000, 8, 16};
    for (int round = 0; round < 400; ++round) {
        QByteArray bad = good;
        for (int k = 0; k < 6; ++k) {
            const auto& [off, size] = recs[1 + rng() % (recs.size() - 2)];
            const int at = off + 8 + 4 * int(rng() % std::max(1, (size - 8) / 4));
            if (at + 4 > off + size) continue;
            const uint32_t val = rng() % 2 ? nasty[rng() % 8] : uint32_t(rng());
            std::memcpy(bad.data() + at, &val, 4);
        }
        Picture p(64, 64);
        HENHMETAFILE mf = SetEnhMetaFileBits(bad);
        ASSERT_NE(mf, nullptr);
        PlayEnhMetaFile(p.dc.get(), mf, std::array<RECT, 1>{RECT{0, 0, 64, 64}}.data());
        DeleteEnhMetaFile(mf);
    }
    // Truncated copies: the last record cut off, the totals left as they were.
    for (int cut = 108; cut < good.size(); cut += 4 * 7) {
        QByteArray bad = good.left(cut);
        const uint32_t total = uint32_t(bad.size());
        std::memcpy(bad.data() + 48, &total, 4);
        HENHMETAFILE mf = SetEnhMetaFileBits(bad);
        if (!mf) continue;
        Picture p(64, 64);
        PlayEnhMetaFile(p.dc.get(), mf, std::array<RECT, 1>{RECT{0, 0, 64, 64}}.data());
        DeleteEnhMetaFile(mf);
    }
}
