/*
 * Keeps a tree of keys with typed values in one JSON file and answers registry-style calls on it.
 * Reads load and parse the file afresh and walk down the path; changes go through change, which
 * loads the tree, edits it by way of mutate and saves it whole, under a lock for this process and
 * one for the folder. Names are matched without regard to case and keep the spelling they were
 * first stored with. AppProfileStore sits on top and maps sections and entries to keys and values
 * below one base path.
 */
#include "platform/core/registry_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/core/crt_parse.h"
#include "platform/core/safe_save.h"

namespace {

// A node has the form {"keys": {name: node}, "values": {name: value}}. Either member may be
// absent, which reads as an empty object.
const QString kKeys = QStringLiteral("keys");
const QString kValues = QStringLiteral("values");

// One mutex serves all RegistryStore objects in the process, so two objects on the same file also
// exclude each other. It is not recursive: a function handed to change must not call change again.
std::mutex& storeLock()
{
    static std::mutex m;
    return m;
}

// Empty parts are dropped, so "\A\\B\" gives A and B, and an empty path gives an empty list, which
// stands for the root.
QStringList splitPath(const QString& path)
{
    QStringList parts;
    for (const QString& p : path.split(u'\\'))
        if (!p.isEmpty()) parts.append(p);
    return parts;
}

// The stored spelling of a name, found without regard to case.
QString findName(const QJsonObject& map, const QString& name)
{
    // QJsonObject looks names up by exact case, hence the scan. Should two stored names differ
    // just in case, the first in the object's order is taken.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return QString();
}

// An empty root alone does not tell "nothing stored yet" from "content that could not be parsed";
// damaged marks the second, so that save can set the old file aside.
struct Loaded {
    QJsonObject root;
    bool damaged = false;
};

Loaded load(const QString& file)
{
    Loaded l;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return l;
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // A file of zero length fails to parse too but has nothing worth keeping, so it counts as
        // an empty store.
        l.damaged = f.size() > 0;
        return l;
    }
    l.root = doc.object();
    return l;
}

// The store's folder, private to the user when this creates it; a folder
// that exists keeps the mode its owner gave it.
bool makeFolder(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).isDir()) return true;
    // The parents are made with the default mode; the last folder is left to mkdir below, which
    // can give it 0700 from the start.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) return false;
    // Another process may create the folder after the check above. mkdir then fails, but the
    // folder is there, and that counts as success.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

bool save(const QString& file, const QJsonObject& root, bool damaged)
{
    if (damaged) {
        // The damaged file stays at its path until the new one replaces it.
        const QString aside = file + QStringLiteral(".damaged");
        // link fails when the target name exists, so an earlier copy has to go first; the latest
        // damaged file is the one kept.
        QFile::remove(aside);
        // A hard link gives the old content a second name without moving it, and the copy serves
        // file systems without hard links. If both fail nothing is saved, so the damaged content
        // is not overwritten.
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0 &&
            !QFile::copy(file, aside))
            return false;
    }
    return FileSystem::SaveBytes(file, QJsonDocument(root).toJson(QJsonDocument::Indented), 0600);
}

// Finds a key node (read only).
std::optional<QJsonObject> findKey(const QJsonObject& root, const QStringList& parts)
{
    // With no parts this returns the root itself, so an empty path exists even when there is no
    // file.
    QJsonObject node = root;
    for (const QString& p : parts) {
        QJsonObject keys = node.value(kKeys).toObject();
        QString name = findName(keys, p);
        if (name.isNull()) return std::nullopt;
        node = keys.value(name).toObject();
    }
    return node;
}

// Walks to the key, creating it when `create`, and lets fn change it.
// Returns false when the key is missing and not created, or fn says so.
bool mutate(QJsonObject& node, const QStringList& parts, qsizetype i, bool create,
            const std::function<bool(QJsonObject&)>& fn)
{
    if (i == parts.size()) return fn(node);
    QJsonObject keys = node.value(kKeys).toObject();
    QString name = findName(keys, parts[i]);
    if (name.isNull()) {
        if (!create) return false;
        name = parts[i];
    }
    // A name that was just added has no value yet, so the child starts as an empty object.
    QJsonObject child = keys.value(name).toObject();
    // A false from further down returns before anything is inserted, so keys made on the way do
    // not stay behind.
    if (!mutate(child, parts, i + 1, create, fn)) return false;
    // QJsonObject has value semantics: child and keys are copies. For "A\B" the changed B goes
    // back into A's keys, then A into the root's; without these inserts the edit would be lost.
    keys.insert(name, child);
    node.insert(kKeys, keys);
    return true;
}

