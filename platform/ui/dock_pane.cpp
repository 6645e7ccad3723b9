/*
 * A dock widget that leaves its creation size, features and caption actions to virtual methods.
 * Create asks PreCreateWindow, applies the features and docks the pane; event sends caption clicks
 * to the handlers. Live panes are kept in one shared list, so that RefreshAllFeatures can reapply
 * the features of each after a change.
 */
#include "platform/ui/dock_pane.h"

#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <vector>

namespace {
std::vector<DockPane*>& LivePanes()
{
    static std::vector<DockPane*> panes;
    return panes;
}
}  // namespace

DockPane::DockPane(QWidget* parent) : QDockWidget(parent)
{
    LivePanes().push_back(this);
    setContextMenuPolicy(Qt::DefaultContextMenu);  // the caption menu comes to event()
}

// Without this, RefreshAllFeatures would call into a destroyed pane.
DockPane::~DockPane() { std::erase(LivePanes(), this); }

bool DockPane::Create(const QString& title, QMainWindow* frame, Qt::DockWidgetArea area, QSize size)
{
    if (!frame) return false;
    // The size goes by reference, so a subclass may change it; a refusal leaves the pane and the
    // frame as they were.
    if (!PreCreateWindow(size)) return false;
    creationSize_ = size;
    setWindowTitle(title);
    // QMainWindow's saveState and restoreState identify docks by object name, so titles should be
    // unique within a frame and stable.
    setObjectName(title);
    // Done here and not in the constructor, where virtual calls would not reach a subclass's
    // CanFloat and CanBeClosed.
    RefreshFeatures();
    frame->addDockWidget(area, this);
    const Qt::Orientation across =
        (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) ? Qt::Horizontal : Qt::Vertical;
    // Only the extent across the dock area is set: a 300 x 200 pane gets width 300 at the left,
    // but height 200 at the bottom.
    frame->resizeDocks({this}, {across == Qt::Horizontal ? size.width() : size.height()}, across);
    return true;
}

void DockPane::SetContent(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    const int width = content->minimumSize().expandedTo(content->minimumSizeHint()).width();
    // With the horizontal bar switched off, content that is too wide would be cut off, so the
    // minimum leaves room for the vertical bar too: 200 for the content and 16 for the bar give
    // 216.
    if (width > 0) scroll->setMinimumWidth(width + scroll->verticalScrollBar()->sizeHint().width());
    setWidget(scroll);
}

QWidget* DockPane::Content() const
{
    // Any scroll area set as the pane's widget is unwrapped, including one that did not come from
    // SetContent.
    auto* scroll = qobject_cast<QScrollArea*>(widget());
    return scroll ? scroll->widget() : widget();
}

void DockPane::RefreshFeatures()
{
    // The set is built anew each time; a value stored by SetCloseStyle reaches the pane only
    // through this method.
    DockWidgetFeatures f = DockWidgetMovable;
    if (CanFloat()) f |= DockWidgetFloatable;
    if (CanBeClosed()) f |= DockWidgetClosable;
    setFeatures(f);
}

void DockPane::RefreshAllFeatures()
{
    for (DockPane* pane : LivePanes()) pane->RefreshFeatures();
}

bool DockPane::IsInCaption(QPoint pos) const
{
    if (titleBarWidget()) return titleBarWidget()->geometry().contains(pos);
    // Without a title bar widget the caption is the strip above the content: with the content at y
    // 24, rows 0 to 23 count. A pane without a widget counts as caption over its full height.
    const int contentTop = widget() ? widget()->geometry().top() : height();
    return pos.y() >= 0 && pos.y() < contentTop;
}

bool DockPane::OnShowControlBarMenu(QPoint globalPos)
{
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to live on the heap and delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DockPane> self(this);
    if (CanFloat()) {
        menu->addAction(tr("Floating"), this,
                        [self] {
                            if (self) self->setFloating(true);
                        })
            ->setEnabled(!isFloating());
    }
    menu->addAction(tr("Docking"), this,
                    [self] {
                        if (self) self->setFloating(false);
                    })
        ->setEnabled(isFloating());
    menu->addAction(tr("Hide"), this, [self] {
        if (self) self->hide();
    });
    menu->popup(globalPos);
    return true;
}

void DockPane::OnCaptionDoubleClick() { setFloating(!isFloating()); }

bool DockPane::event(QEvent* event)
{
    switch (event->type()) {
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && IsInCaption(me->position().toPoint())) {
                OnCaptionDoubleClick();
                // Passing the event on would let QDockWidget handle the double click as well and
                // could toggle the pane back.
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            auto* ce = static_cast<QContextMenuEvent*>(event);
            if (IsInCaption(ce->pos())) {
                OnShowControlBarMenu(ce->globalPos());
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QDockWidget::event(event);
}
