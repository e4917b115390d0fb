#include "platform/linux/ScreenSaverPowerAssertions.h"

#include "fakes/FakePowerAssertions.h"
#include "support/Coroutines.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// A screen saver service on the session bus, as a desktop offers it.
class ScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    uint nextCookie = 7;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        calls.append(QStringLiteral("Inhibit %1 %2").arg(application, reason));
        return nextCookie++;
    }
    void UnInhibit(uint cookie) { calls.append(QStringLiteral("UnInhibit %1").arg(cookie)); }
};

// A screen saver service that holds its answers until told to fail them.
class SlowScreenSaverService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QList<QDBusMessage> waiting;
    void failAll(QDBusConnection bus) {
        for (const QDBusMessage& call : waiting)
            bus.send(call.createErrorReply(QDBusError::NotSupported, QStringLiteral("not now")));
        waiting.clear();
    }

public Q_SLOTS:
    uint Inhibit(const QString&, const QString&) {
        setDelayedReply(true);
        waiting.append(message());
        return 0;
    }
};

std::optional<PowerAssertions::AssertionID> create(PowerAssertions& power, const QString& name) {
    auto result = std::make_shared<std::optional<std::optional<PowerAssertions::AssertionID>>>();
    auto task = [](PowerAssertions& power, QString name,
                   std::shared_ptr<std::optional<std::optional<PowerAssertions::AssertionID>>> out) -> QCoro::Task<> {
        out->emplace(co_await power.createAssertion(PowerAssertions::AssertionType::PreventUserIdleDisplaySleep, name));
    };
    task(power, name, result);
    // The bus answers in real time; wait for it, bounded.
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 5000))
        throw std::runtime_error("no answer from the bus");
    return **result;
}

struct ScreenSaverPowerAssertionsTest : ::testing::Test {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString serviceName = QStringLiteral("org.zenspan.test.ScreenSaver%1").arg(QCoreApplication::applicationPid());

    void SetUp() override {
        if (!bus.isConnected())
            GTEST_SKIP() << "no D-Bus session bus";
    }
    void TearDown() override {
        if (bus.isConnected()) {
            bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
            bus.unregisterService(serviceName);
        }
    }
};

} // namespace

TEST_F(ScreenSaverPowerAssertionsTest, InhibitsThroughTheSessionScreenSaver) {
    ScreenSaverService service;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(serviceName));
    FakePowerAssertions fallback;
    ScreenSaverPowerAssertions power(bus, serviceName);
    power.setFallback(&fallback);

    const auto first = create(power, QStringLiteral("Zenspan keeps the displays of the active workspace connected"));
    const auto second = create(power, QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, 0u);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(service.calls, (QStringList{"Inhibit Zenspan Zenspan keeps the displays of the active workspace connected",
                                          "Inhibit Zenspan second"}));
    EXPECT_TRUE(fallback.created().isEmpty());

    power.releaseAssertion(*first);
    power.releaseAssertion(*first); // already released: nothing is sent
    power.releaseAssertion(12345);  // unknown
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() >= 3; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.calls.mid(2), QStringList{"UnInhibit 7"});
}

TEST_F(ScreenSaverPowerAssertionsTest, WithoutTheServiceTheFallbackHoldsTheDisplays) {
    // Nobody owns the service name.
    ScreenSaverPowerAssertions power(bus, serviceName);
    EXPECT_EQ(create(power, QStringLiteral("x")), std::nullopt);

    FakePowerAssertions fallback;
    power.setFallback(&fallback);
    const auto id = create(power, QStringLiteral("keep"));
    ASSERT_TRUE(id);
    ASSERT_EQ(fallback.created().size(), 1);
    EXPECT_EQ(fallback.created()[0].name, "keep");
    power.releaseAssertion(*id);
    EXPECT_EQ(fallback.released(), QList<PowerAssertions::AssertionID>{fallback.created()[0].id});
    EXPECT_TRUE(fallback.held().isEmpty());
}

TEST_F(ScreenSaverPowerAssertionsTest, ARequestAnsweredAfterItsOwnerWentAwayTouchesNothingAndHoldsNothing) {
    // The service answers from a connection of its own, so the answer comes through the bus,
    // after the owner is gone.
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screen-saver-peer"));
    struct Disconnect {
        ~Disconnect() { QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver-peer")); }
    } disconnect;
    ScreenSaverService service;
    ASSERT_TRUE(peer.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peer.registerService(serviceName));
    auto answered = std::make_shared<std::optional<std::optional<PowerAssertions::AssertionID>>>();
    {
        auto fallback = std::make_unique<FakePowerAssertions>();
        auto power = std::make_unique<ScreenSaverPowerAssertions>(bus, serviceName);
        power->setFallback(fallback.get());
        detach([](QCoro::Task<std::optional<PowerAssertions::AssertionID>> task, auto out) -> QCoro::Task<> {
            *out = co_await task;
        }(power->createAssertion(PowerAssertions::AssertionType::PreventUserIdleDisplaySleep, QStringLiteral("late")), answered));
        // The owner and its fallback go away before the desktop answers.
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered->has_value(); }, 5000));
    EXPECT_EQ(**answered, std::nullopt);
    // The inhibition the desktop granted meanwhile is given back at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() >= 2; }, 5000));
    EXPECT_TRUE(service.calls[1].startsWith("UnInhibit"));
}

TEST_F(ScreenSaverPowerAssertionsTest, AnAnswerAfterTheObjectIsGoneDoesNotReachTheFallback) {
    // The service answers with an error (which turns to the fallback), but only when told. It
    // has a connection of its own, so the call really goes through the bus.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "zenspan-slow-screensaver");
    ASSERT_TRUE(other.isConnected());
    SlowScreenSaverService service;
    ASSERT_TRUE(other.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                                     QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(other.registerService(serviceName));
    auto power = std::make_unique<ScreenSaverPowerAssertions>(bus, serviceName);
    auto fallback = std::make_unique<FakePowerAssertions>();
    power->setFallback(fallback.get());
    auto done = std::make_shared<bool>(false);
    auto result = std::make_shared<std::optional<PowerAssertions::AssertionID>>(1);
    detach([](PowerAssertions* p, std::shared_ptr<bool> done,
              std::shared_ptr<std::optional<PowerAssertions::AssertionID>> result) -> QCoro::Task<> {
        *result = co_await p->createAssertion(PowerAssertions::AssertionType::PreventUserIdleDisplaySleep, "late");
        *done = true;
    }(power.get(), done, result));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.waiting.isEmpty(); }, 5000));
    // The owner goes, fallback included, before the service answers.
    power.reset();
    fallback.reset();
    service.failAll(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
    EXPECT_EQ(*result, std::nullopt);
    other.unregisterService(serviceName);
    other.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    QDBusConnection::disconnectFromBus("zenspan-slow-screensaver");
}

#include "ScreenSaverPowerAssertionsTest.moc"