bool change(const QString& file, const QStringList& parts, bool create,
            const std::function<bool(QJsonObject&)>& fn)
{
    std::lock_guard<std::mutex> guard(storeLock());
    // The folder has to exist before its lock is taken.
    if (!makeFolder(file)) return false;
    // Other running copies of the program change the same file: the cycle
    // holds the folder lock and reads the file under it.
    FileSystem::FolderLock folderLock(file);
    Loaded l = load(file);
    // When fn refuses, nothing is written and the file stays as it is.
    if (!mutate(l.root, parts, 0, create, fn)) return false;
    return save(file, l.root, l.damaged);
}

std::optional<QJsonValue> readValue(const QString& file, const QString& path, const QString& name)
{
    std::optional<QJsonObject> key = findKey(load(file).root, splitPath(path));
    if (!key) return std::nullopt;
    QJsonObject values = key->value(kValues).toObject();
    QString stored = findName(values, name);
    // A missing key and a missing value look the same to the caller; the type of a found value is
    // checked by the caller.
    if (stored.isNull()) return std::nullopt;
    return values.value(stored);
}

QStringList sortedNames(const QJsonObject& map)
{
    QStringList names = map.keys();
    // keys() sorts by exact case, which puts capitals first: A, C, b becomes A, b, C here. The
    // stable sort keeps names that differ just in case in a fixed order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

}  // namespace

QString RegistryStore::DefaultPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The location can be empty when none is determined; the usual folder under the home directory
    // then stands in.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/KIV/registry.json");
}

RegistryStore::RegistryStore(QString file) : file_(std::move(file)) {}

bool RegistryStore::CreateKey(const QString& path)
{
    QStringList parts = splitPath(path);
    // A key that exists needs no lock and no rewrite of the file.
    if (KeyExists(path)) return true;
    return change(file_, parts, true, [](QJsonObject&) { return true; });
}

bool RegistryStore::KeyExists(const QString& path) const
{
    return findKey(load(file_).root, splitPath(path)).has_value();
}

// A missing key and a key without subkeys both give an empty list.
QStringList RegistryStore::SubKeys(const QString& path) const
{
    std::optional<QJsonObject> key = findKey(load(file_).root, splitPath(path));
    return key ? sortedNames(key->value(kKeys).toObject()) : QStringList();
}

QStringList RegistryStore::ValueNames(const QString& path) const
{
    std::optional<QJsonObject> key = findKey(load(file_).root, splitPath(path));
    return key ? sortedNames(key->value(kValues).toObject()) : QStringList();
}

namespace {

bool removeChild(const QString& file, const QString& path, bool onlyEmpty)
{
    QStringList parts = splitPath(path);
    // The root has no parent to be removed from, so an empty path is refused.
    if (parts.isEmpty()) return false;
    QString last = parts.takeLast();
    // A key is an entry in its parent's map, so the path is walked one part short: for
    // "Software\App\Main" the function gets the node of App and removes Main.
    return change(file, parts, false, [&](QJsonObject& parent) {
        QJsonObject keys = parent.value(kKeys).toObject();
        QString name = findName(keys, last);
        if (name.isNull()) return false;
        // Subkeys block the removal; values do not, and go with the key.
        if (onlyEmpty && !keys.value(name).toObject().value(kKeys).toObject().isEmpty()) return false;
        keys.remove(name);
        parent.insert(kKeys, keys);
        return true;
    });
}

}  // namespace

bool RegistryStore::DeleteKey(const QString& path) { return removeChild(file_, path, true); }

// A key that is already gone counts as deleted. The answer comes from a fresh look at the file, so
// it is also true when another process removed the key in the meantime.
bool RegistryStore::DeleteTree(const QString& path)
{
    if (!KeyExists(path)) return true;
    removeChild(file_, path, false);
    return !KeyExists(path);
}

namespace {

bool setValue(const QString& file, const QString& path, const QString& name, const QJsonValue& v)
{
    return change(file, splitPath(path), true, [&](QJsonObject& key) {
        QJsonObject values = key.value(kValues).toObject();
        QString stored = findName(values, name);
        // Reusing the stored spelling replaces the old value whatever its type was; inserting the
        // new spelling could leave two names that differ just in case.
        values.insert(stored.isNull() ? name : stored, v);
        key.insert(kValues, values);
        return true;
    });
}

// Strings are stored as plain JSON strings, other types as an object whose member names the type,
// such as {"dword": 5}. A value of another type gives nullopt, so nothing is converted here.
std::optional<QJsonObject> typed(const std::optional<QJsonValue>& v, const char* type)
{
    if (!v || !v->isObject() || !v->toObject().contains(QLatin1String(type))) return std::nullopt;
    return v->toObject();
}

}  // namespace

bool RegistryStore::SetString(const QString& path, const QString& name, const QString& value)
{
    return setValue(file_, path, name, QJsonValue(value));
}

std::optional<QString> RegistryStore::GetString(const QString& path, const QString& name) const
{
    std::optional<QJsonValue> v = readValue(file_, path, name);
    if (!v || !v->isString()) return std::nullopt;
    return v->toString();
}

