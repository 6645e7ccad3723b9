#include "engine/base/qem_engine_startup.h"

#include "engine/base/qem_file_header.h"
#include "engine/geo/transverse_mercator.h"

namespace QemClipboard {

QString MimeType(int format)
{
    if (format < 0 || format >= kFormatCount) return {};
    return QStringLiteral("application/x-qem-") + QString::fromLatin1(kFormatNames[format]).toLower();
}

int FormatOfMimeType(const QString& mimeType)
{
    for (int i = 0; i < kFormatCount; ++i) {
        if (MimeType(i) == mimeType) return i;
    }
    return -1;
}

}  // namespace QemClipboard

void QemEngineStartup(const QString& appIdentifier) { QemFileHeader::SetAppIdentifier(appIdentifier); }

TransverseMercator& QemSharedTransverseMercator()
{
    static TransverseMercator shared;
    return shared;
}
