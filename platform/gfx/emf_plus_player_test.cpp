// The EMF+ player against metafiles written by libuemf, an independent
// encoder: each test plays a small picture into a 100 x 100 image (the
// frame is 100 reference pixels at 100 dpi, so world units are pixels
// unless a record says otherwise) and checks colours at chosen points.
// Edges are left alone: Qt and GDI+ rasterise them apart.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "platform/gfx/emf_plus_player.h"
#include "platform/gfx/testing/emf_writer.h"

#include <uemf.h>
#include <upmf.h>

namespace {

// The top 20 bits are the signature and the low 12 bits the graphics version, here 2. The header
// test masks off those low bits with 0xFFFFF000 before it compares.
constexpr uint32_t kVersion = 0xDBC01002;  // EMF+ signature, GDI+ 1.1
constexpr QRgb kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// A metafile under construction: the EMF header, the EMF+ header, then
// whatever the test adds; Finish() closes both and returns the bytes.
class Emf {
public:
    // The frame is in hundredths of a millimetre: 2540 is 25.4 mm, or one inch. The device has
    // 1000 pixels over 254 mm, so 100 an inch, and the frame comes to 100 x 100 pixels. The dpi
    // argument goes only into the EMF+ header and leaves this mapping as it is.
    explicit Emf(bool dual = false, bool video = true, uint32_t dpi = 100)
    {
        // libuemf ties a track to an output file. Finish() takes the bytes from the track's memory
        // buffer instead, so the file copy can go to /dev/null.
        emf_start("/dev/null", 4096, 4096, &et_);
        emf_htable_create(64, 64, &eht_);
        const U_RECTL bounds{0, 0, 99, 99}, frame{0, 0, 2540, 2540};
        const U_SIZEL device{1000, 1000}, mm{254, 254};  // 100 pixels an inch
        // The last argument, 1, hands the record to emf_append, which frees it after copying it
        // into the track. The same holds for the other emf_append calls in this class.
        emf_append(reinterpret_cast<U_ENHMETARECORD*>(
                       U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, mm, 0)),
                   et_, 1);
        // This goes through Add(), so the EMF+ header counts in records_: it is record 1 of the
        // metafile, after the EMF header at 0, and the first record a test adds is number 2.
        Add(U_PMR_HEADER_set(dual, video, Version(), dpi, dpi));
    }
    ~Emf()
    {
        emf_free(&et_);
        emf_htable_free(&eht_);
    }
    static U_PSEUDO_OBJ* Version() { return Keep(U_PMF_GRAPHICSVERSION_set(2)); }
    // Pseudo-objects that only feed others, freed with the metafile.
    static U_PSEUDO_OBJ* Keep(U_PSEUDO_OBJ* po)
    {
        // The list is shared by every Emf, and Finish() of any one of them frees all that is in
        // it. A piece must therefore be copied into a record before the next Finish(), whichever
        // metafile that belongs to.
        Kept().push_back(po);
        return po;
    }

    // One EMF+ record in a comment of its own.
    Emf& Add(U_PSEUDO_OBJ* po) { return Together({po}); }
    // EMF+ records sharing one comment.
    Emf& Together(std::initializer_list<U_PSEUDO_OBJ*> pos)
    {
        // The four signature bytes mark the comment as EMF+. The records follow back to back, with
        // nothing between them.
        QByteArray data("EMF+");
        for (U_PSEUDO_OBJ* po : pos) {
            EXPECT_NE(po, nullptr);
            if (!po) continue;
            data.append(po->Data, qsizetype(po->Used));
            // The record is freed here once its bytes are copied, so what is passed to Add() or
            // Together() must not have gone through Keep() as well, or Finish() would free it a
            // second time.
            U_PO_free(&po);
        }
        emf_append(
            reinterpret_cast<U_ENHMETARECORD*>(U_EMRCOMMENT_set(U_CBDATA(data.size()), data.constData())),
            et_, 1);
        // Counts metafile records, not EMF+ records: a comment that holds several of them still
        // adds one.
        ++records_;
        return *this;
    }
    // Takes ownership of a record made by one of the U_EMR..._set functions. It lies between the
    // EMF+ comments as an ordinary GDI record.
    Emf& Gdi(char* record)
    {
        emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et_, 1);
        ++records_;
        return *this;
    }
    // Index the next record will have in the metafile's record list.
    size_t NextIndex() const { return records_ + 1; }
    // Call it once, as the last step. The order matters: the EMF+ end record must come before the
    // EMF end record, and emf_finish completes the header once all records are in. The result is a
    // deep copy, so it outlives a temporary, as in Emf().Finish().
    QByteArray Finish()
    {
        Add(U_PMR_ENDOFFILE_set());
        emf_append(reinterpret_cast<U_ENHMETARECORD*>(U_EMREOF_set(0, nullptr, et_)), et_, 1);
        emf_finish(et_, eht_);
        // Records hold copies of their pieces by now, so the pieces can go. U_PO_free clears only
        // the loop's copy of each pointer, hence the clear() that follows.
        for (U_PSEUDO_OBJ* po : Kept()) U_PO_free(&po);
        Kept().clear();
        return QByteArray(et_->buf, qsizetype(et_->used));
    }

private:
    static std::vector<U_PSEUDO_OBJ*>& Kept()
    {
        static std::vector<U_PSEUDO_OBJ*> kept;
        return kept;
    }
    EMFTRACK* et_ = nullptr;
    EMFHANDLES* eht_ = nullptr;
    // Records appended after the EMF header. The header itself is not counted, which is why
    // NextIndex() adds one.
    size_t records_ = 0;
};

// ---- pieces of records
U_PSEUDO_OBJ* Argb(QRgb c) { return Emf::Keep(U_PMF_ARGB_set(qAlpha(c), qRed(c), qGreen(c), qBlue(c))); }
// A fill record's brush field holds either an object slot or a colour, and libuemf tells them
// apart by the type of the piece: Id() gives a slot, Argb() a colour in the record.
U_PSEUDO_OBJ* Id(uint32_t id) { return Emf::Keep(U_PMF_4NUM_set(id)); }
U_PSEUDO_OBJ* RectF(float x, float y, float w, float h) { return Emf::Keep(U_PMF_RECTF4_set(x, y, w, h)); }
U_PSEUDO_OBJ* Rects(std::vector<U_PMF_RECTF> r)
{
    return Emf::Keep(U_PMF_RECTFN_set(uint32_t(r.size()), r.data()));
}
// Absolute float points. Tests that want 16-bit or relative points call the libuemf functions for
// those forms directly.
U_PSEUDO_OBJ* Points(std::vector<U_PMF_POINTF> p)
{
    return Emf::Keep(U_PMF_POINTF_set(uint32_t(p.size()), p.data()));
}
// Points are row vectors: x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy. Matrix(0, 1, -1, 0,
// 100, 0), for example, takes (x, y) to (100 - y, x).
U_PSEUDO_OBJ* Matrix(float m11, float m12, float m21, float m22, float dx, float dy)
{
    U_PMF_TRANSFORMMATRIX m{m11, m12, m21, m22, dx, dy};
    return Emf::Keep(U_PMF_TRANSFORMMATRIX_set(&m));
}
// Path-gradient optional data of an identity transform (libuemf writes no
// path gradient without some optional data).
U_PSEUDO_OBJ* Identity()
{
    U_PMF_TRANSFORMMATRIX m{1, 0, 0, 1, 0, 0};
    return Emf::Keep(U_PMF_PATHGRADIENTBRUSHOPTIONALDATA_set(
        U_BD_Transform, Emf::Keep(U_PMF_TRANSFORMMATRIX_set(&m)), nullptr, nullptr));
}
// Gives the bare brush object, not a record: Object() puts it into a slot, a pen embeds it, and
// the continuation test cuts its bytes in two.
U_PSEUDO_OBJ* SolidBrush(QRgb c)
{
    return Emf::Keep(U_PMF_BRUSH_set(kVersion, Emf::Keep(U_PMF_SOLIDBRUSHDATA_set(Argb(c)))));
}
// Makes a record that stores the object in a slot, so unlike the pieces it is not kept: Add()
// takes it and frees it. libuemf reads the object type from the piece.
U_PSEUDO_OBJ* Object(uint32_t id, U_PSEUDO_OBJ* po) { return U_PMR_OBJECT_PO_set(id, po); }
U_PSEUDO_OBJ* FillRect(U_PSEUDO_OBJ* brush, float x, float y, float w, float h)
{
    return U_PMR_FILLRECTS_set(brush, Rects({{x, y, w, h}}));
}
// A pen of a solid colour, with optional data when `optional` is given.
U_PSEUDO_OBJ* PenObject(QRgb c, float width, uint32_t unit = U_UT_World, U_PSEUDO_OBJ* optional = nullptr)
{
    // A pen carries a whole brush object of its own after its width and unit, so its colour does
    // not depend on any brush slot.
    return Emf::Keep(
        U_PMF_PEN_set(kVersion, Emf::Keep(U_PMF_PENDATA_set(unit, width, optional)), SolidBrush(c)));
}
// The first point gets type `first` and the rest get `others`, so a Bezier figure needs one point
// plus a multiple of three. With `close`, the last point is flagged as ending a closed figure. The
// double object is only a workspace: its contents are copied into the path and it is freed here.
U_PSEUDO_OBJ* PathObject(const std::vector<U_PMF_POINTF>& pts, uint8_t first, uint8_t others, bool close)
{
    U_DPSEUDO_OBJ* path = U_PATH_create(int(pts.size()), pts.data(), first, others);
    if (close) U_PATH_closepath(path);
    U_PSEUDO_OBJ* po = Emf::Keep(U_PMF_PATH_set2(kVersion, path));
    U_DPO_free(&path);
    return po;
}

// A finished picture and the player's return value. `ok` stays false when the bytes could not even
// be opened as a metafile.
struct Played {
    QImage img;
    bool ok = false;
};

