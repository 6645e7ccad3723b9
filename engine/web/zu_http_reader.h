#pragma once
// One HTTP exchange of the online data service's clients, over the
// platform's download layer (libcurl): a GET or a form POST whose reply is
// read with progress into an output file, deciphered and inflated on the
// way when asked. Certificates are verified, the connection and a stalled
// body are timed out and a reply is capped in size; the proxy comes from
// the environment or the `InternetSession` settings.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class CFile;
class ZuProgress;
struct DownloadOptions;

// Section `InternetSession`: AccessType (0 the system's settings, 1 direct,
// 3 the named proxy), ProxyName, ProxyBypass, Flags.
void ZuGetInternetSessionSettings(int* accessType, QString* proxyName, QString* proxyBypass, int* flags);

// What every exchange of these clients applies: the proxy of the settings,
// the time-outs and the size cap (section `ZuHttpRequest`: ConnectSeconds,
// StallSeconds, MaxReplyMB).
void ZuApplyHttpSettings(DownloadOptions& options);

// The reply of the data service's file-information message.
struct ZuFileInfoReply {
    int32_t parsed = 0;
    uint64_t FileTime = 0;  // FILETIME ticks
    int64_t FileSize = 0;

    // 1 when the reply is well-formed XML (also without a "File" element).
    int Parse(const char* reply, int64_t length);
};

class HttpReader {
public:
    // Statuses of our own beside HTTP's and the internet layer's.
    static constexpr int kStatusNoCipher = 939;

    HttpReader(const QString& userAgent = {}, const QString& httpUser = {}, const QString& httpPassword = {});
    virtual ~HttpReader();
    HttpReader(const HttpReader&) = delete;
    HttpReader& operator=(const HttpReader&) = delete;

    int CheckUrl() const;
    int Post(CFile* output, ZuProgress* progress);
    int Execute();
    void SetCredentials(DownloadOptions& request);

    QString url;
    QString body;
    QString userAgent;
    QString key;
    int32_t crypt = 0;  // 0 none, 1 RC4 under the key, 2 the scrambler
    int32_t compress = 0;
    QString httpUser;
    QString httpPassword;
    QString errorText;
    int32_t status = 0;
    int32_t bytesReceived = 0;
    int32_t result = 0;
    CFile* output = nullptr;
    ZuProgress* progress = nullptr;
    int32_t stage = 0;
    // Tests only: the authority to trust instead of the system's.
    QString caFile;
};

// One exchange of the older client (query-string protocol).
class ZuHttpClientRequest {
public:
    static constexpr int kStatusInternetError = 999;

    int Execute();

    QString url;
    QString body;
    QString userAgent;
    int32_t status = 0;
    int32_t result = 0;
    int32_t bytesReceived = 0;
    CFile* output = nullptr;
    int32_t flags = 0;
    ZuProgress* progress = nullptr;
    QString errorText;
    QString caFile;
};

int ZuHttpSimpleRequest(const QString& url, const QString& body, const QString& userAgent, CFile* output,
                        int* outStatus, int flags);
