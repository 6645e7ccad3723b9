#include "util/core/zu_unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "platform/core/testing/interrupted_save.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "platform/core/testing/judges.h"

namespace {

QString Fixture(const char* name) { return QStringLiteral(KIV_TESTDATA "/zip/") + QLatin1String(name); }

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs an Info-ZIP tool; its output, or empty when it failed.
QString Tool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    p.waitForFinished(10000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every test extracts into a temporary folder of its own, inside a parent,
// so that anything escaping it would show up beside it.
class ZuUnzipTest : public ::testing::Test {
protected:
    QTemporaryDir outer;
    QString temp;
    void SetUp() override
    {
        temp = outer.path() + QStringLiteral("/tmp/");
        QDir().mkpath(temp);
        ZuPath::SetTempFolder(temp);
    }
    void TearDown() override { ZuPath::SetTempFolder({}); }
    QStringList OuterEntries() const
    {
        return QDir(outer.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
};

}  // namespace

TEST_F(ZuUnzipTest, OpenFailures)
{
    ZuUnzip z;
    EXPECT_EQ(z.Open(outer.path() + "/missing.zip"), 0);
    EXPECT_EQ(z.Open(Fixture("empty.zip")), 0);
    const QString garbage = outer.path() + "/garbage.zip";
    Write(garbage, QByteArray(300, 'x'));
    EXPECT_EQ(z.Open(garbage), 0);
    std::vector<QString> names;
    EXPECT_EQ(z.GetEntryNames(names), 0);
    QString out;
    EXPECT_FALSE(z.ExtractToTemp("x", out));
    EXPECT_FALSE(z.ExtractAllNested(names, 1));
}

// Folders are made for a nested entry and removed again with its last file,
// never the temporary folder itself; names match without case, first wins,
// and a read-only entry is written writable.
TEST_F(ZuUnzipTest, ExtractToTempAndCleanUp)
{
    {
        ZuUnzip z;
        ASSERT_EQ(z.Open(Fixture("tree.zip")), 5);
        std::vector<QString> names;
        EXPECT_EQ(z.GetEntryNames(names), 5);
        EXPECT_EQ(names, (std::vector<QString>{"a/", "a/b/", "a/b/c.kml", "Same.txt", "SAME.txt"}));

        QString kml;
        ASSERT_TRUE(z.ExtractToTemp("A/B/C.KML", kml));
        EXPECT_EQ(QFileInfo(kml).canonicalFilePath(), QFileInfo(temp + "a/b/c.kml").canonicalFilePath());
        EXPECT_EQ(ReadAll(kml), "<kml/>");

        QString same;
        ASSERT_TRUE(z.ExtractToTemp("same.TXT", same));
        EXPECT_EQ(ReadAll(same), "first");
        EXPECT_TRUE(QFileInfo(same).isWritable());

        QString none;
        EXPECT_FALSE(z.ExtractToTemp("nothere.txt", none));
    }
    EXPECT_FALSE(QFileInfo::exists(temp + "a"));
    EXPECT_FALSE(QFileInfo::exists(temp + "Same.txt"));
    EXPECT_TRUE(QFileInfo(temp).isDir());
}

// A target that cannot be deleted (here a folder in the way) gives way to the
// first free numbered name.
TEST_F(ZuUnzipTest, ExtractToTempNumbersBlockedTarget)
{
    QDir().mkpath(temp + "ok.txt/keep");
    Write(temp + "ok-1.txt", "older");
    ZuUnzip z;
    ASSERT_GT(z.Open(Fixture("hostile.zip")), 0);
    QString out;
    ASSERT_TRUE(z.ExtractToTemp("ok.txt", out));
    EXPECT_EQ(QFileInfo(out).fileName(), "ok-2.txt");
    EXPECT_EQ(ReadAll(out), "fine");

    QString again;
    ASSERT_TRUE(z.ExtractToTemp("ok.txt", again));
    EXPECT_EQ(QFileInfo(again).fileName(), "ok-3.txt");
    EXPECT_EQ(ReadAll(temp + "ok-1.txt"), "older");
}

// Names that would leave the temporary folder are refused and nothing is
// written outside it.
TEST_F(ZuUnzipTest, HostileEntryNamesRefused)
{
    ZuUnzip z;
    ASSERT_EQ(z.Open(Fixture("hostile.zip")), 6);
    for (const char* name : {"../evil.txt", "/abs.txt", "C:/drive.txt", "a/../../up.txt", "..\\back.txt"}) {
        QString out;
        EXPECT_FALSE(z.ExtractToTemp(QString::fromUtf8(name), out)) << name;
    }
    std::vector<QString> names;
    EXPECT_FALSE(z.ExtractAllNested(names, 0));
    EXPECT_EQ(names.size(), 1u);  // ok.txt, before the first hostile entry
    EXPECT_EQ(OuterEntries(), QStringList{"tmp"});
    EXPECT_FALSE(QFileInfo::exists("/abs.txt") && ReadAll("/abs.txt") == "bad");

    EXPECT_FALSE(ZuUnzip::IsSafeEntryName(QStringView(u"a\0b", 3).toString()));
    EXPECT_TRUE(ZuUnzip::IsSafeEntryName("dir/..x/y..z.kml"));
}

TEST_F(ZuUnzipTest, ExtractAllNestedDepth)
{
    struct Case {
        int depth;
        std::vector<QString> files;
    };
    for (const Case& c : {Case{0, {"inner.zip", "top.txt"}}, Case{1, {"inner.zip", "deep.txt", "top.txt"}}}) {
        ZuUnzip z;
        ASSERT_EQ(z.Open(Fixture("nested.zip")), 2);
        std::vector<QString> names;
        ASSERT_TRUE(z.ExtractAllNested(names, c.depth));
        std::vector<QString> files;
        for (const QString& n : names) {
            files.push_back(QFileInfo(n).fileName());
            EXPECT_TRUE(QFileInfo::exists(n)) << n.toStdString();
        }
        EXPECT_EQ(files, c.files) << c.depth;
        if (c.depth == 1) {
            EXPECT_EQ(ReadAll(names[1]), "deep");
        }
    }
    EXPECT_TRUE(QDir(temp).isEmpty());
}

// Nothing half-written remains of an entry that fails its CRC check: not
// in the temporary folder, not at the destination, and a file already at
// the destination is kept.
TEST_F(ZuUnzipTest, DamagedEntryFails)
{
    ZuUnzip z;
    ASSERT_EQ(z.Open(Fixture("badcrc.zip")), 1);
    QString out;
    EXPECT_FALSE(z.ExtractToTemp("x.txt", out));
    EXPECT_TRUE(QDir(temp).isEmpty());
    std::vector<QString> names;
    EXPECT_FALSE(z.ExtractAllNested(names, 0));
    EXPECT_TRUE(QDir(temp).isEmpty());
    EXPECT_FALSE(z.ExtractTo("x.txt", outer.path() + "/x.txt"));
    EXPECT_FALSE(QFileInfo::exists(outer.path() + "/x.txt"));
    Write(outer.path() + "/kept.txt", "kept");
    EXPECT_FALSE(z.ExtractTo("x.txt", outer.path() + "/kept.txt"));
    EXPECT_EQ(ReadAll(outer.path() + "/kept.txt"), "kept");
    EXPECT_EQ(OuterEntries(), (QStringList{"kept.txt", "tmp"}));
}

// Any input that is not a zip archive, even an empty file, is refused once
// (the stream is closed exactly once).
TEST_F(ZuUnzipTest, OpenDirectRefusesNonZipInput)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("PK"), QByteArray(5000, 'x'),
                                    QByteArray("PK\x05\x06") + QByteArray(18, '\xff')}) {
        const QString path = outer.path() + "/input.bin";
        Write(path, bytes);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ZuUnzip z;
        EXPECT_EQ(z.OpenDirect(fd), 0) << bytes.size();
        EXPECT_EQ(::close(fd), 0);
    }
}

