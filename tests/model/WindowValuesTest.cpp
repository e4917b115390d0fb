/*
 * Checks the value types that describe a saved window: their JSON, their equality, and the
 * similarity and summary of a window's saved content. The JSON tests compare exact texts first,
 * then send values through encoding and decoding, and then feed in input that must be refused.
 * Required members have to be present with the right type, while optional ones may be absent or
 * null. A bad element makes a whole list unreadable, so the encoder leaves out layouts that can't
 * be written.
 */
#include "model/WindowLayout.h"
#include "support/Localization.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zenspan;

namespace {

// A parse error is reported but doesn't stop the test; the result is then an empty object.
QJsonObject parse(const char* json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Has no document, state or tab; tests add those they need.
WindowLayout sampleLayout()
{
    WindowLayout l;
    l.bundleID = "org.mozilla.firefox";
    l.appName = "Firefox";
    l.title = "Start";
    l.display = DisplayRef{QString("37D8832A-2D66-02CA-B9F7-8F30A301B230"), "DELL U2720Q", 1920, 1080};
    l.frame = UnitRect{0, 0.25, 0.5, 0.75};
    return l;
}

} // namespace

TEST(WindowValues, EncodesTheExactJsonShapes)
{
    // Keys of a QJsonObject come out sorted, so the texts are stable.
    EXPECT_EQ(compact(UnitRect{0.1, 0, 1, 0.5}.toJson()), R"({"height":0.5,"width":1,"x":0.1,"y":0})");
    EXPECT_EQ(compact(SavedTab{3, 1, true}.toJson()), R"({"group":3,"index":1,"isSelected":true})");
    // A state is written as one key naming its kind, with the payload inside under "_0".
    EXPECT_EQ(compact(WindowState(ProjectWindowState{"/a"}).toJson()), R"({"project":{"_0":{"path":"/a"}}})");
    EXPECT_EQ(compact(WindowState(BrowserWindowState{{"https://a", "https://b"}, 1, false}).toJson()),
              R"({"browser":{"_0":{"activeIndex":1,"isPrivate":false,"urls":["https://a","https://b"]}}})");
    EXPECT_EQ(compact(WindowState(TerminalWindowState{{"/x"}, QString("make")}).toJson()),
              R"({"terminal":{"_0":{"command":"make","directories":["/x"]}}})");
    // The stored text: sorted keys, "/" escaped as the platform encoder writes it.
    EXPECT_EQ(WindowState(TerminalWindowState{{"/x"}, std::nullopt}).encoded(),
              R"({"terminal":{"_0":{"directories":["\/x"]}}})");

    WindowLayout l = sampleLayout();
    // The absent document, state and tab have no key at all, not even a null.
    EXPECT_EQ(compact(l.toJson()),
              R"({"appName":"Firefox","bundleID":"org.mozilla.firefox",)"
              R"("display":{"height":1080,"name":"DELL U2720Q","uuid":"37D8832A-2D66-02CA-B9F7-8F30A301B230","width":1920},)"
              R"("frame":{"height":0.75,"width":0.5,"x":0,"y":0.25},"title":"Start"})");
    l.document = "file:///tmp/a.txt";
    l.state = WindowState(ProjectWindowState{"/tmp"});
    l.tab = SavedTab{0, 2, false};
    // Only the three added members are looked at here, since the rest was compared above.
    const QJsonObject full = l.toJson();
    EXPECT_EQ(full.value("document").toString(), "file:///tmp/a.txt");
    EXPECT_EQ(compact(full.value("state").toObject()), R"({"project":{"_0":{"path":"/tmp"}}})");
    EXPECT_EQ(compact(full.value("tab").toObject()), R"({"group":0,"index":2,"isSelected":false})");
}

TEST(WindowValues, RoundTripsEveryShape)
{
    WindowLayout bare = sampleLayout();
    // A missing uuid and an empty title are different things: the first is left out, the second is
    // written and has to come back as empty text.
    bare.display.uuid.reset();
    bare.title.clear();

    WindowLayout browser = sampleLayout();
    browser.state = WindowState(BrowserWindowState{{"https://a"}, 0, true});
    // A group of -1 makes sure negative numbers survive the trip.
    browser.tab = SavedTab{-1, 0, true};
    browser.document = "file:///d";

    WindowLayout terminal = sampleLayout();
    terminal.state = WindowState(TerminalWindowState{{"/a", "/b"}, QString("ls -l")});
    WindowLayout terminalNoCommand = sampleLayout();
    // No directories and no command: the empty list must not be taken for a missing member.
    terminalNoCommand.state = WindowState(TerminalWindowState{{}, std::nullopt});

    const QList<WindowLayout> list{bare, browser, terminal, terminalNoCommand};
    for (const WindowLayout& l : list) {
        const auto back = WindowLayout::fromJson(l.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, l);
        // Equal values need equal hashes, or a lookup in a hash container would miss them.
        EXPECT_EQ(qHash(*back), qHash(l));
    }
    // The list goes through the text form as well, and keeps its order.
    const auto decoded = WindowLayout::decodeList(WindowLayout::encodeList(list));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, list);
}

TEST(WindowValues, AbsentOptionalsAreLeftOutAndNullReadsAsAbsent)
{
    const QJsonObject o = sampleLayout().toJson();
    for (const char* key : {"document", "state", "tab"})
        EXPECT_FALSE(o.contains(key)) << key;
    DisplayRef noUUID{std::nullopt, "Built-in", 1512, 982};
    EXPECT_FALSE(noUUID.toJson().contains("uuid"));
    // What was written without a uuid is read back without one, not refused.
    EXPECT_EQ(DisplayRef::fromJson(noUUID.toJson()), noUUID);

    // A null command has to read the same as no command.
    const auto terminal = WindowState::decode(R"({"terminal":{"_0":{"directories":["/a"],"command":null}}})");
    ASSERT_TRUE(terminal);
    EXPECT_EQ(*terminal, WindowState(TerminalWindowState{{"/a"}, std::nullopt}));

    // Each optional member is null here, and the unknown member "extra" has to be ignored.
    const auto layout = WindowLayout::fromJson(parse(
        R"({"bundleID":"b","appName":"A","title":"","display":{"uuid":null,"name":"n","width":1,"height":2},)"
        R"("frame":{"x":0,"y":0,"width":1,"height":1},"document":null,"state":null,"tab":null,"extra":[1]})"));
    ASSERT_TRUE(layout);
    // Fails if even one of the four optionals holds a value.
    EXPECT_FALSE(layout->document || layout->state || layout->tab || layout->display.uuid);
}

TEST(WindowValues, WindowStateNeedsExactlyOneCaseKey)
{
    struct Case {
        const char* json;
        bool decodes;
        // True where the number of known kinds is the problem, false for other failures and for
        // success.
        bool keyCountError;
    };
    // Only known kinds are counted: "other" alone makes zero and fails, while "project" beside
    // "other" makes one and decodes. With the count right, the payload is checked strictly: 0.5 is
    // no index, 0 is no boolean, and one number among the URLs spoils them all.
    const Case cases[] = {
        {R"({})", false, true},
        {R"({"browser":{"_0":{"urls":[],"activeIndex":0,"isPrivate":false}},"terminal":{"_0":{"directories":[]}}})", false, true},
        {R"({"other":1})", false, true},
        {R"({"project":{"_0":{"path":"/a"}},"other":1})", true, false},
        {R"({"project":{"path":"/a"}})", false, false},                  // no "_0"
        {R"({"project":{"_0":{}}})", false, false},                      // payload lacks path
        {R"({"project":{"_0":{"path":7}}})", false, false},              // wrong type
        {R"({"browser":{"_0":{"urls":["a",1],"activeIndex":0,"isPrivate":false}}})", false, false},
        {R"({"browser":{"_0":{"urls":[],"activeIndex":0.5,"isPrivate":false}}})", false, false},
        {R"({"browser":{"_0":{"urls":[],"activeIndex":0,"isPrivate":0}}})", false, false},
        {R"({"terminal":{"_0":{"directories":[],"command":3}}})", false, false},
        {R"({"terminal":null})", false, false},
        {R"([])", false, false},
        {R"(not json)", false, false},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message from the case before can't pass for this one's.
        QString error;
        const auto state = WindowState::decode(QByteArray(c.json), &error);
        EXPECT_EQ(state.has_value(), c.decodes) << c.json;
        if (!c.decodes) {
            EXPECT_FALSE(error.isEmpty()) << c.json;
        }
        // Compares in both directions: the message must appear for a wrong number of kinds and
        // must not appear for another failure.
        EXPECT_EQ(error == WindowState::invalidKeyCountMessage, c.keyCountError) << c.json;
    }
}

TEST(WindowValues, LayoutDecodingRejectsMissingOrMistypedMembers)
{
    const QJsonObject good = sampleLayout().toJson();
    // Shows that the starting object is good, so each refusal below comes from the one change made
    // to it.
    ASSERT_TRUE(WindowLayout::fromJson(good));
    for (const char* key : {"bundleID", "appName", "title", "display", "frame"}) {
        QJsonObject o = good;
        o.remove(key);
        EXPECT_FALSE(WindowLayout::fromJson(o)) << "missing " << key;
        // For a required member null is as bad as missing, unlike the optional ones, where it
        // reads as absent.
        o.insert(key, QJsonValue::Null);
        EXPECT_FALSE(WindowLayout::fromJson(o)) << "null " << key;
    }
    // An optional member that is present but wrong fails the layout instead of being dropped: the
    // tab lacks isSelected and the state names no kind. The width "1" is a text and is not
    // converted to a number.
    const std::pair<const char*, QJsonValue> wrong[] = {
        {"title", 3},
        {"document", true},
        {"state", QJsonObject{}},
        {"tab", QJsonObject{{"group", 1}, {"index", 0}}},
        {"frame", QJsonObject{{"x", 0}, {"y", 0}, {"width", "1"}, {"height", 1}}},
        {"display", QJsonObject{{"name", "n"}, {"width", 1}}},
    };
    for (const auto& [key, value] : wrong) {
        QJsonObject o = good;
        // Replaces the good value under that key, or adds the key when the sample lacks it.
        o.insert(key, value);
        EXPECT_FALSE(WindowLayout::fromJson(o)) << key;
    }
    // One bad element fails the whole list.
    EXPECT_FALSE(WindowLayout::decodeList("[" + compact(good) + ",{}]"));
    // A single layout is not accepted in place of a list.
    EXPECT_FALSE(WindowLayout::decodeList(compact(good)));
    // An empty list is a valid result and differs from a failed decoding, which gives no list.
    EXPECT_EQ(WindowLayout::decodeList("[]"), QList<WindowLayout>());
}

TEST(WindowValues, NonFiniteFramesNeverTravel)
{
    // JSON has no infinity; an overflowing literal is a parse error, never an infinite frame.
    EXPECT_FALSE(WindowLayout::decodeList(R"([{"bundleID":"b","appName":"A","title":"",)"
                                          R"("display":{"name":"n","width":1,"height":1},)"
                                          R"("frame":{"x":1e999,"y":0,"width":1,"height":1}}])"));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bad value sits in x, y and width in turn, so checking a single member would not be
    // enough.
    for (const UnitRect& bad : {UnitRect{inf, 0, 1, 1}, UnitRect{0, nan, 1, 1}, UnitRect{0, 0, -inf, 1}}) {
        EXPECT_FALSE(bad.isFinite());
        WindowLayout l = sampleLayout();
        l.frame = bad;
        EXPECT_FALSE(l.isEncodable());
        // Written, it would come out as null and make the whole list unreadable: it is left
        // out and the other windows survive.
        const auto back = WindowLayout::decodeList(WindowLayout::encodeList({sampleLayout(), l, sampleLayout()}));
        ASSERT_TRUE(back);
        // Two of three are left, in order, and the list still decodes.
        EXPECT_EQ(*back, (QList<WindowLayout>{sampleLayout(), sampleLayout()}));
    }
    WindowLayout badDisplay = sampleLayout();
    // The display's size is held to the same rule as the frame. With its only layout left out, the
    // result is an empty list and not a failure.
    badDisplay.display.width = nan;
    EXPECT_EQ(WindowLayout::decodeList(WindowLayout::encodeList({badDisplay})), QList<WindowLayout>());
}

TEST(WindowValues, EqualityCoversNestedFields)
{
    const WindowLayout a = sampleLayout();
    // Changes a copy in one place and tells whether equality notices; the original stays the same
    // for the next check.
    auto differs = [&](auto change) {
        WindowLayout b = a;
        change(b);
        return !(a == b);
    };
    EXPECT_TRUE(differs([](WindowLayout& b) { b.display.uuid.reset(); }));
    // A difference of 0.0000001 already counts, so heights are not compared with a coarse
    // tolerance.
    EXPECT_TRUE(differs([](WindowLayout& b) { b.frame.height = 0.7500001; }));
    // A state, tab or document that is present but empty differs from an absent one.
    EXPECT_TRUE(differs([](WindowLayout& b) { b.state = WindowState(ProjectWindowState{""}); }));
    EXPECT_TRUE(differs([](WindowLayout& b) { b.tab = SavedTab{}; }));
    EXPECT_TRUE(differs([](WindowLayout& b) { b.document = ""; }));
    // Same payload values under different kinds are different states.
    EXPECT_NE(WindowState(BrowserWindowState{{"/a"}, 0, false}), WindowState(TerminalWindowState{{"/a"}, std::nullopt}));
    // A null QString is still a command that is present, so it differs from having none.
    EXPECT_NE(WindowState(TerminalWindowState{{"/a"}, QString()}), WindowState(TerminalWindowState{{"/a"}, std::nullopt}));
}

TEST(WindowValues, SimilarityOfSavedContents)
{
    // These helpers set only what similarity is meant to compare; the other members are the same
    // throughout.
    const auto browser = [](QStringList urls) { return WindowState(BrowserWindowState{urls, 0, false}); };
    const auto terminal = [](QStringList dirs) { return WindowState(TerminalWindowState{dirs, std::nullopt}); };
    const auto project = [](QString path) { return WindowState(ProjectWindowState{path}); };
    struct Case {
        WindowState a, b;
        double expected;
    };
    // The measure is shared entries divided by distinct entries: {p, q} and {q, r} share one of
    // three, which gives 1/3. Two empty lists give 0, so there is no division by zero. Project
    // paths are all or nothing: they are compared after "..", "." and doubled slashes are
    // resolved, and with upper and lower case kept apart.
    const Case cases[] = {
        {browser({"p", "q"}), browser({"q", "r"}), 1.0 / 3},
        {browser({"p", "p", "q"}), browser({"q", "p"}), 1},          // duplicates collapse
        {browser({}), browser({}), 0},
        {browser({"a"}), browser({}), 0},
        {browser({"a"}), terminal({"a"}), 0},                         // kinds differ
        {terminal({"/a", "/b"}), terminal({"/b"}), 0.5},
        {project("/a/b/../c"), project("/a/c"), 1},
        {project("/a//c/./"), project("/a/c"), 1},
        {project("/a/c"), project("/a/C"), 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.a.similarity(c.b), c.expected) << c.a.encoded().constData() << " vs " << c.b.encoded().constData();
}

TEST(WindowValues, SummaryOfSavedContents)
{
    // The expected texts, with their singular and plural forms, rely on the translations, so the
    // test stops here if they can't be installed.
    ASSERT_TRUE(installTranslations());
    // A project is named by the last part of its path, with or without a slash at the end. A
    // terminal with one directory is named by that directory, and with none or several by their
    // number.
    const std::pair<WindowState, const char*> cases[] = {
        {WindowState(BrowserWindowState{{"a"}, 0, false}), "1 tab"},
        {WindowState(BrowserWindowState{{"a", "b", "c"}, 2, true}), "3 tabs · private"},
        {WindowState(BrowserWindowState{{}, 0, false}), "0 tabs"},
        {WindowState(ProjectWindowState{"/Users/me/Code/zenspan"}), "zenspan"},
        {WindowState(ProjectWindowState{"/Users/me/Code/zenspan/"}), "zenspan"},
        {WindowState(TerminalWindowState{{"/home/me/src"}, std::nullopt}), "src"},
        {WindowState(TerminalWindowState{{}, std::nullopt}), "0 tabs"},
        {WindowState(TerminalWindowState{{"/a", "/b"}, QString("make")}), "2 tabs"},
    };
    for (const auto& [state, expected] : cases)
        EXPECT_EQ(state.summary().toStdString(), expected) << state.encoded().constData();
}