// Plays onto opaque white, so untouched pixels compare equal to kWhite. The defaults map the
// 100-pixel frame one to one onto the image; another `dest` moves and scales it.
Played Play(const QByteArray& bytes, const EmfPlusPlayOptions& o = {}, QRectF dest = QRectF(0, 0, 100, 100))
{
    Played out;
    out.img = QImage(100, 100, QImage::Format_ARGB32_Premultiplied);
    out.img.fill(kWhite);
    HENHMETAFILE mf = SetEnhMetaFileBits(bytes);
    EXPECT_NE(mf, nullptr);
    if (!mf) return out;
    QPainter p(&out.img);
    out.ok = PlayEmfPlusRecords(p, mf, dest, o);
    // Ends painting explicitly, so that the image is no longer in use as a paint device when it is
    // returned.
    p.end();
    DeleteEnhMetaFile(mf);
    return out;
}

::testing::AssertionResult Near(const QImage& img, int x, int y, QRgb want, int tol = 40)
{
    // For this premultiplied format pixel() gives the stored value. That equals the plain colour
    // for opaque pixels only, so a translucent result has to be compared with its premultiplied
    // form.
    const QRgb got = img.pixel(x, y);
    // The worst of the four channels decides, alpha included. The default tolerance of 40 absorbs
    // antialiasing and rounding but still tells the primary colours and white apart.
    const int d = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                            std::abs(qBlue(got) - qBlue(want)), std::abs(qAlpha(got) - qAlpha(want))});
    if (d <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << x << "," << y << ") got " << std::hex << got << " want " << want;
}

// Counts pixels that are not exactly white, however faint. QRect's right() and bottom() are the
// last column and row inside, hence <=: QRect(10, 10, 80, 30) covers x 10 to 89 and y 10 to 39.
int Ink(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) != kWhite;
    return n;
}

}  // namespace

TEST(EmfPlusInfo, ReadsTheHeaderRecord)
{
    struct Case {
        bool dual, video;
        uint32_t dpi;
    } const cases[] = {{false, true, 96}, {true, false, 300}, {true, true, 100}};
    for (const Case& c : cases) {
        // The dpi values differ from the device's 100 in two of the cases, so a reader that took
        // the resolution from the EMF header would fail there.
        HENHMETAFILE mf = SetEnhMetaFileBits(Emf(c.dual, c.video, c.dpi).Finish());
        ASSERT_NE(mf, nullptr);
        const EmfPlusInfo info = ReadEmfPlusInfo(mf);
        EXPECT_TRUE(info.present);
        EXPECT_EQ(info.dual, c.dual);
        EXPECT_EQ(info.video, c.video);
        EXPECT_EQ(info.logicalDpiX, c.dpi);
        EXPECT_EQ(info.logicalDpiY, c.dpi);
        // 12 bytes of record header (type, flags, size, data size) and four 4-byte fields:
        // version, flags and the two resolutions.
        EXPECT_EQ(info.headerSize, 28u);
        EXPECT_EQ(info.version & 0xFFFFF000u, 0xDBC01000u);
        DeleteEnhMetaFile(mf);
    }

    // A plain metafile has no EMF+ header and nothing for the player.
    EmfTestWriter w(2540, 2540, U_SIZEL{1000, 1000}, U_SIZEL{254, 254});
    w.Add(U_EMRRECTANGLE_set({10, 10, 50, 50}));
    const QByteArray plain = w.Bytes();
    HENHMETAFILE mf = SetEnhMetaFileBits(plain);
    ASSERT_NE(mf, nullptr);
    EXPECT_FALSE(ReadEmfPlusInfo(mf).present);
    DeleteEnhMetaFile(mf);
    // The return value tells "no EMF+ records" from "nothing to draw": the plain metafile gives
    // false, while one with only the EMF+ header and end record gives true.
    EXPECT_FALSE(Play(plain).ok);
    EXPECT_TRUE(Play(Emf().Finish()).ok);
}

// Each square is 20 wide and sampled at its middle. Slot 9 is never filled, so its record must be
// skipped without falling back to the last brush and without stopping the play.
TEST(EmfPlusFill, ObjectBrushInlineColourAndShortRects)
{
    Emf e;
    e.Add(Object(3, SolidBrush(kRed)));
    e.Add(FillRect(Id(3), 10, 10, 20, 20));
    e.Add(FillRect(Argb(kBlue), 50, 10, 20, 20));  // colour in the record itself
    U_PMF_RECT shortRect{10, 50, 20, 20};
    e.Add(U_PMR_FILLRECTS_set(Argb(kGreen), Emf::Keep(U_PMF_RECTN_set(1, &shortRect))));
    e.Add(FillRect(Id(9), 50, 50, 20, 20));  // no such brush: nothing
    const Played r = Play(e.Finish());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(Near(r.img, 20, 20, kRed));
    EXPECT_TRUE(Near(r.img, 60, 20, kBlue));
    EXPECT_TRUE(Near(r.img, 20, 60, kGreen));
    EXPECT_TRUE(Near(r.img, 60, 60, kWhite));
    EXPECT_TRUE(Near(r.img, 40, 40, kWhite));
    // Straight alpha in the colour blends with what lies below.
    Emf h;
    // Alpha 0x80 is 128 of 255. Over white, red keeps 255 x 127 / 255 = 127, while blue is 255 in
    // both layers and stays there.
    h.Add(FillRect(Argb(0x800000FF), 0, 0, 100, 100));
    const QRgb half = Play(h.Finish()).img.pixel(50, 50);
    EXPECT_NEAR(qRed(half), 127, 3);
    EXPECT_EQ(qBlue(half), 255);
}

TEST(EmfPlusFill, ShapesPolygonsAndCurves)
{
    Emf e;
    e.Add(Object(0, SolidBrush(kRed)));
    // The circle has its centre at (20, 20) and radius 20. The point (2, 2) is 18 off both ways,
    // about 25.5 away, so it lies in the box but outside the shape.
    e.Add(U_PMR_FILLELLIPSE_set(Id(0), RectF(0, 0, 40, 40)));
    // Pie of the lower right quarter (clockwise from 0 to 90 degrees).
    e.Add(U_PMR_FILLPIE_set(0, 90, Argb(kBlue), RectF(50, 0, 40, 40)));
    // The long side runs along y = x + 50. At x 36 it is at 86, so (36, 80) is inside; at x 14 it
    // is at 64, so (14, 86) is outside.
    e.Add(U_PMR_FILLPOLYGON_set(Argb(kGreen), Points({{10, 60}, {40, 60}, {40, 90}})));
    // Relative points (1- and 2-byte offsets): a square 60..90.
    const U_PMF_POINTF rel[] = {{60, 60}, {90, 60}, {90, 90}, {60, 90}};
    // Each point is stored as a step from the one before: (60, 60), then (30, 0), (0, 30) and
    // (-30, 0). Reading them as absolute points would put the shape elsewhere.
    e.Add(U_PMR_FILLPOLYGON_set(Argb(kBlue), Emf::Keep(U_PMF_POINTR_set(4, rel))));
    const Played r = Play(e.Finish());
    EXPECT_TRUE(Near(r.img, 20, 20, kRed));
    EXPECT_TRUE(Near(r.img, 2, 2, kWhite));  // outside the ellipse, inside its box
    // The pie's centre is (70, 20). This point is 8 right and 8 down of it, at 45 degrees and
    // inside the sweep; the next two lie at 225 and 315 degrees and stay white.
    EXPECT_TRUE(Near(r.img, 78, 28, kBlue));
    EXPECT_TRUE(Near(r.img, 62, 12, kWhite));
    EXPECT_TRUE(Near(r.img, 78, 12, kWhite));
    EXPECT_TRUE(Near(r.img, 36, 80, kGreen));
    EXPECT_TRUE(Near(r.img, 14, 86, kWhite));
    EXPECT_TRUE(Near(r.img, 75, 75, kBlue));
    EXPECT_TRUE(Near(r.img, 95, 75, kWhite));

    // A closed cardinal curve through a square's corners bulges past its edges.
    Emf c;
    // With tension 0.5 the control points of the top side lie a third of the tangent away, at
    // about (36.7, 23.3) and (63.3, 23.3). The curve then peaks near y 25 at x 50, so y 27 is
    // filled and y 15 is not.
    c.Add(U_PMR_FILLCLOSEDCURVE_set(U_WINDING, 0.5f, Argb(kRed),
                                    Points({{30, 30}, {70, 30}, {70, 70}, {30, 70}})));
    const Played rc = Play(c.Finish());
    EXPECT_TRUE(Near(rc.img, 50, 50, kRed));
    EXPECT_TRUE(Near(rc.img, 50, 27, kRed));
    EXPECT_TRUE(Near(rc.img, 50, 15, kWhite));
}

TEST(EmfPlusFill, SeveralRecordsInOneCommentAndPageUnits)
{
    // Each case puts a 10-pixel square at (10, 10) in its own units; the
    // page transform and the fill share one comment record.
    struct Case {
        int unit;
        // `at` is both the position and the size of the square in page units. At 100 dpi all cases
        // give 10 pixels: display 5 x 2, inch 1 x 0.1 x 100, point 7.2 / 72 x 100, document 30 /
        // 300 x 100, millimetre 2.54 / 25.4 x 100.
        float scale, at;
    } const cases[] = {
        {U_UT_Pixel, 1, 10},   {U_UT_Display, 2, 5},   {U_UT_Inch, 0.1f, 1},
        {U_UT_Point, 1, 7.2f}, {U_UT_Document, 1, 30}, {U_UT_Millimeter, 1, 2.54f},
    };
    for (const Case& c : cases) {
        Emf e;
        // The fill depends on the record before it in the same comment, so a player that read only
        // the first record of a comment, or lost the page transform between the two, would fail
        // here.
        e.Together(
            {U_PMR_SETPAGETRANSFORM_set(c.unit, c.scale), FillRect(Argb(kRed), c.at, c.at, c.at, c.at)});
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 15, 15, kRed)) << c.unit;
        EXPECT_TRUE(Near(r.img, 7, 7, kWhite)) << c.unit;
        EXPECT_TRUE(Near(r.img, 23, 23, kWhite)) << c.unit;
    }
}

