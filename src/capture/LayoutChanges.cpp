/*
 * Compares two window lists and words the differences as localized lines. describe() drives the
 * work: it reports applications found on one side only, then passes the windows of shared ones to
 * appChanges(), which compares sets of tab URLs and document names before window counts.
 * framesChanged() runs on the full lists, and orderChanged() is consulted only when it finds
 * nothing. Tabs, documents, titles and display names are compared in the form text::canonical()
 * gives, bundle identifiers as they stand. Nothing is kept between calls.
 */
#include "capture/LayoutChanges.h"

#include "support/Localization.h"
#include "support/TextRules.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zenspan {

namespace {

// The file name of a URL text, percent escapes decoded after the split (so an escaped slash
// stays inside the name); none when the text does not read as a URL.
std::optional<QString> urlLastComponent(const QString& urlText) {
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString encoded = url.path(QUrl::FullyEncoded);
    return QUrl::fromPercentEncoding(text::lastPathComponent(encoded).toUtf8());
}

// Appending keeps each application's windows in list order. The hash has no dependable order of
// its own, so describe() iterates over the apps() lists and only looks windows up here.
QHash<QString, QList<WindowLayout>> byApp(const QList<WindowLayout>& list) {
    QHash<QString, QList<WindowLayout>> out;
    for (const WindowLayout& w : list)
        out[w.bundleID].append(w);
    return out;
}

// Merges the tabs of all given windows into one set, so a tab moved to another window of the
// application is no change and a URL open in two tabs counts once.
QSet<QString> tabSet(const QList<WindowLayout>& windows) {
    QSet<QString> urls;
    for (const WindowLayout& w : windows) {
        if (!w.state)
            continue;
        if (const BrowserWindowState* browser = w.state->browser()) {
            for (const QString& url : browser->urls)
                urls.insert(text::canonical(url));
        }
    }
    return urls;
}

QSet<QString> documentSet(const QList<WindowLayout>& windows) {
    QSet<QString> names;
    for (const WindowLayout& w : windows) {
        for (const QString& name : LayoutChanges::documentNames(w))
            names.insert(text::canonical(name));
    }
    return names;
}

// Names in a but not in b. The sort is needed because QSet iterates in no fixed order, which would
// let the same change yield its lines in varying order.
QStringList sortedDifference(const QSet<QString>& a, const QSet<QString>& b) {
    QStringList out;
    for (const QString& s : a) {
        if (!b.contains(s))
            out.append(s);
    }
    std::sort(out.begin(), out.end(), text::less);
    return out;
}

// Works one way, so the caller asks twice: with {x, y} before and {y, z} after, one tab counts as
// added and one as closed.
qsizetype differenceCount(const QSet<QString>& a, const QSet<QString>& b) {
    qsizetype n = 0;
    for (const QString& s : a)
        n += b.contains(s) ? 0 : 1;
    return n;
}

bool moved(double a, double b) { return std::abs(a - b) > LayoutChanges::frameTolerance; }

} // namespace

