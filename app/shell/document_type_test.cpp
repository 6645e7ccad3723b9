#include "app/shell/document_type.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "app/shell/kiv2_app.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/shell/testing/shell_sandbox.h"
#include "platform/core/code_page.h"
#include "platform/core/system_error.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_profile.h"

namespace {

// Text in the day log's code page.
QByteArray Acp(const QString& text)
{
    QByteArray bytes(text.size() * 2, '\0');
    bytes.truncate(CodePage::FromWide(CodePage::kAcp, 0, reinterpret_cast<const char16_t*>(text.utf16()),
                                      int(text.size()), bytes.data(), int(bytes.size())));
    return bytes;
}

// The user's data folder in the sandbox, and the system's data folders
// (XDG_DATA_DIRS) in a folder of its own, with PATH leading to this
// program's folder, so an installed entry's bare "Exec=<name>" finds it.
class DocumentTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = {qgetenv("XDG_DATA_DIRS"), qgetenv("PATH")};
        system_ = sandbox_.Root() + QStringLiteral("system");
        user_ = sandbox_.Root() + QStringLiteral("share");
        QDir().mkpath(system_);
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system_));
        qputenv("PATH", QFile::encodeName(QFileInfo(GetProgramPath()).path()) + ':' + saved_.second);
        icons_ = sandbox_.Root() + QStringLiteral("icons/");
        QDir().mkpath(icons_);
        for (int size : {16, 48}) {
            QImage icon(size, size, QImage::Format_ARGB32);
            icon.fill(Qt::blue);
            ASSERT_TRUE(icon.save(icons_ + QStringLiteral("kiv2-%1.png").arg(size)));
        }
        logs_ = sandbox_.Root() + QStringLiteral("logs");
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_DIRS", saved_.first);
        qputenv("PATH", saved_.second);
    }

    // What a package puts in the system's folders: the entry running
    // `exec`, the type, and the icon.
    void Install(const QString& exec, bool withType = true)
    {
        ASSERT_TRUE(QDir().mkpath(system_ + QStringLiteral("/applications")));
        QFile entry(system_ + QStringLiteral("/applications/kiv2.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=new kiv2\nExec=" + exec.toUtf8() +
                    " %f\nIcon=kiv2\nMimeType=application/x-kiv2-document;\n\n[Desktop Action X]\nExec=x\n");
        entry.close();
        if (withType) {
            ASSERT_TRUE(QDir().mkpath(system_ + QStringLiteral("/mime/packages")));
            QFile type(system_ + QStringLiteral("/mime/packages/kiv2.xml"));
            ASSERT_TRUE(type.open(QIODevice::WriteOnly));
            type.write("<mime-info><mime-type type=\"application/x-kiv2-document\"/></mime-info>\n");
        }
        ASSERT_TRUE(QDir().mkpath(system_ + QStringLiteral("/icons/hicolor/48x48/apps")));
        ASSERT_TRUE(QFile::copy(icons_ + QStringLiteral("kiv2-48.png"),
                                system_ + QStringLiteral("/icons/hicolor/48x48/apps/kiv2.png")));
    }

    int Register() { return DocumentType::Register(GetProgramPath(), icons_, &failure_); }

    // The start-up with its day log in the sandbox and no data to load.
    bool Start()
    {
        ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("DebugLogFolder"), logs_);
        app_.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(std::make_shared<FakeSpeechLog>()));
        app_.SetSystemDataLoader([](const QStringList&) { return 1; });
        return app_.InitInstance();
    }

    QString UserEntry() const { return user_ + QStringLiteral("/applications/kiv2-kiv2-document.desktop"); }

    QByteArray TodaysLog() const
    {
        QFile file(logs_ + QDate::currentDate().toString(QStringLiteral("'/newkiv'yyyy-MM-dd'.log'")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ShellSandbox sandbox_;
    CKiv2App app_;
    QString system_;
    QString user_;
    QString icons_;
    QString logs_;
    QString failure_;
    std::pair<QByteArray, QByteArray> saved_;
};

TEST_F(DocumentTypeTest, WrittenOnceIntoTheUsersFolderThenLeftAlone)
{
    ASSERT_EQ(Register(), 1);
    QFile entry(UserEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    entry.close();
    EXPECT_TRUE(text.contains("\nExec=\"" + GetProgramPath().toUtf8() + "\" %f\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nMimeType=application/x-kiv2-document;\n"));
    EXPECT_FALSE(text.contains("Print"));  // no print commands
    EXPECT_TRUE(QFile::exists(user_ + QStringLiteral("/mime/packages/kiv2-kiv2-document.xml")));
    EXPECT_EQ(QImage(user_ + QStringLiteral("/icons/hicolor/48x48/apps/kiv2.png")).size(), QSize(48, 48));
    EXPECT_EQ(QImage(user_ + QStringLiteral("/icons/hicolor/16x16/apps/kiv2.png")).size(), QSize(16, 16));
    EXPECT_EQ(DocumentType::RegisteredProgram(QStringLiteral("application/x-kiv2-document")),
              GetProgramPath());

    // The next start finds its own entry and writes nothing.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("# kept\n");
    entry.close();
    EXPECT_EQ(Register(), 0);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().endsWith("# kept\n"));
    EXPECT_TRUE(TodaysLog().isEmpty());
}

TEST_F(DocumentTypeTest, InstalledEntriesOfThisProgramKeepTheUsersFolderUntouched)
{
    // The installed entry names the program as the package does: by name.
    Install(QFileInfo(GetProgramPath()).fileName());
    EXPECT_EQ(Register(), 0);
    EXPECT_FALSE(QFileInfo::exists(user_ + QStringLiteral("/applications")));
    EXPECT_FALSE(QFileInfo::exists(user_ + QStringLiteral("/mime")));
    EXPECT_FALSE(QFileInfo::exists(user_ + QStringLiteral("/icons")));
}

TEST_F(DocumentTypeTest, InstalledEntriesWhoseProgramIsGoneOrWithoutTheTypeAreCoveredByTheUsers)
{
    struct Case {
        const char* exec;
        bool withType;
    };
    const Case cases[] = {{"/opt/other/kiv2", true}, {"\"/opt/other copy/kiv2\"", true}, {"", false}};
    for (const Case& c : cases) {
        QDir(system_).removeRecursively();
        QDir(user_).removeRecursively();
        Install(*c.exec ? QString::fromUtf8(c.exec) : QFileInfo(GetProgramPath()).fileName(), c.withType);
        EXPECT_EQ(Register(), 1) << c.exec;
        EXPECT_TRUE(QFile::exists(UserEntry())) << c.exec;
        // The installed icon serves; no copy of it.
        EXPECT_FALSE(QFileInfo::exists(user_ + QStringLiteral("/icons"))) << c.exec;
        EXPECT_EQ(DocumentType::RegisteredProgram(QStringLiteral("application/x-kiv2-document")),
                  GetProgramPath());
    }
}

TEST_F(DocumentTypeTest, ACopyRunOnceKeepsTheTypeOnlyWhileItsProgramExists)
{
    // Two copies of the program: one run from a passing folder, one kept.
    auto copy = [&](const QString& folder) {
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile program(folder + QStringLiteral("/kiv2"));
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.setPermissions(program.permissions() | QFile::ExeOwner);
        return program.fileName();
    };
    const QString passing = copy(sandbox_.Root() + QStringLiteral("tmp/run"));
    const QString kept = copy(sandbox_.Root() + QStringLiteral("opt/kiv2"));
    const QString mime = QStringLiteral("application/x-kiv2-document");
    EXPECT_EQ(DocumentType::Register(passing, icons_, &failure_), 1);
    EXPECT_EQ(DocumentType::RegisteredProgram(mime), passing);
    // Another copy leaves the handler that exists alone, icons and all.
    QDir(user_ + QStringLiteral("/icons")).removeRecursively();
    EXPECT_EQ(DocumentType::Register(kept, icons_, &failure_), 0);
    EXPECT_EQ(DocumentType::RegisteredProgram(mime), passing);
    EXPECT_FALSE(QFileInfo::exists(user_ + QStringLiteral("/icons")));
    // Once the passing folder is gone, the next copy to start takes the type.
    ASSERT_TRUE(QDir(sandbox_.Root() + QStringLiteral("tmp")).removeRecursively());
    EXPECT_EQ(DocumentType::Register(kept, icons_, &failure_), 1);
    EXPECT_EQ(DocumentType::RegisteredProgram(mime), kept);

    // A package installed since wins over the user's entry, which goes,
    // whatever program either runs.
    Install(QFileInfo(GetProgramPath()).fileName());
    EXPECT_EQ(DocumentType::Register(kept, icons_, &failure_), 0);
    EXPECT_FALSE(QFile::exists(UserEntry()));
    EXPECT_FALSE(QFile::exists(user_ + QStringLiteral("/mime/packages/kiv2-kiv2-document.xml")));
    EXPECT_EQ(DocumentType::RegisteredProgram(mime), GetProgramPath());
}

TEST_F(DocumentTypeTest, AFolderThatCannotBeWrittenIsLoggedNotShown)
{
    // Files where the folders would go: not writable even for root.
    for (const char* blocked : {"applications", "mime", "icons"}) {
        QFile file(user_ + u'/' + QLatin1String(blocked));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(Register(), -1);
    EXPECT_TRUE(
        failure_.startsWith(QStringLiteral("ファイルの種類 .kiv (Kiv2.Document) を登録できませんでした: ")))
        << failure_.toStdString();
    const QString denied = SystemError::Message(SystemError::kAccessDenied).trimmed();
    EXPECT_EQ(failure_.count(denied), 2) << failure_.toStdString();  // the type and the entry
    EXPECT_TRUE(failure_.contains(QStringLiteral("アイコンを書き込めませんでした")));

    // The start-up goes on (a message box would wait for an answer), and
    // the day log holds the failure in the log's code page. (Its icons are
    // the program's resources, which this test does not have.)
    ASSERT_TRUE(Start());
    app_.ExitInstance();
    EXPECT_TRUE(TodaysLog().contains(
        " : " +
        Acp(QStringLiteral("ファイルの種類 .kiv (Kiv2.Document) を登録できませんでした: ") + denied +
            QStringLiteral(" / ") + denied) +
        "\n"))
        << TodaysLog().size();
}

// The type, the entry and the icons are each replaced through the one
// atomic save: a file call that fails at any step makes the registration
// fail and leaves every file either as it was or whole in its new form,
// never cut off, and no temporary behind.
TEST_F(DocumentTypeTest, AFailedWriteLeavesEachFileWhole)
{
    const QStringList files = {UserEntry(), user_ + QStringLiteral("/mime/packages/kiv2-kiv2-document.xml"),
                               user_ + QStringLiteral("/icons/hicolor/16x16/apps/kiv2.png"),
                               user_ + QStringLiteral("/icons/hicolor/48x48/apps/kiv2.png")};
    // An earlier copy of the program elsewhere registered itself, all but
    // the large icon.
    const auto putOld = [&] {
        for (int i = 0; i < files.size(); ++i) {
            QFile::remove(files[i]);
            if (i == 3) continue;
            QDir().mkpath(QFileInfo(files[i]).path());
            QFile f(files[i]);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(i == 0 ? "[Desktop Entry]\nType=Application\nExec=/opt/old/kiv2 %f\n"
                             "MimeType=application/x-kiv2-document;\n"
                           : "old");
        }
    };
    const auto contents = [&] {
        QList<QByteArray> out;
        for (const QString& f : files) out << KivTesting::Content(f);
        return out;
    };
    putOld();
    const QList<QByteArray> old = contents();
    ASSERT_EQ(Register(), 1);
    const QList<QByteArray> made = contents();
    putOld();
    const int failed = KivTesting::FailAtEveryStep(
        [&] { return Register(); },
        [&](int k, int result) {
            const QList<QByteArray> now = contents();
            for (int i = 0; i < files.size(); ++i)
                EXPECT_TRUE(now[i] == old[i] || now[i] == made[i]) << k << " " << files[i].toStdString();
            if (result != 1) {
                EXPECT_NE(now, made) << k;
            }
            for (const QString& f : files)
                EXPECT_EQ(KivTesting::Temporaries(QFileInfo(f).path()), QStringList()) << k;
            putOld();
        });
    EXPECT_GE(failed, 4 * 3);  // create, sync and rename of each of the four files
}

TEST_F(DocumentTypeTest, TheStartUpRegistersTheType)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(QFile::exists(UserEntry()));
    EXPECT_EQ(DocumentType::RegisteredProgram(QStringLiteral("application/x-kiv2-document")),
              GetProgramPath());
    app_.ExitInstance();
    EXPECT_FALSE(TodaysLog().contains(Acp(QStringLiteral("ファイルの種類"))));
}

// The entry as the desktop's own tools read it: update-desktop-database
// lists this program's entry for the type.
TEST_F(DocumentTypeTest, TheDesktopsCacheListsTheEntryForTheType)
{
    ASSERT_EQ(Register(), 1);
    QFile cache(user_ + QStringLiteral("/applications/mimeinfo.cache"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly)) << "update-desktop-database did not run";
    EXPECT_TRUE(cache.readAll().contains("application/x-kiv2-document=kiv2-kiv2-document.desktop;"));
    EXPECT_EQ(KivTesting::ExecuteJudge(QStringLiteral("desktop-file-validate"), {UserEntry()}), 0);
}

}  // namespace
