/*
 * Checks how the windows of a new save take over the identities of the previous ones. Each case
 * lists previous windows with their identities and the new windows, and run() turns both into
 * layouts and asks for the assignment. The cases show the order of the signs: document, saved
 * content, title, then the application alone. An identity is given out once at most, and a new
 * window left without a match gets none.
 */
#include "model/WindowIDCarryOver.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// A window described by the fields the passes look at: W().doc("a").named("t").
struct W {
    // Windows that don't say otherwise share this application, so they can match by application
    // alone.
    QString bundleID = "app";
    QString title;
    std::optional<QString> document;
    std::optional<WindowState> state;

    // Each of these returns a changed copy, so calls can be chained on a temporary and the window
    // they start from stays as it was.
    W app(QString b) const { W w = *this; w.bundleID = std::move(b); return w; }
    W named(QString t) const { W w = *this; w.title = std::move(t); return w; }
    W doc(QString d) const { W w = *this; w.document = std::move(d); return w; }
    W showing(WindowState s) const { W w = *this; w.state = std::move(s); return w; }
};

// The application's name and the display are the same for all windows, so they can't influence a
// match.
WindowLayout make(const W& w)
{
    WindowLayout l;
    l.bundleID = w.bundleID;
    l.appName = "App";
    l.title = w.title;
    l.display = DisplayRef{std::nullopt, "D", 1, 1};
    l.document = w.document;
    l.state = w.state;
    return l;
}

QUuid id(int n)
{
    // The number is padded to twelve digits: id(7) ends in 000000000007. Start from 1, since id(0)
    // would be the null UUID.
    return QUuid(QString("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar('0')));
}

using Ids = QList<std::optional<QUuid>>;

Ids run(const QList<std::pair<W, std::optional<QUuid>>>& previous, const QList<W>& next)
{
    QList<WindowIDCarryOver::Previous> prev;
    for (const auto& [w, i] : previous)
        prev.append({make(w), i});
    QList<WindowLayout> news;
    for (const W& w : next)
        news.append(make(w));
    return WindowIDCarryOver::assignIDs(prev, news);
}

WindowState browser(QString url)
{
    // Converts to a WindowState on return; only the URL differs between two such states.
    return BrowserWindowState{{url}, 0, false};
}

} // namespace

TEST(WindowIDCarryOver, IdentitiesFollowTheStrongestSign)
{
    const auto none = std::nullopt;
    struct Case {
        const char* what;
        QList<std::pair<W, std::optional<QUuid>>> previous;
        QList<W> next;
        // One entry for each window in next, in the same order.
        Ids expected;
    };
    // In "document beats an earlier title match" the first new window shares a title with 1 but a
    // document with 2, and takes 2. The second then gets 1 by application alone. In the case of a
    // match without identity, the document leads to a window that has none, so the title still
    // gets its turn and gives 2.
    const Case cases[] = {
        {"no previous windows", {}, {W(), W()}, {none, none}},
        {"no new windows", {{W(), id(1)}}, {}, {}},
        {"documents, reversed",
         {{W().doc("a"), id(1)}, {W().doc("b"), id(2)}},
         {W().doc("b"), W().doc("a")},
         {id(2), id(1)}},
        {"saved content, reversed",
         {{W().showing(browser("A")), id(1)}, {W().showing(browser("B")), id(2)}},
         {W().showing(browser("B")), W().showing(browser("A"))},
         {id(2), id(1)}},
        {"titles, reversed",
         {{W().named("x"), id(1)}, {W().named("y"), id(2)}},
         {W().named("y"), W().named("x")},
         {id(2), id(1)}},
        {"document beats an earlier title match",
         {{W().named("t"), id(1)}, {W().named("u").doc("d"), id(2)}},
         {W().named("t").doc("d"), W()},
         {id(2), id(1)}},
        {"title of another application gives nothing",
         {{W().app("other").named("x"), id(1)}},
         {W().named("x")},
         {none}},
        {"application alone: first previous windows in order, third unused",
         {{W(), id(1)}, {W(), id(2)}, {W(), id(3)}},
         {W(), W()},
         {id(1), id(2)}},
        {"empty titles only match in the last pass",
         {{W().named(""), id(1)}, {W().named("x"), id(2)}},
         {W().named("x"), W().named("")},
         {id(2), id(1)}},
        {"case matters",
         {{W().named("Notes"), id(1)}, {W().named("notes"), id(2)}},
         {W().named("notes")},
         {id(2)}},
        {"a match without identity leaves the window open for later passes",
         {{W().doc("d"), none}, {W().named("t"), id(2)}},
         {W().named("t").doc("d")},
         {id(2)}},
        {"more new windows than previous ones",
         {{W(), id(1)}},
         {W(), W(), W().app("other")},
         {id(1), none, none}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.previous, c.next), c.expected) << c.what;
}
