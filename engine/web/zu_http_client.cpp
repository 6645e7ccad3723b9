/*
 * Fetches files from a data service over HTTP and keeps local copies that later requests can
 * reuse. ReadFile initialises the shared client and hands over to GetFile, which looks for a copy,
 * judges it by age or by asking the service for the file's time, and otherwise downloads through
 * Request and stores the result. Request builds the query, collects the body in a temporary file
 * and unpacks it when compression was asked for. Init must run first, because Request and GetFile
 * return null until then. WriteCache and ReadCache must agree on header layout, key and scrambled
 * block size.
 */
#include "engine/web/zu_http_client.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bytes.h"
#include "engine/web/zu_http_reader.h"
#include "platform/core/http_download.h"
#include "platform/core/posted_messages.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_scrambler.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_url_encode.h"
#include "util/gfx/zu_compress.h"

using namespace QemBytes;

namespace {

const QString kSection = QStringLiteral("ZuHttpClient");
const QString kDefaultAgent = QStringLiteral("QEM-Atlas/QEM7");
// Shared with the older server; settings with these defaults.
constexpr char kCopyKey[] = "Kiv2QemCopy701";
// sizeof counts the terminating zero as well, so the array has 15 bytes and the key itself 14.
static_assert(sizeof kCopyKey - 1 == 14);
// Defaults for the settings FieldKey0 to FieldKey2, which ScrambledValue reads.
constexpr int kFieldKeys[3] = {0x0357, 0x0A1C, 0x0005};
// Credentials whose scrambled form would not fit 8,192 bytes, and query
// values beyond 8,191 characters, are left out of the query.
constexpr int kMaxCredentialBytes = 2729;
constexpr int kMaxQueryValue = 8191;

// Gives the UTF-16 bytes of the text plus a two-byte terminator: "ab" becomes 6 bytes. An empty
// text still gives 2 bytes, so a caller that wants no entry must test for emptiness before
// calling.
QByteArray Utf16Z(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) + QByteArray(2, '\0');
}

// Ties the shared cache folder code to this client's header: its size, the function that
// recognises a valid copy, and the positions of the two stamps.
const ZuCacheFormat kFormat = {ZuHttpClient::kHeaderSize, &ZuReadHttpClientCopyHeader,
                               ZuHttpClient::kServiceTimeAt, ZuHttpClient::kAccessStampAt};

void Rewind(CFile* file)
{
    if (file) file->SeekToBegin();
}

// Credentials over plain http only where the owner allows it.
bool PlainRefused(const QString& url, const QString& user, const QString& password, QString* error)
{
    // True means the request must not be sent. Requests without user and password pass, as does
    // any scheme other than http; the setting is read on each such request, so a change needs no
    // restart.
    if ((user.isEmpty() && password.isEmpty()) || UrlScheme(url) != u"http") return false;
    if (ZuProfile::GetInt(kSection, QStringLiteral("AllowPlainLogin"), 0) != 0) return false;
    *error = QStringLiteral(
        "暗号化されていない接続 (http) ではユーザー名とパスワードを送りません。"
        "サービスの https のアドレスを指定してください。");
    return true;
}

}  // namespace

// The header starts with its own size as a 32-bit number. Five pairs of length and offset follow
// from byte 16: body, URL, cache name, user and password check. A short read or a failed seek
// means the file is not a copy.
bool ZuReadHttpClientCopyHeader(CFile* file, ZuCacheHeaderInfo* info, bool withTexts)
{
    if (!file) return false;
    uint8_t head[ZuHttpClient::kHeaderSize];
    if (file->Seek(0, CFile::begin) == CFile::kSeekFailed) return false;
    if (file->Read(head, sizeof head) != sizeof head) return false;
    // The size field also serves as the format mark: a copy whose header has another size is
    // rejected here.
    if (GetI32(head) != ZuHttpClient::kHeaderSize) return false;
    // This reader takes no flags from the header, so a reused info object must not keep the old
    // ones.
    info->flags = 0;
    info->serviceTime = GetU64(head + ZuHttpClient::kServiceTimeAt);
    info->accessStamp = GetU64(head + ZuHttpClient::kAccessStampAt);
    ZuCacheEntry entries[5];
    // Entry 1, the URL, has its length at byte 24 and its offset at byte 28. The 32-bit values are
    // widened here, and ZuReadCacheEntries checks them against the file.
    for (int i = 0; i < 5; ++i) entries[i] = {GetI32(head + 16 + 8 * i), GetI32(head + 20 + 8 * i)};
    return ZuReadCacheEntries(file, entries, info, withTexts);
}

