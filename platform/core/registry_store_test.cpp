/*
 * Drives RegistryStore and AppProfileStore through their public calls against a JSON file in a
 * temporary folder, and reads the results back the same way. Because the store reads the file on
 * every call, a test can change it through a second store or with raw bytes and expect the next
 * read to show that. The last tests check concurrent writers, interrupted changes and the
 * permission bits of folder and file.
 */
#include "platform/core/registry_store.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/core/testing/interrupted_save.h"

namespace {

// GoogleTest builds a new fixture for each test, so no test sees the keys of another;
// QTemporaryDir deletes the folder with its content at the end.
class RegistryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Neither "cfg" nor "KIV" exists at first, so the first write of a test must make both
    // folders.
    QString file() const { return dir.filePath(QStringLiteral("cfg/KIV/registry.json")); }
};

TEST_F(RegistryStoreTest, DefaultPathFollowsXdgConfigHome)
{
    // A null array means the variable was not set, which differs from set but empty. The
    // environment belongs to the whole process, so the old state is put back.
    QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(RegistryStore::DefaultPath(), dir.path() + QStringLiteral("/KIV/registry.json"));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST_F(RegistryStoreTest, KeysAreCreatedEnumeratedAndDeletedWithoutRegardToCase)
{
    RegistryStore r(file());
    EXPECT_FALSE(r.KeyExists(QStringLiteral("Software\\Dwu")));
    ASSERT_TRUE(r.CreateKey(QStringLiteral("Software\\Dwu\\Kiv\\Sub")));
    ASSERT_TRUE(QFile::exists(file()));  // the folder is made too
    EXPECT_TRUE(r.KeyExists(QStringLiteral("software\\DWU\\kiv")));
    EXPECT_TRUE(r.CreateKey(QStringLiteral("SOFTWARE\\dwu\\beta")));
    // Comparing by character code would put "Kiv" first, since 'K' (0x4B) is below 'b' (0x62).
    EXPECT_EQ(r.SubKeys(QStringLiteral("Software\\Dwu")),
              (QStringList{QStringLiteral("beta"), QStringLiteral("Kiv")}));
    EXPECT_EQ(r.SubKeys(QStringLiteral("Software")),
              QStringList{QStringLiteral("Dwu")});  // case of creation kept

    // A key with subkeys is not deleted alone; the tree delete takes all.
    EXPECT_FALSE(r.DeleteKey(QStringLiteral("Software\\Dwu\\Kiv")));
    EXPECT_TRUE(r.DeleteKey(QStringLiteral("Software\\Dwu\\Kiv\\Sub")));
    EXPECT_TRUE(r.DeleteKey(QStringLiteral("Software\\Dwu\\Kiv")));
    EXPECT_FALSE(r.DeleteKey(QStringLiteral("Software\\Dwu\\Kiv")));
    // The missing keys x and y are created by setting the value, so the tree delete has several
    // levels to take.
    r.SetString(QStringLiteral("Software\\Dwu\\beta\\x\\y"), QStringLiteral("v"), QStringLiteral("1"));
    EXPECT_TRUE(r.DeleteTree(QStringLiteral("software\\dwu")));
    EXPECT_FALSE(r.KeyExists(QStringLiteral("Software\\Dwu\\beta\\x")));
    // Only the named key and what is below it go; the parent stays even when it is left empty.
    EXPECT_TRUE(r.KeyExists(QStringLiteral("Software")));
    // Deleting a missing tree is no failure.
    EXPECT_TRUE(r.DeleteTree(QStringLiteral("Software\\None")));
}

TEST_F(RegistryStoreTest, ValuesKeepTheirTypeAndBytes)
{
    RegistryStore r(file());
    const QString k = QStringLiteral("Software\\KIV\\KIV2\\App");
    ASSERT_TRUE(r.SetString(k, QStringLiteral("Path"), QStringLiteral(u"C:\\データ\\01.kiv")));
    ASSERT_TRUE(r.SetString(k, QString(), QStringLiteral("default")));
    ASSERT_TRUE(r.SetDword(k, QStringLiteral("Count"), 0xFFFFFFFFu));
    // A JSON number held as a double is exact only up to 2^53, so a 64-bit value stored that way
    // would come back changed here.
    ASSERT_TRUE(r.SetQword(k, QStringLiteral("Big"), 0xFFFFFFFFFFFFFFFFull));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    ASSERT_TRUE(r.SetBinary(k, QStringLiteral("Blob"), QByteArray("\0\x01\xff", 3)));
    EXPECT_EQ(r.GetString(k, QStringLiteral("path")), QStringLiteral(u"C:\\データ\\01.kiv"));
    EXPECT_EQ(r.GetString(k, QString()), QStringLiteral("default"));
    EXPECT_EQ(r.GetDword(k, QStringLiteral("COUNT")), 0xFFFFFFFFu);
    EXPECT_EQ(r.GetQword(k, QStringLiteral("Big")), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(r.GetBinary(k, QStringLiteral("Blob")), QByteArray("\0\x01\xff", 3));
    EXPECT_FALSE(r.GetString(k, QStringLiteral("Count")).has_value());  // wrong type
    EXPECT_FALSE(r.GetDword(k, QStringLiteral("Missing")).has_value());
    // Path, the unnamed default, Count, Big and Blob: the default value counts too, and the failed
    // reads above added nothing.
    EXPECT_EQ(r.ValueNames(k).size(), 5);
    EXPECT_TRUE(r.DeleteValue(k, QStringLiteral("blob")));
    EXPECT_FALSE(r.DeleteValue(k, QStringLiteral("blob")));
    // A second store on the same file sees the change at once (no cache).
    RegistryStore other(file());
    EXPECT_FALSE(other.GetBinary(k, QStringLiteral("Blob")).has_value());
}

TEST_F(RegistryStoreTest, DamagedFileIsMovedAsideNotOverwritten)
{
    RegistryStore r(file());
    ASSERT_TRUE(r.CreateKey(QStringLiteral("A")));
    {
        // The inner scope closes the file, and so writes out its buffer, before the store reads
        // it.
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    EXPECT_FALSE(r.KeyExists(QStringLiteral("A")));
    EXPECT_TRUE(r.SetString(QStringLiteral("B"), QStringLiteral("v"), QStringLiteral("1")));
    QFile aside(file() + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(r.GetString(QStringLiteral("B"), QStringLiteral("v")), QStringLiteral("1"));
}

TEST_F(RegistryStoreTest, ApplicationProfile)
{
    AppProfileStore p(QStringLiteral("KIV"), QStringLiteral("KIV2"), RegistryStore(file()));
    EXPECT_EQ(p.SectionPath(QStringLiteral("App")), QStringLiteral("Software\\KIV\\KIV2\\App"));
    EXPECT_EQ(p.GetString(QStringLiteral("App"), QStringLiteral("X"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    ASSERT_TRUE(p.WriteString(QStringLiteral("App"), QStringLiteral("X"), QStringLiteral("RGB(1,2,3)")));
    // An empty literal is not a null QString, so this stores an entry instead of deleting one.
    ASSERT_TRUE(p.WriteString(QStringLiteral("App"), QStringLiteral("Empty"), QStringLiteral("")));
    EXPECT_EQ(p.GetString(QStringLiteral("app"), QStringLiteral("x"), QString()),
              QStringLiteral("RGB(1,2,3)"));
    // QString compares null and empty as equal; what counts here is that the stored empty text
    // wins over the default "d".
    EXPECT_EQ(p.GetString(QStringLiteral("App"), QStringLiteral("Empty"), QStringLiteral("d")), QString());
    ASSERT_TRUE(p.WriteInt(QStringLiteral("App"), QStringLiteral("N"), -3));
    // GetInt returns an unsigned number: -3 arrives as 4294967293 and the cast turns it back.
    EXPECT_EQ(static_cast<int32_t>(p.GetInt(QStringLiteral("App"), QStringLiteral("N"), 0)), -3);
    EXPECT_EQ(p.GetString(QStringLiteral("App"), QStringLiteral("N"), QString()), QStringLiteral("-3"));
    p.WriteString(QStringLiteral("App"), QStringLiteral("S"), QStringLiteral("12abc"));
    // Leading digits are enough: "12abc" reads as 12, not as the default 5.
    EXPECT_EQ(p.GetInt(QStringLiteral("App"), QStringLiteral("S"), 5), 12u);
    // A null value deletes the entry, a null entry the section.
    ASSERT_TRUE(p.WriteString(QStringLiteral("App"), QStringLiteral("X"), QString()));
    EXPECT_EQ(p.GetString(QStringLiteral("App"), QStringLiteral("X"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    ASSERT_TRUE(p.WriteString(QStringLiteral("App"), QString(), QString()));
    EXPECT_FALSE(p.store().KeyExists(QStringLiteral("Software\\KIV\\KIV2\\App")));
    EXPECT_TRUE(p.store().KeyExists(QStringLiteral("Software\\KIV\\KIV2")));
}

TEST_F(RegistryStoreTest, TwoProgramsChangingAtOnceLoseNothing)
{
    // Neither writer touches this value, so it would vanish if one of them wrote back a tree read
    // too early.
    RegistryStore(file()).SetString(QStringLiteral("Shared"), QStringLiteral("keep"), QStringLiteral("1"));
    constexpr int kWrites = 200;
    // Each writer has its own store and its own key, P0 or P1, with values v0 to v199; a lost
    // change shows below as a count under 200.
    ASSERT_TRUE(KivTesting::RunConcurrently(2, [&](int p) {
        RegistryStore r(file());
        for (int i = 0; i < kWrites; ++i)
            if (!r.SetDword(QStringLiteral("P%1").arg(p), QStringLiteral("v%1").arg(i), uint32_t(i)))
                return false;
        return true;
    }));
    RegistryStore r(file());
    for (int p = 0; p < 2; ++p) EXPECT_EQ(r.ValueNames(QStringLiteral("P%1").arg(p)).size(), kWrites) << p;
    EXPECT_EQ(r.GetString(QStringLiteral("Shared"), QStringLiteral("keep")), QStringLiteral("1"));
}

TEST_F(RegistryStoreTest, InterruptedChangeKeepsOldOrNewFile)
{
    RegistryStore r(file());
    ASSERT_TRUE(r.SetString(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("old")));
    const QByteArray old = KivTesting::Content(file());
    KivTesting::KillAtEveryStep(
        [&] { r.SetString(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("new")); },
        [&](int k) {
            const std::optional<QString> v = r.GetString(QStringLiteral("A"), QStringLiteral("v"));
            EXPECT_TRUE(v == QStringLiteral("old") || v == QStringLiteral("new")) << k;
            // Puts the old value back after a round with a nonzero k, so that the next round again
            // changes "old" to "new".
            if (k) r.SetString(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("old"));
        });
    EXPECT_EQ(r.GetString(QStringLiteral("A"), QStringLiteral("v")), QStringLiteral("new"));
    EXPECT_EQ(KivTesting::Temporaries(QFileInfo(file()).path()), QStringList());
}

TEST_F(RegistryStoreTest, FolderModeIsSetOnlyWhenTheFolderIsMade)
{
    RegistryStore r(file());
    ASSERT_TRUE(r.SetString(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("1")));
    const QByteArray folder = QFile::encodeName(QFileInfo(file()).path());
    struct stat st;
    ASSERT_EQ(::stat(folder.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The user shares the folder read-only: a change no longer widens it.
    ASSERT_EQ(::chmod(folder.constData(), 0550), 0);
    // A save makes a new file in the folder, so it needs write permission there even though the
    // JSON file itself is writable. The expected result therefore depends on the user running the
    // test.
    const bool writable = ::access(folder.constData(), W_OK) == 0;  // root writes anyway
    EXPECT_EQ(r.SetString(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("2")), writable);
    ASSERT_EQ(::stat(folder.constData(), &st), 0);
    // The bits must be unchanged whether or not the write succeeded. The folder is then made
    // writable again, as an ordinary user could not empty it otherwise.
    EXPECT_EQ(st.st_mode & 0777, 0550u);
    ::chmod(folder.constData(), 0700);
}

}  // namespace
