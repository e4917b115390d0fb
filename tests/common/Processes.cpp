/*
 * Runs and ends outside processes for tests, with a time limit on each wait. The geometry query is
 * a tool run whose text is parsed, and ending a process polls /proc until its entry is gone or a
 * zombie.
 */
#include "Processes.h"

#include "WaitUntil.h"

#include <QFile>
#include <QRegularExpression>
#include <QProcess>

#include <csignal>

namespace zenspan::testkit {

QString runTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.start(program, arguments);
    // This also fails when the program cannot start; the exit code is not looked at, so a failing
    // tool's output is still returned.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool processGone(qint32 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // A zombie has ended too.
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold one: in "12 (a) b) Z 1" only the last marks the
    // state, two characters on.
    const int close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

void endProcess(qint32 pid, int timeoutMs) {
    // To kill(), 0 or a negative number means a group of processes, not one.
    if (pid <= 0 || processGone(pid))
        return;
    ::kill(pid, SIGTERM);
    waitUntil([&] { return processGone(pid); }, timeoutMs);
}

QRect xdotoolGeometry(quint64 window) {
    const QString out = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    auto value = [&](const char* key) {
        const auto match = QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(key))).match(out);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

} // namespace zenspan::testkit
