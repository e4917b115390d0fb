#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace zenspan {

// Where this computer keeps the sync key of each sync account: in the user's keyring when one
// runs, else in a file of the data folder that only the user can read (mode 0600). The calls
// block on the keyring or the disk: never on the UI thread.
class SyncKeyStore {
public:
    explicit SyncKeyStore(QString dataFolder, std::shared_ptr<SecretStore> keyring = {});

    static const QString fileName; // "sync-keys.json"

    // The key of `account`, or none; `unavailable` (when given) tells whether the keyring did not
    // answer, so that a key kept there may exist all the same.
    std::optional<QByteArray> load(const QString& account, bool* unavailable = nullptr) const;
    bool store(const QString& account, const QByteArray& key) const;

private:
    QString m_dataFolder;
    std::shared_ptr<SecretStore> m_keyring;
};

} // namespace zenspan
