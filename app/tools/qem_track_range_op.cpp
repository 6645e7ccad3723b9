/*
 * Measures a path clicked on the chart and shows its current leg, running length and bearing in a
 * small window beside it. Clicks append to points, and the cursor acts as a provisional last point
 * until it is clicked too. Draw runs in two modes: without a painter it reports the screen area
 * the figure covers and refreshes the read-out, and with one it paints the same figure. Measure
 * works out the numbers for both the read-out and the tick marks. Tool and window can each end the
 * other, and the window's ending_ flag keeps that from going round in a circle.
 */
#include "app/tools/qem_track_range_op.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <cmath>

#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/track_host.h"
#include "engine/base/geodesic.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"
#include "util/gfx/zu_geom.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_track.h"

using ZuDialogForms::Tagged;

namespace {

constexpr double kTwoPi = 6.283185307179586;
const QColor kGrey(0x80, 0x80, 0x80);

// Settings shared by the whole tool and reloaded by the constructor: line width, the switches for
// the leg, total and bearing rows, and the tick marks.
int g_rubber = 3, g_check1 = 1, g_check2 = 1, g_check4 = 1, g_tick = 0;

const QString kFirstPrompt = QStringLiteral("図上計測  最初の点を指定  右（終了）");
const QString kNextPrompt = QStringLiteral("図上計測  次の点を指定  右（確定）\u3000 ESC（１つ前へ）");

QString ToolText(int id, const QString& fallback)
{
    // An empty resource string counts as missing, so the prompt falls back to the built-in text
    // instead of going blank.
    const QString text = GetTrackHost().LoadString(id);
    return text.isEmpty() ? fallback : text;
}

void UseXorIfPossible(QPainter& painter)
{
    // The engine is null while the painter is not active, and setting a raster operation on an
    // engine without that feature has no useful effect, so both are tested first.
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
}

// Controls made inside the body, so that the form's size is that of the
// laid-out rows and not of top-level widgets' default geometry.
void BuildForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    for (int row = 0; row < 3; ++row) {
        // Label and edit ids run on from kLabel0 and kValue0 by row. Value, SetRowLabel and
        // CopyText find the controls by the same sums, so the ids must stay consecutive.
        grid->addWidget(Tagged(new QLabel(body), CMeasureMsgDlg::kLabel0 + row), row, 0);
        auto* edit = Tagged(new QLineEdit(body), CMeasureMsgDlg::kValue0 + row);
        edit->setReadOnly(true);
        edit->setMinimumWidth(250);
        // Read-only values on white, not the read-only grey.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        edit->setPalette(palette);
        grid->addWidget(edit, row, 1);
    }
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("コピー(&C)"), body), CMeasureMsgDlg::kCopy), 3, 1,
                    Qt::AlignRight);
}

// Nautical miles first, as the route's legs read, then the length in the
// chart's own unit when that is another one (whole metres for metres).
QString LengthRow(QemMgr* project, double metres)
{
    // A nautical mile is 1852 m, so 2778 m reads "1.500 NM", followed by "2778 m" when the chart
    // unit is metres. Without a project or its settings the unit counts as metres.
    QString text = ZuStr::FormatFixed(metres / 1852, 3) + QStringLiteral(" NM");
    const QemSysEnv* env = project ? project->GetSysEnv() : nullptr;
    const QString unit = env ? env->LengthUnitText : QStringLiteral("(m)");
    if (unit.compare(QStringLiteral("(nm)"), Qt::CaseInsensitive) == 0) return text;
    if (unit.compare(QStringLiteral("(m)"), Qt::CaseInsensitive) == 0 || !project)
        return text + QStringLiteral("   %1 m").arg(ZuStr::FormatFixed(metres, 0));
    QString other;
    project->FormatLength(other, metres, 3);
    return text + QStringLiteral("   ") + other;
}

