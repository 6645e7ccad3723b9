#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include "app/shell/kiv2_view_attr_tip.h"
#include "app/shell/testing/view_fixture.h"
#include "engine/db/qem_db.h"
#include "engine/style/qem_disp_mode.h"
#include "util/core/testing/own_profile.h"
#include "util/ui/zu_tool_tip.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// Element kinds of the tip switches.
constexpr int kArc = 1, kPol = 3, kPnt = 4;

// A chart of 10 km square shown 4 x 3 km on 800 x 600 pixels (5 m a
// pixel): a light in the middle, three contour-coded arcs below it, a
// depth area to its upper right. Tips are on for every database.
class AttrTipTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        InstallAttrTipSource();
        layer_ = AddPlaneLayer(0, 0, 10000, 10000);
        DispModeParams& params = *project_->GetDispMode()->GetParams();
        params.Foreground.ArcLine = params.Background.ArcLine = 1;
        params.Foreground.Pnt = params.Background.Pnt = 1;
        Fill(*layer_, QStringLiteral("灯台"));
        Env().AttrTip = 1;
        Env().AttrTipBk = 1;
        Env().Tip1 = kPnt, Env().Tip2 = kArc, Env().Tip3 = kPol, Env().Tip4 = 0;
        const ViewPos pos = MakePos(5000, 5000, 4000, 3000);
        MakeView(800, 600, &pos).show();
    }
    void TearDown() override
    {
        RemoveAttrTipSource();
        ViewTest::TearDown();
    }

    static int32_t Field(QemLayer& layer, int kind, int32_t type, const char* name)
    {
        QemDb* db = layer.GetElmDb(kind);
        db->AddNamedField(type, QString::fromUtf8(name), 0, type == kFieldString ? 200 : 16);
        db->SetKeyPairInt(QStringLiteral("AttrTipEx"), 1);
        return db->GetFieldCount() - 1;
    }
    static void ShowKind(QemLayer& layer, int kind)
    {
        for (int bk : {0, 1}) {
            LayerDisp disp = *layer.GetLayerDisp(kind, bk);
            disp.LDShape[0] = 1;
            layer.SetLayerDisp(kind, bk, disp);
        }
    }
    // The elements, their names beginning with `name`.
    static void Fill(QemLayer& layer, const QString& name)
    {
        ShowKind(layer, kArc);
        ShowKind(layer, kPnt);
        const int32_t pntName = Field(layer, kPnt, kFieldString, "名称");
        const _FPOINT light(5000, 5000);
        layer.GetElmDb(kPnt)->SetValueText(pntName, layer.AddPnt(1, &light, 0), name + QStringLiteral("A"));

        const int32_t arcName = Field(layer, kArc, kFieldString, "名称");
        const int32_t code = Field(layer, kArc, kFieldInteger, "コード");
        struct Contour {
            double y, z;
            int code;
        } const contours[] = {{4000, 120, 20001}, {3800, 12.3, 20002}, {3600, 7, 20005}};
        for (const Contour& c : contours) {
            const _FPOINT line[] = {{3500, c.y, c.z}, {6500, c.y, c.z}};
            const int32_t arc = layer.AddArc(line, 2, 0);
            layer.GetElmDb(kArc)->SetValueInt(code, arc, c.code);
            layer.GetElmDb(kArc)->SetValueText(arcName, arc, name + QStringLiteral("線%1").arg(c.code));
        }
        const _FPOINT ring[] = {{5500, 5200}, {6300, 5200}, {6300, 5800}, {5500, 5800}, {5500, 5200}};
        const int32_t boundary = layer.AddArc(ring, 5, 0);
        const int32_t polName = Field(layer, kPol, kFieldString, "名称");
        layer.GetElmDb(kPol)->SetValueText(polName, layer.AddPol(&boundary, 1, 0, 0),
                                           name + QStringLiteral("海域"));
    }
    QPoint Client(double x, double y) const
    {
        POINT p{};
        EXPECT_TRUE(view_->WorldToClient(_FPOINT(x, y), p));
        return QPoint(p.x, p.y);
    }
    ZuToolTip& Tip() const { return *view_->GetAttrToolTip(); }
    QString TipText() const { return Tip().IsShowing() ? Tip().Document().toPlainText() : QString(); }
    // The search at a client point, the tip hidden first.
    QString TipAt(const QPoint& at)
    {
        view_->HideAttrTip(1);
        return view_->OnHoverAttrTip(0, at) ? TipText() : QString();
    }
    QemDb& Db(int kind) const { return *layer_->GetElmDb(kind); }

    QemLayer* layer_ = nullptr;
};

}  // namespace

