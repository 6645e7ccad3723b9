// The view's status readouts: cursor position in one of eighteen modes,
// the caution text and the display scale.

#include <algorithm>
#include <cmath>

#include "app/shell/kiv2_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/position_text.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/relief/qem_tin.h"
#include "engine/geo/tky2jgd.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_str_number.h"

namespace {

// The digits are grouped in thousands, so 12340 with no decimals reads 12,340.
QString Fixed(double v, int decimals) { return ZuStr::FormatFixed(v, decimals); }

// The UTM latitude band letter (C to X without I and O); a blank outside
// 80 degrees south to 84 degrees north.
QChar UtmBand(double lat)
{
    if (lat < -80 || lat > 84) return QLatin1Char(' ');
    static const char kBands[] = "CDEFGHJKLMNPQRSTUVWXX";
    // Bands are 8 degrees tall from 80 south, except that X runs on to 84 north, hence the second
    // X at index 20. Latitude 35.6 gives 115.6 / 8 = 14.45, index 14, band S.
    const int i = std::min(20, static_cast<int>(std::floor((lat + 80) / 8)));
    return QLatin1Char(kBands[i]);
}

// Plane rectangular coordinates of the readout zone on the other datum
// (toJgd: Tokyo to JGD2000). 0 when a step fails.
int ZoneRectOtherDatum(const _FPOINT& rect, int32_t zone, bool toJgd, _FPOINT& out)
{
    _FPOINT geo, shifted;
    // The shift works on degrees, so the plane point is unprojected on its own datum, shifted,
    // then projected into the same zone on the target datum. The last argument is the JGD flag:
    // !toJgd on the way in, toJgd on the way out.
    if (!RectToDeg(zone, rect, geo, !toJgd)) return 0;
    Convert2000& c = Convert2000::Instance();
    if (toJgd)
        c.TokyoToJgd2000(geo, shifted);
    else
        c.Jgd2000ToTokyo(geo, shifted);
    // A result of exactly (0, 0) counts as a failed shift, just like a non-finite one.
    if (!std::isfinite(shifted.x) || !std::isfinite(shifted.y) || (shifted.x == 0 && shifted.y == 0))
        return 0;
    return DegToRect(shifted, zone, out, toJgd);
}

int DegOtherDatum(const _FPOINT& deg, bool toJgd, _FPOINT& out)
{
    Convert2000& c = Convert2000::Instance();
    if (toJgd)
        c.TokyoToJgd2000(deg, out);
    else
        c.Jgd2000ToTokyo(deg, out);
    return std::isfinite(out.x) && std::isfinite(out.y) && !(out.x == 0 && out.y == 0);
}

// While a pan holds the view, the texts it sets wait to be painted with its
// next frame.
class HeldStatusPaints {
public:
    // When nothing is held the frame is stored as null, which turns both constructor and
    // destructor into no-ops. UpdateStatusTexts keeps its guard alive while ShowCursorPosition
    // makes another, so the frame then sees true, true, false, false.
    HeldStatusPaints(CMainFrame* frame, bool held) : frame_(held ? frame : nullptr)
    {
        if (frame_) frame_->HoldStatusPaints(true);
    }
    ~HeldStatusPaints()
    {
        if (frame_) frame_->HoldStatusPaints(false);
    }
    // A copy would release the same hold a second time.
    HeldStatusPaints(const HeldStatusPaints&) = delete;
    HeldStatusPaints& operator=(const HeldStatusPaints&) = delete;

private:
    CMainFrame* frame_;
};

}  // namespace

// The scale is passed as its denominator. From 999 up it is cut down to a multiple of ten, so
// 12347 shows 1 / 12,340 and 999 shows 1 / 990.
QString CKiv2View::ScaleText(double s)
{
    if (s >= 999) return QStringLiteral("1 / ") + Fixed(std::floor(s / 10) * 10, 0);
    if (s >= 99.5) return QStringLiteral("1 / ") + Fixed(std::floor(s), 0);
    if (s >= 10) return QStringLiteral("1 / ") + Fixed(s, 1);
    if (s >= 1) return QString::asprintf("1 / %.2f", s);
    // Below 1 the display is an enlargement, so the ratio is turned round: 0.5 becomes 2.00 / 1.
    if (s > 0) return QString::asprintf("%5.2f / 1", 1 / s);
    // Zero, negative and NaN scales fail all the comparisons above and end here.
    return QStringLiteral("******");
}

