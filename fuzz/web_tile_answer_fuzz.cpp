// A tile server's answer of any bytes (status line, headers, chunks, a body
// cut short or longer than announced) taken over loopback HTTP as the tile
// downloads take it: only a whole 200 body is kept, nothing is kept of a
// failed one, and what is stored as a tile either decodes as the cache
// reads it or is removed. The input is the raw answer.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include "engine/web/download_queue.h"
#include "engine/web/qem_cjbk.h"
#include "fuzz/fuzz_support.h"
#include "platform/core/testing/loopback_listen.h"
#include "util/core/zu_file_base.h"

namespace {

// One connection at a time on 127.0.0.1: reads the request's head, sends
// the answer of the moment and closes.
class AnswerServer {
public:
    AnswerServer()
    {
        fd_ = ListenOnLoopback(16, port_);
        std::thread([this] { Serve(); }).detach();
    }
    void SetAnswer(const QByteArray& answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/14/1/2.png").arg(port_); }

private:
    void Serve()
    {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            QByteArray request;
            char buf[4096];
            while (!request.contains("\r\n\r\n")) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 2000) <= 0) break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, n);
            }
            QByteArray answer;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                answer = answer_;
            }
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t n =
                    ::send(c, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    QByteArray answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui();
    static AnswerServer* server = [] {
        // The answer comes from this machine, never through a proxy.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        return new AnswerServer;
    }();
    static QemCJBK* layer = new QemCJBK;
    const QByteArray answer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    server->SetAnswer(answer);

    DownloadJob job;
    job.url = server->Url();
    job.stream = std::make_unique<CMemFile>();
    int64_t kept = 0;
    job.status = HttpDownloadToStream(job.url, job.stream.get(), &kept, DownloadSettings());
    const int64_t length = int64_t(job.stream->GetLength());
    if (length != kept || (job.status != 200 && length != 0)) std::abort();
    // A tile body past the downloads' cap is cut off, never kept.
    if (kept > int64_t(64) << 20) std::abort();

    const QString path = fuzz::ScratchDir() + QStringLiteral("/answer-tile");
    QFile::remove(path);
    const int stored = StoreDownloadedTile(job, path);
    if (stored != (job.status == 200 && kept > 0 ? 1 : 0)) std::abort();
    if (!stored) return 0;
    TileMemCache::Get().Clear();
    int32_t transparency = 0;
    const BITMAPINFOHEADER* dib = layer->LoadCachedTile(path, 0, size & 1, &transparency);
    if (!dib && QFile::exists(path)) std::abort();
    if (dib && !ZuDib::IsValidHeader(dib)) std::abort();
    return 0;
}
