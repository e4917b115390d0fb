/*
 * Runs scripts through real child processes and checks what the runner hands back: trimmed output,
 * a script error or a start error. The helper collect turns these three endings into one stored
 * value, so tests can compare them without catching exceptions. Time-outs are measured on a manual
 * clock, which runPastTimeOut moves once the child is ready, while runScript leaves it still. Most
 * tests use /bin/sh in place of the real tool, so the script is a shell command.
 */
#include "services/OSAScriptRunner.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <cerrno>
#include <functional>
#include <variant>

using namespace zenspan;
using namespace std::chrono_literals;

namespace {

using Outcome = std::variant<QString, ScriptError, ScriptToolStartError>;

// A QCoro task starts when it is called, so callers may drop the returned task and just watch out.
// The holder is shared because the coroutine may still write to it after a caller has given up
// waiting and thrown.
QCoro::Task<> collect(QCoro::Task<QString> task, std::shared_ptr<std::optional<Outcome>> out) {
    try {
        QString text = co_await task;
        out->emplace(std::move(text));
    } catch (const ScriptError& e) {
        out->emplace(e);
    } catch (const ScriptToolStartError& e) {
        out->emplace(e);
    }
}

// Runs one script with a real child process and waits, bounded, for the outcome. The manual
// clock does not move: a child that ends wakes the runner at once.
Outcome runScript(OSAScriptRunner& runner, const QString& script) {
    auto out = std::make_shared<std::optional<Outcome>>();
    collect(runner.run(script), out);
    // ASSERT macros need a void function, so this helper throws instead, and GoogleTest reports
    // the exception as a failure of the test.
    if (!QTest::qWaitFor([&] { return out->has_value(); }, 10000))
        throw std::runtime_error("script run did not finish");
    return **out;
}

// Runs a script whose child does not end by itself. Once `ready()` (the child is running its
// script), the manual clock moves `step` per pass, so a 20 s time-out passes in a few real
// milliseconds; from the time-out on, each pass first gives the child a few real milliseconds
// to react to what the runner sent it.
Outcome runPastTimeOut(OSAScriptRunner& runner, ManualClock& clock, const QString& script,
                       const std::function<bool()>& ready, Duration step = 50ms) {
    auto out = std::make_shared<std::optional<Outcome>>();
    const auto start = clock.monotonicNow();
    // The runner keeps its time-out as seconds in a double, while the clock counts in Duration, so
    // it is converted once for the comparison below.
    const Duration timeout = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(runner.timeout));
    collect(runner.run(script), out);
    QElapsedTimer real;
    real.start();
    // The ten seconds are real time and guard against a hang. The manual clock cannot do that, as
    // this loop is what moves it.
    while (!out->has_value() && real.elapsed() < 10000) {
        QCoreApplication::processEvents();
        if (out->has_value())
            break;
        // While the child is not ready, a pass waits 10 real milliseconds and leaves the clock
        // alone, so a slow start uses up none of the time-out. Between ready and the time-out the
        // clock moves without waiting: 20 s in steps of 50 ms are 400 passes. After that, a pass
        // waits first and then moves the clock, so that a grace period can also run out.
        if (!ready() || clock.monotonicNow() - start >= timeout) {
            QTest::qWait(10);
            if (out->has_value() || !ready())
                continue;
        }
        clock.advance(step);
    }
    if (!out->has_value())
        throw std::runtime_error("script run did not finish");
    return **out;
}

// The runner adds the script after "-c", so the shell executes it as a command line.
OSAScriptRunner shellRunner(ManualClock& clock, double timeout = 20) {
    return OSAScriptRunner(QStringLiteral("/bin/sh"), {QStringLiteral("-c")}, timeout, clock);
}

std::string describe(const Outcome& outcome) {
    if (auto* text = std::get_if<QString>(&outcome))
        return "output: " + text->toStdString();
    if (auto* error = std::get_if<ScriptError>(&outcome))
        return "script error " + std::to_string(int(error->kind())) + ": " + error->message().toStdString();
    const auto& start = std::get<ScriptToolStartError>(outcome);
    return "start error: " + start.systemMessage().toStdString();
}

