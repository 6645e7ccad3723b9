/*
 * Keeps and paints the status bar's panes, and filters the registry paths of the docking layout.
 * Setters change a pane's fields and ask for a paint; the pane's paintEvent calls back into
 * PaintPane, which reads those fields together with the picture, strip and colours held by the
 * bar. Those come from LoadSettings, which has to run before a pane's progress is enabled if the
 * picture is to be used, because EnablePaneProgressBar chooses between picture and plain bar at
 * that moment.
 */
#include "app/shell/qem_status_bar.h"

#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <algorithm>
#include <cmath>

#include "engine/raster/qem_image.h"
#include "platform/core/posted_messages.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/gdi_color.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_color.h"

namespace {

const QString kSection = QStringLiteral("QemStatusBar");
constexpr uint32_t kWmCommand = 0x111;
// Pixels between a pane's frame and its text, on each side.
constexpr int kTextMargin = 3;

}  // namespace

// --- QemStatusPane ---

QemStatusPane::QemStatusPane(int index, UINT id, QWidget* parent) : QWidget(parent), index_(index), id_(id)
{
    setObjectName(QStringLiteral("statusPane%1").arg(index));
}

void QemStatusPane::SetText(const QString& text)
{
    text_ = text;
    FitText();
    repaint();
}

int QemStatusPane::WidthForText(const QString& text) const
{
    QStyleOption option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // Margin and frame count on both sides, the frame as at least 1 pixel: a 40 pixel text with a
    // frame of 2 needs 40 + 2 * (3 + 2) = 50.
    return fontMetrics().horizontalAdvance(text) + 2 * (kTextMargin + std::max(frame, 1));
}

void QemStatusPane::FitText()
{
    if (index_ == 0) return;
    // With a base width of 60, a text needing 72 widens the pane to 72; a later one needing 50
    // gives 60 here, which is below 72, so the pane stays as it is.
    const int needed = std::max(baseWidth_, WidthForText(text_));
    if (needed <= width_) return;
    width_ = needed;
    setFixedWidth(width_);
    updateGeometry();
}

void QemStatusPane::SetTextColor(COLORREF colour)
{
    // The same colour again changes no pixel; its paint would wait in the
    // window for the next one of anything.
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void QemStatusPane::SetDisabledStyle(bool disabled)
{
    if (disabled == disabled_) return;
    disabled_ = disabled;
    update();
}

QSize QemStatusPane::sizeHint() const { return QSize(width_, fontMetrics().height() + 4); }

void QemStatusPane::paintEvent(QPaintEvent* /*event*/)
{
    ++paints_;
    QPainter painter(this);
    // The bar does the painting because the picture, the strip and their settings are shared by
    // the panes.
    if (auto* bar = qobject_cast<QemStatusBar*>(parentWidget())) bar->PaintPane(*this, painter);
}

void QemStatusPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (auto* bar = qobject_cast<QemStatusBar*>(parentWidget())) bar->OnPaneRightClick(*this);
    }
    QWidget::mouseReleaseEvent(event);
}

// --- QemStatusBar ---

QemStatusBar::QemStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(true);
    for (int i = 0; i < kPaneCount; ++i) {
        // The bar is the Qt parent and deletes the panes, so panes_ holds plain pointers and the
        // destructor has nothing to do.
        panes_[size_t(i)] = new QemStatusPane(i, kIndicators[size_t(i)], this);
        // The first pane takes the room the others leave.
        if (i == 0)
            addWidget(panes_[0], 1);
        else
            addPermanentWidget(panes_[size_t(i)]);
    }
}

QemStatusBar::~QemStatusBar() = default;

// The range check for the methods that take a pane index: they get null for an index outside 0 to
// 3 and then do nothing or return an empty result.
QemStatusPane* QemStatusBar::Pane(int index) const
{
    return index >= 0 && index < kPaneCount ? panes_[size_t(index)] : nullptr;
}

