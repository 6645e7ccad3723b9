// Damaged engine files never crash their readers. The first byte picks the
// reader; the rest is the file: a whole engine file through load (with its
// enciphered form), the bookmark tree, the print and link blocks, and the
// style records with vector-symbol data, and an attribute database read
// whole, header first or on demand (every record fetched).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bookmark.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_link_record.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_style_file.h"
#include "engine/db/qem_db.h"
#include "fuzz/fuzz_support.h"
#include "util/core/zu_file.h"

namespace {

// An engine object whose body is the common header with its sections.
class HeaderObject : public QemBase {
public:
    int ReadBinary(CFile* file, int* code, ZuProgress*) override
    {
        QemFileHeader header;
        return header.Read(file, code);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t which = data[0] % 9;
    // The file's bytes, with one spare byte after them: a one-byte input
    // still gives the readers a real buffer of size 0, never a null one.
    std::vector<uint8_t> store(data + 1, data + size);
    store.push_back(0);
    const std::span<uint8_t> bytes(store.data(), store.size() - 1);
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    switch (which) {
        case 0: {
            HeaderObject object;
            const QString password = QStringLiteral("pw");
            int code = 0;
            if (object.ReadEncryptedFile(&file, password, 0, &code, nullptr) == 0) {
                file.SeekToBegin();
                object.ReadBinary(&file, &code, nullptr);
            }
            break;
        }
        case 1: {
            QemBookMarkList root;
            QemSectionDesc desc;
            desc.count = 1;
            desc.length = static_cast<int64_t>(bytes.size());
            root.ReadBinary(&file, desc, 0);
            QemSectionDesc desc2;
            ZuMemFile out;
            root.WriteBinary(&out, desc2, 0);
            break;
        }
        case 2: {
            AuxPrintInfo aux;
            aux.ReadBlock(&file, static_cast<int64_t>(bytes.size()));
            file.SeekToBegin();
            ImagePrintInfo image;
            image.ReadBlock(&file, static_cast<int64_t>(bytes.size()));
            break;
        }
        case 3: {
            GLLinkBase link;
            link.Read(&file);
            file.SeekToBegin();
            link.ReadOld(&file);
            break;
        }
        case 4: {
            ArcPenFile record;
            std::memcpy(record.bytes, bytes.data(), std::min<size_t>(bytes.size(), ArcPenFile::kSize));
            ArcPen pen;
            ArcPenFromFile(record, pen);
            StyleFileExt ext;
            std::memcpy(ext.bytes, bytes.data(), std::min<size_t>(bytes.size(), StyleFileExt::kSize));
            ArcPenFromFileExt(ext, pen);
            CompactBrush compact;
            std::memcpy(compact.bytes, bytes.data(), std::min<size_t>(bytes.size(), CompactBrush::kSize));
            PolBrush brush;
            PolBrushFromCompact(compact, brush);
            VPatIsValid(bytes.data(), static_cast<int64_t>(bytes.size()));
            break;
        }
        case 6:
        case 7: {
            QemDb db;
            int code = 0;
            if (which == 6)
                db.ReadBinary(&file, &code, nullptr);
            else
                db.ReadHeaderInfo(&file, &code);
            for (int32_t f = 0; f < db.GetFieldCount(); ++f)
                for (int32_t r = -2; r <= std::min(db.GetCount(0), 50); ++r) db.GetValueText(f, r, 0);
            ZuMemFile out;
            db.WriteBinary(&out, &code, nullptr);
            break;
        }
        case 8: {
            const QString path = fuzz::ScratchDir() + QStringLiteral("/ondemand.ndv");
            {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly)) break;
                f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
            }
            QemDb db;
            int code = 0;
            if (db.OpenOnDemand(path, &code))
                for (int32_t r = 0; r <= std::min(db.GetCount(0), 50); ++r)
                    for (int32_t f = 0; f < db.GetFieldCount(); ++f) db.GetValueText(f, r, 0);
            break;
        }
        default: {
            QemBookMark mark;
            mark.ReadBinary(&file);
            break;
        }
    }
    return 0;
}
