// Print layouts: titles by id, the 420-byte block against its fixture, the
// XML form, the older 208 + 30,784-byte form, and the layouts a project
// keeps in its file.
#include "engine/print/qem_print_info.h"

#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/print/testing/print_fixtures.h"
#include "engine/project/testing/project_fixture.h"

using namespace PrintTesting;

namespace {

QByteArray LayoutBytes(QemPrintInfo& p)
{
    // The memory file dies with this function, so the bytes are copied out. Writing also clears
    // p's modified flag.
    ZuMemFile f;
    EXPECT_EQ(p.WriteBinary(&f, nullptr, nullptr), 1);
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qsizetype>(f.GetLength()));
}

int ReadLayout(QemPrintInfo& p, const QByteArray& bytes)
{
    ZuMemFile f = Over(bytes);
    return p.ReadBinary(&f, nullptr, nullptr);
}

QString LayoutXml(QemPrintInfo& p)
{
    return XmlText([&p](ZuXmlWriter& w) { p.WriteXml(&w, 0, nullptr); });
}

int LoadXml(QemPrintInfo& p, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    ZuMemFile f = Over(bytes);
    // LoadXml is inherited; it brings the elements to ReadXmlElement, which fills the layout.
    return p.LoadXml(&f, bytes.size(), nullptr, nullptr);
}

class PrintProjectTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Registered after the base set-up and before a test makes its project, so that the
        // project's own layout is a QemPrintInfo.
        InstallEnginePrintServices();
    }
};

}  // namespace

TEST(QemPrintInfo, TitlesCountByIdAndTheRegistryFindsOwners)
{
    QemPrintInfo a;
    QemPrintInfo b;
    // Ids are handed out in sequence, so two layouts made one after the other differ by one.
    EXPECT_EQ(b.GetId(), a.GetId() + 1);
    EXPECT_EQ(a.GetTitle(), QStringLiteral("PrintInfo-%1").arg(a.GetId()));
    EXPECT_EQ(b.GetTitle(), QStringLiteral("PrintInfo-%1").arg(b.GetId()));
    EXPECT_EQ(QemPrintInfo::FindOwner(&b.Win), &b);
    // Settings that are not a member of a layout have no owner, even with the same default values
    // as a's and b's.
    WinPrintInfo loose;
    EXPECT_EQ(QemPrintInfo::FindOwner(&loose), nullptr);
    std::vector<QemPrintInfo*> all;
    QemPrintInfo::ListAll(all);
    // Looks for a instead of comparing the count, since other layouts may be alive in the same
    // process.
    EXPECT_NE(std::find(all.begin(), all.end(), &a), all.end());
}

TEST(QemPrintInfo, BlockAgainstTheFixtureAndPrintViewsLowByte)
{
    const QByteArray fixture = Fixture("print_info.bin");
    QemPrintInfo p;
    // Marked first, so that the check below proves that reading clears the flag.
    p.SetModified(true);
    ASSERT_EQ(ReadLayout(p, fixture), 1);
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(p.GetTitle(), u"A3横 港湾");
    EXPECT_EQ(p.PrintView, 1);
    EXPECT_EQ(p.CurType, 1);
    EXPECT_DOUBLE_EQ(p.Win.ScaleDenomi, 25000);
    EXPECT_EQ(p.Win.PathName, u"@Clipboard@");
    const QByteArray again = LayoutBytes(p);
    // The first 36 bytes hold the header fields. The section descriptors start there, and their
    // offsets depend on the order in which the sections are written.
    EXPECT_EQ(again.left(36), fixture.left(36));
    const auto title = QemSectionDesc16::Load(reinterpret_cast<const uint8_t*>(again.constData()) + 84);
    EXPECT_EQ(title.offset, 420);  // the title first behind the header
    // The four descriptors end at 84 + 16 = 100, and the 320 bytes up to 420 must be zero.
    EXPECT_EQ(again.mid(100, 320), QByteArray(320, '\0'));

    // 256 is 0x100; its low byte, the part that is stored, is 0.
    p.PrintView = 256;
    QemPrintInfo back;
    ASSERT_EQ(ReadLayout(back, LayoutBytes(p)), 1);
    EXPECT_EQ(back.PrintView, 0);
    // One byte short of the 420-byte header.
    EXPECT_EQ(ReadLayout(back, fixture.left(419)), 0);
}

