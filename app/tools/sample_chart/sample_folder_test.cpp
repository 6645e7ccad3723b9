#include "app/tools/sample_chart/sample_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "app/tools/sample_chart/sample_chart.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/judges.h"

namespace {

const QString kPassword = QStringLiteral("KivSampl");

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray OldContent(const QString& name) { return "old " + name.toUtf8(); }

// What the data folder holds of the set: "absent", "old", "new" or a
// description of the mixture.
std::string SetState(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) return "absent";
    int old = 0, fresh = 0;
    QStringList missing;
    for (const QString& name : SampleChartFiles()) {
        const QByteArray bytes = ReadAll(folder + u'/' + name);
        if (bytes == "<missing>")
            missing << name;
        else if (bytes == OldContent(name))
            ++old;
        else
            ++fresh;
    }
    if (missing.isEmpty() && fresh == 0) return "old";
    if (missing.isEmpty() && old == 0) return "new";
    return QStringLiteral("%1 old, %2 new, missing %3")
        .arg(old)
        .arg(fresh)
        .arg(missing.join(u' '))
        .toStdString();
}

// A data folder of an earlier build with the user's own files in it.
struct UserFiles {
    QString folder;
    void Make() const
    {
        for (const QString& name : SampleChartFiles()) WriteAll(folder + u'/' + name, OldContent(name));
        WriteAll(folder + QStringLiteral("/usermarks.uxml"), "<marks/>");
        WriteAll(folder + QStringLiteral("/shiomi/2026/tide.txt"), "tide table");
        QFile::link(QStringLiteral("usermarks.uxml"), folder + QStringLiteral("/marks-link"));
        // Permissions of their own, which the new folder keeps.
        ::chmod(QFile::encodeName(folder + QStringLiteral("/shiomi")).constData(), 0700);
        ::chmod(QFile::encodeName(folder).constData(), 0750);
    }
    static unsigned Mode(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    void ExpectKept(int k) const
    {
        EXPECT_EQ(ReadAll(folder + QStringLiteral("/usermarks.uxml")), "<marks/>") << k;
        EXPECT_EQ(ReadAll(folder + QStringLiteral("/shiomi/2026/tide.txt")), "tide table") << k;
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/marks-link")).symLinkTarget(),
                  folder + QStringLiteral("/usermarks.uxml"))
            << k;
        EXPECT_EQ(Mode(folder), 0750u) << k;
        EXPECT_EQ(Mode(folder + QStringLiteral("/shiomi")), 0700u) << k;
    }
};

class SampleFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallSampleChartServices();
        set_ = new SampleChartSet;
        QString error;
        ASSERT_TRUE(BuildSampleChartSet(QStringLiteral(KIV_SAMPLE_SOURCE), *set_, &error))
            << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete set_;
        set_ = nullptr;
    }
    void SetUp() override { target_ = outer_.filePath(QStringLiteral("sample-data")); }

    int Write(QString* error = nullptr) { return WriteSampleChartSet(*set_, target_, kPassword, error); }
    QStringList Left() const { return SampleFolder::WorkFolders(target_); }

    static SampleChartSet* set_;
    QTemporaryDir outer_;
    QString target_;
};

SampleChartSet* SampleFolderTest::set_ = nullptr;

// The builds killed at every step, a suite of their own: each test writes
// the whole set some fifty times, and apart from the failure tests the two
// halves run side by side.
class SampleFolderKillTest : public SampleFolderTest {};

// A first build killed before every file call and at random moments: the
// data folder is absent or holds the whole set, never part of one (the make
// rule and the program take a folder with "01.kiv" as whole), and the next
// build leaves nothing beside it.
TEST_F(SampleFolderKillTest, KilledFirstBuildsLeaveNoPartOfASet)
{
    auto check = [&](int k) {
        const std::string state = SetState(target_);
        EXPECT_TRUE(state == "absent" || state == "new") << k << ": " << state;
        if (k != 0) QDir(target_).removeRecursively();
    };
    EXPECT_GE(KivTesting::KillAtEveryStep([&] { Write(); }, check, 200), 40);
    EXPECT_EQ(SetState(target_), "new");
    EXPECT_EQ(Left(), QStringList());
    QDir(target_).removeRecursively();
    KivTesting::KillAtRandomMoments([&] { Write(); }, [&](int i) { check(i + 1); }, 10, 109);
    ASSERT_EQ(Write(), 1);
    EXPECT_EQ(Left(), QStringList());

    QemMgr project(1);
    project.SetPassword(&kPassword, 0);
    int code = 0;
    EXPECT_TRUE(project.Load(target_ + QStringLiteral("/01.kiv"), &code, nullptr)) << code;
}

