#pragma once

#include <QMainWindow>

class CKiv2Doc;
class CKiv2View;

// The program's top-level window. Bars, panes and the view arrive with the
// shell; for now it is the empty frame.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    // The document and view the frame shows; null until they are attached.
    CKiv2Doc* GetActiveDocument() const { return activeDoc_; }
    CKiv2View* GetActiveView() const { return activeView_; }
    void SetActiveDocument(CKiv2Doc* doc) { activeDoc_ = doc; }
    void SetActiveView(CKiv2View* view) { activeView_ = view; }

private:
    CKiv2Doc* activeDoc_ = nullptr;
    CKiv2View* activeView_ = nullptr;
};