TEST(QemPrintInfo, ViewRectAndOutputSizeOfEachKind)
{
    QemPrintInfo p;
    ZuRotRect r;
    // Values that no kind gives, so the check of w shows that a failed call leaves the outputs
    // alone.
    double w = -1, h = -1;
    EXPECT_FALSE(p.GetViewRect(r));
    EXPECT_EQ(p.GetOutputSize(w, h), 0);
    EXPECT_EQ(w, -1);
    p.Win.PrintViewRect = ZuRotRect{1, 2, 3, 4, 0.5};
    p.Image.SizeX = 1024;
    p.Image.SizeY = 768;
    struct Case {
        int kind;
        double width, height;
    };
    // The test sets a size for the image alone; the 800 by 600 of kinds 1 and 3 are the defaults
    // of the window and auxiliary settings.
    for (const Case& c : {Case{1, 800, 600}, Case{2, 1024, 768}, Case{3, 800, 600}}) {
        p.CurType = c.kind;
        ASSERT_EQ(p.GetOutputSize(w, h), 1);
        EXPECT_DOUBLE_EQ(w, c.width);
        EXPECT_DOUBLE_EQ(h, c.height);
        EXPECT_TRUE(p.GetViewRect(r));
    }
    p.CurType = 1;
    p.GetViewRect(r);
    // The angle is the last of the five values, and 0.5 was set on the window's rectangle alone.
    EXPECT_DOUBLE_EQ(r.angle, 0.5);
}

TEST(QemPrintInfo, XmlFormKeepsImageAndAuxiliarySettings)
{
    QemPrintInfo p;
    // The angle brackets would break the document if the title were not escaped.
    const QString title = QStringLiteral("縦 <A4>");
    p.SetTitle(&title);
    // The same value that the binary form reduces to 0 has to survive here.
    p.PrintView = 256;
    p.CurType = 3;
    p.Win.ScaleDenomi = 10000;
    const QString text = LayoutXml(p);
    EXPECT_EQ(XmlLint(text), 0);
    EXPECT_EQ(XPath(text, QStringLiteral("string(/QemPrintInfo/Flags/@PrintView)")), u"256");
    EXPECT_EQ(XPath(text, QStringLiteral("count(/QemPrintInfo/WinPrintInfo)")), u"1");

    QemPrintInfo back;
    // The text holds no image settings, so this value must still be there after loading.
    back.Image.SizeX = 333;
    ASSERT_EQ(LoadXml(back, text), 1);
    EXPECT_EQ(back.GetTitle(), title);
    EXPECT_EQ(back.PrintView, 256);
    EXPECT_EQ(back.CurType, 3);
    EXPECT_DOUBLE_EQ(back.Win.ScaleDenomi, 10000);
    EXPECT_EQ(back.Image.SizeX, 333);
    // Setting the title while reading must not make the layout count as changed by the user.
    EXPECT_FALSE(back.IsModified());
}