double Fold360(double degrees)
{
    // fmod keeps the sign of its input, so -90 stays -90 and becomes 270 here. A tiny negative
    // value can round up to exactly 360 when 360 is added, hence the last test. NaN passes
    // through, which lets Measure detect it with isfinite.
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360;
    return d >= 360 ? 0 : d;
}

QString DegreesText(double degrees) { return QString::asprintf("%.2f", degrees) + QChar(0x00B0); }

}  // namespace

// Picks a round tick spacing from the leading digit of value and the number of ticks there is room
// for. With value 3704 and room 20, the digit is 3 and unit is 1000: 30 ticks are too many but 15
// fit, so step is 200 and period 5, making each 1000 a long tick. Returns false, leaving step and
// period untouched, when even whole units do not fit.
bool RulerStep(double value, int room, double& step, int& period)
{
    // Written as a negated comparison so that NaN is refused as well as values below 1.
    if (!(value >= 1) || !std::isfinite(value)) return false;
    const QString text = QString::number(value, 'f', 0);
    const int h = text.at(0).digitValue();
    const double unit = std::pow(10.0, text.size() - 1);
    if (10 * h < room) {
        step = unit / 10, period = 10;
    } else if (5 * h < room) {
        step = unit / 5, period = 5;
    } else if (2 * h < room) {
        step = unit / 2, period = 2;
    } else if (h < room) {
        step = unit, period = 2;
    } else {
        return false;
    }
    return true;
}

// ---- the read-out ----

CMeasureMsgDlg::CMeasureMsgDlg(QWidget* parent)
    : ZuDialogBase(ZuDialogForms::Ensure(kTemplateId, BuildForm), parent)
{
    setWindowTitle(QStringLiteral("距離計測"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Modeless, so the chart goes on receiving clicks while the window is open.
    setModal(false);
    QFont face(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    face.setStyleHint(QFont::SansSerif);
    setFont(face);
    SetPlacementSection(1, kSection);
}

BOOL CMeasureMsgDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    for (int row = 0; row < 3; ++row) SetRowLabel(row, QString());
    AddShadeButton(kCopy, 0);
    if (auto* copy = qobject_cast<QPushButton*>(GetDlgItem(this, kCopy)))
        connect(copy, &QPushButton::clicked, this, [this] { OnCopy(); });
    return TRUE;
}

QLineEdit* CMeasureMsgDlg::Value(int row) const
{
    return row < 0 || row > 2 ? nullptr : qobject_cast<QLineEdit*>(GetDlgItem(this, kValue0 + row));
}

void CMeasureMsgDlg::SetRowLabel(int row, const QString& text)
{
    if (row < 0 || row > 2) return;
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(this, kLabel0 + row))) label->setText(text);
}

void CMeasureMsgDlg::SetRowValue(int row, const QString& text)
{
    if (QLineEdit* edit = Value(row)) {
        edit->setText(text);
        // Puts the cursor at the start so that a text wider than the field shows its beginning.
        edit->setCursorPosition(0);
    }
}

QString CMeasureMsgDlg::RowValue(int row) const
{
    const QLineEdit* edit = Value(row);
    return edit ? edit->text() : QString();
}

// Joins the rows with tabs and ends with a line break, so the text pastes as one spreadsheet line
// of three cells. isHidden tests the field's own hidden state, so the result does not depend on
// the window being on screen.
QString CMeasureMsgDlg::CopyText() const
{
    QString text;
    for (int row = 0; row < 3; ++row) {
        const QLineEdit* edit = Value(row);
        if (!edit || edit->isHidden()) continue;
        text += edit->text() + (row < 2 ? QStringLiteral("\t") : QStringLiteral("\r\n"));
    }
    return text;
}

void CMeasureMsgDlg::OnCopy()
{
    // utf16() points into this string's buffer, so the string has to be a named local that
    // outlives the clipboard call.
    const QString text = CopyText();
    ZuSys::SetClipboardText(reinterpret_cast<const char16_t*>(text.utf16()));
}