// The reply is at least 12 bytes: a kind, then the low and the high half of a FILETIME. fileTime
// stays untouched when the reply is rejected, and may be null when only validity matters.
bool ZuParseOldFileInfo(const uint8_t* reply, size_t length, uint64_t* fileTime)
{
    if (!reply || length < 12) return false;
    const int32_t kind = GetI32(reply);
    if (kind != 84 && kind != 4096) return false;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // Low 1 and high 2 give 0x200000001.
    if (fileTime) *fileTime = GetU32(reply + 4) | (uint64_t(GetU32(reply + 8)) << 32);
    return true;
}

// Takes ownership of the file; a null pointer is allowed, as delete ignores it.
void ZuReleaseFileObject(CFile* file)
{
    // A memory file frees its block when it is destroyed.
    delete file;
}

ZuHttpClient::ZuHttpClient() : userAgent_(kDefaultAgent), cache_(kFormat) {}

ZuHttpClient& ZuHttpClient::Instance()
{
    // Built on the first call and shared by all callers from then on, so the user agent, cache
    // rule and last error are shared too.
    static ZuHttpClient client;
    return client;
}

void ZuHttpClient::SetUserAgent(const QString& agent)
{
    userAgent_ = agent.isEmpty() ? kDefaultAgent : agent;
}

void ZuHttpClient::Init()
{
    if (initialised_) return;
    // Set before Setup, so a second Init returns at once and does not repeat the setup.
    initialised_ = 1;
    // The default limit is in KB: 0x80000 is 524,288 KB, or 512 MB.
    cache_.Setup(kSection, 0x80000, true);
}

void ZuHttpClient::SetCacheRule(int mode, int span, int time)
{
    cache_.SetRule(kSection, mode, span, time, true);
}

// Read from the settings at each use. A copy does not record its key, so one written under another
// CopyKey would come back with a wrongly restored first block.
QByteArray ZuHttpClient::CopyKey() const
{
    return ZuStr::WideToAnsi(
        ZuProfile::GetString(kSection, QStringLiteral("CopyKey"), QLatin1String(kCopyKey)));
}

QString ZuHttpClient::ScrambledValue(const QString& text) const
{
    const QByteArray ansi = ZuStr::WideToAnsi(text);
    // The limit counts bytes after the ANSI conversion, not characters. The empty result makes
    // BuildQuery leave the whole item out.
    if (ansi.size() > kMaxCredentialBytes) return {};
    uint16_t keys[3];
    for (int i = 0; i < 3; ++i)
        keys[i] = static_cast<uint16_t>(
            ZuProfile::GetInt(kSection, QStringLiteral("FieldKey%1").arg(i), kFieldKeys[i]));
    QByteArray out;
    ZuScrambleField(out, ansi.constData(), keys[0], keys[1], keys[2]);
    return ZuUrlEncodeAnsi(QString::fromLatin1(out));
}

// Joins the items with "&", leaving out those without a value. Flags 0x1106 without any texts give
// "QueryDefaultFile=1&QEMTYPE=QEM&TT=" and the tick count; bit 0x4 adds nothing here, as it
// concerns only GetFile.
QString ZuHttpClient::BuildQuery(const QString& specialAgent, const QString& user, const QString& password,
                                 const QString& filePath, const QString& referencePath,
                                 const QString& comment, int flags) const
{
    QStringList items;
    const auto add = [&](const char* key, const QString& value) {
        // The length is that of the encoded value, which can be longer than the text the caller
        // passed.
        if (value.isEmpty() || value.size() > kMaxQueryValue) return;
        items.append(QLatin1String(key) + value);
    };
    if (!specialAgent.isEmpty()) add("SpecialAgentName=", ScrambledValue(specialAgent));
    if (!user.isEmpty()) add("User=", ScrambledValue(user));
    if (!password.isEmpty()) add("Passwd=", ScrambledValue(password));
    add((flags & 0x10000) ? "FilePathFG=" : "FilePath=", ZuUrlEncodeAnsi(filePath));
    add("RefPath=", ZuUrlEncodeAnsi(referencePath));
    add("Comment=", ZuUrlEncodeAnsi(comment));
    // Both bits together must be tested first, or 0x21 would be taken for 0x20 alone and ask for
    // 16 instead of 17.
    if ((flags & 0x21) == 0x21)
        items.append(QStringLiteral("Compress=17"));
    else if (flags & 0x20)
        items.append(QStringLiteral("Compress=16"));
    else if (flags & 0x1)
        items.append(QStringLiteral("Compress=1"));
    static constexpr struct {
        int flag;
        const char* item;
    } kItems[] = {{0x40, "CryptEx=1"},     {0x200, "QueryFileInfo=1"}, {0x100, "QueryDefaultFile=1"},
                  {0x400, "Login=1"},      {0x1000, "QEMTYPE=QEM"},    {0x10000, "ForeGround=1"},
                  {0x20000, "LockFile=1"}, {0x40000, "UnlockFile=1"}};
    for (const auto& item : kItems) {
        if (flags & item.flag) items.append(QLatin1String(item.item));
    }
    // The tick count changes the query text from one request to the next, so a repeated request
    // does not look identical to the earlier one.
    if (flags & 0x2) items.append(QStringLiteral("TT=%1").arg(TickCount()));
    return items.join(u'&');
}

