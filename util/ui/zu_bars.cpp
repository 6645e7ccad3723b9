/*
 * Applies the program-wide pane settings to the two pane bases. Both clamp their creation size and
 * let the base class decide on closing and floating only after the settings and their own no-float
 * flag agree. Changing a flag refreshes the pane's features, since the answers of CanFloat may
 * have changed.
 */
#include "util/ui/zu_bars.h"

#include <QtWidgets/QMainWindow>

#include <algorithm>

ZuBarSettings& ZuBarSettings::Get()
{
    static ZuBarSettings settings;
    return settings;
}

void ZuBarSettings::SetFloatSwitch(bool on)
{
    // Stored before the refresh, so that panes asked again see the new value.
    Get().floatSwitch = on;
    DockPane::RefreshAllFeatures();
}

QSize ZuBarSettings::Clamp(QSize size, QSize minSize, QSize maxSize)
{
    // Minimum first, so a minimum above the maximum still caps at the maximum.
    return QSize(std::min(std::max(size.width(), minSize.width()), maxSize.width()),
                 std::min(std::max(size.height(), minSize.height()), maxSize.height()));
}

// The limits are copied here, so a later change of the settings does not reach an existing docking
// bar. ZuDialogBar reads them in PreCreateWindow instead.
ZuDockingBar::ZuDockingBar(QWidget* parent)
    : DockPane(parent),
      minSize_(ZuBarSettings::Get().minWidth, ZuBarSettings::Get().minHeight),
      maxSize_(ZuBarSettings::Get().maxWidth, ZuBarSettings::Get().maxHeight)
{
}

void ZuDockingBar::SetNoFloat(bool noFloat)
{
    noFloat_ = noFloat;
    RefreshFeatures();
}

bool ZuDockingBar::PreCreateWindow(QSize& size)
{
    size = ZuBarSettings::Clamp(size, minSize_, maxSize_);
    return true;
}

bool ZuDockingBar::CanBeClosed() const
{
    return (ZuBarSettings::Get().paneOptions & ZuBarSettings::kAllowClose) && DockPane::CanBeClosed();
}

bool ZuDockingBar::CanFloat() const
{
    // With floatSwitch on, which is the default, noFloat_ has no effect.
    return (ZuBarSettings::Get().floatSwitch || !noFloat_) && DockPane::CanFloat();
}

bool ZuDockingBar::OnShowControlBarMenu(QPoint globalPos)
{
    if (ZuBarSettings::Get().paneOptions & ZuBarSettings::kAllowCaptionMenu)
        return DockPane::OnShowControlBarMenu(globalPos);
    return true;  // handled: no menu
}

void ZuDockingBar::OnCaptionDoubleClick()
{
    if (!isFloating() && noFloat_) return;
    DockPane::OnCaptionDoubleClick();
}

ZuDialogBar::ZuDialogBar(QWidget* parent) : DockPane(parent) {}

bool ZuDialogBar::CreateBar(const QString& title, QMainWindow* frame, QWidget* form, Qt::DockWidgetArea area,
                            QSize size)
{
    if (!form) return false;
    // The form is in place before Create, and OnInitBar runs only after Create has succeeded.
    SetContent(form);
    if (!Create(title, frame, area, size)) return false;
    OnInitBar();
    return true;
}

void ZuDialogBar::SetNoFloat(bool noFloat)
{
    noFloat_ = noFloat;
    RefreshFeatures();
}

bool ZuDialogBar::PreCreateWindow(QSize& size)
{
    const ZuBarSettings& s = ZuBarSettings::Get();
    size = ZuBarSettings::Clamp(size, QSize(s.minWidth, s.minHeight), QSize(s.maxWidth, s.maxHeight));
    return true;
}

bool ZuDialogBar::CanBeClosed() const
{
    return (ZuBarSettings::Get().paneOptions & ZuBarSettings::kAllowClose) && DockPane::CanBeClosed();
}

// Unlike in ZuDockingBar, floatSwitch cannot override the flag here.
bool ZuDialogBar::CanFloat() const { return !noFloat_ && DockPane::CanFloat(); }
