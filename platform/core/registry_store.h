#pragma once
// A per-user tree of keys and values that stands where the current user's
// registry hive stood: the application's settings profile when the .ini
// beside the program cannot be written (always, on a read-only program
// folder), per-user file-type keys, and old settings keys to be removed.
//
// Key paths use backslashes ("Software\KIV\KIV2\App"); names of keys and
// values compare without regard to case and keep the case they were created
// with. An empty value name is the key's default value. The tree lives in
// one JSON file, by default $XDG_CONFIG_HOME/KIV/registry.json, written
// atomically on every change and read on every call (no cache: another
// process's change is seen at the next read). A file that cannot be parsed
// is read as empty and, at the next write, moved aside to "<name>.damaged"
// rather than overwritten.

#include <cstdint>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class RegistryStore {
public:
    // The default file under the user's configuration folder.
    static QString DefaultPath();

    explicit RegistryStore(QString file = DefaultPath());
    const QString& file() const { return file_; }

    // RegCreateKey: creates the key and any missing parents; true when it
    // exists afterwards.
    bool CreateKey(const QString& path);
    bool KeyExists(const QString& path) const;
    // Direct subkeys and value names, sorted without regard to case (the
    // order the registry enumerates them in).
    QStringList SubKeys(const QString& path) const;
    QStringList ValueNames(const QString& path) const;
    // RegDeleteKey: only a key without subkeys; false when missing or not empty.
    bool DeleteKey(const QString& path);
    // The key with everything below it; true when it no longer exists.
    bool DeleteTree(const QString& path);

    // Values. Setting creates the key. Reading a value of another type
    // answers nothing.
    bool SetString(const QString& path, const QString& name, const QString& value);
    std::optional<QString> GetString(const QString& path, const QString& name) const;
    bool SetDword(const QString& path, const QString& name, uint32_t value);
    std::optional<uint32_t> GetDword(const QString& path, const QString& name) const;
    bool SetQword(const QString& path, const QString& name, uint64_t value);
    std::optional<uint64_t> GetQword(const QString& path, const QString& name) const;
    bool SetBinary(const QString& path, const QString& name, const QByteArray& value);
    std::optional<QByteArray> GetBinary(const QString& path, const QString& name) const;
    bool DeleteValue(const QString& path, const QString& name);

private:
    QString file_;
};

// The application's settings profile in the store, as the framework kept it
// under "Software\<registry key>\<profile name>\<section>", every value a
// string.
class AppProfileStore {
public:
    explicit AppProfileStore(QString registryKey = QStringLiteral("KIV"),
                             QString profileName = QStringLiteral("KIV2"),
                             RegistryStore store = RegistryStore());

    QString SectionPath(const QString& section) const;

    // The stored text, or the default when the entry is missing.
    QString GetString(const QString& section, const QString& entry, const QString& defaultValue) const;
    // A null entry deletes the section, a null value deletes the entry.
    bool WriteString(const QString& section, const QString& entry, const QString& value);
    // Integers as the framework stores them (a number value; a string value
    // holding decimal digits reads too).
    uint32_t GetInt(const QString& section, const QString& entry, int32_t defaultValue) const;
    bool WriteInt(const QString& section, const QString& entry, int32_t value);

    RegistryStore& store() { return store_; }

private:
    QString base_;
    RegistryStore store_;
};
