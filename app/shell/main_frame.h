#pragma once

#include <QMainWindow>

// The program's top-level window. Bars, panes and the view arrive with the
// shell; for now it is the empty frame.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
};
