/*
 * Keeps one key per account, in the keyring if that accepts it and otherwise as base64 text in a
 * JSON object in the data folder. load() asks in the same order, so a key that went to the file is
 * still found once a keyring runs.
 */
#include "sync/SyncKeyStore.h"

#include "support/ConfinedFolder.h"
#include "support/Json.h"
#include "sync/SyncKey.h"

#include <QDir>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

namespace zenspan {

namespace {

// One lock for all stores in the process: store() rewrites the whole file, and two at once could
// lose an account.
QMutex& fileMutex() {
    static QMutex mutex;
    return mutex;
}

// A missing or malformed file reads as an empty object, so the first store() needs no file.
QJsonObject readKeys(const ConfinedFolder& folder) {
    const ConfinedFolder::Read read = folder.read(SyncKeyStore::fileName, 1 << 20);
    if (read.status != ConfinedFolder::ReadStatus::ok)
        return {};
    auto value = json::parse(read.bytes);
    return value && value->isObject() ? value->toObject() : QJsonObject();
}

} // namespace

const QString SyncKeyStore::fileName = QStringLiteral("sync-keys.json");

SyncKeyStore::SyncKeyStore(QString dataFolder, std::shared_ptr<SecretStore> keyring)
    : m_dataFolder(std::move(dataFolder)), m_keyring(std::move(keyring)) {}

std::optional<QByteArray> SyncKeyStore::load(const QString& account, bool* unavailable) const {
    if (unavailable)
        *unavailable = false;
    if (m_keyring) {
        const SecretStore::Lookup found = m_keyring->lookup(account);
        if (found.outcome == SecretStore::Outcome::found && found.secret.size() == SyncKey::size)
            return found.secret;
        // Set before the file is tried, so it can be true even when a key is returned from there.
        if (unavailable)
            *unavailable = found.outcome == SecretStore::Outcome::unavailable;
    }
    // Kept in the file while no keyring ran.
    QMutexLocker lock(&fileMutex());
    const QJsonValue stored = readKeys(ConfinedFolder(m_dataFolder)).value(account);
    const QByteArray key = QByteArray::fromBase64(stored.toString().toLatin1());
    if (!stored.isString() || key.size() != SyncKey::size)
        return std::nullopt;
    return key;
}

bool SyncKeyStore::store(const QString& account, const QByteArray& key) const {
    if (m_keyring && m_keyring->store(QStringLiteral("Zenspan sync key"), account, key))
        return true;
    QMutexLocker lock(&fileMutex());
    const ConfinedFolder folder(m_dataFolder);
    if (!QDir().mkpath(m_dataFolder))
        return false;
    // The other accounts' keys are read first so that the rewritten file still holds them.
    QJsonObject keys = readKeys(folder);
    keys.insert(account, QString::fromLatin1(key.toBase64()));
    auto bytes = json::write(keys);
    return bytes && folder.write(fileName, *bytes, 0600);
}

} // namespace zenspan
