/*
 * Gives the three bars their object names and keeps the last status text, pane and navigation mode
 * passed to the monitor bar.
 */
#include "app/shell/shell_bars.h"

CToolDialogBar1::CToolDialogBar1(QWidget* parent) : ZuDockingBar(parent)
{
    setObjectName(QStringLiteral("gpsMonitorBar"));
}

void CToolDialogBar1::ShowStatusText(int pane, const QString& text, COLORREF /*colour*/, int /*flag*/)
{
    lastPane_ = pane;
    lastText_ = text;
}

// LastNaviMode gives -1 until the first call.
void CToolDialogBar1::OnNaviModeChanged(int mode) { lastMode_ = mode; }

CToolDialogBar2::CToolDialogBar2(QWidget* parent) : ZuDialogBar(parent)
{
    setObjectName(QStringLiteral("positionBar"));
}

CToolDialogBar3::CToolDialogBar3(QWidget* parent) : ZuDialogBar(parent)
{
    setObjectName(QStringLiteral("messageBar"));
}
