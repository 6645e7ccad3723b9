#pragma once
// Dynamic creation of engine objects by class name: each engine class
// registers its name, schema number and a maker once, and readers of
// projects and XML documents make objects from the names they find.

#include <cstdint>
#include <functional>
#include <memory>

#include <QtCore/QString>

class QemBase;

using QemObjectMaker = std::function<std::unique_ptr<QemBase>()>;

namespace QemClassRegistry {

// Registers (or replaces) a class. "QemBase" (schema 0xFFFF) is always known.
void Register(const QString& className, uint32_t schema, QemObjectMaker maker);
// A new object of the class, or null for a name nobody registered.
std::unique_ptr<QemBase> Create(const QString& className);
bool IsRegistered(const QString& className);
// The class's schema number, 0 for an unknown class.
uint32_t Schema(const QString& className);

}  // namespace QemClassRegistry

// Registers a class at start-up: `static QemClassRegistration r("QemLayer", 1, maker);`.
struct QemClassRegistration {
    QemClassRegistration(const QString& className, uint32_t schema, QemObjectMaker maker)
    {
        QemClassRegistry::Register(className, schema, std::move(maker));
    }
};
