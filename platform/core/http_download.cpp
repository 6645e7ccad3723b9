/*
 * Fetches one URL with libcurl, blocking until the transfer ends, and sorts the result into an
 * outcome. Download checks the scheme, configures a fresh handle and runs it; meanwhile libcurl
 * calls onData for the bytes and onProgress for limits and cancelling. Both report through a
 * Transfer on Download's stack, whose flags later tell why a transfer was stopped. Threads share
 * only the one-time libcurl set-up and the default stall time. InternetErrorCode and succeeded
 * interpret the finished result.
 */
#include "platform/core/http_download.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

void globalInit()
{
    // curl_global_init is meant to run once per process, before any handle exists; call_once also
    // makes a second thread wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, handed to both callbacks as their user pointer. It borrows the options
// and the handle, so both must outlive curl_easy_perform.
struct Transfer {
    const DownloadOptions* options = nullptr;
    CURL* curl = nullptr;
    int64_t received = 0;
    QByteArray body;
    bool tooLarge = false;
    bool cancelled = false;
    bool stalled = false;
    long announced = -1;       // the status whose body the sink gets
    curl_off_t lastSeen = -1;  // bytes at the last progress
    std::chrono::steady_clock::time_point lastChange;
};

size_t onData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // The limit is inclusive: with maxBytes 100 and 90 received, a block of 10 passes and one of
    // 11 is refused whole. A server may announce no length, so counting here is what enforces the
    // limit in that case.
    if (t->received + static_cast<int64_t>(n) > t->options->maxBytes) {
        t->tooLarge = true;
        return 0;  // makes libcurl stop with a write error
    }
    t->received += static_cast<int64_t>(n);
    if (t->options->sink) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        // A body of another response (an authentication challenge before
        // the answer) is announced anew.
        if (status != t->announced && t->options->onHeaders) {
            // Stays -1 when the server gave no length.
            curl_off_t length = -1;
            curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            t->options->onHeaders(status, static_cast<int64_t>(length));
        }
        t->announced = status;
        // Returning 0 gives the same libcurl error as the size limit does; the cancelled flag is
        // what tells the two apart afterwards.
        if (!t->options->sink(status, data, n)) {
            t->cancelled = true;
            return 0;
        }
        return n;
    }
    // Reached only without a sink, so a transfer with a sink leaves body empty.
    t->body.append(data, static_cast<qsizetype>(n));
    return n;
}

// libcurl calls this regularly even while no data arrives, which is what lets a stall be noticed.
// A non-zero return aborts the transfer.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->options->stallTimeoutMs > 0) {
        // libcurl's low-speed check averages over seconds; a stall is
        // simply no new byte for the whole span.
        const auto moment = std::chrono::steady_clock::now();
        // lastSeen starts at -1, so the first call, with 0 bytes, counts as a change and starts
        // the span. Waiting for the first byte is therefore measured too.
        if (now != t->lastSeen) {
            t->lastSeen = now;
            t->lastChange = moment;
        } else if (moment - t->lastChange > std::chrono::milliseconds(t->options->stallTimeoutMs)) {
            t->stalled = true;
            return 1;
        }
    }
    // total is 0 while the size is unknown. A known size over the limit stops the transfer before
    // the bytes are fetched.
    if (total > 0 && total > t->options->maxBytes) {
        t->tooLarge = true;
        return 1;
    }
    if (t->options->progress && !t->options->progress(now, total)) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// Builds the comma-separated form libcurl wants: HTTPS and ftp become "https,ftp".
QByteArray protocolList(const QStringList& schemes)
{
    QByteArray out;
    for (const QString& s : schemes) {
        if (!out.isEmpty()) out += ',';
        out += s.toLower().toLatin1();
    }
    return out;
}

std::atomic<int> g_defaultStallMs{10000};

}  // namespace

// Relaxed order is enough, as the number stands alone and no other data is published with it.
int DefaultStallTimeoutMs() { return g_defaultStallMs.load(std::memory_order_relaxed); }

