/*
 * Manages a folder of cached downloads, each held in a .qemcp7 file whose header names the URL and
 * cache name it belongs to. Setup or Reset must first set the folder and size limit; look-ups then
 * go by file name to a few candidates and by header to the right one. Account adds a copy's size
 * to the running total and starts Trim, which deletes the copies with the oldest access stamps
 * once the limit is passed. The free functions read header entries, finish a copy by writing its
 * header, and make and test salted password checks.
 */
#include "engine/web/zu_http_cache.h"

#include <algorithm>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>

#include "engine/base/qem_bytes.h"
#include "engine/web/qem_cjbk.h"
#include "platform/core/time_values.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"

namespace {

// File times count 100 ns ticks: 10,000,000 a second, times 60.
constexpr int64_t kTicksPerMinute = 600'000'000;
constexpr int kSaltBytes = 16;
constexpr int kPbkdf2Rounds = 20000;
constexpr int kPasswordCheckBytes = kSaltBytes + 32;
// Texts longer than this are not what a copy holds.
constexpr int64_t kMaxTextBytes = 1 << 20;

// Compares the length with what remains after the offset, because adding the two could overflow.
// In a file of 100 bytes, offset 90 allows length 10 but not 11. The sign tests come first, since
// a negative value would turn huge in the casts.
bool Within(const ZuCacheEntry& e, uint64_t fileLength)
{
    return e.length >= 0 && e.offset >= 0 && uint64_t(e.offset) <= fileLength &&
           uint64_t(e.length) <= fileLength - uint64_t(e.offset);
}

// The UTF-16 characters up to the first zero one.
QString Text(const QByteArray& bytes)
{
    // Halving the size drops an odd last byte.
    QString out(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    const qsizetype zero = out.indexOf(QChar(0));
    if (zero >= 0) out.truncate(zero);
    return out;
}

// Callers join folder_ and a file name with nothing between them, so the slash must be there.
QString WithSlash(QString folder)
{
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// PBKDF2 with HMAC-SHA-256, one block (32 bytes).
QByteArray Pbkdf2(const QByteArray& password, const QByteArray& salt)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // The block number 1 as four big-endian bytes. The length is given because the text starts
    // with zero bytes and would otherwise be taken as empty.
    mac.addData(salt + QByteArray("\0\0\0\1", 4));
    QByteArray u = mac.result();
    QByteArray out = u;
    // Starts at 1 because the salted HMAC above was the first round. Each round hashes the
    // previous result and is XORed into the output, so changing the number of rounds makes stored
    // checks stop matching.
    for (int i = 1; i < kPbkdf2Rounds; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype k = 0; k < out.size(); ++k) out[k] = static_cast<char>(out[k] ^ u[k]);
    }
    return out;
}

}  // namespace

// Entry 0 is the body; entries 1 to 4 are the URL, cache name, user and password check. On false,
// info may already hold the body's place, so callers must not use it.
bool ZuReadCacheEntries(CFile* file, const ZuCacheEntry entries[5], ZuCacheHeaderInfo* info, bool withTexts)
{
    const uint64_t fileLength = file->GetLength();
    if (!Within(entries[0], fileLength)) return false;
    info->bodyLength = entries[0].length;
    info->bodyOffset = entries[0].offset;
    if (!withTexts) return true;
    QByteArray bytes[4];
    for (int i = 0; i < 4; ++i) {
        const ZuCacheEntry& e = entries[i + 1];
        // Length and offset both zero mean that the text is absent, which is valid and leaves it
        // empty.
        if (e.length == 0 && e.offset == 0) continue;
        const bool check = i == 3;
        // The size is bounded before the buffer is made, so a damaged header cannot ask for a huge
        // allocation. Texts may have up to 1 MiB, while the password check must have exactly 48
        // bytes.
        if (!Within(e, fileLength) || e.length > (check ? kPasswordCheckBytes : kMaxTextBytes)) return false;
        if (check && e.length != kPasswordCheckBytes) return false;
        bytes[i].resize(static_cast<qsizetype>(e.length));
        if (file->Seek(e.offset, CFile::begin) == CFile::kSeekFailed ||
            file->Read(bytes[i].data(), static_cast<unsigned>(e.length)) != static_cast<unsigned>(e.length))
            return false;
    }
    info->url = Text(bytes[0]);
    info->cacheName = Text(bytes[1]);
    info->user = Text(bytes[2]);
    info->passwordCheck = bytes[3];
    return true;
}

