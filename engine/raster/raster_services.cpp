#include "engine/raster/raster_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/raster/qem_image.h"

void InstallEngineRasterServices()
{
    QemClassRegistry::Register(QStringLiteral("QemImage"), 1, &QemImage::CreateObject);
}
