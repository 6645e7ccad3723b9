/*
 * Answers a request for a data file from an enciphered local copy when it may, and otherwise POSTs
 * a form to the service and stores the reply as a new copy. GetSession yields the session id and
 * the login key built on it, so it comes before Login and before an enciphered download. GetFile
 * joins the parts: it finds a copy, judges its age or asks for the file's time, downloads if
 * needed and writes the cache. Copies are enciphered under the user name and password, which must
 * be set before the cache is used. The clients of a process share one cache folder object.
 */
#include "engine/web/zu_http_request.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "engine/base/qem_bytes.h"
#include "engine/web/zu_http_reader.h"
#include "platform/core/http_download.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_url_encode.h"

using namespace QemBytes;

namespace {

const QString kSection = QStringLiteral("ZuHttpRequest");
// The key pieces the data service shares with the program; settings with
// these defaults, so that a deployment can set its own.
constexpr char kLoginKeyPiece[] = "Kiv2.QemZuHttpRequest/login-key-piece.2026.0001";
constexpr char kCacheKeyPiece[] = "Kiv2.QemNetTemp.cache-key-001";
// sizeof counts the terminating NUL, hence the - 1. A change to the length of either default stops
// the build here.
static_assert(sizeof kLoginKeyPiece - 1 == 47 && sizeof kCacheKeyPiece - 1 == 29);

// The raw UTF-16 code units in host byte order, two bytes each and without a terminator: "taro"
// gives 8 bytes. Keys, credentials and cache texts all pass through here, so a change would alter
// the wire format and make existing copies unreadable.
QByteArray Utf16Bytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const ZuCacheFormat kFormat = {ZuHttpRequest::kHeaderSize, &ZuReadHttpCacheHeader,
                               ZuHttpRequest::kServiceTimeAt, ZuHttpRequest::kAccessStampAt};

// Mode 1 sets up RC4; every other value sets up the scrambler. A copy written with mode 2 can
// therefore be read with mode 0, and a download made with crypt 0 is still scrambled in the cache.
bool Key(ZuCryptEx& cipher, const QByteArray& key, int mode)
{
    if (mode == 1) return cipher.Init(key.constData(), static_cast<int>(key.size())) != 0;
    return cipher.InitScrambler(key.constData(), static_cast<int>(key.size())) != 0;
}

bool IsPlainHttp(const QString& url) { return UrlScheme(url) == u"http"; }

void Rewind(CFile* file)
{
    if (file) file->SeekToBegin();
}

}  // namespace

bool ZuReadHttpCacheHeader(CFile* file, ZuCacheHeaderInfo* info, bool withTexts)
{
    if (!file) return false;
    uint8_t head[ZuHttpRequest::kHeaderSize];
    if (file->Seek(0, CFile::begin) == CFile::kSeekFailed) return false;
    // A file shorter than the 160-byte header fails here, before any field is looked at.
    if (file->Read(head, sizeof head) != sizeof head) return false;
    if (GetI32(head) != ZuHttpRequest::kHeaderSize || GetU32(head + 4) != ZuHttpRequest::kSignature1 ||
        GetU32(head + 8) != ZuHttpRequest::kSignature2)
        return false;
    info->flags = GetI32(head + 12);
    info->serviceTime = GetU64(head + ZuHttpRequest::kServiceTimeAt);
    info->accessStamp = GetU64(head + ZuHttpRequest::kAccessStampAt);
    ZuCacheEntry entries[5];
    // Five pairs of length and offset, 16 bytes each, from byte 16: body, url, cache name, user
    // and password check. The last starts at 16 + 16 * 4 = 80 and ends at 96, just where the
    // service time begins. __WriteCache fills the same slots, so the two must change together.
    for (int i = 0; i < 5; ++i) entries[i] = {GetI64(head + 16 + 16 * i), GetI64(head + 24 + 16 * i)};
    return ZuReadCacheEntries(file, entries, info, withTexts);
}

// ---- the client ----

ZuHttpCacheFolder& ZuHttpRequest::Cache()
{
    // Created at the first call and then shared by all clients, so a limit or rule set through one
    // of them holds for the others too.
    static ZuHttpCacheFolder cache(kFormat);
    return cache;
}

ZuHttpRequest::ZuHttpRequest() { Cache().Setup(kSection, 0x40000, false); }

