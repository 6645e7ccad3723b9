// The administrator submenu's commands.

#include "app/shell/admin_commands.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <memory>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/template_transfer.h"
#include "engine/base/qem_file_header.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/style/render_params.h"
#include "platform/ui/command_map.h"
#include "util/core/zu_file.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_path.h"
#include "util/ui/zu_file_dialog.h"

namespace {

constexpr DWORD kOpenFlags = ZuOfn::kHideReadOnly;
constexpr DWORD kSaveFlags = ZuOfn::kHideReadOnly | ZuOfn::kOverwritePrompt;

// A static inside the function is built at the first call, so it is ready whoever asks first. Both
// its functions start empty, which means the real dialogs.
AdminFileChooser& Chooser()
{
    static AdminFileChooser chooser;
    return chooser;
}

QString NotReadable(const QString& path) { return path + QStringLiteral(" を読み出せません"); }

// The engine's headers name the program that wrote them; a rewrite for the
// engine names the engine, and the program's own name comes back on every
// way out.
class AppNameScope {
public:
    // With false neither end of the scope touches the name, so a caller can declare one without a
    // condition of its own.
    explicit AppNameScope(bool engine) : engine_(engine)
    {
        if (engine_) QemFileHeader::SetAppIdentifier(QStringLiteral("Qem7App"));
    }
    ~AppNameScope()
    {
        // The name set here is a fixed one, not the one found at the start. Scopes should
        // therefore not be nested: the end of an inner one would end the outer one's name too.
        if (engine_) QemFileHeader::SetAppIdentifier(QStringLiteral("KIV2"));
    }
    // A copy would put the name back at its own end, while the first scope is still in use.
    AppNameScope(const AppNameScope&) = delete;
    AppNameScope& operator=(const AppNameScope&) = delete;

private:
    bool engine_;
};

// Each layer is read into memory, written to a temporary beside the original and then moved over
// it. A file that cannot be loaded or whose temporary cannot be made is passed over, but one whose
// content is not a layer ends the whole run with a message.
void RewriteLayers(bool engine)
{
    // The filter of the original list began with '|', which made "nav" the
    // pattern; the type is "nav" with the pattern "*.nav".
    const QStringList files =
        AdminChooseFiles(QStringLiteral("nav"), QStringLiteral("nav|*.nav||"), kOpenFlags);
    if (files.isEmpty()) return;
    // Has to live through the whole loop, since the headers are written inside it. The early
    // return below ends it as well.
    const AppNameScope name(engine);
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    // Runs from the last chosen to the first. With a, b, c chosen and b unreadable, c is already
    // rewritten and a stays untouched. The index is signed, so the test i >= 0 can end the loop.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        const QString& path = files[i];
        std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(path);
        if (!memory) continue;
        // "/data/a.nav" gets "/data/a.nav-". Being in the same folder, the temporary can normally
        // take the original's place by a plain rename.
        const QString temporary = AdminOutputStem(path) + QStringLiteral(".nav-");
        std::unique_ptr<ZuFile> out = ZuFile::CreateDefault(temporary);
        if (!out) continue;
        auto layer = std::make_unique<QemLayer>();
        if (!layer->ReadBinary(memory.get(), nullptr, nullptr)) {
            // The output is given up and its object released before the temporary is removed, and
            // the layer and memory go before the box, which waits for the user.
            out->Abort();
            out.reset();
            QFile::remove(temporary);
            layer.reset();
            memory.reset();
            KivMessageBox(NotReadable(path), MB_ICONINFORMATION);
            return;
        }
        const bool written = layer->WriteBinary(out.get(), nullptr, nullptr) != 0;
        if (written)
            out->Close();
        else
            out->Abort();
        // The file object is let go before the move, so nothing here still holds the temporary
        // when it is renamed.
        out.reset();
        // The chosen file is replaced only by a complete new form.
        if (!written || !ZuPath::MoveFile(temporary, path)) QFile::remove(temporary);
    }
}

void SetFrameBars(CMainFrame* frame, bool show)
{
    if (!frame) return;
    frame->SetFrameBarsVisible(show);
}

}  // namespace

// Replaces both functions together. They are kept and called later, so whatever they capture must
// live until another chooser is set; an empty AdminFileChooser brings the dialogs back.
void SetAdminFileChooser(AdminFileChooser chooser) { Chooser() = std::move(chooser); }

