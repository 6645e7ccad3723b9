// The administrator file: its bytes as the administrator's script writes
// them (testdata/admin/make_admin_fixtures.sh, Python's own digests), the
// files that must grant nothing, and the places it may lie.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "app/shell/admin_file.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/program_files.h"
#include "util/core/zu_scrambler.h"

namespace {

const QString kCode = QStringLiteral("sea-chart-7");
const QByteArray kSalt = QByteArray::fromHex("00112233445566778899aabbccddeeff");

// A fixture that can't be opened gives an empty array, which the size check or an expected level
// of 2 then reports.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/admin/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Permissions are set after the file is written and closed, so the mode asked for may be
// read-only, and the process's umask has no say in it.
bool Write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
    f.close();
    return f.setPermissions(permissions);
}

// Mode 0644: others may read the file, but the owner alone may write it.
constexpr QFile::Permissions kPrivate =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

}  // namespace

// Ties Make to bytes produced outside this program, then takes the block apart with literal
// offsets, so that a layout constant changed by mistake shows up here even if writer and reader
// still agree with each other.
TEST(AdminFile, BytesAreTheAdministratorScriptsAndItsCodeOpensItsLevel)
{
    const QByteArray file = Fixture("level2.adm");
    // Stops the test here on a missing fixture, before the slices below are taken from it.
    ASSERT_EQ(file.size(), AdminFile::kFileSize);
    // Our writer makes the same bytes as the script.
    EXPECT_EQ(AdminFile::Make(2, kCode, kSalt, AdminFile::DefaultScrambleKey()), file);
    // The plain block, read on its own: magic, level, salt, sha256(salt code).
    QByteArray block = file.left(256);
    const QByteArray key = AdminFile::DefaultScrambleKey();
    // The last argument 0 unscrambles, as in AdminFileLevel; Make passes 1.
    ZuScrambleBuffer(block.data(), 256, key.constData(), int(key.size()), 0);
    // The length is given because the literal holds zero bytes; without it the array would end
    // after the 02.
    EXPECT_EQ(block.left(8), QByteArray("KADM\x02\x00\x00\x00", 8));
    EXPECT_EQ(block.mid(8, 16), kSalt);
    // printf 'sea-chart-7' preceded by the salt | sha256sum
    EXPECT_EQ(block.mid(24, 32).toHex(),
              QCryptographicHash::hash(kSalt + kCode.toUtf8(), QCryptographicHash::Sha256).toHex());
    // The rest of the block, 256 - 56 = 200 bytes.
    EXPECT_EQ(block.mid(56), QByteArray(200, '\0'));
    EXPECT_EQ(file.mid(256), QCryptographicHash::hash(block, QCryptographicHash::Sha1));
}

// Runs AdminFileLevel on bytes alone, with no file or owner involved, so a 0 here comes from the
// contents, the code or the key.
TEST(AdminFile, OnlyAnIntactFileForTheCodeGrantsALevel)
{
    const QByteArray good = Fixture("level2.adm");
    const QByteArray key = AdminFile::DefaultScrambleKey();
    // Flips the lowest bit of one byte in a copy; good stays intact for the other cases. Offsets
    // count in the scrambled file: 4 and 30 lie in the block, 270 in the SHA-1 after it.
    auto flipped = [&good](int at) {
        QByteArray b = good;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        QString code;
        QByteArray key;
        int level;
    } cases[] = {
        {"good", good, kCode, key, 2},
        {"trailing bytes ignored", good + "xyz", kCode, key, 2},
        {"another code", good, QStringLiteral("sea-chart-8"), key, 0},
        {"empty code", good, QString(), key, 0},
        {"short by one", good.left(275), kCode, key, 0},
        {"only the block", good.left(256), kCode, key, 0},
        {"empty", QByteArray(), kCode, key, 0},
        {"tampered level", flipped(4), kCode, key, 0},
        {"tampered digest of the code", flipped(30), kCode, key, 0},
        {"tampered check", flipped(270), kCode, key, 0},
        {"scrambled under another key", Fixture("otherkey.adm"), kCode, key, 0},
        {"that key from the settings", Fixture("otherkey.adm"), kCode, QByteArray("ABCDEFG"), 2},
        {"zeros", QByteArray(276, '\0'), kCode, key, 0},
    };
    // The length cases sit around kFileSize: 275 bytes is one too few, while 279 bytes pass
    // because just the first 276 are used.
    for (const auto& c : cases) EXPECT_EQ(AdminFileLevel(c.bytes, c.code, c.key), c.level) << c.what;
    // A consistent block without our magic, or with level 0, grants nothing.
    for (int32_t level : {0, -1}) {
        // Make gives these files a valid check and the right code, so it is the test for a level
        // above 0 that refuses them.
        EXPECT_EQ(AdminFileLevel(AdminFile::Make(level, kCode, kSalt, key), kCode, key), 0) << level;
    }
    // Built as in Make, with the check taken before scrambling, so the digest test passes. The
    // level bytes read 0x78787878, which is above 0, so the level test doesn't refuse this block
    // either.
    QByteArray foreign(256, 'x');
    const QByteArray check = QCryptographicHash::hash(foreign, QCryptographicHash::Sha1);
    ZuScrambleBuffer(foreign.data(), 256, key.constData(), int(key.size()), 1);
    EXPECT_EQ(AdminFileLevel(foreign + check, kCode, key), 0);
}

