// Metafiles on the smooth-drawing surface, over metafiles written by
// libuemf (an independent EMF and EMF+ writer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "platform/gfx/device_context.h"
#include "platform/gfx/testing/emf_writer.h"
#include "platform/gfx/smooth_graphics.h"

using namespace Gdiplus;

namespace {

// A 100 x 50 mm frame on a 100-dpi reference device: 393.7 x 196.85 px.
class EmfBytes : public EmfTestWriter {
public:
    // The frame is given in hundredths of a millimetre and the device as 1000 x 500 px over 254 x
    // 127 mm: 1000 / 254 * 25.4 gives the 100 dpi, and 100 mm * 1000 / 254 the 393.7 px that the
    // tests meet rounded up to 394.
    EmfBytes() : EmfTestWriter(10000, 5000, sizel_set(1000, 500), sizel_set(254, 127), 2) {}
};

U_RECTL Box(int l, int t, int r, int b) { return rectl_set(point32_set(l, t), point32_set(r, b)); }

// GDI records: a red brush filling the left half of the frame.
QByteArray RedLeftHalf()
{
    EmfBytes e;
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, U_RGB(255, 0, 0), 0)));
    e.Add(U_EMRSELECTOBJECT_set(1));
    // Without the null pen the default black pen would outline the rectangle.
    e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
    // 197 is half of the 394 px width and the whole 197 px height.
    e.Add(U_EMRRECTANGLE_set(Box(0, 0, 197, 197)));
    return e.Bytes();
}

// The logical resolutions 120 and 144 differ from each other and from the device's 100 dpi, so a
// header check fails if the axes are swapped or the EMF resolution is reported instead.
U_PSEUDO_OBJ* PlusHeader(bool dual, bool video)
{
    U_PSEUDO_OBJ* version = U_PMF_GRAPHICSVERSION_set(2);
    U_PSEUDO_OBJ* header = U_PMR_HEADER_set(dual, video, version, 120, 144);
    U_PO_free(&version);
    return header;
}

// EMF+ records: a blue inline-colour fill of the right half of the frame.
QByteArray BlueRightHalfPlus(bool dual, bool getDcWithRedLeft = false)
{
    EmfBytes e;
    U_PSEUDO_OBJ* colour = U_PMF_ARGB_set(255, 0, 0, 255);
    // This is x, y, width, height, not the edges Box takes: the fill runs from 197 to 394 across.
    U_PMF_RECT r{197, 0, 197, 197};
    U_PSEUDO_OBJ* rects = U_PMF_RECTN_set(1, &r);
    e.AddPlus({PlusHeader(dual, true), U_PMR_FILLRECTS_set(colour, rects)});
    // The colour and the rectangles may go only now that the fill record has been built from them.
    U_PO_free(&colour);
    U_PO_free(&rects);
    if (getDcWithRedLeft) {
        // A player of EMF+ records passes over plain GDI records except those that follow a get-DC
        // record, up to the next EMF+ record; without this one the red half would not be drawn.
        e.AddPlus({U_PMR_GETDC_set()});
        e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, U_RGB(255, 0, 0), 0)));
        e.Add(U_EMRSELECTOBJECT_set(1));
        e.Add(U_EMRSELECTOBJECT_set(U_NULL_PEN));
        e.Add(U_EMRRECTANGLE_set(Box(0, 0, 197, 197)));
    }
    e.AddPlus({U_PMR_ENDOFFILE_set()});
    return e.Bytes();
}

// Owns the metafile handle, so it must not be copied. Tests declare it before the Metafile made
// from it, so that it is destroyed after that.
struct Handle {
    explicit Handle(const QByteArray& b) : h(SetEnhMetaFileBits(b)) {}
    ~Handle() { DeleteEnhMetaFile(h); }
    HENHMETAFILE h;
};

QRgb At(const Bitmap& b, int x, int y)
{
    // If GetPixel fails without writing, the result stays transparent black, which matches none of
    // the expected colours.
    ARGB c = 0;
    b.GetPixel(x, y, &c);
    return QRgb(c);
}

