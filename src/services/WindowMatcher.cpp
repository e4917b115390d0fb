/*
 * Groups saved and live windows by bundle identifier, runs matchApp() for each group and lists the
 * saved positions left without a partner. Within a group the passes go from the strongest evidence
 * to the weakest and share one set of free and taken flags, so each works only on what the earlier
 * ones left. Saved indexes refer to the full list given to match(), live indexes to one
 * application's list.
 */
#include "services/WindowMatcher.h"

#include "support/TextRules.h"

#include <QHash>
#include <QHashFunctions>
#include <algorithm>

namespace zenspan {

namespace {

// Marks count as word characters so that a letter followed by a combining accent is not cut in
// two.
bool isWordCategory(QChar::Category c) {
    switch (c) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isNumberCategory(QChar::Category c) {
    return c == QChar::Number_DecimalDigit || c == QChar::Number_Letter || c == QChar::Number_Other;
}

// Shared tokens divided by distinct tokens of both sets. {"notes", "draft"} against {"notes"}
// gives 1 / (2 + 1 - 1) = 0.5, just enough for minimumScore. Two empty sets give 0 instead of a
// division by zero.
double jaccard(const QSet<QString>& a, const QSet<QString>& b) {
    const QSet<QString>& small = a.size() <= b.size() ? a : b;
    const QSet<QString>& large = a.size() <= b.size() ? b : a;
    qsizetype common = 0;
    for (const QString& t : small)
        common += large.contains(t) ? 1 : 0;
    const qsizetype all = a.size() + b.size() - common;
    return all == 0 ? 0.0 : double(common) / double(all);
}

} // namespace

QSet<QString> WindowMatcher::tokens(const QString& title) {
    const QString lowered = text::canonical(title.toLower());
    QSet<QString> result;
    qsizetype start = 0;
    bool allNumbers = true;
    auto finish = [&](qsizetype end) {
        // Neighbouring separators make an empty piece, which is skipped here. For "Report 2024 -
        // v2" the result is "report" and "v2": "2024" is dropped, while the letter in "v2" keeps
        // that piece.
        if (end > start && !allNumbers)
            result.insert(lowered.mid(start, end - start));
        allNumbers = true;
    };
    // Walk code points, not UTF-16 units, so letters beyond the basic plane stay whole.
    const qsizetype n = lowered.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = lowered.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < n && lowered.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(lowered.at(i), lowered.at(i + 1));
            width = 2;
        }
        const QChar::Category category = QChar::category(cp);
        if (!isWordCategory(category)) {
            finish(i);
            // The next piece begins after the whole separator, which may be two units wide.
            start = i + width;
        } else if (!isNumberCategory(category)) {
            allNumbers = false;
        }
        i += width;
    }
    // The last piece has no separator after it, so it is closed here.
    finish(n);
    return result;
}

QStringList WindowMatcher::uniqueBundleIDs(const QStringList& ids) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            result.append(id);
        }
    }
    return result;
}

