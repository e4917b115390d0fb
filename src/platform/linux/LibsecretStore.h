#pragma once

#include "platform/SecretStore.h"

namespace zenspan {

// The keyring of the freedesktop Secret Service (GNOME Keyring, KWallet and others), through
// libsecret. Unavailable where no such service runs.
class LibsecretStore final : public SecretStore {
public:
    Lookup lookup(const QString& account) override;
    bool store(const QString& label, const QString& account, const QByteArray& secret) override;
};

} // namespace zenspan
