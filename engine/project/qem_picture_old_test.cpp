// The older picture forms, read from blocks that a python3 `struct` script
// writes from the record tables (testdata/make_old_pictures.py); each block
// lies at byte 100 of its file.

#include <cstring>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/project/engine_startup.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_picture.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/project/testing/small_emf.h"
#include "engine/style/palette_window.h"
#include "engine/style/render_params.h"
#include "engine/style/render_params_older.h"
#include "platform/gfx/testing/emf_writer.h"
#include "util/core/zu_file.h"

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

QString Face(const LOGFONTW& font) { return QString::fromUtf16(font.lfFaceName); }

class OldPictureTest : public ProjectTest {
protected:
    // The script runs once; the cases add files of their own beside its.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        const QString emf = Path("plan.emf");
        QFile f(emf);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(SmallEmf());
        f.close();
        QemTesting::RunTool(S("python3"), {S(KIV_TESTDATA "/make_old_pictures.py"), dir_->path(), emf},
                            &scriptExit_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_EQ(scriptExit_, 0);
    }
    static QString Path(const char* name) { return dir_->filePath(S(name)); }
    // The block of `<name>.pic` read as the project reader reads it: from
    // its position, falling back form by form.
    static int Read(QemPicture& p, const char* name, int* code)
    {
        std::unique_ptr<CFile> file = ZuFile::OpenRead(Path(name) + S(".pic"));
        EXPECT_TRUE(file) << name;
        if (!file) return -1;
        file->Seek(100, CFile::begin);
        return p.ReadBinary(file.get(), code, nullptr);
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline int scriptExit_ = -1;
};

// The first 420 bytes of the script's frame: degrees, and a corner.
void ExpectScriptFrame(const QemPicture& p, const char* what)
{
    CoordInfoRecord record;
    p.GetCoordRecord(record);
    EXPECT_EQ(record.Type, 2) << what;
    EXPECT_EQ(record.JGD, 1) << what;
    uint8_t bytes[CoordInfoRecord::kSize];
    record.Store(bytes);
    double corner[2];
    std::memcpy(corner, bytes + 16, sizeof corner);
    EXPECT_EQ(corner[0], 135.25) << what;
    EXPECT_EQ(corner[1], 34.5) << what;
}

}  // namespace

TEST_F(OldPictureTest, VersionSixKeepsWhatItHasAndDefaultsTheRest)
{
    QemPicture p;
    const int32_t tpEx = p.TransparentEx;
    int code = -1;
    ASSERT_EQ(Read(p, "v6_scalebar", &code), 1);
    EXPECT_EQ(code, 0);  // the current form's 1002 is not passed back
    EXPECT_EQ(p.StoredVersion, 600);
    EXPECT_EQ(p.GetPictureType(), QemPicture::kScaleBar);
    EXPECT_EQ(p.GetTitle(), S("Scale bar"));
    EXPECT_EQ(p.GetLevel(), 2);
    EXPECT_EQ(p.GetStatus(), 1);
    EXPECT_EQ(p.GetTransparent(), 1);
    EXPECT_EQ(p.SuspendRotation, 1);
    EXPECT_EQ(p.GetClearBackground(), 1);
    EXPECT_EQ(p.GetImageColor(), 0x112233u);
    EXPECT_EQ(p.GetTpColor(), 0x445566u);
    EXPECT_EQ(p.GetImageParam(), 0.5);
    EXPECT_EQ(p.GetAlphaFlag(), 1);
    EXPECT_EQ(p.GetAlpha(), 77);
    EXPECT_EQ(p.NoGDIPlus, 1);
    EXPECT_EQ(p.GetMemFixMode(), 1);
    // The bit-mask block (descriptor 6) comes after the head's byte.
    EXPECT_EQ(p.GetBitMask(), 0x3C);
    EXPECT_EQ(p.GetBitMaskInfo().Colors[0], 0x00ABCDEFu);
    EXPECT_EQ(p.ScaleDisp.Ctrl, 1);
    EXPECT_EQ(p.ScaleDisp.MinDenomi, 1000.0f);
    EXPECT_EQ(p.ScaleDisp.MaxDenomi, 50000.0f);
    // Not in this form: the byte at 12 is no draw order.
    EXPECT_EQ(p.GetDrawOrder(), 0);
    EXPECT_EQ(p.LegendOptions, 3);
    EXPECT_EQ(p.TransparentEx, tpEx);
    EXPECT_EQ(p.GetObject(), nullptr);
    ExpectScriptFrame(p, "v6");
    EXPECT_FALSE(p.IsModified());

    // Header-only reading takes the same path.
    std::unique_ptr<CFile> file = ZuFile::OpenRead(Path("v6_scalebar.pic"));
    file->Seek(100, CFile::begin);
    QemPicture info;
    ASSERT_EQ(info.ReadInfo(file.get()), 1);
    EXPECT_EQ(info.GetPictureType(), QemPicture::kScaleBar);
    EXPECT_EQ(info.GetTitle(), S("Scale bar"));
}

