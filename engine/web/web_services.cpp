#include "engine/web/web_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_waline.h"

void InstallEngineWebServices()
{
    QemClassRegistry::Register(QStringLiteral("QemWai"), 1, &QemWai::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemWaLine"), 1, &QemWaLine::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemCJBK"), 1, &QemCJBK::CreateObject);
}