ZuHttpRequest::~ZuHttpRequest() = default;

void ZuHttpRequest::SetOffline(int flag)
{
    offline = flag;
    if (flag) {
        // Offline work has nothing but the copies, so they must be consulted, and nothing new can
        // arrive to be written.
        bypassCache = 0;
        noCacheWriting = 1;
    }
}

bool ZuHttpRequest::GetSession(const QString& url)
{
    if (offline) return true;
    HttpReader reader(userAgent, httpUser, httpPassword);
    reader.url = url;
    reader.body = QStringLiteral("GetSession=1");
    reader.caFile = caFile;
    ZuMemFile reply(true);
    if (!reader.Post(&reply, nullptr) || reader.status != 200) return false;
    QByteArray bytes(reinterpret_cast<const char*>(reply.GetBuffer()),
                     static_cast<qsizetype>(reply.GetLength()));
    // AnsiToCString takes a C string, while the memory file's bytes carry no terminator of their
    // own.
    bytes.append('\0');
    sessionId = ZuStr::AnsiToCString(bytes.constData());
    // The whole reply is the session id, and the login key is that id followed by the setting. A
    // new session therefore changes the key for Login and for enciphered downloads.
    loginKey =
        sessionId + ZuProfile::GetString(kSection, QStringLiteral("LoginKey"), QLatin1String(kLoginKeyPiece));
    return true;
}

// Returns 1 when accepted, 0 when nothing was sent or the exchange failed, -1 for an unknown user
// or a plain "NG", -2 for a wrong password, -3 for "ServiceInvalidity" and -999 for any other
// answer.
int ZuHttpRequest::Login(const QString& url, const QString& user, const QString& pass)
{
    // A null string keeps the earlier value while an empty one replaces it. Both are stored before
    // the offline return, because the cache key and the owner check of the copies need them
    // without a connection too.
    if (!user.isNull()) userName = user;
    if (!pass.isNull()) password = pass;
    if (offline) return 1;
    // The login key is no secret (the session id comes in the clear): the
    // credentials are sent inside TLS only.
    if (IsPlainHttp(url) && ZuProfile::GetInt(kSection, QStringLiteral("AllowPlainLogin"), 0) == 0) {
        lastError = QStringLiteral(
            "暗号化されていない接続 (http) ではログインしません。サービスの https の"
            "アドレスを指定してください。");
        ZuLog::Print("ZuHttpRequest::Login url=<%s> refused: not https", url);
        return 0;
    }
    ZuCryptEx cipher;
    const QByteArray key = Utf16Bytes(loginKey);
    if (!cipher.Init(key.constData(), static_cast<int>(key.size()))) return 0;
    QString userValue;
    QString passValue;
    const QByteArray u = Utf16Bytes(userName);
    const QByteArray p = Utf16Bytes(password);
    // An empty value is not enciphered, so its form field stays empty, as in "&passwd=".
    if (!u.isEmpty())
        cipher.EncryptBase64(reinterpret_cast<const uint8_t*>(u.constData()), u.size(), userValue);
    if (!p.isEmpty())
        cipher.EncryptBase64(reinterpret_cast<const uint8_t*>(p.constData()), p.size(), passValue);
    HttpReader reader(userAgent, httpUser, httpPassword);
    reader.url = url;
    reader.caFile = caFile;
    // The values go in through one arg call on purpose. Chained calls would scan text already
    // inserted, and an encoded "/" ("%2F") would be taken for the marker %2. The Base64 values
    // need the encoding as well, since "+", "/" and "=" have meanings of their own in a form.
    reader.body = QStringLiteral("login=1&sid=%1&user=%2&passwd=%3")
                      .arg(ZuUrlEncode(sessionId), ZuUrlEncode(userValue), ZuUrlEncode(passValue));
    ZuMemFile reply(true);
    if (!reader.Post(&reply, nullptr) || reader.status != 200) return 0;
    // Only the first 998 bytes are kept, which loses nothing: the known words are compared whole,
    // so a longer answer matches none of them. "OK" followed by a line break is likewise -999.
    const QByteArray answer(reinterpret_cast<const char*>(reply.GetBuffer()),
                            static_cast<qsizetype>(std::min<uint64_t>(reply.GetLength(), 998)));
    if (answer == "OK") {
        loggedIn = 1;
        return 1;
    }
    if (answer == "NG" || answer == "UserNotFound") return -1;
    if (answer == "PasswordNG") return -2;
    if (answer == "ServiceInvalidity") return -3;
    return -999;
}

