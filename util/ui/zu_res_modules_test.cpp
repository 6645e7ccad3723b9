/*
 * Checks resource lookup, string loading, inflation, DPI scaling, cursor fallback and module files
 * against fixtures under :/test. Each test gets its own ZuResModules with only the application
 * root, and adds modules itself where it needs them. The screen DPI comes from g_dpi through a
 * test desktop that SetUp installs. Because the measured DPI sits in the shared ZuSysApi, TearDown
 * has to restore it.
 */
#include "util/ui/zu_res_modules.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "platform/ui/image_list.h"
#include "util/core/zu_desktop.h"
#include "util/core/zu_file.h"
#include "util/core/zu_sys_api.h"

namespace {

// A test may change this at any point, since ScreenDpi measures anew on each load.
int g_dpi = 96;

// A desktop whose screen has the DPI the test chooses.
class TestDesktop : public ZuDesktop {
public:
    int ScreenDpi() override { return g_dpi; }
    bool GuiFont(ZuGuiFontFacts&) override { return false; }
    bool SetClipboardText(const QString&) override { return false; }
};
TestDesktop g_desktop;

class ZuResModulesTest : public ::testing::Test {
protected:
    ZuResModulesTest() : res(":/test/app") {}
    void SetUp() override { ZuSetDesktop(&g_desktop); }
    // Measures again at 96 while the test desktop is still installed; otherwise a test that chose
    // 120 would leave that value behind for the next one.
    void TearDown() override
    {
        g_dpi = 96;
        ZuSysApi::Instance().MeasureScreenDpi();
        ZuSetDesktop(nullptr);
    }
    QByteArray Data(const ZuResId& name, const ZuResId& type)
    {
        const auto bytes = res.FindResource(name, type);
        // The marker tells a missing resource from one that is present but empty.
        return bytes ? *bytes : QByteArray("<absent>");
    }
    static QByteArray Contents(ZuMemFile* file)
    {
        QByteArray out(int(file->GetLength()), '\0');
        // Cut to the count actually read, so a short read shows up as a mismatch and not as
        // trailing zeros.
        out.resize(int(file->Read(out.data(), unsigned(out.size()))));
        return out;
    }

    ZuResModules res;
};

TEST_F(ZuResModulesTest, LaterModulesWinAndTheApplicationComesLast)
{
    EXPECT_EQ(Data("shared", "DATA"), "from app");
    res.AddModuleRoot(":/test/modA");
    res.AddModuleRoot(":/test/modB");
    EXPECT_EQ(Data("shared", "data"), "from B");  // names and types compare without case
    // Neither module has this name, so the search runs through to the application root.
    EXPECT_EQ(Data("AppOnly", "DATA"), "app only");
    // Both identifiers are integers: the path ends in #10/500.
    EXPECT_EQ(Data(500, 10), "rcdata");
    EXPECT_EQ(Data("missing", "DATA"), "<absent>");
    EXPECT_EQ(res.LoadString(100), "Module B");
    EXPECT_EQ(res.LoadString(101), "App only");
    // The table holds the escaped form; the expected text has a real line break and one backslash.
    EXPECT_EQ(res.LoadString(103), "line\nbreak\\end");
    EXPECT_EQ(res.LoadString(999), "");

    uint64_t size = 0;
    const uint8_t* data = res.LockResourceData("shared", "DATA", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(size)), "from B");
    EXPECT_EQ(res.LockResourceData("missing", "DATA", &size), nullptr);

    res.FreeAll();
    EXPECT_EQ(res.GetModuleCount(), 0);
    // With the modules gone, the application's own data and strings show through again.
    EXPECT_EQ(Data("shared", "DATA"), "from app");
    EXPECT_EQ(res.LoadString(100), "App hundred");
}

TEST_F(ZuResModulesTest, StringBuffersCutLikeTheSystemLoader)
{
    char16_t buffer[5];
    EXPECT_TRUE(res.LoadString(101, buffer, 5));
    // Five units hold four characters of "App only" and the terminating zero.
    EXPECT_EQ(QString::fromUtf16(buffer), "App ");
    EXPECT_FALSE(res.LoadString(999, buffer, 5));
    // The buffer still held "App " from the first call, so this shows that a failed lookup clears
    // it.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(res.LoadString(101, buffer, 0));
    EXPECT_EQ(res.LoadString(104).size(), ZuResModules::kStringBuffer - 1);  // stored 9000 characters
}

TEST_F(ZuResModulesTest, CompressedTypes)
{
    struct Case {
        ZuResId type;
        bool compressed;
    } const cases[] = {
        {"QemMgr-CPZ", true}, {"text-cpz", true}, {"A-CPZ", true},
        {"-CPZ", false},      {"TEXT", false},    {10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.IsInt() ? QString::number(c.type.Id()).toStdString()
                                    : c.type.Name().toStdString());
        EXPECT_EQ(ZuResModules::IsCompressedType(c.type), c.compressed);
    }
}

