/*
 * Keeps a most-recently-used list of display sets and copies from it, into each connected display,
 * the other displays it has shared a set with. A call to note() loads the stored list once, moves
 * the current set to the front, saves if the order changed, then fills seenWith from all the sets.
 * Identity is decided by isSameDisplay throughout, so the order of displays within a set does not
 * matter.
 */
#include "services/DisplaysSeenTogether.h"

#include "model/DisplayResolution.h"
#include "model/ModelContainer.h"
#include "support/AtomicFile.h"
#include "support/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace zenspan {

namespace {

bool holds(const QList<DisplayRef>& set, const DisplayRef& ref) {
    return std::any_of(set.begin(), set.end(), [&](const DisplayRef& r) { return isSameDisplay(r, ref); });
}

bool sameSet(const QList<DisplayRef>& a, const QList<DisplayRef>& b) {
    return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&](const DisplayRef& r) { return holds(b, r); });
}

} // namespace

DisplaysSeenTogether::DisplaysSeenTogether(QString path) : m_path(std::move(path)) {}

QString DisplaysSeenTogether::standardPath() {
    return QFileInfo(ModelContainer::defaultStorePath()).absolutePath() + QStringLiteral("/displays-seen.json");
}

void DisplaysSeenTogether::note(QList<DisplayInfo>& displays) {
    load();
    if (displays.size() >= 2) {
        QList<DisplayRef> now;
        for (const DisplayInfo& d : displays) {
            if (now.size() < maxDisplaysPerSet && !holds(now, d.ref))
                now.append(d.ref);
        }
        // With sets [{A,B}, {A,C}] and A and C connected, the second entry is erased and put back
        // in front, giving [{A,C}, {A,B}]. If the set is already first, nothing changes and no
        // file is written.
        const auto known = std::find_if(m_sets.begin(), m_sets.end(), [&](const auto& set) { return sameSet(set, now); });
        const bool newest = known != m_sets.end() && known == m_sets.begin();
        if (!newest) {
            if (known != m_sets.end())
                m_sets.erase(known);
            m_sets.prepend(now);
            while (m_sets.size() > maxSets)
                m_sets.removeLast();
            save();
        }
    }
    // Runs for a single display too: with A alone and sets {A,B} and {A,C}, A still gets B and C.
    for (DisplayInfo& d : displays) {
        d.seenWith.clear();
        for (const QList<DisplayRef>& set : m_sets) {
            if (!holds(set, d.ref))
                continue;
            for (const DisplayRef& other : set) {
                if (!isSameDisplay(other, d.ref) && !holds(d.seenWith, other))
                    d.seenWith.append(other);
            }
        }
    }
}

QByteArray DisplaysSeenTogether::encode(const QList<QList<DisplayRef>>& sets) {
    QJsonArray all;
    for (const QList<DisplayRef>& set : sets) {
        QJsonArray one;
        for (const DisplayRef& ref : set)
            one.append(ref.toJson());
        all.append(one);
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

QList<QList<DisplayRef>> DisplaysSeenTogether::decode(const QByteArray& bytes) {
    QList<QList<DisplayRef>> sets;
    // Bytes that do not parse give a null document, whose array is empty, so the result is an
    // empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    for (const QJsonValue& value : doc.array()) {
        QList<DisplayRef> set;
        for (const QJsonValue& item : value.toArray()) {
            if (set.size() >= maxDisplaysPerSet)
                break;
            if (const auto ref = DisplayRef::fromJson(item))
                set.append(*ref);
        }
        // A set left with fewer than two readable displays pairs nothing, so it is dropped.
        if (set.size() >= 2)
            sets.append(set);
        if (sets.size() >= maxSets)
            break;
    }
    return sets;
}

void DisplaysSeenTogether::load() {
    if (m_loaded)
        return;
    // Set before the early returns, so a missing or unreadable file is not tried again and a later
    // call cannot overwrite the sets in memory.
    m_loaded = true;
    if (m_path.isEmpty())
        return;
    const QFileInfo info(m_path);
    // Only a plain file of ours, never through a link.
    if (!info.exists() || info.isSymLink() || !info.isFile() || info.size() > maxFileSize)
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_sets = decode(file.read(maxFileSize));
}

void DisplaysSeenTogether::save() const {
    if (m_path.isEmpty())
        return;
    // A failed write is only logged; the sets stay in memory, and the next save writes the whole
    // list again.
    if (const AtomicFile::Result written = AtomicFile::write(m_path, encode(m_sets)); !written)
        qCWarning(lcServices) << "Could not record the displays seen together:" << written.error;
}

} // namespace zenspan
