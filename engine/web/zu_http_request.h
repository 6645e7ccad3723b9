#pragma once
// The client of the online data service's form protocol: every message a
// form POSTed to the service's command address. It opens a session, logs
// in, fetches data files (enciphered and compressed by the service when
// asked) and keeps each as an enciphered copy in the cache folder, so that
// a later request is answered from the copy while it is current.
//
// Credentials travel over https only: an http service refuses to log in
// unless `ZuHttpRequest`/`AllowPlainLogin` is set. The fixed key texts are
// settings (`LoginKey`, `CacheKey`) with the program's defaults. A copy
// keeps no password: a salted slow hash of it stands for the same-user
// check, and the service's file time sits in the header beside the stamp
// of the copy's last use.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/net_connect_params.h"
#include "engine/web/zu_http_cache.h"

class CFile;
class ZuProgress;
struct ZuFindData;

class ZuHttpRequest : public NetHttpSession {
public:
    static constexpr int kHeaderSize = 160;
    static constexpr uint32_t kSignature1 = 0x03B59CF7;
    static constexpr uint32_t kSignature2 = 0x009BAB83;
    static constexpr int kServiceTimeAt = 96;
    static constexpr int kAccessStampAt = 104;
    // Out codes beside HTTP's and the internet layer's.
    static constexpr int kCodeNoFile = 910;
    static constexpr int kCodeLockFailed = 912;

    ZuHttpRequest();
    ~ZuHttpRequest() override;

    void SetOffline(int flag);
    bool GetSession(const QString& url) override;
    int Login(const QString& url, const QString& user, const QString& password) override;
    int IsLoggedIn() const { return loggedIn; }
    int LockFile(const QString& url, const QString& path, const QString& referencePath);
    std::unique_ptr<CFile> GetFile(const QString& url, const QString& path, const QString& referencePath,
                                   int crypt, int compress, int foreground, ZuProgress* progress = nullptr,
                                   int* outCode = nullptr);

    // ---- the cache ----
    static void MeasureCache(int32_t* totalKb, int32_t* count);
    static void TrimCache();
    int _GetLocalPath(const QString& url, const QString& cacheName, const QString& folder, QString* outPath,
                      int findOnly) const;
    int FindCacheFile(const QString& url, const QString& cacheName, QString* outPath,
                      ZuFindData* outData) const;
    int __WriteCache(const QString& path, const QString& url, const QString& cacheName, int flags,
                     CFile* source, int mode, uint64_t serviceTime = 0);
    int _WriteCache(const QString& url, const QString& cacheName, const QString& folder, QString* outPath,
                    CFile* source, int foreground, int mode, uint64_t serviceTime = 0);
    int AddCacheFile(const QString& url, const QString& cacheName, CFile* source, int foreground, int mode,
                     const uint64_t* serviceTime = nullptr, QString* outPath = nullptr);
    // The body length when the header is valid, 0 otherwise; the password
    // comes back as its stored check.
    int64_t ReadCache(const QString& path, QString* outUrl, QString* outCacheName, QString* outUser,
                      QByteArray* outPasswordCheck, int32_t* outFlags, CFile* output, int mode) const;
    std::unique_ptr<CFile> ReadCachedCopy(const QString& path, int mode) const;
    int DeleteCacheFile(const QString& url, const QString& cacheName);
    int SetCacheAccessTime(const QString& url, const QString& cacheName, uint64_t fileTime);

    // The service FileTime a copy was stored with (0: none known).
    static uint64_t CopyServiceTime(const QString& path);
    static ZuHttpCacheFolder& Cache();

    // NetHttpSession
    bool HasLogin() const override { return loggedIn != 0; }
    std::unique_ptr<CFile> GetFile(const QString& commandUrl, const QString& path,
                                   const QString& referencePath, bool encrypted, bool compressed,
                                   ZuProgress* progress) override;

    const QString& LastError() const { return lastError; }

    QString userAgent = QStringLiteral("QemZuHttpRequest.7");
    QString userName;
    QString password;
    QString sessionId;
    QString loginKey;
    QString httpUser;
    QString httpPassword;
    int32_t loggedIn = 0;
    int32_t bypassCache = 0;
    int32_t noCacheWriting = 0;
    int32_t offline = 0;
    // Tests only: the authority to trust instead of the system's.
    QString caFile;

private:
    QByteArray CacheKey() const;
    QString lastError;
};

// Reads a 160-byte copy header (and, with withTexts, its texts) from the
// file's start; false when it is not a valid copy.
bool ZuReadHttpCacheHeader(CFile* file, ZuCacheHeaderInfo* info, bool withTexts);
