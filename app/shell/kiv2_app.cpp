#include "app/shell/kiv2_app.h"

#include "app/shell/gps_track.h"
#include "app/shell/help_key.h"
#include "app/shell/chart_hazard_search.h"
#include "app/shell/document_type.h"
#include "app/shell/shell_bars.h"

#include <atomic>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>
#include <cstring>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <cmath>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv2_view_attr_tip.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/layer_server_confirm.h"
#include "app/shell/main_frame.h"
#include "app/shell/wa_line_slots.h"
#include "common/sym/line_symbol.h"
#include "app/shell/plane_zone.h"
#include "app/shell/program_files.h"
#include "app/shell/qem_shell_project.h"
#include "app/shell/print_quick_dlg.h"
#include "app/shell/screenshot_key.h"
#include "app/shell/shell_project.h"
#include "app/shell/single_instance.h"
#include "app/shell/speech.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "engine/base/coord_info.h"
#include "engine/web/background_fetch.h"
#include "engine/base/qem_format_keys.h"
#include "engine/geo/plane_rect.h"
#include "platform/core/safe_save.h"
#include "engine/geo/tky2jgd.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/engine_startup.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/paint/cj_tiles.h"
#include "engine/paint/line_symbol_legend_samples.h"
#include "engine/print/qem_print_info.h"
#include "engine/raster/raster_services.h"
#include "engine/relief/relief_services.h"
#include "engine/web/web_services.h"
#include "platform/core/registry_store.h"
#include "platform/core/win_path.h"
#include "platform/ui/command_map.h"
#include "util/core/zu_file.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_sys_api.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/ui/zu_modal.h"
#include "util/ui/zu_print.h"
#include "util/ui/zu_recent_file_list.h"
#include "util/ui/zu_res_modules.h"
#include "util/ui/zu_track.h"
#include "util/ui/zu_ui_services.h"

#ifndef KIV_VERSION_MAJOR
#define KIV_VERSION_MAJOR 2
#define KIV_VERSION_MINOR 0
#define KIV_VERSION_PATCH 0
#endif

namespace {

CKiv2App* g_app = nullptr;

// A layer's background image: the raster image class behind the small
// interface the layer library (below it) declares.
class LayerRasterImage : public QemLayerImage {
public:
    static std::unique_ptr<QemLayerImage> Make() { return std::make_unique<LayerRasterImage>(); }
    QemBase* GetImageBase() override { return &image_; }
    bool HasDib() const override { return image_.GetDib() != nullptr; }
    int LoadImage(const QString& path, int* code, ZuProgress* progress) override
    {
        return image_.Load(path, code, progress);
    }
    int SaveImage(const QString& path, int* code, ZuProgress* progress) override
    {
        return image_.Save(path, nullptr, 0, code, progress);
    }
    void SetFrameRecord(const CoordInfoRecord& record) override { image_.SetRecord(record); }

private:
    QemImage image_;
};

}  // namespace

CKiv2App* GetKiv2App() { return g_app; }

CKiv2App::CKiv2App()
    : docExtension_(QStringLiteral(".kiv")),
      speech_(std::make_unique<KivSpeech>(nullptr)),
      screenshotKey_(std::make_unique<ScreenshotKeyFilter>(nullptr))
{
    g_app = this;
    // Every painter binds the one line-symbol object to its passes.
    lineSymbol_ = std::make_unique<CLineSymbol>();
    CLineSymbol::SetGlobal(lineSymbol_.get());
    // The legends draw their line-symbol samples with it too.
    static LineSymbolLegendSamples legendSamples;
    SetLegendSymbolSamples(&legendSamples);
    BuildCommandMap();
}

