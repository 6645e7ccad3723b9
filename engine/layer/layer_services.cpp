#include "engine/layer/layer_services.h"

#include "engine/base/qem_class_registry.h"
#include "engine/layer/qem_layer.h"

namespace {
QemLayerServices g_services;
}

void InstallEngineLayerServices(const QemLayerServices& services)
{
    // Registered here rather than by a static object, which the linker may
    // drop from a static library.
    QemClassRegistry::Register(QStringLiteral("QemLayer"), 1, &QemLayer::CreateObject);
    g_services = services;
}

const QemLayerServices& GetLayerServices() { return g_services; }