bool RegistryStore::SetDword(const QString& path, const QString& name, uint32_t value)
{
    // The wider signed type keeps large values positive: 4294967295 is stored as that number, not
    // as -1.
    return setValue(file_, path, name, QJsonObject{{QStringLiteral("dword"), static_cast<qint64>(value)}});
}

std::optional<uint32_t> RegistryStore::GetDword(const QString& path, const QString& name) const
{
    auto o = typed(readValue(file_, path, name), "dword");
    if (!o) return std::nullopt;
    return static_cast<uint32_t>(o->value(QStringLiteral("dword")).toInteger());
}

bool RegistryStore::SetQword(const QString& path, const QString& name, uint64_t value)
{
    // As text: a JSON number cannot hold every 64-bit value exactly.
    return setValue(file_, path, name, QJsonObject{{QStringLiteral("qword"), QString::number(value)}});
}

std::optional<uint64_t> RegistryStore::GetQword(const QString& path, const QString& name) const
{
    auto o = typed(readValue(file_, path, name), "qword");
    if (!o) return std::nullopt;
    return o->value(QStringLiteral("qword")).toString().toULongLong();
}

bool RegistryStore::SetBinary(const QString& path, const QString& name, const QByteArray& value)
{
    // JSON has no type for raw bytes, so they are stored as hex digits: the bytes 1 and 171 become
    // "01ab".
    return setValue(file_, path, name,
                    QJsonObject{{QStringLiteral("binary"), QString::fromLatin1(value.toHex())}});
}

std::optional<QByteArray> RegistryStore::GetBinary(const QString& path, const QString& name) const
{
    auto o = typed(readValue(file_, path, name), "binary");
    if (!o) return std::nullopt;
    return QByteArray::fromHex(o->value(QStringLiteral("binary")).toString().toLatin1());
}

bool RegistryStore::DeleteValue(const QString& path, const QString& name)
{
    return change(file_, splitPath(path), false, [&](QJsonObject& key) {
        QJsonObject values = key.value(kValues).toObject();
        QString stored = findName(values, name);
        // Refusing here means that deleting a value that is not there does not rewrite the file.
        if (stored.isNull()) return false;
        values.remove(stored);
        key.insert(kValues, values);
        return true;
    });
}

// ---------------------------------------------------------------- AppProfileStore

AppProfileStore::AppProfileStore(QString registryKey, QString profileName, RegistryStore store)
    : base_(QStringLiteral("Software\\") + registryKey + u'\\' + profileName), store_(std::move(store))
{
}

// An empty section leaves a trailing backslash that splitPath drops, so the path then names the
// base key itself.
QString AppProfileStore::SectionPath(const QString& section) const { return base_ + u'\\' + section; }

QString AppProfileStore::GetString(const QString& section, const QString& entry,
                                   const QString& defaultValue) const
{
    QString path = SectionPath(section);
    if (std::optional<QString> s = store_.GetString(path, entry)) return *s;
    // Numbers are shown as signed: -1 from WriteInt is stored as 4294967295 and reads here as
    // "-1".
    if (std::optional<uint32_t> d = store_.GetDword(path, entry))
        return QString::number(static_cast<int32_t>(*d));
    return defaultValue;
}

bool AppProfileStore::WriteString(const QString& section, const QString& entry, const QString& value)
{
    // With an empty section and a null entry, DeleteTree would get the base key and remove all
    // sections at once.
    if (section.isEmpty()) return false;
    QString path = SectionPath(section);
    if (entry.isNull()) return store_.DeleteTree(path);
    // A null value deletes the entry, and a missing entry counts as deleted; an empty value that
    // is not null is stored as empty text.
    if (value.isNull()) {
        store_.DeleteValue(path, entry);
        return true;
    }
    return store_.SetString(path, entry, value);
}

uint32_t AppProfileStore::GetInt(const QString& section, const QString& entry, int32_t defaultValue) const
{
    QString path = SectionPath(section);
    if (std::optional<uint32_t> d = store_.GetDword(path, entry)) return *d;
    if (std::optional<QString> s = store_.GetString(path, entry)) {
        qsizetype end = 0;
        int32_t v = CrtParse::ToLong(*s, &end, 10);
        // Text in which no number was read leaves end at zero and gives the default, unlike
        // ProfileFile::GetInt, which gives 0 for a key without digits.
        if (end > 0) return static_cast<uint32_t>(v);
    }
    return static_cast<uint32_t>(defaultValue);
}

bool AppProfileStore::WriteInt(const QString& section, const QString& entry, int32_t value)
{
    if (section.isEmpty() || entry.isNull()) return false;
    // The number takes the place of a text stored under the same name, so both getters see the new
    // value.
    return store_.SetDword(SectionPath(section), entry, static_cast<uint32_t>(value));
}
