#pragma once

#include "services/ScriptRunner.h"
#include "support/Clock.h"

#include <QStringList>
#include <chrono>

namespace zenspan {

// Runs scripts as a child process of a scripting tool: the program with `argumentsBeforeScript`
// followed by the script text as one last argument (never through a shell). By default the tool
// is the JavaScript-for-Automation tool "/usr/bin/osascript" ("-l", "JavaScript", "-e"); where it
// is not installed every run fails with ScriptToolStartError, which the content providers treat
// like any other failure.
//
// The child is polled every 0.05 s on the injected clock until it exits (a finished child wakes
// the poll at once); its output is collected in full while it runs. When `timeout` has passed
// on the clock's continuous time, the child is asked to terminate, killed if it is still there
// after `terminationGrace`, and always reaped before `timedOut` is thrown.
class OSAScriptRunner final : public ScriptRunner {
public:
    static constexpr std::chrono::milliseconds pollInterval{50};
    static constexpr std::chrono::milliseconds defaultTerminationGrace{1000};

    explicit OSAScriptRunner(double timeoutSeconds = 20, Clock& clock = SystemClock::shared());
    // A runner for another tool (tests use "/bin/sh" with {"-c"}).
    OSAScriptRunner(QString program, QStringList argumentsBeforeScript, double timeoutSeconds,
                    Clock& clock = SystemClock::shared());

    QCoro::Task<QString> run(QString script) override;

    // How long a script may run, in seconds; 20 in production.
    double timeout = 20;
    // How long a terminated child may take to exit before it is killed.
    std::chrono::milliseconds terminationGrace = defaultTerminationGrace;

    const QString& program() const { return m_program; }
    const QStringList& argumentsBeforeScript() const { return m_arguments; }

private:
    QString m_program;
    QStringList m_arguments;
    Clock* m_clock;
};

} // namespace zenspan
