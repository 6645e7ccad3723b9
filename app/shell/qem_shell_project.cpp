/*
 * Passes the shell's project calls on to a QemMgr that is either owned or only viewed. The methods
 * work through project_, which is set in both cases, while owned_ is filled only in an owning
 * object and so decides what destruction does. The factory builds owning objects and registers one
 * of them as the engine's system project.
 */
#include "app/shell/qem_shell_project.h"

#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_file.h"

QemShellProject::QemShellProject(std::unique_ptr<QemMgr> project)
    : owned_(std::move(project)), project_(owned_.get())
{
}

std::unique_ptr<QemShellProject> QemShellProject::View(QemMgr* project)
{
    // The default constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<QemShellProject> view(new QemShellProject);
    view->project_ = project;
    return view;
}

QemShellProject::~QemShellProject()
{
    // The engine's registry must not keep a system project that is gone.
    if (owned_ && QemMgr::GetSystemProject() == owned_.get()) QemMgr::SetSystemProject(nullptr);
}

int32_t QemShellProject::GetId() const { return project_ ? project_->GetId() : 0; }

bool QemShellProject::IsModified() const { return project_ && project_->IsModified(); }

QString QemShellProject::GetPathName() const { return project_ ? project_->GetPathName() : QString(); }

void QemShellProject::SetPathName(const QString& path)
{
    if (project_) project_->SetPathName(path);
}

void QemShellProject::SetTitle(const QString& title)
{
    if (project_) project_->SetTitle(title);
}

int QemShellProject::SaveAs(const QString& path)
{
    int code = 0;
    // A null project or an empty path gives 0 without calling Save; the code that Save reports is
    // dropped.
    return project_ && !path.isEmpty() && project_->Save(path, nullptr, 0, &code, nullptr) ? 1 : 0;
}

void QemShellProject::SetStatusBarContent(int number, int value)
{
    QemSysEnv* env = project_ ? project_->GetSysEnv() : nullptr;
    if (!env) return;
    if (number == 1) env->StatusBar1 = value;
    if (number == 2) env->StatusBar2 = value;
    if (number == 3) env->StatusBar3 = value;
}

std::unique_ptr<ShellProject> QemShellProjectFactory::Read(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return nullptr;
    ZuMemFile file;
    file.Write(bytes.constData(), unsigned(bytes.size()));
    // Rewinds, so that ReadBinary starts at the first byte written.
    file.SeekToBegin();
    auto project = std::make_unique<QemMgr>(1);
    int code = 0;
    if (!project->ReadBinary(&file, &code, nullptr)) return nullptr;
    return std::make_unique<QemShellProject>(std::move(project));
}

std::unique_ptr<ShellProject> QemShellProjectFactory::CreateEmpty()
{
    return std::make_unique<QemShellProject>(std::make_unique<QemMgr>(1));
}

void QemShellProjectFactory::SetSystemProject(ShellProject* project)
{
    // A null project or another kind of ShellProject casts to null, which clears the system
    // project.
    auto* qem = dynamic_cast<QemShellProject*>(project);
    QemMgr::SetSystemProject(qem ? qem->Project() : nullptr);
}
