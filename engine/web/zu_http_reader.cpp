#include "engine/web/zu_http_reader.h"

#include <memory>

#include "platform/core/http_download.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_log.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_xml_parser.h"
#include "util/gfx/zu_compress.h"

namespace {

const QString kSection = QStringLiteral("ZuHttpRequest");

// The internet layer's number for an access type that names its proxy.
constexpr int kAccessNamedProxy = 3;

QByteArray KeyBytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Writes to a file; false when it refused.
bool WriteAll(CFile* file, const char* data, size_t size)
{
    try {
        file->Write(data, static_cast<unsigned>(size));
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

}  // namespace

void ZuGetInternetSessionSettings(int* accessType, QString* proxyName, QString* proxyBypass, int* flags)
{
    const QString section = QStringLiteral("InternetSession");
    if (accessType) *accessType = ZuProfile::GetInt(section, QStringLiteral("AccessType"), 0);
    if (proxyName) *proxyName = ZuProfile::GetString(section, QStringLiteral("ProxyName"), QString());
    if (proxyBypass) *proxyBypass = ZuProfile::GetString(section, QStringLiteral("ProxyBypass"), QString());
    if (flags) *flags = ZuProfile::GetInt(section, QStringLiteral("Flags"), 0);
}

void ZuApplyHttpSettings(DownloadOptions& options)
{
    int accessType = 0;
    QString proxyName;
    ZuGetInternetSessionSettings(&accessType, &proxyName, nullptr, nullptr);
    // Access type 0 is the system's own settings: the environment's proxies.
    if (accessType == kAccessNamedProxy && !proxyName.isEmpty()) options.proxy = proxyName;
    options.allowedSchemes = {QStringLiteral("http"), QStringLiteral("https")};
    options.connectTimeoutMs =
        1000 * std::max(1, ZuProfile::GetInt(kSection, QStringLiteral("ConnectSeconds"), 15));
    options.stallTimeoutMs =
        1000 * std::max(1, ZuProfile::GetInt(kSection, QStringLiteral("StallSeconds"), 10));
    // A layer file may take long on a slow line: only a stall cuts it.
    options.totalTimeoutMs = 0;
    options.maxBytes = int64_t(std::max(1, ZuProfile::GetInt(kSection, QStringLiteral("MaxReplyMB"), 2048)))
                       << 20;
}

// ---- the file-information reply ----

int ZuFileInfoReply::Parse(const char* reply, int64_t length)
{
    parsed = 0;
    FileTime = 0;
    FileSize = 0;
    if (!reply || length <= 0) return 0;
    QByteArray bytes(reply, static_cast<qsizetype>(length));
    ZuXmlParser parser;
    if (!parser.ParseBuffer(bytes)) return 0;
    const ZuXmlElement* root = parser.GetRoot();
    for (int i = 0; i < root->GetChildCount(); ++i) {
        const ZuXmlNode* node = root->GetChild(i);
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* e = static_cast<const ZuXmlElement*>(node);
        if (e->GetNameView().compare(u"File", Qt::CaseInsensitive) != 0) continue;
        FileTime = 0;
        FileSize = 0;
        for (int a = 0; a < e->GetAttributeCount(); ++a) {
            const ZuXmlAttribute* attribute = e->GetAttribute(a);
            if (!attribute) continue;
            if (attribute->GetNameView() == u"FileTime")
                FileTime = attribute->GetStringValue().trimmed().toULongLong();
            else if (attribute->GetNameView() == u"FileSize")
                FileSize = attribute->GetStringValue().trimmed().toLongLong();
        }
    }
    parsed = 1;
    return 1;
}

// ---- the form protocol's exchange ----

HttpReader::HttpReader(const QString& agent, const QString& user, const QString& password)
    : userAgent(agent), httpUser(user), httpPassword(password)
{
}

HttpReader::~HttpReader() = default;

int HttpReader::CheckUrl() const
{
    const QString scheme = UrlScheme(url);
    if (scheme != u"http" && scheme != u"https") return 0;
    const qsizetype host = url.indexOf(QLatin1String("://"));
    return host > 0 && url.size() > host + 3 ? 1 : 0;
}

int HttpReader::Post(CFile* out, ZuProgress* report)
{
    output = out;
    progress = report;
    if (!CheckUrl()) return 0;
    return Execute();
}

void HttpReader::SetCredentials(DownloadOptions& request)
{
    if (!httpUser.isEmpty()) request.user = httpUser;
    if (!httpPassword.isEmpty()) request.password = httpPassword;
}

int HttpReader::Execute()
{
    result = 0;
    stage = 0;
    bytesReceived = 0;
    if (!CheckUrl()) return 0;
    DownloadOptions options;
    ZuApplyHttpSettings(options);
    options.caFile = caFile;
    SetCredentials(options);
    if (!userAgent.isEmpty()) options.userAgent = userAgent.toUtf8();
    if (!body.isEmpty()) {
        options.headers.append("accept-charset: UTF-8");
        options.postBody = ZuStr::WideToAnsi(body);
    }

    // Where the reply goes: the output, or an in-between file to inflate.
    std::unique_ptr<CFile> between;
    CFile* target = output;
    std::unique_ptr<ZuCryptEx> cipher;
    std::unique_ptr<ZuFile> spool;
    std::unique_ptr<ZuFileDevice> targetDevice;
    int64_t contentLength = 0;
    bool noCipher = false;
    bool cancelled = false;
    bool writeFailed = false;

    options.onHeaders = [&](long answer, int64_t length) {
        if (answer != 200 || !output) return;
        stage = 3;
        contentLength = length > 0 ? length : 0;
        if (contentLength == 0 && progress) progress->AddNote(QStringLiteral("HTTP_QUERY_CONTENT_LENGTH 0"));
        if (compress) {
            if (crypt != 0)
                between = std::make_unique<ZuMemFile>(true);
            else
                between = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
            target = between.get();
        }
        targetDevice = std::make_unique<ZuFileDevice>(target);
        if (crypt == 1) {
            cipher = std::make_unique<ZuCryptEx>();
            const QByteArray k = KeyBytes(key);
            if (!cipher->Init(k.constData(), static_cast<int>(k.size()))) noCipher = true;
        } else if (crypt == 2) {
            cipher = std::make_unique<ZuCryptEx>();
            const QByteArray k = KeyBytes(key);
            cipher->InitScrambler(k.constData(), static_cast<int>(k.size()));
        }
        // Enciphered bytes of unknown length are deciphered as one stream
        // once they are all in.
        if (cipher && contentLength == 0) spool = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    };
    std::vector<uint8_t> chunk;
    options.sink = [&](long answer, const char* data, size_t size) {
        if (answer != 200 || !output) return true;  // an error page is not read
        if (noCipher || !targetDevice) return false;
        bytesReceived += static_cast<int32_t>(size);
        bool ok = true;
        if (cipher && !spool) {
            chunk.assign(data, data + size);
            const int final = bytesReceived >= contentLength ? 1 : 0;
            ok = cipher->DecryptToFile(chunk.data(), static_cast<uint32_t>(size), targetDevice.get(),
                                       final) == size;
        } else {
            ok = WriteAll(spool ? spool.get() : target, data, size);
        }
        if (!ok) {
            writeFailed = true;
            return false;
        }
        if (progress) {
            if (contentLength > 0) {
                if (progress->SetPos(bytesReceived, static_cast<int>(contentLength))) cancelled = true;
            } else {
                progress->SetText(QStringLiteral("  %1 KB").arg(bytesReceived / 1024));
            }
            if (progress->IsCancelled()) cancelled = true;
        }
        return !cancelled;
    };
    stage = 1;
    const DownloadResult r = Download(url, options);
    stage = 2;
    if (noCipher) {
        status = kStatusNoCipher;
        if (progress) progress->AddNote(QStringLiteral("暗号化プロバイダー使用不可"));
        return 0;
    }
    if (cancelled) return 0;
    if (!r.transferred()) {
        status = InternetErrorCode(r);
        errorText = r.error.left(4096);
        if (writeFailed) errorText = QStringLiteral("受信したデータを書き込めません");
        if (progress) progress->AddNote(errorText);
        ZuLog::Print("HttpReader::Execute url=<%s> error=<%s>", url, errorText);
        return 0;
    }
    status = static_cast<int32_t>(r.status);
    if (status != 200) return 0;
    if (!output) {
        result = 1;
        return 1;
    }
    if (!targetDevice) {  // an empty body: nothing came through the sink
        targetDevice = std::make_unique<ZuFileDevice>(target);
    }
    stage = 4;
    if (spool) {
        spool->SeekToBegin();
        ZuFileDevice source(spool.get());
        if (bytesReceived > 0 && cipher->DecryptFile(&source, targetDevice.get()) != bytesReceived) return 0;
    }
    stage = 5;
    if (compress && between) {
        between->SeekToBegin();
        targetDevice->seek(0);
        ZuFileDevice sink(output);
        int inflateStatus = 0;
        if (bytesReceived > 0)
            ZuCompress::InflateFileToFile(&sink, targetDevice.get(), progress, &inflateStatus);
        if (inflateStatus != 0) return 0;
    }
    stage = 6;
    result = 1;
    return 1;
}

// ---- the older client's exchange ----

int ZuHttpClientRequest::Execute()
{
    result = 0;
    bytesReceived = 0;
    const QString scheme = UrlScheme(url);
    if (scheme != u"http" && scheme != u"https") return 0;
    DownloadOptions options;
    ZuApplyHttpSettings(options);
    options.caFile = caFile;
    // The older server expects the agent header on every form, empty or not.
    // ("User-Agent;" is how libcurl sends a header with an empty value.)
    options.headers.append(userAgent.isEmpty() ? QByteArray("User-Agent;")
                                               : "User-Agent: " + userAgent.toUtf8());
    if (!body.isEmpty()) options.postBody = ZuStr::WideToAnsi(body);
    bool cancelled = false;
    bool writeFailed = false;
    const auto readable = [&](long answer) { return output && (answer == 200 || answer > 1000); };
    options.onHeaders = [&](long answer, int64_t length) {
        if (readable(answer) && length <= 0 && progress) progress->End();
    };
    int64_t expected = 0;
    options.progress = [&](int64_t, int64_t total) {
        expected = total;
        return true;
    };
    options.sink = [&](long answer, const char* data, size_t size) {
        if (!readable(answer)) return true;
        if (!WriteAll(output, data, size)) {
            writeFailed = true;
            return false;
        }
        bytesReceived += static_cast<int32_t>(size);
        if (progress) {
            if (expected > 0 && progress->SetPos(bytesReceived, static_cast<int>(expected))) cancelled = true;
            if (progress->IsCancelled()) cancelled = true;
        }
        return !cancelled;
    };
    const DownloadResult r = Download(url, options);
    if (cancelled) return 0;
    if (!r.transferred()) {
        errorText = writeFailed ? QStringLiteral("受信したデータを書き込めません") : r.error;
        status = kStatusInternetError;
        return 0;
    }
    status = static_cast<int32_t>(r.status);
    if (status == 200 || status > 1000) result = output ? 1 : (status == 200 ? 1 : 0);
    return result;
}

int ZuHttpSimpleRequest(const QString& url, const QString& body, const QString& userAgent, CFile* output,
                        int* outStatus, int flags)
{
    ZuHttpClientRequest request;
    request.url = url;
    request.body = body;
    request.userAgent = userAgent;
    request.output = output;
    request.flags = flags;
    request.Execute();
    if (outStatus) *outStatus = request.status;
    return request.result;
}