CKiv2App::~CKiv2App()
{
    recentFiles_.reset();
    lineSymbol_.reset();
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
    // The engine's services, with what only the program gives: the
    // built-in palette from its resources, the layers' background images
    // and the raster images' class made by name.
    QemEngineStartup engine;
    engine.appIdentifier = QStringLiteral("KIV2");
    engine.distanceEllipsoid = 1;
    engine.resourceLoader = [](const QString& name, const QString& type) {
        return ZuResModules::Instance().LoadResourceFile(name, type);
    };
    engine.imageMaker = &LayerRasterImage::Make;
    engine.olderReader = &QemLayer::ReadOlderForms;
    // Layer servers the settings do not list are contacted only when the
    // user says so.
    if (!layerServer_) layerServer_ = std::make_unique<ShellLayerServer>();
    engine.layerServer = layerServer_.get();
    // So are the internet addresses that files name.
    static ShellAddressConfirm addresses;
    ZuFile::SetAddressConsent([](const QString& address) { return addresses.Confirm(address); });
    engine.moreInstallers.push_back(&InstallEngineRasterServices);
    engine.moreInstallers.push_back(&InstallEngineWebServices);
    engine.moreInstallers.push_back(&InstallEngineReliefServices);
    // The tile painters' blank tile, from the resource modules (an extra
    // module may hold one; the program's own resources do not).
    SetTileResourceLookup([](const QString& name, const QString& type) {
        return ZuResModules::Instance().FindResource(name, type).value_or(QByteArray());
    });
    // Every paint that binds a project draws its wide-area slots.
    QemPaint::SetWvecSlotsMaker(&MakeWaLineSlots);
    // Print layouts and screen overlays of the projects, and the print frame
    // that the image and auxiliary print settings nest.
    engine.frameInfoMaker = &MakePrintFrameInfoBlock;
    engine.moreInstallers.push_back(&InstallEnginePrintServices);
    engine.moreInstallers.push_back(&InstallEngineOverlayServices);
    InstallEngineServices(engine);
    // A map image or tile that a paint could not wait for has come (on the
    // fetching thread): the view is drawn again once, through the event loop.
    BackgroundFetch::SetArrivalHook([] {
        static std::atomic<bool> queued{false};
        if (queued.exchange(true)) return;
        QMetaObject::invokeMethod(
            qApp,
            [] {
                queued = false;
                CKiv2App* app = GetKiv2App();
                CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
                if (CKiv2View* view = frame ? frame->GetActiveView() : nullptr) view->Redraw(0);
            },
            Qt::QueuedConnection);
    });
    // The plane rectangular zone of a position: the zone areas of the
    // program's resources, read on first use.
    SetPlaneZoneLayerReader(&ReadQemZoneLayer);
    SetPlaneRectZoneFinder([](double lon, double lat) { return int32_t(FindPlaneZone(lon, lat)); });
    // The application painter's Esc test: the frame's Escape recorder, which
    // sees the keys delivered before and during the paint's own pumping.
    Kiv2QemPaint::SetEscapeTest([] {
        CKiv2App* app = GetKiv2App();
        CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
        return frame && frame->TakeStopKey();
    });
    // The mouse tools and the compass of the views.
    if (parts_.registerTools) parts_.registerTools();
    CKiv2View::SetCompassFactory(parts_.makeCompass);
    CKiv2View::SetToolFinder(parts_.findTool);
    // The attribute tips over the chart.
    InstallAttrTipSource();
    CKiv2Doc::SetNavigationFactory(parts_.makeNavigation);
    CKiv2Doc::SetSavedViewReader(parts_.readSavedView);
    CKiv2Doc::SetToolWindows(parts_.toolWindows);
    // The GPS track lives in the chart project's quick shapes.
    CKiv2Doc::SetTrackShapes(&ProjectTrackShapes);
    CToolDialogBar1::SetSourcesFactory(parts_.makeGpsSources);
    // The aground and obstacle checks search the chart layers themselves.
    static ChartHazardSearch hazards;
    CToolDialogBar1::SetHazardSearch(&hazards);
    InstallQtTranslations();
}

namespace {

// Qt's own Japanese texts while the program runs.
std::unique_ptr<QTranslator>& QtTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Qt's print dialog texts that its Japanese file leaves in English; asked
// only after that file (installed before it), so Qt's own words win.
class QtGapTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (!context || !source || std::strncmp(context, "QPrint", 6) != 0) return QString();
        static const struct {
            const char* source;
            const char16_t* text;
        } kTexts[] = {
            {"Pages", u"ページ指定"},
            {"Double Sided Printing", u"両面印刷"},
            {"Off", u"しない"},
            {"Long side binding", u"長辺とじ"},
            {"Short side binding", u"短辺とじ"},
            {"Advanced", u"詳細設定"},
            {"Page Set:", u"ページセット:"},
            {"All Pages", u"すべてのページ"},
            {"Odd Pages", u"奇数ページ"},
            {"Even Pages", u"偶数ページ"},
            {"Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by "
             "a "
             "hyphen. E.g: 3,5-7,9",
             u"ページまたは範囲をカンマで区切って指定します。範囲は二つの番号をハイフンでつなぎます。例: "
             u"3,5-7,9"},
        };
        for (const auto& t : kTexts)
            if (std::strcmp(source, t.source) == 0) return QString::fromUtf16(t.text);
        return QString();
    }
};

