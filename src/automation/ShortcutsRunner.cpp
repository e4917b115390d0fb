#include "automation/ShortcutsRunner.h"

#include "support/SwiftText.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace zenspan {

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
    // Output is read as it arrives, so no pipe can fill up and stall the program.
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, &output] { output += raw->readAllStandardOutput(); });
    process->start(QIODevice::ReadOnly);
    while (process->state() == QProcess::Starting)
        co_await qCoro(raw, &QProcess::stateChanged);
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart)
        co_return false;
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(raw, &QProcess::finished);
    output += process->readAllStandardOutput();
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(output);
    Q_UNUSED(decoded);
    co_return !decoder.hasError();
}

} // namespace zenspan