// ExtractTo killed at every step and at random moments, and failing at every
// step (a full disk): the destination holds the old file or the whole entry.
TEST_F(ZuUnzipTest, InterruptedExtractToKeepsOldOrNewFile)
{
    QByteArray entry;
    for (int i = 0; i < 60000; ++i) entry += QByteArray::number(i * 7919) + '\n';
    const QString source = outer.path() + "/big.nav";
    const QString archive = outer.path() + "/big.zip";
    Write(source, entry);
    ASSERT_TRUE(ZuUnzip::ZipFile(source, archive));
    const QString dest = outer.path() + "/dest.nav";
    const QByteArray old = QByteArray("previous chart\n").repeated(1000);
    Write(dest, old);
    auto extract = [&] {
        ZuUnzip z;
        return z.Open(archive) == 1 && z.ExtractTo("big.nav", dest);
    };
    auto check = [&](int k) {
        const QByteArray now = ReadAll(dest);
        EXPECT_TRUE(now == old || now == entry) << k << " " << now.size();
        if (k != 0) Write(dest, old);
    };
    EXPECT_GE(KivTesting::KillAtEveryStep(extract, check), 8);
    EXPECT_EQ(KivTesting::Temporaries(outer.path()), QStringList());
    Write(dest, old);
    KivTesting::KillAtRandomMoments(
        extract, [&](int) { check(1); }, 47, 25);
    Write(dest, old);
    KivTesting::FailAtEveryStep(
        extract,
        [&](int k, bool ok) {
            EXPECT_EQ(ok, k == 0 || ReadAll(dest) == entry) << k;
            check(k);
        },
        ENOSPC);
    EXPECT_EQ(ReadAll(dest), entry);
    EXPECT_EQ(KivTesting::Temporaries(outer.path()), QStringList());
}