std::unique_ptr<QTranslator>& QtGaps()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void RemoveQtTranslations()
{
    if (QtTranslator()) QCoreApplication::removeTranslator(QtTranslator().get());
    if (QtGaps()) QCoreApplication::removeTranslator(QtGaps().get());
    QtTranslator().reset();
    QtGaps().reset();
}

}  // namespace

bool CKiv2App::InstallQtTranslations(const QString& folder)
{
    if (!QCoreApplication::instance()) return false;
    RemoveQtTranslations();
    const QString path = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // Japanese whatever the desktop's locale: the program's own texts are.
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), path))
        return false;
    // The last installed is asked first: the gaps go in before Qt's file.
    auto gaps = std::make_unique<QtGapTranslator>();
    if (!QCoreApplication::installTranslator(gaps.get())) return false;
    QtGaps() = std::move(gaps);
    if (!QCoreApplication::installTranslator(translator.get())) {
        RemoveQtTranslations();
        return false;
    }
    QtTranslator() = std::move(translator);
    return true;
}

void CKiv2App::RemoveServices()
{
    RemoveQtTranslations();
    CKiv2View::SetToolFinder(nullptr);
    RemoveAttrTipSource();
    CKiv2View::SetCompassFactory(nullptr);
    CKiv2Doc::SetSavedViewReader(nullptr);
    CKiv2Doc::SetTrackShapes(nullptr);
    CKiv2Doc::SetNavigationFactory(nullptr);
    CKiv2Doc::SetToolWindows({});
    CToolDialogBar1::SetSourcesFactory(nullptr);
    CToolDialogBar1::SetHazardSearch(nullptr);
    Kiv2QemPaint::SetEscapeTest(nullptr);
    SetTileResourceLookup(nullptr);
    RemoveEngineServices();
    RemoveUtilUiServices();
}

QString CKiv2App::ProgramVersionText()
{
    return TextFormat(u"Version %d.%d%d", KIV_VERSION_MAJOR, KIV_VERSION_MINOR, KIV_VERSION_PATCH);
}

bool CKiv2App::ChooseSettingsStore()
{
    registryFallback_ = false;
    const QString current = ZuProfile::GetFileName();
    if (current == u"@Reg" || current == u"@None") return false;
    const QString name = QFileInfo(GetProgramPath()).completeBaseName() + QStringLiteral(".ini");
    QString file = ProgramFiles::FindFile(name);
    if (file.isEmpty()) file = ProgramFiles::WritePath(name);
    ZuProfile::SetFileName(file);
    const int c = ZuProfile::GetInt(QStringLiteral("App"), QStringLiteral("InitInstance"), 0);
    ZuProfile::WriteInt(QStringLiteral("App"), QStringLiteral("InitInstance"), c + 1);
    if (!QFileInfo::exists(file) ||
        ZuProfile::GetInt(QStringLiteral("App"), QStringLiteral("InitInstance"), 0) != c + 1) {
        ZuProfile::SetFileName(QStringLiteral("@Reg"));
        registryFallback_ = true;
        return false;
    }
    return true;
}

namespace {

int ShiftDatum(const _FPOINT& in, _FPOINT& out, bool tokyoToJgd)
{
    Convert2000& grid = Convert2000::Instance();
    if (tokyoToJgd)
        grid.TokyoToJgd2000(in, out);
    else
        grid.Jgd2000ToTokyo(in, out);
    return std::isfinite(out.x) && std::isfinite(out.y) ? 1 : 0;
}

}  // namespace

