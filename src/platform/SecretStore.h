#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zenspan {

// The user's keyring: small secrets kept by the session's secret service, each under the
// name of what it unlocks. The calls block (they ask another process): never on the UI thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    enum class Outcome { found, absent, unavailable };
    struct Lookup {
        Outcome outcome = Outcome::unavailable;
        QByteArray secret;
    };
    virtual Lookup lookup(const QString& account) = 0;
    // False when no keyring takes it.
    virtual bool store(const QString& label, const QString& account, const QByteArray& secret) = 0;
};

} // namespace zenspan