TEST_F(OldPictureTest, VersionSixTableFindsItsFileBesideTheBlock)
{
    QemPicture p;
    int code = -1;
    ASSERT_EQ(Read(p, "v6_table", &code), 1);
    EXPECT_EQ(p.GetPictureType(), QemPicture::kDb);
    EXPECT_EQ(p.QemBase::GetPathName(), Path("ports.ndv"));
    EXPECT_EQ(p.Font.lfHeight, -16);
    EXPECT_EQ(Face(p.Font), S("Meiryo"));
    EXPECT_EQ(p.TextColor, 0x0000FFu);
    EXPECT_EQ(p.FrameColor, 0x00FF00u);
    EXPECT_EQ(p.FrameWidth, 0.75f);
    EXPECT_EQ(p.LineColor, 0xFF0000u);
    EXPECT_EQ(p.LineWidth, 0.5f);
    EXPECT_EQ(p.FillColor, 0x40102030u);
    EXPECT_EQ(p.SizeFix + p.Frame + p.Line + p.Fill + p.FieldName + p.SelectedRec, 6);

    // An image with neither path nor data shows nothing: the read fails.
    QemPicture gone;
    EXPECT_EQ(Read(gone, "v6_image_no_path", &code), 0);
}

TEST_F(OldPictureTest, VersionFiveTextsAreInTheAnsiCodePage)
{
    QemPicture p;
    int code = -1;
    ASSERT_EQ(Read(p, "v5_compass", &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.StoredVersion, 500);
    EXPECT_EQ(p.GetPictureType(), QemPicture::kCompass);
    EXPECT_EQ(p.GetTitle(), S("方位記号"));
    EXPECT_EQ(p.GetLevel(), 2);
    EXPECT_EQ(p.GetBitMask(), 0xA5);  // the head's low byte
    EXPECT_EQ(p.GetAlpha(), 77);
    EXPECT_EQ(p.GetMemFixMode(), 0);  // no bytes 60 and 61 in this form
    ExpectScriptFrame(p, "v5");
    // The older frame is widened: a height factor of 1 where it had none.
    CoordInfoRecord record;
    p.GetCoordRecord(record);
    uint8_t bytes[CoordInfoRecord::kSize];
    record.Store(bytes);
    double factor = 0;
    std::memcpy(&factor, bytes + 428, sizeof factor);
    EXPECT_EQ(factor, 1.0);
}

TEST_F(OldPictureTest, VersionFiveHeldObjectsEmbeddedAndByPath)
{
    {
        QemPicture p;
        int code = -1;
        ASSERT_EQ(Read(p, "v5_metafile", &code), 1) << code;
        ASSERT_NE(p.GetMetafile(), nullptr);
        EXPECT_NE(p.GetMetafile()->GetHandle(), nullptr);
        EXPECT_EQ(p.GetTitle(), S("平面図"));
    }
    {
        // A path names the file beside the block; the picture loads it.
        QemPicture p;
        int code = -1;
        ASSERT_EQ(Read(p, "v5_linked_emf", &code), 1) << code;
        EXPECT_EQ(p.GetPictureType(), QemPicture::kMetafile);
        ASSERT_NE(p.GetObject(), nullptr);
        EXPECT_EQ(p.GetPathName(), Path("plan.emf"));
        ExpectScriptFrame(p, "the head's frame, not the metafile's");
    }
    {
        QemPicture p;
        int code = 0;
        EXPECT_EQ(Read(p, "v5_missing_file", &code), 0);
        EXPECT_EQ(p.GetObject(), nullptr);
    }
}

TEST_F(OldPictureTest, VersionFiveHeldDrawingParametersReadWhole)
{
    // The held object is in the version-5 form of drawing parameters, read
    // by the older reader that start-up installs.
    InstallRenderParamsOlderForms();
    QemPicture p;
    int code = -1;
    ASSERT_EQ(Read(p, "v5_held_palette", &code), 1) << code;
    EXPECT_EQ(p.GetTitle(), S("旧凡例"));
    ASSERT_NE(p.GetPalette(), nullptr);
    EXPECT_EQ(p.GetPalette()->GetTitle(), S("旧パレット5"));
    EXPECT_EQ(p.GetPalette()->GetArcPenCount(), 2);
    EXPECT_EQ(p.GetPalette()->GetPolBrushCount(), 1);
    EXPECT_EQ(p.GetPalette()->GetPaletteCount(), 4);
}

TEST_F(OldPictureTest, VersionFiveLegendTakesItsOlderWindowBlock)
{
    RenderParams legend;
    const QString title = S("Depth legend");
    legend.SetTitle(&title);
    ASSERT_EQ(legend.SaveAs(Path("legend.qmp"), nullptr, nullptr), 1);
    QemPicture p;
    int code = -1;
    ASSERT_EQ(Read(p, "v5_palette", &code), 1) << code;
    ASSERT_NE(p.GetPalette(), nullptr);
    PaletteWindow w;
    ASSERT_TRUE(p.GetPalette()->GetPaletteWindow(w));
    EXPECT_EQ(w.Size, PaletteWindow::kSize);
    EXPECT_EQ(w.ModeArcPen, 0);
    EXPECT_EQ(w.ModePolBrush, 1);
    EXPECT_EQ(w.Dan, 3);
    EXPECT_EQ(w.Retsu, 4);
    EXPECT_EQ(w.LayoutMode, 2);
    EXPECT_EQ(w.Font.lfHeight, -20);
    EXPECT_EQ(w.Font.lfWeight, 700);
    EXPECT_EQ(Face(w.Font), S("メイリオ"));
    EXPECT_EQ(w.FontColor, 0x0A0B0Cu);
    EXPECT_EQ(w.Title, 1);
    EXPECT_EQ(w.PolFrame, 1);
    EXPECT_EQ(w.FrameWidth, 0.35);
    EXPECT_EQ(w.PolFrameWidth, 0.0);  // the older block had no room for it
    EXPECT_EQ(w.X, 10);
    EXPECT_EQ(w.Height, 400);
    EXPECT_EQ(w.Zoom, 2);
    EXPECT_EQ(w.NoFrame, 1);
    EXPECT_EQ(w.HideNullPen + 2 * w.HideNullBrush + 4 * w.HideNullPat, 5);
    EXPECT_EQ(w.HideDefPen + 2 * w.HideDefBrush + 4 * w.HideDefPat, 6);
    EXPECT_EQ(w.HideReserved, 0);

    // A block whose size field is not 520 converts to one that is never
    // taken.
    uint8_t old[kPaletteWindow520Size] = {};
    uint8_t block[PaletteWindow::kSize];
    ConvertPaletteWindow520(old, block);
    PaletteWindow untouched;
    EXPECT_FALSE(PaletteWindowFromBytes(block, PaletteWindow::kSize, untouched));
}

TEST_F(OldPictureTest, VersionFiveTableStyleHasAnAnsiFont)
{
    QemDb db;
    int code = 0;
    ASSERT_EQ(db.Save(Path("ports.ndv"), nullptr, 0, &code, nullptr), 1) << code;
    QemPicture p;
    ASSERT_EQ(Read(p, "v5_table", &code), 1) << code;
    EXPECT_EQ(p.GetPictureType(), QemPicture::kDb);
    EXPECT_EQ(p.Font.lfHeight, -13);
    EXPECT_EQ(p.Font.lfCharSet, 128);
    EXPECT_EQ(Face(p.Font), S("ＭＳ ゴシック"));
    EXPECT_EQ(p.TextColor, 0x0000FFu);
    EXPECT_EQ(p.FrameWidth, 0.75f);
    EXPECT_EQ(p.FillColor, 0x40102030u);
    EXPECT_EQ(p.SizeFix, 1);
    EXPECT_EQ(p.Frame, 0);
    EXPECT_EQ(p.Line, 1);
    EXPECT_EQ(p.SelectedRec, 0);
}

// The table a version-5 picture shows may itself be a version-5 database
// (written by the database tests' own script).
TEST_F(OldPictureTest, VersionFiveTableOfAVersionFiveDatabase)
{
    // The engine as the program starts it: the older database forms read.
    InstallEngineServices(QemEngineStartup());
    QTemporaryDir old;
    int exit = -1;
    QemTesting::RunTool(S("python3"), {S(KIV_TESTDATA "/../../db/testdata/make_old_db.py"), old.path()},
                        &exit);
    ASSERT_EQ(exit, 0);
    QFile::remove(Path("ports.ndv"));
    ASSERT_TRUE(QFile::copy(old.filePath(S("v5.ndv")), Path("ports.ndv")));
    QemPicture p;
    int code = 0;
    ASSERT_EQ(Read(p, "v5_table", &code), 1) << code;
    auto* db = dynamic_cast<QemDb*>(p.GetObject());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetTitle(), S("港湾"));
    ASSERT_EQ(db->GetFieldCount(), 3);
    EXPECT_EQ(db->GetValueText(0, 1, 0), S("大阪"));
}