void CKiv2App::ApplyStoredKeysAndDrives()
{
    const QString install = GetInstallationSettingsFile();
    if (!install.isEmpty()) {
        const QString keys = QStringLiteral("Keys");
        const QString scramble = ZuProfile::GetString(keys, QStringLiteral("Scramble"), QString(), install);
        if (!scramble.isEmpty()) ZuProfile::SetScrambleKey(scramble);
        const struct {
            const char* name;
            QemFormatKey which;
        } formats[] = {{"Current", QemFormatKey::Current},
                       {"Generation6", QemFormatKey::Generation6},
                       {"LegacyId", QemFormatKey::LegacyId},
                       {"SecureKeyPair", QemFormatKey::SecureKeyPair},
                       {"SignContainer", QemFormatKey::SignContainer},
                       {"AccessDigest", QemFormatKey::AccessDigest}};
        for (const auto& f : formats) {
            const QString key = ZuProfile::GetString(keys, QString::fromLatin1(f.name), QString(), install);
            if (!key.isEmpty()) QemSetFormatKey(f.which, key.toLatin1());
        }
    }
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString root =
            ZuProfile::GetString(QStringLiteral("DriveRoots"), QString(QChar(letter)), QString());
        if (!root.isEmpty()) NativePath::SetDriveRoot(QChar(letter), root);
    }
}

bool CKiv2App::InstallDatumShifter(const QString& path)
{
    if (!Convert2000::Instance().LoadParameters(path)) return false;
    SetDatumShifter(&ShiftDatum);
    return true;
}

int CKiv2App::WriteDefaultLayouts()
{
    int written = 0;
    const struct {
        const char* extension;
        const char* resource;
    } layouts[] = {{".wks", "StdWks"}, {".wks0", "StdWks0"}, {".wks1", "StdWks1"}};
    CMainFrame::KeepBuiltInLayouts();
    for (const auto& l : layouts) {
        const QString extension = QString::fromLatin1(l.extension);
        if (!CMainFrame::LayoutReadPath(extension).isEmpty()) continue;
        auto data = ZuResModules::Instance().LoadResourceFile(QString::fromLatin1(l.resource),
                                                              QStringLiteral("WorkSpace"));
        if (!data) continue;
        // Through the one atomic save: a cut-off layout would stand for the
        // built-in one at every later start.
        const QByteArray bytes(reinterpret_cast<const char*>(data->GetBuffer()),
                               qsizetype(data->GetLength()));
        if (FileSystem::SaveBytes(CMainFrame::LayoutWritePath(extension), bytes)) ++written;
    }
    return written;
}

void CKiv2App::SetProjectFactory(std::unique_ptr<ShellProjectFactory> factory)
{
    projectFactory_ = std::move(factory);
}

void CKiv2App::LoadSystemProject()
{
    if (projectFactory_) projectFactory_->SetSystemProject(nullptr);
    systemProject_.reset();
    if (!projectFactory_) return;
    const QString name = QFileInfo(GetProgramPath()).completeBaseName() + docExtension_;
    QString path = ProgramFiles::FindFile(name);
    std::unique_ptr<ShellProject> project;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) project = projectFactory_->Read(file.readAll());
    } else {
        path = ProgramFiles::WritePath(name);
    }
    if (!project) {
        if (auto data = ZuResModules::Instance().LoadResourceFile(QStringLiteral("KIV_QEM"),
                                                                  QStringLiteral("QemMgr-CPZ"))) {
            project = projectFactory_->Read(
                QByteArray(reinterpret_cast<const char*>(data->GetBuffer()), qsizetype(data->GetLength())));
        }
    }
    if (!project) {
        project = projectFactory_->CreateEmpty();
        if (!project) return;
        project->SetStatusBarContent(1, 2);
        project->SetStatusBarContent(2, 4);
        project->SetStatusBarContent(3, 0);
        project->SetTitle(QStringLiteral("システムプロジェクト"));
    }
    // Written back beside the program when it changes, whether or not the
    // file exists yet.
    project->SetPathName(path);
    systemProject_ = std::move(project);
    projectFactory_->SetSystemProject(systemProject_.get());
}

int CKiv2App::LoadSystemData(const QStringList& args)
{
    return dataLoader_ ? dataLoader_(args) : LoadInstalledData();
}