TEST(QemPrintInfo, OlderFormFillsAllThreeParts)
{
    // The fixture gives neighbouring fields different values, so a wrong offset shows up as a
    // wrong number and not as a chance match.
    const QByteArray fixture = Fixture("print_legacy.bin");
    QemPrintInfo p;
    ZuMemFile f = Over(fixture);
    int code = 0;
    ASSERT_EQ(p.ReadLegacy(&f, &code), 1);
    EXPECT_EQ(p.GetTitle(), u"旧レイアウト");
    EXPECT_EQ(p.CurType, 2);
    EXPECT_EQ(p.PrintView, 1);
    const WinPrintInfo& w = p.Win;
    EXPECT_DOUBLE_EQ(w.ScaleDenomi, 50000);
    EXPECT_DOUBLE_EQ(w.SizeY, 420);
    EXPECT_EQ(w.ImageMode, 2);
    EXPECT_EQ(w.PathName, u"出力.bmp");
    EXPECT_EQ(w.ReadyView, 1);
    EXPECT_DOUBLE_EQ(w.PrintViewRect.angle, 0.1);
    EXPECT_EQ(w.MenuCenterMode, 9);
    EXPECT_EQ(w.FrameMode, 4);
    EXPECT_EQ(w.TempMgrFileName, u"テンプレート.qem");  // FrameMode 4: the template's project
    EXPECT_TRUE(w.FileName.isEmpty());
    EXPECT_EQ(w.Frame.Title, u"旧図枠");
    EXPECT_FLOAT_EQ(w.Frame.OutPen.Width, 0.7f);
    EXPECT_DOUBLE_EQ(w.LocalRect.angle, 0.2);
    EXPECT_EQ(w.PrinterSizeY, 600);
    EXPECT_EQ(w.PrinterReso, 144);
    EXPECT_DOUBLE_EQ(w.DataPrintSizeY, 44.5);
    EXPECT_EQ(w.TempDbFileName, u"台帳.qdb");
    EXPECT_EQ(w.TempDbRec, 17);
    EXPECT_EQ(w.Printer.GetDevMode(), Fixture("devmode_w.bin"));
    EXPECT_EQ(w.Printer.GetDevNames(), Fixture("devnames_w.bin"));

    const ImagePrintInfo& i = p.Image;
    EXPECT_EQ(i.SizeX, 1024);
    EXPECT_EQ(i.iFileMode, 2);
    EXPECT_EQ(i.PathName, u"画像.png");
    EXPECT_EQ(i.value36, 31);
    // The second half of pair1 sits at body offset 10796, directly before the second half of pair2
    // at 10800.
    EXPECT_EQ(i.pair1[1], 42);
    // The 43 comes from behind the second view, at 16496, and the 44 from 10800, so reading the
    // pair as two neighbours would fail here.
    EXPECT_EQ(i.pair2[0], 43);
    EXPECT_EQ(i.pair2[1], 44);
    EXPECT_EQ(i.texts[0], u"画像テキスト1");
    EXPECT_EQ(i.texts[1], u"画像テキスト2");
    ZuRotRect view;
    // The file's kind is 2 already; setting it keeps this part independent of the checks above.
    // The rectangle is decoded from the raw bytes of view1.
    p.CurType = 2;
    ASSERT_TRUE(p.GetViewRect(view));
    EXPECT_DOUBLE_EQ(view.cx, 9);
    EXPECT_DOUBLE_EQ(view.angle, 0.3);
    // The slot is declared with the base block class, so the cast also checks that the frame is
    // the printing library's own.
    const auto* frame = dynamic_cast<PrintFrameInfo*>(i.frameInfo.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Texts[2].Text, u"テキスト3");

    const AuxPrintInfo& a = p.Aux;
    // The last of the seven doubles, at 20600 + 8 * 6 = 20648; GetOutputSize returns it as the
    // height below.
    EXPECT_DOUBLE_EQ(a.values[6], 16);
    EXPECT_EQ(a.ints[0], 51);
    EXPECT_EQ(a.ints[4], 55);
    EXPECT_EQ(a.ints[5], 56);
    EXPECT_EQ(a.texts[0], u"補助1");
    EXPECT_EQ(a.texts[2], u"補助閉じ");  // FrameMode 4: the second closing text
    EXPECT_EQ(a.texts[3], u"補助最後");
    EXPECT_EQ(a.pair2[0], 59);
    EXPECT_EQ(a.pair2[1], 60);
    EXPECT_EQ(a.value452, 61);
    p.CurType = 3;
    double width = 0, height = 0;
    p.GetOutputSize(width, height);
    EXPECT_DOUBLE_EQ(height, 16);

    // A wrong header gives 102; a wrong body gives 0 without a code.
    QByteArray head = fixture;
    // The header starts with its own size, 208; with 200 there it is refused.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(head.data()), 200);
    ZuMemFile bad = Over(head);
    code = 0;
    EXPECT_EQ(p.ReadLegacy(&bad, &code), 0);
    EXPECT_EQ(code, 102);
    QByteArray body = fixture;
    // The body follows the header at 208 and starts with its size too, 30784.
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(body.data()) + 208, 30000);
    ZuMemFile worse = Over(body);
    // Reset, so that the 102 of the call before can't hide whether this one sets a code.
    code = 0;
    EXPECT_EQ(p.ReadLegacy(&worse, &code), 0);
    EXPECT_EQ(code, 0);
    // Printer sections that lie outside the file give no blocks.
    QByteArray far = fixture;
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(far.data()) + 28, 1 << 30);  // the device mode's offset
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(far.data()) + 36, 1 << 30);  // the device names'

    // A fresh layout, because p already holds both printer blocks from the first read.
    QemPrintInfo q;
    ZuMemFile farFile = Over(far);
    ASSERT_EQ(q.ReadLegacy(&farFile, nullptr), 1);
    EXPECT_TRUE(q.Win.Printer.GetDevNames().isEmpty());
    EXPECT_TRUE(q.Win.Printer.GetDevMode().isEmpty());
}

