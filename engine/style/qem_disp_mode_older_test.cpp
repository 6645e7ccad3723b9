// Display modes of the older forms against files written by an independent
// encoder (testdata/make_old_disp_modes.py), read through the current
// reader and its hand-overs.

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/style/disp_mode_older.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/testing/script_folder.h"
#include "util/core/zu_file.h"

namespace {

// The older-form readers are static hooks on QemDispMode and LayerDispMode, so each test installs
// them in SetUp and takes them out again in TearDown. The script's files are written once for the
// suite, and each test reads the one it needs by name through Read.
class OlderDispModes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { files_.Write(QStringLiteral(KIV_TESTDATA "/make_old_disp_modes.py")); }
    static void TearDownTestSuite() { files_.Drop(); }
    void SetUp() override { InstallDispModeOlderForms(); }
    void TearDown() override
    {
        // Both hooks have to go: the first takes whole files of an older form, the second single
        // layer entries inside a file. One left installed would change what later tests in the
        // same process get for a damaged file.
        QemDispMode::SetOlderFormReader(nullptr);
        LayerDispMode::SetOlderBlockReader(nullptr);
    }

    static int Read(QemDispMode& mode, const char* name, int* code)
    {
        return files_.ReadBinary(mode, name, code);
    }
    static StyleFixtures::ScriptFolder files_;
};
StyleFixtures::ScriptFolder OlderDispModes::files_;

// The 640-byte entry of dm6.qdm and cur640.qdm.
void ExpectBlock640(QemDispMode& mode)
{
    // A fatal failure leaves only this helper, not the calling test. It guards the dereference of
    // entry 0 on the next line.
    ASSERT_EQ(mode.GetLayerDispModeCount(), 1);
    const LayerDispMode& e = *mode.GetLayerDispMode(0);
    EXPECT_EQ(e.LayerId, 42);
    EXPECT_EQ(e.Status, 2);
    EXPECT_EQ(e.PolFillLevel, 3);
    EXPECT_EQ(e.NoAttrInq, 1);
    EXPECT_EQ(e.NoTextAlign, 1);
    EXPECT_EQ(e.TextInScreen, 1);
    EXPECT_EQ(e.ScaleCtrl.MaxDenomi, 9000);
    EXPECT_EQ(e.LayerTitle, QStringLiteral("海図"));
    EXPECT_EQ(e.RenderTitles[1], QStringLiteral("道路"));
    EXPECT_EQ(e.Disps[2].LDShape[0], 6);
    EXPECT_EQ(e.Disps[2].FontColor, 0x123456u);
    ASSERT_EQ(e.Fields[1].size(), 1u);
    EXPECT_EQ(e.Fields[1][0].Name, QStringLiteral("水深"));
    EXPECT_EQ(e.Fields[1][0].Type, 1);
    EXPECT_EQ(e.Fields[1][0].Order, 2);
    EXPECT_EQ(e.Fields[1][0].DispKeyF, 1);
}

}  // namespace

