/*
 * Keeps binary secrets in the desktop keyring as base64 text, found again by schema and account.
 */
#include "platform/linux/LibsecretStore.h"

#undef signals // glib's headers use the name
#include <libsecret/secret.h>

namespace zenspan {

namespace {

// Both calls must share this schema: libsecret matches its name as well as the account, so
// renaming either leaves stored keys unfound.
const SecretSchema* schema() {
    static const SecretSchema s = {"org.zenspan.SyncKey",
                                   SECRET_SCHEMA_NONE,
                                   {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

} // namespace

SecretStore::Lookup LibsecretStore::lookup(const QString& account) {
    GError* error = nullptr;
    const QByteArray id = account.toUtf8();
    gchar* text = secret_password_lookup_sync(schema(), nullptr, &error, "account", id.constData(), nullptr);
    // A failed call and a missing item both return null; only the error tells unavailable from
    // absent, so it is tested first.
    if (error) {
        g_error_free(error);
        return {Outcome::unavailable, {}};
    }
    if (!text)
        return {Outcome::absent, {}};
    Lookup out{Outcome::found, QByteArray::fromBase64(QByteArray(text))};
    secret_password_free(text);
    return out;
}

bool LibsecretStore::store(const QString& label, const QString& account, const QByteArray& secret) {
    GError* error = nullptr;
    const QByteArray id = account.toUtf8();
    const QByteArray name = label.toUtf8();
    // libsecret takes NUL-terminated text, which a zero byte would cut short: bytes 00 01 02 go in
    // as "AAEC".
    const QByteArray text = secret.toBase64();
    // Storing again for the same account replaces the earlier item.
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, name.constData(),
                                                   text.constData(), nullptr, &error, "account", id.constData(),
                                                   nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    return ok;
}

} // namespace zenspan