void SetDefaultStallTimeoutMs(int ms)
{
    // Zero or a negative value restores the 10000 ms default; it does not turn the check off.
    g_defaultStallMs.store(ms > 0 ? ms : 10000, std::memory_order_relaxed);
}

QString UrlScheme(const QString& url)
{
    qsizetype colon = url.indexOf(u':');
    if (colon <= 0) return QString();
    QString s = url.left(colon);
    // isLetterOrNumber accepts letters of any script, so the 0x80 test is needed to keep the
    // scheme ASCII.
    for (QChar c : s)
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.') || c.unicode() >= 0x80)
            return QString();
    return s.toLower();
}

// Maps a result to a single number. Zero covers BadUrl and SchemeRefused as well as Ok, so it does
// not prove success. curlCode counts only for Network: a stalled transfer carries libcurl's abort
// code, but its Timeout outcome already gives 12002.
int InternetErrorCode(const DownloadResult& r)
{
    using O = DownloadResult::Outcome;
    switch (r.outcome) {
        case O::Ok:
        case O::BadUrl:
        case O::SchemeRefused:
            return 0;
        case O::Timeout:
            return 12002;
        case O::TooLarge:
            return 12031;
        case O::Cancelled:
            return 12017;
        case O::TlsFailure:
            return 12045;
        case O::Network:
            break;
    }
    switch (r.curlCode) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return 12007;
        case CURLE_COULDNT_CONNECT:
            return 12029;
        default:
            return 12030;
    }
}

bool DownloadResult::succeeded() const
{
    // Ok only means that libcurl finished; a 404 page also arrives as Ok and fails at the status
    // test. FTP has its own reply codes, so there a finished transfer is enough.
    if (outcome != Outcome::Ok) return false;
    if (effectiveUrl.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive)) return true;
    return status == 200;
}

