/*
 * Checks QemImage against plain expected values, from a fresh image without pixels to the
 * clipboard, the class registry and GDI handles. A test builds its image with Create, CreateDib,
 * AttachDib or the Patterned fixture, acts on it and reads the result back through accessors,
 * PixelAt or raw bytes. The setting-up steps use ASSERT, so a test stops before it would use a
 * missing DIB or object. Functions that return int give 1 for success and 0 for refusal, and
 * several tests also check that a refusal leaves the image as it was.
 */
#include "engine/raster/qem_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QMimeData>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_engine_startup.h"
#include "engine/raster/raster_services.h"
#include "engine/raster/testing/image_fixtures.h"
#include "platform/gfx/gdi_objects.h"
#include "util/core/zu_file.h"
#include "util/core/zu_sys.h"

using RasterTest::Patterned;
using RasterTest::PixelAt;

namespace {

// Copies the eight bytes out rather than casting the pointer: a byte array need not be aligned for
// a double, and memcpy keeps clear of the aliasing rules.
double DoubleAt(const uint8_t* p)
{
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

TEST(QemImage, NewImageHasTheStatedDefaultsAndNoPixels)
{
    QemImage image;
    // The default title depends on the system language, so the expected word is chosen by the same
    // question.
    const QString word = ZuSys::IsJapanese() ? QStringLiteral("ビットマップ") : QStringLiteral("Bitmap");
    EXPECT_EQ(image.GetTitle(), QStringLiteral("%1-%2").arg(word).arg(image.GetId()));
    EXPECT_EQ(image.GetTransparentColor(), 0xC0C0C0u);
    EXPECT_EQ(image.GetTransparent(), 0);
    EXPECT_EQ(image.Resolution, 72);
    EXPECT_EQ(image.JpegQ, 92);
    EXPECT_EQ(image.GetWaveletRatio(), 20);
    EXPECT_EQ(image.GetUserProjection(), 1);
    EXPECT_EQ(image.GetItemCount(), 4);
    // The four points counted above exist from the start, as unset corners with status 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(image.GetControlPoint(i)->status, 0);
    BITMAPINFOHEADER h;
    EXPECT_EQ(image.GetBitmapInfoHeader(h), 0);
    // Accessors of an image without pixels.
    EXPECT_EQ(image.GetDib(), nullptr);
    EXPECT_EQ(image.GetWidth() + image.GetHeight() + image.GetBitCount() + image.GetColorsUsed(), 0);
    EXPECT_EQ(image.GetRowBytes(), 0);
    EXPECT_EQ(image.GetColorTable(), nullptr);
    EXPECT_EQ(image.GetBits(), nullptr);
    // The record holds three doubles in bytes 64 to 87. Bytes 63 and 88, read below, are the
    // neighbours on either side, so a value written one slot off would show.
    const auto& r = image.GetRecord160();
    EXPECT_EQ(DoubleAt(r.data() + 64), 15.0);
    EXPECT_EQ(DoubleAt(r.data() + 72), 210.0);
    EXPECT_EQ(DoubleAt(r.data() + 80), 210.0);
    EXPECT_EQ(r[0] | r[16] | r[63] | r[88] | r[159], 0);
}

TEST(QemImage, IdentityGoesThroughTheRegistry)
{
    auto a = std::make_unique<QemImage>();
    QemImage b;
    EXPECT_NE(a->GetId(), b.GetId());
    EXPECT_TRUE(QemImage::IsAlive(a.get()));
    EXPECT_FALSE(QemImage::IsAlive(nullptr));
    // A new id has to reach the registry as well as the object: the lookup by the new number must
    // find b, and b must still count as alive.
    const int32_t id = b.GetId() + 1000;
    b.SetId(id);
    EXPECT_EQ(QemImage::FindById(id), &b);
    EXPECT_TRUE(QemImage::IsAlive(&b));
    // The id is read first because the object no longer exists after the reset.
    const int32_t gone = a->GetId();
    a.reset();
    EXPECT_EQ(QemImage::FindById(gone), nullptr);
}

TEST(QemImage, RowBytesFollowWidthAndDepth)
{
    struct Case {
        int w, bits;
        int64_t row;
    } cases[] = {{10, 24, 32}, {33, 1, 8}, {1, 1, 4},  {3, 4, 4},
                 {9, 4, 8},    {5, 8, 8},  {3, 16, 8}, {2, 32, 8}};
    // Rows are padded to whole groups of 4 bytes. 10 pixels at 24 bits are 30 bytes and take 32;
    // 33 pixels at 1 bit need 5 bytes and take 8; 3 pixels at 16 bits need 6 and take 8.
    for (const Case& c : cases) {
        QemImage image;
        ASSERT_EQ(image.Create(c.w, 2, c.bits, 0, nullptr, 0), 1);
        EXPECT_EQ(image.GetRowBytes(), c.row) << c.w << "x" << c.bits;
        // A DIB is one block: a 40-byte header, 4 bytes for each colour in the table, then the
        // rows. The 10 x 2 case at 24 bits ends in 2 x 32 = 64 bytes of pixels.
        EXPECT_EQ(image.GetDibSize(), 40 + 4 * image.GetColorsUsed() + c.row * 2);
    }
}

TEST(QemImage, CreateDibRefusesSizesBeyondTheLimitsAndKeepsTheOldDib)
{
    QemImage image;
    ASSERT_EQ(image.Create(3, 2, 24, 0, nullptr, 0), 1);
    const BITMAPINFOHEADER* old = image.GetDib();
    EXPECT_EQ(image.CreateDib(5000001, 1, 24, 0, nullptr, 0, -1), 0);
    EXPECT_EQ(image.CreateDib(1, 5000001, 24, 0, nullptr, 0, -1), 0);
    // At 24 bits this asks for 12,000,000 bytes a row times 4,000,000 rows, a product that 32-bit
    // arithmetic cannot hold.
    EXPECT_EQ(image.CreateDib(4000000, 4000000, 24, 0, nullptr, 0, -1), 0);
    // The same pointer shows that the refused calls neither freed nor replaced the block the image
    // already had.
    EXPECT_EQ(image.GetDib(), old);
    EXPECT_EQ(image.GetWidth(), 3);
}

TEST(QemImage, CreateDibFillsByDepth)
{
    // 8 bits with a 16-entry table: the rest becomes a grey ramp, and the
    // fill takes the nearest entry by 11/59/30, the lower index on a tie.
    RGBQUAD table[16] = {};
    // RGBQUAD lists blue, green, red, so this entry is a red of 250. Entry 5 repeats it to make
    // the tie.
    table[3] = RGBQUAD{0, 0, 250, 0};
    table[5] = RGBQUAD{0, 0, 250, 0};
    QemImage image;
    // The fill colour is a COLORREF with red in its low byte, so 0x0000FF is pure red. Entries 3
    // and 5 are equally near to it and entry 3 must win.
    ASSERT_EQ(image.CreateDib(5, 2, 8, 16, table, 1, 0x0000FF), 1);
    EXPECT_EQ(image.GetColorsUsed(), 256);
    for (int i = 16; i < 256; ++i)
        EXPECT_EQ(image.GetColorTable()[i], (RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
    EXPECT_EQ(PixelAt(image, 0, 0), 3u);
    // The opposite corner shows that the fill reached the last pixel of the last row.
    EXPECT_EQ(PixelAt(image, 4, 1), 3u);

    // 1 bit: nearest entry 1 sets every bit, entry 0 clears them.
    const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // 0xF0F0F0 is nearer to white, entry 1, and 0x101010 is nearer to black, entry 0. The byte
    // read below holds the first eight of the nine pixels.
    ASSERT_EQ(image.CreateDib(9, 2, 1, 2, bw, 1, 0xF0F0F0), 1);
    EXPECT_EQ(image.GetBits()[0], 0xFF);
    ASSERT_EQ(image.CreateDib(9, 2, 1, 2, bw, 1, 0x101010), 1);
    EXPECT_EQ(image.GetBits()[0], 0x00);

    // 4 bits: index x 17 in every byte.
    RGBQUAD four[16] = {};
    four[9] = RGBQUAD{0, 200, 0, 0};
    // 0x00C800 is green 200, exactly entry 9. Two pixels share a byte, so the index stands in both
    // halves: 9 x 17 = 153 = 0x99.
    ASSERT_EQ(image.CreateDib(4, 1, 4, 16, four, 3, 0x00C800), 1);
    EXPECT_EQ(image.GetBits()[0], 0x99);

    // True colour: blue, green, red bytes; the 32-bit top byte from the fill.
    ASSERT_EQ(image.CreateDib(2, 2, 24, 0, nullptr, 1, 0x123456), 1);
    // 0x123456 means red 0x56, green 0x34, blue 0x12. The bytes lie in memory as 12 34 56, and
    // read as a little-endian number they give 0x563412.
    EXPECT_EQ(PixelAt(image, 1, 1), 0x563412u);
    // The cast is needed because 0x80123456 does not fit a positive int32_t. Its top byte 0x80
    // becomes the fourth byte of each pixel.
    ASSERT_EQ(image.CreateDib(2, 2, 32, 0, nullptr, 1, static_cast<int32_t>(0x80123456)), 1);
    EXPECT_EQ(PixelAt(image, 1, 0), 0x80563412u);
    // Without the fill flag every pixel byte is 0xFF.
    ASSERT_EQ(image.CreateDib(2, 2, 24, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFFFFu);
}

TEST(QemImage, SetDpiWritesPelsPerMetreAndAttachTakesThemBack)
{
    QemImage image;
    ASSERT_EQ(image.Create(2, 2, 24, 0, nullptr, 0), 1);
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as 11811.
    image.SetDpi(300);
    EXPECT_EQ(image.GetDib()->biXPelsPerMeter, 11811);
    EXPECT_EQ(image.GetDib()->biYPelsPerMeter, 11811);
    // Detaching passes ownership of the block to the test, which edits the header directly and
    // then hands it back.
    ZuDibPtr dib = image.DetachDib();
    ASSERT_TRUE(dib);
    dib->biXPelsPerMeter = 3937;  // 100 dpi
    // Cleared so that the 100 checked below can only come from the attached header.
    image.Resolution = 0;
    EXPECT_EQ(image.AttachDib(std::move(dib)), nullptr);
    // 3937 x 0.0254 is 99.9998, so the conversion has to round; cutting off the fraction would
    // give 99.
    EXPECT_EQ(image.Resolution, 100);
}

TEST(QemImage, NormalizeFormatBringsSixteenBitsToTwentyFourAndTrimsTiffCodes)
{
    // A 2 x 1 5-5-5 DIB: pure red and pure blue.
    ZuDibPtr dib = ZuDib::Alloc(2, 1, 16, 0);
    ASSERT_TRUE(dib);
    uint8_t* px = ZuDib::Bits(dib.get());
    // The 16-bit pixels are stored low byte first, so 0x7C00 is written as 00 7C.
    px[0] = 0x00;
    px[1] = 0x7C;  // red 0x7C00
    px[2] = 0x1F;
    px[3] = 0x00;  // blue 0x001F
    QemImage image;
    // Attaching normalizes by itself: the depth is already 24 on the next line without a separate
    // call.
    image.AttachDib(std::move(dib));
    ASSERT_EQ(image.GetBitCount(), 24);
    // The full five-bit red, 31, has to widen to 255. A bare shift by three would stop at 248.
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFF0000u);  // bytes b, g, r as a number r << 16
    EXPECT_EQ(PixelAt(image, 1, 0), 0x0000FFu);

    QemImage eight;
    ASSERT_EQ(eight.Create(2, 2, 8, 0, nullptr, 0), 1);
    // The same code is put on an 8-bit and a 1-bit image: normalizing resets it to 0 on the first
    // and keeps it on the second.
    eight.TiffCompress = 5;
    eight.NormalizeFormat(false, 0);
    EXPECT_EQ(eight.TiffCompress, 0);
    QemImage one;
    ASSERT_EQ(one.Create(2, 2, 1, 0, nullptr, 0), 1);
    one.TiffCompress = 5;
    one.NormalizeFormat(false, 0);
    EXPECT_EQ(one.TiffCompress, 5);
}

TEST(QemImage, PixelAndMapPositionsOfARectangleFrame)
{
    QemImage image;
    ASSERT_EQ(image.Create(200, 100, 24, 0, nullptr, 0), 1);
    image.SetCoordType(CoordInfo::kPlane);
    // Corners run lower left, upper left, upper right, lower right. The frame is 1000 x 500 map
    // units for 200 x 100 pixels, so a pixel covers 5 units each way.
    const _FPOINT q[4] = {{1000, 2000}, {1000, 2500}, {2000, 2500}, {2000, 2000}};
    image.SetQuad(q);
    image.Recalc();
    _FPOINT p;
    // Pixel rows count downwards while map y grows upwards, so pixel (0, 0) is the upper left
    // corner, (1000, 2500).
    ASSERT_EQ(image.PixelToMap(0, 0, p), 1);
    EXPECT_DOUBLE_EQ(p.x, 1000);
    EXPECT_DOUBLE_EQ(p.y, 2500);
    // (200, 100) lies one past the last pixel: positions are measured at pixel edges, so the frame
    // spans the full width and height.
    ASSERT_EQ(image.PixelToMap(200, 100, p), 1);
    EXPECT_DOUBLE_EQ(p.x, 2000);
    EXPECT_DOUBLE_EQ(p.y, 2000);
    double x = -1, y = -1;
    ASSERT_EQ(image.MapToPixel(_FPOINT(1000, 2500), x, y), 1);
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    _LPOINT l;
    // This overload gives whole pixels, so its result is compared exactly.
    ASSERT_EQ(image.MapToPixel(_FPOINT(2000, 2000), l), 1);
    EXPECT_EQ(l.x, 200);
    EXPECT_EQ(l.y, 100);
    QemImage empty;
    EXPECT_EQ(empty.PixelToMap(0, 0, p), 0);
}

TEST(QemImage, FourCornerFrameMapsBilinearlyBothWays)
{
    QemImage image;
    ASSERT_EQ(image.Create(100, 50, 8, 0, nullptr, 0), 1);
    image.SetCoordType(CoordInfo::kPlane);
    // A turned quadrilateral: lower left, upper left, upper right, lower right.
    const _FPOINT q[4] = {{0, 0}, {-10, 50}, {90, 70}, {100, 20}};
    image.SetQuad(q);
    image.Recalc();
    ASSERT_EQ(image.Rec().CornersFixed, 1);
    // Two opposite corners, an inner point and a fractional one go to the map and back. For (30,
    // 20) the shares are 0.3 across and 0.4 down, so the map point is (-10, 50) + 0.3 x (100, 20)
    // + 0.4 x (10, -50) = (24, 36).
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, {100.0, 50.0}, {30.0, 20.0}, {77.5, 3.25}}) {
        _FPOINT m;
        ASSERT_EQ(image.PixelToMap(px, py, m), 1);
        double x = 0, y = 0;
        ASSERT_EQ(image.MapToPixel(m, x, y), 1);
        EXPECT_NEAR(x, px, 1e-7);
        EXPECT_NEAR(y, py, 1e-7);
    }
    _FPOINT m;
    image.PixelToMap(0, 0, m);
    EXPECT_DOUBLE_EQ(m.x, -10);
    EXPECT_DOUBLE_EQ(m.y, 50);
}

TEST(QemImage, DupCopiesSettingsFramePointsAndPixels)
{
    auto src = Patterned(7, 5, 8);
    ASSERT_TRUE(src);
    src->SetPathName(QStringLiteral("C:\\a\\b.tif"));
    src->SetMemo(QStringLiteral("memo"));
    src->SetKeyPair(QStringLiteral("k"), QStringLiteral("v"));
    src->TransparentColor = 0x123456;
    src->SetTransparent(1);
    src->Compress = QemImage::kCompressJpeg;
    src->SetCoordType(CoordInfo::kDegree);
    QemImageControlPoint p;
    p.P = _FPOINT(1.5, 2.5);
    p.R = _FPOINT(135, 35);
    // The four corners come first, so this point gets index 4 and the count becomes 5.
    src->AddControlPoint(p);
    src->SetMaskPlane(std::vector<uint8_t>(static_cast<size_t>(5 * 2), 0xA5));

    std::unique_ptr<QemImage> copy = src->Dup(1);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->GetId(), src->GetId());
    // The copy's path gets a tilde before the extension, so it differs from the source's path.
    EXPECT_EQ(copy->GetPathName(), QStringLiteral("C:\\a\\b~.tif"));
    EXPECT_EQ(copy->GetMemo(), QStringLiteral("memo"));
    EXPECT_EQ(copy->GetKeyPair(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(copy->GetTransparentColor(), 0x123456u);
    EXPECT_EQ(copy->Compress, QemImage::kCompressJpeg);
    EXPECT_EQ(copy->GetCoordType(), CoordInfo::kDegree);
    ASSERT_EQ(copy->GetItemCount(), 5);
    EXPECT_EQ(copy->GetControlPoint(4)->R.x, 135);
    EXPECT_EQ(copy->GetMaskPlane(), src->GetMaskPlane());
    ASSERT_EQ(copy->GetDibSize(), src->GetDibSize());
    // Different blocks with equal bytes: the copy owns its DIB, and either image can be changed or
    // destroyed without the other.
    EXPECT_NE(copy->GetDib(), src->GetDib());
    EXPECT_EQ(std::memcmp(copy->GetDib(), src->GetDib(), static_cast<size_t>(src->GetDibSize())), 0);
    EXPECT_FALSE(copy->IsModified());

    // Dup(0) carries over the settings and the frame but neither the pixels nor the mask plane.
    std::unique_ptr<QemImage> info = src->Dup(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetDib(), nullptr);
    EXPECT_EQ(info->GetCoordType(), CoordInfo::kDegree);
    EXPECT_TRUE(info->GetMaskPlane().empty());
    EXPECT_EQ(src->GetMaskPlane().size(), 10u);  // the source keeps its own
    EXPECT_EQ(src->Compress, QemImage::kCompressJpeg);
}

TEST(QemImage, ControlPointArrayKeepsItsCornersAndZeroesWhatItGrows)
{
    QemImage image;
    EXPECT_EQ(image.GetControlPoint(5), nullptr);
    // Indexes 0 to 3 are the corners and cannot be deleted; index 4 below can.
    EXPECT_EQ(image.DeleteControlPoint(3), 0);
    // An index of -1 appends a point and returns it, while an index past the end, as above, gives
    // null.
    QemImageControlPoint* appended = image.GetControlPoint(-1);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->W, 1.0);
    EXPECT_EQ(image.GetItemCount(), 5);
    EXPECT_EQ(image.DeleteControlPoint(4), 1);
    EXPECT_EQ(image.GetItemCount(), 4);

    // Growing zeroes every new slot, the ones at the old capacity too, and
    // SetControlPoint may reach any of them.
    // The append above grew the array once: 1 + 2 x 4 + 256.
    ASSERT_EQ(image.GrowControlPoints(10), 1);
    const int capacity = image.GetControlPointCapacity();
    EXPECT_EQ(capacity, 1 + 2 * 4 + 256);
    // Asking for exactly the capacity does grow the array, so the argument behaves like an index
    // that must become reachable: 265 + 530 + 256 = 1051 slots.
    ASSERT_EQ(image.GrowControlPoints(capacity), 1);
    EXPECT_EQ(image.GetControlPointCapacity(), capacity + 2 * capacity + 256);
    const int grown = image.GetControlPointCapacity();
    for (int i = 4; i < grown; ++i) {
        ASSERT_EQ(image.SetControlPoint(i, QemImageControlPoint{}), 1);
    }
    // With 1051 slots the last valid index is 1050, so 1051 is refused.
    EXPECT_EQ(image.SetControlPoint(grown, QemImageControlPoint{}), 0);
    QemImageControlPoint p;
    p.R.x = 7;
    ASSERT_EQ(image.AddControlPoint(p), 1);
    // The point landed in slot 4, so writing slots with SetControlPoint did not move the place
    // where the next one is added. Adding also marks it with status 1.
    EXPECT_EQ(image.GetControlPoint(4)->status, 1);
    EXPECT_EQ(image.GetControlPoint(4)->R.x, 7);
    image.GetControlPoint(0)->status = 1;
    image.ResetControlPoints();
    EXPECT_EQ(image.GetItemCount(), 4);
    EXPECT_EQ(image.GetControlPoint(0)->status, 0);
}

TEST(QemImage, ClipboardDataCarriesEveryAskedFormat)
{
    auto image = Patterned(4, 3, 24);
    ASSERT_TRUE(image);
    bool ok = false;
    std::unique_ptr<QMimeData> data = image->MakeClipboardData(1 | 2 | 8, nullptr, &ok);
    ASSERT_TRUE(data);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(data->hasFormat(QemClipboard::MimeType(QemClipboard::kImageInfo)));
    EXPECT_TRUE(data->hasFormat(QemClipboard::MimeType(QemClipboard::kImage)));
    const QByteArray bmp = data->data(QStringLiteral("image/bmp"));
    // A BMP file is a 14-byte file header followed by the DIB as it stands in memory.
    ASSERT_EQ(bmp.size(), 14 + image->GetDibSize());
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));