QList<WindowMatcher::Match> WindowMatcher::matchApp(const QList<int>& savedPositions,
                                                    const QList<WindowLayout>& saved,
                                                    const QList<LiveWindow>& live) {
    QList<Match> result;

    // The application's saved positions in order, each once, with a flag per position of
    // `saved` telling whether it is still free; a flag per live position likewise.
    QList<bool> savedFree(saved.size(), false);
    QList<int> order;
    for (int p : savedPositions) {
        // The free flag doubles as the check for repeats: a position already marked is not added
        // to the order again.
        if (p >= 0 && p < saved.size() && !savedFree[p]) {
            savedFree[p] = true;
            order.append(p);
        }
    }
    const int liveCount = int(live.size());
    QList<bool> liveTaken(liveCount, false);

    // Texts of the live windows in canonical form, computed once.
    QList<std::optional<QString>> liveDocuments;
    QStringList liveTitles;
    liveDocuments.reserve(liveCount);
    liveTitles.reserve(liveCount);
    for (const LiveWindow& w : live) {
        liveDocuments.append(w.document ? std::optional<QString>(text::canonical(*w.document)) : std::nullopt);
        liveTitles.append(text::canonical(w.title));
    }

    // Every pass pairs through here. Setting both flags together with the append is what keeps a
    // saved or live window from being matched twice.
    auto pair = [&](int savedPosition, int liveIndex, bool byOrder = false) {
        savedFree[savedPosition] = false;
        liveTaken[liveIndex] = true;
        result.append(Match{savedPosition, live[liveIndex], byOrder});
    };

    // 1. Same document.
    for (int p : order) {
        const auto& document = saved[p].document;
        if (!document)
            continue;
        const QString wanted = text::canonical(*document);
        for (int l = 0; l < liveCount; ++l) {
            // When several live windows show the same document, the first free one in list order
            // is taken, and the next saved window with that document gets the next.
            if (!liveTaken[l] && liveDocuments[l] && *liveDocuments[l] == wanted) {
                pair(p, l);
                break;
            }
        }
    }

    // 2. Same title.
    for (int p : order) {
        // An empty title says nothing about a window, so two untitled windows must not count as
        // equal here.
        if (!savedFree[p] || saved[p].title.isEmpty())
            continue;
        const QString wanted = text::canonical(saved[p].title);
        for (int l = 0; l < liveCount; ++l) {
            if (!liveTaken[l] && liveTitles[l] == wanted) {
                pair(p, l);
                break;
            }
        }
    }

    // 3. Similar title: the best-scoring pairs first.
    QList<Candidate> candidates;
    {
        QList<int> liveFree;
        QList<QSet<QString>> liveTokens;
        for (int l = 0; l < liveCount; ++l) {
            if (liveTaken[l])
                continue;
            QSet<QString> t = tokens(live[l].title);
            // A title without tokens would score 0 against everything; it is left for the last
            // pass.
            if (t.isEmpty())
                continue;
            liveFree.append(l);
            liveTokens.append(std::move(t));
        }
        if (!liveFree.isEmpty()) {
            for (int p : order) {
                if (!savedFree[p])
                    continue;
                const QSet<QString> savedTokens = tokens(saved[p].title);
                if (savedTokens.isEmpty())
                    continue;
                for (qsizetype i = 0; i < liveFree.size(); ++i) {
                    const double score = jaccard(savedTokens, liveTokens[i]);
                    if (score >= minimumScore)
                        candidates.append(Candidate{p, liveFree[i], score});
                }
            }
        }
    }
    // Each saved and live pair occurs once among the candidates, so the two index comparisons
    // settle every tie and the result does not depend on the sort being stable.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.savedIndex != b.savedIndex)
            return a.savedIndex < b.savedIndex;
        return a.liveIndex < b.liveIndex;
    });
    for (const Candidate& c : candidates) {
        // A candidate lapses once either side is paired. With scores 0.9 for (0, 1), 0.8 for (0,
        // 0) and 0.6 for (1, 0), the first and third are paired and the second is skipped.
        if (!liveTaken[c.liveIndex] && savedFree[c.savedIndex])
            pair(c.savedIndex, c.liveIndex);
    }

    // 4. Order of appearance, for saved windows without a document only: one with a document
    // that found no partner by now stays unmatched rather than taking some other window.
    QList<int> savedLeft;
    for (int p : order) {
        if (savedFree[p] && !saved[p].document)
            savedLeft.append(p);
    }
    // The index only moves forward, since a taken window is not freed again. Once it reaches the
    // end, the remaining saved windows stay unmatched.
    int l = 0;
    for (int p : savedLeft) {
        while (l < liveCount && liveTaken[l])
            ++l;
        if (l == liveCount)
            break;
        pair(p, l, true);
    }
    return result;
}

WindowMatcher::Result WindowMatcher::match(const QList<WindowLayout>& saved,
                                           const QList<LiveWindow>& live) {
    QStringList savedIDs;
    QHash<QString, QList<int>> savedByApp;
    for (int i = 0; i < saved.size(); ++i) {
        savedIDs.append(saved[i].bundleID);
        savedByApp[saved[i].bundleID].append(i);
    }
    QHash<QString, QList<LiveWindow>> liveByApp;
    for (const LiveWindow& w : live) {
        // Appending keeps the live order within each application, on which the first-free choices
        // and the last pass depend.
        if (savedByApp.contains(w.bundleID))
            liveByApp[w.bundleID].append(w);
    }

    Result result;
    // Walking the identifiers in order of first appearance, not the hash, keeps the run
    // independent of hash order. An application with no live window gets an empty list and so no
    // matches.
    for (const QString& id : uniqueBundleIDs(savedIDs))
        result.matches += matchApp(savedByApp.value(id), saved, liveByApp.value(id));
    // Applications may be interleaved in the saved list and the passes append in their own order,
    // so the joined list has to be sorted. No saved index occurs twice, hence no ties.
    std::sort(result.matches.begin(), result.matches.end(),
              [](const Match& a, const Match& b) { return a.savedIndex < b.savedIndex; });

    QList<bool> matched(saved.size(), false);
    for (const Match& m : result.matches)
        matched[m.savedIndex] = true;
    for (int i = 0; i < saved.size(); ++i) {
        if (!matched[i])
            result.unmatched.append(i);
    }
    return result;
}

// byOrder is left out: equal matches still hash alike, and two that differ only in it merely
// collide.
size_t qHash(const WindowMatcher::Match& m, size_t seed) noexcept {
    return qHash(m.window, qHashMulti(seed, m.savedIndex));
}

} // namespace zenspan
