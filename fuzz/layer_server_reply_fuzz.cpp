// A layer server's reply from damaged or hostile bytes: the header check
// and the entry bounds never read outside the reply, an accepted entry
// lies behind the header and inside the reply, and the layer read from it
// fails with a reader's code or reads whole (never following a reference
// on to another server).

#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>

#include "engine/geo/layer_server_client.h"
#include "engine/layer/qem_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (size >= static_cast<size_t>(LayerServerClient::kHeaderSize)) {
        int64_t total = 0;
        if (LayerServerClient::CheckReplyHeader(data, &total) &&
            (total < LayerServerClient::kHeaderSize || total > LayerServerClient::kMaxReplyBytes))
            std::abort();
    }
    for (int entry = 0; entry < LayerServerClient::kEntryCount; ++entry) {
        int32_t offset = 0, length = 0;
        if (LayerServerClient::ReplyEntry(reply, entry, &offset, &length) &&
            (offset < LayerServerClient::kHeaderSize || length < 0 ||
             int64_t{offset} + length > reply.size()))
            std::abort();
    }
    QemLayer layer;
    layer.SetCompactOnLoad(0);
    int code = 0;
    if (layer.ReadServerReply(reply, &code)) {
        if (layer.IsServerLayer()) std::abort();
    } else if (code != 0 && code != 100 && code != 102 && code != 1002 && code != 1003) {
        std::abort();
    }
    return 0;
}