void CMeasureMsgDlg::showEvent(QShowEvent* event)
{
    ZuDialogBase::showEvent(event);
    // The stored position is applied at the first show alone; a later show must not undo a move
    // made by the user.
    if (placed_) return;
    placed_ = true;
    const int x = ZuProfile::GetInt(kSection, QStringLiteral("XPos"), -1);
    const int y = ZuProfile::GetInt(kSection, QStringLiteral("YPos"), -1);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->size() : QSize(0, 0);
    // Missing entries read as -1 and are refused, as are positions within 32 pixels of the right
    // or bottom edge: on a screen 1920 wide, 1887 is accepted and 1888 is not. With no screen the
    // area is empty and the default placement stays.
    if (x > 0 && y > 0 && x < area.width() - 32 && y < area.height() - 32) move(x, y);
}

void CMeasureMsgDlg::closeEvent(QCloseEvent* event)
{
    // The flag is read before it is set. Cancelling the tool may lead to End closing this window
    // again, and that second pass must not cancel once more.
    const bool cancel = !ending_;
    ending_ = true;
    // The frame's corner is saved, not the client area's, because move() on a top-level window
    // also takes the frame position. Otherwise the window would creep by the title bar height at
    // each use.
    ZuProfile::WriteInt(kSection, QStringLiteral("XPos"), frameGeometry().left());
    ZuProfile::WriteInt(kSection, QStringLiteral("YPos"), frameGeometry().top());
    ZuDialogBase::closeEvent(event);
    event->accept();
    deleteLater();
    // The close box ends the measuring tool; a tool already ending took
    // the window down itself.
    if (cancel)
        if (ZuTrack* tool = ZuTrack::GetActive()) tool->Cancel();
}

// ---- the tool ----

QemTrackRangeOp::QemTrackRangeOp() : QemTrackMiddleAsLeft(0)
{
    const int rubber = ZuProfile::GetInt(kSection, QStringLiteral("Rubber"), 3);
    // Keeps the stored width within 1 to 7: 0 becomes 1 and 20 becomes 7. Width 1 also selects the
    // dotted pen in Draw.
    g_rubber = std::clamp(rubber, 1, 7);
    g_check1 = ZuProfile::GetInt(kSection, QStringLiteral("Check1"), 1);
    g_check2 = ZuProfile::GetInt(kSection, QStringLiteral("Check2"), 1);
    g_check4 = ZuProfile::GetInt(kSection, QStringLiteral("Check4"), 1);
    g_tick = ZuProfile::GetInt(kSection, QStringLiteral("Tick"), 0);
}

QemTrackRangeOp::~QemTrackRangeOp()
{
    if (readout) {
        // Marks the window as ending before it goes, so that its closing is not taken for the user
        // cancelling the tool.
        readout->SetEnding();
        delete readout.data();
    }
}

int QemTrackRangeOp::RubberWidth() { return g_rubber; }
int QemTrackRangeOp::TickOn() { return g_tick; }

void QemTrackRangeOp::Start()
{
    points.clear();
    if (GetParam() == 0) SetPrompt(ToolText(53524, kFirstPrompt));
    Resume();
    // Without a project the tool still measures and draws but has no read-out. hadReadout_ then
    // stays as it was, which OnMouseMove needs to tell "no window made" from "window closed".
    if (GetQemMgr()) {
        CMainFrame* frame = GetMainFrame();
        auto* dialog = new CMeasureMsgDlg(frame);
        readout = dialog;
        hadReadout_ = true;
        dialog->Create(CMeasureMsgDlg::kTemplateId, frame);
        // OnInitDialog blanks the row labels, so these texts have to be set after it has run.
        dialog->SetRowLabel(0, QStringLiteral("区間距離"));
        dialog->SetRowLabel(1, QStringLiteral("延長距離"));
        dialog->SetRowLabel(2, QStringLiteral("方位"));
        for (int row = 0; row < 3; ++row) dialog->SetRowValue(row, QString());
        if (frame) frame->activateWindow();
    }
    QemTrack::Start();
}

