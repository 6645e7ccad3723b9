/*
 * Checks loading and saving of engine objects by writing real files to a temporary folder and
 * reading them back, with a small test object standing in for an engine type. Each save is judged
 * from outside, by the raw bytes, the folder listing or tools such as unzip and openssl, as well
 * as by loading the result. The tests go from plain, zipped and numbered-backup saves through
 * failed, killed and concurrent ones to work copies, deferred loads and the enciphered form. Some
 * of them change static settings (temporary folder, project lookup, stamp identity) that outlive a
 * test, so they set these back at their end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sign.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/test_files.h"
#include "util/core/testing/recording_wait_ui.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_progress.h"
#include "platform/core/testing/judges.h"

namespace {

// A small engine object: "TOBJ", a text, and nothing else.
class TextObject : public QemBase {
public:
    QString text;
    // Makes WriteBinary fail before it writes a byte, which stands for an object that cannot be
    // stored.
    bool failWrite = false;
    // Makes ReadBinary refuse even a good body, to tell a reader's refusal from a damaged file or
    // a wrong password.
    bool refuseRead = false;
    // Counts calls of ReadBinary, refused ones included, so a test can prove that a body was not
    // read at all or not read twice.
    int reads = 0;
    // Starts at -1, which differs from the expected 0, so a ReadBinary that never ran cannot pass
    // for a silent one.
    int32_t levelWhileReading = -1;
    QString ioPathWhileWriting;

    int WriteBinary(CFile* file, int* code, ZuProgress*) override
    {
        // Taken before the failure check, so the path is recorded for failed writes too. During a
        // Save this is the temporary beside the target, because Save sets the I/O path before it
        // writes.
        ioPathWhileWriting = GetLoadedPath();
        if (failWrite) {
            if (code) *code = kQemIoWriteError;
            return 0;
        }
        const QByteArray utf8 = text.toUtf8();
        file->Write("TOBJ", 4);
        file->Write(utf8.constData(), static_cast<unsigned>(utf8.size()));
        return 1;
    }
    int ReadBinary(CFile* file, int* code, ZuProgress*) override
    {
        // Counted ahead of the header check, so a refused read counts as well.
        ++reads;
        levelWhileReading = QemNotifyLevel();
        char magic[4];
        if (refuseRead || file->Read(magic, 4) != 4 || std::memcmp(magic, "TOBJ", 4) != 0) {
            if (code) *code = kQemIoBadHeader;
            return 0;
        }
        // The subtraction cannot go below zero: reading four header bytes has already succeeded.
        // "TOBJbody" has 8 bytes and leaves 4 for the text; a bare "TOBJ" leaves an empty text.
        QByteArray rest(static_cast<qsizetype>(file->GetLength() - 4), '\0');
        file->Read(rest.data(), static_cast<unsigned>(rest.size()));
        text = QString::fromUtf8(rest);
        return 1;
    }
};

using KivTesting::ReadAll;
using KivTesting::WriteAll;

// The exact bytes WriteBinary produces for a text: "v1" gives the six bytes "TOBJv1". Keep the two
// in step, since the tests compare whole files with this.
QByteArray Plain(const QString& text) { return "TOBJ" + text.toUtf8(); }

// Runs a tool; its standard output, or a null array when it cannot run.
QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    // A tool that does not start or runs longer than 20 seconds gives the null array and leaves
    // exitCode untouched. Callers therefore preset it to -1, which cannot be taken for success.
    if (!p.waitForStarted() || !p.waitForFinished(20000)) return {};
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// Every test gets a new, empty folder, so listings can be compared exactly and no file carries
// over to the next test.
class QemBaseFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(QemBaseFile, PlainSaveAndLoad)
{
    TextObject o;
    o.text = QStringLiteral("海図 one");
    // Set first, so that IsModified being false afterwards shows the save cleared it.
    o.SetModified(true);
    int code = 0;
    ASSERT_EQ(o.SaveAs(Path("map.qem"), &code, nullptr), 1) << code;
    EXPECT_FALSE(o.IsModified());
    EXPECT_EQ(o.GetPathName(), Path("map.qem"));
    EXPECT_EQ(ReadAll(Path("map.qem")), Plain(o.text));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{"map.qem"});  // the temporary went into place

    TextObject back;
    ASSERT_EQ(back.Load(Path("map.qem"), &code, nullptr), 1);
    EXPECT_EQ(back.text, o.text);
    // Load holds the notification level at 0 while ReadBinary runs; the next check shows that the
    // level is back at 1 once Load has returned.
    EXPECT_EQ(back.levelWhileReading, 0);  // nothing read reports changes
    EXPECT_EQ(QemNotifyLevel(), 1);
    EXPECT_EQ(back.GetPathName(), Path("map.qem"));
    EXPECT_EQ(back.GetLoadedPath(), Path("map.qem"));
    EXPECT_FALSE(back.IsFileChanged(Path("map.qem")));
    EXPECT_NE(back.GetTime(1), 0.0);

    // Reset before each failing call, so the code checked afterwards can only come from that call.
    code = 0;
    EXPECT_EQ(back.Load(Path("missing.qem"), &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoCannotRead);
    code = 0;
    EXPECT_EQ(back.SaveAs(QString(), &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoNoPath);
    // Plain ftp and http are never fetched by a load.
    for (const char* address : {"ftp://example.org/a.qem", "http://example.org/a.qem"}) {
        code = 0;
        EXPECT_EQ(back.Load(QString::fromLatin1(address), &code, nullptr), 0);
        EXPECT_EQ(code, kQemIoCannotRead);
    }
}

TEST_F(QemBaseFile, ZipContainers)
{
    TextObject o;
    o.text = QStringLiteral("zipped");
    int code = 0;
    ASSERT_EQ(o.SaveAs(Path("X.NAVZZ"), &code, nullptr), 1) << code;
    const QByteArray listing = RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), Path("X.NAVZZ")});
    // The one entry carries the container's own name without the ZZ and in lower case: "X.NAVZZ"
    // holds "x.nav".
    EXPECT_EQ(listing, QByteArray("x.nav\n"));  // zipinfo comes with unzip
    int exitCode = -1;
    // The -t switch makes unzip extract in memory and compare checksums, so exit code 0 vouches
    // for the entry's data as well as its name.
    RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), Path("X.NAVZZ")}, &exitCode);
    EXPECT_EQ(exitCode, 0);

    TextObject back;
    ASSERT_EQ(back.Load(Path("X.NAVZZ"), &code, nullptr), 1);
    EXPECT_EQ(back.text, QStringLiteral("zipped"));

    // An .ATAV container names its entry after the temporary file.
    ASSERT_EQ(o.SaveAs(Path("pack.atav"), &code, nullptr), 1);
    const QByteArray atav = RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), Path("pack.atav")});
    EXPECT_EQ(atav, QByteArray("pack-.atav\n"));
    ASSERT_EQ(back.Load(Path("pack.atav"), &code, nullptr), 1);

    // Not an archive although the name says so: read as a plain file.
    WriteAll(Path("plain.navzz"), Plain(QStringLiteral("flat")));
    // The unzip attempt yields no file here, and Load then falls back to reading the path as it
    // stands.
    ASSERT_EQ(back.Load(Path("plain.navzz"), &code, nullptr), 1);
    EXPECT_EQ(back.text, QStringLiteral("flat"));

    // ".zz" is three characters with its dot: a plain file.
    ASSERT_EQ(o.SaveAs(Path("a.zz"), &code, nullptr), 1);
    // IsZipPath wants more than three characters: ".ZZ" has exactly three, while ".NAVZZ" has six.
    EXPECT_EQ(ReadAll(Path("a.zz")), Plain(QStringLiteral("zipped")));
}

TEST_F(QemBaseFile, NumberedBackups)
{
    WriteAll(Path("map$1.qem"), "one");
    WriteAll(Path("map$3.qem"), "three");
    WriteAll(Path("map.qem"), "previous");
    TextObject o;
    o.text = QStringLiteral("v1");
    // Zero asks Save to choose the number itself and hand it back through the pointer.
    uint32_t counter = 0;
    int code = 0;
    ASSERT_EQ(o.Save(Path("map.qem"), &counter, 0, &code, nullptr), 1) << code;
    // The number follows the highest one in use: with 1 and 3 present it is 4, and the gap at 2 is
    // not filled.
    EXPECT_EQ(counter, 4u);
    EXPECT_EQ(ReadAll(Path("map$4.qem")), QByteArray("previous"));
    EXPECT_EQ(ReadAll(Path("map.qem")), Plain("v1"));

    o.text = QStringLiteral("v2");
    ASSERT_EQ(o.Save(Path("map.qem"), &counter, 0, &code, nullptr), 1);
    // The counter is no longer zero, so Save keeps it. The second save puts its backup under the
    // same name, and "v1" takes the place of "previous" there.
    EXPECT_EQ(counter, 4u);
    EXPECT_EQ(ReadAll(Path("map$4.qem")), Plain("v1"));
    EXPECT_EQ(ReadAll(Path("map.qem")), Plain("v2"));

    // Loading a backup: the object's path is the name without "$2".
    WriteAll(Path("map$2.qem"), Plain("two"));
    TextObject back;
    ASSERT_EQ(back.Load(Path("map$2.qem"), &code, nullptr), 1);
    EXPECT_EQ(back.GetPathName(), Path("map.qem"));
    EXPECT_EQ(back.GetBackupNumber(), 2);
    EXPECT_EQ(back.text, QStringLiteral("two"));
    // Load takes the file stamp from the numbered file it really read, although the object's path
    // name has lost the number.
    EXPECT_FALSE(back.IsFileChanged(Path("map$2.qem")));
}

TEST_F(QemBaseFile, FailedSavesKeepThePreviousFile)
{
    WriteAll(Path("map.qem"), "previous");
    TextObject o;
    o.failWrite = true;
    int code = 0;
    // The write fails in the temporary file, before Save touches the target, so both the old
    // content and the folder listing stay as they were.
    EXPECT_EQ(o.SaveAs(Path("map.qem"), &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoWriteError);
    EXPECT_EQ(ReadAll(Path("map.qem")), QByteArray("previous"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"map.qem"});

    // The backup cannot be made (a folder holds its name): nothing moves,
    // and the failed save leaves no temporary behind.
    o.failWrite = false;
    o.text = QStringLiteral("new");
    // A non-empty folder can be neither replaced by a file nor removed as one, so the name for
    // backup 7 stays blocked.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("map$7.qem/inside")));
    uint32_t counter = 7;
    code = 0;
    EXPECT_EQ(o.Save(Path("map.qem"), &counter, 0, &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoCannotMove);
    EXPECT_EQ(ReadAll(Path("map.qem")), QByteArray("previous"));
    // Only files are listed, so the blocking folder does not show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"map.qem"});

    // The target itself cannot be replaced (a non-empty folder).
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken.qem/inside")));
    code = 0;
    EXPECT_EQ(o.SaveAs(Path("taken.qem"), &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoCannotMove);
    EXPECT_TRUE(QFileInfo(Path("taken.qem")).isDir());
}

// Saves with a backup counter, plain and zipped, killed before every file
// call and at random moments: the path always holds the old or the new
// file (never nothing), the backup the old one once the new one stands, and
// the next save leaves no temporaries.
TEST_F(QemBaseFile, InterruptedSavesWithBackupNeverLoseThePath)
{
    // The two names take different ways to the target: "map.qem" is put in place by SafeSave's
    // Commit, "map.navzz" by ZuUnzip::ZipFile. Both have to keep the same promise.
    for (const char* name : {"map.qem", "map.navzz"}) {
        const QString path = Path(QString::fromLatin1(name));
        // "map.qem" becomes "map$2.qem", the name Save makes for backup number 2.
        const QString backup = Path(QString::fromLatin1(name).replace(u'.', QStringLiteral("$2.")));
        TextObject older;
        older.text = QStringLiteral("old ").repeated(20000);
        ASSERT_EQ(older.SaveAs(path, nullptr, nullptr), 1);
        const QByteArray old = ReadAll(path);
        TextObject newer;
        newer.text = QStringLiteral("new ").repeated(30000);
        auto save = [&] {
            // A fresh 2 for each run keeps the backup under one known name; a counter of 0 would
            // let Save choose a new number each time.
            uint32_t counter = 2;
            newer.Save(path, &counter, 0, nullptr, nullptr);
        };
        QByteArray fresh;
        auto check = [&](int k) {
            TextObject now;
            ASSERT_EQ(now.Load(path, nullptr, nullptr), 1) << name << " " << k;
            EXPECT_TRUE(now.text == older.text || now.text == newer.text) << name << " " << k;
            // The backup is made before the rename, so once the new file is in place the old one
            // must already be complete under the backup name. While the old file still stands, the
            // backup may or may not exist.
            if (now.text == newer.text) {
                EXPECT_EQ(ReadAll(backup), old) << name << " " << k;
            }
            if (k == 0) return;
            // Puts the starting state back, so each interruption is judged alone and not against
            // the result of an earlier one.
            WriteAll(path, old);
            QFile::remove(backup);
        };
        EXPECT_GE(KivTesting::KillAtEveryStep(save, check), 4) << name;
        EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList()) << name;
        // Start the random kills from the old file with no backup, whatever the last stepped run
        // left.
        WriteAll(path, old);
        QFile::remove(backup);
        KivTesting::KillAtRandomMoments(
            save, [&](int) { check(1); }, 30, 71);
        // A single undisturbed save has to clear whatever the killed ones left beside the target.
        save();
        EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList()) << name;
    }
}

// Zipped and enciphered saves killed before every file call and at random
// moments leave nothing in the temporary folder, and the next save of the
// target removes what they left beside it. The zip's work copy is written
// beside the target, so that what the object resolves against its I/O path
// while it writes (members stored relative to the file) is the target's
// folder.
TEST_F(QemBaseFile, InterruptedZippedAndEncipheredSavesLeaveNoWorkCopies)
{
    QTemporaryDir temp;
    // Sends general temporary files to a folder apart from the target's, so anything left behind
    // can be told apart by place.
    ZuPath::SetTempFolder(temp.path());
    const QString password = QStringLiteral("pw");
    struct Case {
        const char* name;
        int flags;
    };
    // Covers a zipped plain body, a zipped enciphered one, an enciphered file without a container,
    // and the ".atav" form, whose entry is named differently.
    for (const Case& c :
         {Case{"map.qezz", 0}, Case{"map.qezz", 1}, Case{"map.qems", 1}, Case{"pack.atav", 0}}) {
        const QString path = Path(QString::fromLatin1(c.name));
        TextObject o;
        // Set in all four cases but used for writing only where flags has bit 1. On loading, a
        // plain body is recognised by its missing trailer before the password is looked at.
        o.SetPassword(&password, 0);
        o.text = QStringLiteral("chart ").repeated(40000);
        auto save = [&] { o.Save(path, nullptr, c.flags, nullptr, nullptr); };
        auto check = [&](int k) {
            // Hidden entries and folders count too. The listing is joined into one string, so a
            // failure prints the names of what was left.
            EXPECT_EQ(QDir(temp.path())
                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                          .join(u' ')
                          .toStdString(),
                      "")
                << c.name << " " << k;
        };
        EXPECT_GE(KivTesting::KillAtEveryStep(save, check), 2) << c.name;
        KivTesting::KillAtRandomMoments(save, check, 20, 13);
        int code = 0;
        ASSERT_EQ(o.Save(path, nullptr, c.flags, &code, nullptr), 1) << c.name << " " << code;
        EXPECT_EQ(QFileInfo(o.ioPathWhileWriting).absolutePath(), QFileInfo(path).absolutePath()) << c.name;
        // After one completed save the target must be alone in its folder, which shows that the
        // leftovers of all the killed saves were swept up.
        EXPECT_EQ(QDir(dir.path())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                      .join(u' ')
                      .toStdString(),
                  c.name);
        check(0);
        TextObject back;
        back.SetPassword(&password, 0);
        ASSERT_EQ(back.Load(path, &code, nullptr), 1) << c.name << " " << code;
        EXPECT_EQ(back.text, o.text);
        // The next case expects to find only its own file, so this one has to go first.
        QFile::remove(path);
    }
    // The folder set above is deleted when temp goes out of scope, so the setting must not keep
    // naming it.
    ZuPath::SetTempFolder({});
}

// Two programs saving the same file at once never share a temporary.
TEST_F(QemBaseFile, ConcurrentSavesOfOneFileAllSucceed)
{
    for (const char* name : {"both.qem", "both.atav"}) {
        const QString path = Path(QString::fromLatin1(name));
        // Three writers with 15 saves each make 45 saves of one path, and a single failed save
        // fails the test.
        ASSERT_TRUE(KivTesting::RunConcurrently(3, [&](int p) {
            TextObject o;
            o.text = QStringLiteral("writer %1 ").arg(p).repeated(2000);
            for (int i = 0; i < 15; ++i) {
                int code = 0;
                if (o.SaveAs(path, &code, nullptr) != 1) return false;
            }
            return true;
        })) << name;
        TextObject back;
        ASSERT_EQ(back.Load(path, nullptr, nullptr), 1);
        // Any writer may come last, so only a whole, readable file is required, not a particular
        // one.
        EXPECT_TRUE(back.text.startsWith(QStringLiteral("writer "))) << name;
    }
    EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList());
}

TEST_F(QemBaseFile, ModeBitsCarryOver)
{
    WriteAll(Path("map.qem"), "previous");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("map.qem")).constData(), 0640), 0);
    TextObject o;
    // The new file is created under a temporary name with a mode of its own; Save reads the old
    // file's mode before the rename and applies it afterwards.
    ASSERT_EQ(o.SaveAs(Path("map.qem"), nullptr, nullptr), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("map.qem")).constData(), &st), 0);
    // The mask drops the file-type bits of st_mode and keeps the permission and set-id bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(Path("map.qem")), Plain(QString()));
}

TEST_F(QemBaseFile, WorkFiles)
{
    TextObject o;
    o.text = QStringLiteral("work");
    const QString first = Path("a~bk~.qem"), second = Path("b~bk~.qem");
    ASSERT_EQ(o.SaveWorkFile(&first, nullptr, nullptr), 1);
    EXPECT_EQ(o.GetWorkPathName(), first);
    // A new work path replaces the old: the second copy is committed first and the first one
    // deleted after that, so a work copy exists throughout.
    ASSERT_EQ(o.SaveWorkFile(&second, nullptr, nullptr), 1);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(ReadAll(second), Plain("work"));
    o.text = QStringLiteral("again");
    ASSERT_EQ(o.SaveWorkFile(nullptr, nullptr, nullptr), 1);  // over the current copy
    EXPECT_EQ(ReadAll(second), Plain("again"));
    // A real save removes the work copy.
    ASSERT_EQ(o.SaveAs(Path("real.qem"), nullptr, nullptr), 1);
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(o.GetWorkPathName().isEmpty());
}

TEST_F(QemBaseFile, DeferredLoad)
{
    WriteAll(Path("layer.qem"), Plain("body"));
    TextObject o;
    o.SetPathName(Path("layer.qem"));
    o.SetKeyPair(QStringLiteral("@ReadInfo"), QStringLiteral("1"));
    // Only state 1 lets LoadDeferred go ahead; with 2 it returns 0 without opening the file.
    o.SetLoadState(2);
    EXPECT_EQ(o.LoadDeferred(0, nullptr), 0);
    EXPECT_EQ(o.reads, 0);
    o.SetLoadState(1);
    RecordingWaitUi ui;
    ASSERT_EQ(o.LoadDeferred(0, nullptr), 1);
    // With no progress object the wait cursor is shown once, and the next check shows it is taken
    // away again when the load ends.
    EXPECT_EQ(ui.cursorShown, 1);
    EXPECT_FALSE(ui.cursor);
    EXPECT_EQ(o.GetLoadState(), 2);
    EXPECT_EQ(o.text, QStringLiteral("body"));
    // A successful deferred load removes this key, which was set above.
    EXPECT_TRUE(o.GetKeyPair(QStringLiteral("@ReadInfo")).isEmpty());

    // A progress object shows the load itself: no cursor.
    o.SetLoadState(1);
    ZuProgress progress;
    ASSERT_EQ(o.LoadDeferred(0, &progress), 1);
    EXPECT_EQ(ui.cursorShown, 1);

    o.SetLoadState(1);
    QFile::remove(Path("layer.qem"));
    EXPECT_EQ(o.LoadDeferred(0, nullptr), 0);
    // The state is 3 during the attempt and goes back to 1 on failure, so the load can be tried
    // again later.
    EXPECT_EQ(o.GetLoadState(), 1);
}

// The project lookup below captures nothing, so it reaches the test's project through this
// pointer.
QemBase* g_project = nullptr;

TEST_F(QemBaseFile, DeferredLoadFindsAMovedMemberBesideItsProject)
{
    // The member's recorded folder is gone; the project's folder holds it.
    WriteAll(Path("member.qem"), Plain("moved"));
    TextObject project;
    // Only the project's path name matters, as the folder to search; no project file is ever
    // written.
    project.SetPathName(Path("project.qem"));
    g_project = &project;
    QemBase::SetProjectLookup([](int32_t id) {
        return id == 7 ? QemBase::ProjectRef{nullptr, g_project} : QemBase::ProjectRef{};
    });
    TextObject o;
    o.SetPathName(Path("gone/member.qem"));
    o.SetLoadState(1);
    // The failed attempt leaves the load state at 1, which is why the second call below needs no
    // reset.
    EXPECT_EQ(o.LoadDeferred(0, nullptr), 0);  // no project: nothing to resolve against
    o.SetProjectId(7);
    EXPECT_EQ(o.GetProjectObject(), &project);
    EXPECT_EQ(o.GetProject(), nullptr);
    const int loaded = o.LoadDeferred(0, nullptr);
    // Removed before the assertion, since a failed ASSERT leaves the test at once and the lookup
    // would then still lead to a project that no longer exists.
    QemBase::SetProjectLookup(nullptr);
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(o.text, QStringLiteral("moved"));
    // The object still has project id 7, but without a lookup the id leads nowhere.
    EXPECT_EQ(o.GetProjectObject(), nullptr);
}

// --- the enciphered form ---

TEST_F(QemBaseFile, EncipheredRoundTripAndTrailer)
{
    QemSignArray::SetStampIdentity(7, 8, QStringLiteral("user"), QStringLiteral("host"), {});
    TextObject o;
    o.text = QStringLiteral("secret chart");
    // Not ASCII, so it tests the conversion to CP932: two bytes for each katakana and one for the
    // digit, five in all.
    const QString password = QStringLiteral("パス1");
    o.SetPassword(&password, 0);
    int code = 0;
    ASSERT_EQ(o.Save(Path("map.qems"), nullptr, 1, &code, nullptr), 1) << code;
    const QByteArray bytes = ReadAll(Path("map.qems"));
    ASSERT_GT(bytes.size(), 16);
    EXPECT_EQ(bytes.right(8), QByteArray("%6-al#*\0", 8));
    EXPECT_EQ(bytes.indexOf("secret"), -1);
    // The last 16 bytes are the stamp block's length in 8 bytes, then the 8-byte trailer, so the
    // length starts at size - 16.
    const int64_t stampLength =
        QemBytes::GetI64(reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size() - 16);
    const qsizetype bodyLength = bytes.size() - 16 - static_cast<qsizetype>(stampLength);
    // RC4 is a stream cipher and adds no padding, so the body keeps its length: 4 bytes of "TOBJ"
    // and 12 of "secret chart" make 16.
    EXPECT_EQ(bodyLength, Plain(o.text).size());
    ASSERT_NE(o.GetEditStamps(), nullptr);
    ASSERT_EQ(o.GetEditStamps()->stamps.size(), 1u);

    TextObject back;
    back.SetPassword(&password, 0);
    ASSERT_EQ(back.Load(Path("map.qems"), &code, nullptr), 1) << code;
    EXPECT_EQ(back.text, o.text);
    ASSERT_NE(back.GetEditStamps(), nullptr);
    ASSERT_EQ(back.GetEditStamps()->stamps.size(), 1u);
    EXPECT_EQ(back.GetEditStamps()->stamps[0].id1, 7);
    EXPECT_EQ(back.GetEditStamps()->stamps[0].texts[0], QStringLiteral("user"));
    EXPECT_EQ(back.GetEditStamps()->stamps[0].time, o.GetEditStamps()->stamps[0].time);
    const QByteArray sha1 = QCryptographicHash::hash(Plain(o.text), QCryptographicHash::Sha1);
    // The digest covers the whole plain body, "TOBJ" included, and not just the text.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back.GetEditStamps()->digest.data()), 20), sha1);

    // A second enciphered save in the same run renews the last stamp.
    ASSERT_EQ(o.Save(Path("map.qems"), nullptr, 1, &code, nullptr), 1);
    EXPECT_EQ(o.GetEditStamps()->stamps.size(), 1u);
    // The identity is static and would otherwise go into the stamps of later tests.
    QemSignArray::SetStampIdentity(0, 0, {}, {}, {});
}

TEST_F(QemBaseFile, OpenSslDeciphersTheBody)
{
    TextObject o;
    // The body has 70004 bytes against 65536 in a chunk, so the key stream has to run on across
    // the chunk border to decipher correctly.
    o.text = QString(70000, QChar(u'k'));  // more than one 64 KB chunk
    const QString password = QStringLiteral("abc");
    o.SetPassword(&password, 0);
    ASSERT_EQ(o.WriteFile(Path("big.qems"), 1, nullptr, nullptr), 1);
    const QByteArray bytes = ReadAll(Path("big.qems"));
    // The enciphered body stands at the very start of the file, so cutting off the stamp block and
    // the tail leaves exactly what openssl has to decipher.
    const QByteArray body = bytes.left(Plain(o.text).size());
    WriteAll(Path("body.bin"), body);
    // The RC4 key is the first 16 of the 20 SHA-1 bytes, written in hex as openssl's -K expects.
    const QByteArray key = QCryptographicHash::hash("abc", QCryptographicHash::Sha1).left(16).toHex();
    EXPECT_EQ(key, QByteArray("a9993e364706816aba3e25717850c26c"));  // FIPS 180 "abc"
    int exitCode = -1;
    const QByteArray plain =
        RunTool(QStringLiteral("openssl"),
                {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-rc4"), QStringLiteral("-K"),
                 QString::fromLatin1(key), QStringLiteral("-nosalt"), QStringLiteral("-provider"),
                 QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default"),
                 QStringLiteral("-in"), Path("body.bin")},
                &exitCode);
    // OpenSSL 3 keeps RC4 in its legacy provider, which not every system installs; the test is
    // then skipped rather than failed.
    if (plain.isNull() || exitCode != 0) GTEST_SKIP() << "openssl with the legacy provider is not available";
    EXPECT_EQ(plain, Plain(o.text));
}

TEST_F(QemBaseFile, EncipheredFailures)
{
    TextObject o;
    o.text = QStringLiteral("guarded");
    WriteAll(Path("map.qems"), "previous");
    int code = 0;
    // No password: nothing written, the old file stays.
    EXPECT_EQ(o.Save(Path("map.qems"), nullptr, 1, &code, nullptr), 0);
    EXPECT_EQ(code, kQemIoNoPassword);
    // The missing password is noticed before WriteEncryptedFile creates anything, and Save never
    // gets as far as the rename.
    EXPECT_EQ(ReadAll(Path("map.qems")), QByteArray("previous"));

    const QString password = QStringLiteral("right");
    o.SetPassword(&password, 0);
    ASSERT_EQ(o.Save(Path("map.qems"), nullptr, 1, &code, nullptr), 1);

    TextObject back;
    code = 0;
    EXPECT_EQ(back.Load(Path("map.qems"), &code, nullptr), 0);  // no password
    EXPECT_EQ(code, kQemIoNoPassword);

    const QString wrong = QStringLiteral("wrong");
    back.SetPassword(&wrong, 0);
    auto file = ZuFile::OpenRead(Path("map.qems"));
    ASSERT_TRUE(file);
    code = 0;
    // Called directly because Load turns every negative result into 0, and the exact result
    // matters here.
    EXPECT_EQ(back.ReadEncryptedFile(file.get(), wrong, 0, &code, nullptr), QemBase::kEncWrongPassword);
    EXPECT_EQ(code, kQemIoWrongPassword);
    // Neither the missing nor the wrong password let undeciphered bytes reach ReadBinary.
    EXPECT_EQ(back.reads, 0);

    // A plain file has no trailer: 0, and Load reads it as plain.
    WriteAll(Path("plain.qem"), Plain("open"));
    auto plainFile = ZuFile::OpenRead(Path("plain.qem"));
    // "TOBJopen" has 8 bytes, fewer than the 16 of the tail, so the length alone rules out the
    // enciphered form.
    EXPECT_EQ(back.ReadEncryptedFile(plainFile.get(), wrong, 0, &code, nullptr), 0);
    ASSERT_EQ(back.Load(Path("plain.qem"), &code, nullptr), 1);

    // A deciphered body that its reader refuses keeps the reader's code and
    // is not read a second time as a plain file.
    TextObject refusing;
    refusing.refuseRead = true;
    refusing.SetPassword(&password, 0);
    code = 0;
    EXPECT_EQ(refusing.Load(Path("map.qems"), &code, nullptr), 0);
    // ReadEncryptedFile fills in its own code only where the reader left it at 0, so the more
    // exact bad-header code gets through.
    EXPECT_EQ(code, kQemIoBadHeader);
    EXPECT_EQ(refusing.reads, 1);
}

TEST_F(QemBaseFile, DamagedEncipheredFiles)
{
    TextObject o;
    o.text = QStringLiteral("fragile");
    const QString password = QStringLiteral("pw");
    o.SetPassword(&password, 0);
    ASSERT_EQ(o.WriteFile(Path("good.qems"), 1, nullptr, nullptr), 1);
    const QByteArray good = ReadAll(Path("good.qems"));
    const qsizetype n = good.size();
    // Start of the stamp block, found by going back from the end over the tail and the stored
    // length. For "fragile" the body has 4 + 7 bytes, so this is 11.
    const qsizetype head =
        n - 16 -
        static_cast<qsizetype>(QemBytes::GetI64(reinterpret_cast<const uint8_t*>(good.constData()) + n - 16));

    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        int code;
    };
    // Takes its bytes by value, so every case damages a copy and the good file stays intact for
    // the next.
    auto setLength = [](QByteArray b, int64_t v) {
        QemBytes::PutI64(reinterpret_cast<uint8_t*>(b.data()) + b.size() - 16, v);
        return b;
    };
    // A stored length that cannot fit is found before any deciphering and reported as damage. The
    // bare trailer is such a case: its 16 bytes leave room 0, and no length is below that. Flipped
    // bytes pass the length check and show up only as a mismatch, which looks the same as a wrong
    // password.
    const Case cases[] = {
        {"stamp length beyond the file", [&](QByteArray b) { return setLength(b, 1 << 30); }, kQemIoDamaged},
        {"negative stamp length", [&](QByteArray b) { return setLength(b, -5); }, kQemIoDamaged},
        {"stamp length below its head", [&](QByteArray b) { return setLength(b, 50); }, kQemIoDamaged},
        {"body byte flipped",
         [](QByteArray b) {
             // Offset 2 lies in the enciphered "TOBJ". The stamp block still reads well, and the
             // flipped bit comes to light only when the body's SHA-1 is compared with the stored
             // digest.
             b[2] = static_cast<char>(b[2] ^ 1);
             return b;
         },
         kQemIoWrongPassword},
        {"stamp head flipped",
         [&](QByteArray b) {
             // Spoils the head of the stamp block, so reading the stamps fails and the body is
             // never deciphered.
             b[head + 1] = static_cast<char>(b[head + 1] ^ 0x55);
             return b;
         },
         kQemIoWrongPassword},
        {"only the trailer", [&](QByteArray b) { return b.right(16); }, kQemIoDamaged},
    };
    for (const Case& c : cases) {
        WriteAll(Path("bad.qems"), c.damage(good));
        TextObject back;
        back.SetPassword(&password, 0);
        int code = 0;
        EXPECT_EQ(back.Load(Path("bad.qems"), &code, nullptr), 0) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

}  // namespace