QString ZuDefaultNetCacheFolder() { return KivUserCacheFolder(QStringLiteral("QemNetTemp")); }

uint64_t ZuFileTimeNow()
{
    const FILETIME ft = TimeValues::DateTimeToFileTime(QDateTime::currentDateTimeUtc());
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Puts both times into the header buffer, writes it over the start of the file and closes the
// file. The buffer must have eight bytes free at each of the two positions.
void ZuCloseCacheCopy(CFile& file, uint8_t* head, unsigned headerSize, int serviceTimeAt, int accessStampAt,
                      uint64_t serviceTime)
{
    QemBytes::PutU64(head + serviceTimeAt, serviceTime);
    QemBytes::PutU64(head + accessStampAt, ZuFileTimeNow());
    file.SeekToBegin();
    file.Write(head, headerSize);
    file.Close();
}

QByteArray ZuCachePasswordCheck(const QString& password)
{
    // No password gives an empty check. Otherwise the result is 16 salt bytes followed by the
    // 32-byte key, and the random salt makes two checks of one password differ.
    if (password.isEmpty()) return {};
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt + Pbkdf2(password.toUtf8(), salt);
}

bool ZuCachePasswordMatches(const QByteArray& check, const QString& password)
{
    // An empty password never matches, not even an empty check.
    if (check.size() != kSaltBytes + 32 || password.isEmpty()) return false;
    const QByteArray salt = check.left(kSaltBytes);
    return Pbkdf2(password.toUtf8(), salt) == check.mid(kSaltBytes);
}

// ---- settings ----

void ZuHttpCacheFolder::SetRule(const QString& section, int32_t mode, int32_t span, int32_t time,
                                bool writeBack)
{
    if (writeBack) {
        ZuProfile::WriteInt(section, QStringLiteral("CacheMode"), mode);
        ZuProfile::WriteInt(section, QStringLiteral("CacheSpan"), span);
        ZuProfile::WriteInt(section, QStringLiteral("CacheTime"), time);
    }
    // Set before the tests below, which may only turn it back to 0.
    mode_ = mode;
    // Indexed by span: 0 is days, 1 hours, 2 minutes.
    static constexpr int64_t kUnit[] = {24 * 60 * kTicksPerMinute, 60 * kTicksPerMinute, kTicksPerMinute};
    if (span < 0 || span > 2) {
        mode_ = 0;
        timeTicks_ = 0;
        return;
    }
    // An age limit of nothing turns the rule off (the older client's rule;
    // for the other it leaves no copy young enough, which comes to the same).
    if (time <= 0 && writeBack) mode_ = 0;
    // 64 bits are needed: the default of 7 days is 6,048,000,000,000 ticks.
    timeTicks_ = int64_t(time) * kUnit[span];
}

void ZuHttpCacheFolder::Setup(const QString& section, int32_t defaultLimitKb, bool writeBack)
{
    // Only the first call counts. Reset sets the flag too, so a Setup after it keeps the folder
    // given there.
    if (initialised_) return;
    initialised_ = true;
    // The defaults mean mode 1 and an age of 7 days. With writeBack they also end up in the
    // profile.
    SetRule(section, ZuProfile::GetInt(section, QStringLiteral("CacheMode"), 1),
            ZuProfile::GetInt(section, QStringLiteral("CacheSpan"), 0),
            ZuProfile::GetInt(section, QStringLiteral("CacheTime"), 7), writeBack);
    QString folder = ZuProfile::GetString(section, QStringLiteral("CacheDir"), QString());
    if (folder.isEmpty()) {
        folder = ZuDefaultNetCacheFolder();
    } else {
        folder = QDir::fromNativeSeparators(folder);
        // A relative folder is taken from the program's own folder, not from the working
        // directory, which can change.
        if (QDir::isRelativePath(folder))
            folder = QFileInfo(ZuPath::ModuleFileName()).absoluteDir().filePath(folder);
        // mkdir makes the last level only, so the parent folder must already exist.
        QDir().mkdir(folder);
    }
    folder_ = WithSlash(folder);
    limit_ = ZuProfile::GetInt(section, QStringLiteral("CacheSize"), defaultLimitKb);
    Measure(&total_, &count_);
}

// Leaves the age rule, mode_ and timeTicks_, as it was.
void ZuHttpCacheFolder::Reset(const QString& folder, int32_t limitKb)
{
    initialised_ = true;
    folder_ = WithSlash(folder);
    limit_ = limitKb;
    Measure(&total_, &count_);
}

// ---- names ----

QString ZuHttpCacheFolder::NameStem(const QString& cacheName, bool withFolder)
{
    const ZuSplitPath split(cacheName);
    QString stem;
    if (withFolder) {
        QString folder = split.folder;
        // Separators and dots are replaced so that the folder fits into one file name: folder
        // "a/b.c", name "tile" and extension ".png" give "aYb_c-tile-png". Different folders may
        // share a stem; LocalPath tells them apart by the cache name in the header.
        for (QChar& c : folder) {
            if (c == u'\\' || c == u'/') c = u'Y';
            if (c == u'.') c = u'_';
        }
        stem = folder + u'-';
    }
    QString extension = split.extension;
    if (extension.startsWith(u'.')) extension.remove(0, 1);
    return stem + split.name + u'-' + extension;
}

// Returns 1 with the path of an existing copy, 2 with a free path for a new one, or 0. A free path
// is only proposed, not created.
int ZuHttpCacheFolder::LocalPath(const QString& section, const QString& url, const QString& cacheName,
                                 QString* outPath, bool findOnly) const
{
    if (folder_.isEmpty()) return 0;
    const bool withFolder = ZuProfile::GetInt(section, QStringLiteral("CacheNameFolder"), 0) != 0;
    const QString stem = NameStem(cacheName, withFolder);
    const QDir dir(folder_);
    // Only the headers and two texts of candidates are read, never a body.
    const QStringList names = dir.entryList({stem + QStringLiteral("*.qemcp7")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // The pattern's '*' must stand for the counter only.
        bool counter = false;
        // 7 is the length of ".qemcp7". For the stem "tile-png", "tile-png12.qemcp7" leaves 12 and
        // is a candidate, while "tile-png-b1.qemcp7" leaves "-b1" and belongs to another stem.
        name.mid(stem.size(), name.size() - stem.size() - 7).toInt(&counter);
        if (!counter) continue;
        const QString path = folder_ + name;
        std::unique_ptr<CFile> file = ZuFile::OpenRead(path);
        ZuCacheHeaderInfo info;
        if (!file || !format_.readHeader(file.get(), &info, true)) continue;
        // A copy with an empty body is no hit, even if both names match.
        if (info.bodyLength > 0 && info.url == url && info.cacheName == cacheName) {
            if (outPath) *outPath = path;
            return 1;
        }
    }
    if (findOnly) return 0;
    // Takes the lowest unused counter, so gaps left by deleted copies are filled again.
    for (int n = 1; n <= 99999; ++n) {
        const QString path = folder_ + stem + QString::number(n) + QStringLiteral(".qemcp7");
        if (!QFileInfo::exists(path)) {
            if (outPath) *outPath = path;
            return 2;
        }
    }
    return 0;
}

int ZuHttpCacheFolder::Find(const QString& section, const QString& url, const QString& cacheName,
                            QString* outPath, ZuFindData* outData) const
{
    QString path;
    // With findOnly set, a free path is never offered, so 1 is the only success.
    if (LocalPath(section, url, cacheName, &path, true) != 1) return 0;
    if (outData) ZuPath::GetFindData(path, outData);
    if (outPath) *outPath = path;
    return 1;
}

int ZuHttpCacheFolder::Delete(const QString& section, const QString& url, const QString& cacheName) const
{
    QString path;
    return Find(section, url, cacheName, &path, nullptr) && QFile::remove(path) ? 1 : 0;
}

int ZuHttpCacheFolder::SetAccessStamp(const QString& section, const QString& url, const QString& cacheName,
                                      uint64_t value) const
{
    QString path;
    // Rewrites the stamp inside the file, which moves the copy in the order in which Trim deletes.
    return Find(section, url, cacheName, &path, nullptr) ? WriteStamp(path, format_.accessStampAt, value) : 0;
}

// ---- size ----

std::vector<ZuHttpCacheFolder::Copy> ZuHttpCacheFolder::ValidCopies() const
{
    std::vector<Copy> copies;
    if (folder_.isEmpty()) return copies;
    const QDir dir(folder_);
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.qemcp7")}, QDir::Files | QDir::Hidden)) {
        std::unique_ptr<CFile> file = ZuFile::OpenRead(fi.filePath());
        ZuCacheHeaderInfo info;
        // Files whose header cannot be read count neither towards the size nor as candidates for
        // deletion. The texts are skipped, as only the stamp is needed.
        if (!file || !format_.readHeader(file.get(), &info, false)) continue;
        copies.push_back({fi.filePath(), fi.size(), info.accessStamp});
    }
    return copies;
}

void ZuHttpCacheFolder::Measure(int32_t* totalKb, int32_t* count) const
{
    // Summed in 64 bits and capped at the end, since a large folder could overflow the 32-bit
    // total.
    int64_t total = 0;
    const std::vector<Copy> copies = ValidCopies();
    for (const Copy& c : copies) total += KbOf(c.size);
    if (totalKb) *totalKb = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    if (count) *count = static_cast<int32_t>(copies.size());
}

void ZuHttpCacheFolder::Account(int64_t bytes)
{
    total_ += KbOf(bytes);
    ++count_;
    Trim();
}

void ZuHttpCacheFolder::Trim()
{
    // The running total makes the usual case cheap; the folder is scanned again only when the
    // limit is passed.
    if (total_ <= limit_) return;
    std::vector<Copy> copies = ValidCopies();
    int64_t total = 0;
    for (const Copy& c : copies) total += KbOf(c.size);
    // Oldest use first, by the stamps in the headers (access times are not
    // kept under relatime).
    std::stable_sort(copies.begin(), copies.end(),
                     [](const Copy& a, const Copy& b) { return a.stamp < b.stamp; });
    size_t i = 0;
    // Stops as soon as the rest fits: with a limit of 100 and copies of 60, 50 and 30 KB, oldest
    // first, only the 60 goes, leaving 80. A copy that cannot be removed stays in the total, so
    // the next one is tried.
    while (i < copies.size() && total > limit_) {
        if (QFile::remove(copies[i].path)) total -= KbOf(copies[i].size);
        ++i;
    }
    total_ = static_cast<int32_t>(total);
    count_ = static_cast<int32_t>(copies.size() - i);
}

int ZuHttpCacheFolder::WriteStamp(const QString& path, int at, uint64_t value)
{
    QFile file(path);
    // ReadWrite without truncation keeps the rest of the copy. The size test makes sure that the
    // eight bytes replace existing ones and do not lengthen a short file.
    if (!file.open(QIODevice::ReadWrite) || file.size() < at + 8 || !file.seek(at)) return 0;
    uint8_t bytes[8];
    QemBytes::PutI64(bytes, static_cast<int64_t>(value));
    return file.write(reinterpret_cast<const char*>(bytes), 8) == 8 ? 1 : 0;
}
