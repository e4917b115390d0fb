/*
 * Checks which saved content is stripped from window layouts when options are switched off, and
 * how the content of one application is counted. Both work on the list from sample(), whose order
 * the expected tables rely on. The filter takes two inputs, a set of disabled options and a set of
 * applications whose content is off, and may change only a layout's state and document.
 */
#include "model/SavedContentCounts.h"
#include "model/SavedStateOption.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// The tab, display and frame are filled in so that the filter test can notice if one of them gets
// lost.
WindowLayout layout(QString bundleID, std::optional<WindowState> state, std::optional<QString> document = {})
{
    WindowLayout l;
    l.bundleID = std::move(bundleID);
    l.appName = "App";
    l.title = "T";
    l.display = DisplayRef{QString("U"), "D", 100, 100};
    l.frame = UnitRect{0.1, 0.2, 0.3, 0.4};
    l.state = std::move(state);
    l.document = std::move(document);
    l.tab = SavedTab{1, 0, true};
    return l;
}

const QString kBrowser = "com.google.Chrome";
const QString kTerminal = "com.googlecode.iterm2";
const QString kEditor = "com.microsoft.VSCode";

WindowState browserState(int tabs)
{
    QStringList urls;
    for (int i = 0; i < tabs; ++i)
        urls << QString("https://%1").arg(i);
    return BrowserWindowState{urls, 0, false};
}

// One window of every kind, each with a document.
QList<WindowLayout> sample()
{
    // The positions matter: browser, terminal, editor with a project, Finder with a folder, and an
    // editor window with a document but no state. The tables below index their expectations in
    // this order.
    return {layout(kBrowser, browserState(2), QString("file:///b")),
            layout(kTerminal, WindowState(TerminalWindowState{{"/a", "/b"}, std::nullopt}), QString("file:///t")),
            layout(kEditor, WindowState(ProjectWindowState{"/code"}), QString("file:///e")),
            layout(kFinderBundleID, WindowState(ProjectWindowState{"/home"}), QString("file:///f")),
            layout(kEditor, std::nullopt, QString("file:///doc"))};
}

// For each layout of sample(): does it keep its state, its document?
struct Kept {
    bool state[5];
    bool document[5];
};

} // namespace

TEST(SavedStateOption, RawValuesAndParsing)
{
    const char* const raws[] = {"browserTabs", "openProjects", "terminalFolders", "finderFolders", "focusMode", "appearance"};
    const auto& all = SavedStateOption::allCases();
    ASSERT_EQ(all.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all[i].rawValue(), raws[i]);
        EXPECT_EQ(SavedStateOption::fromRaw(raws[i]), all[i]);
    }
    // Raw values match by exact case.
    EXPECT_FALSE(SavedStateOption::fromRaw("BrowserTabs"));
    EXPECT_EQ(json::toJson(QList<SavedStateOption>{SavedStateOption::focusMode, SavedStateOption::openProjects}),
              R"(["focusMode","openProjects"])");
    // Reading JSON is strict, and one unknown name fails the whole list. setFromRaw() is lenient:
    // of the four strings below it drops "bogus" and merges the repeated "focusMode", which leaves
    // two.
    EXPECT_FALSE(json::fromJson<QList<SavedStateOption>>(R"(["focusMode","nope"])"));
    EXPECT_EQ(SavedStateOption::setFromRaw({"focusMode", "bogus", "browserTabs", "focusMode"}),
              (QSet<SavedStateOption>{SavedStateOption::focusMode, SavedStateOption::browserTabs}));
}

