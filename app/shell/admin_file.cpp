/*
 * Builds and checks the bytes of the administrator file and finds the one that counts.
 * ProgramLevel names the file and passes the folders and key to LevelIn, which picks the first
 * existing file, has IsTrusted judge its owner and mode, and gives its bytes to AdminFileLevel.
 * Make is the inverse of AdminFileLevel, so the two must keep the same offsets, digests and
 * scrambling direction. A result of 0 means no level throughout.
 */
#include "app/shell/admin_file.h"

#include <sys/stat.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstring>

#include "app/shell/program_files.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_scrambler.h"

namespace {

constexpr char kMagic[4] = {'K', 'A', 'D', 'M'};
// Larger files are no administrator file; nothing more is read.
constexpr qint64 kReadLimit = 4096;

// Equal without leaving the place of the first difference in the timing.
bool SameBytes(const char* a, const char* b, int n)
{
    unsigned char diff = 0;
    for (int i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The salt comes as a bare pointer, so kSaltSize bytes must be readable there. The UTF-8 copy of
// the code is overwritten once hashed; the caller's string is left as it is.
QByteArray CodeDigest(const char* salt, const QString& accessCode)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(salt, AdminFile::kSaltSize));
    QByteArray code = accessCode.toUtf8();
    hash.addData(code);
    code.fill('\0');
    return hash.result();
}

void Wipe(QByteArray& bytes) { bytes.fill('\0'); }

}  // namespace

namespace AdminFile {

QByteArray DefaultScrambleKey() { return QByteArrayLiteral("KIV2ADM"); }

// Falls back to the default both when there is no settings file and when its entry is missing or
// empty.
QByteArray ScrambleKey()
{
    const QString install = GetInstallationSettingsFile();
    if (!install.isEmpty()) {
        const QString key =
            ZuProfile::GetString(QStringLiteral("Keys"), QStringLiteral("Admin"), QString(), install);
        if (!key.isEmpty()) return key.toLatin1();
    }
    return DefaultScrambleKey();
}

QByteArray Make(int32_t level, const QString& accessCode, const QByteArray& salt, const QByteArray& key)
{
    QByteArray block(kBlockSize, '\0');
    std::memcpy(block.data(), kMagic, sizeof kMagic);
    // Level 2 is stored as 02 00 00 00; the unsigned cast lets a negative level keep its bit
    // pattern, -1 becoming four FF bytes.
    for (int i = 0; i < 4; ++i) block[kLevelOffset + i] = char(uint32_t(level) >> (8 * i));
    // A short salt is padded with zeros and a long one cut, so the copy below has exactly 16 bytes
    // to read.
    const QByteArray fullSalt = salt.leftJustified(kSaltSize, '\0', true);
    std::memcpy(block.data() + kSaltOffset, fullSalt.constData(), kSaltSize);
    const QByteArray digest = CodeDigest(fullSalt.constData(), accessCode);
    std::memcpy(block.data() + kCodeDigestOffset, digest.constData(), kCodeDigestSize);
    // Taken before the scrambling, which works in place: the check covers the plain block.
    const QByteArray check = QCryptographicHash::hash(block, QCryptographicHash::Sha1);
    ZuScrambleBuffer(block.data(), kBlockSize, key.constData(), int(key.size()), 1);
    return block + check;
}

}  // namespace AdminFile

int AdminFileLevel(const QByteArray& bytes, const QString& accessCode, const QByteArray& key)
{
    using namespace AdminFile;
    // 1. The block and its digest; a short file grants nothing.
    if (bytes.size() < kFileSize) return 0;
    QByteArray block = bytes.left(kBlockSize);
    // 2. Unscrambled, the block must match its digest (a damaged file or
    // one scrambled under another key).
    ZuScrambleBuffer(block.data(), kBlockSize, key.constData(), int(key.size()), 0);
    const QByteArray check = QCryptographicHash::hash(block, QCryptographicHash::Sha1);
    if (!SameBytes(check.constData(), bytes.constData() + kBlockSize, kDigestSize)) {
        Wipe(block);
        return 0;
    }
    // 3. Our own layout with a level.
    int32_t level = 0;
    // The reverse of Make: FF FF FF FF comes back as -1 and is refused below with 0.
    for (int i = 0; i < 4; ++i) level |= int32_t(uint8_t(block[kLevelOffset + i])) << (8 * i);
    if (!SameBytes(block.constData(), kMagic, sizeof kMagic) || level <= 0) {
        Wipe(block);
        return 0;
    }
    // 4. The code the file was made for.
    const QByteArray digest = CodeDigest(block.constData() + kSaltOffset, accessCode);
    // Compared before the wipe, since the stored digest lies in the block.
    const bool match = SameBytes(digest.constData(), block.constData() + kCodeDigestOffset, kCodeDigestSize);
    Wipe(block);
    return match ? level : 0;
}

namespace AdminFile {

bool IsTrusted(const QString& path, uint32_t owner)
{
    struct stat info {};
    // lstat describes a link itself, not its target, so a link fails the regular-file test below.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) return false;
    if (info.st_uid != owner) return false;
    // Mode 0644 passes; 0664 leaves the group's write bit and fails.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int LevelIn(const QStringList& folders, const QString& name, uint32_t owner, const QString& accessCode,
            const QByteArray& key)
{
    if (name.isEmpty()) return 0;
    for (const QString& folder : folders) {
        // Joined as they are, so each folder must end in a slash.
        const QString path = folder + name;
        if (!QFileInfo::exists(path)) continue;
        // The first file found decides: an untrusted one grants nothing,
        // and does not send the search on to the next folder.
        if (!IsTrusted(path, owner)) return 0;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        QByteArray bytes = file.read(kReadLimit);
        const int level = AdminFileLevel(bytes, accessCode, key);
        Wipe(bytes);
        // A trusted file made for another code also ends the search, with 0.
        return level;
    }
    return 0;
}

QStringList ProgramFolders()
{
    QStringList folders = ProgramFiles::SearchFolders();
    folders.removeAll(ProgramFiles::UserFolder());
    return folders;
}

int ProgramLevel(const QString& accessCode)
{
    // Just the last suffix is dropped: "kiv2.bin" gives "kiv2.adm". The 0 passed below is root's
    // user id.
    const QString name = QFileInfo(GetProgramPath()).completeBaseName() + QStringLiteral(".adm");
    return LevelIn(ProgramFolders(), name, 0, accessCode, ScrambleKey());
}

}  // namespace AdminFile