QString localizedInflected(const char* sourceText, qint64 count) {
    // The count is passed on as an int, so a larger one is capped instead of wrapping:
    // 3,000,000,000 becomes 2,147,483,647.
    const int n = int(std::clamp<qint64>(count, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
    return localized(sourceText, nullptr, n);
}

QList<LayoutChanges::App> LayoutChanges::apps(const QList<WindowLayout>& windows) {
    QList<App> out;
    QSet<QString> seen;
    for (const WindowLayout& w : windows) {
        if (seen.contains(w.bundleID))
            continue;
        seen.insert(w.bundleID);
        out.append(App{w.bundleID, w.appName});
    }
    return out;
}

QStringList LayoutChanges::documentNames(const WindowLayout& window) {
    QStringList names;
    if (window.document) {
        if (auto name = urlLastComponent(*window.document))
            names.append(*name);
    }
    if (window.state) {
        if (const ProjectWindowState* project = window.state->project())
            names.append(text::lastPathComponent(project->path));
        else if (const TerminalWindowState* terminal = window.state->terminal()) {
            for (const QString& directory : terminal->directories)
                names.append(text::lastPathComponent(directory));
        }
    }
    // An empty path has no name to show; a line like "Terminal:  opened" would say nothing.
    names.removeAll(QString());
    return names;
}

QStringList LayoutChanges::appChanges(const QString& name, const QList<WindowLayout>& before,
                                      const QList<WindowLayout>& after) {
    QStringList lines;

    const QSet<QString> tabsBefore = tabSet(before);
    const QSet<QString> tabsAfter = tabSet(after);
    // The count has already replaced %n when arg() inserts the name, so a name containing %n stays
    // intact. A count of zero adds no line.
    if (const qsizetype added = differenceCount(tabsAfter, tabsBefore))
        lines.append(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%1: %n tab(s) added"), added)
                         .arg(name));
    if (const qsizetype closed = differenceCount(tabsBefore, tabsAfter))
        lines.append(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%1: %n tab(s) closed"), closed)
                         .arg(name));

    const QSet<QString> documentsBefore = documentSet(before);
    const QSet<QString> documentsAfter = documentSet(after);
    // Multi-argument arg(): a name that itself contains "%2" is not substituted again.
    for (const QString& document : sortedDifference(documentsAfter, documentsBefore)) {
        //: Timeline: document/project opened
        lines.append(localized("%1: %2 opened").arg(name, document));
    }
    for (const QString& document : sortedDifference(documentsBefore, documentsAfter)) {
        //: Timeline: document/project closed
        lines.append(localized("%1: %2 closed").arg(name, document));
    }

    // The document lines already tell a change in documents; count windows only otherwise.
    if (before.size() != after.size() && documentsBefore == documentsAfter) {
        if (after.size() > before.size())
            lines.append(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%1: %n window(s) opened"),
                                            after.size() - before.size())
                             .arg(name));
        else
            lines.append(localizedInflected(QT_TRANSLATE_N_NOOP("Zenspan", "%1: %n window(s) closed"),
                                            before.size() - after.size())
                             .arg(name));
    }
    return lines;
}

// Pairs the k-th window of an application in before with its k-th in after. With three before and
// two after, the third has no partner and is ignored here.
bool LayoutChanges::framesChanged(const QList<WindowLayout>& before, const QList<WindowLayout>& after) {
    QHash<QString, QList<const WindowLayout*>> afterByApp;
    for (const WindowLayout& w : after)
        afterByApp[w.bundleID].append(&w);
    QHash<QString, qsizetype> paired;   // per application, how many before windows were paired
    for (const WindowLayout& b : before) {
        const auto it = afterByApp.constFind(b.bundleID);
        if (it == afterByApp.constEnd())
            continue;
        qsizetype& k = paired[b.bundleID];
        if (k >= it->size())
            continue;
        const WindowLayout& a = *it->at(k++);
        // Frames are fractions of their display, so they compare meaningfully only within one; a
        // change of display counts by itself.
        if (text::canonical(b.display.name) != text::canonical(a.display.name))
            return true;
        // With the 0.02 tolerance, x going from 0.10 to 0.11 is ignored, while 0.10 to 0.13
        // counts.
        if (moved(b.frame.x, a.frame.x) || moved(b.frame.y, a.frame.y)
            || moved(b.frame.width, a.frame.width) || moved(b.frame.height, a.frame.height))
            return true;
    }
    return false;
}

bool LayoutChanges::orderChanged(const QList<WindowLayout>& before, const QList<WindowLayout>& after) {
    auto key = [](const WindowLayout& w) { return w.bundleID + QLatin1Char('|') + text::canonical(w.title); };
    // Each key maps to the position of its first window.
    QHash<QString, qsizetype> beforePosition;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QString k = key(before[i]);
        // Without this check a later window with the same application and title would overwrite
        // the position of the first.
        if (!beforePosition.contains(k))
            beforePosition.insert(k, i);
    }

    struct Kept {
        const WindowLayout* window;
        QString display;
        qsizetype beforeAt;
    };
    // Windows of after that also occur in before, still in after's order. The entries point into
    // after, so that list must stay unchanged while they are used.
    QList<Kept> kept;
    for (const WindowLayout& w : after) {
        const auto it = beforePosition.constFind(key(w));
        if (it != beforePosition.constEnd())
            kept.append(Kept{&w, text::canonical(w.display.name), *it});
    }
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const UnitRect& p = kept[i].window->frame;
        for (qsizetype j = i + 1; j < kept.size(); ++j) {
            const UnitRect& q = kept[j].window->frame;
            // Window i is in front of j in after, so the pair swapped only if j had the smaller
            // position before. Before [A, B] and after [B, A] give positions 1 and 0, a swap.
            // Equal positions come from windows sharing a key and are skipped.
            if (kept[j].beforeAt >= kept[i].beforeAt || kept[i].display != kept[j].display)
                continue;
            // The length shared on each axis, negative when the windows are apart. Spans 0 to 0.5
            // and 0.49 to 1 share only 0.01, so near neighbours do not count as covering each
            // other.
            const double overlapX = std::min(p.x + p.width, q.x + q.width) - std::max(p.x, q.x);
            const double overlapY = std::min(p.y + p.height, q.y + q.height) - std::max(p.y, q.y);
            if (overlapX > frameTolerance && overlapY > frameTolerance)
                return true;
        }
    }
    return false;
}

QStringList LayoutChanges::describe(const QList<WindowLayout>& before, const QList<WindowLayout>& after) {
    const QList<App> appsBefore = apps(before);
    const QList<App> appsAfter = apps(after);
    QSet<QString> idsBefore;
    for (const App& a : appsBefore)
        idsBefore.insert(a.id);
    QSet<QString> idsAfter;
    for (const App& a : appsAfter)
        idsAfter.insert(a.id);

    QStringList lines;
    for (const App& app : appsAfter) {
        if (!idsBefore.contains(app.id)) {
            //: Timeline: app opened
            lines.append(localized("%1 opened").arg(app.name));
        }
    }
    for (const App& app : appsBefore) {
        if (!idsAfter.contains(app.id)) {
            //: Timeline: app closed
            lines.append(localized("%1 closed").arg(app.name));
        }
    }
    const auto windowsBefore = byApp(before);
    const auto windowsAfter = byApp(after);
    // Applications on one side only already have their line above, so just the shared ones are
    // compared in detail, under the name they carry in after.
    for (const App& app : appsAfter) {
        if (idsBefore.contains(app.id))
            lines += appChanges(app.name, windowsBefore.value(app.id), windowsAfter.value(app.id));
    }
    if (framesChanged(before, after)) {
        //: Timeline: frames changed
        lines.append(localized("Windows rearranged"));
    } else if (orderChanged(before, after)) {
        //: Timeline: another window is on top
        lines.append(localized("Window order changed"));
    }
    return lines;
}

QString LayoutChanges::summary(const QStringList& lines) {
    if (lines.isEmpty()) {
        //: Timeline
        return localized("No changes");
    }
    // Five lines a to e give "a, b +3"; a single line stands alone, since mid() stops at the end
    // of the list.
    QString text = lines.mid(0, 2).join(QStringLiteral(", "));
    if (lines.size() > 2)
        text += QStringLiteral(" +") + QString::number(lines.size() - 2);
    return text;
}

} // namespace zenspan
