/*
 * Builds the forms of two dialogs and runs them: one chooses whether and for which hour the tidal
 * stream is shown, the other shows a station's tide, sun and moon figures for a day with the tide
 * curve. Both keep their date in the profile and read their controls back through SaveData. In the
 * table dialog, Fill reads the day's records, fills the fields and hands the hourly heights to
 * GraphCtrl. The graph in turn sends a picked time to the dialog and, while painting, writes the
 * height at that time into its field.
 */
#include "app/nav/tide_dlg.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/shell/kiv2_doc.h"
#include "platform/core/crt_format.h"
#include "platform/core/time_values.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/ui/zu_dialog_forms.h"

using ZuDialogForms::Tagged;

namespace {

// Red is the lowest byte, as in a COLORREF: 0xFF8080 gives red 128, green 128, blue 255, a light
// blue.
QColor Colour(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Falls back to the present time twice: as the default when nothing is stored, and again when the
// stored number is no valid date.
QDateTime SettingTime(const QString& section)
{
    double now = 0;
    TimeValues::DateTimeToOleDate(QDateTime::currentDateTime(), now);
    QDateTime out;
    if (!TimeValues::OleDateToDateTime(ZuProfile::GetDouble(section, QStringLiteral("Date"), now), out))
        out = QDateTime::currentDateTime();
    return out;
}

// A time that cannot be converted leaves the stored one as it was.
void WriteSettingTime(const QString& section, const QDateTime& time)
{
    double ole = 0;
    if (TimeValues::DateTimeToOleDate(time, ole))
        ZuProfile::WriteDouble(section, QStringLiteral("Date"), ole);
}

// Made without a parent; the layout it is added to gives it one.
QDateEdit* DatePicker()
{
    auto* picker = new QDateEdit;
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return picker;
}

// The index of an entry equals its hour, which SaveData and the setCurrentIndex calls rely on.
void FillHourList(QComboBox* box)
{
    for (int h = 0; h < 24; ++h) box->addItem(TextFormat(u"%02d時", h));
}

// The ids of the three radio buttons must follow one another in this order: the dialog finds them
// as kHide + i and stores i as the mode.
void BuildSetupForm(QWidget* body)
{
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(Tagged(new QRadioButton(QStringLiteral("潮流情報を表示しない")), CTDSetupDlg::kHide));
    layout->addWidget(
        Tagged(new QRadioButton(QStringLiteral("潮流情報を表示、現在時刻")), CTDSetupDlg::kNow));
    layout->addWidget(
        Tagged(new QRadioButton(QStringLiteral("潮流情報を表示、時刻を指定")), CTDSetupDlg::kFixed));
    auto* time = new QHBoxLayout;
    time->addSpacing(20);
    time->addWidget(Tagged(DatePicker(), CTDSetupDlg::kDate));
    time->addWidget(Tagged(new QComboBox, CTDSetupDlg::kHourList));
    time->addWidget(Tagged(new QPushButton(QStringLiteral("◀")), CTDSetupDlg::kEarlier));
    time->addWidget(Tagged(new QPushButton(QStringLiteral("▶")), CTDSetupDlg::kLater));
    layout->addLayout(time);
    layout->addLayout(
        ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}));
}