int ZuHttpRequest::LockFile(const QString& url, const QString& path, const QString& referencePath)
{
    if (offline) return 0;
    HttpReader reader(userAgent, httpUser, httpPassword);
    reader.url = url;
    reader.caFile = caFile;
    reader.body = QStringLiteral("lockFile=1&sid=%1&file=%2&ref=%3")
                      .arg(ZuUrlEncode(sessionId), ZuUrlEncode(path), ZuUrlEncode(referencePath));
    // The status alone decides; the reply's body is not kept. Offline the answer is 0, since no
    // lock can be taken without the service.
    return reader.Post(nullptr, nullptr) && reader.status == 200 ? 1 : 0;
}

// The session interface's form of the call: a background request, where "encrypted" means RC4. The
// failure code is dropped, and LastError holds only what a failed download left.
std::unique_ptr<CFile> ZuHttpRequest::GetFile(const QString& commandUrl, const QString& path,
                                              const QString& referencePath, bool encrypted, bool compressed,
                                              ZuProgress* progress)
{
    int code = 0;
    return GetFile(commandUrl, path, referencePath, encrypted ? 1 : 0, compressed ? 1 : 0, 0, progress,
                   &code);
}

// Tries three sources in turn: a copy used without asking, a copy the service's file time
// confirms, and a download. Null means failure. outCode is written only when the service has no
// such file, the download fails or the lock is refused; on success or an offline miss it keeps the
// caller's value, so set it beforehand.
std::unique_ptr<CFile> ZuHttpRequest::GetFile(const QString& url, const QString& path,
                                              const QString& referencePath, int crypt, int compress,
                                              int foreground, ZuProgress* progress, int* outCode)
{
    // The cache is keyed by the path resolved against the reference path, while the service is
    // sent the two as given. The same relative path under two references thus gets two copies.
    const QString cacheName = ZuPath::MakeAbsolute(path, referencePath);
    const int noCrypt = ZuProfile::GetInt(kSection, QStringLiteral("NoCrypt"), 0);
    // The setting overrides the caller: 1 turns enciphering off, 2 forces the scrambler, and other
    // values leave crypt alone. This comes before the cache is read, because crypt also selects
    // the mode for the copy.
    if (noCrypt == 1) crypt = 0;
    if (noCrypt == 2) crypt = 2;
    ZuLog::Print("ZuHttpRequest::GetFile url=<%s> path=<%s> ref=<%s>", url, path, referencePath);
    const auto setCode = [&](int code) {
        if (outCode) *outCode = code;
    };
    bool haveTime = false;
    uint64_t serviceTime = 0;
    // False only for an online client with bypassCache set; offline the flag has no effect.
    const bool askCache = !(bypassCache && !offline);
    QString copy;
    if (askCache) {
        const int found = FindCacheFile(url, cacheName, &copy, nullptr);
        if (!found && offline) return nullptr;
        if (found) {
            const QDateTime written = QFileInfo(copy).lastModified();
            // Milliseconds to 100-nanosecond ticks: one second is 1000 * 10,000 = 10,000,000.
            const int64_t ageTicks = written.msecsTo(QDateTime::currentDateTime()) * 10'000;
            // A foreground request never counts as young, since it needs the service for its lock.
            const bool young = Cache().Mode() == 1 && foreground == 0 && ageTicks < Cache().TimeTicks();
            bool asked = false;
            if (offline || young) {
                std::unique_ptr<CFile> file = ReadCachedCopy(copy, crypt);
                if (file) {
                    Rewind(file.get());
                    return file;
                }
                if (offline) return nullptr;
                asked = true;  // the copy stays; download
            }
            if (!asked) {
                HttpReader info(userAgent, httpUser, httpPassword);
                info.url = url;
                info.caFile = caFile;
                info.body = QStringLiteral("getFileInfo=1&sid=%1&file=%2&ref=%3")
                                .arg(ZuUrlEncode(sessionId), ZuUrlEncode(path), ZuUrlEncode(referencePath));
                std::unique_ptr<ZuFile> reply = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
                // Only the "no file" status ends the request and removes the copy. After any other
                // failure the copy stays on disk and the download below is tried.
                if (!info.Post(reply.get(), nullptr)) {
                    if (info.status == kCodeNoFile) {
                        setCode(kCodeNoFile);
                        DeleteCacheFile(url, cacheName);
                        return nullptr;
                    }
                } else {
                    // At most 1 MiB (1 << 20 bytes) of the reply is loaded for parsing.
                    const uint64_t length = std::min<uint64_t>(reply->GetLength(), 1 << 20);
                    QByteArray bytes(static_cast<qsizetype>(length), '\0');
                    reply->SeekToBegin();
                    reply->Read(bytes.data(), static_cast<unsigned>(length));
                    ZuFileInfoReply parsed;
                    if (!parsed.Parse(bytes.constData(), bytes.size())) {
                        DeleteCacheFile(url, cacheName);
                    } else {
                        // Set before the comparison, so that when the copy is outdated the new one
                        // is stored with the service's time. The next request then finds equal
                        // times and takes the copy as current.
                        haveTime = true;
                        serviceTime = parsed.FileTime;
                        // Equal times count as current. A reply without a FileTime gives 0, which
                        // is never later, so the copy is kept; a copy whose header can't be read
                        // also counts as 0, so any real time replaces it.
                        if (parsed.FileTime <= CopyServiceTime(copy)) {
                            SetCacheAccessTime(url, cacheName, parsed.FileTime);
                            std::unique_ptr<CFile> file = ReadCachedCopy(copy, crypt);
                            if (!file) {
                                DeleteCacheFile(url, cacheName);
                            } else if (!foreground || LockFile(url, path, referencePath)) {
                                ZuLog::Print(" ZuHttpRequest::GetFile return ByCache");
                                Rewind(file.get());
                                return file;
                            }
                        } else {
                            DeleteCacheFile(url, cacheName);
                        }
                    }
                }
            }
        }
    }
    if (offline) return nullptr;

    HttpReader reader(userAgent, httpUser, httpPassword);
    reader.url = url;
    reader.caFile = caFile;
    reader.key = loginKey;
    reader.crypt = crypt;
    reader.compress = compress;
    reader.body = QStringLiteral("getFileData=1&sid=%1&file=%2&ref=%3&crypt=%4&compress=%5&foreground=%6")
                      .arg(ZuUrlEncode(sessionId), ZuUrlEncode(path), ZuUrlEncode(referencePath),
                           QString::number(crypt), QString::number(compress), QString::number(foreground));
    std::unique_ptr<CFile> output;
    // An enciphered background download is deciphered into memory; other replies go to a temporary
    // file that is deleted on close. ReadCachedCopy has a similar split.
    if (crypt != 0 && foreground == 0)
        output = std::make_unique<ZuMemFile>(true);
    else
        output = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    const int ok = reader.Post(output.get(), progress);
    ZuLog::Print(" ZuHttpRequest::HttpReader Request Res=%d ReadBytes=%d %d", ok, reader.bytesReceived,
                 output->GetLength());
    // An empty body is a failure even with status 200, and the caller then sees 200 as the code.
    if (!ok || reader.bytesReceived == 0 || reader.status == kCodeNoFile) {
        setCode(reader.status);
        lastError = reader.errorText;
        return nullptr;
    }
    // The lock comes after the transfer but before the cache is written, so a refusal leaves no
    // new copy behind.
    if (foreground && !LockFile(url, path, referencePath)) {
        setCode(kCodeLockFailed);
        return nullptr;
    }
    // A copy that can't be written is only logged; the caller still gets the downloaded file.
    if (!noCacheWriting) {
        const int added =
            AddCacheFile(url, cacheName, output.get(), foreground, crypt, haveTime ? &serviceTime : nullptr);
        ZuLog::Print(" ZuHttpRequest::HttpReader AddCacheFile csCachePath=<%s> res=%d", cacheName, added);
    }
    // Writing the copy reads this file to its end, so it must be set back to the start before it
    // is handed out.
    Rewind(output.get());
    return output;
}

