// Damaged JSON settings stores (the per-user key tree that stands where the
// registry stood) never crash the store, and a change written to one keeps
// everything that could be read from it before; a file that does not parse
// is kept aside byte for byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <QtCore/QFile>

#include "fuzz/fuzz_support.h"
#include "platform/core/registry_store.h"

namespace {

const QString kProbeKey = QStringLiteral("Software\\Fuzz\\Probe");
const QString kProbeName = QStringLiteral("probe value");

// Every value reachable from the key, by path and name, with its readings
// as each type; bounded, since a file may nest keys deeply.
void Walk(const RegistryStore& store, const QString& path, int depth, int& budget,
          std::map<QString, QString>& out)
{
    if (depth > 6 || --budget < 0) return;
    for (const QString& name : store.ValueNames(path)) {
        QString reading;
        if (auto s = store.GetString(path, name)) reading += QStringLiteral("s:") + *s;
        if (auto d = store.GetDword(path, name)) reading += QStringLiteral("d:") + QString::number(*d);
        if (auto q = store.GetQword(path, name)) reading += QStringLiteral("q:") + QString::number(*q);
        if (auto b = store.GetBinary(path, name))
            reading += QStringLiteral("b:") + QString::fromLatin1(b->toHex());
        out[path.toLower() + u'|' + name.toLower()] = reading;
    }
    for (const QString& key : store.SubKeys(path)) {
        if (key.contains(u'\\')) continue;  // a name no path can reach
        Walk(store, path.isEmpty() ? key : path + u'\\' + key, depth + 1, budget, out);
    }
}

[[noreturn]] void Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteScratch(QStringLiteral("registry.json"), data, size);
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    RegistryStore store(path);
    std::map<QString, QString> before;
    int budget = 200;
    Walk(store, QString(), 0, budget, before);
    if (!store.SetString(kProbeKey, kProbeName, QStringLiteral("1"))) Fail("the store took no change", path);
    if (store.GetString(kProbeKey, kProbeName) != QStringLiteral("1"))
        Fail("the change does not read back", path);
    std::map<QString, QString> after;
    budget = 400;  // the probe's keys may come before others
    Walk(store, QString(), 0, budget, after);
    const QString probe = kProbeKey.toLower() + u'|' + kProbeName.toLower();
    for (const auto& [where, reading] : before) {
        if (where == probe) continue;
        const auto it = after.find(where);
        if (it == after.end()) Fail("a value was lost", where);
        if (it->second != reading)
            Fail("a value changed", where + u' ' + reading + QStringLiteral(" -> ") + it->second);
    }
    if (QFile::exists(aside)) {
        QFile kept(aside);
        if (!kept.open(QIODevice::ReadOnly) ||
            kept.readAll() != QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))
            Fail("the damaged file was not kept as it was", aside);
    }
    return 0;
}
