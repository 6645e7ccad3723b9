// A WMS server's answer that is no image, from damaged bytes: nothing
// crashes and the text told to the user stays within its bound.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>

#include "engine/web/qem_wms_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    if (QemWMSclient::ServiceExceptionText(answer).size() > 4095) std::abort();
    return 0;
}
