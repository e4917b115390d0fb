#include "services/WiFiMonitor.h"

#include "support/Coroutines.h"
#include "support/TextRules.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <utility>

namespace zenspan {

WiFiMonitor::WiFiMonitor(WiFiClient& client, QObject* parent) : QObject(parent), m_client(client) {
    // The events arrive on the GUI thread; each check runs from the event loop, not inside the
    // client's own notification.
    connect(&m_client, &WiFiClient::ssidDidChange, this, &WiFiMonitor::ssidChanged, Qt::QueuedConnection);
    connect(&m_client, &WiFiClient::authorizationDidChange, this, [this] {
        m_authorizationChanged = true;
        detach(check(true));
    }, Qt::QueuedConnection);
    detach(check(false));
}

void WiFiMonitor::ssidChanged() { detach(check(true)); }

// The name is asked for, not waited for: the network service may be slow to answer. Only the
// answer to the latest check counts; an earlier one that comes later is dropped.
QCoro::Task<> WiFiMonitor::check(bool report) {
    const quint64 ticket = ++m_checks;
    QPointer<WiFiMonitor> self = this;
    const std::optional<QString> name = co_await m_client.readCurrentSSID();
    if (!self || ticket != m_checks)
        co_return;
    if (report && name && (!m_lastSSID || !text::equal(*name, *m_lastSSID)) && onJoined)
        onJoined(*name);
    m_lastSSID = name;
    if (std::exchange(m_authorizationChanged, false) && onAuthorizationChange)
        onAuthorizationChange();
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
    WiFiClient& client = monitor.client();
    if (!client.hasInterface()) {
        const std::optional<QStringList> scanned = co_await client.scanSSIDs();
        co_return merge(std::nullopt, {}, scanned.value_or(QStringList{}));
    }
    // The three reads start at once and run side by side.
    QCoro::Task<std::optional<QString>> current = client.readCurrentSSID();
    QCoro::Task<QStringList> saved = client.savedSSIDs();
    QCoro::Task<std::optional<QStringList>> scanned = client.scanSSIDs();
    const std::optional<QString> currentName = co_await std::move(current);
    const QStringList savedNames = co_await std::move(saved);
    const std::optional<QStringList> nearby = co_await std::move(scanned);
    co_return merge(currentName, savedNames, nearby.value_or(QStringList{}));
}

} // namespace WiFiNetworks

} // namespace zenspan
