// The aerial service's validate reply from damaged bytes: nothing crashes,
// and a key found is a piece of the reply without separators.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>

#include "engine/web/qem_wmts_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString key = QemWMTSclient::ParseAuthorizeKey(reply);
    if (!key.isEmpty() && reply.indexOf("authorizeKey") < 0) std::abort();
    for (const QChar c : key)
        if (c == u'"' || c == u':' || c == u'}') std::abort();
    return 0;
}
