#include "app/shell/main_frame.h"

#include "app/shell/kiv2_app.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(CKiv2App::AppName());
    resize(1024, 768);
}
