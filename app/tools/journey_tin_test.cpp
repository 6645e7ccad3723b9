// A triangulated network that the chart project carries: its edges and its
// flat triangles are painted where its points lie, and with the position
// pane set to heights (StatusBar2 7) the status bar reads the network's
// height under the pointer. No command makes a network: the data set's
// project brings it, read through the class the program registers.

#include <algorithm>
#include <memory>

#include <QtTest/QTest>

#include "app/tools/testing/journey.h"
#include "engine/base/qem_class_registry.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/draw_order.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/project/qem_mgr.h"
#include "engine/relief/qem_tin.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

// Over the open water of the Uraga channel: a flat triangle at 12.5 m to
// the south-east, a sloping one (12.5 to 30 m) to the north-west.
const _FPOINT kSouthWest(139.78, 35.13), kSouthEast(139.82, 35.13), kNorthEast(139.82, 35.17),
    kNorthWest(139.78, 35.17);

// The plane through the sloping triangle's corners.
double SlopeHeight(const _FPOINT& p) { return 12.5 - 437.5 * (p.x - 139.78) + 437.5 * (p.y - 35.13); }

// The network as the project's section holds it: written in its binary
// form and made again by class name, as the project reader makes it.
std::unique_ptr<QemBase> CarriedNetwork(const CoordInfoRecord& frame)
{
    QemTin tin;
    tin.SetRecord(frame);
    tin.AddPoint(kSouthWest.x, kSouthWest.y, 12.5);
    tin.AddPoint(kSouthEast.x, kSouthEast.y, 12.5);
    tin.AddPoint(kNorthEast.x, kNorthEast.y, 12.5);
    tin.AddPoint(kNorthWest.x, kNorthWest.y, 30);
    tin.AddTriangle(1, 2, 3, true);
    tin.AddTriangle(1, 3, 4, true);
    tin.RelinkNeighbours();
    tin.OrientTriangles();
    tin.ReleaseArrays(4);
    tin.Disp = 3;
    tin.SetRotRect(ZuRotRect::FromFRect(FRect(kSouthWest.x, kSouthWest.y, kNorthEast.x, kNorthEast.y)));
    ZuMemFile bytes;
    int code = 0;
    if (!tin.WriteBinary(&bytes, &code, nullptr)) return nullptr;
    bytes.Seek(0, CFile::begin);
    std::unique_ptr<QemBase> carried = QemClassRegistry::Create(QStringLiteral("QemTin"));
    if (!carried || !carried->ReadBinary(&bytes, &code, nullptr)) return nullptr;
    return carried;
}

void EndTools()
{
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
}

bool InkNear(const QImage& picture, const QPoint& c, QRgb colour, int r = 2)
{
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            if (picture.valid(x, y) && Near(picture.pixel(x, y), colour, 24)) return true;
    return false;
}

}  // namespace