TEST(EmfPlusFill, FrameMapsOntoTheDestination)
{
    Emf e;
    // With the destination (50, 0, 50, 100), x becomes 50 + x / 2 and y stays. The square lands on
    // x 50 to 75 and y 0 to 50, so x 80 is already past it.
    e.Add(FillRect(Argb(kRed), 0, 0, 50, 50));
    // Into the right half, squeezed to half its width.
    const Played r = Play(e.Finish(), {}, QRectF(50, 0, 50, 100));
    EXPECT_TRUE(Near(r.img, 60, 40, kRed));
    EXPECT_TRUE(Near(r.img, 40, 40, kWhite));
    EXPECT_TRUE(Near(r.img, 80, 40, kWhite));
    EXPECT_TRUE(Near(r.img, 60, 60, kWhite));
}

TEST(EmfPlusTransform, WorldTransformsStatesAndContainers)
{
    // Each case: records before a red fill of (0,0,10,10), then a point
    // that must be red and one that must stay white.
    struct Case {
        const char* name;
        // A function rather than a ready list, because Matrix() pieces live only until the next
        // Finish(). Each case has to build its records after the previous case's metafile is done.
        std::vector<U_PSEUDO_OBJ*> (*records)();
        QPoint red, white;
    } const cases[] = {
        {"translate",
         [] { return std::vector{U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 30, 40)}; },
         {35, 45},
         {5, 5}},
        {"scale", [] { return std::vector{U_PMR_SCALEWORLDTRANSFORM_set(0, 2, 3)}; }, {15, 25}, {25, 5}},
        {"rotate prepended",
         [] {
             // The first argument 0 prepends: the later record acts on points first. Rotating and
             // then moving takes (x, y) to (50 - y, 50 + x), so the square covers x 40 to 50 and y
             // 50 to 60.
             return std::vector{U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 50, 50),
                                U_PMR_ROTATEWORLDTRANSFORM_set(0, 90)};
         },
         {45, 55},
         {55, 55}},
        {"translate appended",
         [] {
             // The argument 1 appends, so the move comes after the turn: (x, y) goes to (60 - y,
             // x), covering x 50 to 60 and y 0 to 10. Prepended, the move would itself be turned
             // and the square would land below the sample point.
             return std::vector{U_PMR_ROTATEWORLDTRANSFORM_set(0, 90),
                                U_PMR_TRANSLATEWORLDTRANSFORM_set(1, 60, 0)};
         },
         {55, 5},
         {5, 5}},
        {"rotate appended",
         [] {
             // The move goes first and the appended turn acts on its result: (x, y - 60) becomes
             // (60 - y, x). Prepending the turn would put the square above the image.
             return std::vector{U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 0, -60),
                                U_PMR_ROTATEWORLDTRANSFORM_set(1, 90)};
         },
         {55, 5},
         {5, 5}},
        {"set, multiply, reset",
         [] {
             // What counts at the end is a scale by 2 with a move by 30 appended: x runs 30 to 50
             // and y 0 to 20. Prepended, the move would be doubled to 60 and (45, 15) would stay
             // white.
             return std::vector{U_PMR_SETWORLDTRANSFORM_set(Matrix(1, 0, 0, 1, 70, 70)),
                                U_PMR_RESETWORLDTRANSFORM_set(),
                                U_PMR_SETWORLDTRANSFORM_set(Matrix(2, 0, 0, 2, 0, 0)),
                                U_PMR_MULTIPLYWORLDTRANSFORM_set(1, Matrix(1, 0, 0, 1, 30, 0))};
         },
         {45, 15},
         {15, 15}},
        {"save and restore",
         [] {
             // Restoring 7 while 8 is still open must go back to the state saved under 7, past the
             // inner save. The move by 50 is undone and the square is back at the origin.
             return std::vector{U_PMR_SAVE_set(7), U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 50, 50),
                                U_PMR_SAVE_set(8), U_PMR_RESTORE_set(7)};
         },
         {5, 5},
         {55, 55}},
        {"container resets the world inside",
         [] {
             // The outer move still lies beneath the container's own world transform, so 20 + 10
             // puts the square at 30 to 40.
             return std::vector{U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 20, 20),
                                U_PMR_BEGINCONTAINERNOPARAMS_set(3),
                                U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 10, 10)};
         },
         {35, 35},
         {45, 45}},
        {"container ended",
         [] {
             // Ending the container drops the inner move but keeps the outer one, leaving the
             // square at 20 to 30.
             return std::vector{U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 20, 20),
                                U_PMR_BEGINCONTAINERNOPARAMS_set(3),
                                U_PMR_TRANSLATEWORLDTRANSFORM_set(0, 10, 10), U_PMR_ENDCONTAINER_set(3)};
         },
         {25, 25},
         {35, 35}},
        {"container maps its source onto its destination",
         [] {
             // The destination rectangle comes first, then the source. Ten source units become 50
             // pixels from 40 on, a scale of 5, so the fill of (0, 0, 10, 10) covers 40 to 90.
             return std::vector{
                 U_PMR_SETPAGETRANSFORM_set(U_UT_Pixel, 1),
                 U_PMR_BEGINCONTAINER_set(U_UT_Pixel, RectF(40, 40, 50, 50), RectF(0, 0, 10, 10), 1)};
         },
         {85, 85},
         {35, 35}},
    };
    for (const Case& c : cases) {
        Emf e;
        for (U_PSEUDO_OBJ* po : c.records()) e.Add(po);
        e.Add(FillRect(Argb(kRed), 0, 0, 10, 10));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, c.red.x(), c.red.y(), kRed)) << c.name;
        EXPECT_TRUE(Near(r.img, c.white.x(), c.white.y(), kWhite)) << c.name;
    }
}

TEST(EmfPlusPen, WidthUnitsAndDashes)
{
    // A horizontal line from x 10 to 90 along y 50; each case names points
    // that the stroke covers and points it leaves white.
    struct Case {
        const char* name;
        // Built on demand, as the pen and its parts are freed by each case's Finish().
        U_PSEUDO_OBJ* (*pen)();
        std::vector<QPoint> ink, gap;
    } const cases[] = {
        {"6 world units",
         [] { return PenObject(kRed, 6); },
         {{50, 48}, {50, 52}},
         {{50, 45}, {50, 55}, {5, 50}}},
        {"a tenth of an inch",
         [] { return PenObject(kRed, 0.1f, U_UT_Inch); },
         {{50, 46}, {50, 54}},
         {{50, 43}, {50, 57}}},
        {"standard dashes, 3 on 1 off",
         [] {
             // Dash lengths count in pen widths. At width 4, three on and one off are 12 and 4
             // pixels: ink from 10 to 22 and 26 to 38, gaps from 22 to 26 and 38 to 42.
             return PenObject(
                 kRed, 4, U_UT_World,
                 Emf::Keep(U_PMF_PENOPTIONALDATA_set(U_PD_LineStyle, nullptr, 0, 0, 0, 0, U_LS_Dash, 0, 0,
                                                     nullptr, 0, nullptr, nullptr, nullptr)));
         },
         {{16, 50}, {32, 50}},
         {{24, 50}, {40, 50}}},
        {"custom dashes, 2 on 2 off",
         [] {
             // Two on and two off at width 4 are 8 pixels each: ink from 10 to 18 and 26 to 34,
             // gaps from 18 to 26 and 34 to 42. The lengths are read only when both flags, custom
             // style and dash data, are set.
             const U_FLOAT lengths[] = {2, 2};
             return PenObject(
                 kRed, 4, U_UT_World,
                 Emf::Keep(U_PMF_PENOPTIONALDATA_set(
                     U_PD_LineStyle | U_PD_DLData, nullptr, 0, 0, 0, 0, U_LS_Custom, 0, 0,
                     Emf::Keep(U_PMF_DASHEDLINEDATA_set(2, lengths)), 0, nullptr, nullptr, nullptr)));
         },
         {{14, 50}, {30, 50}},
         {{22, 50}, {38, 50}}},
    };
    for (const Case& c : cases) {
        Emf e;
        e.Add(Object(2, c.pen()));
        e.Add(U_PMR_DRAWLINES_set(2, 0, Points({{10, 50}, {90, 50}})));
        const Played r = Play(e.Finish());
        for (QPoint p : c.ink) EXPECT_TRUE(Near(r.img, p.x(), p.y(), kRed)) << c.name;
        for (QPoint p : c.gap) EXPECT_TRUE(Near(r.img, p.x(), p.y(), kWhite)) << c.name;
    }
}

