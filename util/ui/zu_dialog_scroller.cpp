/*
 * Scrolls a fixed-size body inside a smaller area, keeping its own page, content and position
 * values for each axis. Scroll codes pass through Scroll, which clamps the move and sets the bar;
 * size changes pass through Refresh, which works out pages and ranges anew. Both do nothing while
 * no body is attached.
 */
#include "util/ui/zu_dialog_scroller.h"

#include <QtWidgets/QScrollBar>

ZuDialogScroller::ZuDialogScroller(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The body keeps the size SetContentSize gives it; a resizable widget would be fitted to the
    // viewport instead.
    setWidgetResizable(false);
}

void ZuDialogScroller::Attach(QWidget* body)
{
    // setWidget makes the area the body's owner and deletes a different earlier body. Refresh is
    // not called here, so the page sizes wait for the next SetContentSize or resize.
    if (body && widget() != body) setWidget(body);
    attached_ = body != nullptr;
}

void ZuDialogScroller::Detach() { attached_ = false; }

void ZuDialogScroller::SetContentSize(int width, int height)
{
    contentW_ = width;
    contentH_ = height;
    if (widget()) widget()->resize(width, height);
    if (attached_) Refresh();
}

void ZuDialogScroller::OnHScroll(int code, int position, QScrollBar* control)
{
    Scroll(false, code, position, control);
}

void ZuDialogScroller::OnVScroll(int code, int position, QScrollBar* control)
{
    Scroll(true, code, position, control);
}

void ZuDialogScroller::Scroll(bool vertical, int code, int /*position*/, QScrollBar* control)
{
    // Only the area's own bars are handled, never a bar control of the form.
    if (!attached_ || control) return;
    int& pos = vertical ? vPos_ : hPos_;
    const int page = vertical ? pageH_ : pageW_;
    const int content = vertical ? contentH_ : contentW_;
    int delta = 0;
    switch (code) {
        case kLineUp:
            delta = -kLine;
            break;
        case kLineDown:
            delta = kLine;
            break;
        case kPageUp:
            delta = -page;
            break;
        case kPageDown:
            delta = page;
            break;
        case kThumbPosition:
        case kThumbTrack:
            // The position argument is ignored; the bar is asked instead, and the difference lets
            // a drag share the clamping below.
            delta = GetTrackPosition(vertical ? kVertical : kHorizontal, nullptr) - pos;
            break;
        default:
            return;
    }
    const int next = pos + delta;
    // The move is cut to what is left. With content 1000, page 400 and position 580, a line down
    // asks for 640, past the limit of 600, so delta becomes 20.
    if (next < 0) delta = -pos;
    if (next > content - page) delta = (content - page) - pos;
    if (delta == 0) return;
    pos += delta;
    (vertical ? verticalScrollBar() : horizontalScrollBar())->setValue(pos);
}

void ZuDialogScroller::OnSize(int /*type*/, int /*width*/, int /*height*/) { Refresh(); }

void ZuDialogScroller::resizeEvent(QResizeEvent* event)
{
    // The base class sets the bars from its own layout, so it runs first and Refresh has the last
    // word.
    QScrollArea::resizeEvent(event);
    OnSize(0, width(), height());
}

void ZuDialogScroller::Refresh()
{
    if (!attached_) return;
    RECT full;
    GetFullClientRect(full);
    const auto update = [](int s, int c, int& p, int& q, QScrollBar* bar) {
        if (s < c) {
            // Position scales with the page: growing from 400 to 500 moves 200 to 250. A page of 0
            // means the content fitted before, so there is nothing to scale.
            if (p > 0 && q > 0) q = int(double(q) * s / p);
            p = s;
            q = std::min(q, c - s - 1);
            bar->setRange(0, c - s);
            bar->setPageStep(s);
        } else {
            p = 0;
            q = 0;
            bar->setRange(0, 0);
        }
        bar->setSingleStep(kLine);
        bar->setValue(q);
    };
    update(full.right - full.left, contentW_, pageW_, hPos_, horizontalScrollBar());
    update(full.bottom - full.top, contentH_, pageH_, vPos_, verticalScrollBar());
}

void ZuDialogScroller::GetFullClientRect(RECT& rect) const
{
    // The area as it would be without its bars.
    rect = RECT{0, 0, width(), height()};
}

int ZuDialogScroller::GetTrackPosition(int bar, QScrollBar* control) const
{
    if (control) return control->sliderPosition();
    return (bar == kVertical ? verticalScrollBar() : horizontalScrollBar())->sliderPosition();
}
