// Whole files loaded from an internet address into memory.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include "platform/core/http_download.h"
#include "util/core/zu_file.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_sys.h"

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
    // The transfer runs on a thread of its own while the caller's thread,
    // the interface's, goes on handling events (the pump lets nothing start
    // new work); Escape ends it, and so does the stall cut of every
    // download.
    const ZuLongWork work(nullptr, ZuLongWork::kCursor | ZuLongWork::kStopKey);
    DownloadOptions options;
    options.allowedSchemes = std::move(schemes);
    std::atomic<bool> stop{false};
    options.progress = [&stop](int64_t, int64_t) { return !stop.load(std::memory_order_relaxed); };
    DownloadResult r;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread transfer([&] {
        DownloadResult result = Download(address, options);
        const std::lock_guard<std::mutex> lock(mutex);
        r = std::move(result);
        done = true;
        ended.notify_all();
    });
    const QCoreApplication* app = QCoreApplication::instance();
    const bool interfaceThread = app && QThread::currentThread() == app->thread();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; })) break;
        }
        if (interfaceThread) ZuSys::PumpMessages();
        if (work.StopRequested()) stop = true;
    }
    transfer.join();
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
