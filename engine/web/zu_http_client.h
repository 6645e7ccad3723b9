#pragma once
// The older client of the online data service: one query-string form per
// operation ("User=", "FilePath=", ...), credentials scrambled with the
// field scrambler, an optionally compressed reply and a fixed-layout
// file-information reply. It keeps its own copies (656-byte header, first
// block scrambled) in its cache folder. One process-wide instance.
//
// The copy key and the three field constants are settings of section
// `ZuHttpClient` (`CopyKey`, `FieldKey0`..`FieldKey2`) with the program's
// defaults. Credentials go over https only unless `AllowPlainLogin` is set;
// copies keep a salted slow hash of the password, never the password.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include "engine/web/zu_http_cache.h"

class CFile;
class NetConnectParams;
class ZuProgress;
struct ZuFindData;

class ZuHttpClient {
public:
    static constexpr int kHeaderSize = 656;
    static constexpr int kServiceTimeAt = 56;
    static constexpr int kAccessStampAt = 64;
    static constexpr int kScrambledBlock = 4096;
    // Out-code bits of a failed download and of a failed inflation.
    static constexpr int kCodeNoData = 0x2000;
    static constexpr int kCodeInflate = 0x1000;

    ZuHttpClient();
    static ZuHttpClient& Instance();

    void SetUserAgent(const QString& agent);
    void Init();
    void SetCacheRule(int mode, int span, int time);
    std::unique_ptr<CFile> GetFile(const QString& url, const QString& user, const QString& password,
                                   int flags, const QString& filePath, const QString& referencePath,
                                   const QString& comment, ZuProgress* progress, QString* outPath = nullptr,
                                   int* outCode = nullptr);
    std::unique_ptr<CFile> Request(const QString& url, const QString& user, const QString& password,
                                   int flags, const QString& filePath, const QString& referencePath,
                                   const QString& comment, ZuProgress* progress, int* outCode);
    int LockFile(const QString& url, const QString& user, const QString& password, const QString& filePath,
                 const QString& referencePath);
    QString BuildQuery(const QString& specialAgent, const QString& user, const QString& password,
                       const QString& filePath, const QString& referencePath, const QString& comment,
                       int flags) const;

    // ---- copies ----
    int64_t ReadCache(const QString& path, QString* outUrl, QString* outCacheName, QString* outUser,
                      QByteArray* outPasswordCheck, CFile* output) const;
    int WriteCache(const QString& path, const QString& url, const QString& cacheName, CFile* source,
                   const QString& user, const QString& password, uint64_t serviceTime);
    int GetLocalPath(const QString& url, const QString& cacheName, QString* outPath, int findOnly) const;
    int FindCacheFile(const QString& url, const QString& cacheName, QString* outPath,
                      ZuFindData* outData) const;
    int DeleteCacheFile(const QString& url, const QString& cacheName);
    int SetCacheAccessTime(const QString& url, const QString& cacheName, uint64_t fileTime);
    int AddCacheFile(const QString& url, const QString& cacheName, CFile* source, const uint64_t* serviceTime,
                     const QString& user, const QString& password, QString* outPath = nullptr);
    std::unique_ptr<CFile> ReadCachedCopy(const QString& path, const QString& user,
                                          const QString& password) const;
    void MeasureCache(int32_t* totalKb, int32_t* count) const { cache_.Measure(totalKb, count); }
    void TrimCache() { cache_.Trim(); }

    // The file of a plain HTTP source of a project (the engine's hook).
    static std::unique_ptr<CFile> ReadFile(const NetConnectParams& params, const QString& path, int flags,
                                           ZuProgress* progress);

    ZuHttpCacheFolder& Cache() { return cache_; }
    const QString& LastError() const { return lastError_; }
    // Tests only: the authority to trust instead of the system's.
    QString caFile;

private:
    QByteArray CopyKey() const;
    QString ScrambledValue(const QString& text) const;

    QString lastError_;
    int32_t initialised_ = 0;
    QString userAgent_;
    QString specialAgent_;
    ZuHttpCacheFolder cache_;
};

// Reads a 656-byte copy header (and, with withTexts, its texts).
bool ZuReadHttpClientCopyHeader(CFile* file, ZuCacheHeaderInfo* info, bool withTexts);

// The older server's file-information reply: an int32 of 84 or 4,096, then
// the file's FILETIME (low, high). False for any other reply.
bool ZuParseOldFileInfo(const uint8_t* reply, size_t length, uint64_t* fileTime);

// Deletes a file object (a memory file frees its block with it).
void ZuReleaseFileObject(CFile* file);