// ---- the cache ----

QByteArray ZuHttpRequest::CacheKey() const
{
    // User name, setting, password, in that order. Copies already on disk depend on all three:
    // after a change to any of them they no longer decipher to their contents.
    return Utf16Bytes(
        userName + ZuProfile::GetString(kSection, QStringLiteral("CacheKey"), QLatin1String(kCacheKeyPiece)) +
        password);
}

void ZuHttpRequest::MeasureCache(int32_t* totalKb, int32_t* count) { Cache().Measure(totalKb, count); }

void ZuHttpRequest::TrimCache() { Cache().Trim(); }

int ZuHttpRequest::_GetLocalPath(const QString& url, const QString& cacheName, const QString& folder,
                                 QString* outPath, int findOnly) const
{
    if (folder != Cache().Folder()) {
        // Another folder gets a short-lived object with the same limit, so the shared one keeps
        // its folder and state.
        ZuHttpCacheFolder other(kFormat);
        other.Reset(folder, Cache().Limit());
        return other.LocalPath(kSection, url, cacheName, outPath, findOnly != 0);
    }
    return Cache().LocalPath(kSection, url, cacheName, outPath, findOnly != 0);
}

int ZuHttpRequest::FindCacheFile(const QString& url, const QString& cacheName, QString* outPath,
                                 ZuFindData* outData) const
{
    return Cache().Find(kSection, url, cacheName, outPath, outData);
}