// Uses the current user's id in place of root's, so that the owner rule can be tested without
// root's rights.
TEST(AdminFile, CountsOnlyWhereUsersCannotWriteIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    const QString name = QStringLiteral("kiv2.adm");
    const QByteArray good = Fixture("level2.adm");
    const QByteArray key = AdminFile::DefaultScrambleKey();
    const uint32_t me = uint32_t(getuid());
    const struct {
        const char* what;
        QFile::Permissions permissions;
        uint32_t owner;
        int level;
    } cases[] = {
        {"owner's, read-only for others", kPrivate, me, 2},
        {"read-only for everyone", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, me, 2},
        {"group-writable", kPrivate | QFile::WriteGroup, me, 0},
        {"writable by others", kPrivate | QFile::WriteOther, me, 0},
        {"another owner", kPrivate, me + 1, 0},
    };
    for (const auto& c : cases) {
        // An earlier case may have left the file read-only, as the second does, and an ordinary
        // user could not open it for writing again.
        QFile::remove(folder + name);
        ASSERT_TRUE(Write(folder + name, good, c.permissions)) << c.what;
        EXPECT_EQ(AdminFile::LevelIn({folder}, name, c.owner, kCode, key), c.level) << c.what;
    }
    // A link to a good file is no file of the program's.
    QTemporaryDir other;
    // The loop's last case leaves a good file with mode 0644 owned by this user, so the target
    // itself would grant level 2; the 0 comes from the link.
    ASSERT_TRUE(QFile::link(folder + name, other.path() + u'/' + name));
    EXPECT_EQ(AdminFile::LevelIn({other.path() + u'/'}, name, me, kCode, key), 0);
    // The first file found decides; an untrusted one does not pass the
    // search on to a good one further down.
    ASSERT_TRUE(Write(other.path() + QStringLiteral("/bad.adm"), good, kPrivate | QFile::WriteOther));
    // Were the search to go on past the first folder, this copy would grant 2 and the expectation
    // below would fail.
    ASSERT_TRUE(Write(folder + QStringLiteral("bad.adm"), good, kPrivate));
    EXPECT_EQ(AdminFile::LevelIn({other.path() + u'/', folder}, QStringLiteral("bad.adm"), me, kCode, key),
              0);
    EXPECT_EQ(AdminFile::LevelIn({folder}, QStringLiteral("missing.adm"), me, kCode, key), 0);
}

// Points the user's, program's and data folders at three separate temporary ones, then moves a
// good file between them.
TEST(AdminFile, NeverFromTheUsersConfigFolder)
{
    QTemporaryDir config, program, data;
    // The environment belongs to the whole process, so the old value is put back at the end. A
    // null array means the variable was not set, which is different from set but empty.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    ProgramFiles::SetFolders(program.path(), data.path());
    const QStringList folders = AdminFile::ProgramFolders();
    // The order matters too, as LevelIn takes the first file found: the program's folder comes
    // before the data folder.
    EXPECT_EQ(folders, (QStringList{program.path() + u'/', data.path() + u'/'}));
    // A good file in the user's folder is found by the other files' search,
    // never by the administrator check.
    QDir().mkpath(ProgramFiles::UserFolder());
    const QString name = QStringLiteral("kiv2.adm");
    ASSERT_TRUE(Write(ProgramFiles::UserFolder() + name, Fixture("level2.adm"), kPrivate));
    // Shows that the file is in place and can be found, so the 0 below is due to the folder being
    // left out of the list and not to a misplaced file.
    EXPECT_FALSE(ProgramFiles::FindFile(name).isEmpty());
    EXPECT_EQ(AdminFile::LevelIn(folders, name, uint32_t(getuid()), kCode, AdminFile::DefaultScrambleKey()),
              0);
    // In the data folder it counts.
    ASSERT_TRUE(Write(data.path() + u'/' + name, Fixture("level2.adm"), kPrivate));
    // The program's folder holds no such file, so the search goes on to the second folder and
    // finds it there.
    EXPECT_EQ(AdminFile::LevelIn(folders, name, uint32_t(getuid()), kCode, AdminFile::DefaultScrambleKey()),
              2);
    ProgramFiles::SetFolders({}, {});
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}
