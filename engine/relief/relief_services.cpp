#include "engine/relief/relief_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/relief/qem_hmesh.h"
#include "engine/relief/qem_tin.h"

void InstallEngineReliefServices()
{
    QemClassRegistry::Register(QStringLiteral("QemTin"), 1, &QemTin::CreateObject);
    QemHMeshClasses::Register(QStringLiteral("QemHMesh"), &QemHMesh::CreateObject);
}
