/*
 * Fills the engine's process-wide slots from one services struct, turns two settings into a decode
 * budget, and derives clipboard MIME types from a single name table. InstallEngineBaseServices
 * passes each member to its setter and finishes with the limits from ReadDecodeLimits, so the
 * settings must be reachable through ZuProfile by then.
 */
#include "engine/base/qem_engine_startup.h"

#include "engine/base/coord_info.h"
#include "engine/base/qem_document_path.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_side_image.h"
#include "engine/geo/transverse_mercator.h"
#include "platform/gfx/decode_budget.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_tcp.h"

namespace QemClipboard {

QString MimeType(int format)
{
    if (format < 0 || format >= kFormatCount) return {};
    return QStringLiteral("application/x-qem-") + QString::fromLatin1(kFormatNames[format]).toLower();
}

int FormatOfMimeType(const QString& mimeType)
{
    // Builds and compares every name, so the match is exact: "application/x-qem-QEM7-DB" in
    // capitals gives -1.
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
    // The settings are read at this moment; changing them later has no effect on the budget until
    // the next call.
    DecodeBudget::SetLimits(ReadDecodeLimits());
}

DecodeLimits ReadDecodeLimits()
{
    const QString section = QStringLiteral("SystemEnvMgr");
    const int64_t pixels = ZuProfile::GetInt64(section, QStringLiteral("DecodeMaxMegaPixels"),
                                               DecodeLimits::kDefaultPixels / 1'000'000);
    const int64_t seconds = ZuProfile::GetInt64(section, QStringLiteral("DecodeMaxSeconds"),
                                                DecodeLimits::kDefaultMilliseconds / 1000);
    // Nonsense (0, negative, beyond any picture) keeps the default.
    DecodeLimits limits;
    // The upper bound is checked before multiplying, which keeps the product at or below 10^12,
    // well inside int64_t.
    if (pixels > 0 && pixels <= 1'000'000) limits.maxPixels = pixels * 1'000'000;
    if (seconds > 0 && seconds <= 86'400) limits.maxMilliseconds = seconds * 1000;
    return limits;
}

NetSourceServices DefaultNetSourceServices()
{
    NetSourceServices services;
    services.tcpRequest = &ZuTcp::Request;
    return services;
}

TransverseMercator& QemSharedTransverseMercator()
{
    // Constructed on the first call and then shared, including whatever state a caller leaves in
    // it.
    static TransverseMercator shared;
    return shared;
}
