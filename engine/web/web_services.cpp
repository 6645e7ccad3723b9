#include "engine/web/web_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/web/qem_wai.h"

void InstallEngineWebServices()
{
    QemClassRegistry::Register(QStringLiteral("QemWai"), 1, &QemWai::CreateObject);
}