TEST(EmfPlusPen, OutlinesArcsBeziersAndCurves)
{
    Emf e;
    e.Add(Object(1, PenObject(kRed, 3)));
    e.Add(U_PMR_DRAWRECTS_set(1, Rects({{5, 5, 30, 30}})));
    e.Add(U_PMR_DRAWELLIPSE_set(1, RectF(60, 5, 30, 30)));
    // The lower-right quarter of a circle round (50, 70), radius 20.
    e.Add(U_PMR_DRAWARC_set(1, 0, 90, RectF(30, 50, 40, 40)));
    // Only the first of two segments of a curve through three points.
    e.Add(U_PMR_DRAWCURVE_set(1, 0.5f, 0, 1, Points({{5, 95}, {25, 95}, {45, 95}})));
    // The first control point equals the start and the second equals the end, which makes the
    // Bezier a straight line along y 60 and its middle easy to sample.
    e.Add(U_PMR_DRAWBEZIERS_set(1, Points({{70, 60}, {70, 60}, {95, 60}, {95, 60}})));
    const Played r = Play(e.Finish());
    EXPECT_TRUE(Near(r.img, 5, 20, kRed));
    EXPECT_TRUE(Near(r.img, 20, 20, kWhite));
    EXPECT_TRUE(Near(r.img, 75, 5, kRed));
    EXPECT_TRUE(Near(r.img, 75, 20, kWhite));
    // The arc's point at 45 degrees is 20 x 0.707, about 14, from the centre on both axes: (50 +
    // 14, 70 + 14). The opposite point (36, 56) would be inked if the whole circle were drawn.
    EXPECT_TRUE(Near(r.img, 64, 84, kRed));    // 45 degrees: down and right
    EXPECT_TRUE(Near(r.img, 36, 56, kWhite));  // 225 degrees: not drawn
    EXPECT_TRUE(Near(r.img, 15, 95, kRed));
    EXPECT_TRUE(Near(r.img, 35, 95, kWhite));
    EXPECT_TRUE(Near(r.img, 82, 60, kRed));
}

TEST(EmfPlusPath, PointFormsAndTypes)
{
    // The same square 20..80 as float points, 16-bit points, relative
    // points and run-length point types.
    const std::vector<U_PMF_POINTF> sq = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    // One type for each point; the close flag sits on the last point of the figure.
    const uint8_t types[] = {U_PPT_Start, U_PPT_Line, U_PPT_Line, U_PPT_Line | U_PTP_CloseSubpath};
    const U_PMF_POINT shortPts[] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    const uint8_t bz[] = {0, 0};
    // Run lengths: one start point, then three line points, four types for the four points. There
    // is no close flag in this form, but a fill closes the figure by itself.
    const uint8_t runs[] = {1, 3};
    const uint8_t runTypes[] = {U_PPT_Start, U_PPT_Line};
    // Pseudo-objects live until the metafile that uses them is finished,
    // so each case makes its own.
    struct Case {
        const char* name;
        // std::function, as these lambdas capture the arrays above by reference and so cannot turn
        // into plain function pointers.
        std::function<U_PSEUDO_OBJ*()> path;
    } const cases[] = {
        {"float", [&] { return PathObject(sq, U_PPT_Start, U_PPT_Line, true); }},
        {"16-bit",
         [&] {
             return Emf::Keep(U_PMF_PATH_set(kVersion, Emf::Keep(U_PMF_POINT_set(4, shortPts)),
                                             Emf::Keep(U_PMF_PATHPOINTTYPE_set(4, types))));
         }},
        {"relative",
         [&] {
             return Emf::Keep(U_PMF_PATH_set(kVersion, Emf::Keep(U_PMF_POINTR_set(4, sq.data())),
                                             Emf::Keep(U_PMF_PATHPOINTTYPE_set(4, types))));
         }},
        {"run-length types",
         [&] {
             // libuemf writes each run as the point type then a byte with
             // the run count shifted two bits up; the published layout has
             // the Bezier bit, a set bit and the count in that byte's
             // 0x80, 0x40 and 0x3F, so the second bytes are set to that.
             U_PSEUDO_OBJ* rle = Emf::Keep(U_PMF_PATHPOINTTYPERLE_set(2, bz, runs, runTypes));
             // The object ends with the two runs of two bytes each, so the last four bytes are
             // type data. Only the second byte of each run is set: 0x41 for one point and 0x43 for
             // three.
             const size_t at = rle->Used - 4;
             rle->Data[at + 1] = char(0x40 | runs[0]);
             rle->Data[at + 3] = char(0x40 | runs[1]);
             return Emf::Keep(U_PMF_PATH_set(kVersion, Emf::Keep(U_PMF_POINTF_set(4, sq.data())), rle));
         }},
    };
    for (const Case& c : cases) {
        Emf e;
        e.Add(Object(5, c.path()));
        e.Add(U_PMR_FILLPATH_set(5, Argb(kBlue)));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 25, 25, kBlue)) << c.name;
        EXPECT_TRUE(Near(r.img, 75, 75, kBlue)) << c.name;
        EXPECT_TRUE(Near(r.img, 15, 50, kWhite)) << c.name;
        EXPECT_TRUE(Near(r.img, 85, 50, kWhite)) << c.name;
    }

    // A Bezier figure, stroked: a hump from (10, 80) up to about y 35 and down to (90, 80).
    Emf e;
    // Halfway along, the curve is at y = (80 + 3 x 20 + 3 x 20 + 80) / 8 = 35, x = 50. The points
    // at y 60 and 25 lie inside and above the hump and must stay white, since the path is stroked
    // and not filled.
    e.Add(Object(0, PathObject({{10, 80}, {30, 20}, {70, 20}, {90, 80}}, U_PPT_Start, U_PPT_Bezier, false)));
    e.Add(Object(1, PenObject(kRed, 3)));
    e.Add(U_PMR_DRAWPATH_set(0, 1));
    const Played r = Play(e.Finish());
    EXPECT_TRUE(Near(r.img, 50, 35, kRed));
    EXPECT_TRUE(Near(r.img, 50, 60, kWhite));
    EXPECT_TRUE(Near(r.img, 50, 25, kWhite));
}