// A build over an earlier folder killed at every step: the folder holds the
// whole old set or the whole new one, and the user's own files (marks,
// tide tables, a link) all the time.
TEST_F(SampleFolderKillTest, KilledRebuildsSwapTheWholeSetAndKeepTheUsersFiles)
{
    const UserFiles user{target_};
    user.Make();
    auto check = [&](int k) {
        const std::string state = SetState(target_);
        EXPECT_TRUE(state == "old" || state == "new") << k << ": " << state;
        user.ExpectKept(k);
        if (k != 0 && state != "old") {
            QDir(target_).removeRecursively();
            user.Make();
        }
    };
    EXPECT_GE(KivTesting::KillAtEveryStep([&] { Write(); }, check, 200), 40);
    EXPECT_EQ(SetState(target_), "new");
    EXPECT_EQ(Left(), QStringList());
    EXPECT_TRUE(QFileInfo(target_ + QStringLiteral("/marks-link")).isSymLink());
}

// Every file call failing in turn as on a full disk or a read-only folder:
// the build reports the failure and leaves the folder as it was and nothing
// beside it, or it finished.
TEST_F(SampleFolderTest, FailuresLeaveTheFolderAsItWasAndNothingBeside)
{
    const UserFiles user{target_};
    // A full disk on the first build, a read-only folder (or a file in it)
    // on a rebuild.
    struct Case {
        int err;
        bool existing;
    };
    for (const Case& c : {Case{ENOSPC, false}, Case{EROFS, true}}) {
        const int err = c.err;
        const bool existing = c.existing;
        QDir(target_).removeRecursively();
        if (existing) user.Make();
        const std::string before = existing ? "old" : "absent";
        QString error;
        const int failed = KivTesting::FailAtEveryStep(
            [&] {
                error.clear();
                return Write(&error);
            },
            [&](int k, int result) {
                const std::string state = SetState(target_);
                if (result == 1) {
                    EXPECT_EQ(state, "new") << err << " " << k;
                } else {
                    EXPECT_EQ(state, before) << err << " " << k << ": " << error.toStdString();
                    EXPECT_FALSE(error.isEmpty()) << k;
                }
                if (existing) user.ExpectKept(k);
                EXPECT_EQ(Left(), QStringList()) << err << " " << k;
                if (result == 1 && k != 0) {
                    QDir(target_).removeRecursively();
                    if (existing) user.Make();
                }
            },
            err, 200);
        EXPECT_GE(failed, 40) << err;
    }
}

// A hook failing chosen file calls with chosen errors.
std::map<int, int> g_failures;
int g_call = 0;
int FailChosen(FileSystem::SaveStep)
{
    const auto it = g_failures.find(++g_call);
    return it == g_failures.end() ? 0 : it->second;
}

int RunWithFailures(const std::map<int, int>& failures, const std::function<int()>& run)
{
    g_failures = failures;
    g_call = 0;
    FileSystem::SetSaveStepHook(FailChosen);
    const int result = run();
    FileSystem::SetSaveStepHook(nullptr);
    return result;
}

// Where two folders cannot swap, the files move in one by one with the
// chart project taken away first and put back last: a failure part-way is
// reported as such and leaves no "01.kiv" (so the next make builds again),
// never a mixture under it.
TEST_F(SampleFolderTest, WithoutAFolderSwapFilesMoveInOneByOne)
{
    const UserFiles user{target_};
    user.Make();
    // The swap is the last file call of a build over a folder.
    RunWithFailures({}, [&] { return Write(); });
    const int swap = g_call;
    QDir(target_).removeRecursively();
    user.Make();

    QString error;
    ASSERT_EQ(RunWithFailures({{swap, EINVAL}}, [&] { return Write(&error); }), 1) << error.toStdString();
    EXPECT_EQ(SetState(target_), "new");
    user.ExpectKept(0);
    EXPECT_EQ(Left(), QStringList());
    const int moves = g_call - swap;
    EXPECT_EQ(moves, SampleChartFiles().size() + 1);  // the project's removal, then each file

    for (int m = 1; m <= moves; ++m) {
        QDir(target_).removeRecursively();
        user.Make();
        error.clear();
        ASSERT_EQ(RunWithFailures({{swap, EINVAL}, {swap + m, EROFS}}, [&] { return Write(&error); }), 0)
            << m;
        const std::string state = SetState(target_);
        if (m == 1) {
            EXPECT_EQ(state, "old");
            EXPECT_TRUE(error.contains(QLatin1String("not replaced"))) << error.toStdString();
        } else {
            EXPECT_FALSE(QFile::exists(target_ + QStringLiteral("/01.kiv"))) << m;
            EXPECT_TRUE(error.contains(QLatin1String("only partly replaced")) &&
                        error.contains(QLatin1String("01.kiv is missing")))
                << error.toStdString();
        }
        user.ExpectKept(m);
        EXPECT_EQ(Left(), QStringList()) << m;
    }
    ASSERT_EQ(Write(&error), 1) << error.toStdString();
    EXPECT_EQ(SetState(target_), "new");
}