void QemStatusBar::LoadSettings()
{
    // A missing picture leaves the plain bars.
    const QString name =
        ZuProfile::GetString(kSection, QStringLiteral("ImageFn"), QStringLiteral("kiv2.png"));
    // Dropped first, so that loading again with an empty name leaves no earlier picture behind.
    progressImage_ = QImage();
    if (!name.isEmpty()) {
        // Any picture the engine opens, engine rasters included.
        const auto load = [](const QString& path) {
            QemImage picture;
            int code = 0;
            if (!picture.Load(path, &code, nullptr)) return QImage();
            const ZuDibPtr dib = picture.DetachDib();
            return dib ? PackedDibToImage(dib.get()) : QImage();
        };
        QImage picture = load(name);
        // The name is tried as given, which for a relative one means the current directory, and
        // then beside the module. An absolute path gets no second try.
        if (picture.isNull() && !QFileInfo(name).isAbsolute()) picture = load(ZuPath::MakeModulePath(name));
        progressImage_ = picture;
    }
    showPercent_ = ZuProfile::GetInt(kSection, QStringLiteral("Text"), 0);
    textColor_ = ZuProfile::GetColor(kSection, QStringLiteral("TextColor"), 0x800000);
    progressBarColor_ = ZuProfile::GetColor(kSection, QStringLiteral("ProgressBarColor"), 0xFF0000);
    waitStrip_ = MakeWaitStrip(ZuProfile::GetInt(kSection, QStringLiteral("WaitProgMode"), 0),
                               ZuProfile::GetInt(kSection, QStringLiteral("WaitProgWidth"), 128),
                               ZuProfile::GetInt(kSection, QStringLiteral("WaitProgColorMask"), 3),
                               ZuProfile::GetInt(kSection, QStringLiteral("WaitProgColorBase"), 50),
                               ZuProfile::GetInt(kSection, QStringLiteral("WaitProgColorDelta"), 150),
                               ZuProfile::GetDouble(kSection, QStringLiteral("WaitProgGamma"), 0.5));
}

// Builds one period of w columns and writes it twice. Mode 0 is a bell over the base colour, other
// modes a run of hues. With width 128, mask 3, base 50, delta 150 and gamma 0.5, blue and green
// stay at 255 while red rises from 51 at column 0 to 200 at column 64.
QImage QemStatusBar::MakeWaitStrip(int mode, int width, int colorMask, int colorBase, int colorDelta,
                                   double gamma)
{
    // A width below 1 would give an empty strip that nothing can scroll.
    const int w = std::max(1, width);
    QImage strip(2 * w, 1, QImage::Format_RGB888);
    if (strip.isNull()) return strip;
    uchar* row = strip.scanLine(0);
    // Only the low byte of base and delta counts, so 300 acts as 44.
    const int base = colorBase & 0xFF;
    const int delta = colorDelta & 0xFF;
    const int c = w / 2;
    const int s = w / 6;
    for (int i = 0; i < w; ++i) {
        int red = 0, green = 0, blue = 0;
        if (mode == 0) {
            // s = 0 (periods below 6) makes the bell a spike at the centre.
            const double d = double(i - c);
            const double bell = s > 0 ? std::exp(-(d * d) / (double(s) * s)) : (i == c ? 1.0 : 0.0);
            // A gamma below 1 widens the bell and one above 1 narrows it; the centre, where the
            // bell is 1, keeps its full height.
            const double v = std::pow(bell, gamma);
            const int o = int(std::trunc(v * delta + base)) & 0xFF;
            // Mask bits 1, 2 and 4 hold blue, green and red at 255; a channel whose bit is clear
            // follows the bell.
            blue = (colorMask & 1) ? 255 : o;
            green = (colorMask & 2) ? 255 : o;
            red = (colorMask & 4) ? 255 : o;
        } else {
            double r = 0, g = 0, b = 0;
            HsvToRgb(double(i) / w, 0.7, 1.0, &r, &g, &b);
            red = int(std::trunc(r * 255));
            green = int(std::trunc(g * 255));
            blue = int(std::trunc(b * 255));
        }
        // The second copy lets a window w columns wide start at any column from 0 to w - 1 without
        // wrapping round.
        for (int copy : {i, i + w}) {
            row[copy * 3 + 0] = uchar(red);
            row[copy * 3 + 1] = uchar(green);
            row[copy * 3 + 2] = uchar(blue);
        }
    }
    return strip;
}

int QemStatusBar::WaitStripFirstColumn(int halfWidth, int phase)
{
    if (halfWidth <= 0) return 0;
    int p = phase % halfWidth;
    // In C++ the remainder takes the sign of the phase, so a negative one is lifted into range.
    // For a half width of 128, phase 0 gives column 127, phase 1 gives 126 and phase -1 gives 0.
    // The window moves left as the phase grows, so the colours appear to run right.
    if (p < 0) p += halfWidth;
    return halfWidth - p - 1;
}

BOOL QemStatusBar::SetPaneText(int index, const QString& text, BOOL update)
{
    QemStatusPane* pane = Pane(index);
    if (!pane) return FALSE;
    // The same text again paints nothing: a paint at once paints every
    // waiting change of the window with it (the chart and the index map
    // at each step of a drag, whose position and scale texts stay).
    if (text == pane->text_) return TRUE;
    // The field is set directly because SetText would repaint even when the caller passed update
    // as FALSE.
    pane->text_ = text;
    pane->FitText();
    if (update) pane->repaint();
    return TRUE;
}