// Returns the body positioned at its start, or null. outCode gets the status, combined with
// kCodeNoData or kCodeInflate on failure; it is left alone when the client is not initialised or
// the URL is empty.
std::unique_ptr<CFile> ZuHttpClient::Request(const QString& url, const QString& user, const QString& password,
                                             int flags, const QString& filePath, const QString& referencePath,
                                             const QString& comment, ZuProgress* progress, int* outCode)
{
    if (!initialised_ || url.isEmpty()) return nullptr;
    int code = 0;
    if (PlainRefused(url, user, password, &lastError_)) {
        if (outCode) *outCode = kCodeNoData;
        return nullptr;
    }
    std::unique_ptr<CFile> output = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    ZuHttpClientRequest request;
    request.url = url;
    request.userAgent = userAgent_;
    request.body = BuildQuery(specialAgent_, user, password, filePath, referencePath, comment, flags);
    // The request only borrows the file; output keeps ownership and must outlive Execute.
    request.output = output.get();
    request.flags = flags;
    request.progress = progress;
    request.caFile = caFile;
    request.Execute();
    code = request.status;
    lastError_ = request.errorText;
    const bool cancelled = progress && progress->IsCancelled();
    // An empty body counts as a failure even when the status reports success. The status is kept
    // in the code beside the failure bit, so callers can still read it.
    if (cancelled || !request.result || request.bytesReceived == 0) {
        if (outCode) *outCode = code | kCodeNoData;
        return nullptr;
    }
    if (outCode) *outCode = code;
    // Neither compression bit was set, so the body is already the file. Bits 0x1 and 0x20 must
    // stay in step with the Compress items of BuildQuery.
    if (!(flags & 0x21)) {
        Rewind(output.get());
        return output;
    }
    std::unique_ptr<CFile> plain = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    // Receiving left the position at the end of the body, and unpacking has to start at its first
    // byte.
    Rewind(output.get());
    if (progress) {
        progress->SetMessage(ZuSys::IsJapanese() ? QStringLiteral("ダウンロードファイルを解凍中．．．")
                                                 : QStringLiteral("Decompressing..."));
        progress->RestartClock(0);
    }
    ZuFileDevice source(output.get());
    ZuFileDevice sink(plain.get());
    const uint32_t inflated = ZuCompress::UncompressFile(&sink, &source, progress);
    // Zero unpacked bytes mean failure, so a packed file without content is reported as
    // kCodeInflate too.
    if ((progress && progress->IsCancelled()) || inflated == 0) {
        if (outCode) *outCode = code | kCodeInflate;
        return nullptr;
    }
    Rewind(plain.get());
    return plain;
}

// Sends a request that only locks the file. Success is judged by status 200 alone, and refused
// credentials count as a failed lock.
int ZuHttpClient::LockFile(const QString& url, const QString& user, const QString& password,
                           const QString& filePath, const QString& referencePath)
{
    if (PlainRefused(url, user, password, &lastError_)) return 0;
    int status = 0;
    ZuHttpSimpleRequest(
        url, BuildQuery(specialAgent_, user, password, filePath, referencePath, QString(), 0x20000),
        userAgent_, nullptr, &status, 0x20000);
    return status == 200 ? 1 : 0;
}