DownloadResult Download(const QString& url, const DownloadOptions& options)
{
    DownloadResult r;
    QString scheme = UrlScheme(url);
    // The second test catches an address that ends right after its colon, such as "http:".
    if (scheme.isEmpty() || url.size() <= scheme.size() + 1) {
        r.outcome = DownloadResult::Outcome::BadUrl;
        return r;
    }
    bool allowed = false;
    for (const QString& s : options.allowedSchemes)
        allowed = allowed || s.compare(scheme, Qt::CaseInsensitive) == 0;
    // Refused before a handle is made, so nothing goes over the network and nothing needs freeing.
    if (!allowed) {
        r.outcome = DownloadResult::Outcome::SchemeRefused;
        return r;
    }
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = QStringLiteral("libcurl could not start a transfer");
        return r;
    }
    Transfer t;
    t.options = &options;
    t.curl = curl;
    t.lastChange = std::chrono::steady_clock::now();
    char errbuf[CURL_ERROR_SIZE] = {};
    QByteArray urlBytes = url.toUtf8();
    QByteArray protocols = protocolList(options.allowedSchemes);
    // A web server may not send us to another protocol, and an https
    // address never goes on in the clear: what was asked for over TLS (a
    // password, a key in the query) would travel unprotected.
    const bool secure = scheme == QLatin1String("https");
    // With http, https and ftp allowed, an https start leaves "https" and an http start
    // "http,https". When the filter leaves nothing, as for ftp alone, https is the one protocol a
    // redirect may use.
    QByteArray redirProtocols = protocolList([&] {
        QStringList l;
        for (const QString& s : options.allowedSchemes)
            if (s.compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0 &&
                !(secure && s.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0))
                l.append(s);
        return l.isEmpty() ? QStringList{QStringLiteral("https")} : l;
    }());
    QByteArray proxy = options.proxy.toUtf8();
    QByteArray proxyUserPwd = options.proxyUserPwd.toUtf8();
    QByteArray proxyUser = options.proxyUser.toUtf8();
    QByteArray proxyPassword = options.proxyPassword.toUtf8();
    QByteArray caFile = options.caFile.toUtf8();
    QByteArray user = options.user.toUtf8();
    QByteArray password = options.password.toUtf8();
    struct curl_slist* headers = nullptr;
    // curl_slist_append copies the text, so the temporary built for Content-Type may go away at
    // once. The list itself must last until the transfer is over.
    for (const QByteArray& h : options.headers) headers = curl_slist_append(headers, h.constData());
    if (!options.postBody.isEmpty() && !options.postContentType.isEmpty())
        headers = curl_slist_append(headers, ("Content-Type: " + options.postContentType).constData());

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols.constData());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirProtocols.constData());
    // With maxRedirects at 0 a redirect is not followed: it comes back as Ok with its 3xx status,
    // and redirectUrl holds the target.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    // Works only on an announced size and then ends in CURLE_FILESIZE_EXCEEDED, which is sorted as
    // TooLarge below.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this line onProgress would not run, and stall
    // detection and cancelling through progress would be lost.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // gzip/deflate when the server offers
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);     // passive
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);     // binary
    if (!proxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        // The joined form splits at its first colon, so a user name containing a colon has to come
        // through proxyUser. The separate values are set afterwards and replace their half of the
        // joined one.
        if (!proxyUserPwd.isEmpty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxyUserPwd.constData());
        if (!proxyUser.isEmpty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        if (!proxyPassword.isEmpty())
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }

    if (!user.isEmpty() || !password.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // CURLAUTH_ANY lets libcurl ask first and choose a method from the server's challenge, so
        // one download may involve more than one response.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    if (!options.userAgent.isEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.constData());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!options.postBody.isEmpty()) {
        // libcurl does not copy this body; it reads from options.postBody during the transfer. The
        // explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.postBody.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.postBody.size()));
    }

    CURLcode code = curl_easy_perform(curl);
    // The strings fetched from here on belong to the handle, so they must be read before
    // curl_easy_cleanup. They are filled in for failed transfers too.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    char* ct = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.contentType = ct;
    char* eff = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
        r.effectiveUrl = QString::fromUtf8(eff);
    char* next = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next)
        r.redirectUrl = QString::fromUtf8(next);

    using O = DownloadResult::Outcome;
    if (code == CURLE_OK) {
        r.outcome = O::Ok;
        r.body = std::move(t.body);
    } else {
        // errbuf holds the more detailed message but may be left empty, in which case the general
        // text for the code is used.
        r.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(code));
        r.curlCode = static_cast<int>(code);
        // The flags set by the callbacks come before libcurl's code, because a stop from a
        // callback shows up only as a write error or an abort and would otherwise end as Network.
        if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            r.outcome = O::TooLarge;
        else if (t.stalled)
            r.outcome = O::Timeout;
        else if (t.cancelled)
            r.outcome = O::Cancelled;
        else if (code == CURLE_OPERATION_TIMEDOUT)
            r.outcome = O::Timeout;
        else if (code == CURLE_UNSUPPORTED_PROTOCOL)
            r.outcome = O::SchemeRefused;
        else if (code == CURLE_URL_MALFORMAT)
            r.outcome = O::BadUrl;
        else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
                 code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM)
            r.outcome = O::TlsFailure;
        else
            r.outcome = O::Network;
        // redirectUrl names a target that was not followed; if it is empty, the last address used
        // is examined. The special message appears only when an https request was refused on its
        // way to http.
        const QString onward = r.redirectUrl.isEmpty() ? r.effectiveUrl : r.redirectUrl;
        if (r.outcome == O::SchemeRefused && secure && UrlScheme(onward) == QLatin1String("http"))
            r.error =
                QStringLiteral("https のアドレスから http への転送を断りました（暗号化されない接続）: %1")
                    .arg(onward);
    }
    // Freed only now, since the handle refers to the list during the transfer. The returns above
    // come before the list is built.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return r;
}