QString QemStatusBar::GetPaneText(int index) const
{
    const QemStatusPane* pane = Pane(index);
    return pane ? pane->Text() : QString();
}

void QemStatusBar::SetPaneTextColor(int index, COLORREF colour)
{
    if (QemStatusPane* pane = Pane(index)) pane->SetTextColor(colour);
}

void QemStatusBar::SetPaneWidth(int index, int width)
{
    QemStatusPane* pane = Pane(index);
    if (!pane) return;
    // This resets the base width too, so it can narrow a pane that FitText had widened. The first
    // pane gets no fixed width, since it has to stretch.
    pane->SetWidth(width);
    if (index > 0) pane->setFixedWidth(width);
    pane->updateGeometry();
}

void QemStatusBar::EnablePaneProgressBar(int index, long total, BOOL displayText, COLORREF barColour,
                                         COLORREF /*barEndColour*/, COLORREF /*textColour*/)
{
    QemStatusPane* pane = Pane(index);
    if (!pane) return;
    if (total < 0) {
        pane->total_ = 0;
        pane->current_ = 0;
        // Deleting the bar clears the QPointer, so PaintPane goes back to the pane's text. Without
        // a bar this deletes null, which does nothing.
        delete pane->progress_.data();
        pane->update();
        return;
    }
    pane->total_ = int(total);
    pane->current_ = 0;
    pane->showText_ = displayText != 0;
    pane->barColour_ = barColour;
    // The picture is drawn by PaintPane from the fields just set, so it needs no child widget.
    if (!progressImage_.isNull()) {
        pane->update();
        return;
    }
    // Without a picture a plain progress bar fills the pane.
    if (!pane->progress_) {
        // The pane is the parent and deletes the bar with itself. A bar left from an earlier call
        // is used again, with its range and value reset below.
        pane->progress_ = new QProgressBar(pane);
        pane->progress_->setObjectName(QStringLiteral("progress%1").arg(kProgressControlBase + UINT(index)));
        pane->progress_->setTextVisible(false);
    }
    QProgressBar* bar = pane->progress_;
    bar->setGeometry(pane->rect().adjusted(1, 1, -1, -1));
    bar->setRange(0, int(std::min<long>(total, 0xFFFF)));
    bar->setValue(0);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, ColorRefToQColor(progressBarColor_));
    bar->setPalette(palette);
    bar->show();
}

void QemStatusBar::SetPaneProgress(int index, long position, BOOL redraw)
{
    QemStatusPane* pane = Pane(index);
    if (!pane) return;
    pane->current_ = int(position);
    if (pane->progress_) {
        // The pane may have changed size since the bar was placed, and no layout moves the bar
        // along.
        pane->progress_->setGeometry(pane->rect().adjusted(1, 1, -1, -1));
        // QProgressBar ignores a value outside its range, so a position past the end is cut to the
        // maximum: 250 of 200 shows as 200.
        pane->progress_->setValue(int(std::min<long>(position, pane->progress_->maximum())));
        // The bar repaints now, while the interface thread is busy.
        if (redraw) pane->progress_->repaint();
    } else if (redraw) {
        pane->repaint();
    }
}

long QemStatusBar::GetPaneProgress(int index) const
{
    const QemStatusPane* pane = Pane(index);
    return pane ? pane->current_ : 0;
}

bool QemStatusBar::HasPaneProgress(int index) const
{
    const QemStatusPane* pane = Pane(index);
    // The test for the bar matters when progress was enabled with a total of 0: the plain bar
    // exists although total_ is not above 0.
    return pane && (pane->total_ > 0 || pane->progress_);
}

QProgressBar* QemStatusBar::GetProgressControl(int index) const
{
    const QemStatusPane* pane = Pane(index);
    return pane ? pane->progress_.data() : nullptr;
}

