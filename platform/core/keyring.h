#pragma once
// The desktop's keyring, where the Windows credential store stood: the
// Secret Service of the session (GNOME Keyring, KWallet) through libsecret.
// Entries are the program's own, found by their attributes: the settings
// file they belong to, its section and its key. Without a Secret Service
// (no session bus, no keyring daemon, a locked keyring that stays locked)
// the keyring is not available and every call answers so at once.

#include <optional>

#include <QtCore/QString>

class Keyring {
public:
    virtual ~Keyring() = default;
    // A Secret Service answers in this session (asked once per process).
    virtual bool Available() = 0;
    // True when the secret is kept.
    virtual bool Store(const QString& file, const QString& section, const QString& key,
                       const QString& secret) = 0;
    // The secret, or nothing when there is none (or no keyring).
    virtual std::optional<QString> Lookup(const QString& file, const QString& section,
                                          const QString& key) = 0;
    // True when no entry is left.
    virtual bool Clear(const QString& file, const QString& section, const QString& key) = 0;
};

// The keyring in use: libsecret's, unless a test installed its own (null
// restores libsecret's).
Keyring& TheKeyring();
void SetKeyringForTests(Keyring* keyring);