// The limit is on the sum of the four channel differences, not on each: 0xFFF80808 against red is
// 7 + 8 + 8 = 23 and passes. Alpha counts too, so a clear pixel never passes for an opaque one.
void ExpectColour(QRgb got, QRgb want, const char* where)
{
    EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                  std::abs(qBlue(got) - qBlue(want)) + std::abs(qAlpha(got) - qAlpha(want)),
              24)
        << where << ": got " << std::hex << got << " want " << want;
}

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A white 200 x 100 canvas with the metafile drawn into (0, 0, 200, 100).
Bitmap Canvas() { return Bitmap(200, 100, PixelFormat32bppARGB); }

void Clear(Bitmap& b)
{
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) b.SetPixel(x, y, kWhite);
}

TEST(Metafile, HeaderOfEachKind)
{
    Handle plain(RedLeftHalf());
    Handle only(BlueRightHalfPlus(false));
    Handle dual(BlueRightHalfPlus(true));
    // Stops here on a null handle, since plain.h is dereferenced below.
    ASSERT_TRUE(plain.h && only.h && dual.h);

    MetafileHeader h;
    ASSERT_EQ(Metafile::GetMetafileHeader(plain.h, &h), Ok);
    EXPECT_EQ(h.GetType(), MetafileTypeEmf);
    EXPECT_TRUE(h.IsEmf());
    EXPECT_TRUE(h.IsEmfOrEmfPlus());
    EXPECT_FALSE(h.IsEmfPlus());
    EXPECT_FALSE(h.IsDisplay());
    EXPECT_NEAR(h.GetDpiX(), 100.0, 0.01);
    EXPECT_NEAR(h.GetDpiY(), 100.0, 0.01);
    Rect bounds;
    h.GetBounds(&bounds);
    EXPECT_EQ(bounds.X, 0);
    EXPECT_EQ(bounds.Width, 394);
    EXPECT_EQ(bounds.Height, 197);
    EXPECT_EQ(h.GetMetafileSize(), plain.h->header.nBytes);
    EXPECT_EQ(h.GetVersion(), 0x10000u);
    ASSERT_NE(h.GetEmfHeader(), nullptr);
    EXPECT_EQ(h.GetEmfHeader()->rclFrame, (RECT{0, 0, 10000, 5000}));

    // The same header object is filled again, so nothing of the plain EMF's answers may remain in
    // it.
    ASSERT_EQ(Metafile::GetMetafileHeader(only.h, &h), Ok);
    EXPECT_TRUE(h.IsEmfPlusOnly());
    EXPECT_FALSE(h.IsEmfPlusDual());
    EXPECT_TRUE(h.IsEmfPlus());
    EXPECT_TRUE(h.IsDisplay());
    EXPECT_EQ(h.LogicalDpiX, 120);
    EXPECT_EQ(h.LogicalDpiY, 144);
    // The upper 20 bits are the EMF+ signature, the low 12 the graphics version 2 set in
    // PlusHeader.
    EXPECT_EQ(h.GetVersion(), 0xDBC01002u);
    EXPECT_GT(h.EmfPlusHeaderSize, 0);

    ASSERT_EQ(Metafile::GetMetafileHeader(dual.h, &h), Ok);
    EXPECT_EQ(h.GetType(), MetafileTypeEmfPlusDual);
    EXPECT_FALSE(h.IsEmfPlusOnly());

    EXPECT_EQ(Metafile::GetMetafileHeader(nullptr, &h), InvalidParameter);
    Metafile none(nullptr);
    EXPECT_NE(none.GetLastStatus(), Ok);
    EXPECT_EQ(none.GetMetafileHeader(&h), none.GetLastStatus());
}