BOOL QemStatusBar::DrawImageProgress(QPainter& painter, const QRect& rect, long total, long current,
                                     COLORREF barColour, BOOL showText) const
{
    if (progressImage_.isNull()) return FALSE;
    if (total == 0) return TRUE;
    // The empty part shows the bar colour (white when none is given).
    const QColor empty = barColour == COLORREF(-1) ? QColor(Qt::white) : ColorRefToQColor(barColour);
    painter.fillRect(rect, empty);
    // The right end of the picture enters first, so it seems to slide in from the left. At 30 of
    // 120 in a 200 pixel rect with a 400 pixel picture, f is 0.25: the last 100 picture columns,
    // from 300 on, fill the first 50 pixels.
    const double f = double(current) / double(total);
    const int filled = int(std::trunc(rect.width() * f));
    const int part = int(std::trunc(progressImage_.width() * f));
    if (filled > 0 && part > 0) {
        const QRect source(progressImage_.width() - part, 0, part, progressImage_.height());
        painter.drawImage(QRect(rect.left(), rect.top(), filled, rect.height()), progressImage_, source);
    }
    // The percentage needs both the caller's wish and the Text setting. Integer division rounds it
    // down: 2 of 3 shows 66%.
    if (showText && showPercent_) {
        painter.setPen(ColorRefToQColor(textColor_));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                         QStringLiteral("%1%").arg(long(current * 100 / total)));
    }
    return TRUE;
}

void QemStatusBar::DrawWaitStrip(int index, int phase)
{
    QemStatusPane* pane = Pane(index);
    if (!pane) return;
    pane->strip_ = true;
    pane->stripPhase_ = phase;
    // Painted at once, because an update would wait for the event loop, which may not run while
    // work is in progress.
    pane->repaint();
}

void QemStatusBar::ClearWaitStrip(int index)
{
    QemStatusPane* pane = Pane(index);
    if (!pane) return;
    pane->strip_ = false;
    pane->update();
}

void QemStatusBar::PaintWaitStrip(QPainter& painter, const QRect& rect, int phase) const
{
    const int w = waitStrip_.width() / 2;
    // Before LoadSettings the strip is a null image of width 0, and nothing is drawn.
    if (w <= 0) return;
    const QRect target = rect.adjusted(1, 2, -1, -2);
    const QRect source(WaitStripFirstColumn(w, phase), 0, w, waitStrip_.height());
    painter.drawImage(target, waitStrip_, source);
}

// Draws the frame first, then one content: the wait strip goes before picture progress, and that
// before the text. A FALSE from DrawImageProgress, meaning no picture, falls through to the text.
void QemStatusBar::PaintPane(QemStatusPane& pane, QPainter& painter)
{
    const QRect area = pane.rect();
    QStyleOption option;
    option.initFrom(&pane);
    option.rect = area;
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &option, &painter, &pane);
    if (pane.strip_) {
        PaintWaitStrip(painter, area, pane.stripPhase_);
        return;
    }
    // A pane with a plain bar is left out here, as that child widget paints itself over the pane.
    if (pane.total_ > 0 && !pane.progress_) {
        if (DrawImageProgress(painter, area.adjusted(1, 1, -1, -1), pane.total_, pane.current_,
                              pane.barColour_, pane.showText_))
            return;
    }
    QColor colour =
        pane.colour_ == 0 ? pane.palette().color(QPalette::WindowText) : ColorRefToQColor(pane.colour_);
    // The disabled style overrides a colour set for the pane.
    if (pane.disabled_) colour = pane.palette().color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(colour);
    painter.drawText(area.adjusted(kTextMargin, 0, -kTextMargin, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pane.text_);
}

void QemStatusBar::OnPaneRightClick(const QemStatusPane& pane)
{
    // The first pane has id 0 and so sends no command.
    if (pane.Id() == 0) return;
    // owner_ is a QPointer and turns null when the owner is destroyed; clicks then go to the
    // parent.
    QObject* target = owner_ ? owner_.data() : parent();
    if (target) PostMessageTo(target, kWmCommand, pane.Id(), 0);
}

// --- QemRegistry ---

bool QemRegistry::IsKeyboardPath(QStringView path)
{
    // For "A\B\keyboard.xml\" the trailing backslash goes first, then the folders, then the
    // extension, and "keyboard" matches whatever its case. Only the last extension is cut, so
    // "Keyboard.a.b" leaves "Keyboard.a" and does not match.
    QStringView last = path;
    while (last.endsWith(u'\\')) last.chop(1);
    const qsizetype slash = last.lastIndexOf(u'\\');
    if (slash >= 0) last = last.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot >= 0) last = last.left(dot);
    return last.compare(u"Keyboard", Qt::CaseInsensitive) == 0;
}

int QemRegistry::CreateKey(QStringView path)
{
    // Read-only mode refuses creation before the path is looked at; Open has no such test, since
    // it adds no key of its own.
    if (IsReadOnly() || !IsKeyboardPath(path)) return FALSE;
    return ZuRegistry::CreateKey(path);
}

int QemRegistry::Open(QStringView path)
{
    if (!IsKeyboardPath(path)) return FALSE;
    return ZuRegistry::Open(path);
}
