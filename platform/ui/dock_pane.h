#pragma once
// The kit's docking pane on QDockWidget: creation at a size the subclass
// may adjust, close and float features answered by virtual questions, and
// the caption's double click and context menu routed to virtual handlers.

#include <QtCore/QSize>
#include <QtWidgets/QDockWidget>

class QMainWindow;

class DockPane : public QDockWidget {
    Q_OBJECT
public:
    explicit DockPane(QWidget* parent = nullptr);
    ~DockPane() override;

    // Docks the pane in the frame at the size PreCreateWindow leaves.
    bool Create(const QString& title, QMainWindow* frame, Qt::DockWidgetArea area, QSize size);
    QSize CreationSize() const { return creationSize_; }
    // Holds the content in a scroll area as wide as the content, so that
    // panes stacked on one side never make the frame taller than the
    // screen: a pane shorter than its content scrolls instead.
    void SetContent(QWidget* content);
    // The content given to SetContent (or the pane's widget).
    QWidget* Content() const;
    void SetCloseStyle(bool closable) { closeStyle_ = closable; }

    // The framework's answers; subclasses narrow them.
    virtual bool PreCreateWindow(QSize& /*size*/) { return true; }
    virtual bool CanBeClosed() const { return closeStyle_; }
    virtual bool CanFloat() const { return true; }
    // True: handled. The base shows the caption menu (float, dock, hide).
    virtual bool OnShowControlBarMenu(QPoint globalPos);
    // The base toggles between docked and floating.
    virtual void OnCaptionDoubleClick();

    // Applies CanBeClosed and CanFloat to the pane's features.
    void RefreshFeatures();
    // After a program-wide switch changed.
    static void RefreshAllFeatures();
    bool IsInCaption(QPoint pos) const;

protected:
    bool event(QEvent* event) override;

private:
    QSize creationSize_;
    bool closeStyle_ = true;
};
