/*
 * Checks how saved windows are paired with live ones of the same application in four passes: same
 * document, same title, similar title words, and finally plain order. The tests build short lists
 * with the two helpers below and compare pairs of saved position and live token. match returns its
 * pairs sorted by saved position together with the positions left over, while matchApp returns the
 * pairs of one application in the order the passes found them. The last test leaves single
 * examples behind and checks the general rules on random lists.
 */
#include "services/WindowMatcher.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSet>
#include <random>

using namespace zenspan;

namespace {

// A document no live window shows keeps the saved window out of the order pass, so a test can see
// what the title passes do on their own. Display and frame are the same for each window and can't
// explain a difference in results.
WindowLayout saved(const QString& bundleID, const QString& title,
                   std::optional<QString> document = std::nullopt) {
    WindowLayout w;
    w.bundleID = bundleID;
    w.appName = bundleID;
    w.title = title;
    w.display.name = QStringLiteral("Built-in");
    w.frame = {0, 0, 0.5, 0.5};
    w.document = std::move(document);
    return w;
}

// Counts on through all tests, so a token names one live window even among equal titles. Its value
// depends on which tests ran before; compare with handle.token and not with a number.
int g_token = 0;

LiveWindow live(const QString& bundleID, const QString& title,
                std::optional<QString> document = std::nullopt) {
    LiveWindow w;
    // Shared by all live windows, which leaves the token as the only difference between two
    // handles.
    w.handle.pid = 100;
    w.handle.token = ++g_token;
    w.bundleID = bundleID;
    w.appName = bundleID;
    w.title = title;
    w.frame = QRectF(0, 0, 800, 600);
    w.document = std::move(document);
    return w;
}

// Pairs as (saved position, token of the live window).
QList<std::pair<int, qint64>> pairs(const QList<WindowMatcher::Match>& matches) {
    QList<std::pair<int, qint64>> out;
    for (const auto& m : matches)
        out.append({m.savedIndex, m.window.handle.token});
    return out;
}

const QString kApp = QStringLiteral("org.example.Editor");
const QString kOther = QStringLiteral("org.example.Viewer");
const QString kDoc = QStringLiteral("file:///home/me/a.txt");

} // namespace

