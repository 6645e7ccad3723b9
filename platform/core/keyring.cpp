/*
 * Keeps secrets in the session's Secret Service through libsecret's blocking calls, each entry
 * found by three string attributes: settings file, section and key. Store, Lookup and Clear first
 * go through Available(), which contacts the service once and remembers the answer, so without a
 * service they fail without another attempt. Callers reach the object through TheKeyring(), which
 * hands out a test's replacement while one is installed.
 */
#include "platform/core/keyring.h"

#include <atomic>
#include <mutex>

// GLib's headers name members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const SecretSchema* Schema()
{
    // The attribute names must match those passed in the calls below, and the entry with a null
    // name ends the list. Changing the schema's name or attributes would leave entries stored
    // earlier unfound.
    static const SecretSchema schema = {"jp.kiv2.Setting",
                                        SECRET_SCHEMA_NONE,
                                        {{"settings", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"section", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

class SecretServiceKeyring : public Keyring {
public:
    bool Available() override
    {
        // Threads that ask at the same time wait for the first to finish. The answer then stays
        // for the object's life, so a service that starts later isn't noticed.
        std::call_once(asked_, [this] {
            // No session bus: libsecret would try to start one.
            if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
            GError* error = nullptr;
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
            if (error) g_error_free(error);
            if (!service) return;
            // The service is there only when its name is owned (or can be
            // started): listing its collections asks it.
            error = nullptr;
            // `error` was set back to null above because GLib expects an empty error pointer on
            // each call.
            const bool loaded = secret_service_load_collections_sync(service, nullptr, &error);
            if (error) g_error_free(error);
            g_object_unref(service);
            available_ = loaded;
        });
        return available_;
    }
    bool Store(const QString& file, const QString& section, const QString& key,
               const QString& secret) override
    {
        if (!Available()) return false;
        // Named copies keep the UTF-8 bytes alive while libsecret reads the raw pointers.
        const QByteArray f = file.toUtf8(), s = section.toUtf8(), k = key.toUtf8(), v = secret.toUtf8();
        // A readable title such as "kiv2 Proxy/Passwd"; lookups go by the attributes, not by it.
        const QByteArray label = "kiv2 " + s + "/" + k;
        GError* error = nullptr;
        const gboolean ok = secret_password_store_sync(
            Schema(), SECRET_COLLECTION_DEFAULT, label.constData(), v.constData(), nullptr, &error,
            "settings", f.constData(), "section", s.constData(), "key", k.constData(), nullptr);
        if (error) g_error_free(error);
        return ok;
    }
    std::optional<QString> Lookup(const QString& file, const QString& section, const QString& key) override
    {
        if (!Available()) return std::nullopt;
        const QByteArray f = file.toUtf8(), s = section.toUtf8(), k = key.toUtf8();
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "settings", f.constData(),
                                                   "section", s.constData(), "key", k.constData(), nullptr);
        if (error) g_error_free(error);
        // Null means either no such entry or a failed call; callers get the same empty answer for
        // both.
        if (!found) return std::nullopt;
        const QString secret = QString::fromUtf8(found);
        // libsecret's own free function clears the memory as well, so the text is copied out
        // first.
        secret_password_free(found);
        return secret;
    }
    bool Clear(const QString& file, const QString& section, const QString& key) override
    {
        if (!Available()) return false;
        const QByteArray f = file.toUtf8(), s = section.toUtf8(), k = key.toUtf8();
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), nullptr, &error, "settings", f.constData(), "section",
                                   s.constData(), "key", k.constData(), nullptr);
        // Judged by the error, not the return value, which is also false when nothing matched:
        // clearing an absent entry counts as success.
        const bool ok = !error;
        if (error) g_error_free(error);
        return ok;
    }

private:
    std::once_flag asked_;
    bool available_ = false;
};

// Not owned: whoever installs a keyring keeps it alive until it is replaced or reset to null.
std::atomic<Keyring*> g_testKeyring{nullptr};

}  // namespace

Keyring& TheKeyring()
{
    // Building this object doesn't touch the bus; that waits for the first Available().
    static SecretServiceKeyring service;
    Keyring* test = g_testKeyring.load();
    return test ? *test : service;
}

void SetKeyringForTests(Keyring* keyring) { g_testKeyring.store(keyring); }