QLabel* Field(int id)
{
    auto* label = Tagged(new QLabel, id);
    // The value fields stand on white, as the table's cells.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    label->setFrameShape(QFrame::StyledPanel);
    // The label is still empty here, so the minimum width and height hold its place until Fill
    // sets the text.
    label->setMinimumWidth(56);
    label->setMinimumHeight(label->fontMetrics().height() + 4);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void BuildTableForm(QWidget* body)
{
    auto* outer = new QVBoxLayout(body);
    auto* top = new QHBoxLayout;
    top->addWidget(Tagged(DatePicker(), CTideTableDlg::kDate));
    top->addWidget(Tagged(new QPushButton(QStringLiteral("◀")), CTideTableDlg::kEarlier));
    top->addWidget(Tagged(new QPushButton(QStringLiteral("▶")), CTideTableDlg::kLater));
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("潮名")));
    top->addWidget(Field(CTideTableDlg::kTideName));
    top->addStretch(1);
    outer->addLayout(top);

    auto* hours = new QGridLayout;
    // Nine rows to a pair of columns, label then value: hour 13 lands in row 4, columns 2 and 3,
    // and hour 24, the next midnight, in row 6, columns 4 and 5.
    for (int k = 0; k <= 24; ++k) {
        const int row = k % 9, column = (k / 9) * 2;
        hours->addWidget(new QLabel(TextFormat(u"%02d時", k)), row, column);
        hours->addWidget(Field(CTideTableDlg::kFirstHour + k), row, column + 1);
    }
    auto* middle = new QHBoxLayout;
    middle->addLayout(hours);

    auto* right = new QVBoxLayout;
    auto* sun = new QGridLayout;
    const std::pair<const char16_t*, int> astro[] = {{u"日出", CTideTableDlg::kSunrise},
                                                     {u"日没", CTideTableDlg::kSunset},
                                                     {u"月出", CTideTableDlg::kMoonrise},
                                                     {u"月没", CTideTableDlg::kMoonset},
                                                     {u"月齢", CTideTableDlg::kMoonAge}};
    for (int i = 0; i < 5; ++i) {
        sun->addWidget(new QLabel(QString::fromUtf16(astro[i].first)), i, 0);
        sun->addWidget(Field(astro[i].second), i, 1);
    }
    right->addLayout(sun);
    auto* events = new QGroupBox(QStringLiteral("満潮または干潮"));
    auto* eventGrid = new QGridLayout(events);
    // Two ids per event, time then height: the last event has kFirstEvent + 6 and + 7. Fill
    // computes them the same way.
    for (int k = 0; k < 4; ++k) {
        eventGrid->addWidget(Field(CTideTableDlg::kFirstEvent + 2 * k), k, 0);
        eventGrid->addWidget(Field(CTideTableDlg::kFirstEvent + 2 * k + 1), k, 1);
    }
    right->addWidget(events);
    auto* marker = new QGroupBox(QStringLiteral("指定時刻における潮位"));
    auto* markerRow = new QHBoxLayout(marker);
    markerRow->addWidget(Tagged(new QComboBox, CTideTableDlg::kHourList));
    markerRow->addWidget(Tagged(new QComboBox, CTideTableDlg::kMinuteList));
    markerRow->addWidget(Field(CTideTableDlg::kMarkerHeight));
    right->addWidget(marker);
    right->addStretch(1);
    middle->addLayout(right);
    outer->addLayout(middle);
    // The curve's place; the dialog puts its GraphCtrl here.
    auto* graphRow = new QHBoxLayout;
    // The dialog's constructor finds the row by this name, since the graph needs a pointer to the
    // dialog, which a form builder does not have.
    graphRow->setObjectName(QStringLiteral("graphRow"));
    outer->addLayout(graphRow, 1);
    outer->addLayout(
        ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}));
}

// Called in the constructor's initialiser list, so the builder is registered before the base class
// is given the template id.
UINT SetupForm() { return ZuDialogForms::Ensure(CTDSetupDlg::kTemplateId, BuildSetupForm); }
UINT TableForm() { return ZuDialogForms::Ensure(CTideTableDlg::kTemplateId, BuildTableForm); }

void ShadeButtons(ZuDialogBase& dialog)
{
    dialog.AddShadeButton(1, 3003);
    dialog.AddShadeButton(2, 3004);
    dialog.AddShadeButton(2301, 9212);
    dialog.AddShadeButton(2302, 9213);
}

// A plain floor(v + 0.5) would take -12.5 to -12; with the sign handled apart it gives -13, as
// 12.5 gives 13. Tide heights can be negative.
int RoundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

