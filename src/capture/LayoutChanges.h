#pragma once

#include "model/WindowLayout.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zenspan {

// What changed between two lists of saved windows ("before" and "after", front windows
// first), as short localized lines in a fixed order. The lines title the snapshots a capture
// records, and Auto Save counts a capture as changed exactly when there is at least one.
class LayoutChanges {
public:
    LayoutChanges() = delete;

    // One application of a window list: its bundle identifier and the name its first window
    // carries.
    struct App {
        QString id;
        QString name;

        friend bool operator==(const App&, const App&) = default;
    };

    // A frame edge or size must move by more than this fraction of the display (strictly) to
    // count; two windows must overlap by more than this on both axes to count as covering each
    // other.
    static constexpr double frameTolerance = 0.02;

    // The change lines: applications opened, applications closed, each common application's
    // tab, document and window-count lines, then at most one line for the whole layout
    // (rearranged, else order changed). Empty when nothing changed.
    static QStringList describe(const QList<WindowLayout>& before, const QList<WindowLayout>& after);

    // One line for a title: "No changes" (localized) for none, the first two lines joined with
    // ", ", and " +N" for the N lines beyond two.
    static QString summary(const QStringList& lines);

    // Each application once, in the order of its first window, named after that window.
    static QList<App> apps(const QList<WindowLayout>& windows);

    // The tab, document and window-count lines of one application present in both lists;
    // `before` and `after` are its windows in list order.
    static QStringList appChanges(const QString& name, const QList<WindowLayout>& before,
                                  const QList<WindowLayout>& after);

    // A window of an application in both lists moved to another display, or an edge or size of
    // it changed by more than the tolerance (windows paired per application in list order).
    static bool framesChanged(const QList<WindowLayout>& before, const QList<WindowLayout>& after);

    // Two windows that cover each other on one display swapped their front-to-back order.
    static bool orderChanged(const QList<WindowLayout>& before, const QList<WindowLayout>& after);

    // The names that stand for what a window shows: its document's file name, a project's
    // folder or file name, a terminal's tab folder names. Browser content gives none.
    static QStringList documentNames(const WindowLayout& window);
};

// A localized text whose noun agrees with `count` ("%n tab(s)": "1 tab", "2 tabs"); the count
// replaces %n and the plural form comes from the translation of `sourceText` in the "Zenspan"
// context. Other placeholders (%1, ...) are left for the caller's arg().
QString localizedInflected(const char* sourceText, qint64 count);

} // namespace zenspan
