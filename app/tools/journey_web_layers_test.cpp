// The journey's step through the project's web layers: the running chart
// project carries one WMS and one WMTS layer, as a data set brings them,
// both on a server on loopback. Their images and tiles lie under the chart
// where the request boxes and the tile matrix put them, the chart on top
// unchanged, and the page printed to PDF from the File menu shows them in
// the same places, with an offset layer present whose arc is not flagged
// (it moves nothing, and the printer's drawing state is left as it was).

#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QRadioButton>

#include "app/shell/print_quick_dlg.h"
#include "app/tools/testing/journey.h"
#include "app/tools/testing/pdf_page.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/testing/png_bytes.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "engine/web/testing/google_maps_wmts.h"
#include "platform/core/testing/loopback_http_server.h"
#include "platform/ui/dialog_item.h"

namespace {

using namespace journey;
using http_testing::HttpReply;
using http_testing::HttpResponse;
using http_testing::LoopbackHttpServer;

constexpr double kCellDegrees = 0.05;
// WMTS tiles whose south edge lies north of this latitude exist.
constexpr double kTilesNorthOf = 35.8;

QRgb WmsCell(double lon, double lat)
{
    const int i = int(std::floor(lon / kCellDegrees)), j = int(std::floor(lat / kCellDegrees));
    return qRgb(150 + 60 * (i & 1), 30, 120 + 80 * (j & 1));
}
QRgb WmtsTile(int col, int row) { return qRgb(20 + 100 * (col & 1), 140 + 80 * (row & 1), 40); }

double TileLat(double row, int z)
{
    return std::atan(std::sinh(M_PI * (1 - 2 * row / std::ldexp(1.0, z)))) * 180 / M_PI;
}

QByteArray Png(const QImage& image) { return paint_testing::PngBytes(image); }

std::map<QString, QString> QueryOf(const QByteArray& path)
{
    std::map<QString, QString> out;
    const qsizetype q = path.indexOf('?');
    if (q >= 0)
        for (const auto& item :
             QUrlQuery(QString::fromLatin1(path.mid(q + 1))).queryItems(QUrl::FullyDecoded))
            out[item.first.toUpper()] = item.second;
    return out;
}

// "/wms?...": the cells of the box; "/wmts?...": a tile, or 404 south of
// the line.
HttpReply Serve(const QByteArray& path, int* zoom)
{
    auto q = QueryOf(path);
    if (path.startsWith("/wms?")) {
        const QStringList box =
            q.count(QStringLiteral("BBOX")) ? q.at(QStringLiteral("BBOX")).split(u',') : QStringList();
        const int w = q.count(QStringLiteral("WIDTH")) ? q.at(QStringLiteral("WIDTH")).toInt() : 0;
        const int h = q.count(QStringLiteral("HEIGHT")) ? q.at(QStringLiteral("HEIGHT")).toInt() : 0;
        if (box.size() != 4 || w < 1 || h < 1 || w > 4000 || h > 4000) return HttpResponse(400, "bad");
        const double x0 = box[0].toDouble(), y0 = box[1].toDouble(), x1 = box[2].toDouble(),
                     y1 = box[3].toDouble();
        QImage image(w, h, QImage::Format_RGB32);
        for (int j = 0; j < h; ++j) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
            const double lat = y1 - (j + 0.5) * (y1 - y0) / h;
            for (int i = 0; i < w; ++i) line[i] = WmsCell(x0 + (i + 0.5) * (x1 - x0) / w, lat);
        }
        return HttpResponse(200, Png(image));
    }
    if (path.startsWith("/wmts?")) {
        const int z = q[QStringLiteral("TILEMATRIX")].toInt(), col = q[QStringLiteral("TILECOL")].toInt(),
                  row = q[QStringLiteral("TILEROW")].toInt();
        *zoom = z;
        if (TileLat(row + 1, z) < kTilesNorthOf) return HttpResponse(404, "none");
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(WmtsTile(col, row));
        return HttpResponse(200, Png(tile));
    }
    return HttpResponse(404, "none");
}

// What a point shows: the WMTS tile at zoom z where one is served, else the
// WMS cell; false near an edge of either, where both may show.
bool Expected(const _FPOINT& p, int z, QRgb& out)
{
    const double n = std::ldexp(1.0, z);
    const double tx = (p.x + 180) / 360 * n;
    const double phi = p.y * M_PI / 180;
    const double ty = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * n;
    const double fx = tx - std::floor(tx), fy = ty - std::floor(ty);
    if (fx < 0.06 || fx > 0.94 || fy < 0.06 || fy > 0.94) return false;
    if (TileLat(std::floor(ty) + 1, z) >= kTilesNorthOf) {
        out = WmtsTile(int(tx), int(ty));
        return true;
    }
    const double cx = p.x / kCellDegrees - std::floor(p.x / kCellDegrees),
                 cy = p.y / kCellDegrees - std::floor(p.y / kCellDegrees);
    if (cx < 0.1 || cx > 0.9 || cy < 0.1 || cy > 0.9) return false;
    out = WmsCell(p.x, p.y);
    return true;
}

}  // namespace