void QemTrackRangeOp::End()
{
    if (readout) {
        // Must come before close(), or closeEvent would cancel the tool that is already ending.
        readout->SetEnding();
        readout->close();
        readout = nullptr;
    }
    QemTrack::End();
}

void QemTrackRangeOp::Resume()
{
    const QString prompt = GetPrompt();
    SetPrompt(prompt);
}

void QemTrackRangeOp::EndMeasurement()
{
    // Goes back to waiting for a first point while the tool stays active. The read-out keeps its
    // last values, since ShowRows does nothing in state 0.
    SetPrompt(ToolText(53524, kFirstPrompt));
    state_ = 0;
    points.clear();
}

void QemTrackRangeOp::OnMouseMove(CKiv2View* view, unsigned flags, const _FPOINT& point)
{
    // The read-out existed and is gone, so the user has closed it; the tool ends instead of
    // tracking on without it.
    if (hadReadout_ && !readout) {
        Finish();
        return;
    }
    QemTrack::OnMouseMove(view, flags, point);
}

void QemTrackRangeOp::OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point)
{
    // The old figure is taken off before points changes. Draw rebuilds it from points and
    // rubberPoint_, so erasing after the push would cover a different shape from the one on
    // screen.
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    _FPOINT p = point;
    if (flags & kShift) {
        // With Shift held, a click that finds no feature adds no point; the rubber line is just
        // shown again at the raw position.
        if (!SnapToChartFeature(view, p, kSnapFlags)) {
            rubberPoint_ = point;
            DrawRubber(point, 0);
            return;
        }
    }
    rubberPoint_ = p;
    points.push_back(p);
    if (GetParam() == 0) SetPrompt(ToolText(53525, kNextPrompt));
    state_ = 1;
    DrawRubber(p, 0);
}

void QemTrackRangeOp::OnRButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point)
{
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    _FPOINT p = point;
    // A Shift right press moves the rubber end onto a chart feature without adding it to points,
    // so the distance to that feature can be read.
    if ((flags & kShift) && SnapToChartFeature(view, p, kSnapFlags)) rubberPoint_ = p;
    DrawRubber(rubberPoint_, 0);
}

void QemTrackRangeOp::OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&)
{
    // The first right click ends the measurement, dropping the provisional leg to the cursor; the
    // next one, in state 0, ends the tool.
    if (state_ == 1) {
        if (rubberShown_) DrawRubber(rubberPoint_, 1);
        EndMeasurement();
        return;
    }
    Finish();
}

void QemTrackRangeOp::OnEscape()
{
    if (points.empty()) {
        Finish();
        return;
    }
    if (rubberShown_) DrawRubber(rubberPoint_, 1);
    // The removed point becomes the rubber end and the mouse is moved onto it. After A, B, C,
    // Escape leaves A and B fixed with the line still reaching C, ready to be adjusted.
    const _FPOINT removed = points.back();
    points.pop_back();
    state_ = points.empty() ? 0 : 1;
    if (GetParam() == 0)
        SetPrompt(points.empty() ? ToolText(53524, kFirstPrompt) : ToolText(53525, kNextPrompt));
    rubberPoint_ = removed;
    DrawRubber(removed, 0);
    POINT client;
    if (homeView_ && homeView_->WorldToClient(removed, client))
        GetTrackHost().SetCursorPos(homeView_->mapToGlobal(QPoint(client.x, client.y)));
}