TEST(EmfPlusClip, RectPathRegionAndCombineModes)
{
    // Clip A = (10,10,40,40) then B = (30,30,40,40) with a mode, fill everything.
    const QPoint onlyA(15, 15), onlyB(65, 65), both(40, 40), neither(90, 10);
    struct Case {
        int mode;
        // Whether the fill shows in A only, in B only, in the overlap and outside both. Exclude
        // keeps A without B; Complement keeps B without A.
        bool a, b, ab, none;
    } const cases[] = {
        {U_CM_Replace, false, true, true, false},  {U_CM_Intersect, false, false, true, false},
        {U_CM_Union, true, true, true, false},     {U_CM_XOR, true, true, false, false},
        {U_CM_Exclude, true, false, false, false}, {U_CM_Complement, false, true, false, false},
    };
    for (const Case& c : cases) {
        Emf e;
        e.Add(U_PMR_SETCLIPRECT_set(U_CM_Replace, RectF(10, 10, 40, 40)));
        // The mode combines the new rectangle with the clip already in place, which is why A is
        // set first with Replace.
        e.Add(U_PMR_SETCLIPRECT_set(c.mode, RectF(30, 30, 40, 40)));
        e.Add(FillRect(Argb(kRed), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, onlyA.x(), onlyA.y(), c.a ? kRed : kWhite)) << c.mode;
        EXPECT_TRUE(Near(r.img, onlyB.x(), onlyB.y(), c.b ? kRed : kWhite)) << c.mode;
        EXPECT_TRUE(Near(r.img, both.x(), both.y(), c.ab ? kRed : kWhite)) << c.mode;
        EXPECT_TRUE(Near(r.img, neither.x(), neither.y(), c.none ? kRed : kWhite)) << c.mode;
    }

    // A path clip, offset, then reset; a region clip of everything but a rectangle.
    Emf e;
    e.Add(Object(0, PathObject({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, U_PPT_Start, U_PPT_Line, true)));
    e.Add(U_PMR_SETCLIPPATH_set(0, U_CM_Replace));
    // The offset moves the clip and not later drawing: the square 0 to 20 becomes x 30 to 50,
    // while the red fill still starts at 0.
    e.Add(U_PMR_OFFSETCLIP_set(30, 0));
    e.Add(FillRect(Argb(kRed), 0, 0, 100, 50));
    e.Add(U_PMR_RESETCLIP_set());
    // A tree node with two children: the left one less the right one. Swapping the children would
    // leave an empty region here, since the small rectangle lies inside the large one.
    U_PSEUDO_OBJ* node = Emf::Keep(U_PMF_REGIONNODE_set(
        U_RNDT_Exclude, Emf::Keep(U_PMF_REGIONNODECHILDNODES_set(
                            Emf::Keep(U_PMF_REGIONNODE_set(U_RNDT_Rect, RectF(0, 0, 100, 100))),
                            Emf::Keep(U_PMF_REGIONNODE_set(U_RNDT_Rect, RectF(40, 60, 20, 20)))))));
    // The 2 counts the child nodes and leaves out the root.
    e.Add(Object(1, Emf::Keep(U_PMF_REGION_set(kVersion, 2, node))));
    e.Add(U_PMR_SETCLIPREGION_set(1, U_CM_Replace));
    // Fills the lower half only, so the red samples at y 10 are left as the path clip made them.
    e.Add(FillRect(Argb(kBlue), 0, 50, 100, 50));
    const Played r = Play(e.Finish());
    EXPECT_TRUE(Near(r.img, 40, 10, kRed));
    EXPECT_TRUE(Near(r.img, 10, 10, kWhite));
    EXPECT_TRUE(Near(r.img, 60, 10, kWhite));
    EXPECT_TRUE(Near(r.img, 20, 70, kBlue));
    EXPECT_TRUE(Near(r.img, 50, 70, kWhite));

    // A region filled: the union of two rectangles.
    Emf f;
    U_PSEUDO_OBJ* both2 = Emf::Keep(U_PMF_REGIONNODE_set(
        U_RNDT_Or, Emf::Keep(U_PMF_REGIONNODECHILDNODES_set(
                       Emf::Keep(U_PMF_REGIONNODE_set(U_RNDT_Rect, RectF(0, 0, 20, 20))),
                       Emf::Keep(U_PMF_REGIONNODE_set(U_RNDT_Rect, RectF(60, 60, 20, 20)))))));
    f.Add(Object(4, Emf::Keep(U_PMF_REGION_set(kVersion, 2, both2))));
    f.Add(U_PMR_FILLREGION_set(4, Argb(kGreen)));
    const Played rf = Play(f.Finish());
    EXPECT_TRUE(Near(rf.img, 10, 10, kGreen));
    EXPECT_TRUE(Near(rf.img, 70, 70, kGreen));
    EXPECT_TRUE(Near(rf.img, 40, 40, kWhite));
}

TEST(EmfPlusBrush, HatchGradientsAndTexture)
{
    // A brush running red to blue over x 0 to 100, so a column's number is its percentage of blue.
    // `flags` must match the optional data, as it says which parts follow.
    auto linear = [](uint32_t flags, U_PSEUDO_OBJ* optional) {
        U_PMF_LINEARGRADIENTBRUSHDATA d{};
        d.Flags = flags;
        d.WrapMode = U_WM_Tile;
        d.RectF = {0, 0, 100, 100};
        d.StartColor = U_PMF_ARGBOBJ_set(255, 255, 0, 0);
        d.EndColor = U_PMF_ARGBOBJ_set(255, 0, 0, 255);
        return Emf::Keep(
            U_PMF_BRUSH_set(kVersion, Emf::Keep(U_PMF_LINEARGRADIENTBRUSHDATA_set(&d, optional))));
    };
    // Left to right, red to blue.
    {
        Emf e;
        uint32_t none = 0;
        // The flags go in by pointer, and the cases below pass the same variable on to linear(),
        // so the optional data and the brush header agree.
        e.Add(Object(0, linear(0, Emf::Keep(U_PMF_LINEARGRADIENTBRUSHOPTIONALDATA_set(&none, nullptr, nullptr,
                                                                                      nullptr, nullptr)))));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 3, 50, kRed, 20));
        EXPECT_TRUE(Near(r.img, 97, 50, kBlue, 20));
        // The colour changes along x only, so two points in one column must match closely.
        EXPECT_TRUE(Near(r.img, 50, 5, r.img.pixel(50, 95), 4));
    }
    // Turned a quarter by its transform: top to bottom.
    {
        uint32_t flags = U_BD_Transform;
        // The matrix takes a gradient point (x, y) to (100 - y, x). The red edge x = 0 thus
        // becomes the top row and the blue edge x = 100 the bottom row.
        U_PSEUDO_OBJ* opt = Emf::Keep(U_PMF_LINEARGRADIENTBRUSHOPTIONALDATA_set(
            &flags, Matrix(0, 1, -1, 0, 100, 0), nullptr, nullptr, nullptr));
        Emf e;
        e.Add(Object(0, linear(flags, opt)));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 50, 3, kRed, 20));
        EXPECT_TRUE(Near(r.img, 50, 97, kBlue, 20));
        EXPECT_TRUE(Near(r.img, 5, 50, r.img.pixel(95, 50), 4));
    }
    // Preset colours: green in the middle.
    {
        // Positions run from 0 to 1 along the gradient, with one colour for each. They replace the
        // brush's own start and end colours; green comes from this list alone.
        const U_FLOAT pos[] = {0, 0.5f, 1};
        U_PMF_ARGB colors[] = {U_PMF_ARGBOBJ_set(255, 255, 0, 0), U_PMF_ARGBOBJ_set(255, 0, 255, 0),
                               U_PMF_ARGBOBJ_set(255, 0, 0, 255)};
        uint32_t flags = U_BD_PresetColors;
        U_PSEUDO_OBJ* opt = Emf::Keep(U_PMF_LINEARGRADIENTBRUSHOPTIONALDATA_set(
            &flags, nullptr, Emf::Keep(U_PMF_BLENDCOLORS_set(3, pos, Emf::Keep(U_PMF_ARGBN_set(3, colors)))),
            nullptr, nullptr));
        Emf e;
        e.Add(Object(0, linear(flags, opt)));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 50, 50, kGreen, 20));
        EXPECT_TRUE(Near(r.img, 2, 50, kRed, 20));
    }
    // Blend factors: the end colour's share rises to all at the middle and falls back.
    {
        // A factor is the end colour's share at its position: 0 is pure red, 1 pure blue. At x 97
        // the share has fallen back to (1 - 0.97) / 0.5 = 0.06, which is within the tolerance of
        // red.
        const U_FLOAT pos[] = {0, 0.5f, 1}, factors[] = {0, 1, 0};
        uint32_t flags = U_BD_BlendFactorsH;
        U_PSEUDO_OBJ* opt = Emf::Keep(U_PMF_LINEARGRADIENTBRUSHOPTIONALDATA_set(
            &flags, nullptr, nullptr, Emf::Keep(U_PMF_BLENDFACTORS_set(3, pos, factors)), nullptr));
        Emf e;
        e.Add(Object(0, linear(flags, opt)));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 50, 50, kBlue, 20));
        EXPECT_TRUE(Near(r.img, 2, 50, kRed, 20));
        EXPECT_TRUE(Near(r.img, 97, 50, kRed, 20));
    }
    // Path gradient: red centre, blue rim of a square.
    {
        const U_PMF_POINTF ring[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        // One rim colour for four boundary points: it has to serve for all of them.
        U_PMF_ARGB rim[] = {U_PMF_ARGBOBJ_set(255, 0, 0, 255)};
        Emf e;
        e.Add(Object(0, Emf::Keep(U_PMF_BRUSH_set(
                            kVersion, Emf::Keep(U_PMF_PATHGRADIENTBRUSHDATA_set(
                                          U_BD_Transform, U_WM_Clamp, U_PMF_ARGBOBJ_set(255, 255, 0, 0),
                                          {50, 50}, Emf::Keep(U_PMF_ARGBN_set(1, rim)),
                                          Emf::Keep(U_PMF_BOUNDARYPOINTDATA_set(4, ring)), Identity()))))));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 50, 50, kRed, 20));
        EXPECT_TRUE(Near(r.img, 2, 50, kBlue, 30));
    }
    // Path gradient over a boundary path: a triangle, blue centre, red rim.
    {
        U_PMF_ARGB rim[] = {U_PMF_ARGBOBJ_set(255, 255, 0, 0)};
        // The centre (50, 66) is 34 above the base, so the sample at y 97 is about nine tenths of
        // the way to the red rim, hence the wider tolerance.
        U_PSEUDO_OBJ* path = PathObject({{0, 100}, {50, 0}, {100, 100}}, U_PPT_Start, U_PPT_Line, true);
        Emf e;
        e.Add(Object(
            0, Emf::Keep(U_PMF_BRUSH_set(
                   kVersion, Emf::Keep(U_PMF_PATHGRADIENTBRUSHDATA_set(
                                 U_BD_Path | U_BD_Transform, U_WM_Clamp, U_PMF_ARGBOBJ_set(255, 0, 0, 255),
                                 {50, 66}, Emf::Keep(U_PMF_ARGBN_set(1, rim)),
                                 Emf::Keep(U_PMF_BOUNDARYPATHDATA_set(path)), Identity()))))));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 50, 66, kBlue, 30));
        EXPECT_TRUE(Near(r.img, 50, 97, kRed, 40));
        EXPECT_TRUE(Near(r.img, 10, 10, kWhite, 4));  // outside the triangle, clamped
    }
    // Horizontal hatch: every eighth device row in the foreground colour.
    {
        Emf e;
        e.Add(
            Object(0, Emf::Keep(U_PMF_BRUSH_set(kVersion, Emf::Keep(U_PMF_HATCHBRUSHDATA_set(
                                                              U_HSP_Horizontal, Argb(kRed), Argb(kBlue)))))));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        const Played r = Play(e.Finish());
        EXPECT_TRUE(Near(r.img, 50, 16, kRed, 4));
        EXPECT_TRUE(Near(r.img, 50, 19, kBlue, 4));
    }
    // Texture of a 2 x 2 checker in raw ARGB pixels, tiled from the origin.
    {
        // Row 0 is red, blue and row 1 is blue, red. Tiling repeats every 2 pixels, so (10, 10)
        // takes texel (0, 0), (11, 10) takes (1, 0) and (11, 11) takes (1, 1).
        const uint8_t px[] = {0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};  // BGRA
        // Width, height, then bytes a row: 2 pixels x 4 bytes = 8.
        U_PMF_BITMAP bs{2, 2, 8, U_PF_32bppARGB, U_BDT_Pixel};
        U_PSEUDO_OBJ* image = Emf::Keep(U_PMF_IMAGE_set(
            kVersion,
            Emf::Keep(U_PMF_BITMAP_set(&bs, Emf::Keep(U_PMF_BITMAPDATA_set(
                                                nullptr, sizeof px, reinterpret_cast<const char*>(px)))))));
        Emf e;
        e.Add(Object(0, Emf::Keep(U_PMF_BRUSH_set(
                            kVersion, Emf::Keep(U_PMF_TEXTUREBRUSHDATA_set(
                                          0, U_WM_Tile,
                                          Emf::Keep(U_PMF_TEXTUREBRUSHOPTIONALDATA_set(nullptr, image))))))));
        e.Add(FillRect(Id(0), 0, 0, 100, 100));
        EmfPlusPlayOptions o;
        // Smoothing could blend neighbouring texels of a pattern this fine, and the tolerance of 4
        // would then fail.
        o.smoothImages = false;
        const Played r = Play(e.Finish(), o);
        EXPECT_TRUE(Near(r.img, 10, 10, kRed, 4));
        EXPECT_TRUE(Near(r.img, 11, 10, kBlue, 4));
        EXPECT_TRUE(Near(r.img, 11, 11, kRed, 4));
    }
}

namespace {

U_PSEUDO_OBJ* PngImage(const QImage& picture)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    picture.save(&buf, "PNG");
    // The row length is 0 because the pixels come as a PNG stream, which carries its own layout.
    U_PMF_BITMAP bs{picture.width(), picture.height(), 0, U_PF_32bppARGB, U_BDT_Compressed};
    return Emf::Keep(U_PMF_IMAGE_set(
        kVersion, Emf::Keep(U_PMF_BITMAP_set(
                      &bs, Emf::Keep(U_PMF_COMPRESSEDIMAGE_set(int32_t(png.size()), png.constData()))))));
}