TEST_F(ZuUnzipTest, ExtractToAndOpenDirect)
{
    const int fd = ::open(QFile::encodeName(Fixture("tree.zip")).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ZuUnzip z;
    ASSERT_EQ(z.OpenDirect(fd), 5);
    const QString dest = outer.path() + "/given.kml";
    ASSERT_TRUE(z.ExtractTo("a/b/c.kml", dest));
    EXPECT_EQ(ReadAll(dest), "<kml/>");
    z.Close();
    EXPECT_EQ(::close(fd), 0);  // the caller's descriptor is left open for it
    // ExtractTo records nothing: the file survives the object.
    EXPECT_TRUE(QFileInfo::exists(dest));
}

// The entry is read into memory, never through a file under its name in the
// temporary folder, where another process reading an archive with the same
// entry could replace it before it is read.
TEST_F(ZuUnzipTest, ReadToMemory)
{
    const QString other = temp + QString::fromUtf8("海図.nav");
    Write(other, "another process's chart");
    {
        ZuUnzip z;
        std::unique_ptr<CFile> f = z.ReadToMemory(Fixture("one.zip"));
        ASSERT_TRUE(f);
        QByteArray text(int(f->GetLength()), 0);
        EXPECT_EQ(f->Read(text.data(), unsigned(text.size())), unsigned(text.size()));
        EXPECT_EQ(text, QByteArray("chart data ").repeated(100));
    }
    EXPECT_EQ(ReadAll(other), "another process's chart");
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QString::fromUtf8("海図.nav")});
    ZuUnzip two;
    EXPECT_FALSE(two.ReadToMemory(Fixture("tree.zip")));
    std::vector<QString> names;
    EXPECT_EQ(two.GetEntryNames(names), 0);  // closed again
    // The first entry whatever follows; here a folder, which holds no bytes.
    EXPECT_FALSE(two.ReadFirstToMemory(Fixture("tree.zip")));
    std::unique_ptr<CFile> first = two.ReadFirstToMemory(Fixture("one.zip"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetLength(), 1100u);
}

