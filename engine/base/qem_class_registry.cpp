/*
 * Keeps one process-wide map from class name to schema number and maker, with a mutex held around
 * each access to it.
 */
#include "engine/base/qem_class_registry.h"

#include <map>
#include <mutex>

#include "engine/base/qem_base.h"

namespace {

struct Entry {
    uint32_t schema = 0;
    QemObjectMaker maker;
};

struct Registry {
    std::mutex lock;
    std::map<QString, Entry> classes;
    Registry()
    {
        // Added on construction, so the base class is known before the first lookup.
        classes[QStringLiteral("QemBase")] = {0xFFFF, [] { return QemBase::CreateObject(); }};
    }
};

Registry& Instance()
{
    // Built on first use, so static registrations in other source files work in whatever order
    // they run.
    static Registry registry;
    return registry;
}

}  // namespace

namespace QemClassRegistry {

void Register(const QString& className, uint32_t schema, QemObjectMaker maker)
{
    Registry& r = Instance();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes[className] = {schema, std::move(maker)};
}

std::unique_ptr<QemBase> Create(const QString& className)
{
    QemObjectMaker maker;
    {
        Registry& r = Instance();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.classes.find(className);
        if (it == r.classes.end() || !it->second.maker) return nullptr;
        // The maker is copied and called after the lock is released; one that used the registry
        // itself would otherwise block on the non-recursive mutex.
        maker = it->second.maker;
    }
    return maker();
}

bool IsRegistered(const QString& className)
{
    Registry& r = Instance();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.classes.count(className) != 0;
}

uint32_t Schema(const QString& className)
{
    Registry& r = Instance();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.classes.find(className);
    return it == r.classes.end() ? 0 : it->second.schema;
}

}  // namespace QemClassRegistry