// Signal 0 delivers nothing and just tests whether the process exists. A child that has ended but
// was not yet reaped still exists, so ESRCH proves both. The pid must be above 0, because 0 would
// address the test's own process group.
bool processIsGone(qint64 pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Returns 0 while the file is missing or still empty, which happens when the shell has created it
// but not yet written to it. A result above 0 thus means that the script is running.
qint64 readPid(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

} // namespace

TEST(OSAScriptRunner, ProductionToolAndArguments) {
    OSAScriptRunner runner;
    EXPECT_EQ(runner.program(), "/usr/bin/osascript");
    // "-e" comes last because the script text follows it as its value.
    EXPECT_EQ(runner.argumentsBeforeScript(), QStringList({"-l", "JavaScript", "-e"}));
    EXPECT_EQ(runner.timeout, 20);
}

TEST(OSAScriptRunner, ReturnsTrimmedOutput) {
    ManualClock clock;
    auto runner = shellRunner(clock);
    // Blank space goes at both ends but stays inside: " a\n\nb \n" becomes "a\n\nb". With exit
    // code 0, text on the error channel is ignored. The doubled backslashes reach printf as single
    // ones, and printf makes the real characters.
    const struct {
        const char* script;
        const char* output;
    } cases[] = {
        {"true", ""},
        {"printf '\\n\\n  [1,2]\\n\\t\\n'", "[1,2]"},
        {"printf ' a\\n\\nb \\n'", "a\n\nb"},
        {"printf 'ok'; echo 'warning' >&2", "ok"},
        {"printf '\\377\\376ok'", ""}, // not UTF-8: counts as empty
    };
    for (const auto& c : cases) {
        const Outcome outcome = runScript(runner, QString::fromUtf8(c.script));
        ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << c.script << " " << describe(outcome);
        EXPECT_EQ(std::get<QString>(outcome), QString::fromUtf8(c.output)) << c.script;
    }
}

TEST(OSAScriptRunner, ScriptTextIsOneArgumentNotShellInput) {
    ManualClock clock;
    // The text goes to the tool as one argument: here the tool is printf, which prints it back.
    OSAScriptRunner runner(QStringLiteral("/usr/bin/printf"), {QStringLiteral("%s")}, 20, clock);
    // Holds both kinds of quotes and both forms of command substitution. A shell that parsed it
    // would change the text, so getting it back unaltered shows that none did.
    const QString script = QStringLiteral("const a = \"$(touch /tmp/x)\"; `id` ; 'ok'");
    const Outcome outcome = runScript(runner, script);
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    EXPECT_EQ(std::get<QString>(outcome), script);
}

TEST(OSAScriptRunner, LargeOutputArrivesWhole) {
    ManualClock clock;
    auto runner = shellRunner(clock);
    // Far more than a pipe holds, on both channels at once.
    const QString script = QStringLiteral(
        "i=0; while [ $i -lt 12000 ]; do echo '{\"url\":\"https://example.com/a/b/c/d/e/f\"},'; "
        "echo 'noise on the error channel' >&2; i=$((i+1)); done; echo end");
    const Outcome outcome = runScript(runner, script);
    ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << describe(outcome);
    const QString text = std::get<QString>(outcome);
    // Each address line has 42 characters and a line break, so 12000 of them make 516000
    // characters. The break after "end" is trimmed, which leaves exactly 12000.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 12000);
    EXPECT_TRUE(text.endsWith(QLatin1String("},\nend")));
    EXPECT_GT(text.size(), 400000);
}

TEST(OSAScriptRunner, FailuresMapToScriptErrors) {
    ManualClock clock;
    auto runner = shellRunner(clock);
    // The first three rows differ in wording, letter case and exit code but mean the same refusal.
    // Other failures carry the trimmed error text, which may be empty, and drop what was printed
    // before, such as "partial". A child ended by a signal counts as failed too, not as a start
    // error.
    const struct {
        const char* script;
        ScriptError expected;
    } cases[] = {
        {"echo 'execution error: Error: Not allowed to send Apple events (-1743)' >&2; exit 1",
         ScriptError::notAuthorized()},
        {"echo 'NOT AUTHORIZED to send events' >&2; exit 1", ScriptError::notAuthorized()},
        {"echo 'the script is not authorised' >&2; exit 3", ScriptError::notAuthorized()},
        {"exit 1", ScriptError::failed(QString())},
        {"printf '\\n  Error: window not found  \\n\\n' >&2; echo partial; exit 2",
         ScriptError::failed(QStringLiteral("Error: window not found"))},
        {"kill -9 $$", ScriptError::failed(QString())},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runScript(runner, QString::fromUtf8(c.script));
        ASSERT_TRUE(std::holds_alternative<ScriptError>(outcome)) << c.script;
        EXPECT_EQ(std::get<ScriptError>(outcome), c.expected) << c.script;
    }
}

TEST(OSAScriptRunner, MissingToolIsAStartError) {
    ManualClock clock;
    // The program does not exist, so no script ever runs. That must arrive as ScriptToolStartError
    // with the path and the system's message, distinct from a script that ran and failed.
    OSAScriptRunner runner(QStringLiteral("/nonexistent/osascript"), {QStringLiteral("-e")}, 20, clock);
    const Outcome outcome = runScript(runner, QStringLiteral("'ok'"));
    ASSERT_TRUE(std::holds_alternative<ScriptToolStartError>(outcome));
    EXPECT_EQ(std::get<ScriptToolStartError>(outcome).program(), "/nonexistent/osascript");
    EXPECT_FALSE(std::get<ScriptToolStartError>(outcome).systemMessage().isEmpty());
}

// The deadline is measured on the injected clock: 20 s of clock time pass in a few real
// milliseconds, the child is terminated and reaped before the error arrives.
TEST(OSAScriptRunner, TimeOutTerminatesAndReapsTheChild) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    ManualClock clock;
    auto runner = shellRunner(clock, 20);
    const auto start = clock.monotonicNow();
    QElapsedTimer real;
    real.start();
    // The exec makes sleep take over the shell's process, so the pid written to the file is that
    // of the process to be ended, and no separate sleep is left behind.
    const Outcome outcome = runPastTimeOut(runner, clock, QStringLiteral("echo $$ > '%1'; exec sleep 60").arg(pidFile),
                                           [&] { return readPid(pidFile) > 0; });
    ASSERT_TRUE(std::holds_alternative<ScriptError>(outcome));
    EXPECT_EQ(std::get<ScriptError>(outcome), ScriptError::timedOut());
    const auto elapsed = clock.monotonicNow() - start;
    EXPECT_GE(elapsed, Duration(20s));
    // One polling step past the deadline, and the step in which the child's exit arrived.
    EXPECT_LE(elapsed, Duration(20s + 100ms));
    // Far less than the 60 s the child would sleep, so it was ended and did not finish by itself.
    EXPECT_LT(real.elapsed(), 8000);
    const qint64 pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processIsGone(pid)) << "the timed-out child must be reaped";
}

