#include "XtermHarness.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ScreenSaverSuspend.h"

#include <gtest/gtest.h>
#include <xcb/screensaver.h>

#include <cstdlib>

using namespace zenspan;
using zenspan::testing_x11::PrivateXServer;
using zenspan::testing_x11::XtermHarness;

namespace {

// An X server of the test's own, so that input from the tests running beside it cannot reset
// its idle time, and its screen saver settings are ours to change.
struct SaverServer {
    PrivateXServer xvfb;
    std::unique_ptr<X11Connection> connection; // (closed before the server ends)

    explicit SaverServer(const QStringList& extraArguments = {}) : xvfb(extraArguments) {
        if (!xvfb.display().isEmpty())
            connection = X11Connection::open(xvfb.display());
    }

    xcb_screensaver_query_info_reply_t info() const {
        xcb_connection_t* conn = connection->xcb();
        auto* reply = xcb_screensaver_query_info_reply(conn, xcb_screensaver_query_info(conn, connection->root()), nullptr);
        xcb_screensaver_query_info_reply_t copy{};
        if (reply)
            copy = *reply;
        std::free(reply);
        return copy;
    }
    bool saverOn() const { return info().state == XCB_SCREENSAVER_STATE_ON; }

    // The screen saver starts after one second without input.
    void shortenTimeout() {
        xcb_set_screen_saver(connection->xcb(), 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
        connection->roundTrip();
    }
    // Waits until the server has been idle well past the timeout; true when it was, with the
    // screen saver still off (the saver's timer was not running).
    ::testing::AssertionResult heldOffWhileIdle() {
        if (!XtermHarness::waitUntil([&] { return info().ms_since_user_input >= 2500; }, 10000))
            return ::testing::AssertionFailure() << "the server never went idle";
        if (saverOn())
            return ::testing::AssertionFailure() << "the screen saver started";
        return ::testing::AssertionSuccess();
    }
    bool saverStartsSoon() {
        return XtermHarness::waitUntil([&] { return saverOn(); }, 5000);
    }
};

std::optional<PowerAssertions::AssertionID> create(PowerAssertions& power) {
    // The X backing answers without suspending, so the task has finished when it returns.
    std::optional<std::optional<PowerAssertions::AssertionID>> result;
    auto task = [](PowerAssertions& power, auto* out) -> QCoro::Task<> {
        out->emplace(co_await power.createAssertion(PowerAssertions::AssertionType::PreventUserIdleDisplaySleep,
                                                    QStringLiteral("Zenspan keeps the displays of the active workspace connected")));
    };
    task(power, &result);
    if (!result)
        throw std::runtime_error("createAssertion did not finish at once");
    return *result;
}

} // namespace

// Two assertions hold the screen saver off until both are released; releasing one twice, or an
// id never handed out, does not lift it early. Then the timer runs again and the saver starts.
TEST(X11ScreenSaverSuspend, HoldsTheSaverOffUntilTheLastAssertionIsReleased) {
    SaverServer server;
    if (!server.connection)
        GTEST_SKIP() << "could not start a private Xvfb";
    X11ScreenSaverSuspend power(server.connection.get());

    const auto first = create(power);
    const auto second = create(power);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, 0u);
    EXPECT_NE(*second, 0u);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(power.isSuspending());

    server.shortenTimeout();
    EXPECT_TRUE(server.heldOffWhileIdle());

    power.releaseAssertion(*first);
    power.releaseAssertion(*first);
    power.releaseAssertion(*second + 100);
    server.connection->roundTrip();
    EXPECT_TRUE(power.isSuspending());
    EXPECT_TRUE(server.heldOffWhileIdle());

    power.releaseAssertion(*second);
    EXPECT_FALSE(power.isSuspending());
    EXPECT_TRUE(server.saverStartsSoon()) << "the suspension was not lifted";

    // A new assertion after the last release suspends again.
    xcb_force_screen_saver(server.connection->xcb(), XCB_SCREEN_SAVER_RESET);
    server.connection->roundTrip();
    const auto third = create(power);
    ASSERT_TRUE(third);
    EXPECT_NE(*third, *first);
    EXPECT_NE(*third, *second);
    EXPECT_TRUE(server.heldOffWhileIdle());
    power.releaseAssertion(*third);
    EXPECT_TRUE(server.saverStartsSoon());
}

// The suspension ends with its holder: when the holder goes, and when its connection closes
// (as at the end of the process), after which the holder is still safe to use.
TEST(X11ScreenSaverSuspend, EndsWithTheHolderOrItsConnection) {
    SaverServer server;
    if (!server.connection)
        GTEST_SKIP() << "could not start a private Xvfb";
    server.shortenTimeout();
    {
        X11ScreenSaverSuspend power(server.connection.get());
        ASSERT_TRUE(create(power));
        EXPECT_TRUE(server.heldOffWhileIdle());
    }
    EXPECT_TRUE(server.saverStartsSoon()) << "destroying the holder kept the suspension";

    xcb_force_screen_saver(server.connection->xcb(), XCB_SCREEN_SAVER_RESET);
    std::unique_ptr<X11Connection> own = X11Connection::open(server.xvfb.display());
    ASSERT_TRUE(own);
    X11ScreenSaverSuspend power(own.get());
    const auto id = create(power);
    ASSERT_TRUE(id);
    EXPECT_TRUE(server.heldOffWhileIdle());
    own.reset();
    EXPECT_TRUE(server.saverStartsSoon()) << "the server kept the suspension of a closed connection";
    EXPECT_EQ(create(power), std::nullopt);
    power.releaseAssertion(*id);
    EXPECT_FALSE(power.isSuspending());
}

// Without a display, or on a server without the extension, assertions are refused and releases
// are harmless.
TEST(X11ScreenSaverSuspend, RefusesWithoutTheExtensionOrADisplay) {
    {
        X11ScreenSaverSuspend power(nullptr);
        EXPECT_EQ(create(power), std::nullopt);
        power.releaseAssertion(1);
        EXPECT_FALSE(power.isSuspending());
    }
    SaverServer server({"-extension", "MIT-SCREEN-SAVER"});
    if (!server.connection)
        GTEST_SKIP() << "could not start a private Xvfb";
    X11ScreenSaverSuspend power(server.connection.get());
    EXPECT_EQ(create(power), std::nullopt);
    EXPECT_EQ(create(power), std::nullopt);
    power.releaseAssertion(1);
    EXPECT_FALSE(power.isSuspending());
    EXPECT_TRUE(server.connection->roundTrip()) << "a request reached the server that it does not know";
}

// On the session's own server, through the shared connection, as the application uses it.
TEST(X11ScreenSaverSuspend, SuspendsOnTheSessionServer) {
    ZENSPAN_REQUIRE_X11();
    X11ScreenSaverSuspend power(X11Connection::shared());
    const auto id = create(power);
    ASSERT_TRUE(id);
    EXPECT_TRUE(power.isSuspending());
    power.releaseAssertion(*id);
    EXPECT_FALSE(power.isSuspending());
    EXPECT_TRUE(X11Connection::shared()->roundTrip());
}
