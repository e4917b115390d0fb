#include "fakes/FakeWiFiClient.h"
#include "services/WiFiMonitor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace zenspan {
namespace {

using WiFiNetworks::Kind;
using WiFiNetworks::Network;

struct Joins {
    QStringList names;
    void attach(WiFiMonitor& m) {
        m.onJoined = [this](const QString& n) { names.append(n); };
    }
};

void settle() { QCoreApplication::processEvents(); }

TEST(WiFiMonitor, TheNetworkAtStartIsRememberedNotReported) {
    FakeWiFiClient client;
    client.ssid = QStringLiteral("Office");
    WiFiMonitor monitor(client);
    Joins joins;
    joins.attach(monitor);
    EXPECT_EQ(monitor.lastSSID(), QStringLiteral("Office"));
    client.join(QStringLiteral("Office"));
    settle();
    EXPECT_TRUE(joins.names.isEmpty());
}

TEST(WiFiMonitor, LeavingAndRejoiningReportsAgainAndAMoveReportsTheNewOne) {
    FakeWiFiClient client;
    WiFiMonitor monitor(client);
    Joins joins;
    joins.attach(monitor);
    client.join(QStringLiteral("A"));
    settle();
    client.join(std::nullopt);
    settle();
    EXPECT_FALSE(monitor.lastSSID());
    client.join(QStringLiteral("A"));
    settle();
    client.join(QStringLiteral("B"));
    settle();
    // Two events for the same new network give one report.
    emit client.ssidDidChange();
    settle();
    EXPECT_EQ(joins.names, (QStringList{"A", "A", "B"}));
}

TEST(WiFiMonitor, ACheckWithoutListenerStillRemembers) {
    FakeWiFiClient client;
    WiFiMonitor monitor(client);
    client.join(QStringLiteral("Home"));
    settle();
    EXPECT_EQ(monitor.lastSSID(), QStringLiteral("Home"));
}

TEST(WiFiNetworks, MergeOrderAndDuplicates) {
    EXPECT_EQ(WiFiNetworks::merge(QStringLiteral("Home"), {"Work", "Home", ""}, {"cafe", "Work", "Airport", "cafe", ""}),
              (QList<Network>{{"Home", Kind::current}, {"Work", Kind::saved}, {"Airport", Kind::nearby}, {"cafe", Kind::nearby}}));
    EXPECT_EQ(WiFiNetworks::merge(std::nullopt, {}, {"b", "B", "a"}),
              (QList<Network>{{"B", Kind::nearby}, {"a", Kind::nearby}, {"b", Kind::nearby}}));
    EXPECT_TRUE(WiFiNetworks::merge(QString(), {}, {}).isEmpty());
}

TEST(WiFiNetworks, ListWithoutAnInterfaceIsEmpty) {
    FakeWiFiClient client;
    client.interfacePresent = false;
    client.saved = {"Work"};
    WiFiMonitor monitor(client);
    EXPECT_TRUE(QCoro::waitFor(WiFiNetworks::list(monitor)).isEmpty());
    EXPECT_EQ(client.scans, 1);
}

} // namespace
} // namespace zenspan