TEST(OSAScriptRunner, ChildIgnoringTerminateIsKilledAfterTheGrace) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    ManualClock clock;
    auto runner = shellRunner(clock, 1);
    // Set before the run starts: the child has this long after the first, polite signal before it
    // is killed.
    runner.terminationGrace = 500ms;
    const auto start = clock.monotonicNow();
    // The empty trap makes the shell ignore SIGTERM, so the kill alone can end it. Its sleeps last
    // 0.02 s, so one that outlives the shell ends by itself almost at once.
    const Outcome outcome = runPastTimeOut(
        runner, clock, QStringLiteral("trap '' TERM; echo $$ > '%1'; while :; do sleep 0.02; done").arg(pidFile),
        [&] { return readPid(pidFile) > 0; });
    ASSERT_TRUE(std::holds_alternative<ScriptError>(outcome));
    EXPECT_EQ(std::get<ScriptError>(outcome), ScriptError::timedOut());
    // One second of time-out plus 500 ms of grace. An error that arrived earlier would mean that
    // the grace was cut short.
    EXPECT_GE(clock.monotonicNow() - start, Duration(1500ms));
    const qint64 pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processIsGone(pid));
}

TEST(OSAScriptRunner, RunsInParallelIndependently) {
    ManualClock clock;
    auto runner = shellRunner(clock);
    auto a = std::make_shared<std::optional<Outcome>>();
    auto b = std::make_shared<std::optional<Outcome>>();
    // Both runs share one runner and overlap, since the first child sleeps 0.2 s while the second
    // starts. Each result must land in its own holder, with no output mixed in from the other.
    collect(runner.run(QStringLiteral("sleep 0.2; echo first")), a);
    collect(runner.run(QStringLiteral("echo second")), b);
    QElapsedTimer real;
    real.start();
    // The manual clock stands still here, so neither run can time out, and the bound is 5 s of
    // real time.
    while ((!a->has_value() || !b->has_value()) && real.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(a->has_value() && b->has_value());
    EXPECT_EQ(std::get<QString>(**a), "first");
    EXPECT_EQ(std::get<QString>(**b), "second");
}