// The light's table, its anchor on the light; a move hides it unless the
// database keeps it.
TEST_F(AttrTipTest, PointTipAnchoredAtTheElementHidesOnMove)
{
    const QPoint light = Client(5000, 5000);
    EXPECT_TRUE(TipAt(light + QPoint(3, 2)).contains(QStringLiteral("灯台A")));
    EXPECT_EQ(Tip().itemId.type, kPnt);
    EXPECT_EQ(Tip().itemId.layer, layer_->GetId());
    EXPECT_EQ(Tip().pos() + Tip().AnchorTip(), view_->mapToGlobal(light));
    // The default look: the anchor over the body, its corners rounded off.
    EXPECT_EQ(Tip().AnchorTip().y(), 0);
    EXPECT_GT(Tip().height(), 16 + 24);
    EXPECT_FALSE(Tip().Outline().contains(QPointF(0.5, 16.5)));
    EXPECT_TRUE(Tip().Outline().contains(QPointF(Tip().width() / 2.0, Tip().height() / 2.0)));

    view_->OnMouseMove(0, light + QPoint(10, 10));
    EXPECT_FALSE(Tip().IsShowing());

    Db(kPnt).SetKeyPairInt(QStringLiteral("AttrTipAutoHide"), 0);
    ASSERT_FALSE(TipAt(light).isEmpty());
    view_->OnMouseMove(0, light + QPoint(30, 30));
    view_->OnMouseLeave();
    EXPECT_TRUE(Tip().IsShowing());
    view_->HideAttrTip(1);
    EXPECT_FALSE(Tip().IsShowing());
}

