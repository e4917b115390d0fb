#pragma once

#include "model/WindowLayout.h"
#include "services/LiveWindow.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zenspan {

// Decides which open window stands for which saved window, application by application, in four
// passes: same document, same title, similar title, order of appearance. Pure: its answer
// depends on its arguments only, whoever calls it.
class WindowMatcher {
public:
    WindowMatcher() = delete;

    // A possible pairing found by title similarity.
    struct Candidate {
        int savedIndex = 0;   // position in the saved list given to the matcher
        int liveIndex = 0;    // position among that application's live windows
        double score = 0;     // Jaccard index of the two titles' tokens

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    struct Match {
        int savedIndex = 0;   // position in the saved list given to the matcher
        LiveWindow window;
        // Paired by order of appearance alone (the last pass), not by what the windows show.
        bool byOrder = false;

        friend bool operator==(const Match&, const Match&) = default;
    };

    struct Result {
        QList<Match> matches;   // by savedIndex ascending
        QList<int> unmatched;   // saved positions without a partner, ascending
    };

    // Each saved position and each live window is in at most one match, and a live window is
    // only paired with a saved window of the same bundle identifier. Live windows of
    // applications without saved windows are neither paired nor reported.
    static Result match(const QList<WindowLayout>& saved, const QList<LiveWindow>& live);

    // The four passes for one application: `savedPositions` are positions in `saved` (in list
    // order), `live` the application's live windows (in list order). Matches come in the order
    // the passes found them. Positions outside `saved` are ignored.
    static QList<Match> matchApp(const QList<int>& savedPositions, const QList<WindowLayout>& saved,
                                 const QList<LiveWindow>& live);

    // The lower-cased words of a title: pieces between characters that are not letters, marks
    // or numbers, without the pieces made only of numerals. "2024 - 07" has none.
    static QSet<QString> tokens(const QString& title);

    // `ids` without repetitions, each at the place of its first occurrence.
    static QStringList uniqueBundleIDs(const QStringList& ids);

    // Smallest similarity for a pairing by title.
    static constexpr double minimumScore = 0.5;
};

size_t qHash(const WindowMatcher::Match& m, size_t seed = 0) noexcept;

} // namespace zenspan