// ---- the curve ----

double LagrangeResample(const double* xs, const double* ys, int count, double x)
{
    // Lagrange interpolation with the factors (x - xs[k]) taken out: the product of them all times
    // the sum of ys[k] / (denominator * (x - xs[k])). The xs must differ from one another, or a
    // denominator becomes 0.
    double product = 1, sum = 0;
    for (int k = 0; k < count; ++k) {
        // On a node the sum would divide by 0, so the node's own value is returned.
        if (std::fabs(x - xs[k]) < 1e-12) return ys[k];
        product *= x - xs[k];
        double denominator = 1;
        for (int j = 0; j < count; ++j)
            if (j != k) denominator *= xs[k] - xs[j];
        sum += ys[k] / (denominator * (x - xs[k]));
    }
    return product * sum;
}

// Gives 240 points, one for each six minutes: x in tenths of an hour from 0 to 239, y in
// centimetres. The 29 values start two hours before midnight, so hour h is hourly[h + 2], and the
// six nodes around the last hour end exactly at hourly[28].
std::vector<QPointF> ComputeTideCurve(const std::array<int32_t, 29>& hourly)
{
    std::vector<QPointF> curve;
    curve.reserve(240);
    for (int h = 0; h < 24; ++h) {
        double xs[6], ys[6];
        for (int k = 0; k < 6; ++k) {
            xs[k] = 10.0 * (h - 2 + k);
            ys[k] = hourly[size_t(h + k)] / 100.0;
        }
        const double first = 10.0 * (h - 2);
        curve.emplace_back(10.0 * h, ys[2]);
        // The nodes lie 10 apart, so offsets 21 to 29 fall between the third and the fourth, where
        // the six nodes lie evenly on both sides. For h = 13 the nodes are 110 to 160 and the
        // points 131 to 139.
        for (int s = 21; s <= 29; ++s) curve.emplace_back(first + s, LagrangeResample(xs, ys, 6, first + s));
    }
    return curve;
}

// Maps a pixel column to a time, the width being 24 hours: at a width of 480, x = 110 gives 5.5,
// so 05:30. A drag can leave the widget: x = 480 or more ends at 23:59 and a negative x at 00:00.
// A width of 0 gives 00:00.
void TideCurveTimeAt(int x, int width, int& hour, int& minute)
{
    const double t = width > 0 ? double(x) * 24 / width : 0;
    hour = int(std::floor(t));
    minute = int((t - hour) * 60);
    if (minute >= 60) ++hour, minute = 0;
    // The lists hold 00:00 to 23:59: the edges clamp to them.
    if (hour >= 24) hour = 23, minute = 59;
    if (hour < 0) hour = 0, minute = 0;
}

GraphCtrl::GraphCtrl(CTideTableDlg* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog)
{
    setMinimumSize(480, 180);
    // Render paints the whole area, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetDlgCtrlID(this, CTideTableDlg::kGraph);
}