// What we write is checked by Info-ZIP's own tools.
TEST_F(ZuUnzipTest, ZipFileWritesOneEntry)
{
    struct Case {
        const char* archive;
        const char* given;  // the entry name the caller names, if any
        const char* entry;
    };
    const QByteArray content = QByteArray("line of chart data\n").repeated(500);
    for (const Case& c : {Case{"Roads.NAVZZ", "", "roads.nav"}, Case{"x.navzz", "", "x.nav"},
                          Case{"x.zip", "", "Src.Nav"}, Case{"pack.atav", "pack-.atav", "pack-.atav"}}) {
        const QString source = outer.path() + "/Src.Nav";
        const QString archive = outer.path() + "/" + c.archive;
        Write(source, content);
        ASSERT_TRUE(ZuUnzip::ZipFile(source, archive, QString(), QString::fromUtf8(c.given))) << c.archive;
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(KivTesting::Temporaries(outer.path()), QStringList());
        int rc = -1;
        Tool("unzip", {"-tq", archive}, &rc);
        EXPECT_EQ(rc, 0) << c.archive;
        EXPECT_EQ(Tool("zipinfo", {"-1", archive}), QString::fromUtf8(c.entry) + "\n");
        EXPECT_EQ(Tool("unzip", {"-p", archive}).toUtf8(), content);
        QFile::remove(archive);
    }
}

TEST_F(ZuUnzipTest, ZipFileFailureKeepsSource)
{
    const QString source = outer.path() + "/keep.nav";
    Write(source, "data");
    EXPECT_FALSE(ZuUnzip::ZipFile(source, outer.path() + "/no/such/folder/x.navzz"));
    EXPECT_EQ(ReadAll(source), "data");
    EXPECT_FALSE(ZuUnzip::ZipFile(outer.path() + "/missing.nav", outer.path() + "/y.zip"));
    EXPECT_FALSE(QFileInfo::exists(outer.path() + "/y.zip"));
}

// A named entry in memory, under a size cap and a cap on how far it
// inflates, from an archive Python's zipfile made.
TEST_F(ZuUnzipTest, ReadEntryToMemoryWithCaps)
{
    const QString archive = outer.path() + QStringLiteral("/k.kmz");
    int code = -1;
    Tool(QStringLiteral("python3"),
         {QStringLiteral("-c"),
          QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                         "z.writestr('doc.kml','<kml/>')\nz.writestr('files/A.png','x'*1000)\n"
                         "z.writestr('zeros','\\0'*1000000)\nz.close()"),
          archive},
         &code);
    ASSERT_EQ(code, 0);
    ZuUnzip z;
    ASSERT_EQ(z.Open(archive), 3);
    QByteArray out;
    EXPECT_TRUE(z.ReadEntryToMemory(QStringLiteral("doc.kml"), out, 1 << 20, 100));
    EXPECT_EQ(out, QByteArray("<kml/>"));
    EXPECT_TRUE(z.ReadEntryToMemory(QStringLiteral("files/a.png"), out, 1 << 20, 1000));  // any letter case
    EXPECT_EQ(out.size(), 1000);
    EXPECT_FALSE(z.ReadEntryToMemory(QStringLiteral("files/a.png"), out, 999, 1000));  // above the size cap
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(z.ReadEntryToMemory(QStringLiteral("zeros"), out, 1 << 30, 100));  // inflates a thousandfold
    EXPECT_TRUE(z.ReadEntryToMemory(QStringLiteral("zeros"), out, 1 << 30, 10000));
    EXPECT_FALSE(z.ReadEntryToMemory(QStringLiteral("../doc.kml"), out, 1 << 20, 100));
    EXPECT_FALSE(z.ReadEntryToMemory(QStringLiteral("missing"), out, 1 << 20, 100));
}
