/*
 * Hands class names, with functions that make such objects, to two registries, from which objects
 * can later be made by name.
 */
#include "engine/relief/relief_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/relief/qem_hmesh.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/relief/qem_hwmesh.h"
#include "engine/relief/qem_tin.h"

void InstallEngineReliefServices()
{
    QemClassRegistry::Register(QStringLiteral("QemTin"), 1, &QemTin::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemHWMesh"), 1, &QemHWMesh::CreateObject);
    QemClassRegistry::Register(QStringLiteral("QemHMeshMgr"), 1, &QemHMeshMgr::CreateObject);
    QemHMeshClasses::Register(QStringLiteral("QemHMesh"), &QemHMesh::CreateObject);
    // This constructor takes arguments, so a lambda fixes them and stands in for a CreateObject.
    QemHMeshClasses::Register(QStringLiteral("_HWMesh"),
                              [] { return std::make_unique<_HWMesh>(2, 0, 0, 0, 1.0, 1.0); });
}
