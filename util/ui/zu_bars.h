#pragma once
// Bases of the application's panes: docking panes and dialog bars share
// program-wide size limits, may be kept from floating, and show close
// buttons and caption menus only when the pane options allow them.
// Auto-hide (sliding) panes have no counterpart here; the delay is kept
// for the settings only.

#include <QtCore/QSize>

#include "platform/ui/dock_pane.h"

// Program-wide pane settings, set by the application at start-up.
struct ZuBarSettings {
    static constexpr unsigned kAllowClose = 0x2;
    static constexpr unsigned kAllowCaptionMenu = 0x4;

    int minWidth = 32;
    int minHeight = 16;
    int maxWidth = 2048;
    int maxHeight = 2048;
    // When set, a docking pane's no-float flag does not keep it from floating.
    bool floatSwitch = true;
    int autoHideDelay = 400;
    unsigned paneOptions = 0;

    static ZuBarSettings& Get();
    // Changes the float switch and re-applies every pane's features.
    static void SetFloatSwitch(bool on);
    // Clamps a creation size to the limits.
    static QSize Clamp(QSize size, QSize minSize, QSize maxSize);
};

class ZuDockingBar : public DockPane {
    Q_OBJECT
public:
    explicit ZuDockingBar(QWidget* parent = nullptr);

    void SetNoFloat(bool noFloat);
    bool GetNoFloat() const { return noFloat_; }
    QSize GetMinSize() const { return minSize_; }
    QSize GetMaxSize() const { return maxSize_; }

    bool PreCreateWindow(QSize& size) override;
    bool CanBeClosed() const override;
    bool CanFloat() const override;
    bool OnShowControlBarMenu(QPoint globalPos) override;
    // A docked pane that may not float ignores it.
    void OnCaptionDoubleClick() override;

private:
    QSize minSize_;
    bool noFloat_ = false;
    QSize maxSize_;
};

class ZuDialogBar : public DockPane {
    Q_OBJECT
public:
    explicit ZuDialogBar(QWidget* parent = nullptr);

    // Docks the bar holding the form, then runs OnInitBar.
    bool CreateBar(const QString& title, QMainWindow* frame, QWidget* form, Qt::DockWidgetArea area,
                   QSize size);
    virtual bool OnInitBar() { return true; }

    void SetNoFloat(bool noFloat);
    bool GetNoFloat() const { return noFloat_; }

    bool PreCreateWindow(QSize& size) override;
    bool CanBeClosed() const override;
    bool CanFloat() const override;

private:
    bool noFloat_ = false;
};
