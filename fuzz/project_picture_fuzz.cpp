// Pictures from damaged bytes: the binary block read whole and without its
// held object, the older block forms, and the XML element. Nothing
// crashes, reads past the bytes or sizes anything from a stated length the
// bytes cannot hold; a block that reads writes back and reads again to the
// same type and links. The first byte picks the reader (0 ReadBody, which
// falls back to the older forms, 1 ReadInfo, 2 the XML element, 3 and 4 the
// version-5 and version-4 readers that older project readers call
// directly). Seeded with blocks and elements our writers made and older
// blocks from the tests' script (fuzz/seeds/project_picture). Addresses
// named by the bytes go to a closed loopback port: nothing leaves the
// machine.

#include <cstdint>
#include <cstdlib>

#include "engine/base/qem_base.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_picture.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const bool installed = [] {
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        setenv("http_proxy", "http://127.0.0.1:9", 1);
        setenv("https_proxy", "http://127.0.0.1:9", 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        return true;
    }();
    (void)installed;
    QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    ZuMemFile in(reinterpret_cast<uint8_t*>(rest.data()), uint64_t(rest.size()), 0, false);
    QemPicture p;
    int code = 0;
    const int reader = data[0] % 5;
    if (reader == 2) {
        p.LoadXml(&in, rest.size(), nullptr, nullptr);
        return 0;
    }
    // No base path: a stored path is never searched out on this machine.
    const int ok = reader == 1   ? p.ReadInfo(&in)
                   : reader == 3 ? p.ReadV5(&in, &code, nullptr)
                   : reader == 4 ? p.ReadV4(&in, &code, nullptr)
                                 : p.ReadBody(&in, &code, nullptr, QString());
    if (!ok || p.GetObject()) return 0;
    ZuMemFile out(nullptr, 0, 1024, true);
    if (!p.WriteBinary(&out, &code, nullptr)) std::abort();
    out.Seek(0, CFile::begin);
    QemPicture again;
    if (!again.ReadInfo(&out)) std::abort();
    if (again.GetPictureType() != p.GetPictureType() || again.DbLinkPath != p.DbLinkPath ||
        again.PaletteLinkPath != p.PaletteLinkPath || again.GetDrawOrder() != p.GetDrawOrder())
        std::abort();
    return 0;
}
