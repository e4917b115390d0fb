#pragma once

#include <QDateTime>
#include <QString>

namespace zenspan {

// A date told relative to now in named, wide units, as a person says it: "now", "5 minutes
// ago", "yesterday", "last week", "3 months ago", "in 2 hours", "tomorrow". Each unit counts
// whole units (rounded down), the largest unit that is at least 1 wins.
class RelativeDateText {
public:
    RelativeDateText() = delete;
    static QString named(const QDateTime& date, const QDateTime& now);
};

} // namespace zenspan
