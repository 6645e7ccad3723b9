#pragma once
// What the application object needs of the chart engine's projects (the
// system project beside the program, the index-map project, the one
// document) before the project files and the document are built: small
// interfaces the start-up, the commands and the exit call, with doubles in
// the tests.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class CKiv2Doc;

// A project as the shell keeps it.
class ShellProject {
public:
    virtual ~ShellProject() = default;
    virtual int32_t GetId() const = 0;
    virtual bool IsModified() const = 0;
    virtual QString GetPathName() const = 0;
    virtual void SetPathName(const QString& path) = 0;
    virtual void SetTitle(const QString& title) = 0;
    // 1 when written.
    virtual int SaveAs(const QString& path) = 0;
    // The status-pane contents of the project's settings block
    // (StatusBar1..StatusBar3).
    virtual void SetStatusBarContent(int number, int value) = 0;
};

// Makes projects and holds the engine's global system project.
class ShellProjectFactory {
public:
    virtual ~ShellProjectFactory() = default;
    // A project read from its binary form; null when the bytes do not read.
    virtual std::unique_ptr<ShellProject> Read(const QByteArray& bytes) = 0;
    virtual std::unique_ptr<ShellProject> CreateEmpty() = 0;
    // The engine's one system project (null: none).
    virtual void SetSystemProject(ShellProject* project) = 0;
};

// The document as the application's commands reach it.
class ShellDocument {
public:
    virtual ~ShellDocument() = default;
    virtual CKiv2Doc* Document() = 0;
    // The chart project, or null.
    virtual ShellProject* GetProject() = 0;
    virtual bool IsNightMode() const = 0;
    // The document's night-mode command (toggles the night look).
    virtual void OnNightMode(const QStringList& args) = 0;
};

// The single-document template: opens a path as the document (the
// document decides what it accepts); null when it does not.
class CSingleDocTemplate {
public:
    using Opener = std::function<ShellDocument*(const QString& path)>;
    explicit CSingleDocTemplate(unsigned resourceId, Opener opener = {})
        : resourceId_(resourceId), opener_(std::move(opener))
    {
    }
    unsigned GetResourceId() const { return resourceId_; }
    ShellDocument* OpenDocumentFile(const QString& path) { return opener_ ? opener_(path) : nullptr; }
    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    bool HasOpener() const { return static_cast<bool>(opener_); }

private:
    unsigned resourceId_;
    Opener opener_;
};