int ZuHttpRequest::__WriteCache(const QString& path, const QString& url, const QString& cacheName, int flags,
                                CFile* source, int mode, uint64_t serviceTime)
{
    if (!source) return 0;
    const int64_t length = static_cast<int64_t>(source->GetLength());
    // An empty body is never stored, because ReadCache uses a length of 0 to report failure.
    if (length == 0) return 0;
    // Written under a temporary name and renamed when complete.
    std::unique_ptr<ZuFile> file = ZuFile::CreateNew(path);
    if (!file) {
        ZuLog::Print(" ZuHttpRequest::__WriteCache lpLocalPath=<%s> nLen=%d", path, length);
        return 0;
    }
    try {
        uint8_t head[kHeaderSize] = {};
        PutI32(head, kHeaderSize);
        PutU32(head + 4, kSignature1);
        PutU32(head + 8, kSignature2);
        PutI32(head + 12, flags);
        // Written first to reserve the 160 bytes. Lengths and offsets are filled into head while
        // the body and texts follow, and the finished header goes to ZuCloseCacheCopy at the end.
        file->Write(head, kHeaderSize);
        source->SeekToBegin();
        PutI64(head + 16, length);
        PutI64(head + 24, static_cast<int64_t>(file->GetPosition()));
        ZuCryptEx cipher;
        const QByteArray key = CacheKey();
        ZuFileDevice in(source);
        ZuFileDevice out(file.get());
        if (!Key(cipher, key, mode) || cipher.EncryptFile(&in, &out, length) != length) {
            ZuLog::Print(" ZuHttpRequest::__WriteCache pc.Encrypt faile. nLen=%d", length);
            file->Abort();
            return 0;
        }
        const QByteArray check = ZuCachePasswordCheck(password);
        const QByteArray texts[4] = {Utf16Bytes(url), Utf16Bytes(cacheName), Utf16Bytes(userName), check};
        for (int i = 0; i < 4; ++i) {
            // A skipped text leaves its length and offset at 0 in the header, and it reads back as
            // empty.
            if (texts[i].isEmpty()) continue;
            // The three texts carry a two-byte terminator that counts in their stored length:
            // "taro" takes 8 + 2 = 10 bytes. The password check is raw bytes and gets none.
            const QByteArray bytes = i < 3 ? texts[i] + QByteArray(2, '\0') : texts[i];
            PutI64(head + 32 + 16 * i, bytes.size());
            PutI64(head + 40 + 16 * i, static_cast<int64_t>(file->GetPosition()));
            file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
        }
        ZuCloseCacheCopy(*file, head, kHeaderSize, kServiceTimeAt, kAccessStampAt, serviceTime);
    } catch (const CFileException&) {
        file->Abort();
        return 0;
    }
    return QFileInfo::exists(path) ? 1 : 0;
}