// Arcs of the contour codes get their text; other codes keep the table; a
// polygon shows its own table from inside.
TEST_F(AttrTipTest, ContourTextsArcTablesAndAreas)
{
    struct Case {
        double y;
        const char* text;
    } const cases[] = {{4000, "等地盤高線120ｍ"}, {3800, "等地盤高補助曲線12.3ｍ"}, {3600, "灯台線20005"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = TipAt(Client(4000, c.y) + QPoint(0, 2));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
        EXPECT_EQ(Tip().itemId.type, kArc);
    }
    EXPECT_TRUE(TipAt(Client(5900, 5500)).contains(QStringLiteral("灯台海域")));
    EXPECT_EQ(Tip().itemId.type, kPol);
    EXPECT_EQ(TipAt(Client(2000, 6000)), QString());
}

// The switches: kinds in their order, the project's switch, the
// databases' switch and scale range, the other layers only with their
// switch, nothing over a modal dialog.
TEST_F(AttrTipTest, SwitchesKindsScaleRangeAndOtherLayers)
{
    // An arc through the light: with arcs asked first, the arc's tip.
    const _FPOINT across[] = {{4990, 4000}, {4990, 6000}};
    Db(kArc).SetValueText(0, layer_->AddArc(across, 2, 0), QStringLiteral("縦線"));
    const QPoint light = Client(5000, 5000);
    EXPECT_TRUE(TipAt(light).contains(QStringLiteral("灯台A")));
    Env().Tip1 = kArc, Env().Tip2 = kPnt;
    EXPECT_TRUE(TipAt(light).contains(QStringLiteral("縦線")));
    Env().Tip1 = Env().Tip2 = Env().Tip3 = Env().Tip4 = 0;
    EXPECT_EQ(TipAt(light), QString());
    Env().Tip1 = kPnt, Env().Tip2 = kArc, Env().Tip3 = kPol;
    Env().AttrTip = 0;
    EXPECT_EQ(TipAt(light), QString());
    Env().AttrTip = 1;

    _ITEMID hit;
    hit.Init(layer_->GetId(), kPnt, 1);
    // The light's database off: the line beside it is what remains.
    Db(kPnt).SetKeyPairInt(QStringLiteral("AttrTipEx"), 0);
    EXPECT_TRUE(TipAt(light).contains(QStringLiteral("縦線")));
    EXPECT_EQ(view_->PopupAttrTip(1, 1, QStringLiteral("x"), hit), 0);
    Db(kPnt).SetKeyPairInt(QStringLiteral("AttrTipEx"), 1);

    Db(kPnt).SetKeyPairDouble(QStringLiteral("AttrTipMinScaleDenomi"), 50000);
    ASSERT_TRUE(view_->SetScale(60000, 0, 0));
    EXPECT_EQ(view_->PopupAttrTip(1, 1, QStringLiteral("x"), hit), -1);
    EXPECT_TRUE(TipAt(Client(5000, 5000)).contains(QStringLiteral("縦線")));
    ASSERT_TRUE(view_->SetScale(40000, 0, 0));
    EXPECT_TRUE(TipAt(Client(5000, 5000)).contains(QStringLiteral("灯台A")));
    EXPECT_EQ(view_->ShowAttrTipText(1, 1, QString(), hit), 0);

    // A second layer, not current: searched only with the background switch.
    auto* other = new QemLayer;
    other->SetRecord(layer_->Rec());
    project_->AttachLayer(other);
    Fill(*other, QStringLiteral("別層"));
    const QPoint area = Client(5900, 5500);
    Db(kPol).SetKeyPairInt(QStringLiteral("AttrTipEx"), 0);
    EXPECT_TRUE(TipAt(area).contains(QStringLiteral("別層海域")));
    Env().AttrTipBk = 0;
    EXPECT_EQ(TipAt(area), QString());
    Env().AttrTipBk = 1;
    other->NoQDispBk = 1;
    EXPECT_EQ(TipAt(area), QString());
    other->NoQDispBk = 0;
    // A nearer point of a database without tips leaves the light's tip.
    const _FPOINT beside(5010, 5010);
    other->AddPnt(1, &beside, 0);
    other->GetElmDb(kPnt)->SetKeyPairInt(QStringLiteral("AttrTipEx"), 0);
    EXPECT_TRUE(TipAt(Client(5010, 5010)).contains(QStringLiteral("灯台A")));

    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QApplication::processEvents();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(TipAt(area), QString());
    dialog.hide();
}

// The look from the keys: colours, no rounding; text only from an HTML
// description, whatever it names.
TEST_F(AttrTipTest, LookFromKeysAndHtmlShownAsTextOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("buoy.png");
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    QemDb& db = Db(kPnt);
    const int32_t note = Field(*layer_, kPnt, kFieldString, "説明");
    db.GetField(note)->renderOption = 1;
    db.SetValueText(note, 1,
                    QStringLiteral("<b>北</b>方位標<img src=\"%1\"><img src=\"file://%1\">"
                                   "<a href=\"file://%1\">図</a><link rel=\"stylesheet\" href=\"%1\">")
                        .arg(picture));
    db.SetKeyPairColor(QStringLiteral("AttrTipColorBk"), RGB(0x20, 0x40, 0x60));
    db.SetKeyPairColor(QStringLiteral("AttrTipColorBorder"), RGB(0xFF, 0, 0));
    db.SetKeyPairInt(QStringLiteral("AttrTipRoundedX"), 0);
    db.SetKeyPairInt(QStringLiteral("AttrTipRoundedY"), 0);
    db.SetKeyPairInt(QStringLiteral("AttrTipAnchorH"), 0);

    const QString text = TipAt(Client(5000, 5000));
    EXPECT_TRUE(text.contains(QStringLiteral("北方位標"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("図")));
    EXPECT_TRUE(
        Tip().Document().resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
    EXPECT_TRUE(Tip().Document().resource(QTextDocument::StyleSheetResource, QUrl(picture)).isNull());
    EXPECT_EQ(Tip().pos(), view_->mapToGlobal(Client(5000, 5000)));
    const QImage shown = Tip().grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFF, 0x204060u);
    EXPECT_EQ(Tip().BackgroundColor(), QColor(0x20, 0x40, 0x60));
    // No red from the picture anywhere inside the border.
    for (int y = 1; y < shown.height() - 1; ++y)
        for (int x = 1; x < shown.width() - 1; ++x) ASSERT_NE(shown.pixel(x, y) & 0xFFFFFF, 0xFF0000u);
}

// The real hover: the pointer rests, the view's timer runs, the tip opens.
TEST_F(AttrTipTest, RestingPointerOpensTheTip)
{
    const QPoint light = Client(5000, 5000);
    QTest::mouseMove(view_.get(), light + QPoint(40, 40));
    QTest::mouseMove(view_.get(), light + QPoint(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tip().IsShowing(); }, 5000));
    EXPECT_TRUE(TipText().contains(QStringLiteral("灯台A")));
    // Away before a rest and back to the very same pixel: the tip again.
    QTest::mouseMove(view_.get(), light + QPoint(40, 40));
    EXPECT_FALSE(Tip().IsShowing());
    QTest::mouseMove(view_.get(), light + QPoint(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tip().IsShowing(); }, 5000));
}
