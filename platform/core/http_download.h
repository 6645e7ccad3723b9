#pragma once
// Whole-resource downloads into memory over HTTP, HTTPS and FTP (libcurl),
// standing where the internet session of the Windows framework stood.
//
// Safe by default: certificate and host-name verification stay on, only
// the schemes the caller allows are fetched (and followed on redirects),
// connect and total time-outs apply, and a size cap stops a body that
// would not fit. The system's proxy settings (http_proxy, https_proxy,
// ftp_proxy, no_proxy) are honoured unless a proxy is named.

#include <cstdint>
#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The stall cut every download gets unless its caller names another: no
// byte for this long ends the transfer (10 s; tests shorten it, 0 or less
// restores it).
int DefaultStallTimeoutMs();
void SetDefaultStallTimeoutMs(int ms);

struct DownloadOptions {
    QStringList allowedSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")};
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 300000;
    int64_t maxBytes = int64_t(512) << 20;  // refuse bodies above this
    int maxRedirects = 10;
    // Called as bytes arrive (received, expected or 0 when unknown); false
    // cancels the transfer.
    std::function<bool(int64_t received, int64_t expected)> progress;
    // A transfer that receives no byte for this long is cut (0: no check).
    int stallTimeoutMs = DefaultStallTimeoutMs();
    // Given the body as it arrives, with the status of the response it
    // belongs to, instead of collecting it in the result; false cancels.
    std::function<bool(long status, const char* data, size_t size)> sink;
    // Called before the first byte of a response's body reaches the sink
    // (again for each response of another status that follows, such as the
    // answer after an authentication challenge), with its status and its
    // announced length (-1: none announced).
    std::function<void(long status, int64_t contentLength)> onHeaders;
    QString proxy;         // empty: the environment's proxy settings
    QString proxyUserPwd;  // "user:password" for the named proxy
    // The named proxy's user and password, sent to the proxy only (a ':'
    // in them needs no escaping here).
    QString proxyUser;
    QString proxyPassword;
    // The server's own user and password, given only when it asks
    // (any scheme it offers), never sent unasked.
    QString user;
    QString password;
    QByteArray userAgent;  // empty: none
    QList<QByteArray> headers;
    QByteArray postBody;  // non-empty: POST with this body
    QByteArray postContentType = "application/x-www-form-urlencoded";
    // Only for tests against a loopback server with its own certificate
    // authority: the CA bundle to trust instead of the system's.
    QString caFile;
};

struct DownloadResult {
    enum class Outcome { Ok, BadUrl, SchemeRefused, Network, Timeout, TooLarge, Cancelled, TlsFailure };
    Outcome outcome = Outcome::Network;
    long status = 0;  // HTTP status or FTP reply code
    QByteArray body;
    QByteArray contentType;
    QString effectiveUrl;  // after redirects
    QString redirectUrl;   // where the last response sent us, when it did
    QString error;         // libcurl's text for failures
    int curlCode = 0;      // libcurl's own code of a failure (CURLE_...)

    bool transferred() const { return outcome == Outcome::Ok; }
    // What the system treats as success: an HTTP 200, or a completed FTP
    // transfer.
    bool succeeded() const;
};

// Blocks the calling thread until the transfer ends.
DownloadResult Download(const QString& url, const DownloadOptions& options = DownloadOptions());

// The internet layer's number for a failed transfer, as Windows gave it:
// 12002 time-out, 12007 name not resolved, 12017 cancelled, 12029 cannot
// connect, 12030 connection aborted, 12031 reset or too large, 12045
// certificate refused; 0 for a transfer that ended (whatever its status)
// and for an address that was never tried.
int InternetErrorCode(const DownloadResult& result);

// The scheme of a URL in lower case ("https"), empty when there is none.
QString UrlScheme(const QString& url);
