// The update wrapper: inert without a controller (a Linux build is updated by its package
// manager); with one, its flag arrives on the GUI thread and only changes notify.

#include "services/Updater.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// Its fields set the answers and record the calls, and changed holds the observer so that a test
// can report a change itself.
struct FakeController final : UpdateController {
    bool canCheck = true;
    bool automatic = false;
    int checks = 0;
    std::function<void()> changed;
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    void checkForUpdates() override { ++checks; }
    void observeCanCheckForUpdates(std::function<void()> c) override {
        changed = std::move(c);
        // The observer is called at once on registration, which is how the wrapper gets its first
        // value.
        changed();
    }
};

} // namespace

TEST(Updater, WithoutAControllerNothingCanBeCheckedOrSet) {
    Updater updater;
    EXPECT_FALSE(updater.hasController());
    EXPECT_FALSE(updater.canCheckForUpdates());
    // The setting has nowhere to go without a controller, so it is dropped and still reads as
    // false.
    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    updater.checkForUpdates();
}

TEST(Updater, TheFlagArrivesOnTheGuiThreadAndOnlyChangesNotify) {
    auto owned = std::make_unique<FakeController>();
    // Ownership moves into the updater; this pointer stays valid as long as the updater lives.
    FakeController* controller = owned.get();
    auto updater = std::make_unique<Updater>(std::move(owned));
    QSignalSpy spy(updater.get(), &Updater::canCheckForUpdatesChanged);
    EXPECT_FALSE(updater->canCheckForUpdates()); // the initial value comes asynchronously
    // The report waits in the event loop and takes effect here, not inside changed(); the flag is
    // false until then.
    QCoreApplication::processEvents();
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(spy.count(), 1);
    controller->changed(); // unchanged value
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    controller->canCheck = false;
    controller->changed();
    QCoreApplication::processEvents();
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(spy.count(), 2);
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(controller->automatic);
    updater->checkForUpdates();
    EXPECT_EQ(controller->checks, 1);
}
