#include "services/OSAScriptRunner.h"

#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace zenspan {

namespace {

// Decodes `bytes` as UTF-8; text that is not valid UTF-8 counts as empty.
QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

bool saysNotAuthorized(const QString& errorText) {
    return errorText.contains(QLatin1String("-1743"))
        || errorText.contains(QLatin1String("not authori"), Qt::CaseInsensitive);
}

// Owns the child for the whole run. If the run is abandoned with the child still there (the
// coroutine frame destroyed), the child is killed and left to QProcess's own reaping without
// blocking the event loop on it.
struct ProcessDeleter {
    void operator()(QProcess* process) const {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            return;
        }
        delete process;
    }
};

// Waits on `clock` until `process` has exited or `limit` has passed; true when it exited. The
// wait polls every `step` and wakes as soon as the process finishes.
QCoro::Task<bool> waitForExit(QProcess* process, Clock& clock, Clock::Instant limit,
                              std::chrono::milliseconds step, CancelToken exited) {
    while (process->state() != QProcess::NotRunning) {
        if (clock.monotonicNow() > limit)
            co_return false;
        co_await clock.sleep(step, exited);
    }
    co_return true;
}

} // namespace

OSAScriptRunner::OSAScriptRunner(double timeoutSeconds, Clock& clock)
    : OSAScriptRunner(QStringLiteral("/usr/bin/osascript"),
                      {QStringLiteral("-l"), QStringLiteral("JavaScript"), QStringLiteral("-e")},
                      timeoutSeconds, clock) {}

OSAScriptRunner::OSAScriptRunner(QString program, QStringList argumentsBeforeScript,
                                 double timeoutSeconds, Clock& clock)
    : timeout(timeoutSeconds)
    , m_program(std::move(program))
    , m_arguments(std::move(argumentsBeforeScript))
    , m_clock(&clock) {}

QCoro::Task<QString> OSAScriptRunner::run(QString script) {
    // Everything the run needs is copied first: the runner may be gone before the child exits.
    Clock& clock = *m_clock;
    const QString program = m_program;
    QStringList arguments = m_arguments;
    arguments.append(script);
    const auto timeoutDuration = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(std::max(0.0, timeout)));
    const auto grace = terminationGrace;

    std::unique_ptr<QProcess, ProcessDeleter> process(new QProcess);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    // A finished child wakes the polling sleep at once instead of at the next step.
    CancelToken exited;
    QObject::connect(process.get(), &QProcess::finished, process.get(), [exited] { exited.cancel(); });

    process->start(QIODevice::ReadOnly);
    // Starting ends in Running, or in NotRunning with FailedToStart (possibly already inside
    // start()). A child that starts and exits at once also passes through Running.
    while (process->state() == QProcess::Starting)
        co_await qCoro(process.get(), &QProcess::stateChanged);
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart)
        throw ScriptToolStartError(program, process->errorString());

    const Clock::Instant deadline = clock.monotonicNow() + timeoutDuration;
    const bool finished = co_await waitForExit(process.get(), clock, deadline, pollInterval, exited);
    if (!finished) {
        process->terminate();
        const bool ended = co_await waitForExit(process.get(), clock, clock.monotonicNow() + grace,
                                                pollInterval, exited);
        if (!ended) {
            process->kill();
            // SIGKILL cannot be ignored; wait for the exit so the child is reaped here.
            if (process->state() != QProcess::NotRunning)
                co_await qCoro(process.get(), &QProcess::finished);
        }
        throw ScriptError::timedOut();
    }

    // Whatever is still in the pipes arrived with the exit; QProcess has read it all.
    const QByteArray out = process->readAllStandardOutput();
    const QByteArray err = process->readAllStandardError();
    const bool succeeded = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (succeeded)
        co_return decodeUtf8(out).trimmed();

    const QString errorText = decodeUtf8(err);
    if (saysNotAuthorized(errorText))
        throw ScriptError::notAuthorized();
    throw ScriptError::failed(errorText.trimmed());
}

} // namespace zenspan