int ZuHttpRequest::_WriteCache(const QString& url, const QString& cacheName, const QString& folder,
                               QString* outPath, CFile* source, int foreground, int mode,
                               uint64_t serviceTime)
{
    QString path;
    if (!_GetLocalPath(url, cacheName, folder, &path, 0)) return 0;
    const int flags = foreground ? 1 : 0;
    if (!__WriteCache(path, url, cacheName, flags, source, mode, serviceTime)) return 0;
    ZuLog::Print(" ZuHttpRequest::_WriteCache lpFilePath=<%s> nFlags=%04X", cacheName, flags);
    if (outPath) *outPath = path;
    return 1;
}

int ZuHttpRequest::AddCacheFile(const QString& url, const QString& cacheName, CFile* source, int foreground,
                                int mode, const uint64_t* serviceTime, QString* outPath)
{
    QString path;
    // Linux cannot set a file's creation time: the service's time goes
    // into the header, else the time of writing (what the creation time
    // of a new file would have said).
    if (!_WriteCache(url, cacheName, Cache().Folder(), &path, source, foreground, mode,
                     serviceTime ? *serviceTime : ZuFileTimeNow()))
        return 0;
    Cache().Account(static_cast<int64_t>(source->GetLength()));
    if (outPath) *outPath = path;
    return 1;
}

// With a null output only the header and texts are read. The mode is not recorded in the file, so
// the caller must pass one that matches the writing. The flags are set early, while the texts are
// handed out only once the body has been deciphered in full.
int64_t ZuHttpRequest::ReadCache(const QString& path, QString* outUrl, QString* outCacheName,
                                 QString* outUser, QByteArray* outPasswordCheck, int32_t* outFlags,
                                 CFile* output, int mode) const
{
    std::unique_ptr<CFile> file = ZuFile::OpenRead(path);
    ZuCacheHeaderInfo info;
    if (!file || !ZuReadHttpCacheHeader(file.get(), &info, true)) return 0;
    if (outFlags) *outFlags = info.flags;
    if (output && info.bodyLength > 0) {
        ZuCryptEx cipher;
        if (!Key(cipher, CacheKey(), mode)) return 0;
        if (file->Seek(info.bodyOffset, CFile::begin) == CFile::kSeekFailed) return 0;
        ZuFileDevice in(file.get());
        ZuFileDevice out(output);
        if (cipher.DecryptFile(&in, &out, info.bodyLength) != info.bodyLength) return 0;
    }
    if (outUrl) *outUrl = info.url;
    if (outCacheName) *outCacheName = info.cacheName;
    if (outUser) *outUser = info.user;
    if (outPasswordCheck) *outPasswordCheck = info.passwordCheck;
    return info.bodyLength;
}

std::unique_ptr<CFile> ZuHttpRequest::ReadCachedCopy(const QString& path, int mode) const
{
    std::unique_ptr<CFile> output;
    if (mode != 0)
        output = std::make_unique<ZuMemFile>(true);
    else
        output = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    QString user;
    QByteArray check;
    const int64_t length = ReadCache(path, nullptr, nullptr, &user, &check, nullptr, output.get(), mode);
    if (static_cast<int32_t>(length) <= 0) return nullptr;
    // Deciphering with a wrong key still yields bytes of the right length, so success above
    // doesn't show that the copy belongs to this user. The stored name and password check settle
    // that; one that was stored empty is not compared.
    if (!user.isEmpty() && user != userName) return nullptr;
    if (!check.isEmpty() && !ZuCachePasswordMatches(check, password)) return nullptr;
    Rewind(output.get());
    return output;
}

int ZuHttpRequest::DeleteCacheFile(const QString& url, const QString& cacheName)
{
    return Cache().Delete(kSection, url, cacheName);
}

int ZuHttpRequest::SetCacheAccessTime(const QString& url, const QString& cacheName, uint64_t fileTime)
{
    return Cache().SetAccessStamp(kSection, url, cacheName, fileTime);
}

uint64_t ZuHttpRequest::CopyServiceTime(const QString& path)
{
    std::unique_ptr<CFile> file = ZuFile::OpenRead(path);
    ZuCacheHeaderInfo info;
    // An unreadable copy gives 0 like one without a known time, which GetFile treats as older than
    // any real time.
    if (!file || !ZuReadHttpCacheHeader(file.get(), &info, false)) return 0;
    return info.serviceTime;
}
