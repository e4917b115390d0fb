/*
 * Selects logged calls by prefix, keeping their order, with or without emptying the log.
 */
#include "fakes/FakeCallLog.h"

namespace zenspan {

QStringList FakeCallLog::filtered(const QStringList& prefixes) const {
    if (prefixes.isEmpty())
        return m_lines;
    QStringList out;
    for (const QString& line : m_lines) {
        for (const QString& p : prefixes) {
            if (line.startsWith(p)) {
                out.append(line);
                // A line matching both "set " and "set w1" is still returned once.
                break;
            }
        }
    }
    return out;
}

QStringList FakeCallLog::take(const QStringList& prefixes) {
    QStringList out = filtered(prefixes);
    // Lines that matched no prefix are discarded too.
    m_lines.clear();
    return out;
}

} // namespace zenspan
