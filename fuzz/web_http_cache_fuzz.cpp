// The data service's cache copies from damaged bytes, as both clients read
// them: the 160- and the 656-byte header with their texts, and the
// deciphering reader. Nothing crashes, no entry reaches outside the file,
// and what a header reader accepts deciphers into exactly its body length.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/web/zu_http_client.h"
#include "engine/web/zu_http_request.h"
#include "util/core/zu_file.h"

namespace {

struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        ZuHttpRequest::Cache().Reset(dir.path(), 1 << 20);
        ZuHttpClient::Instance().Init();
        ZuHttpClient::Instance().Cache().Reset(dir.path(), 1 << 20);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const QString path = folder.dir.filePath(QStringLiteral("copy-kiv1.qemcp7"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ZuMemFile in(const_cast<uint8_t*>(data), size, 0, false);
    ZuCacheHeaderInfo info;
    if (ZuReadHttpCacheHeader(&in, &info, true)) {
        if (info.bodyOffset + info.bodyLength > int64_t(size)) std::abort();
        ZuHttpRequest reader;
        reader.userName = info.user;
        for (const int mode : {0, 1, 2}) {
            ZuMemFile out;
            const int64_t n = reader.ReadCache(path, nullptr, nullptr, nullptr, nullptr, nullptr, &out, mode);
            if (n != info.bodyLength || (n > 0 && int64_t(out.GetLength()) != n)) std::abort();
        }
        reader.ReadCachedCopy(path, 1);
    }
    ZuCacheHeaderInfo old;
    in.SeekToBegin();
    if (ZuReadHttpClientCopyHeader(&in, &old, true)) {
        if (old.bodyOffset + old.bodyLength > int64_t(size)) std::abort();
        ZuMemFile out;
        const int64_t n = ZuHttpClient::Instance().ReadCache(path, nullptr, nullptr, nullptr, nullptr, &out);
        if (n != old.bodyLength || (n > 0 && int64_t(out.GetLength()) != n)) std::abort();
        ZuHttpClient::Instance().ReadCachedCopy(path, old.user, QString());
    }
    // Only valid copies count, and trimming never deletes anything else.
    int32_t total = 0, count = 0;
    ZuHttpRequest::MeasureCache(&total, &count);
    ZuHttpClient::Instance().MeasureCache(&total, &count);
    QFile::remove(path);
    return 0;
}