// Besides painting, this writes the marker's height into the dialog's field. A null dialog is
// allowed: the marker then stands at 00:00 and no field is written. The size is raised to at least
// 1 by 1, since QPainter cannot paint on an empty image.
QImage GraphCtrl::Render(QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    QPainter p(&image);
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    if (manager && manager->IsEnabled()) {
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, Colour(0xFFFFFF));
        gradient.setColorAt(1, Colour(0xFF8080));
        p.fillRect(image.rect(), gradient);
    } else {
        p.fillRect(image.rect(), Qt::white);
    }
    // The height spans 550 cm, from -50 at the bottom to 500 at the top. In an image 480 wide and
    // 550 high, noon (x = 120) falls in column 240 and a height of 0 cm in row 500.
    const double xs = w / 24.0, ys = h / 550.0;
    const int left = 0, top = 0, bottom = h;
    auto column = [&](double x) { return int(left + xs * x / 10); };
    auto row = [&](double y) { return int(bottom - (y + 50) * ys); };
    // Without a record for the day, just the background and the grid are drawn.
    if (dayKey > 0) {
        const std::vector<QPointF> curve = ComputeTideCurve(hourly);
        // The marker goes to the first curve point not before the chosen time: 05:30 is 55 and is
        // met exactly, while 05:32 is 55.3 and takes point 56, which is 05:36.
        const double t = dialog_ ? (dialog_->hour + dialog_->minute / 60.0) * 10 : 0;
        for (const QPointF& point : curve) {
            if (point.x() < t) continue;
            if (dialog_)
                dialog_->SetFieldText(CTideTableDlg::kMarkerHeight, TextFormat(u"%.0f cm", point.y()));
            const int c = column(point.x()), r = row(point.y());
            p.setPen(QPen(Colour(kMarkerColour), 3));
            p.setBrush(Colour(kMarkerColour));
            p.drawLine(c, top + 1, c, bottom - 1);
            p.drawEllipse(QRect(QPoint(c - 4, r - 4), QPoint(c + 4, r + 4)));
            break;
        }
        QPolygon line;
        for (const QPointF& point : curve) {
            const QPoint q(column(point.x()), row(point.y()));
            // In an image narrower than the 240 points, neighbours can share a pixel; such repeats
            // are dropped.
            if (line.isEmpty() || line.last() != q) line << q;
        }
        p.setRenderHint(QPainter::Antialiasing, manager && manager->IsEnabled());
        p.setPen(QPen(Colour(kCurveColour), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
        // Switched off again so that the grid lines stay sharp.
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.setPen(QPen(Colour(kGridColour), 1));
    for (int i = 0; i <= 24; ++i) p.drawLine(int(left + i * xs), top, int(left + i * xs), bottom);
    // One line per 50 cm from the bottom edge: j = 0 is -50 cm, j = 1 is 0 cm and j = 11 is 500
    // cm.
    for (int j = 0; j <= 11; ++j) p.drawLine(left, int(bottom - j * 50 * ys), w, int(bottom - j * 50 * ys));
    return image;
}

void GraphCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Render(size()));
}

// Gives the time to the dialog before asking for the repaint, because Render takes the marker's
// place from the dialog's hour and minute.
void GraphCtrl::PickTime(int x)
{
    int h = 0, m = 0;
    TideCurveTimeAt(x, width(), h, m);
    if (dialog_) dialog_->SetMarkerTime(h, m);
    update();
}

void GraphCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    PickTime(event->position().toPoint().x());
    dragging = 1;
}

void GraphCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // The button state is tested as well, so a drag whose release never arrived does not go on.
    if (dragging && (event->buttons() & Qt::LeftButton)) PickTime(event->position().toPoint().x());
}

void GraphCtrl::mouseReleaseEvent(QMouseEvent*) { dragging = 0; }

// ---- the stream display dialog ----

CTDSetupDlg::CTDSetupDlg(CKiv2Doc* doc, QWidget* parent) : ZuDialogBase(SetupForm(), parent), doc_(doc)
{
    setWindowTitle(QStringLiteral("潮流表示設定"));
    SetPlacementSection(1, kSection);
    // With no stored mode the stream is shown for the present time.
    mode = ZuProfile::GetInt(kSection, QStringLiteral("Mode"), 1);
    chosenTime = SettingTime(kSection);
    for (int i = 0; i < 3; ++i) radios_[i] = qobject_cast<QRadioButton*>(GetDlgItem(this, kHide + i));
    hours_ = qobject_cast<QComboBox*>(GetDlgItem(this, kHourList));
    date_ = qobject_cast<QDateEdit*>(GetDlgItem(this, kDate));
}

