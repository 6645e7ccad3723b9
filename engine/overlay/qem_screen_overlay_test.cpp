// Screen overlays: the block against a fixture built with struct and zlib,
// its image section checked by python's zlib, damaged blocks, the KML 2.2
// placement, and overlays painted into an image.
#include "engine/overlay/qem_screen_overlay.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "engine/base/testing/run_tool.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/project_services.h"
#include "util/core/zu_file.h"

namespace {

// A file that does not open gives an empty array and no message here; the caller's own checks must
// catch it.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The returned array is a deep copy, since the memory file and its buffer end with this function.
QByteArray Bytes(QemScreenOverlay& o)
{
    ZuMemFile f;
    EXPECT_EQ(o.Write(&f), 1);
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qsizetype>(f.GetLength()));
}

// Passes the whole size as the block length, so a shortened array stands for a block cut off at
// that byte.
int Read(QemScreenOverlay& o, const QByteArray& bytes)
{
    ZuMemFile f(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())), uint64_t(bytes.size()), 0,
                false);
    return o.ReadBlock(&f, bytes.size());
}

// A bottom-up 24-bit DIB of one colour (0xBBGGRR), with a second colour in
// its left half when given.
QByteArray SolidDib(int w, int h, uint32_t colour, int64_t leftColour = -1)
{
    // Rows are padded to four bytes: 3 pixels take 9 bytes, and (72 + 31) / 32 * 4 gives 12.
    const int row = (24 * w + 31) / 32 * 4;
    // The zero fill matters: header fields not set below, biClrUsed among them, and the row
    // padding stay 0.
    QByteArray dib(40 + row * h, '\0');
    auto* p = reinterpret_cast<uint8_t*>(dib.data());
    QemBytes::PutU32(p, 40);
    QemBytes::PutI32(p + 4, w);
    // A positive height makes the rows bottom-up, though every row here is the same.
    QemBytes::PutI32(p + 8, h);
    QemBytes::PutU16(p + 12, 1);
    QemBytes::PutU16(p + 14, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The 64-bit -1 means no second colour, which leaves every 32-bit value usable, black
            // (0) included. An odd width rounds the left half down.
            const uint32_t c = (leftColour >= 0 && x < w / 2) ? static_cast<uint32_t>(leftColour) : colour;
            uint8_t* px = p + 40 + y * row + 3 * x;
            // The colour has blue in its third byte, while a DIB pixel stores blue first: 0x123456
            // becomes the bytes 12, 34, 56.
            px[0] = static_cast<uint8_t>(c >> 16);  // blue
            px[1] = static_cast<uint8_t>(c >> 8);
            px[2] = static_cast<uint8_t>(c);
        }
    return dib;
}

// The image section of a written block as python's zlib inflates it.
QByteArray PythonInflate(const QByteArray& block)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("overlay.bin"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(block);
    // Closed before the tool starts, so that the bytes still buffered are in the file when python
    // opens it.
    f.close();
    // The descriptor at byte 332 is a stored length, an inflated count and a 64-bit offset from
    // the start of the block. The script inflates just the stored bytes and prints them as hex, as
    // the tool's output comes back as text.
    const QString hex = QemTesting::RunTool(
        QStringLiteral("python3"), {QStringLiteral("-c"),
                                    QStringLiteral("import sys,struct,zlib\n"
                                                   "b=open(sys.argv[1],'rb').read()\n"
                                                   "n,c,o=struct.unpack_from('<iiq',b,332)\n"
                                                   "sys.stdout.write(zlib.decompress(b[o:o+n]).hex())"),
                                    path});
    return QByteArray::fromHex(hex.toLatin1());
}

}  // namespace