int CKiv2App::LoadInstalledData()
{
    SystemDataHost host;
    host.message = [](const QString& text, unsigned type) { KivMessageBox(text, type); };
    host.openDocument = [this]() -> CKiv2Doc* {
        ShellDocument* doc = OpenDocumentFile(CKiv2Doc::AttachName());
        return doc ? doc->Document() : nullptr;
    };
    host.quit = [] {
        if (QCoreApplication* core = QCoreApplication::instance())
            QMetaObject::invokeMethod(core, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    host.setIndexProject = [this](std::unique_ptr<QemMgr> project) {
        SetIndexProject(project ? std::make_unique<QemShellProject>(std::move(project)) : nullptr);
    };
    host.setVersionText = [this](const QString& text) { SetVersionText(text); };
    // The chart areas: the layers of the wide-area slot "索引", held until
    // the next call; without that slot the index layer of the title stands
    // for it, as the one area it describes.
    host.areaLayers = [pins = std::make_shared<std::vector<std::shared_ptr<QemLayer>>>()](QemMgr& project) {
        *pins = WaLineSlotLayers(project, QStringLiteral("索引"));
        std::vector<QemBase*> layers;
        for (const auto& layer : *pins) layers.push_back(layer.get());
        if (layers.empty())
            if (QemLayer* index = project.FindLayer(QStringLiteral("索引"))) layers.push_back(index);
        return layers;
    };
    host.postCommand = [this](unsigned id) {
        if (CMainFrame* frame = mainFrame_.get())
            QMetaObject::invokeMethod(
                frame, [frame, id] { frame->SendCommand(id); }, Qt::QueuedConnection);
    };
    host.setStatusText = [this](int pane, const QString& text) {
        if (mainFrame_) mainFrame_->SetStatusText(pane, text);
    };
    return LoadSystemDataSet(host, areas_);
}

bool CKiv2App::ProcessShellCommand()
{
    // A document path on the command line is not opened: the program
    // always starts with its own data.
    if (!mainFrame_) {
        mainFrame_ = std::make_unique<CMainFrame>();
        mainFrame_->Route().AddTarget(appCommands_.get());
        mainFrame_->PreCreateWindow();
        if (!mainFrame_->LoadFrame()) {
            mainFrame_.reset();
            return false;
        }
    }
    if (!doc_) {
        // The single document, empty until the data load attaches its project.
        doc_ = std::make_unique<CKiv2Doc>();
        doc_->OnNewDocument();
        if (CKiv2View* view = mainFrame_->GetActiveView()) {
            view->SetDocument(doc_.get());
            doc_->SetView(view);
        }
        mainFrame_->SetActiveDocument(doc_.get());
        SetActiveDocument(doc_.get());
        // Printing goes to the application's printer, chosen in its set-up.
        QuickPrint::SetPrinterFactory([this] { return CreatePrinterDC(); });
        QuickPrint::SetPrinterSelector([this](QWidget* parent) {
            ZuPrintDialog dialog(parent);
            dialog.setup = appPrinter_.IsValid() ? appPrinter_ : defaultPrinter_;
            if (dialog.DoModal() == kIdOk) SelectPrinter(&dialog.setup, &dialog.setup);
        });
        doc_->SetQuickPrint(&QuickPrint::Run);
        // The document's commands come before the frame's and the application's.
        mainFrame_->Route().SetTargets({&doc_->Commands(), &mainFrame_->FrameCommands(), appCommands_.get()});
        if (template_ && !template_->HasOpener()) {
            template_->SetOpener([this](const QString& path) -> ShellDocument* {
                return doc_ && doc_->OnOpenDocument(path) ? doc_.get() : nullptr;
            });
        }
    }
    return mainFrame_ != nullptr;
}

bool CKiv2App::InitInstance()
{
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    if (!servicesInstalled_) {
        InstallServices();
        servicesInstalled_ = true;
    }
    ZuSysApi::Instance().Load();
    ZuSysApi::Instance().SampleSystemTimes();
    ZuPath::SetModulePath(GetProgramPath());

    // "@Reg" is the user's own store when the file beside the program fails.
    if (!appProfile_) appProfile_ = std::make_unique<AppProfileStore>();
    ZuProfile::SetAppProfile(appProfile_.get());
    ChooseSettingsStore();
    ApplyStoredKeysAndDrives();
    ZuSys::InitSystemInfo();
    if (!commandLine_.isEmpty()) ParseSwitches(commandLine_);

    // One copy of the program at a time, unless in administrator mode.
    instance_ = std::make_unique<SingleInstanceGuard>(InstanceName());
    instance_->Register();
    if (instance_->CountCopies() > 1 && !adminMode_) {
        instance_.reset();
        return false;
    }

    ApplyDebugLogSetting();
    WriteLog(u"システム起動開始");
    WriteDefaultLayouts();
    naviMode_ = ZuProfile::GetInt(QStringLiteral("Kiv2App"), QStringLiteral("NaviMode"), 0);
    LoadRecentFileList(kRecentFiles);
    versionText_ = ProgramVersionText();
    if (!template_) template_ = std::make_unique<CSingleDocTemplate>(128);
    if (ZuGdiManager* gdi = ZuGdiManager::GetInstance()) gdi->Start();
    if (!projectFactory_) projectFactory_ = std::make_unique<QemShellProjectFactory>();
    LoadSystemProject();
    InstallDatumShifter();

    // Printers: the default one's set-up; available when any is installed.
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    ZuPrinterSetup setup;
    if (!defaultName.isEmpty() && MakePrinterHandles(defaultName, &setup)) SetDefaultPrinter(&setup, &setup);
    QStringList printers;
    printerAvailable_ = ZuSys::GetPrinterNames(printers) > 0 ? 1 : (CreatePrinterDC() ? 1 : 0);

    // The ".kiv" type, at every start; a failure only goes to the day log.
    QString unregistered;
    if (DocumentType::Register(GetProgramPath(), QStringLiteral(":/kiv/icons/"), &unregistered) < 0)
        WriteLog(u"%s", unregistered);

    if (!ProcessShellCommand()) return false;
    mainFrame_->ShowFrame();
    mainFrame_->setAcceptDrops(true);

    if (LoadSystemData({QStringLiteral("Auto")}) != 1) return false;

    // The screenshot key watches every key press of the program.
    if (QCoreApplication* core = QCoreApplication::instance()) core->installEventFilter(screenshotKey_.get());
    InstallHelpKey();
    SetScreenshotSaver([this] { return mainFrame_ && mainFrame_->SaveScreenshot() == 1; });
    ApplyModeLayout(naviMode_);
    if (!speech_->HasVoice()) {
        QString missing;
        std::unique_ptr<SpeechVoice> voice = CreateDesktopVoice(&missing);
        SetSpeechVoice(std::move(voice), missing);
    }
    // Told at once when alarms are to be spoken, not first at an alarm.
    if (SystemEnvMgr::GetSenseWarnSpeak() != 0)
        if (CToolDialogBar3* bar = CToolDialogBar3::Instance())
            bar->NoteSpeechMissing(SpeechMissing(SystemEnvMgr::GetSenseWarnSpeak() != 1));
    WriteLog(u"システム起動完了 %sモード", naviMode_ ? QStringLiteral("ナビ") : QStringLiteral("計画"));
    return true;
}

int CKiv2App::ExitInstance()
{
    speech_ = std::make_unique<KivSpeech>(nullptr);
    if (QCoreApplication* core = QCoreApplication::instance()) core->removeEventFilter(screenshotKey_.get());
    helpKey_.reset();
    ZuProfile::WriteInt(QStringLiteral("Kiv2App"), QStringLiteral("NaviMode"), naviMode_);
    if (doc_) doc_->OnCloseDocument();
    SaveRecentFileList();
    ZuGdiManager::Destroy();
    // Mouse tools end before the projects they may use go.
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
    defaultPrinter_ = ZuPrinterSetup();
    appPrinter_ = ZuPrinterSetup();
    if (systemProject_ && systemProject_->IsModified()) systemProject_->SaveAs(systemProject_->GetPathName());
    if (projectFactory_) projectFactory_->SetSystemProject(nullptr);
    systemProject_.reset();
    indexProject_.reset();
    // The view goes with the frame below; it must not reach a gone document.
    if (mainFrame_ && mainFrame_->GetActiveView()) mainFrame_->GetActiveView()->SetDocument(nullptr);
    if (mainFrame_) {
        mainFrame_->SetActiveDocument(nullptr);
        mainFrame_->Route().SetTargets({&mainFrame_->FrameCommands(), appCommands_.get()});
    }
    if (document_ == doc_.get()) document_ = nullptr;
    doc_.reset();
    ZuSysApi::Instance().Unload();
    for (const QString& path : tempFiles_) QFile::remove(path);
    tempFiles_.clear();
    WriteLog(u"システム終了");
    mainFrame_.reset();
    instance_.reset();
    ZuProfile::SetAppProfile(nullptr);
    if (servicesInstalled_) {
        RemoveServices();
        servicesInstalled_ = false;
    }
    return 0;
}

bool CKiv2App::PreTranslateMessage(int eventType, int key)
{
    // During a mouse operation Alt is neither an accelerator nor the menu.
    const bool altKey =
        key == Qt::Key_Alt && (eventType == QEvent::KeyPress || eventType == QEvent::KeyRelease);
    return !(altKey && ZuTrack::GetActive());
}

bool CKiv2App::ProcessMessageFilter(int key)
{
    if (key < Qt::Key_F1 || key > Qt::Key_F12) return false;
    ZuTrack* tool = ZuTrack::GetActive();
    // The tool is told the Windows key code (VK_F1 = 0x70).
    return tool && tool->OnFunctionKey(0x70u + unsigned(key - Qt::Key_F1)) > 0;
}

void CKiv2App::InstallHelpKey()
{
    // F1 anywhere: the page of the menu item, dialog or window that has
    // the key, unless the active mouse tool takes the key for itself.
    helpKey_ = std::make_unique<HelpKeyFilter>([this](UINT id) { ShowHelp(id, 1); },
                                               [this] { return ProcessMessageFilter(Qt::Key_F1); });
    if (QCoreApplication* core = QCoreApplication::instance()) core->installEventFilter(helpKey_.get());
}

void CKiv2App::SetIndexProject(std::unique_ptr<ShellProject> project) { indexProject_ = std::move(project); }

CKiv2Doc* CKiv2App::FindDocumentOfProject(int32_t id) const
{
    if (!document_) return nullptr;
    ShellProject* project = document_->GetProject();
    return project && project->GetId() == id ? document_->Document() : nullptr;
}

int CKiv2App::Speak(const QString& text, int flags) { return speech_->Speak(text, flags); }

void CKiv2App::SetSpeechVoice(std::unique_ptr<SpeechVoice> voice, const QString& missing)
{
    speech_ = std::make_unique<KivSpeech>(std::move(voice));
    speechMissing_ = missing;
}

bool CKiv2App::HasSpeech() const { return speech_->HasVoice(); }

QString CKiv2App::SpeechMissing(bool japanese) const
{
    if (!speech_->HasVoice())
        return speechMissing_.isEmpty() ? QStringLiteral("音声合成の音声がありません") : speechMissing_;
    const QString trouble = speech_->Trouble();
    if (!trouble.isEmpty()) return trouble;
    if (japanese && !speech_->SpeaksJapanese()) return QStringLiteral("日本語の音声がありません");
    return {};
}

bool CKiv2App::FirstSpeechNotice(const QString& why)
{
    if (speechNoticesTold_.contains(why)) return false;
    speechNoticesTold_ << why;
    return true;
}

void CKiv2App::SetScreenshotSaver(std::function<bool()> saver) { screenshotKey_->SetSaver(std::move(saver)); }

// --- printers ---

std::unique_ptr<QPrinter> CKiv2App::CreatePrinterDC()
{
    if (appPrinter_.IsValid())
        if (auto printer = CreatePrinterDCFromNames(&appPrinter_, &appPrinter_)) return printer;
    if (defaultPrinter_.IsValid()) return CreatePrinterDCFromNames(&defaultPrinter_, &defaultPrinter_);
    return nullptr;
}

void CKiv2App::SelectPrinter(const ZuPrinterSetup* mode, const ZuPrinterSetup* names)
{
    if (mode && names) {
        ZuPrinterSetup chosen = *names;
        chosen.layout = mode->layout;
        if (CreatePrinterDCFromNames(&chosen, &chosen)) {
            appPrinter_ = chosen;
            return;
        }
    }
    appPrinter_ = defaultPrinter_;
}

void CKiv2App::SetDefaultPrinter(const ZuPrinterSetup* mode, const ZuPrinterSetup* names)
{
    if (!mode || !names) return;
    defaultPrinter_ = *names;
    defaultPrinter_.layout = mode->layout;
}

BOOL CKiv2App::GetPrinterInfo(QString& name, int& dpi, int& width, int& height)
{
    // No printer device at all is a failure, not a printer of unknown size.
    std::unique_ptr<QPrinter> printer = CreatePrinterDC();
    if (!printer) return FALSE;
    name = printer->printerName();
    dpi = printer->resolution();
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    width = page.width();
    height = page.height();
    return !name.isEmpty() && dpi > 0 && width > 0 && height > 0;
}