// Unlike ScaleText this rounds to the nearest unit instead of cutting down: 12347 stays 12,347,
// and 99.6 reads 100 where ScaleText gives 99.
QString CKiv2View::ScaleReadoutText(double s)
{
    if (s >= 99.5) return QStringLiteral("1 / ") + Fixed(s, 0);
    if (s >= 10) return QStringLiteral("1 / ") + Fixed(s, 1);
    if (s >= 1) return QString::asprintf("1 / %.2f", s);
    if (s > 0) return QString::asprintf("%5.2f / 1", 1 / s);
    return QStringLiteral("******");
}

QString CKiv2View::CautionText(QemMgr* project, double sourceScale, double scale)
{
    // The relief layer is tested before the scales, so while it is visible its phrase wins
    // whatever the enlargement.
    QemLayer* relief = project ? project->FindLayer(QStringLiteral("海底地形")) : nullptr;
    if (relief && relief->IsVisible()) {
        const QString fallback = QStringLiteral("注意！船舶の運航に使用できません");
        return relief->GetKeyPair(QStringLiteral("注意喚起語句"), &fallback);
    }
    // The caution starts beyond twice the source scale. With a 1:50000 source, 25000 is still
    // silent, while 20000 gives 50000 / 20000 = 2.5 times. The test on scale also keeps the
    // division away from zero.
    if (scale > 0 && sourceScale * 0.5 > scale)
        return QString::asprintf("注意！現在元図縮尺の%.1f倍の表示", sourceScale / scale);
    return QString();
}

// A null point leaves the cursor pane as it was and refreshes only the caution and the scale.
void CKiv2View::UpdateStatusTexts(const _FPOINT* point)
{
    QemMgr* project = GetQemMgr();
    if (!IsReady() || !project || !project->GetCurLayer()) return;
    // Made before the first text is set, so that the cursor, caution and scale texts all fall
    // under one hold, released on every return path.
    const HeldStatusPaints held(GetMainFrame(), panHold_);
    const QemSysEnv* env = project->GetSysEnv();
    if (point && env)
        ShowCursorPosition(*point, project, env->StatusBar2, env->StatusBar2_Decimal, env->StatusBar2Zone, 3);
    const double s = GetScale();
    // The source scale is looked up at the view's position, not under the cursor.
    const double o = doc_->GetSourceChartScale(_FPOINT(pos_.cx, pos_.cy));
    const QString caution = CautionText(project, o, s);
    CMainFrame* frame = GetMainFrame();
    if (!frame) return;
    frame->SetMessageText(caution);
    // Pane numbers count from 1 here. The scale turns red exactly when a caution is shown beside
    // it.
    frame->SetStatusText(4, ScaleText(s), caution.isEmpty() ? 0 : kCautionRed);
}

void CKiv2View::ShowCursorPosition(const _FPOINT& point, QemMgr* project, int mode, int decimals, int zone,
                                   int pane)
{
    CMainFrame* frame = GetMainFrame();
    if (!IsReady() || !frame) return;
    const HeldStatusPaints held(frame, panHold_);
    COLORREF colour = 0;
    const QString text = CursorPositionText(point, project, mode, decimals, zone, colour);
    // An empty text is written too, so a failed conversion clears the pane instead of leaving the
    // previous position standing.
    frame->SetStatusText(pane, text, colour);
}

