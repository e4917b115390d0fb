/*
 * Checks what AppsTabModel::build derives for the rows of the apps tab from plain values:
 * profiles, saved window layouts, running applications, switched-off content and stored volumes. A
 * fixture test fills the input and the sets behind the probes, then calls row() or build().
 * Nothing is cached between calls, so an expectation reflects the input as it stands at that line,
 * and the order of changes and checks within a test matters. The final test needs no fixture and
 * checks how an identifier is recognised as Zenspan's own.
 */
#include "model/SavedStateOption.h"
#include "screens/AppsTabModel.h"
#include "services/OwnApplication.h"
#include "support/Localization.h"

#include <gtest/gtest.h>

namespace zenspan {
namespace {

struct AppsTabModelTest : ::testing::Test {
    void SetUp() override { installTranslations(); }

    // The application name is the last dot-separated part of the identifier: "org.example.A" gives
    // "A", and "Zenspan", which has no dot, stays whole. These names are what layoutOnlyApps is
    // compared with. With neither state nor document the window counts as layout only.
    static WindowLayout window(const QString& bundleID, std::optional<WindowState> state = std::nullopt,
                               std::optional<QString> document = std::nullopt) {
        WindowLayout l;
        l.bundleID = bundleID;
        l.appName = bundleID.section('.', -1);
        l.state = std::move(state);
        l.document = std::move(document);
        return l;
    }
    static WindowState tabs(int n) {
        QStringList urls;
        for (int i = 0; i < n; ++i)
            urls << QStringLiteral("https://t%1").arg(i);
        return WindowState(BrowserWindowState{urls, 0, false});
    }
    static WindowState project(const QString& path) { return WindowState(ProjectWindowState{path}); }

    AppsTabModel::Input input;
    // The lambdas look the sets up when they are called, not when they are built, so it does no
    // harm that the sets are declared after them, and a test can change a set between two builds.
    AppsTabModel::Probes probes{[this](const QString& id) { return installed.contains(id); },
                                [this](const QString& id) { return audible.contains(id); },
                                [this](const QString& id) -> std::optional<bool> {
                                    // An application that is not installed gives no answer, which
                                    // differs from an installed one answering false. Tests that
                                    // leave the installed set empty therefore run with this probe
                                    // undecided throughout.
                                    if (!installed.contains(id))
                                        return std::nullopt;
                                    return opensDocuments.contains(id);
                                }};
    QSet<QString> installed, audible, opensDocuments;

