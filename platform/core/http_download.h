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

struct DownloadOptions {
    QStringList allowedSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")};
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 300000;
    int64_t maxBytes = int64_t(512) << 20;  // refuse bodies above this
    int maxRedirects = 10;
    // Called as bytes arrive (received, expected or 0 when unknown); false
    // cancels the transfer.
    std::function<bool(int64_t received, int64_t expected)> progress;
    QString proxy;         // empty: the environment's proxy settings
    QString proxyUserPwd;  // "user:password" for the named proxy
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
    QString error;         // libcurl's text for failures

    bool transferred() const { return outcome == Outcome::Ok; }
    // What the system treats as success: an HTTP 200, or a completed FTP
    // transfer.
    bool succeeded() const;
};

// Blocks the calling thread until the transfer ends.
DownloadResult Download(const QString& url, const DownloadOptions& options = DownloadOptions());

// The scheme of a URL in lower case ("https"), empty when there is none.
QString UrlScheme(const QString& url);
