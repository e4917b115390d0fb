#pragma once

#include <QRect>

#include <QString>
#include <QStringList>

namespace zenspan::testkit {

// Runs a command-line tool to its end (bounded); its standard output, empty when it did not end
// in time.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

// Where xdotool says the X window `window` is (its --shell geometry); -1 fields when it
// cannot tell.
QRect xdotoolGeometry(quint64 window);

// The process has ended: it is gone, or only a zombie is left of it.
bool processGone(qint32 pid);

// Asks the process to end (SIGTERM) and waits, serving events, up to `timeoutMs` for it to go.
void endProcess(qint32 pid, int timeoutMs = 3000);

} // namespace zenspan::testkit