// The handlers are connected after the controls have been filled, so filling them saves nothing
// and does not reach the document.
BOOL CTDSetupDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    ShadeButtons(*this);
    auto* group = new QButtonGroup(this);
    // The group ids 0 to 2 equal the mode values.
    for (int i = 0; i < 3; ++i) group->addButton(radios_[i], i);
    // A stored mode outside 0 to 2 checks no button, and SaveData then keeps it until one is
    // chosen.
    if (mode >= 0 && mode <= 2) radios_[mode]->setChecked(true);
    filling_ = true;
    FillHourList(hours_);
    date_->setDate(chosenTime.date());
    hours_->setCurrentIndex(chosenTime.time().hour());
    filling_ = false;
    UpdateEnables();
    connect(group, &QButtonGroup::idClicked, this, [this] { UpdateEnables(); });
    // An edited hour or date is saved and passed to the document at once, without waiting for OK.
    // Choosing a radio button just changes what is enabled.
    connect(hours_, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        SaveData();
        ShowChosen();
    });
    connect(date_, &QDateEdit::dateChanged, this, [this] {
        if (filling_) return;
        SaveData();
        ShowChosen();
    });
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(this, kEarlier)))
        connect(b, &QAbstractButton::clicked, this, [this] { StepHours(-1); });
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(this, kLater)))
        connect(b, &QAbstractButton::clicked, this, [this] { StepHours(1); });
    return TRUE;
}

// The date, the hour and the step buttons count for the third choice alone, a fixed time.
void CTDSetupDlg::UpdateEnables()
{
    const bool fixed = radios_[2]->isChecked();
    for (int id : {int(kHourList), int(kDate), int(kEarlier), int(kLater)})
        if (QWidget* w = GetDlgItem(this, id)) w->setEnabled(fixed);
}

void CTDSetupDlg::SaveData()
{
    for (int i = 0; i < 3; ++i)
        if (radios_[i]->isChecked()) mode = i;
    ZuProfile::WriteInt(kSection, QStringLiteral("Mode"), mode);
    // An empty list has index -1, which becomes hour 0. Minutes are dropped: a time of 14:35 taken
    // from the settings is saved as 14:00.
    chosenTime = QDateTime(date_->date(), QTime(std::max(0, hours_->currentIndex()), 0, 0));
    WriteSettingTime(kSection, chosenTime);
}

void CTDSetupDlg::ShowChosen()
{
    // The flag keeps the two setters from calling SaveData halfway. After a step from 23:00 to
    // 00:00 the next day, the date's signal would otherwise save the new date with the old hour
    // 23.
    filling_ = true;
    date_->setDate(chosenTime.date());
    hours_->setCurrentIndex(chosenTime.time().hour());
    filling_ = false;
    if (doc_) doc_->SetTidalStreamTime(2, chosenTime);
}

void CTDSetupDlg::StepHours(int hours)
{
    // Reads the controls first, so the step starts from what they show. Adding seconds carries
    // over midnight: one hour before 00:00 is 23:00 of the previous day.
    SaveData();
    chosenTime = chosenTime.addSecs(3600LL * hours);
    ShowChosen();
}

void CTDSetupDlg::OnOK()
{
    // Saved before the base class ends the dialog; a mode chosen by radio button alone is stored
    // here.
    SaveData();
    ZuDialogBase::OnOK();
}

// ---- the tide table dialog ----

CTideTableDlg::CTideTableDlg(const QString& dataFolder, QWidget* parent)
    : ZuDialogBase(TableForm(), parent), dataFolder_(dataFolder)
{
    setWindowTitle(QStringLiteral("潮汐情報"));
    SetPlacementSection(1, kSection);
    date = SettingTime(kSection);
    hours_ = qobject_cast<QComboBox*>(GetDlgItem(this, kHourList));
    minutes_ = qobject_cast<QComboBox*>(GetDlgItem(this, kMinuteList));
    date_ = qobject_cast<QDateEdit*>(GetDlgItem(this, kDate));
    graph_ = new GraphCtrl(this);
    // Adding the graph to the row also makes it a child of the form, which then owns it.
    if (auto* row = Body()->findChild<QHBoxLayout*>(QStringLiteral("graphRow"))) row->addWidget(graph_);
}