TEST(QemScreenOverlayBlock, ReadsTheFixtureAndWritesTheSameHeader)
{
    const QByteArray fixture = Fixture("overlay.bin");
    QemScreenOverlay o;
    ASSERT_EQ(Read(o, fixture), 1);
    EXPECT_EQ(o.visible, 1);
    EXPECT_DOUBLE_EQ(o.overlayX, 0.25);
    EXPECT_DOUBLE_EQ(o.overlayY, 0.75);
    // The units differ between the axes and between the two points, so a field read from a
    // neighbour's place would show.
    EXPECT_EQ(o.overlayYUnits, 1);
    EXPECT_DOUBLE_EQ(o.screenX, 10.0);
    EXPECT_EQ(o.screenXUnits, 1);
    EXPECT_EQ(o.screenYUnits, 2);
    EXPECT_DOUBLE_EQ(o.sizeX, 120.0);
    EXPECT_DOUBLE_EQ(o.sizeY, -1.0);
    // Bit 31 turns the key on and the low 24 bits make white transparent. The stored value is a
    // negative int32, hence the cast.
    EXPECT_EQ(static_cast<uint32_t>(o.colorKey), 0x80FFFFFFu);
    EXPECT_EQ(o.alpha, 200);
    EXPECT_EQ(o.scaleControl.Ctrl, 1);
    EXPECT_FLOAT_EQ(o.scaleControl.MinDenomi, 50000.0f);
    EXPECT_DOUBLE_EQ(o.rotation, 12.5);
    // A name outside ASCII fails if the stored text is decoded one byte to a character.
    EXPECT_EQ(o.GetName(), u"凡例");
    EXPECT_EQ(o.GetHref(), u"files/legend.png");
    EXPECT_EQ(o.GetImage(), Fixture("overlay_dib.bin"));
    EXPECT_TRUE(o.IsDrawable());
    // The range limits zooming out: with a MinDenomi of 50000 the overlay shows at 1:25000 and is
    // gone at 1:100000.
    EXPECT_TRUE(o.IsVisibleAtScale(25000));
    EXPECT_FALSE(o.IsVisibleAtScale(100000));

    const QByteArray again = Bytes(o);
    // Bytes 316 to 363 are left out because they hold the section descriptors, whose compressed
    // length may vary with the compressor.
    EXPECT_EQ(again.left(316), fixture.left(316));
    // From 364 to the header's end at 636 there must be 272 zero bytes.
    EXPECT_EQ(again.mid(364), QByteArray(272, '\0') + again.mid(636));
    // Inflating with another program shows that the section is a plain zlib stream, which a round
    // trip through this class alone would not prove.
    EXPECT_EQ(PythonInflate(again), Fixture("overlay_dib.bin"));
    QemScreenOverlay back;
    ASSERT_EQ(Read(back, again), 1);
    EXPECT_EQ(back.GetImage(), o.GetImage());
    EXPECT_EQ(back.GetHref(), o.GetHref());
    // The base's copy goes through the block form too.
    QemScreenOverlay copy;
    ASSERT_EQ(copy.CopyFrom(o), 1);
    EXPECT_EQ(copy.GetImage(), o.GetImage());
    // The serial identifies the object, not its content, so a copy keeps its own.
    EXPECT_NE(copy.GetSerial(), o.GetSerial());
}

TEST(QemScreenOverlayBlock, DamagedBlocksAndImages)
{
    const QByteArray fixture = Fixture("overlay.bin");
    QemScreenOverlay o;
    // One byte less than the 636-byte header is refused outright.
    EXPECT_EQ(Read(o, fixture.left(635)), 0);
    QByteArray size = fixture;
    // The block opens with its header size, and any other value than 636 must fail before a field
    // is assigned; the fixture would have set visible to 1.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(size.data()), 637);
    EXPECT_EQ(Read(o, size), 0);
    EXPECT_EQ(o.visible, 0);  // nothing taken

    // The undamaged descriptor supplies the true count and offset from which the damaged values
    // are made.
    const auto image = QemSectionDesc16::Load(reinterpret_cast<const uint8_t*>(fixture.constData()) + 332);
    struct Case {
        const char* what;
        int at;         // byte to change
        int32_t value;  // int32 written there
    };
    // Offsets 4 and 8 in the descriptor are the inflated count and the low half of the section
    // offset. A count 8 too high promises more bytes than the stream yields, 0x7FFFFFFF exceeds
    // kMaxImageBytes (268435456), and an offset of 1048576 points past the block's end.
    for (const Case& c : {Case{"inflates short", 332 + 4, image.count + 8},
                          Case{"header disagrees with the count", static_cast<int>(image.offset) + 2, 0},
                          Case{"count beyond the cap", 332 + 4, 0x7FFFFFFF},
                          Case{"section beyond the block", 332 + 8, 1 << 20}}) {
        SCOPED_TRACE(c.what);
        QByteArray bad = fixture;
        QemBytes::PutI32(reinterpret_cast<uint8_t*>(bad.data()) + c.at, c.value);
        QemScreenOverlay d;
        // Damage confined to the image still reads as success: only the image is dropped, which
        // makes the overlay undrawable, while the reference and the header fields stay for the
        // next save.
        ASSERT_EQ(Read(d, bad), 1);
        EXPECT_TRUE(d.GetImage().isEmpty());
        EXPECT_FALSE(d.IsDrawable());
        EXPECT_EQ(d.GetHref(), u"files/legend.png");
        EXPECT_DOUBLE_EQ(d.rotation, 12.5);
    }

    // Without an image: name, reference and the y units survive.
    QemScreenOverlay plain;
    plain.SetName(QStringLiteral("n"));
    plain.SetHref(QStringLiteral("h"));
    // Different codes for x and y, so that a swap of the two would be noticed.
    plain.SetOverlayUnits(2, 1);
    QemScreenOverlay back;
    ASSERT_EQ(Read(back, Bytes(plain)), 1);
    EXPECT_EQ(back.GetName(), u"n");
    EXPECT_EQ(back.GetHref(), u"h");
    EXPECT_EQ(back.overlayYUnits, 1);
    // A missing image is stored as a section of length 0.
    EXPECT_EQ(QemSectionDesc16::Load(reinterpret_cast<const uint8_t*>(Bytes(plain).constData()) + 332).length,
              0);
}