// An image object holding a whole metafile.
U_PSEUDO_OBJ* MetafileImage(const QByteArray& emf, uint32_t kind = U_MDT_EmfPlusOnly)
{
    QByteArray data;
    // Two 32-bit words come before the metafile's bytes: its kind and its size. The tests pass the
    // kind that matches the bytes they embed.
    const uint32_t head[2] = {kind, uint32_t(emf.size())};
    data.append(reinterpret_cast<const char*>(head), sizeof head);
    data.append(emf);
    // The piece is assembled by hand and given the metafile type, by which U_PMF_IMAGE_set knows
    // what sort of image it wraps. It starts with room for all the data and none used.
    U_PSEUDO_OBJ* po = Emf::Keep(U_PO_create(nullptr, size_t(data.size()), 0, U_PMF_METAFILE_OID));
    U_PO_append(po, data.constData(), size_t(data.size()));
    return Emf::Keep(U_PMF_IMAGE_set(kVersion, po));
}

}  // namespace

TEST(EmfPlusImage, CompressedRawAndIndexedBitmaps)
{
    QImage green(4, 4, QImage::Format_ARGB32);
    green.fill(kGreen);
    // 24-bit rows are padded to 4 bytes: 2 pixels (BGR) + 2 bytes.
    const uint8_t rgb[] = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    // The 8 is the padded row length, not 2 x 3 = 6. With 6, the second row would start in the
    // padding and its colours would be wrong.
    U_PMF_BITMAP bs24{2, 2, 8, U_PF_24bppRGB, U_BDT_Pixel};
    // 8-bit indexed through a two-colour palette.
    U_PMF_ARGB pal[] = {U_PMF_ARGBOBJ_set(255, 0, 0, 255), U_PMF_ARGBOBJ_set(255, 255, 0, 0)};
    // Rows of 4 bytes, 2 pixels and 2 of padding. Palette entry 0 is blue and 1 is red, so row 0
    // is red, blue and row 1 is blue, red.
    const uint8_t idx[] = {1, 0, 0, 0, 0, 1, 0, 0};
    U_PMF_BITMAP bs8{2, 2, 4, U_PF_8bppIndexed, U_BDT_Pixel};

    Emf e;
    e.Add(Object(0, PngImage(green)));
    // The -1 stands for no image attributes object. Four source pixels stretch over 30, covering
    // 10 to 40.
    e.Add(U_PMR_DRAWIMAGE_set(0, -1, U_UT_Pixel, RectF(0, 0, 4, 4), RectF(10, 10, 30, 30)));
    e.Add(Object(
        1, Emf::Keep(U_PMF_IMAGE_set(
               kVersion, Emf::Keep(U_PMF_BITMAP_set(
                             &bs24, Emf::Keep(U_PMF_BITMAPDATA_set(nullptr, sizeof rgb,
                                                                   reinterpret_cast<const char*>(rgb)))))))));
    e.Add(U_PMR_DRAWIMAGE_set(1, -1, U_UT_Pixel, RectF(0, 0, 2, 2), RectF(60, 10, 30, 30)));
    e.Add(Object(
        2, Emf::Keep(U_PMF_IMAGE_set(
               kVersion,
               Emf::Keep(U_PMF_BITMAP_set(
                   &bs8, Emf::Keep(U_PMF_BITMAPDATA_set(Emf::Keep(U_PMF_PALETTE_set(0, 2, pal)), sizeof idx,
                                                        reinterpret_cast<const char*>(idx)))))))));
    // Through three points: mirrored left to right.
    e.Add(U_PMR_DRAWIMAGEPOINTS_set(2, 0, -1, U_UT_Pixel, RectF(0, 0, 2, 2),
                                    Points({{90, 60}, {60, 60}, {90, 90}})));
    EmfPlusPlayOptions o;
    o.smoothImages = false;
    const Played r = Play(e.Finish(), o);
    EXPECT_TRUE(Near(r.img, 25, 25, kGreen, 4));
    EXPECT_TRUE(Near(r.img, 5, 5, kWhite, 4));
    EXPECT_TRUE(Near(r.img, 45, 25, kWhite, 4));
    EXPECT_TRUE(Near(r.img, 65, 15, kRed, 4));
    EXPECT_TRUE(Near(r.img, 85, 15, kBlue, 4));
    EXPECT_TRUE(Near(r.img, 65, 35, kGreen, 4));
    // Indexed: row 0 is (red, blue), mirrored to (blue, red).
    EXPECT_TRUE(Near(r.img, 65, 65, kBlue, 4));
    EXPECT_TRUE(Near(r.img, 85, 65, kRed, 4));
    EXPECT_TRUE(Near(r.img, 65, 85, kRed, 4));
    EXPECT_TRUE(Near(r.img, 85, 85, kBlue, 4));
}

TEST(EmfPlusImage, MetafileImagesPlayWithinADepthLimit)
{
    // Wraps a green picture in `levels` metafiles, each drawing the one within it at full size.
    // Only the innermost has any colour, so the result is green if play reached it and white if
    // not.
    auto nested = [](int levels) {
        Emf inner;
        inner.Add(FillRect(Argb(kGreen), 0, 0, 100, 100));
        // Finishing before the next level begins matters: it frees the kept pieces, and the outer
        // metafile then needs only these bytes.
        QByteArray bytes = inner.Finish();
        for (int i = 0; i < levels; ++i) {
            Emf outer;
            outer.Add(Object(0, MetafileImage(bytes)));
            outer.Add(U_PMR_DRAWIMAGE_set(0, -1, U_UT_Pixel, RectF(0, 0, 100, 100), RectF(0, 0, 100, 100)));
            bytes = outer.Finish();
        }
        return bytes;
    };
    // Drawn into its destination, the source rectangle picking all of it.
    Emf e;
    e.Add(Object(0, MetafileImage(nested(0))));
    // The 100-pixel source shrinks into 25 to 75, so the nested picture's full fill must stop
    // there.
    e.Add(U_PMR_DRAWIMAGE_set(0, -1, U_UT_Pixel, RectF(0, 0, 100, 100), RectF(25, 25, 50, 50)));
    const Played r = Play(e.Finish());
    EXPECT_TRUE(Near(r.img, 50, 50, kGreen));
    EXPECT_TRUE(Near(r.img, 10, 10, kWhite));
    EXPECT_TRUE(Near(r.img, 90, 50, kWhite));

    // Three wrappers must play and twelve, further down, must not: the two cases bracket the limit
    // without fixing its value.
    EXPECT_TRUE(Near(Play(nested(3)).img, 50, 50, kGreen));
    // A plain metafile goes to the GDI player; what it leaves undrawn stays clear.
    EmfTestWriter w(2540, 2540, U_SIZEL{1000, 1000}, U_SIZEL{254, 254});
    // Handle 1 is the first free one. Once the brush is selected, the rectangle after it is filled
    // red.
    w.Add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, U_RGB(255, 0, 0), 0)));
    w.Add(U_EMRSELECTOBJECT_set(1));
    w.Add(U_EMRRECTANGLE_set({0, 0, 50, 50}));
    const QByteArray plain = w.Bytes();
    Emf g;
    g.Add(FillRect(Argb(kBlue), 0, 0, 100, 100));
    g.Add(Object(0, MetafileImage(plain, U_MDT_Emf)));
    // The destination halves the picture: the red 0 to 50 lands on 50 to 75, so (62, 62) is red.
    // The point (90, 90) is inside the image's box but undrawn, so the blue must show through.
    g.Add(U_PMR_DRAWIMAGE_set(0, -1, U_UT_Pixel, RectF(0, 0, 100, 100), RectF(50, 50, 50, 50)));
    const Played rg = Play(g.Finish());
    EXPECT_TRUE(Near(rg.img, 62, 62, kRed));
    EXPECT_TRUE(Near(rg.img, 90, 90, kBlue));
    EXPECT_TRUE(Near(rg.img, 30, 30, kBlue));
    // Deeper than the limit: drawn as far as the limit allows, then nothing.
    EXPECT_TRUE(Near(Play(nested(12)).img, 50, 50, kWhite));
}

TEST(EmfPlusText, StringsInkInsideTheirLayoutBox)
{
    const std::u16string family = u"DejaVu Sans";
    const std::u16string text = u"Hello";
    Emf e;
    e.Add(Object(0, Emf::Keep(U_PMF_FONT_set(kVersion, 20, U_UT_Pixel, 0, uint32_t(family.size()),
                                             reinterpret_cast<const uint16_t*>(family.data())))));
    // Slot 63 holds no object here, so the string is laid out without a format of its own.
    e.Add(U_PMR_DRAWSTRING_set(0, Argb(0xFF000000), 63, uint32_t(text.size()), RectF(10, 10, 80, 30),
                               reinterpret_cast<const uint16_t*>(text.data())));
    // Glyphs given as characters, each at its baseline position. libuemf
    // writes one position fewer than glyphs (and a size for one more than
    // it writes), so the second position is put in and the sizes set here.
    const uint16_t glyphs[] = {'A', 'B'};
    // No matrix is given, so the positions are the last data in the record and another one can be
    // put on at the end.
    U_PSEUDO_OBJ* dds = U_PMR_DRAWDRIVERSTRING_set(0, Argb(0xFF000000), U_DSO_CmapLookup, 0, 2, glyphs,
                                                   Points({{20, 80}}), nullptr);
    ASSERT_NE(dds, nullptr);
    const float second[2] = {50, 80};
    dds = U_PO_append(dds, reinterpret_cast<const char*>(second), sizeof second);
    // Size counts the whole record and data size leaves out the 12-byte header; they sit at bytes
    // 4 and 8. Both must cover the appended position, or the reader would stop short of it.
    const uint32_t size = uint32_t(dds->Used), dataSize = size - 12;
    std::memcpy(dds->Data + 4, &size, 4);
    std::memcpy(dds->Data + 8, &dataSize, 4);
    e.Add(dds);
    const Played r = Play(e.Finish());
    const int inBox = Ink(r.img, QRect(10, 10, 80, 30));
    EXPECT_GT(inBox, 60);
    // A sixth of 20 pixels is 3.3, so the first three columns of the box stay empty.
    EXPECT_EQ(Ink(r.img, QRect(10, 10, 3, 30)), 0);  // a sixth of an em of margin first
    EXPECT_EQ(Ink(r.img, QRect(0, 0, 100, 10)), 0);
    EXPECT_EQ(Ink(r.img, QRect(0, 40, 100, 20)), 0);
    EXPECT_GT(Ink(r.img, QRect(18, 62, 16, 19)), 20);  // "A" above its baseline
    EXPECT_GT(Ink(r.img, QRect(48, 62, 16, 19)), 20);
    // Neither letter goes below the baseline at y 80, so ink here would mean that the positions
    // were taken as the glyphs' tops.
    EXPECT_EQ(Ink(r.img, QRect(0, 84, 100, 16)), 0);
}