TEST_F(OlderDispModes, VersionSixAndTheOlderBlockInACurrentFile)
{
    QemDispMode six;
    // Starting at -1 makes the later check for 0 prove that the reader wrote the code.
    int code = -1;
    ASSERT_EQ(Read(six, "dm6.qdm", &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(six.GetFormatVersion(), 600);
    EXPECT_EQ(six.GetTitle(), QStringLiteral("表示6"));
    EXPECT_EQ(six.GetParams()->Grid, 1);
    EXPECT_EQ(six.GetParams()->GridSpace.y, 2.5);
    // Version 6 is the form here that brings a draw order; the version 5 file below comes out with
    // an empty one.
    ASSERT_EQ(six.GetDrawOrder().size(), 2u);
    EXPECT_EQ(six.GetDrawOrder()[1].ID, 4);
    ExpectBlock640(six);
    EXPECT_FALSE(six.IsModified());

    // The file itself is of the current form, version 700, and only its layer entry is the older
    // 640-byte block. The reader for an entry therefore cannot be chosen from the version of the
    // file.
    QemDispMode current;
    ASSERT_EQ(Read(current, "cur640.qdm", &code), 1);
    EXPECT_EQ(current.GetFormatVersion(), 700);
    ExpectBlock640(current);
}

TEST_F(OlderDispModes, VersionFiveConvertsItsRecords)
{
    QemDispMode mode;
    int code = -1;
    ASSERT_EQ(Read(mode, "dm5.qdm", &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mode.GetFormatVersion(), 500);
    EXPECT_EQ(mode.GetTitle(), QStringLiteral("表示5"));
    const DispModeParams& p = *mode.GetParams();
    // 6 is the mark of a converted record. A new mode starts with 5, which is what remains when
    // the parameter entry is passed over, as the dm5bad.qdm test shows.
    EXPECT_EQ(p.Version, 6);
    EXPECT_EQ(p.Grid, 1);
    EXPECT_EQ(p.BkColor, 1);
    EXPECT_EQ(p.GridCoord, 1);
    EXPECT_EQ(p.HideBpos, 1);
    EXPECT_EQ(p.Union, 1);
    EXPECT_EQ(p.BackProject, 1);
    EXPECT_EQ(p.GridSpace.x, 1.5);
    EXPECT_EQ(p.Foreground.ArcLine, 1);
    EXPECT_EQ(p.Background.TNode, 1);
    // What the older record's bytes there meant is not what they mean now.
    EXPECT_EQ(p.BkMapType, 0);
    EXPECT_EQ(p.SemiCoordConv, 0);
    EXPECT_EQ(p.ScaleBar2, 0);
    EXPECT_EQ(p.GridType, 0);
    EXPECT_EQ(p.DrawLayerMode, 0);
    EXPECT_EQ(p.Grid2.On, 0);
    EXPECT_TRUE(mode.GetDrawOrder().empty());
    // Reading sets a title, yet this form ends unmodified; the version 4 form below does not.
    EXPECT_FALSE(mode.IsModified());

    ASSERT_EQ(mode.GetLayerDispModeCount(), 1);
    const LayerDispMode& e = *mode.GetLayerDispMode(0);
    EXPECT_EQ(e.LayerId, 7);
    EXPECT_EQ(e.LayerTitle, QStringLiteral("レイヤー1"));
    EXPECT_EQ(e.RenderTitles[1], QStringLiteral("道路"));
    EXPECT_EQ(e.Disps[2].LDShape[0], 4);
    EXPECT_EQ(e.Disps[2].FontColor, 0x00FF00u);
    // fromUtf16 gets no length and stops at the first zero, so the converted face name must be
    // terminated inside its array.
    EXPECT_EQ(QString::fromUtf16(e.Disps[2].Font.lfFaceName), QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(e.BkImage.Disp, 1);
    EXPECT_EQ(e.BkImage.Level, 2);
    EXPECT_EQ(e.Status, 2);
    EXPECT_EQ(e.PolFillLevel, 3);
    EXPECT_EQ(e.NoTextAlign, 1);
    EXPECT_EQ(e.TextInScreen, 1);
    EXPECT_EQ(e.ScaleCtrl.MinDenomi, 100);
    ASSERT_EQ(e.Fields[1].size(), 2u);
    EXPECT_EQ(e.Fields[1][0].Name, QStringLiteral("名前"));
    EXPECT_EQ(e.Fields[1][0].RenderKey, 1);
    EXPECT_EQ(e.Fields[1][0].Type, 3);
    EXPECT_EQ(e.Fields[1][1].Name, QStringLiteral("Depth"));
    EXPECT_EQ(e.Fields[1][1].DispKeyB, 1);
    EXPECT_EQ(e.Fields[1][1].Order, 1);
}

TEST_F(OlderDispModes, AParameterEntryOfAnotherSizeKeepsTheRecord)
{
    QemDispMode mode;
    // A new mode has grid type 0, so 3 tells a record that was kept from one that was reset to its
    // defaults.
    mode.GetParams()->GridType = 3;
    int code = -1;
    ASSERT_EQ(Read(mode, "dm5bad.qdm", &code), 1);
    EXPECT_EQ(mode.GetParams()->GridType, 3);
    EXPECT_EQ(mode.GetParams()->Version, 5);
    // The refused parameter entry costs only the parameters: the read still returns 1 and the
    // layer list still arrives.
    EXPECT_EQ(mode.GetLayerDispModeCount(), 1);
}

TEST_F(OlderDispModes, VersionFourKeepsTheLayersOwnDisplayRecords)
{
    QemDispMode mode;
    int code = -1;
    ASSERT_EQ(Read(mode, "dm4.qdm", &code), 1);
    EXPECT_EQ(mode.GetFormatVersion(), 400);
    EXPECT_EQ(mode.GetTitle(), QStringLiteral("表示4"));
    EXPECT_TRUE(mode.IsModified()) << "the title changed and the form clears nothing";
    const DispModeParams& p = *mode.GetParams();
    EXPECT_EQ(p.Grid, 1);
    EXPECT_EQ(p.IndirectDraw, 1);
    EXPECT_EQ(p.GridCoord, 1);
    EXPECT_EQ(p.GridAuto, 1);
    EXPECT_EQ(p.Reserved28, 7);
    EXPECT_EQ(p.HideBpos, 1);
    EXPECT_EQ(p.Union, 1);
    EXPECT_EQ(p.GridSpace.y, 4);
    EXPECT_EQ(p.Foreground.ArcLine, 1);
    EXPECT_EQ(p.Background.Pnt, 1);
    ASSERT_EQ(mode.GetLayerDispModeCount(), 1);
    const LayerDispMode& e = *mode.GetLayerDispMode(0);
    EXPECT_EQ(e.LayerId, 0);
    EXPECT_EQ(e.Status, 0);
    EXPECT_EQ(e.LayerTitle, QStringLiteral("L4"));
    EXPECT_EQ(e.RenderTitles[0], QStringLiteral("点"));
    EXPECT_EQ(e.BkImage.Disp, 1);
    ASSERT_EQ(e.Fields[3].size(), 1u);
    EXPECT_EQ(e.Fields[3][0].Name, QStringLiteral("F"));
    EXPECT_EQ(e.Fields[3][0].Order, 5);
    EXPECT_EQ(e.Disps[0].LDShape[0], 0) << "the bytes where records would be are not taken";

    // Applying the entry leaves the layer's display records as they were.
    QemLayer layer;
    LayerDisp own;
    // Both values differ from what the entry holds (its LDShape[0] is 0), so an overwrite by
    // ApplyToLayer would show.
    own.LDShape[0] = 9;
    own.FontColor = 0xABCDEF;
    layer.SetLayerDisp(kElmArc, 0, own);
    ASSERT_EQ(e.ApplyToLayer(&layer), 1);
    EXPECT_EQ(layer.GetLayerDisp(kElmArc, 0)->LDShape[0], 9);
    EXPECT_EQ(layer.GetLayerDisp(kElmArc, 0)->FontColor, 0xABCDEFu);
    // The entry is still applied in part: its render titles reach the layer while the display
    // records are passed over.
    EXPECT_EQ(*layer.GetRenderTitle(kElmNode), QStringLiteral("点"));

    // Saved in the current form and read again, the entry still has none.
    ZuMemFile saved;
    // The absence of display records has to survive the current form too. If the saved entry came
    // back claiming to have them, the next ApplyToLayer would put empty records over the layer's
    // own.
    ASSERT_EQ(mode.WriteBinary(&saved, &code, nullptr), 1);
    saved.SeekToBegin();
    QemDispMode again;
    ASSERT_EQ(again.ReadBinary(&saved, &code, nullptr), 1);
    ASSERT_EQ(again.GetLayerDispModeCount(), 1);
    const LayerDispMode& back = *again.GetLayerDispMode(0);
    // HasDisps carries that absence. It covers the display records alone, so the field lists
    // beside it are still read.
    EXPECT_FALSE(back.HasDisps);
    ASSERT_EQ(back.Fields[3].size(), 1u) << "the field lists stay";
    EXPECT_EQ(back.Fields[3][0].Name, QStringLiteral("F"));
    ASSERT_EQ(back.ApplyToLayer(&layer), 1);
    EXPECT_EQ(layer.GetLayerDisp(kElmArc, 0)->FontColor, 0xABCDEFu);
}

TEST_F(OlderDispModes, NotAnOlderFormEither)
{
    QemDispMode mode;
    int code = -1;
    // A null file is answered with 0 rather than read.
    EXPECT_EQ(mode.ReadBinary5(nullptr, &code), 0);
    ZuMemFile file;
    const QByteArray junk(600, 'j');
    file.Write(junk.constData(), unsigned(junk.size()));
    file.SeekToBegin();
    // The version 5 reader names what it found; the version 4 one adds
    // nothing.
    EXPECT_EQ(mode.ReadBinary(&file, &code, nullptr), 0);
    EXPECT_EQ(code, 1002);
}
