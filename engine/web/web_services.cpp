#include "engine/web/web_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_waline.h"
#include "engine/web/qem_wimage.h"
#include "engine/raster/qem_image_file.h"

void InstallEngineWebServices()
{
    QemClassRegistry::Register(QStringLiteral("QemWai"), 1, &QemWai::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemWaLine"), 1, &QemWaLine::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemCJBK"), 1, &QemCJBK::CreateObject);
    // The tiled ".wnai" images: the background layers' region reads and the
    // raster description reader's header look-up.
    SetWideImageMaker([]() -> std::unique_ptr<QemWideImage> { return std::make_unique<QemWImage>(); });
    QemSetWImageOpener(&QemOpenWImageInfo);
}
