#pragma once

#include <QString>
#include <QStringList>

namespace zenspan {

// The calls made on the in-memory platform, in order, as short lines ("get w1 AXTitle",
// "set w1 AXSize 800x600", "do b2 AXPress", "block 60ms" ...). Several fakes can share one log
// so that a test sees how their calls interleave.
class FakeCallLog {
public:
    void add(const QString& line) { m_lines.append(line); }
    void clear() { m_lines.clear(); }
    const QStringList& lines() const { return m_lines; }
    // The lines that start with one of `prefixes`, in order (for example {"set ", "do "} for the
    // writes and actions alone).
    QStringList filtered(const QStringList& prefixes) const;
    // filtered(), then clear().
    QStringList take(const QStringList& prefixes = {});

private:
    QStringList m_lines;
};

} // namespace zenspan
