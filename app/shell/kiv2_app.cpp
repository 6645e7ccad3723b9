#include "app/shell/kiv2_app.h"

#include "app/shell/main_frame.h"

CKiv2App::CKiv2App() : m_docExtension(QStringLiteral(".kiv")) {}

CKiv2App::~CKiv2App() = default;

QString CKiv2App::AppName() { return QStringLiteral("kiv2"); }

bool CKiv2App::DisplayAvailable(const QString& qpaPlatform, const QString& display,
                                const QString& waylandDisplay)
{
    // An explicit platform plugin (offscreen, minimal, vnc...) decides for
    // itself; only the default xcb/wayland path needs a server to talk to.
    if (!qpaPlatform.isEmpty()) return true;
    return !display.isEmpty() || !waylandDisplay.isEmpty();
}

bool CKiv2App::InitInstance()
{
    m_mainFrame = std::make_unique<CMainFrame>();
    m_mainFrame->show();
    return true;
}

int CKiv2App::ExitInstance()
{
    m_mainFrame.reset();
    return 0;
}
