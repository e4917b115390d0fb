#include "support/OffThread.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// Works for `ms` milliseconds on this thread without letting anything else run.
void busyFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
    }
}

} // namespace

// Long work cut into slices holds a due timer back for one slice at most: each slice outlasts
// the timer's interval, so the timer has a tick waiting at every turn of the event loop.
TEST(NextTurn, ATimerThatIsDueTicksBetweenEveryTwoSlices) {
    QString seen;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { seen += 'T'; });
    ticker.start(1);
    auto slices = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 12; ++i) {
            busyFor(3);
            seen += 'S';
            co_await NextTurn{};
        }
    };
    QCoro::waitFor(slices());
    ticker.stop();
    EXPECT_EQ(seen.count('S'), 12);
    EXPECT_FALSE(seen.contains("SS")) << seen.toStdString();
}