    void profile(const QString& bundleID, qint64 order, LaunchProfileContent content = {}) {
        input.profiles.append({bundleID, bundleID.section('.', -1), order, content});
    }
    // Gives both lists the same sequence. A test that needs the position among all windows to
    // differ from the collection's sequence assigns the two lists itself.
    void windows(const QList<WindowLayout>& layouts) {
        input.layouts = layouts;
        input.layoutsByOrder = layouts;
    }
    // Builds the whole model again on each call, so a test can change the input and ask for the
    // same row once more.
    AppsTabModel::Row row(const QString& bundleID) {
        for (const AppsTabModel::Row& r : AppsTabModel::build(input, probes).rows)
            if (r.bundleID == bundleID)
                return r;
        // ADD_FAILURE records the failure without leaving the function, which a fatal assertion
        // could not do here because the helper returns a value. The caller goes on with an empty
        // row.
        ADD_FAILURE() << "no row for " << bundleID.toStdString();
        return {};
    }
};

TEST_F(AppsTabModelTest, ContentSummaries) {
    const QString chrome = "com.google.Chrome", editor = "org.example.Editor", finder = kFinderBundleID,
                  term = kTerminalBundleID, notes = "org.example.Notes", launched = "org.example.Launched";
    for (const QString& id : QStringList{chrome, editor, finder, term, notes, launched})
        profile(id, 0);
    // Content is added up per application: Chrome's windows give 3 + 2 = 5 tabs, while the single
    // terminal window counts as its three folders. The editor mixes a project with a bare window,
    // so both parts appear in its summary.
    windows({window(chrome, tabs(3)), window(chrome, tabs(2)), window(editor, project("/code/app")), window(editor),
             window(finder, project("/home/u")), window(term, WindowState(TerminalWindowState{{"/a", "/b", "/c"}, {}})),
             window(notes), window(notes)});
    EXPECT_EQ(row(chrome).contentLabel, "5 tabs");
    EXPECT_EQ(row(editor).contentLabel, "1 project · 1 window layout only");
    EXPECT_EQ(row(finder).contentLabel, "1 folder");
    EXPECT_EQ(row(term).contentLabel, "3 folders");
    EXPECT_EQ(row(notes).contentLabel, "2 windows · layout only");
    EXPECT_EQ(row(launched).contentLabel, "Launched only");
    // The total of 4 windows does not appear in the text, because there is content to name: 1 tab,
    // 2 files and the 1 window left with its layout only.
    SavedContentCounts mixed;
    mixed.windows = 4;
    mixed.tabs = 1;
    mixed.documents = 2;
    mixed.layoutOnly = 1;
    EXPECT_EQ(AppsTabModel::contentSummary(mixed), "1 tab · 2 files · 1 window layout only");
}

TEST_F(AppsTabModelTest, TogglesAndProfileSections) {
    const QString chrome = "com.google.Chrome", text = "org.example.TextEdit", term = kTerminalBundleID;
    profile(chrome, 0);
    profile(text, 1);
    profile(term, 2);
    // The identifiers must be in the installed set too, or the documents probe would give no
    // answer for the text editor.
    installed = {chrome, text, term};
    opensDocuments = {text};
    windows({window(text), window(text)});
    // A browser row always has its tabs switch and the profile editor, even without windows.
    EXPECT_EQ(row(chrome).toggle, AppContentToggle::tabs);
    EXPECT_TRUE(row(chrome).showsProfile);
    EXPECT_EQ(row(term).toggle, AppContentToggle::folders);
    // An editor whose windows are all layout-only: no switch, no profile (despite opening
    // documents), no details at all.
    EXPECT_EQ(row(text).toggle, std::nullopt);
    EXPECT_FALSE(row(text).showsProfile);
    EXPECT_FALSE(row(text).hasDetails());
    // Once its content is switched off it keeps the documents switch.
    input.contentOff = {text};
    EXPECT_EQ(row(text).toggle, AppContentToggle::documents);
    // Without saved windows an application that opens documents gets the profile editor.
    windows({});
    EXPECT_TRUE(row(text).showsProfile);
    // A profile with content shows even when nothing else says so.
    opensDocuments.clear();
    EXPECT_FALSE(row(text).showsProfile);
    // Index 1 is the text editor, the second profile appended above.
    input.profiles[1].content.folder = QStringLiteral("/p");
    EXPECT_TRUE(row(text).showsProfile);
}

TEST_F(AppsTabModelTest, LinuxApplicationsGetTheSwitchOfTheirRole) {
    const QString xterm = "xterm", gnomeTerminal = "org.gnome.Terminal", pcmanfm = "pcmanfm", thunar = "thunar",
                  firefox = "firefox", chromium = "chromium", mousepad = "org.xfce.mousepad";
    for (const QString& id : QStringList{xterm, gnomeTerminal, pcmanfm, thunar, firefox, chromium, mousepad})
        profile(id, 0);
    // Nothing is installed in this test, so the documents probe cannot decide a switch. It follows
    // from the identifier or, as for mousepad, from the saved document.
    windows({window(gnomeTerminal, WindowState(TerminalWindowState{{"/a", "/b"}, {}})),
             window(thunar, project("/home/u")), window(mousepad, std::nullopt, "file:///n.txt")});
    const std::pair<QString, std::optional<AppContentToggle>> cases[] = {
        {gnomeTerminal, AppContentToggle::folders},   // saved folders: "Restore folders", not documents
        {xterm, AppContentToggle::folders},
        {thunar, AppContentToggle::folders},
        {pcmanfm, AppContentToggle::folders},         // nothing saved yet, still its own switch
        {firefox, AppContentToggle::tabs},
        {chromium, AppContentToggle::tabs},
        {mousepad, AppContentToggle::documents},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(row(id).toggle, expected) << id.toStdString();
}

TEST_F(AppsTabModelTest, ItemsAreEditableWindowsByTheirPositionAmongAll) {
    const QString editor = "org.example.Editor", other = "org.example.Other";
    profile(editor, 0);
    input.layouts = {window(editor, project("/b")), window(other, project("/x")), window(editor),
                     window(editor, std::nullopt, "file:///d.txt")};
    // The sequence by order is other, document, project, bare window. The editor's windows thus
    // sit at 1, 2 and 3, and the bare one at 3 gets no item because it has no content to edit.
    input.layoutsByOrder = {input.layouts[1], input.layouts[3], input.layouts[0], input.layouts[2]};
    const AppsTabModel::Row r = row(editor);
    ASSERT_EQ(r.items.size(), 2);
    EXPECT_EQ(r.items[0].index, 1);
    EXPECT_EQ(r.items[0].layout.document, std::optional<QString>("file:///d.txt"));
    EXPECT_EQ(r.items[1].index, 2);
    // The saved content is enough for the profile editor: the application is not installed and its
    // profile is empty.
    EXPECT_TRUE(r.showsProfile);
    EXPECT_EQ(r.toggle, AppContentToggle::documents);
}

TEST_F(AppsTabModelTest, StatusVolumeOrderAndHint) {
    const QString a = "org.example.A", b = "org.example.B", c = "org.example.C", d = "org.example.D";
    profile(a, 2);
    profile(b, 1);
    profile(c, 1);
    profile(d, 0);
    installed = {b};
    input.running = {a};
    audible = {c};
    input.appVolumes = {{d, 0.5}};
    // Both the windows and the launch orders put b before a, so the A, B expected for
    // layoutOnlyApps follows neither. It matches the sequence in which the profiles were appended.
    windows({window(b), window(a)});
    const AppsTabModel::State state = AppsTabModel::build(input, probes);
    QStringList order;
    for (const auto& r : state.rows)
        order << r.bundleID;
    EXPECT_EQ(order, (QStringList{d, b, c, a}));   // equal orders keep the collection's order
    // Running wins over the installed check, since a is not in the installed set.
    EXPECT_EQ(row(a).status, "Running");
    EXPECT_EQ(row(b).status, "Not running");
    EXPECT_EQ(row(c).status, "Not installed");
    EXPECT_TRUE(row(c).showsVolume);
    EXPECT_TRUE(row(d).showsVolume);   // a stored volume keeps its slider
    EXPECT_FALSE(row(a).showsVolume);
    // Layout-only apps in the collection order; the hint only while windows do not come back by
    // themselves after a quit.
    EXPECT_EQ(state.layoutOnlyApps, (QStringList{"A", "B"}));
    EXPECT_FALSE(state.showsHint);
    input.quitKeepsWindows = false;
    EXPECT_TRUE(AppsTabModel::build(input, probes).showsHint);
    // Without profiles there is no row to hint about, even though the layouts are still in the
    // input.
    input.profiles.clear();
    EXPECT_FALSE(AppsTabModel::build(input, probes).showsHint);
}

// Workspaces saved by an earlier version may hold Zenspan itself, under its window class or its
// program's name: it is not listed, neither as a row nor as a layout-only application.
TEST_F(AppsTabModelTest, ZenspansOwnEntryIsNotListed) {
    const QString editor = "org.example.Editor";
    profile("Zenspan", 0);
    profile("zenspan", 1);
    profile(editor, 2);
    windows({window("Zenspan"), window(editor)});
    const AppsTabModel::State state = AppsTabModel::build(input, probes);
    ASSERT_EQ(state.rows.size(), 1);
    EXPECT_EQ(state.rows[0].bundleID, editor);
    // The row keeps 2 although the two entries before it were left out, so the value still refers
    // to the full profile list and not to the visible rows.
    EXPECT_EQ(state.rows[0].profile, 2);
    EXPECT_EQ(state.layoutOnlyApps, QStringList{"Editor"});
}

TEST(OwnApplicationTest, SavedEntriesOfZenspanByIdClassOrProgram) {
    const QString program = QStringLiteral("zenspan-dev");
    for (const QString& id : {QStringLiteral("zenspan"), QStringLiteral("Zenspan"), program})
        EXPECT_TRUE(isOwnSavedApplication(id, program)) << id.toStdString();
    // The whole identifier has to match: a shared ending, a longer name with the program's name in
    // front, and an empty identifier are all refused.
    for (const QString& id : {QStringLiteral("org.example.Zenspan"), QStringLiteral("zenspan-dev2"), QString()})
        EXPECT_FALSE(isOwnSavedApplication(id, program)) << id.toStdString();
    // Without a program name only the identifier counts.
    EXPECT_FALSE(isOwnSavedApplication(QString(), QString()));
}

} // namespace
} // namespace zenspan
