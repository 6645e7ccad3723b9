// Metafile pictures from damaged bytes: the binary form, the older form
// and the Windows metafile translator. Nothing crashes, reads past the
// bytes or allocates beyond their size; a picture that reads writes back
// and reads again to the same metafile and title; whatever the translator
// makes of a Windows metafile is an enhanced metafile the handle accepts.
// The first byte picks the reader (0 binary, 1 older form, 2 translator).
// Seeded with forms our writers made and metafiles of make_wmf.py
// (fuzz/seeds/project_metafile).

#include <cstdint>
#include <cstdlib>

#include "engine/project/qem_metafile.h"
#include "engine/project/wmf_to_emf.h"
#include "util/core/zu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int reader = data[0] % 3;
    if (reader == 2) {
        int code = 0;
        const QByteArray emf = TranslateWmfToEmf(rest, &code);
        if (emf.isEmpty() != (code != kWmfOk)) std::abort();
        if (!emf.isEmpty()) {
            HENHMETAFILE mf = SetEnhMetaFileBits(emf);
            if (!mf) std::abort();
            DeleteEnhMetaFile(mf);
        }
        return 0;
    }
    ZuMemFile in(reinterpret_cast<uint8_t*>(rest.data()), uint64_t(rest.size()), 0, false);
    QemMetafile m;
    const int ok = reader == 0 ? m.ReadBinary(&in, nullptr, nullptr) : m.ReadBinaryOld(&in);
    if (!ok) return 0;
    ZuMemFile out(nullptr, 0, 1024, true);
    m.WriteBinary(&out, nullptr, nullptr);
    out.Seek(0, CFile::begin);
    QemMetafile again;
    if (!again.ReadBinary(&out, nullptr, nullptr)) std::abort();
    if (again.GetEnhMetafileBytes() != m.GetEnhMetafileBytes()) std::abort();
    // A title ends at its first zero character.
    if (again.GetTitle() != m.GetTitle().section(QChar(0), 0, 0)) std::abort();
    return 0;
}
