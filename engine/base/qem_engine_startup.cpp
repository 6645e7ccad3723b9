#include "engine/base/qem_engine_startup.h"

#include "engine/base/coord_info.h"
#include "engine/base/qem_document_path.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_side_image.h"
#include "engine/geo/transverse_mercator.h"
#include "util/core/zu_tcp.h"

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

void InstallEngineBaseServices(const QemEngineServices& services)
{
    QemFileHeader::SetAppIdentifier(services.appIdentifier.isEmpty() ? QStringLiteral("Qem7App")
                                                                     : services.appIdentifier);
    QemDocumentPath::SetDataFolders(services.dataFolders);
    QemBase::SetProjectLookup(services.projectLookup);
    SetDistanceEllipsoid(services.distanceEllipsoid);
    SetFrameInfoMaker(services.frameInfoMaker);
    QemSetSideImageCodec(services.sideImageCodec);
    SetNetSourceServices(services.netSource);
}

NetSourceServices DefaultNetSourceServices()
{
    NetSourceServices services;
    services.tcpRequest = &ZuTcp::Request;
    return services;
}

TransverseMercator& QemSharedTransverseMercator()
{
    static TransverseMercator shared;
    return shared;
}
