/*
 * Draws a range circle that follows the pointer and, once its edge is fixed, stores it in the
 * document as a centre and an edge point. state_ carries the control: 0 waits for a centre, 1 for
 * the edge, and Start can go straight to 1 when the own ship has a fix. Draw runs in two ways,
 * painting when FigurePainter gives a painter and otherwise reporting the covered region and
 * moving the label. The two branches must cover the same pixels, so a change to a tick length or
 * pen width in one needs the matching margin in the other.
 */
#include "app/tools/qem_track_circle.h"

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/shell_bars.h"
#include "app/tools/qem_track_range_op.h"
#include "app/tools/track_host.h"
#include "engine/base/geodesic.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_geom.h"
#include "util/ui/zu_balloon_tip.h"
#include "util/ui/zu_track.h"

namespace {

constexpr double kPi = 3.141592653589793;
const QColor kGrey(0x80, 0x80, 0x80);
// Pen width in pixels, shared by all instances. Draw uses it both for the pen and for the padding
// of the region.
int g_rubber = 1;
RangeCircleSite g_defaultSite;
RangeCircleSite* g_site = nullptr;

void UseXorIfPossible(QPainter& painter)
{
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
}

}  // namespace

QRegion DrawRangeRuler(QPainter* painter, double x0, double y0, double x1, double y1, double v)
{
    QRegion region;
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int n = int(length / 24);
    double step = 0;
    int period = 0;
    // The length test also protects the divisions by length below. n allows about one tick per 24
    // pixels.
    if (length <= 0 || !RulerStep(v, n, step, period)) return region;
    // Unit normal of the segment. For (0,0) to (100,0) it is (0,-1), so a long tick runs from y =
    // -12 to y = 13.
    const double dx = (y1 - y0) / length, dy = -(x1 - x0) / length;
    for (int s = 1;; ++s) {
        const double t = s * step / v;
        if (t > 1) break;
        const double bx = int((1 - t) * x0 + t * x1), by = int((1 - t) * y0 + t * y1);
        const double o = s % period == 0 ? 12 : 6;
        const QPoint a(int(bx + o * dx), int(by + o * dy)), b(int(bx - (o + 1) * dx), int(by - (o + 1) * dy));
        if (painter)
            painter->drawLine(a, b);
        else
            region += QRect(a, b).normalized().adjusted(-2, -2, 2, 2);
    }
    return region;
}

QemTrackCircle::QemTrackCircle() : QemTrackMiddleAsLeft(0), label(std::make_unique<ZuBalloonTip>())
{
    g_rubber = std::clamp(ZuProfile::GetInt(QemTrackRangeOp::kSection, QStringLiteral("Rubber"), 1), 1, 7);
}

QemTrackCircle::~QemTrackCircle() = default;

int QemTrackCircle::RubberWidth() { return g_rubber; }

std::vector<BearingLine>* RangeCircleSite::Circles()
{
    CKiv2Doc* doc = GetActiveDoc();
    return doc ? &doc->BearingLines() : nullptr;
}

void RangeCircleSite::RefreshView()
{
    if (CKiv2Doc* doc = GetActiveDoc()) doc->RefreshView(0);
}

bool RangeCircleSite::ShipFix(_FPOINT& out)
{
    CKiv2Doc* doc = GetActiveDoc();
    CToolDialogBar1* bar = doc ? doc->GpsBar() : nullptr;
    return bar && bar->GetShipFix(out);
}

// The installed site is borrowed, so whoever installs one must keep it alive until it is replaced
// or reset with null.
RangeCircleSite& GetRangeCircleSite() { return g_site ? *g_site : g_defaultSite; }
void SetRangeCircleSite(RangeCircleSite* site) { g_site = site; }

void QemTrackCircle::Start()
{
    _FPOINT ship;
    // Without a fix the tool falls back to asking for a centre click, even with parameter 1.
    if (GetParam() == 1 && GetRangeCircleSite().ShipFix(ship)) {
        centre = ship;
        state_ = 1;
    }
    SetPrompt(state_ ? kEdgePrompt : kCentrePrompt);
    QemTrack::Start();
}

void QemTrackCircle::End()
{
    HideLabel();
    QemTrack::End();
}

void QemTrackCircle::Resume()
{
    const QString prompt = GetPrompt();
    SetPrompt(prompt);
}

void QemTrackCircle::Cancel() { ZuTrack::PopActive(); }
void QemTrackCircle::OnEscape() { ZuTrack::PopActive(); }

void QemTrackCircle::ShowLabel(CKiv2View* view, int x, int y, const QString& text)
{
    if (label) label->Show(x, y, text, view);
}

void QemTrackCircle::HideLabel()
{
    if (label) label->Hide();
}

void QemTrackCircle::OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& clicked)
{
    pressTick_ = GetTrackHost().TickCount();
    // Erase before centre or state_ changes, because Draw works out the old figure from both.
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    _FPOINT point = clicked;
    if (flags & kShift) SnapToChartFeature(view, point, QemTrackRangeOp::kSnapFlags);
    if (state_ == 0) {
        centre = point;
        state_ = 1;
        rubberPoint_ = point;
        SetPrompt(kEdgePrompt);
        DrawRubber(point, 0);
        return;
    }
    state_ = 0;
    RangeCircleSite& site = GetRangeCircleSite();
    if (std::vector<BearingLine>* circles = site.Circles()) {
        BearingLine circle;
        // The edge point is kept rather than a radius, so the bearing survives as well.
        circle.x1 = centre.x, circle.y1 = centre.y, circle.x2 = point.x, circle.y2 = point.y;
        circles->push_back(circle);
        site.RefreshView();
    }
    Finish();
}