TEST(EmfPlusText, GlyphsStretchedBeyondDrawingAreSkipped)
{
    // A world transform that stretches one way and squeezes the other keeps
    // its area, but its glyphs would be hundreds of thousands of pixels
    // wide: not drawn (a rasteriser fails on them). A mild one draws.
    const std::u16string family = u"DejaVu Sans";
    const std::u16string text = u"Hello";
    struct Case {
        // In the first case an em of 20 becomes 200000 pixels wide and 0.016 high, yet the
        // determinant is only 10000 x 0.0008 = 8. The second case does the same with the axes
        // swapped, so both directions have to be measured.
        float m11, m12, m21, m22;
        bool inks;
    } const cases[] = {{1e4f, 0, 0, 8e-4f, false}, {0, 8e-4f, 1e4f, 0, false}, {2, 0, 0, 0.5f, true}};
    for (const Case& c : cases) {
        Emf e;
        e.Add(Object(0, Emf::Keep(U_PMF_FONT_set(kVersion, 20, U_UT_Pixel, 0, uint32_t(family.size()),
                                                 reinterpret_cast<const uint16_t*>(family.data())))));
        e.Add(U_PMR_SETWORLDTRANSFORM_set(Matrix(c.m11, c.m12, c.m21, c.m22, 0, 0)));
        // A box without size only places the text: the mild case has to show ink with it.
        e.Add(U_PMR_DRAWSTRING_set(0, Argb(0xFF000000), 63, uint32_t(text.size()), RectF(2, 20, 0, 0),
                                   reinterpret_cast<const uint16_t*>(text.data())));
        const Played r = Play(e.Finish());
        EXPECT_EQ(Ink(r.img, QRect(0, 0, 100, 100)) > 0, c.inks) << c.m11 << " " << c.m21;
    }
}
TEST(EmfPlusState, ClearCompositingAndSmoothing)
{
    Emf e;
    e.Add(U_PMR_CLEAR_set(Argb(kGreen)));
    e.Add(U_PMR_SETCOMPOSITINGMODE_set(1));  // source copy: alpha replaces what lies below
    // Straight 0x800000FF is stored premultiplied: blue 255 x 128 / 255 = 128, giving 0x80000080.
    // Blended in the usual way the pixel would have stayed opaque over the green.
    e.Add(FillRect(Argb(0x800000FF), 10, 10, 20, 20));
    // Back to blending before the squares below, whose soft edges are to mix with the green.
    e.Add(U_PMR_SETCOMPOSITINGMODE_set(0));
    e.Add(U_PMR_SETANTIALIASMODE_set(U_SM_None, 0));
    // The half-pixel offset puts the left edge in the middle of column 50. Without smoothing that
    // column is wholly red or wholly green; which of the two is left to the rasteriser.
    e.Add(FillRect(Argb(kRed), 50.5f, 50.5f, 20, 20));
    e.Add(U_PMR_SETANTIALIASMODE_set(U_SM_AntiAlias8x8, 1));
    // The same edge with smoothing on: column 50 is half covered and must be a mixture.
    e.Add(FillRect(Argb(kRed), 50.5f, 10.5f, 20, 20));
    const Played r = Play(e.Finish());
    EXPECT_TRUE(Near(r.img, 5, 95, kGreen, 0));
    EXPECT_EQ(r.img.pixel(20, 20), 0x80000080u);  // premultiplied half blue
    const QRgb hard = r.img.pixel(50, 60), soft = r.img.pixel(50, 20);
    EXPECT_TRUE(hard == kRed || hard == kGreen) << std::hex << hard;
    EXPECT_TRUE(soft != kRed && soft != kGreen) << std::hex << soft;
}

TEST(EmfPlusText, VerticalCentredFormat)
{
    const std::u16string family = u"DejaVu Sans";
    const std::u16string text = u"Kiv2";
    U_PMF_STRINGFORMAT sf{};
    sf.Version = kVersion;
    sf.Flags = 0x2;  // vertical
    // Alignment 1 centres the text along its own direction, which for vertical text is down the
    // box.
    sf.StringAlignment = 1;
    Emf e;
    e.Add(Object(0, Emf::Keep(U_PMF_FONT_set(kVersion, 16, U_UT_Pixel, 0, uint32_t(family.size()),
                                             reinterpret_cast<const uint16_t*>(family.data())))));
    e.Add(Object(1, Emf::Keep(U_PMF_STRINGFORMAT_set(&sf, nullptr))));
    // The format is now slot 1, filled just above.
    e.Add(U_PMR_DRAWSTRING_set(0, Argb(0xFF000000), 1, uint32_t(text.size()), RectF(40, 5, 20, 90),
                               reinterpret_cast<const uint16_t*>(text.data())));
    const Played r = Play(e.Finish());
    // Lines run down the box, centred along it.
    EXPECT_GT(Ink(r.img, QRect(40, 5, 20, 90)), 40);
    EXPECT_EQ(Ink(r.img, QRect(0, 0, 40, 100)), 0);
    EXPECT_EQ(Ink(r.img, QRect(60, 0, 40, 100)), 0);
    // Text that was not centred would start at one end of the box and leave ink in one of these
    // two 15-row bands.
    EXPECT_EQ(Ink(r.img, QRect(40, 5, 20, 15)), 0);
    EXPECT_EQ(Ink(r.img, QRect(40, 80, 20, 15)), 0);
}

TEST(EmfPlusGdi, GetDcHandsTheFollowingGdiRecordsOver)
{
    Emf e;
    e.Add(FillRect(Argb(kRed), 0, 0, 10, 10));
    e.Add(U_PMR_GETDC_set());
    // The EMF header is 0, the EMF+ header 1, the fill 2 and the "get DC" record 3, so the range
    // starts at 4. It ends before 6, the comment that holds the blue fill.
    const size_t first = e.NextIndex();
    e.Gdi(U_EMRRECTANGLE_set({20, 20, 40, 40}));
    e.Gdi(U_EMRSETPIXELV_set({5, 5}, U_RGB(0, 0, 0)));
    const size_t last = e.NextIndex();
    e.Add(FillRect(Argb(kBlue), 50, 50, 10, 10));
    e.Add(U_PMR_GETDC_set());
    const size_t tail = e.NextIndex();
    e.Gdi(U_EMRRECTANGLE_set({60, 60, 80, 80}));
    const QByteArray bytes = e.Finish();

    std::vector<std::pair<size_t, size_t>> calls;
    EmfPlusPlayOptions o;
    // Only notes the ranges and draws nothing. That is why (5, 5) must still be red below,
    // although a GDI record in the first range sets that pixel to black.
    o.playGdi = [&](size_t a, size_t b) { calls.emplace_back(a, b); };
    const Played r = Play(bytes, o);
    HENHMETAFILE mf = SetEnhMetaFileBits(bytes);
    ASSERT_NE(mf, nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(first, last));
    EXPECT_EQ(mf->records[first].type, EMR_RECTANGLE);
    EXPECT_EQ(mf->records[last - 1].type, EMR_SETPIXELV);
    // The last range runs up to the end-of-file record: its EMF+ end record is a comment.
    EXPECT_EQ(calls[1].first, tail);
    // The end of a range is exclusive, so this is the first record not handed over.
    EXPECT_EQ(mf->records[calls[1].second].type, EMR_GDICOMMENT);
    DeleteEnhMetaFile(mf);
    EXPECT_TRUE(Near(r.img, 5, 5, kRed));
    EXPECT_TRUE(Near(r.img, 55, 55, kBlue));
}

TEST(EmfPlusObject, ContinuedObjectsJoinAcrossRecords)
{
    // The brush is a kept piece, so its bytes stay valid for all four records below, until
    // Finish().
    U_PSEUDO_OBJ* brush = SolidBrush(kRed);
    // The brush is 12 bytes (version, type, colour), so half is 6 rounded down to 4 and the chunks
    // are 4 and 8 bytes. A cut that is not a multiple of 4 would get padding in the middle of the
    // object.
    const size_t n = brush->Used, half = (n / 2) & ~size_t(3);  // libuemf pads chunks to 4 bytes
    Emf e;
    // The third argument marks a chunk with more to come, and the fourth is the size of the whole
    // object, repeated in each chunk.
    e.Add(U_PMR_OBJECT_set(6, U_OT_Brush, 1, uint32_t(n), half, brush->Data));
    e.Add(U_PMR_OBJECT_set(6, U_OT_Brush, 0, uint32_t(n), n - half, brush->Data + half));
    e.Add(FillRect(Id(6), 10, 10, 20, 20));
    // A continuation that claims less than it brings is dropped.
    e.Add(U_PMR_OBJECT_set(7, U_OT_Brush, 1, uint32_t(half), half, brush->Data));
    e.Add(U_PMR_OBJECT_set(7, U_OT_Brush, 0, uint32_t(half), n - half, brush->Data + half));
    e.Add(FillRect(Id(7), 50, 10, 20, 20));
    const Played r = Play(e.Finish());
    EXPECT_TRUE(Near(r.img, 20, 20, kRed));
    EXPECT_TRUE(Near(r.img, 60, 20, kWhite));
}

