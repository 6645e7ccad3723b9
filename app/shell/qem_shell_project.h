#pragma once
// The chart engine's project manager behind the shell's project interface:
// the system project, the index-map project and the document's project as
// the application's start-up, commands and exit reach them.

#include <memory>

#include "app/shell/shell_project.h"

class QemMgr;

class QemShellProject : public ShellProject {
public:
    // Owns the project (the system and index-map projects).
    explicit QemShellProject(std::unique_ptr<QemMgr> project);
    // Only looks at a project someone else owns (the document's).
    static std::unique_ptr<QemShellProject> View(QemMgr* project);
    ~QemShellProject() override;

    QemMgr* Project() const { return project_; }

    int32_t GetId() const override;
    bool IsModified() const override;
    QString GetPathName() const override;
    void SetPathName(const QString& path) override;
    void SetTitle(const QString& title) override;
    int SaveAs(const QString& path) override;
    void SetStatusBarContent(int number, int value) override;

private:
    QemShellProject() = default;

    std::unique_ptr<QemMgr> owned_;
    QemMgr* project_ = nullptr;
};

class QemShellProjectFactory : public ShellProjectFactory {
public:
    std::unique_ptr<ShellProject> Read(const QByteArray& bytes) override;
    std::unique_ptr<ShellProject> CreateEmpty() override;
    void SetSystemProject(ShellProject* project) override;
};
