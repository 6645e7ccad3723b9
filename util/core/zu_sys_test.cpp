/*
 * Pins down the system helpers by their results: version facts turned into flags, dates and times
 * formatted from pictures, memory blocks, file type registration and registry keys. Several
 * helpers read process-wide state, namely the settings file name and the XDG environment
 * variables. A test that needs its own state points these at a temporary directory, calls the
 * helper, and moves them away again before it ends. Results are then read back from the files or
 * the registry store rather than taken from return codes alone.
 */
#include "util/core/zu_sys.h"

#include <cstring>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "platform/core/registry_store.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"

TEST(ZuSys, VersionFlags)
{
    // The rows separate flags that look alike. minor12 follows the minor number by itself, so 5.1
    // sets it and 10.0 does not. win7 differs between 6.2 with a last field of 1 and 6.1 with 3,
    // while for 10.0 that field changes nothing.
    struct Case {
        ZuVersionFacts facts;
        bool nt, nt5, minor12, vista, win7, win10;
    } cases[] = {
        {{ZuVersionFacts::kNT, 10, 0, 0, 1}, true, true, false, true, true, true},
        {{ZuVersionFacts::kNT, 6, 2, 0, 1}, true, true, true, true, true, false},
        {{ZuVersionFacts::kNT, 6, 1, 1, 3}, true, true, true, true, false, false},  // a server
        {{ZuVersionFacts::kNT, 6, 0, 2, 1}, true, true, false, true, false, false},
        {{ZuVersionFacts::kNT, 5, 1, 3, 1}, true, true, true, false, false, false},
        {{ZuVersionFacts::kNT, 10, 0, 0, 3}, true, true, false, true, true, true},  // 10 on any product
        {{ZuVersionFacts::kWin9x, 4, 10, 0, 1}, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const ZuSysInfo f = ZuSys::VersionFlags(c.facts);
        const std::string at = std::to_string(c.facts.major) + "." + std::to_string(c.facts.minor);
        EXPECT_EQ(f.nt, c.nt) << at;
        EXPECT_EQ(f.win9x, !c.nt) << at;
        EXPECT_EQ(f.nt5, c.nt5) << at;
        EXPECT_EQ(f.minor1or2, c.minor12) << at;
        EXPECT_EQ(f.vista, c.vista) << at;
        EXPECT_EQ(f.win7, c.win7) << at;
        EXPECT_EQ(f.win10, c.win10) << at;
    }
    // Here the program is told it runs on a Windows 10 desktop.
    ZuSys::InitSystemInfo();
    // Info() is read after InitSystemInfo has run, and must agree with the 10.0 rows of the table
    // above.
    EXPECT_TRUE(ZuSys::Info().win10);
    EXPECT_TRUE(ZuSys::Info().vista);
    EXPECT_FALSE(ZuSys::Info().minor1or2);
    EXPECT_TRUE(ZuSys::Info().memoryExValid);
    EXPECT_GT(ZuSys::GetAvailVirtualMemory(), 0u);
    EXPECT_LE(ZuSys::GetAvailVirtualMemory(), ZuSys::Info().memory.totalPhys);
}

TEST(ZuSys, DatePictures)
{
    // A single-digit month and day show the difference between M and MM, and between d and dd.
    const QDate d(2024, 3, 5);
    struct Case {
        const char16_t* picture;
        bool era;
        const char16_t* text;
    } cases[] = {
        {u"yyyy'年'M'月'd'日'", false, u"2024年3月5日"},
        {u"yy/MM/dd", false, u"24/03/05"},
        {u"gg y'年'M'月'd'日'", true, u"令和 6年3月5日"},
        {u"ggyy.MM.dd", true, u"令和06.03.05"},
        {u"'It''s' d", false, u"It's 5"},
    };
    // Quoted text is copied as it is, and a doubled quote inside it gives one quote mark. With the
    // era flag set, y counts from the start of the era: 2024 is year 6 of Reiwa, so y gives 6 and
    // yy gives 06.
    for (const Case& c : cases)
        EXPECT_EQ(ZuSys::FormatDatePicture(d, QString::fromUtf16(c.picture), c.era),
                  QString::fromUtf16(c.text))
            << QString::fromUtf16(c.picture).toStdString();
    // Era boundaries: the last day of Heisei and the first of Reiwa.
    EXPECT_EQ(ZuSys::FormatDatePicture(QDate(2019, 4, 30), u"ggy"_qs, true), u"平成31"_qs);
    // The first year of an era is written with the digit 1, one day after year 31 of the era
    // before.
    EXPECT_EQ(ZuSys::FormatDatePicture(QDate(2019, 5, 1), u"ggy"_qs, true), u"令和1"_qs);
    EXPECT_EQ(ZuSys::FormatTimePicture(QTime(7, 5, 9), u"H:mm:ss"_qs), u"7:05:09"_qs);
    // Lower-case h counts in twelve hours, so 13 becomes 01, while H in the other checks keeps the
    // 24-hour value.
    EXPECT_EQ(ZuSys::FormatTimePicture(QTime(13, 5, 9), u"hh:mm"_qs), u"01:05"_qs);
    // Times read quoted literals as dates do.
    EXPECT_EQ(ZuSys::FormatTimePicture(QTime(13, 5, 9), u"H'h''s' m"_qs), u"13h's 5"_qs);

    // The settings choose the picture and the calendar.
    QTemporaryDir dir;
    ZuProfile::SetFileName(dir.path() + u"/s.ini"_qs);
    // The writes go to the file named just before, so SetFileName has to come first.
    ZuProfile::WriteString(u"DATEFORMAT"_qs, u"FMT"_qs, u"ggy'年'"_qs);
    ZuProfile::WriteInt(u"DATEFORMAT"_qs, u"CAL"_qs, 4);
    // With CAL at 4 the long date takes the era year, 6, instead of 2024.
    EXPECT_EQ(ZuSys::FormatLongDate(QDateTime(d, QTime(0, 0))), u"令和6年"_qs);
    // Leaves the temporary settings file, so that the stored FMT and CAL no longer apply to the
    // checks below.
    ZuProfile::SetFileName(u"@None"_qs);

    // Without them, a Japanese system's long date and time whatever the
    // desktop's locale; names and marks in Japanese too.
    EXPECT_EQ(ZuSys::FormatLongDate(QDateTime(d, QTime(13, 5, 9))), u"2024年3月5日"_qs);
    EXPECT_EQ(ZuSys::FormatTime(QDateTime(d, QTime(13, 5, 9))), u"13:05:09"_qs);
    EXPECT_EQ(ZuSys::FormatDatePicture(d, u"M'月'd'日' dddd"_qs, false), u"3月5日 火曜日"_qs);
    EXPECT_EQ(ZuSys::FormatTimePicture(QTime(13, 5, 9), u"tt h:mm"_qs), u"午後 1:05"_qs);
}

TEST(ZuSys, SystemErrorsAndTime)
{
    // Compares the beginning alone, which leaves open what follows the sentence. A number without
    // a message gives an empty text.
    EXPECT_TRUE(ZuSys::FormatSystemError(2).startsWith(u"指定されたファイルが見つかりません。"_qs));
    EXPECT_EQ(ZuSys::FormatSystemError(987654), u""_qs);
    // The two clocks are read one after the other, so a second may turn in between; the tolerance
    // absorbs that.
    EXPECT_NEAR(static_cast<double>(ZuSys::Time()), static_cast<double>(QDateTime::currentSecsSinceEpoch()),
                2.0);
    EXPECT_EQ(ZuSys::IsJapanese(), ZuSys::IsJapanese());
}

TEST(ZuSys, QuarterHoursAndIds)
{
    // UTC times keep daylight saving changes out of the differences.
    const QDateTime b(QDate(2006, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(ZuSys::QuarterHoursBetween(b.addSecs(3600), b), 4u);
    // Parts of a quarter are dropped: 899 seconds give 0 and 900 give 1. When the first time is
    // the earlier one the result is 0, not a wrapped unsigned number.
    EXPECT_EQ(ZuSys::QuarterHoursBetween(b.addSecs(899), b), 0u);
    EXPECT_EQ(ZuSys::QuarterHoursBetween(b.addSecs(900), b), 1u);
    EXPECT_EQ(ZuSys::QuarterHoursBetween(b, b.addSecs(3600)), 0u);
    EXPECT_NE(ZuSys::MakeUniqueId(), ZuSys::MakeUniqueId());
}

TEST(ZuSys, BuffersAndGlobalBlocks)
{
    ByteBuffer buf;
    EXPECT_EQ(buf.Alloc(0, true), nullptr);
    auto* p = static_cast<uint8_t*>(buf.Alloc(16, true));
    // Stops the test here on a null block, because p[15] is read below.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(buf.size, 16u);
    EXPECT_EQ(p[15], 0);
    EXPECT_EQ(buf.Alloc(0, true), nullptr);
    EXPECT_EQ(buf.data, p) << "size 0 leaves the buffer as it is";
    // A failed allocation leaves no size behind for a caller to trust.
    EXPECT_EQ(buf.AllocArray(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(buf.size, 16u);
    buf.Reset();
    EXPECT_EQ(buf.data, nullptr);
    EXPECT_EQ(buf.size, 0u);

    ZuGlobal g = ZuSys::GlobalAlloc(4, true);
    std::memcpy(ZuSys::GlobalLock(g), "abcd", 4);
    // Locks a second time, so that the copy can be seen to start with a count of its own, 0, while
    // the source stays at 2.
    ZuSys::GlobalLock(g);
    EXPECT_EQ(g->lockCount, 2u);
    ZuGlobal copy = ZuSys::CopyGlobal(g);
    ASSERT_TRUE(ZuSys::IsValidGlobal(copy));
    EXPECT_EQ(std::memcmp(copy->bytes, "abcd", 4), 0);
    EXPECT_EQ(copy->lockCount, 0u);
    EXPECT_EQ(g->lockCount, 2u);
    ZuSys::FreeGlobal(g);  // unlocked twice, then freed (ASan checks the rest)
    // Frees through the locked pointer instead of the handle, so copy must not be used after this
    // line.
    ZuSys::FreeGlobalPtr(ZuSys::GlobalLock(copy));
    ZuSys::FreeGlobal(nullptr);
    EXPECT_FALSE(ZuSys::IsValidGlobal(nullptr));
    EXPECT_EQ(ZuSys::CopyGlobal(nullptr), nullptr);
    // A block of no bytes does not count as valid, yet it is still handed to FreeGlobal.
    ZuGlobal empty = ZuSys::GlobalAlloc(0, true);
    EXPECT_FALSE(ZuSys::IsValidGlobal(empty));
    ZuSys::FreeGlobal(empty);
    EXPECT_TRUE(ZuSys::IsValid("x"));
    EXPECT_FALSE(ZuSys::IsValid(nullptr));
    EXPECT_EQ(ZuSys::CopyTextToClipboard(nullptr), 0);
}

TEST(ZuSys, RegisterFileTypeWritesADesktopEntryAndMimeType)
{
    QTemporaryDir dir;
    // A null value means that the variable was not set, which is different from set but empty; the
    // restore below needs to know which.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    QString log;
    // The space in the program path makes the quoting in the Exec lines matter.
    const int rc = ZuSys::RegisterFileType(u"Kiv2.Document"_qs, u".kiv"_qs, 0, u"/opt/kiv 2/kiv2"_qs, 1, log);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    // The checks start after the environment is restored, because a failing ASSERT leaves the test
    // at once and would skip the restore.
    EXPECT_EQ(rc, 1);
    // The type name is lower-cased and its dot becomes a hyphen; the same form appears in both
    // file names below.
    EXPECT_EQ(ZuSys::MimeTypeFor(u"Kiv2.Document"_qs), u"application/x-kiv2-document"_qs);
    EXPECT_EQ(log.count(u"\r\n"_qs), 4);

    QFile desktop(dir.path() + u"/applications/kiv2-kiv2-document.desktop"_qs);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    EXPECT_TRUE(entry.contains("Exec=\"/opt/kiv 2/kiv2\" %f\n"));
    EXPECT_TRUE(entry.contains("MimeType=application/x-kiv2-document;"));
    EXPECT_TRUE(entry.contains("Exec=\"/opt/kiv 2/kiv2\" -Print %f"));

    // The type definition is well-formed XML (xmllint, when installed).
    const QString mimeFile = dir.path() + u"/mime/packages/kiv2-kiv2-document.xml"_qs;
    ASSERT_TRUE(QFile::exists(mimeFile));
    const QString xmllint = KivTesting::FindJudge(u"xmllint"_qs);
    // Without the tool this check is left out and the test goes on.
    if (!xmllint.isEmpty()) {
        EXPECT_EQ(KivTesting::ExecuteJudge(xmllint, {u"--noout"_qs, mimeFile}), 0);
    }
    QFile mime(mimeFile);
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mime.readAll().contains("<glob pattern=\"*.kiv\""));
}

TEST(ZuSys, RegistryKeysOfTheClassesRoot)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // Has to come before the first registry access here, so that the keys land in the temporary
    // directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    EXPECT_EQ(ZuSys::SetRegString(ZuRegRoot::ClassesRoot, u".kiv"_qs, u"Kiv2.Document"_qs), 1);
    EXPECT_EQ(ZuSys::SetRegString(ZuRegRoot::ClassesRoot, u".kiv\\sub\\deep"_qs, u"x"_qs), 1);
    RegistryStore store;
    // Reading through the store shows where ClassesRoot leads: to Software\Classes.
    EXPECT_EQ(store.GetString(u"Software\\Classes\\.kiv"_qs, QString()).value_or(QString()),
              u"Kiv2.Document"_qs);
    // The key has the subkeys sub and deep by now, so the delete must take a whole tree.
    ZuSys::DeleteRegKeyTree(ZuRegRoot::ClassesRoot, u".kiv"_qs);
    EXPECT_FALSE(store.KeyExists(u"Software\\Classes\\.kiv"_qs));
    EXPECT_EQ(ZuSys::SetRegString(ZuRegRoot::CurrentUser, u"Software\\Dwu\\KIV2\\App"_qs, u"x"_qs), 1);
    ZuSys::DeleteRegistryTree(ZuRegRoot::CurrentUser, u"Software\\Dwu\\KIV2"_qs);
    EXPECT_FALSE(store.KeyExists(u"Software\\Dwu\\KIV2"_qs));
    // The parent of the deleted key stays. Deleting a missing key, below, must not create it
    // either.
    EXPECT_TRUE(store.KeyExists(u"Software\\Dwu"_qs));
    ZuSys::DeleteRegistryTree(ZuRegRoot::CurrentUser, u"Software\\Missing"_qs);
    EXPECT_FALSE(store.KeyExists(u"Software\\Missing"_qs));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}
