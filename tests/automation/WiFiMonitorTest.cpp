/*
 * Drives the monitor through fake clients and checks which joined networks it reports, which name
 * it remembers, and how the network list is put together. The tests that follow joins build a
 * client, then a monitor on it, then attach a Joins recorder, so whatever the monitor learns while
 * it is built cannot be recorded. Changes arrive as signals and are handled through the event
 * loop, so a test calls settle() or waitUntil before it looks at the result.
 */
#include "common/WaitUntil.h"
#include "fakes/FakeWiFiClient.h"
#include "services/WiFiMonitor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace zenspan {
namespace {

using WiFiNetworks::Kind;
using WiFiNetworks::Network;

// The callback keeps a pointer to this object, so a Joins must not be copied or moved after
// attach, and must outlive the last report.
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
    // The recorder was attached too late to see the start, so joining the same name again is what
    // proves that it counts as known.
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
    // Leaving clears the remembered name, which is why the second join of A below is reported as
    // new.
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

// A network service that answers each read of the name after its own delay.
class SlowWiFiClient final : public WiFiClient {
public:
    struct Answer {
        int delayMs;
        std::optional<QString> name;
    };
    // Used up in the order of the reads, not of arrival; each read needs an entry, since takeFirst
    // must not be called on an empty list.
    QList<Answer> answers;

    bool hasInterface() const override { return true; }
    std::optional<QString> currentSSID() const override { return std::nullopt; }
    QCoro::Task<std::optional<QString>> readCurrentSSID() override {
        // Taken before the wait, so that reads which overlap each keep their own answer.
        const Answer answer = answers.takeFirst();
        co_await QCoro::sleepFor(std::chrono::milliseconds(answer.delayMs));
        co_return answer.name;
    }
    QCoro::Task<QStringList> savedSSIDs() override { co_return QStringList{}; }
    QCoro::Task<std::optional<QStringList>> scanSSIDs() override { co_return std::nullopt; }
    LocationAuthorization authorization() const override { return LocationAuthorization::authorized; }
};

// The name is read without waiting: the monitor is made and told of changes at once, the network
// at start is still only remembered, and an answer overtaken by a later check is dropped.
TEST(WiFiMonitor, ASlowServiceIsNotWaitedForAndOnlyTheLatestAnswerCounts) {
    SlowWiFiClient client;
    // The start reads Office, the authorization change starts the 300 ms read of Stale, and the
    // network change starts the 20 ms read of Cafe, which overtakes it.
    client.answers = {{100, QStringLiteral("Office")}, {300, QStringLiteral("Stale")}, {20, QStringLiteral("Cafe")}};
    WiFiMonitor monitor(client);
    Joins joins;
    joins.attach(monitor);
    EXPECT_FALSE(monitor.lastSSID());
    ASSERT_TRUE(testkit::waitUntil([&] { return monitor.lastSSID() == QStringLiteral("Office"); }));
    EXPECT_TRUE(joins.names.isEmpty());

    bool authorizationTold = false;
    monitor.onAuthorizationChange = [&] { authorizationTold = true; };
    emit client.authorizationDidChange();
    settle();
    emit client.ssidDidChange();
    settle();
    ASSERT_TRUE(testkit::waitUntil([&] { return monitor.lastSSID() == QStringLiteral("Cafe"); }));
    EXPECT_TRUE(authorizationTold);
    // The overtaken answer comes and changes nothing.
    testkit::waitUntil([] { return false; }, 400);
    // The 400 ms wait outlasts the 300 ms read, so Stale has been answered by now.
    EXPECT_EQ(monitor.lastSSID(), QStringLiteral("Cafe"));
    EXPECT_EQ(joins.names, QStringList{"Cafe"});
}

// A name keeps its first and strongest kind: Home is current although also saved, Work is saved
// although also nearby. Nearby names are sorted with capitals first, and b and B stay two
// networks.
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
    // The scan is still asked for once; the saved name alone does not make a list.
    EXPECT_EQ(client.scans, 1);
}

} // namespace
} // namespace zenspan