QString AdminChooseFile(BOOL open, const QString& defaultExtension, const QString& filter, DWORD flags)
{
    // The two functions are tested separately, so a chooser with just one of them leaves the other
    // question to its dialog.
    if (Chooser().one) return Chooser().one(open, defaultExtension, filter, flags);
    // The dialog's own result is not looked at; the callers go by whether this path is empty.
    QString path;
    if (open)
        ZuFileDialog::GetOpenPath(path, defaultExtension, QString(), filter, QString(), QString(), flags);
    else
        ZuFileDialog::GetSavePath(path, defaultExtension, QString(), filter, QString(), QString(), flags);
    return path;
}

QStringList AdminChooseFiles(const QString& defaultExtension, const QString& filter, DWORD flags)
{
    if (Chooser().many) return Chooser().many(defaultExtension, filter, flags);
    // The multi-select flag is added for the dialog alone, so a chooser put in by a test sees the
    // caller's flags unchanged.
    ZuFileDialog dialog(TRUE, defaultExtension, QString(), flags | ZuOfn::kAllowMultiSelect, filter,
                        GetMainFrame());
    QStringList files;
    if (dialog.DoModalMulti() != IDOK) return files;
    for (int i = 0; i < dialog.GetFileCount(); ++i) files << dialog.GetFileAt(i);
    return files;
}

// Cuts only the last extension: "/data/a.b.nav" gives "/data/a.b". A dot in the folder's name does
// not count, so "/data.d/noext" stays as it is.
QString AdminOutputStem(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    // For a name that ends in a dot the suffix is empty too, and fileName() keeps that dot where
    // completeBaseName() would drop it.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // QFileInfo gives "." as the folder of a bare name. "x.qmp" must become "x" and not "./x",
    // while a path that was given with "./" keeps it.
    return (folder == u"." && !path.startsWith(u"./") ? QString() : folder + u'/') + base;
}

// From "/data/chart.qem" this looks for "/data/chart_templ.qem" and saves "/data/chart.kiv". The
// template is applied to the project in memory, and nothing is saved until both questions,
// readable project and template, are settled.
void AdminConvertProjects()
{
    const QString path =
        AdminChooseFile(TRUE, QStringLiteral("qem"), QStringLiteral("qem-atlas|*.qem||"), kOpenFlags);
    if (path.isEmpty()) return;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    const QString stem = AdminOutputStem(path);
    std::unique_ptr<QemMgr> project = QemMgr::CreateNew();
    if (!project->Load(path, nullptr, nullptr)) {
        KivMessageBox(NotReadable(path), MB_ICONINFORMATION);
        return;
    }
    std::unique_ptr<QemMgr> templ = QemMgr::CreateNew();
    // A template that exists but cannot be loaded leads to the same question as a missing one.
    if (templ->Load(stem + QStringLiteral("_templ.qem"), nullptr, nullptr)) {
        ApplyTemplateProject(project.get(), templ.get());
    } else if (KivMessageBox(QStringLiteral("テンプレートプロジェクトがありません、このまま強行しますか？"),
                             MB_YESNO) != IDYES) {
        // Any answer but Yes, a closed box included, ends here before anything is written.
        return;
    }
    project->Save(stem + QStringLiteral(".kiv"), nullptr, 0, nullptr, nullptr);
}

void AdminConvertDrawingParams()
{
    const QStringList files =
        AdminChooseFiles(QStringLiteral("kvd"), QStringLiteral("qmp|*.qmp||"), kOpenFlags);
    if (files.isEmpty()) return;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        // New parameters for each file, so nothing of one file can slip into the next. A file that
        // does not load is passed over without a message.
        auto params = std::make_unique<RenderParams>();
        if (params->Load(files[i], nullptr, nullptr))
            params->SaveAs(AdminOutputStem(files[i]) + QStringLiteral(".kvd"), nullptr, nullptr);
    }
}

void AdminConvertRasters()
{
    // As for the layers: the type "rez" with the pattern "*.rez".
    const QStringList files =
        AdminChooseFiles(QStringLiteral("kvi"), QStringLiteral("rez|*.rez||"), kOpenFlags);
    if (files.isEmpty()) return;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        std::unique_ptr<CFile> memory = ZuFile::LoadToMemory(files[i]);
        if (!memory) continue;
        // The output exists before the raster has been read, which is why a failed read has to
        // abort it as well. The new extension keeps the ".rez" file itself out of this.
        std::unique_ptr<ZuFile> out =
            ZuFile::CreateDefault(AdminOutputStem(files[i]) + QStringLiteral(".kvi"));
        if (!out) continue;
        auto image = std::make_unique<QemImage>();
        // A raster that cannot be read or written leaves no output behind.
        if (image->ReadBinary(memory.get(), nullptr, nullptr) &&
            image->WriteBinary(out.get(), nullptr, nullptr))
            out->Close();
        else
            out->Abort();
    }
}

