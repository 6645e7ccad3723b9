// The data service's replies from damaged bytes: the form protocol's XML
// file-information reply and the older server's fixed-layout one. Nothing
// crashes; a parse that fails leaves the reply empty.

#include <cstdint>
#include <cstdlib>

#include "engine/web/zu_http_client.h"
#include "engine/web/zu_http_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZuFileInfoReply reply;
    const int parsed = reply.Parse(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
    if (parsed != reply.parsed) std::abort();
    if (!parsed && (reply.FileTime != 0 || reply.FileSize != 0)) std::abort();
    uint64_t time = 0;
    if (ZuParseOldFileInfo(data, size, &time) && size < 12) std::abort();
    return 0;
}
