// The installed program: the tree `cmake --install` writes and the Debian
// package built from it, each checked file by file and by the desktop's own
// validators.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "platform/core/testing/judges.h"

namespace {

struct Run {
    int exit = -2;
    QByteArray out;
};

// A judge's exit code and standard output (its errors go to the test's log).
Run RunJudge(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess process;
    if (!env.isEmpty()) process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Run run;
    if (!KivTesting::StartJudge(process, program, args, QIODevice::ReadOnly)) return run;
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Every file under root, as paths relative to it.
QSet<QString> FilesUnder(const QString& root)
{
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The files of the install tree below its prefix.
QSet<QString> ExpectedFiles()
{
    QSet<QString> files = {u"bin/kiv2"_qs,
                           u"bin/kiv_hdp_decode"_qs,
                           u"lib/udev/rules.d/60-kiv2-garmin.rules"_qs,
                           u"share/applications/kiv2.desktop"_qs,
                           u"share/mime/packages/kiv2.xml"_qs,
                           u"share/metainfo/" KIV_APPSTREAM_ID ".metainfo.xml"_qs,
                           u"share/icons/hicolor/scalable/apps/kiv2.svg"_qs,
                           u"share/doc/kiv2/copyright"_qs,
                           u"share/lintian/overrides/kiv2"_qs,
                           u"share/doc/kiv2/changelog.gz"_qs,
                           u"share/man/man1/kiv2.1.gz"_qs,
                           u"share/man/man1/kiv_hdp_decode.1.gz"_qs};
    for (int size : kIconSizes)
        files.insert(QStringLiteral("share/icons/hicolor/%1x%1/apps/kiv2.png").arg(size));
    // The sample chart as the build wrote it, every file of it.
    const QString sample = QStringLiteral(KIV_BINARY_DIR "/share/kiv2/sample");
    for (const QString& f : FilesUnder(sample)) files.insert(u"share/kiv2/sample/"_qs + f);
    // The help pages and the help menu's documents.
    const QString help = QStringLiteral(KIV_BINARY_DIR "/share/kiv2/Help");
    for (const QString& f : FilesUnder(help)) files.insert(u"share/kiv2/Help/"_qs + f);
    for (const QString& f : {u"Kiv21.html"_qs, u"用語解説.html"_qs, u"解説.html"_qs})
        files.insert(u"share/kiv2/"_qs + f);
    return files;
}

// Every help page is well-formed (xmllint reads it as XML) and every link
// between the pages reaches a page that is there.
void CheckHelp(const QString& data)
{
    // The pages the help lookup asks for first: the index, the main
    // window, the route dialog, a menu item.
    for (const char* page : {"Help/Index.htm", "Help/D00128.htm", "Help/D01057.htm", "Help/M42401.htm",
                             "Kiv21.html", "用語解説.html", "解説.html"})
        EXPECT_TRUE(QFileInfo(data + QString::fromUtf8(page)).isFile()) << page;
    QDirIterator it(data, {u"*.htm"_qs, u"*.html"_qs}, QDir::Files, QDirIterator::Subdirectories);
    int pages = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++pages;
        EXPECT_EQ(RunJudge(u"xmllint"_qs, {u"--noout"_qs, path}).exit, 0) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(u"<html lang=\"ja\""_qs)) << path.toStdString();
        for (qsizetype at = text.indexOf(u"href=\""_qs); at >= 0; at = text.indexOf(u"href=\""_qs, at + 1)) {
            const qsizetype start = at + 6, end = text.indexOf(u'"', start);
            QString target = text.mid(start, end - start);
            target = target.left(target.indexOf(u'#') < 0 ? target.size() : target.indexOf(u'#'));
            if (target.isEmpty()) continue;
            EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).absolutePath() + u'/' + target))
                << path.toStdString() << " links " << target.toStdString();
        }
    }
    EXPECT_GT(pages, 0);
}