std::unique_ptr<CFile> ZuHttpClient::GetFile(const QString& url, const QString& user, const QString& password,
                                             int flags, const QString& filePath, const QString& referencePath,
                                             const QString& comment, ZuProgress* progress, QString* outPath,
                                             int* outCode)
{
    if (outCode) *outCode = 0;
    if (!initialised_ || url.isEmpty()) return nullptr;
    QString path = filePath;
    // Without a path the service is first asked for its default file, and the reply text becomes
    // the path for all later steps.
    if (path.isEmpty()) {
        std::unique_ptr<CFile> reply =
            Request(url, user, password, 0x1106, QString(), referencePath, comment, progress, outCode);
        if (!reply) return nullptr;
        // At most 65,536 bytes of the reply are used. The zero appended below ends the text for
        // the conversion.
        QByteArray bytes(static_cast<qsizetype>(std::min<uint64_t>(reply->GetLength(), 1 << 16)), '\0');
        reply->Read(bytes.data(), static_cast<unsigned>(bytes.size()));
        bytes.append('\0');
        path = ZuStr::AnsiToCString(bytes.constData());
    }
    if (outPath) *outPath = path;
    // The copy is filed under the absolute name, so a relative path and its full form lead to the
    // same copy.
    const QString cacheName = ZuPath::MakeAbsolute(path, referencePath);
    bool haveTime = false;
    uint64_t serviceTime = 0;
    QString copy;
    // Flag 0x2 skips the search for a copy and goes straight to the download; the new file is
    // still stored unless 0x4 is set.
    if (!(flags & 0x2) && FindCacheFile(url, cacheName, &copy, nullptr)) {
        // Milliseconds become 100 ns ticks, the unit of TimeTicks: a copy one second old has an
        // age of 10,000,000.
        const int64_t ageTicks =
            QFileInfo(copy).lastModified().msecsTo(QDateTime::currentDateTime()) * 10'000;
        // Hands out a copy only once the wanted lock is held. If locking fails it returns null and
        // GetFile goes on to the full request, whose flags still carry 0x20000.
        const auto useCopy = [&](std::unique_ptr<CFile> file) -> std::unique_ptr<CFile> {
            if ((flags & 0x20000) && !LockFile(url, user, password, path, referencePath)) return nullptr;
            if ((flags & 0x10) && outPath) *outPath = copy;
            Rewind(file.get());
            return file;
        };
        // A copy that is young enough is used without asking the service for its time. If it
        // cannot be read or the credentials do not match, the full download follows directly.
        if ((cache_.Mode() == 1 || (flags & 0x8)) && ageTicks < cache_.TimeTicks()) {
            if (std::unique_ptr<CFile> file = ReadCachedCopy(copy, user, password)) {
                if (std::unique_ptr<CFile> used = useCopy(std::move(file))) return used;
            }
        } else if (std::unique_ptr<CFile> reply =
                       Request(url, user, password, 0x1206, path, referencePath, comment, nullptr, nullptr)) {
            // Flags 0x1206 ask only for file information. The inquiry passes no progress and no
            // outCode, so it does not disturb the caller's; if it brings no reply, the copy stays
            // and the full download is tried.
            uint8_t info[12] = {};
            const unsigned got = reply->Read(info, sizeof info);
            if (!ZuParseOldFileInfo(info, got, &serviceTime)) {
                DeleteCacheFile(url, cacheName);
            } else {
                haveTime = true;
                ZuCacheHeaderInfo header;
                std::unique_ptr<CFile> copyFile = ZuFile::OpenRead(copy);
                // An unreadable header counts as time 0, so any real service time is newer and the
                // copy is replaced.
                const uint64_t copyTime =
                    copyFile && ZuReadHttpClientCopyHeader(copyFile.get(), &header, false)
                        ? header.serviceTime
                        : 0;
                // Closed before the steps below write to the same copy or delete it.
                copyFile.reset();
                // Equal times keep the copy; only a later service time, such as 1001 against a
                // stored 1000, discards it.
                if (serviceTime <= copyTime) {
                    SetCacheAccessTime(url, cacheName, serviceTime);
                    std::unique_ptr<CFile> file = ReadCachedCopy(copy, user, password);
                    if (!file) {
                        DeleteCacheFile(url, cacheName);
                    } else if (std::unique_ptr<CFile> used = useCopy(std::move(file))) {
                        return used;
                    }
                } else {
                    DeleteCacheFile(url, cacheName);
                }
            }
        }
    }
    // Reached when no copy could be used. The added 0x1002 brings QEMTYPE and the tick count into
    // the query.
    std::unique_ptr<CFile> file =
        Request(url, user, password, flags | 0x1002, path, referencePath, comment, progress, outCode);
    if (!file) return nullptr;
    if (!(flags & 0x4)) {
        QString stored;
        // The service time is passed on only if the inquiry delivered one. The result is not
        // checked, because the download is valid even if storing it fails; stored then stays empty
        // and outPath keeps the service path.
        AddCacheFile(url, cacheName, file.get(), haveTime ? &serviceTime : nullptr, user, password, &stored);
        if ((flags & 0x10) && outPath && !stored.isEmpty()) *outPath = stored;
    }
    // Storing the copy has moved the read position, so the caller needs it set back.
    Rewind(file.get());
    return file;
}

