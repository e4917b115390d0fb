/*
 * Runs the D-Bus client for screen saver inhibition against the session bus, with a small
 * in-process object standing in for the desktop. A test exports that object, claims a name for it
 * and asks for assertions through create(), which turns the asynchronous request into a blocking
 * call by spinning the event loop. What reached the bus is read from the object's call log, and
 * what was diverted from the fake fallback. The fixture owns the name and clears it afterwards,
 * because the tests about an absent service rely on nobody owning it.
 */
#include "platform/linux/ScreenSaverPowerAssertions.h"

#include "fakes/FakePowerAssertions.h"
#include "support/Coroutines.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// A screen saver service on the session bus, as a desktop offers it.
class ScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // One entry per call in order of arrival, arguments included, so a test can compare both order
    // and content.
    QStringList calls;
    // Starts at 7, so the first request gets 7 and the second 8; a later "UnInhibit 7" therefore
    // points at the first request.
    uint nextCookie = 7;

public Q_SLOTS:
    // The slot name and its argument types form the D-Bus signature the client calls, so changing
    // either breaks the match.
    uint Inhibit(const QString& application, const QString& reason) {
        calls.append(QStringLiteral("Inhibit %1 %2").arg(application, reason));
        return nextCookie++;
    }
    void UnInhibit(uint cookie) { calls.append(QStringLiteral("UnInhibit %1").arg(cookie)); }
};

// Blocks until the request is answered. The outer optional tells whether an answer came, the inner
// one whether it brought an assertion.
std::optional<PowerAssertions::AssertionID> create(PowerAssertions& power, const QString& name) {
    auto result = std::make_shared<std::optional<std::optional<PowerAssertions::AssertionID>>>();
    // Captures nothing: parameters are kept in the coroutine frame, while captures would die with
    // this temporary lambda at the first suspension.
    auto task = [](PowerAssertions& power, QString name,
                   std::shared_ptr<std::optional<std::optional<PowerAssertions::AssertionID>>> out) -> QCoro::Task<> {
        out->emplace(co_await power.createAssertion(PowerAssertions::AssertionType::PreventUserIdleDisplaySleep, name));
    };
    // The task starts at once and keeps running after its handle is dropped. The result is shared,
    // so a coroutine that finishes after the timeout still writes to live memory.
    task(power, name, result);
    // The bus answers in real time; wait for it, bounded.
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 5000))
        throw std::runtime_error("no answer from the bus");
    return **result;
}

struct ScreenSaverPowerAssertionsTest : ::testing::Test {
    // This connection is shared by the whole process, so names and objects registered on it
    // outlive a test unless they are removed.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The process id keeps test processes running side by side on one bus from claiming the same
    // name.
    QString serviceName = QStringLiteral("org.zenspan.test.ScreenSaver%1").arg(QCoreApplication::applicationPid());

    void SetUp() override {
        if (!bus.isConnected())
            GTEST_SKIP() << "no D-Bus session bus";
    }
    // Also runs after a skipped test, hence the second check of the connection.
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
    // The object is exported before the name is claimed, so whoever sees the name also finds the
    // object.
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
    // Releasing hands back nothing to await, so the log is watched: two Inhibit entries plus one
    // UnInhibit make three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() >= 3; }, 5000));
    // Gives surplus UnInhibit calls that have already arrived a chance to be logged before the
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.calls.mid(2), QStringList{"UnInhibit 7"});
}

TEST_F(ScreenSaverPowerAssertionsTest, WithoutTheServiceTheFallbackHoldsTheDisplays) {
    // Nobody owns the service name.
    ScreenSaverPowerAssertions power(bus, serviceName);
    // With neither a service nor a fallback the request still completes, with an empty answer.
    EXPECT_EQ(create(power, QStringLiteral("x")), std::nullopt);

    FakePowerAssertions fallback;
    power.setFallback(&fallback);
    const auto id = create(power, QStringLiteral("keep"));
    ASSERT_TRUE(id);
    ASSERT_EQ(fallback.created().size(), 1);
    EXPECT_EQ(fallback.created()[0].name, "keep");
    power.releaseAssertion(*id);
    // Compared with the fallback's own id: whatever id the caller was given, the release has to be
    // translated back to that one.
    EXPECT_EQ(fallback.released(), QList<PowerAssertions::AssertionID>{fallback.created()[0].id});
    EXPECT_TRUE(fallback.held().isEmpty());
}

#include "ScreenSaverPowerAssertionsTest.moc"

// Destroys the object, then its fallback, while the request is suspended on the bus. The error
// arriving afterwards must complete the request with an empty result, without touching either of
// them.
TEST_F(ScreenSaverPowerAssertionsTest, ARequestAnsweredAfterTheObjectWentNeverReachesItsFallback) {
    // Nobody owns the name: the bus answers with an error, later.
    auto fallback = std::make_unique<FakePowerAssertions>();
    auto power = std::make_unique<ScreenSaverPowerAssertions>(bus, serviceName + QStringLiteral(".nobody"));
    power->setFallback(fallback.get());
    auto result = std::make_shared<std::optional<std::optional<PowerAssertions::AssertionID>>>();
    auto task = [](PowerAssertions& p, std::shared_ptr<std::optional<std::optional<PowerAssertions::AssertionID>>> out)
        -> QCoro::Task<> {
        // The reference p dangles once the object is reset, so nothing after this await may use
        // it.
        out->emplace(co_await p.createAssertion(PowerAssertions::AssertionType::PreventUserIdleDisplaySleep, "late"));
    };
    task(*power, result);
    power.reset();
    fallback.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 5000));
    EXPECT_FALSE(result->value().has_value());
}