// What every tree under `prefix` must hold besides its file list: icons of
// their sizes, an entry that opens the type, and the validators' passes.
void CheckTree(const QString& prefix)
{
    for (int size : kIconSizes) {
        const QImage icon(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/kiv2.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    }

    const QString entry = prefix + u"/share/applications/kiv2.desktop"_qs;
    const Run validated = RunJudge(u"desktop-file-validate"_qs, {entry});
    EXPECT_EQ(validated.exit, 0);
    EXPECT_EQ(validated.out, QByteArray());  // not even a hint
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nExec=kiv2 %f\n"));
    EXPECT_TRUE(text.contains("\nMimeType=application/x-kiv2-document;\n"));
    EXPECT_TRUE(text.contains("\nName[ja]="));
    EXPECT_TRUE(text.contains("\nComment[ja]="));
    EXPECT_FALSE(text.contains("NoDisplay"));

    // Valid by every rule, none overridden: no warning, no error.
    const ::Run appstream = RunJudge(
        u"appstreamcli"_qs,
        {u"validate"_qs, u"--no-net"_qs, prefix + u"/share/metainfo/" KIV_APPSTREAM_ID ".metainfo.xml"_qs});
    EXPECT_EQ(appstream.exit, 0) << appstream.out.constData();
    EXPECT_FALSE(appstream.out.contains("\nW:") || appstream.out.startsWith("W:"))
        << appstream.out.constData();

    // The sample chart a new user's first start opens, with its licence
    // and the password of its own.
    for (const char* file : {"01.kiv", "Index_map.kiv", "Kaitei.kvd", "LICENSE", "README.md"})
        EXPECT_TRUE(QFileInfo(prefix + u"/share/kiv2/sample/"_qs + QLatin1String(file)).isFile()) << file;
    QFile sampleIni(prefix + u"/share/kiv2/sample/kiv2.ini"_qs);
    ASSERT_TRUE(sampleIni.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sampleIni.readAll().contains("DataSetPassword="));
    QFile licence(prefix + u"/share/kiv2/sample/LICENSE"_qs);
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().startsWith("SAMPLE DATA, NOT FOR NAVIGATION"));
    CheckHelp(prefix + u"/share/kiv2/"_qs);
    // man reads both pages without a complaint.
    for (const char* page : {"kiv2.1.gz", "kiv_hdp_decode.1.gz"}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MANWIDTH"_qs, u"80"_qs);
        const ::Run man = RunJudge(
            u"man"_qs, {u"--warnings"_qs, u"-l"_qs, prefix + u"/share/man/man1/"_qs + QLatin1String(page)},
            env);
        EXPECT_EQ(man.exit, 0) << page;
        EXPECT_TRUE(man.out.contains("NAME")) << page;
    }

    // shared-mime-info compiles the type: "*.kiv" in any case is ours.
    QTemporaryDir mime;
    ASSERT_TRUE(QDir().mkpath(mime.path() + u"/packages"_qs));
    ASSERT_TRUE(
        QFile::copy(prefix + u"/share/mime/packages/kiv2.xml"_qs, mime.path() + u"/packages/kiv2.xml"_qs));
    ASSERT_EQ(RunJudge(u"update-mime-database"_qs, {mime.path()}).exit, 0);
    QFile globs(mime.path() + u"/globs2"_qs);
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
    const QByteArray globText = globs.readAll();
    EXPECT_TRUE(globText.contains(":application/x-kiv2-document:*.kiv\n")) << globText.constData();
    QFile icons(mime.path() + u"/icons"_qs);
    ASSERT_TRUE(icons.open(QIODevice::ReadOnly));
    EXPECT_TRUE(icons.readAll().contains("application/x-kiv2-document:kiv2\n"));
}

TEST(Install, TheTreeHoldsTheProgramAndItsDesktopEntries)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DESTDIR"_qs, root.path());
    ASSERT_EQ(RunJudge(u"cmake"_qs, {u"--install"_qs, QStringLiteral(KIV_BINARY_DIR)}, env).exit, 0);
    // The default prefix, below DESTDIR.
    const QString prefix = root.path() + u"/usr/local"_qs;
    EXPECT_EQ(FilesUnder(root.path()), [] {
        QSet<QString> files;
        for (const QString& f : ExpectedFiles()) files.insert(u"usr/local/"_qs + f);
        return files;
    }());
    CheckTree(prefix);
    EXPECT_TRUE(QFileInfo(prefix + u"/bin/kiv2"_qs).isExecutable());
}

// The folder of the build tree the package is built into: once, by
// PackageBuild (ctest runs it first, as the fixture of the checks below,
// which then read the package side by side).
QString PackageFolder() { return QStringLiteral(KIV_BINARY_DIR "/package-test"); }

QString PackageIn(const QString& folder)
{
    const QStringList debs = QDir(folder).entryList({u"*.deb"_qs}, QDir::Files);
    return debs.size() == 1 ? folder + u'/' + debs.first() : QString();
}

// Builds the package afresh; true when cpack wrote the one package.
bool BuildPackage()
{
    const QString folder = PackageFolder();
    QDir(folder).removeRecursively();
    // gzip: the test build's program is large, and xz is slow on it.
    const int exit =
        RunJudge(u"cpack"_qs, {u"--config"_qs, QStringLiteral(KIV_BINARY_DIR "/CPackConfig.cmake"), u"-B"_qs,
                               folder, u"-D"_qs, u"CPACK_DEBIAN_COMPRESSION_TYPE=gzip"_qs})
            .exit;
    EXPECT_EQ(exit, 0);
    const QStringList debs = QDir(folder).entryList({u"*.deb"_qs}, QDir::Files);
    EXPECT_EQ(debs.size(), 1) << debs.join(u' ').toStdString();
    return exit == 0 && debs.size() == 1;
}

