// Any bytes as an administrator file: read without a crash, and never a
// level for them unless they hold an intact block made for the code.

#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "app/shell/admin_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray key = AdminFile::DefaultScrambleKey();
    const int level = AdminFileLevel(bytes, QStringLiteral("sea-chart-7"), key);
    if (level < 0) std::abort();
    if (level > 0 && size < size_t(AdminFile::kFileSize)) std::abort();
    // The code from the input's tail too, so both outcomes of the last
    // step run.
    const QString code = QString::fromLatin1(bytes.right(8));
    if (AdminFileLevel(bytes, code, key) < 0) std::abort();
    return 0;
}