void QemTrackCircle::OnLButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point)
{
    // Lets a press, drag and release make a circle: the press set the centre and the release acts
    // as the second click. A short click's release does nothing.
    if (HeldLongerThanDragTime()) OnLButtonDown(view, flags, point);
}

bool QemTrackCircle::RadiusAndBearing(const _FPOINT& point, double& metres, double& bearing)
{
    QemLayer* layer = GetCurLayer();
    if (!layer) return false;
    // Bearings and ellipsoidal distances need degrees; frames in other
    // units are converted first.
    _FPOINT a = centre, b = point;
    if (!layer->IsDegree()) {
        // If either point can't be converted, the plane distance in the frame's own units is used,
        // with bearing 0.
        if (!layer->DataToDeg(centre, a) || !layer->DataToDeg(point, b)) {
            metres = std::hypot(point.x - centre.x, point.y - centre.y);
            bearing = 0;
            return true;
        }
    }
    // Each point goes in as y, then x.
    const GeodesicLeg leg = GeodesicLegBetween(a.y, a.x, b.y, b.x);
    metres = leg.metres;
    bearing = leg.bearing;
    return true;
}

QString QemTrackCircle::LabelText(double metres, double bearing)
{
    // 2778 metres at bearing 45 gives "1.50 nm", "2778 m" and "45 deg" on three lines.
    return QStringLiteral("%1 nm\r\n%2 m\r\n%3 deg")
        .arg(ZuStr::FormatFixed(metres / 1852, 2), ZuStr::FormatFixed(metres, 0),
             ZuStr::FormatFixed(bearing, 0));
}

void QemTrackCircle::Draw(CKiv2View* view, const _FPOINT& point, int erase)
{
    QPainter* p = FigurePainter(view);
    if (erase && !p) HideLabel();
    if (state_ == 0) {
        QemMgr* project = GetQemMgr();
        if (project && project->GetSysEnv() && project->GetSysEnv()->CrossHair1) DrawCrossHair(view, point);
        return;
    }
    _FPOINT ship;
    // Read again at each draw, so the circle follows the moving ship while the edge stays at the
    // pointer. The click then stores this latest centre.
    if (GetParam() == 1 && GetRangeCircleSite().ShipFix(ship)) centre = ship;
    double metres = 0, bearing = 0;
    if (!RadiusAndBearing(point, metres, bearing)) return;
    POINT c, q;
    if (!view || !view->WorldToClient(centre, c) || !view->WorldToClient(point, q)) return;
    // The casts keep the squares out of integer range, and adding 0.5 rounds: offsets of 10 and 11
    // give 14.87, so r is 15.
    const int r = int(std::sqrt(double(c.x - q.x) * (c.x - q.x) + double(c.y - q.y) * (c.y - q.y)) + 0.5);
    const double rotation = view->GetRotation();
    if (p) {
        p->save();
        UseXorIfPossible(*p);
        p->setBackgroundMode(Qt::TransparentMode);
        p->setPen(QPen(QBrush(kGrey), g_rubber));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(QRect(c.x - r, c.y - r, 2 * r, 2 * r));
        for (int i = 0; i < 36; ++i) {
            // A tick each 10 degrees, turned with the view; each ninth one is long. With r = 100
            // and no rotation, the first runs from 99 to 84 pixels right of the centre.
            const double a = (10 * i - rotation) * kPi / 180;
            const int length = i % 9 == 0 ? 15 : 5;
            p->drawLine(QPoint(c.x + int(ZuGeom::RoundToInt((r - 1) * std::cos(a))),
                               c.y + int(ZuGeom::RoundToInt((r - 1) * std::sin(a)))),
                        QPoint(c.x + int(ZuGeom::RoundToInt((r - length - 1) * std::cos(a))),
                               c.y + int(ZuGeom::RoundToInt((r - length - 1) * std::sin(a)))));
        }
        p->drawLine(QPoint(c.x, c.y), QPoint(q.x, q.y));
        // The ruler takes thousandths of a nautical mile: 926 metres becomes 500.
        DrawRangeRuler(p, c.x, c.y, q.x, q.y, metres / 1852 * 1000);
        p->restore();
        return;
    }
    // The circle's band, the ring and the radius with its ruler.
    const int pad = g_rubber + 2;
    QRegion region = QRegion(QRect(c.x - r - pad, c.y - r - pad, 2 * (r + pad) + 1, 2 * (r + pad) + 1));
    // Cuts the empty middle out of the region. 16 clears the long ticks, and a square of side 1.4
    // * inner fits inside a circle of radius inner. With r = 100 and pad 3, inner is 81 and the
    // side 113.
    const int inner = r - 16 - pad;
    if (inner > 8) {
        const int side = int(inner * 1.4);
        region -= QRegion(QRect(c.x - side / 2, c.y - side / 2, side, side));
    }
    const QPointF from(c.x, c.y), to(q.x, q.y);
    // Several small boxes along the radius cover far less than one box around a slanted line. The
    // margin of 14 takes in the ruler's ticks, which reach 13 pixels.
    const int pieces = std::max(1, r / 32);
    for (int k = 0; k < pieces; ++k) {
        const QPointF u = from + (to - from) * (double(k) / pieces),
                      v = from + (to - from) * (double(k + 1) / pieces);
        region += QRectF(u, v).normalized().toAlignedRect().adjusted(-14, -14, 14, 14);
    }
    AddFigureRegion(view, region);
    if (!erase) {
        const QPoint global = view->mapToGlobal(QPoint(q.x, q.y));
        ShowLabel(view, global.x(), global.y(), LabelText(metres, bearing));
    }
}
