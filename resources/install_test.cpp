// The installed program: the tree `cmake --install` writes and the Debian
// package built from it, each checked file by file and by the desktop's own
// validators.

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
                           u"share/metainfo/kiv2.metainfo.xml"_qs,
                           u"share/icons/hicolor/scalable/apps/kiv2.svg"_qs};
    for (int size : kIconSizes)
        files.insert(QStringLiteral("share/icons/hicolor/%1x%1/apps/kiv2.png").arg(size));
    return files;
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

    // No rDNS name of our own to take: that one rule is told, not failed.
    EXPECT_EQ(RunJudge(u"appstreamcli"_qs,
                       {u"validate"_qs, u"--no-net"_qs, u"--override=cid-desktopapp-is-not-rdns=info"_qs,
                        prefix + u"/share/metainfo/kiv2.metainfo.xml"_qs})
                  .exit,
              0);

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

TEST(Install, TheDebianPackageHoldsTheTreeUnderUsr)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // gzip: the test build's program is large, and xz is slow on it.
    ASSERT_EQ(
        RunJudge(u"cpack"_qs, {u"--config"_qs, QStringLiteral(KIV_BINARY_DIR "/CPackConfig.cmake"), u"-B"_qs,
                               work.path(), u"-D"_qs, u"CPACK_DEBIAN_COMPRESSION_TYPE=gzip"_qs})
            .exit,
        0);
    const QStringList debs = QDir(work.path()).entryList({u"*.deb"_qs}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << debs.join(u' ').toStdString();
    const QString deb = work.path() + u'/' + debs.first();
    const QString arch =
        QString::fromUtf8(RunJudge(u"dpkg-deb"_qs, {u"-f"_qs, deb, u"Architecture"_qs}).out).trimmed();
    EXPECT_EQ(debs.first(), QStringLiteral("kiv2_%1_%2.deb").arg(QStringLiteral(KIV_VERSION), arch));
    EXPECT_EQ(RunJudge(u"dpkg-deb"_qs, {u"-f"_qs, deb, u"Package"_qs}).out, QByteArray("kiv2\n"));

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

    const QString root = work.path() + u"/root"_qs;
    ASSERT_EQ(RunJudge(u"dpkg-deb"_qs, {u"-x"_qs, deb, root}).exit, 0);
    QSet<QString> expected;
    for (const QString& f : ExpectedFiles()) expected.insert(u"usr/"_qs + f);
    EXPECT_EQ(FilesUnder(root), expected);
    CheckTree(root + u"/usr"_qs);
    EXPECT_TRUE(QFileInfo(root + u"/usr/bin/kiv2"_qs).isExecutable());
}

}  // namespace