TEST_F(JourneyTest, TheChartsNetworkIsPaintedAndReadsHeightsUnderThePointer)
{
    QemMgr* project = Doc().GetQemMgr();
    ASSERT_NE(project, nullptr);
    const bool wasModified = project->IsModified();
    QemLayer* layer = project->GetCurLayer();
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<QemBase> carried = CarriedNetwork(layer->Rec());
    ASSERT_NE(carried, nullptr) << "the program does not register the network class";
    project->SetTin(std::move(carried));
    RenderParams* palette = project->GetSystemPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(palette->GetArcPen(143, true), nullptr);
    ASSERT_NE(palette->GetPolBrush(203, true), nullptr);
    const QRgb edge = Rgb(palette->GetArcPen(143, true)->Color & 0xFFFFFF);
    const QRgb flat = Rgb(palette->GetPolBrush(203, true)->Color & 0xFFFFFF);

    QemSysEnv* env = project->GetSysEnv();
    ASSERT_NE(env, nullptr);
    const int32_t oldReadout = env->StatusBar2, oldDecimals = env->StatusBar2_Decimal;
    env->StatusBar2 = 7;
    env->StatusBar2_Decimal = 2;

    // The data set's display mode puts the flat triangles over the sea's
    // fill, just under the network's edges (the built-in order draws them
    // beneath the chart's areas).
    QemDispMode* mode = project->GetDispMode();
    ASSERT_NE(mode, nullptr);
    const std::vector<_QemPaintDrawOrder> oldOrder = mode->GetDrawOrder();
    std::vector<_QemPaintDrawOrder> order = oldOrder;
    if (order.empty())
        for (uint16_t code : kDefaultDrawOrder) order.push_back(_QemPaintDrawOrder{0, 0, code});
    std::erase_if(order, [](const _QemPaintDrawOrder& e) { return e.ID == 33; });
    const auto edges =
        std::find_if(order.begin(), order.end(), [](const _QemPaintDrawOrder& e) { return e.ID == 32; });
    ASSERT_NE(edges, order.end());
    order.insert(edges, _QemPaintDrawOrder{0, 0, 33});
    mode->GetDrawOrder() = order;

    EndTools();
    // The view as the steps before left it, to give back.
    const double oldScale = Scale();
    _FPOINT oldCentre;
    ASSERT_TRUE(View().DeviceToWorld(_FPOINT(View().width() / 2.0, View().height() / 2.0), oldCentre));
    View().CenterOn(_FPOINT(139.80, 35.15), 0);
    View().SetScale(50000, 0, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QImage drawn = Picture();
    EXPECT_TRUE(Near(PixelAt(drawn, _FPOINT(139.81, 35.14)), flat, 12)) << "the flat triangle is not filled";
    EXPECT_FALSE(Near(PixelAt(drawn, _FPOINT(139.79, 35.16)), flat, 12)) << "a sloping triangle is filled";
    EXPECT_TRUE(InkNear(drawn, ToScreen(_FPOINT(139.78, 35.15)), edge)) << "the west edge is not drawn";
    EXPECT_TRUE(InkNear(drawn, ToScreen(_FPOINT(139.80, 35.17)), edge)) << "the north edge is not drawn";
    EXPECT_TRUE(InkNear(drawn, ToScreen(_FPOINT(139.80, 35.15)), edge)) << "the shared diagonal is not drawn";
    EXPECT_FALSE(InkNear(drawn, ToScreen(_FPOINT(139.76, 35.15)), edge, 1)) << "drawn beyond the network";

    // The pointer over the sloping triangle, then beyond the network.
    const QPoint over = ToScreen(_FPOINT(139.79, 35.16));
    QTest::mouseMove(&View(), over);
    Run(100);
    _FPOINT world;
    ASSERT_TRUE(View().DeviceToWorld(_FPOINT(over.x(), over.y()), world));
    QString reading;
    for (int i = 0; i < 8 && reading.isEmpty(); ++i)
        if (StatusPane(i).startsWith(QStringLiteral("H: "))) reading = StatusPane(i);
    ASSERT_FALSE(reading.isEmpty()) << "no pane reads the height";
    ASSERT_TRUE(reading.endsWith(QStringLiteral(" (m)"))) << reading.toStdString();
    const QString number = reading.mid(3, reading.size() - 7);
    EXPECT_EQ(number.section(u'.', 1).size(), 2) << reading.toStdString();
    EXPECT_NEAR(number.toDouble(), SlopeHeight(world), 0.011) << reading.toStdString();

    QTest::mouseMove(&View(), ToScreen(_FPOINT(139.765, 35.15)));
    Run(100);
    bool stars = false;
    for (int i = 0; i < 8; ++i) stars = stars || StatusPane(i) == QStringLiteral(" ***** ");

    EXPECT_TRUE(stars) << "no height outside the network";

    project->SetTin(nullptr);
    mode->GetDrawOrder() = oldOrder;
    env->StatusBar2 = oldReadout;
    env->StatusBar2_Decimal = oldDecimals;
    if (!wasModified) project->ClearModified();
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    EXPECT_FALSE(Near(PixelAt(Picture(), _FPOINT(139.81, 35.14)), flat, 12));
    View().SetScale(oldScale, 0, 0);
    View().CenterOn(oldCentre, 0);
    Doc().RefreshView(1);
    WaitForPaint();
}