// The point is in the current layer's frame. An empty result means no layer, an unknown mode, or a
// conversion that failed; colour may already be set by then, so it says nothing about success.
QString CKiv2View::CursorPositionText(const _FPOINT& point, QemMgr* project, int mode, int decimals, int zone,
                                      COLORREF& colour)
{
    colour = 0;
    QemLayer* layer = project ? project->GetCurLayer() : nullptr;
    if (!layer) return QString();
    CoordInfo& frame = *layer;
    const int n = decimals;
    _FPOINT out;
    switch (mode) {
        case 0:
            if (frame.IsPaper()) {
                if (!frame.DataToPaper(point, out)) return QString();
                return Fixed(out.x, n) + u' ' + Fixed(out.y, n) + QStringLiteral(" (mm)");
            }
            // Plane readouts name the northing X and the easting Y, so the stored x and y change
            // places.
            if (frame.GetCoordType() == CoordInfo::kPlane)
                return QStringLiteral("X=") + Fixed(point.y, n) + QStringLiteral(" Y=") + Fixed(point.x, n) +
                       QStringLiteral(" (m)");
            if (!frame.DataToDeg(point, out)) return QString();
            return FormatLatLon(out, 4);
        case 1:
            colour = kNavy;
            if (!frame.DataToPaper(point, out)) return QString();
            return Fixed(out.x, n) + u' ' + Fixed(out.y, n) + QStringLiteral(" (mm)");
        case 2: {
            int32_t z = zone;
            if (!frame.DataToZoneRect(point, out, z)) return QString();
            return QStringLiteral("X=") + Fixed(out.y, n) + QStringLiteral(" Y=") + Fixed(out.x, n) +
                   QStringLiteral(" (m)");
        }
        case 3: {
            colour = kDarkRed;
            QString prefix;
            // A local frame uses the UTM zone in its own record and shows no band letter; other
            // frames derive both from the point's longitude and latitude.
            if (frame.IsLocal()) {
                if (!frame.DataToUtm(point, out)) return QString();
                prefix = QString::asprintf("%2d ", frame.Rec().UtmZone);
            } else {
                _FPOINT deg;
                if (!frame.DataToDeg(point, deg)) return QString();
                // Longitude 139.7 gives 319.7 / 6 = 53.28, so zone 54, whose central meridian is
                // 54 * 6 - 183 = 141. The clamp matters at exactly 180 degrees, which would
                // otherwise give zone 61.
                int utmZone = static_cast<int>(std::floor((deg.x + 180) / 6)) + 1;
                utmZone = std::clamp(utmZone, 1, 60);
                if (!frame.DataToUtm(point, out, utmZone * 6 - 183)) return QString();
                prefix = QString::asprintf("%2d", utmZone) + UtmBand(deg.y) + u' ';
            }
            return prefix + Fixed(out.x, n) + u' ' + Fixed(out.y, n) + QStringLiteral(" (m)");
        }
        case 4:
            if (!frame.DataToDeg(point, out)) return QString();
            // Latitude and longitude keep four decimals whatever the decimals argument says.
            return FormatLatLon(out, 4);
        case 5:
            colour = kBlue;
            if (!frame.DataToCell(point, out)) return QString();
            return Fixed(out.x, n) + u' ' + Fixed(out.y, n) + QStringLiteral(" (pixel)");
        case 6: {
            QemDispMode* dm = project->GetDispMode();
            // This mode ignores the point: it reports the spacing of the grid last drawn, and
            // nothing while the grid is switched off.
            if (!dm || !dm->GetParams()->Grid) return QString();
            const _FPOINT& v = drawnGridSpace_;
            switch (drawnGridType_) {
                case 1:
                case 3:
                    return QString::asprintf("%7.1f %7.1f (m)", v.x, v.y);
                case 2:
                    return ZuStr::FormatDmsString(std::fabs(v.x), 0) + u' ' +
                           ZuStr::FormatDmsString(std::fabs(v.y), 0);
                case 4: {
                    QString t;
                    frame.FormatPaperPoint(v, t);
                    return t;
                }
                default:
                    return ZuStr::FormatDouble(std::fabs(v.x), 2) + u' ' +
                           ZuStr::FormatDouble(std::fabs(v.y), 2);
            }
        }
        case 7: {
            // The project's network answers first, then its elevation
            // meshes (finest first), each in its own frame.
            auto* tin = dynamic_cast<QemTin*>(project->GetTin());
            _FPOINT at = point;
            // A point already in the network's frame is used as it is. If the conversion fails the
            // network is dropped, and the meshes below still get their turn.
            if (tin && !frame.IsSameFrame(tin->Rec(), CoordInfo::kSameDatum) &&
                !TransformPoints(frame, &point, *tin, &at, 1))
                tin = nullptr;
            double height = 0;
            if (tin && tin->GetHeightAt(at, height)) {
                colour = kDarkRed;
                return QStringLiteral("H: ") + Fixed(height, n) + QStringLiteral(" (m)");
            }
            auto* meshes = dynamic_cast<QemHMeshMgr*>(project->GetHMeshMgr());
            _FPOINT onMesh = point;
            // The order of these tests matters: onMesh is only valid for the height query once the
            // frames match or the transform has succeeded.
            if (meshes && meshes->HasMeshes() &&
                (frame.IsSameFrame(meshes->Rec(), CoordInfo::kSameDatum) ||
                 TransformPoints(frame, &point, *meshes, &onMesh, 1)) &&
                meshes->GetHeightAt(onMesh, height, 1)) {
                colour = kDarkRed;
                return QStringLiteral("H: ") + Fixed(height, n) + QStringLiteral(" (m)");
            }
            // No height here is a normal answer, shown as asterisks in the default colour rather
            // than as an empty text.
            return QStringLiteral(" ***** ");
        }
        case 8:
        case 9: {
            const bool toJgd = mode == 8;
            int32_t z = zone;
            _FPOINT rect;
            if (!frame.DataToZoneRect(point, rect, z)) return QString();
            const bool frameTokyo = frame.Rec().JGD == 0;
            // Equal flags mean that the frame is on the other datum and a shift is needed. For a
            // JGD2000 frame, mode 9 has both false and shifts, while mode 8 passes the coordinates
            // through.
            if (frameTokyo == toJgd) {
                if (!ZoneRectOtherDatum(rect, z, toJgd, out)) return QString();
            } else {
                out = rect;
            }
            // The northing comes first, without the X= and Y= labels of mode 2.
            return (toJgd ? QStringLiteral("(W) ") : QStringLiteral("(J) ")) + Fixed(out.y, n) + u' ' +
                   Fixed(out.x, n) + QStringLiteral(" (m)");
        }
        case 10:
        case 11: {
            const bool toJgd = mode == 10;
            _FPOINT deg;
            if (!frame.DataToDeg(point, deg)) return QString();
            const bool frameTokyo = frame.Rec().JGD == 0;
            // Same test as in modes 8 and 9, but the shift stays in degrees and needs no zone.
            if (frameTokyo == toJgd) {
                if (!DegOtherDatum(deg, toJgd, out)) return QString();
            } else {
                out = deg;
            }
            return (toJgd ? QStringLiteral("(W) ") : QStringLiteral("(J) ")) + FormatLatLon(out, 4);
        }
        case 12: {
            double s = 0;
            if (!QueryScale(s)) return QString();
            return ScaleReadoutText(s);
        }
        case 13:
            // Types 1 to 4 are the arcs, nodes, polygons and points that modes 14 to 17 count
            // singly, all in the current layer only.
            return QStringLiteral("選択要素 ") +
                   Fixed(layer->CountWithFlag(1, kElmSelected) + layer->CountWithFlag(2, kElmSelected) +
                             layer->CountWithFlag(3, kElmSelected) + layer->CountWithFlag(4, kElmSelected),
                         0);
        case 14:
            return QStringLiteral("選択アーク ") + Fixed(layer->CountWithFlag(1, kElmSelected), 0);
        case 15:
            return QStringLiteral("選択ノード ") + Fixed(layer->CountWithFlag(2, kElmSelected), 0);
        case 16:
            return QStringLiteral("選択ポリゴン ") + Fixed(layer->CountWithFlag(3, kElmSelected), 0);
        case 17:
            return QStringLiteral("選択ポイント ") + Fixed(layer->CountWithFlag(4, kElmSelected), 0);
        default:
            return QString();
    }
}