QemTrackRangeOp::Measurement QemTrackRangeOp::Measure(const _FPOINT& cursor)
{
    Measurement m;
    QemLayer* layer = GetCurLayer();
    std::vector<_FPOINT> work(points);
    // The cursor is the last point of the working path, so total includes the leg still being
    // drawn, and leg, bearing and angle describe that leg.
    work.push_back(cursor);
    // Degrees of every point in a geographic frame: the legs and their
    // bearings are geodesics, as the range circles and the route's legs.
    std::vector<_FPOINT> degrees;
    if (layer && layer->IsCoordType(2) && !points.empty()) {
        for (const _FPOINT& p : work) {
            _FPOINT d = p;
            if (!layer->IsDegree() && !layer->DataToDeg(p, d)) break;
            degrees.push_back(d);
        }
    }
    // One failed conversion leaves degrees shorter than work, and the whole path is then measured
    // in the plane, never as a mix of both methods.
    if (!points.empty() && degrees.size() == work.size()) {
        for (size_t i = 1; i < degrees.size(); ++i) {
            const _FPOINT &a = degrees[i - 1], &b = degrees[i];
            const GeodesicLeg leg = GeodesicLegBetween(a.y, a.x, b.y, b.x);
            m.total += leg.metres;
            if (i + 1 == degrees.size()) {
                m.leg = leg.metres;
                m.bearing = leg.bearing;
                m.hasBearing = std::isfinite(leg.bearing);
            }
        }
        if (degrees.size() >= 3) {
            // The turn at the last point: the bearing the previous leg
            // arrives on (the reverse of the bearing back along it) against
            // the current leg's, 180 degrees straight on.
            const _FPOINT &a = degrees[degrees.size() - 3], &b = degrees[degrees.size() - 2];
            const double arrival = GeodesicLegBetween(b.y, b.x, a.y, a.x).bearing + 180;
            // Going north and then east, the arrival is 360 and the new bearing 90, so 360 - 90 +
            // 180 = 450 folds to 90. Straight on gives 540, which folds to 180.
            m.angle = Fold360(arrival - m.bearing + 180) * kTwoPi / 360;
            m.hasAngle = std::isfinite(m.angle);
        }
        return m;
    }
    for (size_t i = 1; i < work.size(); ++i)
        m.total += std::hypot(work[i].x - work[i - 1].x, work[i].y - work[i - 1].y);
    if (work.size() >= 2) {
        const _FPOINT& a = work[work.size() - 2];
        m.leg = std::hypot(cursor.x - a.x, cursor.y - a.y);
        // Turns an angle from the x axis into a clockwise bearing from the y axis: 0 gives 90, and
        // half a turn gives -90, folded to 270.
        m.bearing = Fold360(90 - ZuGeom::Angle2Pi(cursor.x - a.x, cursor.y - a.y) * 360 / kTwoPi);
        m.hasBearing = m.leg > 0;
    }
    if (work.size() >= 3) {
        const _FPOINT& c = work[work.size() - 1];
        const _FPOINT& b = work[work.size() - 2];
        const _FPOINT& a = work[work.size() - 3];
        // The same turn as in the geodesic branch, in radians. North and then east is 0 - pi/2 +
        // pi, a quarter turn; the two corrections bring the result into 0 up to but not including
        // 2 pi.
        double angle =
            ZuGeom::Angle2Pi(c.x - b.x, c.y - b.y) - ZuGeom::Angle2Pi(b.x - a.x, b.y - a.y) + kTwoPi / 2;
        if (angle < 0) angle += kTwoPi;
        if (angle >= kTwoPi) angle -= kTwoPi;
        m.angle = angle;
        m.hasAngle = true;
    }
    return m;
}

void QemTrackRangeOp::ShowRows(const _FPOINT& cursor)
{
    if (!readout || state_ == 0) return;
    const Measurement m = Measure(cursor);
    QemMgr* project = GetQemMgr();
    // The leg needs one fixed point besides the cursor. The total waits for two, since with one it
    // would equal the leg.
    if (g_check1 && points.size() >= 1) readout->SetRowValue(0, LengthRow(project, m.leg));
    if (g_check2 && points.size() >= 2) readout->SetRowValue(1, LengthRow(project, m.total));
    // The bearing from the first leg on; the turn at the last point beside
    // it once there is one.
    if (g_check4 && points.size() >= 1 && m.hasBearing) {
        QString text = DegreesText(m.bearing);
        if (points.size() >= 2 && m.hasAngle)
            text += QStringLiteral("   (直前から %1)").arg(DegreesText(m.angle * 360 / kTwoPi));
        readout->SetRowValue(2, text);
    }
}