BOOL CTideTableDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    ShadeButtons(*this);
    date_->setDate(date.date());
    // The constructor does not know the station, so stationName must be set before this runs.
    setWindowTitle(QStringLiteral("潮汐情報 ") + stationName);
    FillHourList(hours_);
    for (int m = 0; m < 60; ++m) minutes_->addItem(TextFormat(u"%02d分", m));
    hour = date.time().hour();
    minute = date.time().minute();
    hours_->setCurrentIndex(hour);
    minutes_->setCurrentIndex(minute);
    // Must come before Fill, which does nothing while ready is 0, and after the lists are filled,
    // since SaveData reads the time back from them.
    ready = 1;
    SaveData();
    Fill();
    // Connected after the first Fill, so setting up the lists does not read the tables again.
    auto listChanged = [this] {
        if (!ready) return;
        SaveData();
        Fill();
    };
    connect(hours_, &QComboBox::currentIndexChanged, this, listChanged);
    connect(minutes_, &QComboBox::currentIndexChanged, this, listChanged);
    connect(date_, &QDateEdit::dateChanged, this, [this] {
        if (!ready) return;
        SaveData();
        Fill();
    });
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(this, kEarlier)))
        connect(b, &QAbstractButton::clicked, this, [this] { StepDays(-1); });
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(this, kLater)))
        connect(b, &QAbstractButton::clicked, this, [this] { StepDays(1); });
    return TRUE;
}

void CTideTableDlg::showEvent(QShowEvent* event)
{
    ZuDialogBase::showEvent(event);
    // The form was measured before it was polished with the program's
    // font: shown, it takes the room its fields and the curve ask for.
    QLayout* form = Body()->layout();
    if (!form) return;
    const QSize need = form->totalMinimumSize();
    const QSize body = Body()->size();
    // Returns when the form already fits, so showing the dialog again does not enlarge it further.
    if (need.width() <= body.width() && need.height() <= body.height()) return;
    // Grows just where room is lacking: a need of 700 by 500 on a body of 640 by 520 adds 60 to
    // the width and nothing to the height.
    const QSize grow = need.expandedTo(body) - body;
    Body()->setMinimumSize(need.expandedTo(body));
    setFixedSize(size() + grow);
}

void CTideTableDlg::SaveData()
{
    hour = std::max(0, hours_->currentIndex());
    minute = std::max(0, minutes_->currentIndex());
    // The date is kept at midnight; the chosen time of day lives in hour and minute.
    date = QDateTime(date_->date(), QTime(0, 0, 0));
    WriteSettingTime(kSection, date);
}

void CTideTableDlg::StepDays(int days)
{
    SaveData();
    date = date.addDays(days);
    const int32_t wasReady = ready;
    // With ready at 0 the date's change signal is ignored, so the tables are read once, by the
    // Fill below. The former value is put back instead of 1, so a step before OnInitDialog does
    // not make the dialog ready.
    ready = 0;
    date_->setDate(date.date());
    ready = wasReady;
    Fill();
}

void CTideTableDlg::SetMarkerTime(int h, int m)
{
    hour = h;
    minute = m;
    // No change notification: the tables are not read again.
    const QSignalBlocker blockHours(hours_), blockMinutes(minutes_);
    hours_->setCurrentIndex(h);
    minutes_->setCurrentIndex(m);
}

// An id that is missing or belongs to no label gives an empty string.
QString CTideTableDlg::FieldText(int id) const
{
    auto* label = qobject_cast<QLabel*>(GetDlgItem(this, id));
    return label ? label->text() : QString();
}

void CTideTableDlg::SetFieldText(int id, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(this, id))) label->setText(text);
}