namespace {

// A metafile with one of most kinds of object and record, for the garbage test.
QByteArray Rich()
{
    Emf e(true);
    e.Add(Object(0, SolidBrush(kRed)));
    e.Add(Object(1, PenObject(kBlue, 3)));
    e.Add(Object(2, PathObject({{10, 80}, {30, 20}, {70, 20}, {90, 80}}, U_PPT_Start, U_PPT_Bezier, true)));
    QImage green(3, 3, QImage::Format_ARGB32);
    green.fill(kGreen);
    e.Add(Object(3, PngImage(green)));
    const std::u16string family = u"DejaVu Sans";
    e.Add(Object(4, Emf::Keep(U_PMF_FONT_set(kVersion, 12, U_UT_Point, 1, uint32_t(family.size()),
                                             reinterpret_cast<const uint16_t*>(family.data())))));
    U_PSEUDO_OBJ* node = Emf::Keep(U_PMF_REGIONNODE_set(
        U_RNDT_Xor,
        Emf::Keep(U_PMF_REGIONNODECHILDNODES_set(
            Emf::Keep(U_PMF_REGIONNODE_set(U_RNDT_Rect, RectF(0, 0, 50, 50))),
            Emf::Keep(U_PMF_REGIONNODE_set(
                U_RNDT_Path, Emf::Keep(U_PMF_REGIONNODEPATH_set(PathObject(
                                 {{0, 0}, {60, 0}, {0, 60}}, U_PPT_Start, U_PPT_Line, true)))))))));
    e.Add(Object(5, Emf::Keep(U_PMF_REGION_set(kVersion, 2, node))));
    const U_PMF_POINTF ring[] = {{0, 0}, {100, 0}, {50, 100}};
    U_PMF_ARGB rim[] = {U_PMF_ARGBOBJ_set(255, 0, 0, 255)};
    e.Add(Object(6, Emf::Keep(U_PMF_BRUSH_set(
                        kVersion, Emf::Keep(U_PMF_PATHGRADIENTBRUSHDATA_set(
                                      U_BD_Transform, U_WM_Clamp, U_PMF_ARGBOBJ_set(255, 255, 0, 0), {50, 50},
                                      Emf::Keep(U_PMF_ARGBN_set(1, rim)),
                                      Emf::Keep(U_PMF_BOUNDARYPOINTDATA_set(3, ring)), Identity()))))));
    // Saves the state before the turn, so the restore near the end also undoes the clip set next.
    e.Together({U_PMR_SETPAGETRANSFORM_set(U_UT_Pixel, 1), U_PMR_SAVE_set(1),
                U_PMR_ROTATEWORLDTRANSFORM_set(0, 10)});
    e.Add(U_PMR_SETCLIPREGION_set(5, U_CM_Intersect));
    e.Add(U_PMR_FILLPATH_set(2, Id(6)));
    e.Add(U_PMR_DRAWPATH_set(2, 1));
    e.Add(U_PMR_FILLELLIPSE_set(Id(0), RectF(10, 10, 30, 20)));
    e.Add(U_PMR_DRAWCLOSEDCURVE_set(1, 0.5f, Points({{10, 10}, {40, 15}, {20, 40}})));
    e.Add(U_PMR_DRAWIMAGE_set(3, -1, U_UT_Pixel, RectF(0, 0, 3, 3), RectF(50, 50, 20, 20)));
    const std::u16string text = u"Kiv";
    e.Add(U_PMR_DRAWSTRING_set(4, Id(0), 63, uint32_t(text.size()), RectF(5, 60, 90, 30),
                               reinterpret_cast<const uint16_t*>(text.data())));
    e.Add(U_PMR_RESTORE_set(1));
    e.Add(U_PMR_GETDC_set());
    e.Gdi(U_EMRRECTANGLE_set({60, 60, 80, 80}));
    e.Add(U_PMR_FILLRECTS_set(Argb(kBlue), Rects({{0, 0, 5, 5}, {90, 90, 5, 5}})));
    return e.Finish();
}

}  // namespace

TEST(EmfPlusGarbage, DamagedCopiesPlayWithoutHarm)
{
    const QByteArray good = Rich();
    // Makes sure the undamaged file plays; otherwise the rounds below could pass without ever
    // reaching the drawing code.
    ASSERT_TRUE(Play(good).ok);
    // Where the EMF+ payloads lie: damage goes there, so the EMF frame
    // stays whole and the player meets it.
    HENHMETAFILE mf = SetEnhMetaFileBits(good);
    ASSERT_NE(mf, nullptr);
    // Offset and length of each payload in the file. Offsets, not pointers, since they are applied
    // to copies and the metafile is deleted before that.
    std::vector<std::pair<qsizetype, qsizetype>> payloads;
    for (const EmfRecord& rec : mf->records)
        if (rec.type == EMR_GDICOMMENT)
            payloads.emplace_back(rec.data - reinterpret_cast<const uint8_t*>(mf->bytes.constData()) + 16,
                                  qsizetype(rec.size) - 16);
    DeleteEnhMetaFile(mf);
    ASSERT_FALSE(payloads.empty());

    // A fixed seed, so that a failing round can be repeated.
    std::mt19937 rng(20261217);
    EmfPlusPlayOptions o;
    // An empty callback, so that the handover of GDI ranges is exercised on damaged data too.
    o.playGdi = [](size_t, size_t) {};
    for (int round = 0; round < 400; ++round) {
        // Every round starts from the whole file, so damage does not pile up.
        QByteArray bad = good;
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            const auto& [at, len] = payloads[rng() % payloads.size()];
            // An empty payload has nothing to damage, and the remainder by its length would divide
            // by zero.
            if (len <= 0) continue;
            const qsizetype pos = at + qsizetype(rng() % uint32_t(len));
            // Mostly whole bytes; sometimes a large count or size.
            if (rng() % 4 == 0 && pos + 4 <= at + len) {
                // Values that upset size arithmetic: 0x40000000 elements of 4 bytes come to
                // exactly 2^32, which wraps to 0 in 32 bits.
                const uint32_t big = (rng() % 2) ? 0xFFFFFFFFu : 0x40000000u;
                std::memcpy(bad.data() + pos, &big, 4);
            } else {
                bad[pos] = char(rng());
            }
        }
        // The result and the picture are ignored, as any outcome will do so long as play comes to
        // an end without a crash.
        Play(bad, o);
    }
    // Truncated EMF+ data: each comment says it carries less than it does.
    for (const auto& [at, len] : payloads)
        for (qsizetype keep : {qsizetype(0), qsizetype(3), len / 2, len - 4}) {
            QByteArray cut = good;
            // The count includes the signature, hence + 4. `len - 4` can be negative for a short
            // payload and is raised to 0, which leaves the signature alone.
            const uint32_t cb = uint32_t(std::max<qsizetype>(keep, 0) + 4);
            // The data count lies 8 bytes before the payload. The record's own size is left as it
            // was, so the metafile can still be walked.
            std::memcpy(cut.data() + at - 8, &cb, 4);
            Play(cut, o);
        }
    // Truncated files are refused before play, or played as far as they go.
    for (qsizetype n = 0; n < good.size(); n += 37) {
        HENHMETAFILE cut = SetEnhMetaFileBits(good.left(n));
        // Refusal is a valid outcome here. Play() is not used because it expects every metafile to
        // open.
        if (!cut) continue;
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        PlayEmfPlusRecords(p, cut, QRectF(0, 0, 100, 100));
        DeleteEnhMetaFile(cut);
    }
}

TEST(EmfPlusGarbage, StatedCountsBeyondTheRecordDrawNothing)
{
    // Rectangle and point counts patched far past the record's data.
    for (uint32_t count : {2u, 0x10000000u, 0xFFFFFFFFu}) {
        Emf e;
        // Metafile record 2, with the polygon as record 3.
        e.Add(FillRect(Argb(kRed), 10, 10, 20, 20));
        e.Add(U_PMR_FILLPOLYGON_set(Argb(kRed), Points({{50, 50}, {90, 50}, {90, 90}})));
        QByteArray bytes = e.Finish();
        // FillRects: EMF+ record header (12), brush (4), count; FillPolygon likewise.
        HENHMETAFILE mf = SetEnhMetaFileBits(bytes);
        ASSERT_NE(mf, nullptr);
        const auto base = reinterpret_cast<const uint8_t*>(mf->bytes.constData());
        // Offset of the count: 16 bytes of comment header and signature, then 12 of EMF+ record
        // header and 4 of brush.
        const qsizetype rects = mf->records[2].data - base + 16 + 16;
        const qsizetype poly = mf->records[3].data - base + 16 + 16;
        DeleteEnhMetaFile(mf);
        // One rectangle is present, so even 2 is too many. 0x10000000 x 16 bytes is 2^32, which
        // would pass a size test done in 32 bits.
        std::memcpy(bytes.data() + rects, &count, 4);
        std::memcpy(bytes.data() + poly, &count, 4);
        const Played r = Play(bytes);
        // Nothing at all is drawn, not even the one rectangle whose data is whole.
        EXPECT_TRUE(Near(r.img, 20, 20, kWhite)) << count;
        // This point is inside the triangle, whose long side is y = x. A count of 2 fits the data
        // there, but two points enclose no area.
        EXPECT_TRUE(Near(r.img, 85, 60, kWhite)) << count;
    }
}
