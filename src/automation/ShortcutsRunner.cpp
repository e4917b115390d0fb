#include "automation/ShortcutsRunner.h"

#include "support/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <qcoro/qcorosignal.h>

#include <csignal>
#include <unistd.h>

namespace zenspan {

namespace {

// The process groups of the shortcuts running now (each one leads its own).
QSet<qint64>& runningGroups() {
    static QSet<qint64> groups;
    return groups;
}

void endGroup(qint64 group) {
    if (group > 0)
        ::kill(-pid_t(group), SIGTERM);
}

} // namespace

void ShortcutsRunner::endRunning() {
    for (qint64 group : std::as_const(runningGroups()))
        endGroup(group);
}

QString ShortcutsRunner::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Zenspan/Shortcuts");
}

QStringList ShortcutsRunner::list(const QString& directory) {
    QStringList names;
    if (directory.isEmpty())
        return names;
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().isEmpty())
            names.append(entry.fileName());
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return text::less(a, b); });
    return names;
}

QCoro::Task<bool> ShortcutsRunner::run(QString name, QString directory) {
    // Only a name the folder lists runs, as a file of that folder.
    const QStringList names = list(directory);
    if (name.isEmpty() || !names.contains(name))
        co_return false;
    QByteArray output;   // declared first: it outlives the process that writes into it
    auto process = std::make_unique<QProcess>();
    process->setProgram(QDir(directory).filePath(name));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that it ends with whatever it started when Zenspan quits.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    static const bool endsOnQuit = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &ShortcutsRunner::endRunning);
        return true;
    }();
    Q_UNUSED(endsOnQuit);
    // Output is read as it arrives, so no pipe can fill up and stall the program; past the
    // limit it is no longer read and the shortcut is ended.
    QProcess* raw = process.get();
    bool overflowed = false;
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, &output, &overflowed] {
        if (overflowed) {
            raw->readAllStandardOutput();
            return;
        }
        output += raw->read(outputLimit - output.size());
        if (output.size() >= outputLimit && raw->bytesAvailable() > 0) {
            overflowed = true;
            raw->readAllStandardOutput();
            endGroup(raw->processId());
        }
    });
    process->start(QIODevice::ReadOnly);
    while (process->state() == QProcess::Starting)
        co_await qCoro(raw, &QProcess::stateChanged);
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart)
        co_return false;
    const qint64 group = process->processId();
    runningGroups().insert(group);
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(raw, &QProcess::finished);
    runningGroups().remove(group);
    if (!overflowed)
        output += process->read(outputLimit - output.size());
    if (overflowed || process->bytesAvailable() > 0)
        co_return false;
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(output);
    Q_UNUSED(decoded);
    co_return !decoder.hasError();
}

} // namespace zenspan
