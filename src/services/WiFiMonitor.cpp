#include "services/WiFiMonitor.h"

#include "support/SwiftText.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace zenspan {

WiFiMonitor::WiFiMonitor(WiFiClient& client, QObject* parent) : QObject(parent), m_client(client) {
    // The events arrive on the GUI thread; each check runs from the event loop, not inside the
    // client's own notification.
    connect(&m_client, &WiFiClient::ssidDidChange, this, &WiFiMonitor::ssidChanged, Qt::QueuedConnection);
    connect(&m_client, &WiFiClient::authorizationDidChange, this, [this] {
        ssidChanged();
        if (onAuthorizationChange)
            onAuthorizationChange();
    }, Qt::QueuedConnection);
    m_lastSSID = m_client.currentSSID();
}

void WiFiMonitor::ssidChanged() {
    const std::optional<QString> name = m_client.currentSSID();
    if (name && (!m_lastSSID || !text::equal(*name, *m_lastSSID)) && onJoined)
        onJoined(*name);
    m_lastSSID = name;
}

namespace WiFiNetworks {

QList<Network> merge(const std::optional<QString>& current, const QStringList& saved, const QStringList& nearby) {
    QSet<QString> taken;
    QList<Network> result;
    auto add = [&](const QString& name, Kind kind) {
        if (name.isEmpty())
            return;
        const QString key = text::canonical(name);
        if (taken.contains(key))
            return;
        taken.insert(key);
        result.append(Network{name, kind});
    };
    if (current)
        add(*current, Kind::current);
    for (const QString& name : saved)
        add(name, Kind::saved);
    QStringList sorted = nearby;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return text::less(a, b); });
    for (const QString& name : sorted)
        add(name, Kind::nearby);
    return result;
}

QCoro::Task<QList<Network>> list(WiFiMonitor& monitor) {
    QPointer<WiFiClient> client = &monitor.client();
    const bool hasInterface = client->hasInterface();
    const std::optional<QString> current = hasInterface ? client->currentSSID() : std::nullopt;
    const QStringList saved = hasInterface ? client->savedSSIDs() : QStringList{};
    const std::optional<QStringList> scanned = co_await client->scanSSIDs();
    co_return merge(current, saved, scanned.value_or(QStringList{}));
}

} // namespace WiFiNetworks

} // namespace zenspan
