#include "app/shell/kiv2_app.h"

#include "app/shell/main_frame.h"
#include "engine/base/qem_engine_startup.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_services.h"
#include "util/ui/zu_ui_services.h"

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

void CKiv2App::InstallServices()
{
    // The user interface's side of long work (wait cursor, Escape) and the
    // desktop facts (screen DPI, interface font, clipboard).
    InstallUtilUiServices();
    // The engine: file-header identifier, distance model. The project
    // registry, data folders, drive mappings, settings store and the
    // anti-aliased drawing manager join here as their subsystems arrive.
    QemEngineServices engine;
    engine.appIdentifier = QStringLiteral("KIV2");
    engine.distanceEllipsoid = 1;
    InstallEngineBaseServices(engine);
    // Attribute databases made by class name; the project's lookup of
    // databases by link name joins with the project manager.
    InstallEngineDbServices({});
    // Vector layers: the class made by name. The project's undo stack, the
    // layer server, background images and polygon label points join as
    // their subsystems arrive.
    InstallEngineLayerServices({});
}

void CKiv2App::RemoveServices() { RemoveUtilUiServices(); }

bool CKiv2App::InitInstance()
{
    InstallServices();
    m_mainFrame = std::make_unique<CMainFrame>();
    m_mainFrame->show();
    return true;
}

int CKiv2App::ExitInstance()
{
    m_mainFrame.reset();
    RemoveServices();
    return 0;
}