TEST_F(OldPictureTest, VersionFourObjectsBringTheirFrameAndTitle)
{
    {
        QemPicture p;
        int code = -1;
        ASSERT_EQ(Read(p, "v4_compass", &code), 1);
        EXPECT_EQ(p.StoredVersion, 400);
        EXPECT_EQ(p.GetPictureType(), QemPicture::kCompass);
        EXPECT_EQ(p.GetTitle(), S("コンパス"));
        EXPECT_EQ(p.GetLevel(), 3);
        EXPECT_EQ(p.GetImageColor(), 0x010203u);
        EXPECT_EQ(p.GetTpColor(), 0x040506u);
        EXPECT_EQ(p.GetBitMask(), 0x5A);
        EXPECT_EQ(p.SuspendRotation, 1);
        ExpectScriptFrame(p, "v4 compass");
    }
    {
        QemPicture p;
        int code = -1;
        ASSERT_EQ(Read(p, "v4_metafile", &code), 1);
        EXPECT_EQ(p.GetPictureType(), QemPicture::kMetafile);
        ASSERT_NE(p.GetMetafile(), nullptr);
        EXPECT_EQ(p.GetTitle(), S("港の図"));
        ExpectScriptFrame(p, "v4 metafile");
    }
}

TEST_F(OldPictureTest, DamagedOlderBlocksFailWithoutReadingPastTheFile)
{
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"v4_unknown_type", 0},
        {"v4_short_block", 0},
        {"v5_object_past_end", 0},
        // A title that does not fit leaves the default title.
        {"v5_title_past_end", 1},
    };
    for (const Case& c : cases) {
        QemPicture p;
        const QString title = p.GetTitle();
        int code = 0;
        EXPECT_EQ(Read(p, c.name, &code), c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(p.GetTitle(), title) << c.name;
        } else {
            EXPECT_NE(code, 0) << c.name;
            EXPECT_EQ(p.GetObject(), nullptr) << c.name;
        }
    }
    // Fewer bytes than any head: every form refuses them.
    QByteArray bytes(50, 'x');
    ZuMemFile tiny(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    QemPicture p;
    int code = 0;
    EXPECT_EQ(p.ReadBinary(&tiny, &code, nullptr), 0);
    EXPECT_EQ(code, 1002);
}