// ---- copies ----

int ZuHttpClient::WriteCache(const QString& path, const QString& url, const QString& cacheName, CFile* source,
                             const QString& user, const QString& password, uint64_t serviceTime)
{
    if (!source) return 0;
    const uint64_t length = source->GetLength();
    // Lengths and offsets are kept as signed 32-bit numbers. The 4 MB held back (4,194,304 bytes)
    // leave room for the texts behind the body, so that their offsets still fit.
    if (length == 0 || length > uint64_t(INT32_MAX - kHeaderSize - (4 << 20))) return 0;
    std::unique_ptr<ZuFile> file = ZuFile::CreateNew(path);
    if (!file) return 0;
    try {
        uint8_t head[kHeaderSize] = {};
        PutI32(head, kHeaderSize);
        // A placeholder that reserves the space: the entries are filled in memory while the parts
        // are written, and ZuCloseCacheCopy puts the finished header over it.
        file->Write(head, kHeaderSize);
        PutI32(head + 16, static_cast<int32_t>(length));
        PutI32(head + 20, kHeaderSize);
        source->SeekToBegin();
        // Only the first kScrambledBlock bytes, or the whole of a shorter body, are scrambled; the
        // rest is copied unchanged. Scrambling works in place and keeps the length, so the offsets
        // are not affected.
        QByteArray first(static_cast<qsizetype>(std::min<uint64_t>(length, kScrambledBlock)), '\0');
        if (source->Read(first.data(), static_cast<unsigned>(first.size())) !=
            static_cast<unsigned>(first.size())) {
            file->Abort();
            return 0;
        }
        const QByteArray key = CopyKey();
        ZuScrambler scrambler;
        scrambler.Init(reinterpret_cast<const uint8_t*>(key.constData()), static_cast<int>(key.size()), 0);
        scrambler.Process(reinterpret_cast<uint8_t*>(first.data()), first.size());
        file->Write(first.constData(), static_cast<unsigned>(first.size()));
        if (length > uint64_t(first.size()) &&
            !CopyFileData(*source, *file, length - uint64_t(first.size()))) {
            file->Abort();
            return 0;
        }
        // The order fixes the entry numbers 1 to 4 and must match what ZuReadCacheEntries expects.
        // The password itself is not written, only its salted check.
        const QByteArray texts[4] = {Utf16Z(url), Utf16Z(cacheName),
                                     user.isEmpty() ? QByteArray() : Utf16Z(user),
                                     ZuCachePasswordCheck(password)};
        for (int i = 0; i < 4; ++i) {
            // A skipped text keeps length 0 and offset 0 from the cleared header, which marks it
            // as absent.
            if (texts[i].isEmpty()) continue;
            PutI32(head + 24 + 8 * i, static_cast<int32_t>(texts[i].size()));
            // The offset must be taken before the write. After a body of 1000 bytes the URL starts
            // at kHeaderSize + 1000.
            PutI32(head + 28 + 8 * i, static_cast<int32_t>(file->GetPosition()));
            file->Write(texts[i].constData(), static_cast<unsigned>(texts[i].size()));
        }
        ZuCloseCacheCopy(*file, head, kHeaderSize, kServiceTimeAt, kAccessStampAt, serviceTime);
    } catch (const CFileException&) {
        file->Abort();
        return 0;
    }
    return QFileInfo::exists(path) ? 1 : 0;
}