TEST(SavedStateOption, FilterStripsSwitchedOffContent)
{
    using O = SavedStateOption;
    struct Case {
        const char* what;
        QSet<SavedStateOption> disabled;
        QSet<QString> contentOff;
        Kept kept;
    };
    // Expected flags follow the sample order. Switching off open projects clears the state at
    // index 2 only, since Finder's folder at index 3 is also a project state but has its own
    // option, yet it clears all five documents. Turning content off for the editor hits both of
    // its windows, 2 and 4, and takes state and document alike.
    const Case cases[] = {
        {"nothing off", {}, {}, {{1, 1, 1, 1, 0}, {1, 1, 1, 1, 1}}},
        {"focus and appearance strip nothing", {O::focusMode, O::appearance}, {}, {{1, 1, 1, 1, 0}, {1, 1, 1, 1, 1}}},
        {"browser tabs", {O::browserTabs}, {}, {{0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}}},
        {"terminal folders", {O::terminalFolders}, {}, {{1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}}},
        {"open projects: documents everywhere, projects but Finder's", {O::openProjects}, {}, {{1, 1, 0, 1, 0}, {0, 0, 0, 0, 0}}},
        {"finder folders: only Finder's folder", {O::finderFolders}, {}, {{1, 1, 1, 0, 0}, {1, 1, 1, 1, 1}}},
        {"content off for one app, no option", {}, {kEditor}, {{1, 1, 0, 1, 0}, {1, 1, 0, 1, 0}}},
        {"content off wins over options", {O::focusMode}, {kBrowser, kFinderBundleID}, {{0, 1, 1, 0, 0}, {0, 1, 1, 0, 1}}},
    };
    const QList<WindowLayout> input = sample();
    for (const Case& c : cases) {
        const QList<WindowLayout> out = SavedStateOption::filterState(input, c.disabled, c.contentOff);
        ASSERT_EQ(out.size(), input.size()) << c.what;
        for (qsizetype i = 0; i < input.size(); ++i) {
            EXPECT_EQ(out[i].state.has_value(), c.kept.state[i]) << c.what << " #" << i;
            // A state that is kept must be kept whole, not trimmed.
            if (out[i].state) {
                EXPECT_EQ(out[i].state, input[i].state) << c.what << " #" << i;
            }
            EXPECT_EQ(out[i].document.has_value(), c.kept.document[i]) << c.what << " #" << i;
            // Everything else stays as it was.
            WindowLayout rest = out[i];
            // Putting the two filtered fields back makes the comparison cover all the others at
            // once.
            rest.state = input[i].state;
            rest.document = input[i].document;
            EXPECT_EQ(rest, input[i]) << c.what << " #" << i;
        }
    }
}

TEST(SavedContentCounts, CountsOneApplicationsWindows)
{
    QList<WindowLayout> windows = sample();
    windows << layout(kBrowser, browserState(3)) << layout(kBrowser, std::nullopt)
            << layout(kFinderBundleID, std::nullopt, QString("file:///x"))
            << layout("com.google.chrome", browserState(9)); // another identifier: case matters

    struct Case {
        QString bundleID;
        SavedContentCounts expected;
    };
    // The arguments are windows, documents, tabs, projects, folders and layout-only windows, in
    // that order.
    auto counts = [](qint64 w, qint64 d, qint64 t, qint64 p, qint64 f, qint64 l) {
        SavedContentCounts c;
        c.windows = w, c.documents = d, c.tabs = t, c.projects = p, c.folders = f, c.layoutOnly = l;
        return c;
    };
    // The browser has three windows with 2 + 3 = 5 tabs, and the one without state or document
    // counts as layout only. Its document is not counted because that window has a state; the
    // editor's stateless window does count as a document. The terminal's single window gives two
    // folders, one per directory.
    const Case cases[] = {
        {kBrowser, counts(3, 0, 5, 0, 0, 1)},
        {kTerminal, counts(1, 0, 0, 0, 2, 0)},
        {kEditor, counts(2, 1, 0, 1, 0, 0)},
        {kFinderBundleID, counts(2, 1, 0, 0, 1, 0)},
        {"org.none", counts(0, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SavedContentCounts(windows, c.bundleID), c.expected) << c.bundleID.toStdString();
}
