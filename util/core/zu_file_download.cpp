// Whole files loaded from an internet address into memory.

#include "platform/core/http_download.h"
#include "util/core/zu_file.h"
#include "util/core/zu_long_work.h"

namespace {

ZuFile::AddressConsent& Consent()
{
    static ZuFile::AddressConsent consent;
    return consent;
}

bool LongerAndStarts(const QString& s, QStringView prefix)
{
    return s.size() > prefix.size() && s.startsWith(prefix, Qt::CaseInsensitive);
}

std::unique_ptr<CMemFile> Fetch(const QString& address, QStringList schemes)
{
    // A file may name any host: nothing is contacted that the user refused.
    if (!ZuFile::MayContact(address)) return nullptr;
    // The transfer blocks without pumping events: the cursor, no stop key.
    const ZuLongWork work(nullptr, ZuLongWork::kCursor);
    DownloadOptions options;
    options.allowedSchemes = std::move(schemes);
    const DownloadResult r = Download(address, options);
    if (!r.succeeded()) return nullptr;
    auto file = std::make_unique<CMemFile>(1024);
    file->Write(r.body.constData(), static_cast<unsigned>(r.body.size()));
    file->SeekToBegin();
    return file;
}

}  // namespace

void ZuFile::SetAddressConsent(AddressConsent consent) { Consent() = std::move(consent); }

bool ZuFile::MayContact(const QString& address) { return !Consent() || Consent()(address); }

std::unique_ptr<CMemFile> ZuFile::DownloadUrl(const QString& address)
{
    if (!LongerAndStarts(address, u"http:") && !LongerAndStarts(address, u"https:")) return nullptr;
    return Fetch(address, {QStringLiteral("http"), QStringLiteral("https")});
}

std::unique_ptr<CMemFile> ZuFile::DownloadFtp(const QString& address)
{
    if (!LongerAndStarts(address, u"ftp:")) return nullptr;
    return Fetch(address, {QStringLiteral("ftp")});
}

std::unique_ptr<CFile> ZuFile::LoadToMemory(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    if (LongerAndStarts(name, u"http:") || LongerAndStarts(name, u"https:")) return DownloadUrl(name);
    if (LongerAndStarts(name, u"ftp:")) return DownloadFtp(name);
    return OpenReadDefault(name);
}
