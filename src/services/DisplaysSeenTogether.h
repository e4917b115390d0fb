#pragma once

#include "model/DisplayInfo.h"
#include "model/DisplayRef.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zenspan {

// Which displays this computer has had connected at the same time. Two displays seen together
// are two displays: one never stands in for the other when the other is unplugged, so a window
// saved on the unplugged one is never recorded as lying on the one that stayed. Kept in a small
// file (when given a path) so that it holds across restarts. GUI thread only.
class DisplaysSeenTogether {
public:
    // The sets kept, newest first; an older set beyond this is forgotten.
    static constexpr qsizetype maxSets = 16;
    // Displays kept per set; a larger set is cut.
    static constexpr qsizetype maxDisplaysPerSet = 16;
    // A record file larger than this is not read.
    static constexpr qint64 maxFileSize = 256 * 1024;

    // No path: the record lives in memory only.
    explicit DisplaysSeenTogether(QString path = {});

    // Notes the displays connected now (two or more make a set) and gives each display the
    // displays it was seen with, this time or before (DisplayInfo::seenWith).
    void note(QList<DisplayInfo>& displays);

    const QList<QList<DisplayRef>>& sets() const { return m_sets; }

    static QByteArray encode(const QList<QList<DisplayRef>>& sets);
    // Damaged or foreign content gives what could be read of it (possibly nothing).
    static QList<QList<DisplayRef>> decode(const QByteArray& bytes);

    // The standard record beside the store.
    static QString standardPath();

private:
    void load();
    void save() const;

    QString m_path;
    bool m_loaded = false;
    QList<QList<DisplayRef>> m_sets;
};

} // namespace zenspan