// The package folder's lock, taken by each test of the package: held alone
// while the package is built, shared while it is read, so that a build
// never runs under a check that reads the package (as when every test is
// run on its own).
class PackageLock {
public:
    PackageLock()
        : fd_(::open(QFile::encodeName(PackageFolder() + u".lock"_qs).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        Take(LOCK_EX);
    }
    ~PackageLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    PackageLock(const PackageLock&) = delete;
    PackageLock& operator=(const PackageLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    void Share() { Take(LOCK_SH); }

private:
    void Take(int how)
    {
        if (fd_ >= 0)
            while (::flock(fd_, how) != 0 && errno == EINTR) {
            }
    }
    int fd_;
};

// The package PackageBuild wrote, built here when it is missing or older
// than the program (as when a check runs alone); empty when it cannot be
// built. The caller holds the lock alone.
QString FreshPackage()
{
    const QString deb = PackageIn(PackageFolder());
    if (!deb.isEmpty() &&
        QFileInfo(deb).lastModified() >= QFileInfo(QStringLiteral(KIV_BINARY_DIR "/bin/kiv2")).lastModified())
        return deb;
    return BuildPackage() ? PackageIn(PackageFolder()) : QString();
}

TEST(PackageBuild, CpackWritesOnePackageNamedForItsVersion)
{
    PackageLock lock;
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(BuildPackage());
    lock.Share();
    const QString deb = PackageIn(PackageFolder());
    const QString arch =
        QString::fromUtf8(RunJudge(u"dpkg-deb"_qs, {u"-f"_qs, deb, u"Architecture"_qs}).out).trimmed();
    EXPECT_EQ(QFileInfo(deb).fileName(),
              QStringLiteral("kiv2_%1_%2.deb").arg(QStringLiteral(KIV_VERSION), arch));
    EXPECT_EQ(RunJudge(u"dpkg-deb"_qs, {u"-f"_qs, deb, u"Package"_qs}).out, QByteArray("kiv2\n"));
}

TEST(Package, TheDebianPackageHoldsTheTreeUnderUsr)
{
    PackageLock lock;
    ASSERT_TRUE(lock.Held());
    const QString deb = FreshPackage();
    ASSERT_FALSE(deb.isEmpty());
    lock.Share();
    // Its dependencies, computed from the libraries the program links.
    const QByteArray depends = RunJudge(u"dpkg-deb"_qs, {u"-f"_qs, deb, u"Depends"_qs}).out;
    for (const char* library :
         {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libtiff6", "libcurl4"})
        EXPECT_TRUE(depends.contains(library)) << library << " in " << depends.constData();
    // No maintainer scripts: dpkg's triggers refresh the desktop's caches.
    QTemporaryDir control;
    ASSERT_EQ(RunJudge(u"dpkg-deb"_qs, {u"-e"_qs, deb, control.path()}).exit, 0);
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
        EXPECT_FALSE(QFile::exists(control.path() + u'/' + QString::fromLatin1(script))) << script;

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString root = work.path() + u"/root"_qs;
    ASSERT_EQ(RunJudge(u"dpkg-deb"_qs, {u"-x"_qs, deb, root}).exit, 0);
    QSet<QString> expected;
    for (const QString& f : ExpectedFiles()) expected.insert(u"usr/"_qs + f);
    EXPECT_EQ(FilesUnder(root), expected);
    CheckTree(root + u"/usr"_qs);
    EXPECT_TRUE(QFileInfo(root + u"/usr/bin/kiv2"_qs).isExecutable());
}

// Debian's own checker: no error and no warning; among its notes, no
// binary whose symbols are bound lazily (fortified calls need an optimised
// build, which this one is not).
TEST(PackageLint, DebiansCheckerFindsNoErrorNorWarningNorLazyBinding)
{
    PackageLock lock;
    ASSERT_TRUE(lock.Held());
    const QString deb = FreshPackage();
    ASSERT_FALSE(deb.isEmpty());
    lock.Share();
    const ::Run lintian =
        RunJudge(u"lintian"_qs, {u"--display-info"_qs, u"--fail-on"_qs, u"error,warning"_qs, deb});
    EXPECT_EQ(lintian.exit, 0) << lintian.out.constData();
    EXPECT_FALSE(lintian.out.contains("E: ") || lintian.out.contains("W: ")) << lintian.out.constData();
    EXPECT_FALSE(lintian.out.contains("hardening-no-bindnow")) << lintian.out.constData();
}

}  // namespace
