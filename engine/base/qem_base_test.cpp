#include "engine/base/qem_base.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_sign.h"
#include "util/core/zu_file.h"

namespace {

TEST(QemBase, ChangeSerialsAndSuppression)
{
    QemBase a, b;
    EXPECT_FALSE(a.IsModified());
    const uint64_t before = QemBase::ChangeCounter();
    a.SetModified(true);
    EXPECT_EQ(a.GetChangeSerial64(), before + 1);
    EXPECT_NE(a.GetTimeStamp(), 0);
    a.SetModified(true);
    EXPECT_EQ(a.GetChangeSerial64(), before + 2);
    b.SetModified(true);
    EXPECT_EQ(b.GetChangeSerial64(), before + 3);

    a.SetSuppressModified(1);
    EXPECT_FALSE(a.IsModified());
    a.SetModified(false);
    a.SetSuppressModified(0);
    EXPECT_TRUE(a.IsModified());  // the call while suppressed changed nothing
    a.ClearModified();
    EXPECT_FALSE(a.IsModified());
}

TEST(QemBase, TitleSetsTheFlagWithoutASerial)
{
    QemBase o;
    const uint64_t serial = o.GetChangeSerial64();
    o.SetTitle(QStringLiteral("Map"));
    EXPECT_TRUE(o.IsModified());
    EXPECT_EQ(o.GetChangeSerial64(), serial);
    EXPECT_EQ(o.GetTimeStamp(), 0);
    o.ClearModified();
    o.SetTitle(QStringLiteral("Map"));
    EXPECT_FALSE(o.IsModified());
    o.SetTitle(nullptr);
    EXPECT_TRUE(o.IsModified());
    EXPECT_TRUE(o.GetTitle().isEmpty());
}

TEST(QemBase, Paths)
{
    QemBase o;
    EXPECT_TRUE(o.IsUntitled());
    o.SetPathName(QStringLiteral("map~bk~.kiv"));  // no path yet: accepted
    EXPECT_EQ(o.GetOrgPathName(), QStringLiteral("map~bk~.kiv"));
    o.SetPathName(QStringLiteral("C:\\data\\sub\\..\\map.kiv"));
    EXPECT_EQ(o.GetPathName(), QStringLiteral("C:\\data\\map.kiv"));
    o.SetPathName(QStringLiteral("C:\\data\\map~bk~.kiv"));
    EXPECT_EQ(o.GetPathName(), QStringLiteral("C:\\data\\map.kiv"));
    o.SetPathName(QStringLiteral("C:\\data\\~bk~.kiv"));
    EXPECT_EQ(o.GetPathName(), QStringLiteral("C:\\data\\~bk~.kiv"));
    o.SetPathName(QStringLiteral(".\\rel\\x.kiv"));
    EXPECT_EQ(o.GetPathName(), QStringLiteral(".\\rel\\x.kiv"));
    o.SetUntitled(1);
    EXPECT_TRUE(o.GetPathName().isEmpty());
    EXPECT_EQ(o.GetOrgPathName(), QStringLiteral(".\\rel\\x.kiv"));
    o.SetPathName(QString());
    EXPECT_TRUE(o.IsUntitled());

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/u/./a/../b.kiv", "/home/u/b.kiv"},
        {"\\\\server\\share\\x\\..\\y.kiv", "\\\\server\\share\\y.kiv"},
        {"C:\\..\\a.kiv", "C:\\a.kiv"},
        {"a\\..\\..\\b", "..\\b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QemBase::CanonicalizePath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(QemBase, KeyPairs)
{
    QemBase o;
    EXPECT_TRUE(o.SetKeyPair(QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_TRUE(o.SetKeyPair(QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_EQ(o.GetKeyPairs().size(), 2u);
    EXPECT_EQ(o.GetKeyPair(QStringLiteral("A")), QStringLiteral("1"));
    const QString empty, value = QStringLiteral("v");
    EXPECT_FALSE(o.SetKeyPair(&empty, &value));
    const QString k = QStringLiteral("A");
    EXPECT_TRUE(o.SetKeyPair(&k, nullptr));
    EXPECT_EQ(o.GetKeyPairs().size(), 1u);
    EXPECT_TRUE(o.SetKeyPair(nullptr, &value));
    EXPECT_TRUE(o.GetKeyPairs().empty());
    const QString dflt = QStringLiteral("d");
    EXPECT_EQ(o.GetKeyPair(QStringLiteral("none"), &dflt), dflt);
    EXPECT_EQ(FindKeyPairValue(&empty, o.GetKeyPairs(), &dflt), QString());

    o.SetKeyPairInt(QStringLiteral("n"), -42);
    EXPECT_EQ(o.GetKeyPair(QStringLiteral("n")), QStringLiteral("-42"));
    EXPECT_EQ(o.GetKeyPairInt(QStringLiteral("n"), 0), -42);
    o.SetKeyPair(QStringLiteral("n"), QStringLiteral(" 17abc"));
    EXPECT_EQ(o.GetKeyPairInt(QStringLiteral("n"), 0), 17);
    EXPECT_EQ(o.GetKeyPairInt(QStringLiteral("missing"), 5), 5);

    for (double v : {0.1, -1e-300, 1.0 / 3, 6378137.0}) {
        o.SetKeyPairDouble(QStringLiteral("d"), v);
        EXPECT_EQ(o.GetKeyPairDouble(QStringLiteral("d"), 0), v);
    }
    o.SetKeyPairDouble(QStringLiteral("d"), 0.1);
    EXPECT_TRUE(o.GetKeyPair(QStringLiteral("d")).startsWith(QStringLiteral("0.1(")));
    o.SetKeyPair(QStringLiteral("d"), QStringLiteral("0.25"));
    EXPECT_EQ(o.GetKeyPairDouble(QStringLiteral("d"), 0), 0.25);
    o.SetKeyPair(QStringLiteral("d"), QStringLiteral("0.5(ABC)"));
    EXPECT_EQ(o.GetKeyPairDouble(QStringLiteral("d"), 0), 0.5);
    o.SetKeyPair(QStringLiteral("d"), QString());
    EXPECT_EQ(o.GetKeyPairDouble(QStringLiteral("d"), 7), 7);

    struct Colour {
        const char* text;
        COLORREF expected;
    } colours[] = {
        {"RGB(255,0,128)", 0x8000FF}, {"RGB(255,0)", 0xABCDEF}, {"RGB(256,1,2)", 0x020100}, {"", 0xABCDEF}};
    for (const Colour& c : colours) {
        o.SetKeyPair(QStringLiteral("c"), QString::fromLatin1(c.text));
        EXPECT_EQ(o.GetKeyPairColor(QStringLiteral("c"), 0xABCDEF), c.expected) << c.text;
    }
    o.SetKeyPairColor(QStringLiteral("c"), RGB(1, 2, 3));
    EXPECT_EQ(o.GetKeyPair(QStringLiteral("c")), QStringLiteral("RGB(1,2,3)"));

    EXPECT_EQ(o.GetSecureKeyPair(QStringLiteral("s"), &dflt), dflt);
    o.SetSecureKeyPair(QStringLiteral("s"), QStringLiteral("hidden 秘密"));
    EXPECT_FALSE(o.GetKeyPair(QStringLiteral("s")).contains(QStringLiteral("hidden")));
    EXPECT_EQ(o.GetSecureKeyPair(QStringLiteral("s")), QStringLiteral("hidden 秘密"));
}

TEST(QemBase, NormalizedPairsKeepMemoLines)
{
    QemBase o;
    o.SetMemo(QStringLiteral("NAME=old\r\nOTHER=1\r\nNAME=older\r\n"));
    const QString v = QStringLiteral("new");
    o.SetKeyPairNormalized(QStringLiteral("NAME="), &v);
    EXPECT_EQ(o.GetKeyPair(QStringLiteral("NAME")), v);
    EXPECT_EQ(o.GetMemo(), QStringLiteral("OTHER=1\r\nNAME=new\r\n"));
    o.SetKeyPairNormalized(QStringLiteral("NAME="), nullptr);
    EXPECT_EQ(o.GetMemo(), QStringLiteral("OTHER=1\r\n"));
    EXPECT_TRUE(o.GetKeyPairs().empty());
}

TEST(QemBase, BlobsAndNamedTexts)
{
    QemBase o;
    auto file = std::make_unique<ZuMemFile>();
    file->Write("abc", 3);
    ZuMemFile* raw = file.get();
    o.SetBlob(5, std::move(file));
    EXPECT_EQ(o.GetBlob(5), raw);
    EXPECT_EQ(raw->GetPosition(), 0u);
    EXPECT_EQ(o.GetBlob(6), nullptr);
    o.SetBlob(5, std::make_unique<ZuMemFile>());
    EXPECT_NE(o.GetBlob(5), nullptr);

    o.SetNamedBlob(QStringLiteral("\tname"), std::make_unique<ZuMemFile>());
    EXPECT_EQ(o.GetNamedBlob(QStringLiteral("\tname")), nullptr);
    EXPECT_TRUE(o.GetNamedBlobs().empty());
    o.SetNamedBlob(QStringLiteral("b"), std::make_unique<ZuMemFile>());
    o.SetNamedBlob(QStringLiteral("a"), std::make_unique<ZuMemFile>());
    EXPECT_EQ(o.GetNamedBlobs().begin()->first, QStringLiteral("a"));

    const QString t = QStringLiteral("text");
    o.SetNamedText(QStringLiteral("n"), &t);
    QString out;
    EXPECT_TRUE(o.GetNamedText(QStringLiteral("n"), out));
    EXPECT_EQ(out, t);
    o.SetNamedText(QStringLiteral("n"), nullptr);
    EXPECT_FALSE(o.GetNamedText(QStringLiteral("n"), out));
    o.SetNamedText(QString(), &t);
    EXPECT_TRUE(o.GetNamedTexts().empty());
}

TEST(QemBase, Access)
{
    QemBase o;
    EXPECT_TRUE(o.IsShowable(0));
    EXPECT_TRUE(o.IsEditable(0));
    o.SetAccessLevels({200, 200, 200, 200});
    EXPECT_FALSE(o.IsShowable(199));
    EXPECT_TRUE(o.IsShowable(200));
    EXPECT_FALSE(o.SetEditable(199, 0));
    EXPECT_TRUE(o.SetEditable(255, 0));
    EXPECT_FALSE(o.IsEditable(255));
    EXPECT_EQ(o.GetAccessFlags(), 2);
    o.SetAccessFlags(100, 0);
    EXPECT_EQ(o.GetAccessFlags(), 2);
    o.SetAccessFlags(255, 1);
    EXPECT_FALSE(o.IsShowable(255));
    EXPECT_TRUE(o.SetShowable(255, 1));
    EXPECT_TRUE(o.IsShowable(255));
}

TEST(QemBase, Locks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.kiv"));
    QemBase o;
    o.SetPathName(path);
    EXPECT_TRUE(o.Lock(2));  // no file: nothing to lock
    EXPECT_EQ(o.GetLockMode(1), 0);
    EXPECT_EQ(o.LockEx(2), QemLockResult::NoFile);
    EXPECT_FALSE(o.Lock(3));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_TRUE(o.Lock(1));
    EXPECT_EQ(o.GetLockMode(0), 1);

    // Another instance of the program cannot take the file while it is held.
    QemBase other;
    other.SetPathName(path);
    EXPECT_FALSE(other.Lock(1));
    EXPECT_EQ(other.GetLockMode(0), 0);
    EXPECT_EQ(other.GetLockMode(1), 1);
    o.SetUntitled(1);  // releases the lock
    EXPECT_TRUE(other.Lock(2));
    QemBase third;
    third.SetPathName(path);
    EXPECT_FALSE(third.Lock(1));
    EXPECT_TRUE(other.Unlock());
    EXPECT_TRUE(third.Lock(1));
    QemBase untitled;
    EXPECT_FALSE(untitled.Lock(1));
}

TEST(QemBase, FileStamp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.kiv"));
    QemBase o;
    EXPECT_FALSE(o.SetFileStamp(&path));  // no file yet
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(o.SetFileStamp(&path));
    EXPECT_FALSE(o.IsFileChanged(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_TRUE(o.IsFileChanged(path));
    EXPECT_TRUE(o.SetFileStamp(nullptr));
    EXPECT_FALSE(o.IsFileChanged(path));
}

TEST(QemBase, ScriptStampsAndTimes)
{
    QemBase o;
    EXPECT_GT(o.GetTime(0), 40000.0);  // an OLE date of this century
    o.SetCreatedTime(0);
    EXPECT_EQ(o.GetTime(0), 25569.0);
    o.SetTime(4, 1.0);
    EXPECT_EQ(o.GetTime(4), 0.0);

    const QString script = QStringLiteral("x = 1");
    o.SetScript(&script, 1);
    EXPECT_TRUE(o.IsModified());
    EXPECT_EQ(o.GetScriptScrambled(), 1);
    o.ClearModified();
    o.SetScript(&script, 0);
    EXPECT_FALSE(o.IsModified());
    o.SetScriptValue(3, 0);
    EXPECT_FALSE(o.IsModified());
    o.SetScriptValue(3, 9);
    EXPECT_TRUE(o.IsModified());
    EXPECT_EQ(o.GetScriptValue(3), 9);

    EXPECT_EQ(o.GetEditStamps(), nullptr);
    o.AddEditStamp(10, false);
    o.AddEditStamp(20, false);
    ASSERT_NE(o.GetEditStamps(), nullptr);
    EXPECT_EQ(o.GetEditStamps()->stamps.size(), 1u);
    EXPECT_EQ(o.GetEditStamps()->stamps[0].time, 20);
    QemSignArray list;
    list.AddStamp(1, true);
    list.AddStamp(2, true);
    o.SetEditStamps(list);
    EXPECT_EQ(o.GetEditStamps()->stamps.size(), 2u);

    char buffer[16];
    EXPECT_EQ(o.GetPasswordA(buffer, 16), 0);
    const QString pw = QString::fromUtf8("pw日");
    o.SetPassword(&pw, 3);
    EXPECT_EQ(o.GetPasswordA(buffer, 16), 4);
    EXPECT_EQ(QByteArray(buffer), QByteArray("pw\x93\xfa"));
    EXPECT_EQ(o.GetPasswordMode(), 3);
    o.SetPassword(nullptr, 1);
    EXPECT_TRUE(o.GetPassword().isEmpty());
    EXPECT_EQ(o.GetPasswordMode(), 1);
}

}  // namespace
