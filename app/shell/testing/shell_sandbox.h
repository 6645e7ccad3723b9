#pragma once
// For tests only: the program's folders, the user's configuration, data and
// runtime folders and the settings file, all in one temporary folder, so
// that a test of the frame or the start-up never touches the real ones.

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "app/shell/program_files.h"
#include "util/core/zu_profile.h"

class ShellSandbox {
public:
    ShellSandbox()
    {
        EXPECT_TRUE(dir_.isValid());
        root_ = dir_.path() + u'/';
        for (const char* sub : {"program", "data", "config", "runtime", "share"})
            QDir().mkpath(root_ + QLatin1String(sub));
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_ + QStringLiteral("config")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root_ + QStringLiteral("runtime")));
        // The start-up registers the ".kiv" type in the user's data folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_ + QStringLiteral("share")));
        ProgramFiles::SetFolders(Program(), root_ + QStringLiteral("data/"));
        // The settings file the program itself picks: its name with ".ini".
        ZuProfile::SetFileName(Program() +
                               QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                               QStringLiteral(".ini"));
    }
    ~ShellSandbox()
    {
        ZuProfile::SetFileName();
        ProgramFiles::SetFolders(QString(), QString());
        Restore("XDG_CONFIG_HOME", savedConfig_);
        Restore("XDG_RUNTIME_DIR", savedRuntime_);
        Restore("XDG_DATA_HOME", savedData_);
    }
    ShellSandbox(const ShellSandbox&) = delete;
    ShellSandbox& operator=(const ShellSandbox&) = delete;

    QString Program() const { return root_ + QStringLiteral("program/"); }
    QString Root() const { return root_; }

private:
    static void Restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir dir_;
    QString root_;
    QByteArray savedConfig_;
    QByteArray savedRuntime_;
    QByteArray savedData_;
};