TEST(Metafile, DrawsOnImagesAndDeviceContexts)
{
    Handle plain(RedLeftHalf());
    Metafile mf(plain.h);
    ASSERT_EQ(mf.GetLastStatus(), Ok);
    EXPECT_EQ(mf.GetType(), ImageTypeMetafile);
    EXPECT_EQ(mf.GetWidth(), 394u);

    // On an image, through the surface's world transform (shifted by 10 px).
    Bitmap canvas = Canvas();
    Clear(canvas);
    {
        // The surface is destroyed at the end of this block, before the pixels are read.
        std::unique_ptr<Graphics> g(Graphics::FromImage(&canvas));
        ASSERT_TRUE(g);
        Matrix shift;
        shift.Translate(10, 0);
        g->SetTransform(&shift);
        // With the shift the picture covers x 10 to 190, and its red half ends at 10 + 90 = 100.
        ASSERT_EQ(g->DrawImage(&mf, RectF{0, 0, 180, 100}), Ok);
    }
    ExpectColour(At(canvas, 5, 50), kWhite, "left of the shifted picture");
    ExpectColour(At(canvas, 20, 50), kRed, "left half");
    ExpectColour(At(canvas, 95, 50), kRed, "just inside the half");
    ExpectColour(At(canvas, 150, 50), kWhite, "right half");

    // On a device context, inside the surface's clip only.
    QImage target(200, 100, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        std::unique_ptr<CDC> dc = CDC::FromImage(&target);
        std::unique_ptr<Graphics> g(Graphics::FromHDC(dc.get()));
        ASSERT_TRUE(g);
        g->SetClip(Rect{0, 0, 50, 100});
        ASSERT_EQ(g->DrawImage(&mf, RectF{0, 0, 200, 100}), Ok);
    }
    ExpectColour(target.pixel(25, 50), kRed, "inside the clip");
    // The red half reaches x = 100, so only the clip keeps this pixel white.
    ExpectColour(target.pixel(75, 50), kWhite, "outside the clip");
    ExpectColour(target.pixel(150, 50), kWhite, "right half");
}

TEST(Metafile, SourceRectangleSelectsAPart)
{
    Handle plain(RedLeftHalf());
    Metafile mf(plain.h);
    Bitmap canvas = Canvas();
    Clear(canvas);
    {
        std::unique_ptr<Graphics> g(Graphics::FromImage(&canvas));
        // The middle of the picture (red then white) into the left half.
        ASSERT_EQ(g->DrawImage(&mf, Rect{0, 0, 100, 100}, 97, 0, 200, 197, UnitPixel), Ok);
    }
    ExpectColour(At(canvas, 20, 50), kRed, "red part of the source");
    ExpectColour(At(canvas, 80, 50), kWhite, "white part of the source");
    ExpectColour(At(canvas, 150, 50), kWhite, "nothing past the destination");

    // Rendered as pixels at its own size.
    const QImage pixels = mf.Source(QRect(0, 0, 394, 197));
    ASSERT_EQ(pixels.size(), QSize(394, 197));
    ExpectColour(pixels.pixel(50, 100), kRed, "raster, left");
    EXPECT_EQ(qAlpha(pixels.pixel(300, 100)), 0) << "raster, right stays clear";
}

TEST(Metafile, PlaysEmfPlusRecordsAndTheirGdiParts)
{
    Handle only(BlueRightHalfPlus(false, true));
    ASSERT_TRUE(only.h);
    Metafile mf(only.h);
    Bitmap canvas = Canvas();
    Clear(canvas);
    {
        std::unique_ptr<Graphics> g(Graphics::FromImage(&canvas));
        ASSERT_EQ(g->DrawImage(&mf, RectF{0, 0, 200, 100}), Ok);
    }
    ExpectColour(At(canvas, 150, 50), kBlue, "EMF+ fill");
    ExpectColour(At(canvas, 50, 50), kRed, "GDI records after the get-DC record");
}

TEST(Metafile, FilesOpenAsMetafiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.emf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(RedLeftHalf());
    f.close();
    std::unique_ptr<Image> image(Image::FromFile(path));
    ASSERT_EQ(image->GetLastStatus(), Ok);
    EXPECT_EQ(image->GetType(), ImageTypeMetafile);
    EXPECT_EQ(image->GetHeight(), 197u);

    // A cut-off metafile is no image.
    QByteArray cut = RedLeftHalf();
    // The file is now shorter than the size its header states.
    cut.chop(8);
    // Opening for writing only truncates the file, so no tail of the whole picture is left behind
    // the cut one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cut);
    f.close();
    std::unique_ptr<Image> broken(Image::FromFile(path));
    // The failure is read from the returned image's status, so FromFile must give an object here,
    // not null.
    EXPECT_EQ(broken->GetLastStatus(), UnknownImageFormat);
}

}  // namespace