TEST(WindowMatcher, TokensAreLowercasedWordsWithoutPureNumbers) {
    struct Case {
        QString title;
        QSet<QString> expected;
    };
    // A title is cut at characters that are not letters, numbers or marks, which includes the
    // underscore in the last row. Words made up only of numbers are dropped, while "v2" stays
    // because of its letter. The result is a set, so the second "v2" adds nothing.
    const Case cases[] = {
        {"Budget 2024 Review", {"budget", "review"}},
        {"budget review final", {"budget", "review", "final"}},
        {"2024 - 07", {}},
        {"", {}},
        {"— · —", {}},
        {"v2 (copy) v2", {"v2", "copy"}},
        {QString::fromUtf8("ÄPFEL und Birnen"), {QString::fromUtf8("äpfel"), "und", "birnen"}},
        // Roman numeral (a number letter) and superscript two are numerals: dropped.
        {QString::fromUtf8("Ⅻ ² chapter"), {"chapter"}},
        // A letter beyond the basic plane stays part of its word.
        {QString::fromUtf8("𝒜bc-def"), {QString::fromUtf8("𝒜bc"), "def"}},
        // Canonically equivalent spellings give the same token.
        {QString::fromUtf8("Cafe\u0301"), {QString::fromUtf8("café")}},
        {QString::fromUtf8("caf\u00e9"), {QString::fromUtf8("café")}},
        // A combining mark keeps its word together.
        {QString::fromUtf8("nai\u0308ve_x"), {QString::fromUtf8("naïve"), "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowMatcher::tokens(c.title), c.expected) << c.title.toStdString();
}

TEST(WindowMatcher, UniqueBundleIDsKeepsFirstOccurrences) {
    EXPECT_EQ(WindowMatcher::uniqueBundleIDs({"b", "a", "b", "c", "a"}), (QStringList{"b", "a", "c"}));
    EXPECT_TRUE(WindowMatcher::uniqueBundleIDs({}).isEmpty());
}

TEST(WindowMatcher, SameTitlesPairInOrder) {
    const auto l1 = live(kApp, "Notes"), l2 = live(kApp, "Notes");
    const auto r = WindowMatcher::match({saved(kApp, "Notes"), saved(kApp, "Notes")}, {l1, l2});
    // The titles are equal, so the tokens alone show that the first saved window got the first
    // live one.
    EXPECT_EQ(pairs(r.matches), (QList<std::pair<int, qint64>>{{0, l1.handle.token}, {1, l2.handle.token}}));
    EXPECT_TRUE(r.unmatched.isEmpty());
}

TEST(WindowMatcher, DocumentBeatsTitle) {
    const auto sameTitle = live(kApp, "Report");
    const auto sameDoc = live(kApp, "Something else", kDoc);
    // The window with the same title is listed first and would win the title pass, so the result
    // shows that documents are compared before titles.
    const auto r = WindowMatcher::match({saved(kApp, "Report", kDoc)}, {sameTitle, sameDoc});
    EXPECT_EQ(pairs(r.matches), (QList<std::pair<int, qint64>>{{0, sameDoc.handle.token}}));
}

TEST(WindowMatcher, DocumentsAndTitlesCompareByCanonicalEquivalence) {
    // Decomposed and precomposed spellings of the same text are equal for documents and titles.
    const QString composed = QString::fromUtf8("file:///home/me/r\u00e9sum\u00e9.txt");
    const QString decomposed = QString::fromUtf8("file:///home/me/re\u0301sume\u0301.txt");
    const auto byDoc = live(kApp, "x", decomposed);
    // The three titles share no word, and a saved window with a document is kept out of the order
    // pass. Only an equal document can produce this pair.
    EXPECT_EQ(pairs(WindowMatcher::match({saved(kApp, "y", composed)}, {live(kApp, "z"), byDoc}).matches),
              (QList<std::pair<int, qint64>>{{0, byDoc.handle.token}}));

    // The exact (canonical) title wins in the title pass, before the similarity pass would pick
    // the first window of equal score.
    const auto similar = live(kApp, QString::fromUtf8("caf\u00e9"));
    const auto exact = live(kApp, QString::fromUtf8("Cafe\u0301 \u2013 2024"));
    // The number is dropped, so both live titles come down to the single word "café" and score 1.
    // By similarity alone the first in the list would be taken.
    const auto r = WindowMatcher::match({saved(kApp, QString::fromUtf8("Caf\u00e9 \u2013 2024"), kDoc)},
                                        {similar, exact});
    EXPECT_EQ(pairs(r.matches), (QList<std::pair<int, qint64>>{{0, exact.handle.token}}));

    // Case matters for the title pass (only tokens are lower-cased).
    const auto upper = live(kApp, "NOTES");
    const auto lowerPlus = live(kApp, "notes");
    // In lower case both titles are the same word and score 1, and "NOTES" comes first in the
    // list. Getting the second one shows that the title pass ran first and told the cases apart.
    const auto r2 = WindowMatcher::match({saved(kApp, "notes", kDoc)}, {upper, lowerPlus});
    EXPECT_EQ(pairs(r2.matches), (QList<std::pair<int, qint64>>{{0, lowerPlus.handle.token}}));
}

TEST(WindowMatcher, SimilarTitlesNeedHalfTheTokens) {
    // The saved window has a document no live window shows, so only the similarity pass can
    // pair it (the order pass never takes a window with a document).
    struct Case {
        const char* liveTitle;
        bool matches;
    };
    // The score is the number of shared words over the number of different words in both titles.
    // The saved title has "budget" and "review": with "budget review final" that is 2 of 3, with
    // "Budget" 1 of 2, which is just enough, and with "Review notes" 1 of 3, which is too little.
    const Case cases[] = {
        {"budget review final", true},   // 2/3
        {"Budget", true},                // 1/2
        {"Review notes", false},         // 1/3
        {"2024", false},                 // no tokens
        {"", false},
    };
    for (const Case& c : cases) {
        const auto r = WindowMatcher::match({saved(kApp, "Budget 2024 Review", kDoc)}, {live(kApp, c.liveTitle)});
        EXPECT_EQ(r.matches.size(), c.matches ? 1 : 0) << c.liveTitle;
        // With one saved window, position 0 is either matched or left over, so a lost or doubly
        // reported window would fail here.
        EXPECT_EQ(r.unmatched, c.matches ? QList<int>{} : QList<int>{0}) << c.liveTitle;
    }
}

TEST(WindowMatcher, BestScoreFirstThenSmallerSavedPosition) {
    // One live window scores 1/2 with both saved windows: the smaller saved position wins it,
    // the other falls through to the order pass and takes the window left over.
    const auto contested = live(kApp, "alpha beta");
    const auto leftover = live(kApp, "zzz");
    const auto r = WindowMatcher::match({saved(kApp, "alpha"), saved(kApp, "beta")},
                                        {contested, leftover});
    EXPECT_EQ(pairs(r.matches),
              (QList<std::pair<int, qint64>>{{0, contested.handle.token}, {1, leftover.handle.token}}));

    // A higher score (3/4) beats a smaller saved position (1/2).
    const auto target = live(kApp, "alpha beta gamma");
    // The live title shares two of four words with the first saved window and three of four with
    // the second. Going through the saved windows one by one would give it to the first, since 1/2
    // is enough for a match; the scores have to be compared across all of them.
    const auto r2 = WindowMatcher::match(
        {saved(kApp, "alpha beta delta", kDoc), saved(kApp, "alpha beta gamma delta", kDoc)}, {target});
    EXPECT_EQ(pairs(r2.matches), (QList<std::pair<int, qint64>>{{1, target.handle.token}}));
    EXPECT_EQ(r2.unmatched, QList<int>{0});
}

TEST(WindowMatcher, OrderPassSkipsSavedWindowsWithDocuments) {
    const auto free1 = live(kApp, "Untitled");
    // The titles share no word and the document is not open, so only the order pass could pair
    // these two, and it must not: a window saved with a document is not replaced by an arbitrary
    // one.
    const auto r = WindowMatcher::match({saved(kApp, "Letter", kDoc)}, {free1});
    EXPECT_TRUE(r.matches.isEmpty());
    EXPECT_EQ(r.unmatched, QList<int>{0});

    // The window with a document is passed over, not waited for: the free live window goes to
    // position 1 although position 0 comes earlier.
    const auto r2 = WindowMatcher::match({saved(kApp, "Letter", kDoc), saved(kApp, "Scratch")}, {free1});
    EXPECT_EQ(pairs(r2.matches), (QList<std::pair<int, qint64>>{{1, free1.handle.token}}));
    EXPECT_EQ(r2.unmatched, QList<int>{0});
}

TEST(WindowMatcher, PassesReportTheirMatchesInPassOrder) {
    const auto byOrder = live(kApp, "qqq");
    const auto bySimilarity = live(kApp, "plan draft two");
    const auto byTitle = live(kApp, "Inbox");
    const auto byDocument = live(kApp, "whatever", kDoc);
    const QList<WindowLayout> list = {saved(kApp, "misc"), saved(kApp, "plan draft"), saved(kApp, "Inbox"),
                                      saved(kApp, "a", kDoc)};
    // The live windows are listed in the opposite order to the passes, and so are the saved ones.
    // The order of the result can therefore come only from the passes: document, title, similarity
    // with 2 of 3 words, then order.
    const auto found = WindowMatcher::matchApp({0, 1, 2, 3}, list, {byOrder, bySimilarity, byTitle, byDocument});
    EXPECT_EQ(pairs(found), (QList<std::pair<int, qint64>>{{3, byDocument.handle.token},
                                                          {2, byTitle.handle.token},
                                                          {1, bySimilarity.handle.token},
                                                          {0, byOrder.handle.token}}));
    // Only the last pass pairs by order alone.
    QList<bool> orderOnly;
    // byOrder marks the pairs that rest on nothing but position, so a caller can tell them from
    // those with a matching document or title.
    for (const auto& m : found)
        orderOnly.append(m.byOrder);
    EXPECT_EQ(orderOnly, (QList<bool>{false, false, false, true}));
    // The full match sorts by saved position.
    const auto r = WindowMatcher::match(list, {byOrder, bySimilarity, byTitle, byDocument});
    // The same four pairs as above, now by saved position, so a caller of match can't read the
    // passes from the order.
    EXPECT_EQ(pairs(r.matches), (QList<std::pair<int, qint64>>{{0, byOrder.handle.token},
                                                              {1, bySimilarity.handle.token},
                                                              {2, byTitle.handle.token},
                                                              {3, byDocument.handle.token}}));
}

TEST(WindowMatcher, ApplicationsStayApartAndEmptyListsAreFine) {
    const auto otherApp = live(kOther, "Notes");
    const auto unsavedApp = live("org.example.Unsaved", "Notes");
    // Both live windows have the saved title, so only their bundle identifiers keep them from
    // being taken.
    const auto r = WindowMatcher::match({saved(kApp, "Notes")}, {unsavedApp, otherApp});
    EXPECT_TRUE(r.matches.isEmpty());
    EXPECT_EQ(r.unmatched, QList<int>{0});

    // A live window that nobody saved is not reported: unmatched speaks of saved windows only.
    const auto none = WindowMatcher::match({}, {otherApp});
    EXPECT_TRUE(none.matches.isEmpty());
    EXPECT_TRUE(none.unmatched.isEmpty());

    const auto noLive = WindowMatcher::match({saved(kApp, "a"), saved(kOther, "b"), saved(kApp, "c")}, {});
    EXPECT_TRUE(noLive.matches.isEmpty());
    // Position 1 belongs to another application than 0 and 2. Results put together one application
    // after the other would give 0, 2, 1, so the list has to be sorted.
    EXPECT_EQ(noLive.unmatched, (QList<int>{0, 1, 2}));
}

TEST(WindowMatcher, MatchAppIgnoresPositionsOutsideTheList) {
    const auto w = live(kApp, "a");
    // The list has one entry, so -1 and 5 are skipped. The repeated 0 counts once, even though a
    // second live window with the same title is still free.
    const auto found = WindowMatcher::matchApp({-1, 5, 0, 0}, {saved(kApp, "a")}, {w, live(kApp, "a")});
    EXPECT_EQ(pairs(found), (QList<std::pair<int, qint64>>{{0, w.handle.token}}));
}

// Whatever the windows, the result is one-to-one, within one application, sorted, complete and
// the same on every call.
TEST(WindowMatcher, OneToOneOverManyShuffledInputs) {
    // The fixed seed lets a failing round be repeated by running the same build again.
    std::mt19937 rng(20240701);
    const QStringList apps = {"a.one", "b.two", "c.three"};
    // The titles are chosen to compete: some differ only in case, some share words, and some have
    // no words at all, so the passes have to fall back on one another.
    const QStringList titles = {"Notes", "notes", "Budget 2024 Review", "budget review", "2024", "",
                                "Inbox (3)", "inbox"};
    const QStringList docs = {"file:///x", "file:///y"};
    // The list must not be empty, since its size is the divisor.
    auto pick = [&](const QStringList& list) { return list[int(rng() % list.size())]; };
    auto maybeDoc = [&]() -> std::optional<QString> {
        // About one window in three gets a document, and there are only two to choose from, so
        // equal documents are common.
        return rng() % 3 == 0 ? std::optional<QString>(pick(docs)) : std::nullopt;
    };
    for (int round = 0; round < 300; ++round) {
        QList<WindowLayout> savedList;
        QList<LiveWindow> liveList;
        // Between 0 and 6 on each side, which allows empty lists and a surplus on either side.
        const int savedCount = int(rng() % 7), liveCount = int(rng() % 7);
        for (int i = 0; i < savedCount; ++i)
            savedList.append(saved(pick(apps), pick(titles), maybeDoc()));
        for (int i = 0; i < liveCount; ++i)
            liveList.append(live(pick(apps), pick(titles), maybeDoc()));

        const auto r = WindowMatcher::match(savedList, liveList);
        QSet<int> savedSeen;
        QSet<qint64> liveSeen;
        int previous = -1;
        for (const auto& m : r.matches) {
            // Strictly rising positions prove two things at once: the matches are sorted and no
            // saved window is used twice. Starting from -1 lets position 0 pass.
            ASSERT_GT(m.savedIndex, previous);
            previous = m.savedIndex;
            // The other half of one-to-one: no live window is given away twice.
            ASSERT_FALSE(liveSeen.contains(m.window.handle.token));
            liveSeen.insert(m.window.handle.token);
            savedSeen.insert(m.savedIndex);
            ASSERT_EQ(m.window.bundleID, savedList[m.savedIndex].bundleID);
            ASSERT_TRUE(liveList.contains(m.window));
        }
        for (int u : r.unmatched)
            ASSERT_FALSE(savedSeen.contains(u));
        // A saved window missing from both lists would make this sum too small.
        ASSERT_EQ(savedSeen.size() + r.unmatched.size(), savedList.size());
        ASSERT_TRUE(std::is_sorted(r.unmatched.begin(), r.unmatched.end()));
        // A saved window without a document is left over only when its application has no
        // free live window left.
        for (int u : r.unmatched) {
            // Windows with a document may be left over even while live ones are free, because the
            // order pass skips them.
            if (savedList[u].document)
                continue;
            for (const LiveWindow& w : liveList)
                ASSERT_FALSE(w.bundleID == savedList[u].bundleID && !liveSeen.contains(w.handle.token));
        }
        // Nothing may be carried over from one call to the next, so the same lists have to give
        // the same result again.
        const auto again = WindowMatcher::match(savedList, liveList);
        ASSERT_EQ(again.matches, r.matches);
        ASSERT_EQ(again.unmatched, r.unmatched);
    }
}