void AdminRewriteLayers() { RewriteLayers(false); }

void AdminRewriteLayersForEngine() { RewriteLayers(true); }

void AdminSaveProjectAs(QemMgr* project)
{
    if (!project) return;
    const QString path =
        AdminChooseFile(TRUE, QStringLiteral("qem"), QStringLiteral("qem-atlas|*.qem||"), kOpenFlags);
    if (path.isEmpty()) return;
    const ZuLongWork wait(nullptr, ZuLongWork::kCursor);
    // The path is remembered and put back after SaveAs, whatever that call does to it and whether
    // or not the copy was written.
    const QString own = project->GetPathName();
    project->SaveAs(path, nullptr, nullptr);
    project->SetPathName(own);
}

void AdminToggleFullScreen(CMainFrame* frame, int naviMode)
{
    if (!frame) return;
    // Flips the full-screen bit alone, so a maximized window is still maximized when it comes
    // back.
    frame->setWindowState(frame->windowState() ^ Qt::WindowFullScreen);
    // The state is read after the flip, so this is the way out of full screen: in mode 1 the bars
    // are hidden again.
    if (naviMode == 1 && !frame->IsFullScreen()) SetFrameBars(frame, false);
}

void AdminShowFrameBars(CMainFrame* frame)
{
    if (!frame) return;
    // Clears one bit and keeps the others, such as maximized. The bars are set afterwards, so the
    // visibility asked for is the last one applied.
    if (frame->IsFullScreen()) frame->setWindowState(frame->windowState() & ~Qt::WindowFullScreen);
    SetFrameBars(frame, true);
}

void AdminHideFrameBars(CMainFrame* frame)
{
    if (!frame) return;
    if (frame->IsFullScreen()) frame->setWindowState(frame->windowState() & ~Qt::WindowFullScreen);
    SetFrameBars(frame, false);
}

// ---- the application's route ----

void CKiv2App::OnAdminCommand(UINT id)
{
    // May be null; the frame tools called below return at once in that case.
    CMainFrame* frame = mainFrame_.get();
    switch (id) {
        case 40900:
            AdminConvertProjects();
            break;
        case 40901:
            AdminConvertDrawingParams();
            break;
        case 40902:
            AdminConvertRasters();
            break;
        case 40904:
            // An optional part of the program: without the function the command does nothing.
            if (parts_.exportAisText) parts_.exportAisText();
            break;
        case kShowAisMonitor:
        case kShowAisLogReplay:
        case kShowGpsSimulator:
            // Each tool keeps its own window: the monitor and the replay
            // open once, every simulator request opens another.
            if (parts_.showNavTool) parts_.showNavTool(id);
            break;
        case kAdminFullScreen:
            AdminToggleFullScreen(frame, naviMode_);
            break;
        case 40908:
            AdminShowFrameBars(frame);
            break;
        case 40909:
            AdminHideFrameBars(frame);
            break;
        case 40912:
            // Without an active document there is no project to save, and no file is asked for.
            if (CKiv2Doc* doc = GetActiveDoc()) AdminSaveProjectAs(doc->GetQemMgr());
            break;
        case 40913:
            AdminRewriteLayers();
            break;
        case 40914:
            AdminRewriteLayersForEngine();
            break;
        default:
            // 40903, 40911 ("BBOX Test") and 40915-40999: nothing.
            break;
    }
}

// Has to be kept in step with OnAdminCommand. A command added there alone falls to the default
// here and stays disabled.
void CKiv2App::OnUpdateAdminCommand(CCmdUI& ui)
{
    switch (ui.id) {
        case 40900:
        case 40901:
        case 40902:
        case kAdminFullScreen:
        case 40908:
        case 40909:
        case 40912:
        case 40913:
        case 40914:
            ui.Enable(true);
            break;
        case 40904:
            // The same test as in OnAdminCommand, so the item is enabled just when the command
            // would do something.
            ui.Enable(bool(parts_.exportAisText));
            break;
        case kShowAisMonitor:
        case kShowAisLogReplay:
        case kShowGpsSimulator:
            // The program without the navigation windows shows them disabled.
            ui.Enable(bool(parts_.showNavTool));
            break;
        default:
            ui.Enable(false);
            break;
    }
}