TEST_F(JourneyTest, WebLayersOfTheProjectLieUnderTheChartOnScreenAndOnPaper)
{
    std::mutex m;
    int zoom = -1, requests = 0;
    LoopbackHttpServer server([&](const QByteArray& request) {
        std::lock_guard<std::mutex> lock(m);
        ++requests;
        return Serve(request.mid(4, request.indexOf(' ', 4) - 4), &zoom);
    });
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const QString oldCache =
        ZuProfile::GetString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), QString());
    ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), cache.path());
    qputenv("no_proxy", "127.0.0.1");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    ASSERT_TRUE(frame_->SendCommand(42101));
    ASSERT_EQ(View().ZoomToRect(FRect(138.3, 35.45, 139.1, 36.05), 0), 1);
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    // West of the chart's north-west corner (138.9 E, 35.75 N) the sample
    // charts nothing.
    std::vector<_FPOINT> outside;
    for (double lon = 138.33; lon < 138.86; lon += 0.037)
        for (double lat = 35.48; lat < 36.03; lat += 0.041) outside.emplace_back(lon, lat);
    const _FPOINT charted(139.0, 35.55);
    const QRgb chartBefore = PixelAt(before, charted);

    // The layers as a project file brings them.
    QemMgr* project = Doc().GetQemMgr();
    ASSERT_NE(project, nullptr);
    const bool wasModified = project->IsModified();
    auto* wms = new QemWMSclient;
    wms->BaseUrl = base + QStringLiteral("/wms");
    wms->SRS = QStringLiteral("EPSG:4326");
    wms->LayerNames = {QStringLiteral("cells")};
    project->AddWMSclient(wms);
    auto* wmts = new QemWMTSclient;
    ASSERT_EQ(wmts_testing::DefineGoogleMaps(*wmts, base + QStringLiteral("/wmts"), QStringLiteral("tiles")),
              1);
    project->AddWMTSclient(wmts);
    // An offset layer whose one arc is not flagged moves nothing.
    auto* offsets = new QemLayer;
    offsets->SetTitle(QStringLiteral("@WMSOFFSET"));
    offsets->SetVisible(0);
    const _FPOINT arc[2] = {_FPOINT(138.5, 35.5), _FPOINT(138.6, 35.6)};
    project->AddLayer(offsets);
    offsets->AddArc(arc, 2, 0);
    const int32_t offsetsId = offsets->GetId();

    // The program asks before it contacts a server that the project
    // names; the sailor says yes.
    int asked = 0;
    answer_ = [&](QDialog* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        if (!message || !message->text().contains(QStringLiteral("接続しますか")) ||
            !message->button(QMessageBox::Yes))
            return false;
        ++asked;
        message->button(QMessageBox::Yes)->click();
        return true;
    };
    View().Redraw(0);
    SpinUntil([&] { return zoom >= 0; }, 15000);
    // What a paint could not wait for comes in the background and is
    // drawn by the paint its arrival brings: until every point shows it.
    const auto complete = [&] {
        const QImage now = Picture();
        for (const _FPOINT& p : outside) {
            QRgb want;
            if (Expected(p, zoom, want) && PixelAt(now, p) != want) return false;
        }
        return true;
    };
    SpinUntil(complete, 20000);
    const QImage shown = Picture();
    ASSERT_GE(zoom, 5) << "no tile was asked for; requests " << requests;
    const int screenZoom = zoom;
    int judged = 0;
    for (const _FPOINT& p : outside) {
        QRgb want;
        if (!Expected(p, screenZoom, want)) continue;
        ++judged;
        EXPECT_EQ(PixelAt(shown, p), want) << p.x << " " << p.y << " z " << screenZoom;
    }
    EXPECT_GE(judged, 20);
    EXPECT_EQ(PixelAt(shown, charted), chartBefore);
    answer_ = nullptr;
    EXPECT_GE(asked, 1);

    // Printed from the File menu, fitted to the paper: the same places.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("web.pdf"));
    QuickPrint::SetPdfFileAsker([&](QWidget*) { return pdf; });
    answer_ = [&](QDialog* box) {
        auto* dialog = qobject_cast<CPrintQuickDlg*>(box);
        if (!dialog) return false;
        qobject_cast<QRadioButton*>(GetDlgItem(dialog, CPrintQuickDlg::kModeFit))->click();
        dialog->accept();
        return true;
    };
    zoom = -1;
    EXPECT_EQ(Doc().RunCommand(57607, {}), 1);
    answer_ = nullptr;
    QuickPrint::SetPdfFileAsker(nullptr);
    const QImage page = PdfPage(pdf, dir.filePath(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    const QRect box = ChartBox(page), screenBox = ChartBox(shown);
    ASSERT_GT(box.width(), 50);
    const int printZoom = zoom >= 0 ? zoom : screenZoom;
    int printed = 0;
    for (const _FPOINT& p : outside) {
        QRgb want;
        if (!Expected(p, printZoom, want)) continue;
        const QPoint s = ToScreen(p) - screenBox.topLeft();
        const QPoint q(box.left() + s.x() * box.width() / screenBox.width(),
                       box.top() + s.y() * box.height() / screenBox.height());
        if (!page.rect().contains(q)) continue;
        int near = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) near += Near(page.pixel(q + QPoint(dx, dy)), want, 20);
        ++printed;
        EXPECT_GE(near, 7) << p.x << " " << p.y << " z " << printZoom;
    }
    EXPECT_GE(printed, 10);

    // The project as it was: no web layers to draw or ask, no offset layer.
    wms->display = 0;
    wms->BaseUrl.clear();
    wmts->display = 0;
    wmts->BaseUrl.clear();
    project->RemoveLayer(offsetsId, 0, 1);
    if (!wasModified) project->ClearModified();
    ZuProfile::WriteString(QStringLiteral("CJBK"), QStringLiteral("CacheFolder"), oldCache);
    View().Redraw(0);
    Run(300);
    const int sent = requests;
    const QImage after = Picture();
    for (const _FPOINT& p : outside) EXPECT_EQ(PixelAt(after, p), PixelAt(before, p)) << p.x;
    EXPECT_EQ(requests, sent);
    ASSERT_TRUE(frame_->SendCommand(42101));
    Run(200);
}