// Draws ruler marks across the leg from a to b, or collects their area when painter is null.
// length is the measured length that the steps divide, while the pixel distance decides how many
// marks fit.
void QemTrackRangeOp::DrawTicks(CKiv2View* view, QPainter* painter, double xa, double ya, double xb,
                                double yb, double length)
{
    const double dx = xb - xa, dy = yb - ya;
    const double len = std::hypot(dx, dy);
    // Allows about 24 pixels per tick, so a 480 pixel leg has room for 20.
    const int room = int(len / 24);
    double step = 0;
    int period = 0;
    if (len <= 0 || !RulerStep(length, room, step, period)) return;
    // Unit vector at right angles to the leg. Each tick reaches 12 pixels to either side on
    // multiples of period and 8 on the others.
    const double nx = dy / len, ny = -dx / len;
    QRegion region;
    for (int s = 0;; ++s) {
        const double t = s * step / length;
        if (t > 1) break;
        const double cx = std::trunc((1 - t) * xa + t * xb), cy = std::trunc((1 - t) * ya + t * yb);
        const double half = s % period == 0 ? 12 : 8;
        const QPoint from(int(cx + half * nx), int(cy + half * ny)),
            to(int(cx - half * nx), int(cy - half * ny));
        if (painter)
            painter->drawLine(from, to);
        else
            region += QRect(from, to).normalized().adjusted(-2, -2, 2, 2);
    }
    if (!painter) AddFigureRegion(view, region);
}

void QemTrackRangeOp::Draw(CKiv2View* view, const _FPOINT& point, int erase)
{
    if (state_ == 0) {
        QemMgr* project = GetQemMgr();
        if (project && project->GetSysEnv() && project->GetSysEnv()->CrossHair1) DrawCrossHair(view, point);
        return;
    }
    double cx = 0, cy = 0;
    if (!ToDevice(view, point, cx, cy)) return;
    // The cursor comes first and the fixed points follow from newest to oldest, so the current leg
    // is the segment between line[1] and line[0].
    std::vector<QPointF> line{QPointF(cx, cy)};
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        double x = 0, y = 0;
        if (ToDevice(view, *it, x, y)) line.emplace_back(x, y);
    }
    const int width = g_rubber;
    QPainter* p = FigurePainter(view);
    if (p) {
        p->save();
        UseXorIfPossible(*p);
        p->setBackgroundMode(Qt::TransparentMode);
        if (width == 1)
            p->setPen(QPen(kGrey, 1, Qt::DotLine));
        else
            p->setPen(QPen(QBrush(kGrey), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->drawPolyline(line.data(), int(line.size()));
    } else {
        QRegion region;
        // The margin covers the pen's width and its round caps, so no edge of the line falls
        // outside the reported area.
        const int pad = width + 2;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            // Thin boxes along each segment, so a long leg does not mark its
            // whole bounding box.
            const QPointF a = line[i], b = line[i + 1];
            // About one box per 32 pixels: a 320 pixel leg gives 10, and a shorter one than 32
            // still gets one.
            const int pieces = std::max(1, int(std::hypot(b.x() - a.x(), b.y() - a.y()) / 32));
            for (int k = 0; k < pieces; ++k) {
                const QPointF u = a + (b - a) * (double(k) / pieces),
                              v = a + (b - a) * (double(k + 1) / pieces);
                region += QRectF(u, v).normalized().toAlignedRect().adjusted(-pad, -pad, pad, pad);
            }
        }
        AddFigureRegion(view, region);
    }
    if (g_tick && !points.empty() && line.size() >= 2) {
        if (p) p->setPen(QPen(kGrey, 1));
        const Measurement m = Measure(point);
        DrawTicks(view, p, line[1].x(), line[1].y(), line[0].x(), line[0].y(), m.leg);
    }
    if (p) p->restore();
    // The rows are refreshed in the pass that marks the area, not while painting or erasing, so
    // repaints do not rewrite the text fields.
    if (!erase && !p) ShowRows(point);
}