TEST_F(PrintProjectTest, ProjectsKeepTheirLayoutsThroughTheirFile)
{
    auto p = std::make_unique<QemMgr>(1);
    p->AttachLayer(project_testing::NewLayer(QStringLiteral("L")));
    ASSERT_NE(p->GetPrintInfo(), nullptr);
    // The project makes its own layout through the registered class, so the cast succeeds only if
    // the installation has taken effect.
    auto* own = dynamic_cast<QemPrintInfo*>(p->GetPrintInfo());
    ASSERT_NE(own, nullptr);
    own->Win.ScaleDenomi = 5000;
    own->CurType = 1;
    // Added to the folder below and not deleted here, unlike the project's own layout, which is
    // reached through GetPrintInfo.
    auto* extra = new QemPrintInfo;
    extra->Win.SizeX = 123;
    const QString title = QStringLiteral("追加");
    extra->SetTitle(&title);
    ASSERT_EQ(p->GetPrintInfoFolder()->Add(extra), 1);

    ZuMemFile f;
    ASSERT_EQ(p->_Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    EXPECT_TRUE(p->GetRawSections().empty());
    const QByteArray bytes(reinterpret_cast<const char*>(f.GetBuffer()),
                           static_cast<qsizetype>(f.GetLength()));
    QemMgr q(1);
    ZuMemFile in = Over(bytes);
    ASSERT_EQ(q.ReadBinary(&in, nullptr, nullptr), 1);
    auto* read = dynamic_cast<QemPrintInfo*>(q.GetPrintInfo());
    ASSERT_NE(read, nullptr);
    EXPECT_DOUBLE_EQ(read->Win.ScaleDenomi, 5000);
    EXPECT_EQ(read->CurType, 1);
    std::vector<QemPrintLayout*> layouts;
    q.GetPrintInfoFolder()->CollectItems(layouts);
    // The folder holds the added layout alone; the project's own one is not among its items.
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0]->GetTitle(), u"追加");
    EXPECT_DOUBLE_EQ(dynamic_cast<QemPrintInfo*>(layouts[0])->Win.SizeX, 123);
    EXPECT_TRUE(q.GetRawSections().empty());
    EXPECT_FALSE(q.IsModified());

    // Copying the project's own layout onto itself changes nothing.
    q.CopyPrintInfo(q.GetPrintInfo());
    EXPECT_FALSE(q.IsModified());
    // A different layout is a real change. Its settings are copied into the existing object, which
    // is why the pointer read from before still shows the new width of 123.
    q.CopyPrintInfo(layouts[0]);
    EXPECT_TRUE(q.IsModified());
    EXPECT_DOUBLE_EQ(read->Win.SizeX, 123);
}

namespace {
// The hook is a plain function and can't capture, so the count lives outside the test.
int g_kind20 = 0;
int CountKind20(int32_t kind, int32_t, int32_t, int32_t, int64_t, int64_t)
{
    if (kind == 20) ++g_kind20;
    return 0;
}
}  // namespace

TEST(QemPrintInfo, ModifiedChangesAreNoticedOnce)
{
    QemPrintInfo p;
    // Kept and put back at the end, so that later tests don't report to this counter.
    const QemNotifyHook old = SetQemNotifyHook(&CountKind20);
    g_kind20 = 0;
    p.SetModified(true);
    p.SetModified(true);
    p.SetModified(false);
    p.SetSuppressModified(1);
    p.SetModified(true);
    p.SetSuppressModified(0);
    SetQemNotifyHook(old);
    // The first true and the false change the flag, one notification each. The repeated true
    // changes nothing, and the call made while suppressed is dropped.
    EXPECT_EQ(g_kind20, 2);
}
