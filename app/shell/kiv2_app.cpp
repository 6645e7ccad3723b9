#include "app/shell/kiv2_app.h"

#include <QtCore/QCoreApplication>

#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/screenshot_key.h"
#include "app/shell/speech.h"
#include "engine/base/qem_engine_startup.h"
#include "engine/db/qem_db.h"
#include "engine/layer/layer_services.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/raster_services.h"
#include "engine/style/style_services.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_res_modules.h"
#include "util/ui/zu_ui_services.h"

namespace {

CKiv2App* g_app = nullptr;

}  // namespace

CKiv2App* GetKiv2App() { return g_app; }

CKiv2App::CKiv2App()
    : docExtension_(QStringLiteral(".kiv")),
      speech_(std::make_unique<KivSpeech>(nullptr)),
      screenshotKey_(std::make_unique<ScreenshotKeyFilter>(nullptr))
{
    g_app = this;
}

CKiv2App::~CKiv2App()
{
    if (g_app == this) g_app = nullptr;
}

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
    // The engine: file-header identifier, distance model and the project
    // registry through which every object finds its project. The data
    // folders, drive mappings, settings store and the anti-aliased drawing
    // manager join here as their subsystems arrive.
    QemEngineServices engine;
    engine.appIdentifier = QStringLiteral("KIV2");
    engine.distanceEllipsoid = 1;
    engine.projectLookup = &QemMgrProjectLookup;
    InstallEngineBaseServices(engine);
    // Attribute databases made by class name, and found by link name among
    // every project's databases.
    QemDbServices db;
    db.findByName = &QemProjectFindDbByName;
    InstallEngineDbServices(db);
    // Vector layers: the class made by name, recording into their project's
    // undo stack. The layer server, background images and polygon label
    // points join as their subsystems arrive.
    QemLayerServices layer;
    layer.undo = QemProjectLayerUndo();
    InstallEngineLayerServices(layer);
    // The drawing parameters: the built-in palette comes from the program's
    // resources, the system project's palette from the project manager.
    QemStyleServices style;
    style.host = QemProjectStyleHost();
    style.resourceLoader = [](const QString& name, const QString& type) {
        return ZuResModules::Instance().LoadResourceFile(name, type);
    };
    InstallEngineStyleServices(style);
    // Projects made by class name ("QemMgr").
    InstallEngineProjectServices();
    // Engine classes made by name: "QemImage".
    InstallEngineRasterServices();
}

void CKiv2App::RemoveServices()
{
    InstallEngineStyleServices({});
    RemoveUtilUiServices();
}

bool CKiv2App::InitInstance()
{
    InstallServices();
    mainFrame_ = std::make_unique<CMainFrame>();
    mainFrame_->show();
    // The screenshot key watches every key press of the program.
    if (QCoreApplication* core = QCoreApplication::instance()) core->installEventFilter(screenshotKey_.get());
    if (!speech_->HasVoice()) SetSpeechVoice(CreateDesktopVoice());
    return true;
}

int CKiv2App::ExitInstance()
{
    if (QCoreApplication* core = QCoreApplication::instance()) core->removeEventFilter(screenshotKey_.get());
    speech_ = std::make_unique<KivSpeech>(nullptr);
    mainFrame_.reset();
    RemoveServices();
    return 0;
}

int CKiv2App::Speak(const QString& text, int flags) { return speech_->Speak(text, flags); }

void CKiv2App::SetSpeechVoice(std::unique_ptr<SpeechVoice> voice)
{
    speech_ = std::make_unique<KivSpeech>(std::move(voice));
}

bool CKiv2App::HasSpeech() const { return speech_->HasVoice(); }

void CKiv2App::SetScreenshotSaver(std::function<bool()> saver) { screenshotKey_->SetSaver(std::move(saver)); }