// Reads the tide, sun and moon tables from disk at each call and takes one day from each. The
// three are independent: a missing table or day puts stars in its own fields and leaves the others
// alone.
void CTideTableDlg::Fill()
{
    if (!ready) return;
    ++fills_;
    const int dayIndex = date.date().dayOfYear() - 1;
    const int year = date.date().year();
    const QString stars = QStringLiteral("*****"), four = QStringLiteral("****");

    std::vector<TideDayRecord> tides;
    // Keeps its defaults unless the table is read and reaches the day; a dayKey of 0 then stands
    // for no data in all that follows.
    TideDayRecord record;
    if (TideTableFile(stationName, year, tides, dataFolder_) && dayIndex >= 0 && dayIndex < int(tides.size()))
        record = tides[size_t(dayIndex)];
    // Entry 2 is 00:00, so hour 24 reads entry 26. Values are hundredths of a centimetre: 12345
    // shows as 123 cm.
    for (int k = 0; k <= 24; ++k)
        SetFieldText(kFirstHour + k,
                     record.dayKey != 0
                         ? TextFormat(u"%3d cm", RoundHalfAway(record.hourly[size_t(k + 2)] / 100.0))
                         : stars);
    SetFieldText(kTideName, record.dayKey != 0 ? record.TideName() : QString());

    std::vector<SunDayRecord> sun;
    if (SunTableFile(stationName, year, sun, dataFolder_) && dayIndex >= 0 && dayIndex < int(sun.size())) {
        const int32_t v = sun[size_t(dayIndex)].riseSet;
        // Both times are packed into one number as hours and minutes: 6121745 splits into 612 and
        // 1745, shown as 06:12 and 17:45.
        const int rise = v / 10000, set = v % 10000;
        SetFieldText(kSunrise, TextFormat(u"%02d:%02d", rise / 100, rise % 100));
        SetFieldText(kSunset, TextFormat(u"%02d:%02d", set / 100, set % 100));
    } else {
        SetFieldText(kSunrise, stars);
        SetFieldText(kSunset, stars);
    }

    std::vector<MoonDayRecord> moon;
    if (MoonTableFile(stationName, year, moon, dataFolder_) && dayIndex >= 0 && dayIndex < int(moon.size())) {
        const MoonDayRecord& m = moon[size_t(dayIndex)];
        const int rise = m.riseSet / 10000, set = m.riseSet % 10000;
        // An hour of 99 means there is no time to show, for instance 9999, and gives four stars;
        // five stars mean that the day has no record.
        SetFieldText(kMoonrise, rise / 100 == 99 ? four : TextFormat(u"%02d:%02d", rise / 100, rise % 100));
        SetFieldText(kMoonset, set / 100 == 99 ? four : TextFormat(u"%02d:%02d", set / 100, set % 100));
        // The age is in tenths of a day: 147 shows as 14.7.
        SetFieldText(kMoonAge, TextFormat(u"%2d.%d 日", m.age / 10, m.age % 10));
    } else {
        SetFieldText(kMoonrise, stars);
        SetFieldText(kMoonset, stars);
        SetFieldText(kMoonAge, stars);
    }

    for (int k = 0; k < 4; ++k) {
        const int timeId = kFirstEvent + 2 * k, heightId = timeId + 1;
        TideEvent event;
        if (record.dayKey == 0) {
            SetFieldText(timeId, stars);
            SetFieldText(heightId, stars);
        } else if (!DecodeTideEvent(record.events[size_t(k)], event)) {
            SetFieldText(timeId, four);
            SetFieldText(heightId, four);
        } else {
            SetFieldText(timeId, TextFormat(u"%02d:%02d", event.hour, event.minute));
            SetFieldText(heightId, TextFormat(u"%3d cm", event.heightCm));
        }
    }

    // The graph gets its own copy, as record ends with this call. A dayKey of 0 makes it drop the
    // old curve at the repaint, and for a day with data that repaint also fills the marker's
    // height.
    graph_->dayKey = record.dayKey;
    graph_->hourly = record.hourly;
    graph_->update();
}