    // The whole image reads back from "QEM7-Image"; the info form has no pixels.
    const QByteArray whole = data->data(QemClipboard::MimeType(QemClipboard::kImage));
    // The const_cast is there because the constructor takes a non-const pointer.
    ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(whole.data())),
                   static_cast<uint64_t>(whole.size()), 0, false);
    QemImage back;
    int code = -1;
    EXPECT_EQ(back.ReadBinary(&file, &code, nullptr), 1);
    EXPECT_EQ(PixelAt(back, 3, 2), PixelAt(*image, 3, 2));
    const QByteArray info = data->data(QemClipboard::MimeType(QemClipboard::kImageInfo));
    ZuMemFile infoFile(reinterpret_cast<uint8_t*>(const_cast<char*>(info.data())),
                       static_cast<uint64_t>(info.size()), 0, false);
    QemImage infoBack;
    // The info form returns 0 because it brings no pixels, yet the title has been read. A 0 here
    // does not mean that the image was left untouched.
    EXPECT_EQ(infoBack.ReadBinary(&infoFile, &code, nullptr), 0);
    EXPECT_EQ(infoBack.GetTitle(), image->GetTitle());

    QemImage empty;
    EXPECT_EQ(empty.MakeClipboardData(15, nullptr, &ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(empty.CopyToClipboard(15, nullptr), 0);
}

TEST(QemImage, StartUpRegistersTheClassByName)
{
    // The class is looked up by name only after this call has registered it.
    InstallEngineRasterServices();
    ASSERT_TRUE(QemClassRegistry::IsRegistered(QStringLiteral("QemImage")));
    std::unique_ptr<QemBase> object = QemClassRegistry::Create(QStringLiteral("QemImage"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetRuntimeClass(), QStringLiteral("QemImage"));
    // The cast checks the real type of the object, beyond the name it reports.
    EXPECT_NE(dynamic_cast<QemImage*>(object.get()), nullptr);
}

}  // namespace

namespace {

TEST(QemImage, DeviceBitmapRoundTripKeepsThePicture)
{
    auto image = Patterned(7, 3, 24);
    HBITMAP bitmap = image->CreateBitmap(nullptr);
    ASSERT_NE(bitmap, nullptr);
    QemImage back;
    ASSERT_EQ(back.SetFromBitmap(bitmap, nullptr, 0, nullptr), 1);
    EXPECT_EQ(back.GetBitCount(), 24);  // deeper bitmaps come back at 24 bits
    // Compared pixel by pixel, not as a block: a row has 21 bytes of colour and 3 of padding, and
    // the padding is no part of the picture.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt(back, x, y), PixelAt(*image, x, y)) << x << "," << y;
    EXPECT_GT(back.Resolution, 0);
    // The caller owns the bitmap handle and frees it after its last use; the palette below is
    // handled the same way.
    DeleteObject(bitmap);
    EXPECT_EQ(back.SetFromBitmap(nullptr, nullptr, 0, nullptr), 0);

    auto indexed = Patterned(4, 4, 8);
    HPALETTE palette = indexed->CreatePalette();
    EXPECT_NE(palette, nullptr);
    DeleteObject(palette);
    QemImage none;
    EXPECT_EQ(none.CreatePalette(), nullptr);
    EXPECT_EQ(none.CreateBitmap(nullptr), nullptr);
}

}  // namespace