TEST_F(ZuResModulesTest, ResourceFilesInflateCompressedCopies)
{
    // The fixture is Python's zlib stream of "Wikipedia": its Adler-32 trailer is the published value.
    const QByteArray stored = Data("WMM_DCL", "TEXT-CPZ");
    // Two bytes of zlib header and four of checksum are the least a stream can have.
    ASSERT_GE(stored.size(), 6);
    EXPECT_EQ(stored.right(4).toHex(), "11e60398");

    auto plainName = res.LoadResourceFile("WMM_DCL", "TEXT");  // the plain type finds the -CPZ copy
    ASSERT_TRUE(plainName);
    // Shows that the file is rewound after inflating; Contents reads from the current position.
    EXPECT_EQ(plainName->GetPosition(), 0u);
    EXPECT_EQ(Contents(plainName.get()), "Wikipedia");

    auto project = res.LoadResourceFile("KIV_QEM", "QemMgr-CPZ");
    ASSERT_TRUE(project);
    EXPECT_EQ(Contents(project.get()), "<QemMgr>system project</QemMgr>");

    auto plain = res.LoadResourceFile("PLAIN", "TEXT");
    ASSERT_TRUE(plain);
    EXPECT_EQ(Contents(plain.get()), "plain text");

    EXPECT_FALSE(res.LoadResourceFile("PLAIN", "TEXT-CPZ"));  // no fallback to the plain type
    EXPECT_FALSE(res.LoadResourceFile("NOPE", "TEXT"));
    EXPECT_FALSE(res.LoadResourceFile("X", "BROKEN-CPZ"));  // never the compressed bytes as if plain
}

TEST_F(ZuResModulesTest, BitmapsAndImageListsFollowTheScreenDpi)
{
    const QImage at96 = res.LoadBitmap(200, ZuResModules::kScaleToScreen);
    ASSERT_FALSE(at96.isNull());
    EXPECT_EQ(at96.size(), QSize(100, 16));
    CImageList list;
    ASSERT_TRUE(res.LoadImageList(200, list, 16, 0xFF00FF, ZuResModules::kScaleToScreen));
    EXPECT_EQ(list.GetImageWidth(), 16);
    // 100 / 16 gives 6 whole images; the remaining 4 pixels do not make another one.
    EXPECT_EQ(list.GetImageCount(), 6);
    // The depth is that of the stored bitmap, and the mask flag is there because a mask colour was
    // passed.
    EXPECT_EQ(list.GetFlags(), ILC_COLOR24 | ILC_MASK);
    EXPECT_EQ(qAlpha(list.GetImage(2).pixel(0, 0)), 0);  // the mask colour turned transparent
    EXPECT_EQ(qAlpha(list.GetImage(2).pixel(1, 0)), 255);

    g_dpi = 120;
    // 100 * 120 / 96 = 125 and 16 * 120 / 96 = 20. The next line shows that without the flag the
    // DPI is ignored.
    EXPECT_EQ(res.LoadBitmap(200, ZuResModules::kScaleToScreen).size(), QSize(125, 20));
    EXPECT_EQ(res.LoadBitmap(200, 0).size(), QSize(100, 16));
    CImageList big;
    ASSERT_TRUE(res.LoadImageList(200, big, 16, CLR_NONE, ZuResModules::kScaleToScreen));
    EXPECT_EQ(big.GetImageWidth(), 20);
    EXPECT_EQ(big.GetImageHeight(), 20);
    EXPECT_EQ(big.GetImageCount(), 6);  // a 120-pixel strip
    // CLR_NONE was passed, so the mask flag is absent.
    EXPECT_EQ(big.GetFlags(), ILC_COLOR24);

    CImageList none;
    // A zero width is refused before the bitmap is looked up; the next call fails because 201 does
    // not exist.
    EXPECT_FALSE(res.LoadImageList(200, none, 0, CLR_NONE, 0));
    EXPECT_FALSE(res.LoadImageList(201, none, 16, CLR_NONE, 0));
    EXPECT_TRUE(res.LoadBitmap(201).isNull());
    EXPECT_TRUE(ZuResModules::ScaleBitmapToScreen(QImage()).isNull());
}

TEST_F(ZuResModulesTest, CursorsFallBackToTheSystemIconsDoNot)
{
    const auto own = res.LoadCursor(300);
    ASSERT_TRUE(own);
    // The centre of a 16 by 16 image would be (8, 8), so this value must come from the cursor
    // file.
    EXPECT_EQ(own->hotSpot(), QPoint(3, 5));
    EXPECT_EQ(own->pixmap().size(), QSize(16, 16));
    const auto cross = res.LoadCursor(IDC_CROSS);
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->shape(), Qt::CrossCursor);
    // Neither a stored cursor nor one of the system identifiers.
    EXPECT_FALSE(res.LoadCursor(12345));
    EXPECT_FALSE(res.LoadIcon(400).isNull());
    // The same identifier gave a cursor above, but LoadIcon has no system fallback.
    EXPECT_TRUE(res.LoadIcon(IDC_CROSS).isNull());
}

TEST_F(ZuResModulesTest, ModuleFilesLoadOnlyFromTheProgramsDirectory)
{
    const QString beside = QCoreApplication::applicationDirPath() + "/test_module.rcc";
    ASSERT_TRUE(QFile::exists(beside));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString copy = elsewhere.filePath("test_module.rcc");
    // An exact copy, so that only its directory can be the reason for the refusal.
    ASSERT_TRUE(QFile::copy(beside, copy));
    EXPECT_FALSE(res.AddModuleFile(copy));
    EXPECT_FALSE(res.AddModuleFile(QCoreApplication::applicationDirPath() + "/no_such.rcc"));
    // Refused files leave the module list untouched.
    EXPECT_EQ(res.GetModuleCount(), 0);

    ASSERT_TRUE(res.AddModuleFile(beside));
    // The file's string 100 hides the application's until FreeAll unregisters the module.
    EXPECT_EQ(res.LoadString(100), "File module");
    res.FreeAll();
    EXPECT_EQ(res.LoadString(100), "App hundred");
}

}  // namespace