// Returns the body length, or 0 on failure. A null output reads just the header and texts, and the
// other out-parameters are set only after the body has been copied in full.
int64_t ZuHttpClient::ReadCache(const QString& path, QString* outUrl, QString* outCacheName, QString* outUser,
                                QByteArray* outPasswordCheck, CFile* output) const
{
    std::unique_ptr<CFile> file = ZuFile::OpenRead(path);
    ZuCacheHeaderInfo info;
    if (!file || !ZuReadHttpClientCopyHeader(file.get(), &info, true)) return 0;
    if (output && info.bodyLength > 0) {
        if (file->Seek(info.bodyOffset, CFile::begin) == CFile::kSeekFailed) return 0;
        // The same minimum as in WriteCache, so exactly the bytes scrambled there are restored
        // here.
        QByteArray first(static_cast<qsizetype>(std::min<int64_t>(info.bodyLength, kScrambledBlock)), '\0');
        if (file->Read(first.data(), static_cast<unsigned>(first.size())) !=
            static_cast<unsigned>(first.size()))
            return 0;
        const QByteArray key = CopyKey();
        ZuScrambler scrambler;
        // The last argument, 1, selects the reverse direction; WriteCache passes 0.
        scrambler.Init(reinterpret_cast<const uint8_t*>(key.constData()), static_cast<int>(key.size()), 1);
        scrambler.Process(reinterpret_cast<uint8_t*>(first.data()), first.size());
        try {
            output->Write(first.constData(), static_cast<unsigned>(first.size()));
        } catch (const CFileException&) {
            return 0;
        }
        const uint64_t rest = uint64_t(info.bodyLength) - uint64_t(first.size());
        if (rest > 0 && !CopyFileData(*file, *output, rest)) return 0;
    }
    if (outUrl) *outUrl = info.url;
    if (outCacheName) *outCacheName = info.cacheName;
    if (outUser) *outUser = info.user;
    if (outPasswordCheck) *outPasswordCheck = info.passwordCheck;
    return info.bodyLength;
}

// Copies the body to a temporary file and then compares the credentials; on a mismatch that file
// is dropped and the caller gets null. The user name must match exactly, including case, if the
// copy holds one.
std::unique_ptr<CFile> ZuHttpClient::ReadCachedCopy(const QString& path, const QString& user,
                                                    const QString& password) const
{
    std::unique_ptr<CFile> output = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    QString storedUser;
    QByteArray check;
    if (ReadCache(path, nullptr, nullptr, &storedUser, &check, output.get()) <= 0) return nullptr;
    if (!storedUser.isEmpty() && storedUser != user) return nullptr;
    if (!check.isEmpty() && !ZuCachePasswordMatches(check, password)) return nullptr;
    Rewind(output.get());
    return output;
}

int ZuHttpClient::GetLocalPath(const QString& url, const QString& cacheName, QString* outPath,
                               int findOnly) const
{
    return cache_.LocalPath(kSection, url, cacheName, outPath, findOnly != 0);
}

int ZuHttpClient::FindCacheFile(const QString& url, const QString& cacheName, QString* outPath,
                                ZuFindData* outData) const
{
    return cache_.Find(kSection, url, cacheName, outPath, outData);
}

int ZuHttpClient::DeleteCacheFile(const QString& url, const QString& cacheName)
{
    return cache_.Delete(kSection, url, cacheName);
}

int ZuHttpClient::SetCacheAccessTime(const QString& url, const QString& cacheName, uint64_t fileTime)
{
    return cache_.SetAccessStamp(kSection, url, cacheName, fileTime);
}

// Returns 1 when the copy was stored. source is read from its start and left at another position,
// so the caller has to rewind it.
int ZuHttpClient::AddCacheFile(const QString& url, const QString& cacheName, CFile* source,
                               const uint64_t* serviceTime, const QString& user, const QString& password,
                               QString* outPath)
{
    QString path;
    // Both 1, an existing copy, and 2, a new name, are accepted; only 0 stops here.
    if (!GetLocalPath(url, cacheName, &path, 0)) return 0;
    // Without a service time the copy is stamped with the current time, and later inquiries
    // compare the service's time with that.
    if (!WriteCache(path, url, cacheName, source, user, password,
                    serviceTime ? *serviceTime : ZuFileTimeNow()))
        return 0;
    // Counted only after the write succeeded, so a failed copy does not raise the running total.
    cache_.Account(static_cast<int64_t>(source->GetLength()));
    if (outPath) *outPath = path;
    return 1;
}

// Entry point for callers that have only connection parameters. It calls Init each time, which
// returns at once after the first; the result code is dropped, so null is the only sign of
// failure.
std::unique_ptr<CFile> ZuHttpClient::ReadFile(const NetConnectParams& params, const QString& path, int flags,
                                              ZuProgress* progress)
{
    ZuHttpClient& client = Instance();
    client.Init();
    int code = 0;
    return client.GetFile(params.serviceAddress, params.user, params.password, flags, path,
                          params.referencePath, params.extraText, progress, nullptr, &code);
}