TEST(QemScreenOverlayPlacement, FollowsKml22InAnyWindowRectangle)
{
    // A 40 x 20 image in the window (100, 50)-(500, 350).
    const FRect window(100, 50, 500, 350);
    // Each row gives the overlay point, the screen point and the size, each as two values followed
    // by their two units codes.
    struct Case {
        const char* what;
        double ox, oy;
        int oxu, oyu;
        double sx, sy;
        int sxu, syu;
        double wx, wy;
        int wxu, wyu;
        FRect want;
    };
    // KML's y runs up from the bottom while the window's runs down. For "pixels from the lower
    // left" the anchor is (100 + 10, 350 - 20) = (110, 330), where the image's lower left corner
    // goes. For "aspect kept" the width is 0.5 * 400 = 200 and the height 200 * 20 / 40 = 100.
    const Case cases[] = {
        {"centred", 0.5, 0.5, 0, 0, 0.5, 0.5, 0, 0, -1, -1, 0, 0, FRect(280, 190, 320, 210)},
        {"lower left", 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, FRect(100, 330, 140, 350)},
        {"upper right", 1, 1, 0, 0, 1, 1, 0, 0, -1, -1, 0, 0, FRect(460, 50, 500, 70)},
        {"pixels from the lower left", 0, 0, 1, 1, 10, 20, 1, 1, -1, -1, 0, 0, FRect(110, 310, 150, 330)},
        {"inset from the upper right", 0, 0, 2, 2, 10, 20, 2, 2, -1, -1, 0, 0, FRect(450, 70, 490, 90)},
        {"fraction of the window, aspect kept", 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0, 0,
         FRect(100, 250, 300, 350)},
        {"pixel size", 0, 0, 0, 0, 0, 0, 0, 0, 100, 50, 1, 1, FRect(100, 300, 200, 350)},
        {"own width, aspect height", 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, FRect(100, 330, 140, 350)},
        {"pixel y 0 puts the bottom edge on the anchor", 0, 0, 1, 1, 0, 100, 1, 1, -1, -1, 0, 0,
         FRect(100, 230, 140, 250)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QemScreenOverlay o;
        o.SetVisible(1);
        // The DIB only makes the overlay drawable; the layout follows the 40 x 20 passed to
        // ComputePlacement.
        o.SetImage(SolidDib(4, 2, 0), 0, 0);
        o.SetOverlayXY(c.ox, c.oy);
        o.SetOverlayUnits(c.oxu, c.oyu);
        o.SetScreenXY(c.sx, c.sy);
        o.SetScreenUnits(c.sxu, c.syu);
        o.SetSize(c.wx, c.wy, c.wxu, c.wyu);
        FRect r;
        ASSERT_TRUE(o.ComputePlacement(window, 40, 20, r));
        EXPECT_DOUBLE_EQ(r.x0, c.want.x0);
        EXPECT_DOUBLE_EQ(r.y0, c.want.y0);
        EXPECT_DOUBLE_EQ(r.x1, c.want.x1);
        EXPECT_DOUBLE_EQ(r.y1, c.want.y1);
    }
    // Visibility defaults to 0, so an image alone does not make an overlay drawable.
    QemScreenOverlay hidden;
    hidden.SetImage(SolidDib(4, 2, 0), 0, 0);
    FRect r;
    EXPECT_FALSE(hidden.ComputePlacement(window, 40, 20, r));
}

class ScreenOverlayPaintTest : public paint_testing::PaintTest {
protected:
    ScreenOverlayPaintTest() : PaintTest(200, 100) {}
    // Units and size keep their defaults, so both points are fractions and the image is drawn at
    // its own size; the alpha of 0 means opaque.
    std::unique_ptr<QemScreenOverlay> Make(double ox, double oy, double sx, double sy, const QByteArray& dib,
                                           int32_t key = 0)
    {
        auto o = std::make_unique<QemScreenOverlay>();
        o->SetVisible(1);
        o->SetOverlayXY(ox, oy);
        o->SetScreenXY(sx, sy);
        o->SetImage(dib, key, 0);
        return o;
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
};

TEST_F(ScreenOverlayPaintTest, CornersKeysRotationAndOrderThroughTheProjectsPaint)
{
    paint_testing::AddLayer(project_, QStringLiteral("A"), true);
    const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    std::vector<std::unique_ptr<QemBlockData>> list;
    // Upper left and lower right corners; a keyed one whose left half goes.
    list.push_back(Make(0, 1, 0, 1, SolidDib(10, 10, red)));
    list.push_back(Make(1, 0, 1, 0, SolidDib(10, 10, blue)));
    list.push_back(
        Make(0.5, 0.5, 0.5, 0.5, SolidDib(20, 10, red, green), static_cast<int32_t>(0x80000000u | green)));
    // A bar turned a quarter about its centre, at x = 150; under the first of
    // two overlapping ones at x = 50, the first in the list on top.
    auto bar = Make(0.5, 0.5, 0.75, 0.5, SolidDib(40, 4, blue));
    bar->SetRotation(90);
    list.push_back(std::move(bar));
    // The green square spans 45 to 55 and the red one 44 to 56, leaving a one-pixel red rim that
    // (44, 45) hits.
    list.push_back(Make(0.5, 0.5, 0.25, 0.5, SolidDib(10, 10, green)));
    list.push_back(Make(0.5, 0.5, 0.25, 0.5, SolidDib(12, 12, red)));
    project_.SetScreenOverlays(std::move(list));

    QemPaint paint;
    BeginPaint(paint, 0, 0);
    paint.DrawCredits(nullptr);
    EXPECT_EQ(At(2, 2), paint_testing::Rgb(red));
    EXPECT_EQ(At(12, 12), qRgb(255, 255, 255));
    EXPECT_EQ(At(197, 97), paint_testing::Rgb(blue));
    EXPECT_EQ(At(105, 50), paint_testing::Rgb(red));   // the keyed one's right half
    EXPECT_EQ(At(95, 50), qRgb(255, 255, 255));        // its key colour is not drawn
    EXPECT_EQ(At(150, 35), paint_testing::Rgb(blue));  // the bar stands upright
    EXPECT_EQ(At(135, 50), qRgb(255, 255, 255));
    EXPECT_EQ(At(50, 50), paint_testing::Rgb(green));  // the first in the list on top
    EXPECT_EQ(At(44, 45), paint_testing::Rgb(red));    // the larger one beneath shows round it

    // Hidden or out of scale: not drawn. Credits off: none drawn.
    image_.fill(Qt::white);
    // These are the project's own objects, so changes made through the pointers show in the next
    // DrawCredits.
    std::vector<QemBlockData*> held;
    project_.GetScreenOverlays(held);
    static_cast<QemScreenOverlay*>(held[0])->SetVisible(0);
    ScaleDispControl* range = static_cast<QemScreenOverlay*>(held[1])->GetScaleRange();
    range->Ctrl = 1;
    range->MinDenomi = 10000;
    paint.DrawCredits(nullptr);
    EXPECT_EQ(At(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(At(197, 97), qRgb(255, 255, 255));
    EXPECT_EQ(At(105, 50), paint_testing::Rgb(red));
    // Sizes and offsets from a file that put the image beyond any device
    // draw nothing.
    image_.fill(Qt::white);
    auto* far = static_cast<QemScreenOverlay*>(held[2]);
    // 1e300, 3e9 and -2.5e9 all lie outside the int32 range, where a plain conversion to int is
    // undefined.
    far->SetSize(1e300, 3e9, QemScreenOverlay::kPixels, QemScreenOverlay::kPixels);
    far->SetScreenXY(-2.5e9, 0);
    far->SetScreenUnits(QemScreenOverlay::kPixels, QemScreenOverlay::kFraction);
    paint.DrawCredits(nullptr);
    EXPECT_EQ(At(105, 50), qRgb(255, 255, 255));
    image_.fill(Qt::white);
    // Put back to a drawable state, so that only the credits switch can explain the blank pixel.
    far->SetSize(-1, -1, 0, 0);
    far->SetScreenXY(0.5, 0.5);
    far->SetScreenUnits(0, 0);
    paint.SetCreditsOff(1);
    paint.DrawCredits(nullptr);
    EXPECT_EQ(At(105, 50), qRgb(255, 255, 255));
}

namespace {

// Forces the night look on, whatever the paint's other settings.
class NightPaint : public QemPaint {
public:
    int IsNightLook() const override { return 1; }
};

}  // namespace

// By night an overlay takes the painter's night look (a pale notice was
// the brightest thing on the dark chart); its stored image is kept.
TEST_F(ScreenOverlayPaintTest, DrawnInTheNightLookByNight)
{
    paint_testing::AddLayer(project_, QStringLiteral("A"), true);
    // The paper is pale in all three channels and the ink a strong red; the ink fills the left
    // half, x 0 to 9.
    const uint32_t paper = 0x00E6F5FF, ink = 0x000000C8;
    std::vector<std::unique_ptr<QemBlockData>> list;
    list.push_back(Make(0, 1, 0, 1, SolidDib(20, 10, paper, ink)));
    const QByteArray stored = SolidDib(20, 10, paper, ink);
    project_.SetScreenOverlays(std::move(list));
    NightPaint paint;
    BeginPaint(paint, 0, 0);
    paint.DrawCredits(nullptr);
    // The expected colour comes from the painter's own function, so this checks that the look is
    // applied; the grey limit below checks that the result is really dark.
    EXPECT_EQ(At(17, 2), paint_testing::Rgb(QemPaint::NightLookColour(paper)));
    EXPECT_EQ(At(2, 2), paint_testing::Rgb(QemPaint::NightLookColour(ink)));
    EXPECT_LT(qGray(At(17, 2)), 40);
    std::vector<QemBlockData*> held;
    project_.GetScreenOverlays(held);
    EXPECT_EQ(static_cast<QemScreenOverlay*>(held[0])->GetImage(), stored);
}

TEST(QemScreenOverlayProject, OverlaysTravelInTheProjectFile)
{
    // The services come first: without them a project cannot write or read its overlays.
    InstallEngineOverlayServices();
    // The lookup is shared static state, so the test clears it again at its end.
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    QemMgr p(1);
    paint_testing::AddLayer(p, QStringLiteral("A"), true);
    std::vector<std::unique_ptr<QemBlockData>> list;
    for (int k = 0; k < 2; ++k) {
        // Never made visible: hidden overlays must be saved as well.
        auto o = std::make_unique<QemScreenOverlay>();
        o->SetName(QStringLiteral("o%1").arg(k));
        o->SetImage(SolidDib(3, 3, 0x123456), 0, 0);
        list.push_back(std::move(o));
    }
    p.SetScreenOverlays(std::move(list));
    ZuMemFile f;
    ASSERT_EQ(p._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    // Writing leaves the position at the end of the data.
    f.SeekToBegin();
    QemMgr q(1);
    ASSERT_EQ(q.ReadBinary(&f, nullptr, nullptr), 1);
    const std::vector<QemScreenOverlay*> read = GetProjectScreenOverlays(&q);
    ASSERT_EQ(read.size(), 2u);
    // The order must survive, as it decides which overlay is drawn on top.
    EXPECT_EQ(read[0]->GetName(), u"o0");
    EXPECT_EQ(read[1]->GetName(), u"o1");
    EXPECT_EQ(read[1]->GetImage(), SolidDib(3, 3, 0x123456));
    EXPECT_TRUE(q.GetRawSections().empty());
    QemBase::SetProjectLookup(nullptr);
}
