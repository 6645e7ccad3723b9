// Outside tables and old databases never crash their readers: the first
// byte picks the reader (DBF import, CSV import, attachment block, the
// older field records, the older database forms); the rest is the input.
// A database that was read is written in the current form and read back.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/db/db_attachment.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file.h"

namespace {

void RoundTrip(QemDb& db)
{
    ZuMemFile out;
    int code = 0;
    if (!db.WriteBinary(&out, &code, nullptr)) std::abort();
    out.Seek(0, CFile::begin);
    QemDb again;
    if (!again.ReadBinary(&out, &code, nullptr)) std::abort();
    if (again.GetFieldCount() != db.GetFieldCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (InstallEngineDbServices({}), true);
    (void)installed;
    if (size < 1) return 0;
    const uint8_t which = data[0] % 6;
    std::vector<uint8_t> bytes(data + 1, data + size);
    ZuMemFile in(bytes.data(), bytes.size(), 0, false);
    switch (which) {
        case 0: {
            // The DBF import reads a file: one in a private folder.
            static QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("t.dbf"));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly)) return 0;
            f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            f.close();
            QemDb db;
            int code = 0;
            if (db.ImportDbf(path, &code, nullptr)) RoundTrip(db);
            break;
        }
        case 1: {
            // Up to the first NUL the column types, the rest the data.
            size_t cut = 0;
            while (cut < bytes.size() && bytes[cut]) ++cut;
            ZuMemFile types(bytes.data(), cut, 0, false);
            ZuMemFile rows(bytes.data() + std::min(cut + 1, bytes.size()),
                           bytes.size() - std::min(cut + 1, bytes.size()), 0, false);
            QemDb db;
            int code = 0;
            if (db.ImportCsvData(&rows, cut ? &types : nullptr, 1, &code, nullptr)) RoundTrip(db);
            break;
        }
        case 2: {
            const DbAttachment a(bytes.data(), int64_t(bytes.size()));
            QStringList names;
            std::vector<DbAttachmentSection> files;
            a.GetFileList(names, files);
            SYSTEMTIME t;
            int32_t ms = 0;
            BITMAPINFOHEADER h;
            a.ExtractSound(nullptr, &t, &ms, DbAttachment::kDetailsOnly, {});
            a.ExtractCapture(nullptr, &t, &h, DbAttachment::kDetailsOnly, {});
            (void)DbAttachment::Summary(30, bytes.data(), int64_t(bytes.size()));
            (void)DbAttachment::Summary(31, bytes.data(), int64_t(bytes.size()));
            break;
        }
        case 3: {
            QemDbField field;
            field.ReadOldRecord(&in);
            in.Seek(0, CFile::begin);
            QemDbField ansi;
            ansi.ReadOldAnsiRecord(&in);
            break;
        }
        default: {
            QemDb db;
            int code = 0;
            const int ok = which == 4 ? db.ReadBinaryV6(&in, &code, nullptr, QemDb::kMaskAll)
                                      : db.ReadOldestForm(&in, &code, nullptr);
            if (ok) RoundTrip(db);
            break;
        }
    }
    return 0;
}