// The steps of one build, in order.
std::vector<FileSystem::SaveStep> g_steps;
int RecordStep(FileSystem::SaveStep step)
{
    g_steps.push_back(step);
    return 0;
}

// The user's folders carried into the new folder hold the only names their
// files keep once the old folder goes: each is flushed to disk, as the new
// folder is, before the swap.
TEST_F(SampleFolderTest, CarriedFoldersAreFlushedBeforeTheSwap)
{
    const UserFiles user{target_};
    user.Make();  // two folders of the user's: shiomi and shiomi/2026
    g_steps.clear();
    FileSystem::SetSaveStepHook(RecordStep);
    QString error;
    const int written = Write(&error);
    FileSystem::SetSaveStepHook(nullptr);
    ASSERT_EQ(written, 1) << error.toStdString();
    user.ExpectKept(0);
    using FileSystem::SaveStep;
    // The carrying starts after the builder's last file is flushed; the swap
    // is the last step.
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps.back(), SaveStep::Rename);
    const auto lastFileSync = std::find(g_steps.rbegin(), g_steps.rend(), SaveStep::Sync);
    ASSERT_NE(lastFileSync, g_steps.rend());
    const auto carry = std::find(lastFileSync.base(), g_steps.end(), SaveStep::Write);
    ASSERT_NE(carry, g_steps.end());
    EXPECT_EQ(std::count(carry, g_steps.end(), SaveStep::SyncFolder), 3)  // both folders, then the new one
        << "steps after the carrying began: " << std::distance(carry, g_steps.end());
}

// A place the builder cannot write: a clear error naming why, and the old
// folder as it was with nothing beside it. Root writes into read-only
// folders, so a path through a file stands in for it there.
TEST_F(SampleFolderTest, AnUnwritablePlaceGivesAClearErrorAndLeavesTheOldFolderWhole)
{
    WriteAll(outer_.filePath(QStringLiteral("file")), "a file");
    target_ = outer_.filePath(QStringLiteral("file/sample-data"));
    QString error;
    EXPECT_EQ(Write(&error), 0);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << error.toStdString();
    EXPECT_EQ(ReadAll(outer_.filePath(QStringLiteral("file"))), "a file");

    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder: run as a user for that case";
    const QString parent = outer_.filePath(QStringLiteral("read-only"));
    target_ = parent + QStringLiteral("/sample-data");
    const UserFiles user{target_};
    user.Make();
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0555), 0);
    error.clear();
    const int written = Write(&error);
    ::chmod(QFile::encodeName(parent).constData(), 0755);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(error.contains(parent) && error.contains(QString::fromLocal8Bit(std::strerror(EACCES))) &&
                error.contains(QLatin1String("left as it was")))
        << error.toStdString();
    EXPECT_EQ(SetState(target_), "old");
    user.ExpectKept(0);
    EXPECT_EQ(Left(), QStringList());
}

TEST_F(SampleFolderTest, ATargetThatIsNoFolderIsRefused)
{
    WriteAll(target_, "a file");
    QString error;
    EXPECT_EQ(Write(&error), 0);
    EXPECT_TRUE(error.contains(QLatin1String("not a folder"))) << error.toStdString();
    EXPECT_EQ(ReadAll(target_), "a file");
    EXPECT_EQ(Left(), QStringList());
}

// make sample-data builds a folder again when any file of the set is
// missing: its list is the builder's.
TEST(SampleFolderMakefile, ListsEveryFileOfTheSet)
{
    const QString root = QDir::cleanPath(QStringLiteral(KIV_SAMPLE_SOURCE "/../../../.."));
    QProcess make;
    KivTesting::StartJudge(
        make, QStringLiteral("make"),
        {QStringLiteral("-s"), QStringLiteral("--no-print-directory"), QStringLiteral("-C"), root,
         QStringLiteral("--eval"), QStringLiteral("kiv-sample-files: ; @echo $(SAMPLE_FILES)"),
         QStringLiteral("kiv-sample-files")});
    if (!make.waitForStarted() || !make.waitForFinished(20000)) GTEST_SKIP() << "make is not available";
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    QStringList listed = QString::fromUtf8(make.readAllStandardOutput()).simplified().split(u' ');
    QStringList files = SampleChartFiles();
    listed.sort();
    files.sort();
    EXPECT_EQ(listed.join(u' ').toStdString(), files.join(u' ').toStdString());
}

}  // namespace
