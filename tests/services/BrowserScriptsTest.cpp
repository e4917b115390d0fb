/*
 * Pins down the text of the automation scripts that read, open and update browser windows, and the
 * parsing of what the read script prints. An application identifier selects a family, and the
 * family decides how the script addresses tabs: Safari by position from 0, Chromium by an active
 * index from 1. Addresses enter a script only as JSON literals. The scripts are compared as text
 * and are not run here, so a change of wording in a generator needs the same change in the
 * expectation.
 */
#include "services/BrowserScripts.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::BrowserScripts;

namespace {

// Lets a test check one line of a script by its position, counted from 0.
QStringList lines(const QString& script) { return script.split(u'\n'); }

} // namespace

TEST(BrowserScripts, Families) {
    EXPECT_EQ(chromiumBundleIDs().size(), 8);
    EXPECT_EQ(safariBundleIDs().size(), 2);
    EXPECT_EQ(family("com.google.Chrome.canary"), Family::chromium);
    EXPECT_EQ(family("com.operasoftware.Opera"), Family::chromium);
    EXPECT_EQ(family("com.apple.SafariTechnologyPreview"), Family::safari);
    // A browser outside both families gives no value, so callers have to handle that case.
    EXPECT_EQ(family("org.mozilla.firefox"), std::nullopt);
    EXPECT_EQ(family("com.google.chrome"), std::nullopt); // identifiers compare exactly
}

TEST(BrowserScripts, JsLiteralIsTheJsonText) {
    EXPECT_EQ(jsLiteral(QStringLiteral("https://example.com/a?b=c&d=/e")), "\"https://example.com/a?b=c&d=/e\"");
    EXPECT_EQ(jsLiteral(QStringLiteral("say \"hi\" \\ there")), R"("say \"hi\" \\ there")");
    EXPECT_EQ(jsLiteral(QStringLiteral("line\nbreak\ttab")), R"("line\nbreak\ttab")");
    // Single quotes need no escape because the literal is delimited by double quotes. The whole
    // text remains one string value instead of ending early and continuing as script.
    EXPECT_EQ(jsLiteral(QStringLiteral("');app.doShellScript('rm -rf ~');('")),
              R"("');app.doShellScript('rm -rf ~');('")");
    EXPECT_EQ(jsLiteral(QString::fromUtf8("café ✓")), QString::fromUtf8("\"café ✓\""));
    // Lists are written without spaces after the commas, and the script expectations below depend
    // on that form.
    EXPECT_EQ(jsLiteral(QStringList{"https://a.example/", "b\"c"}), R"(["https://a.example/","b\"c"])");
    EXPECT_EQ(jsLiteral(QStringList{}), "[]");
}

TEST(BrowserScripts, ReadScriptsAreExact) {
    // Each address is read in its own try, so a tab that cannot tell its address gives an empty
    // string and the others are still reported. The list keeps one element per tab, which keeps it
    // in step with the active index.
    EXPECT_EQ(readScript("com.google.Chrome", false),
              "const app = Application(\"com.google.Chrome\");\n"
              "JSON.stringify(app.windows().map(w => ({\n"
              "  bounds: w.bounds(), active: w.activeTabIndex(), mode: w.mode(),\n"
              "  urls: w.tabs().map(t => { try { return t.url() || '' } catch (e) { return '' } })\n"
              "})));");
    // Windows without tabs are dropped before mapping. The active value starts at 1, so a window
    // whose current tab cannot be read reports its first tab. No mode is printed, and the parser
    // accepts its absence.
    EXPECT_EQ(readScript("com.apple.Safari", true),
              "const app = Application(\"com.apple.Safari\");\n"
              "JSON.stringify(app.windows().filter(w => { try { return w.tabs().length > 0 } catch (e) { return false } }).map(w => {\n"
              "  let active = 1; try { active = w.currentTab().index() } catch (e) {}\n"
              "  return { bounds: w.bounds(), active: active,\n"
              "           urls: w.tabs().map(t => { try { return t.url() || '' } catch (e) { return '' } }) };\n"
              "}));");
}

TEST(BrowserScripts, OpenScriptsAreExact) {
    const QStringList urls{"https://a.example/x", "https://b.example/"};
    // A new window already has one tab, which takes the first address, so the loop that adds tabs
    // starts at 1. The active position 1 is used unchanged as w.tabs[1].
    EXPECT_EQ(openScript("com.apple.Safari", true, urls, true, 1),
              "const app = Application(\"com.apple.Safari\");\n"
              "const urls = [\"https://a.example/x\",\"https://b.example/\"];\n"
              "app.Document().make();\n"
              "const w = app.windows[0];\n"
              "w.currentTab.url = urls[0];\n"
              "for (let i = 1; i < urls.length; i++) { w.tabs.push(app.Tab({url: urls[i]})); }\n"
              "w.currentTab = w.tabs[1];\n"
              "'ok';");
    // The same position 1 becomes activeTabIndex 2, because Chromium counts from 1. The private
    // flag shows up as the incognito mode.
    EXPECT_EQ(openScript("com.brave.Browser", false, urls, true, 1),
              "const app = Application(\"com.brave.Browser\");\n"
              "const urls = [\"https://a.example/x\",\"https://b.example/\"];\n"
              "app.Window({mode: 'incognito'}).make();\n"
              "const w = app.windows[0];\n"
              "w.tabs[0].url = urls[0];\n"
              "for (let i = 1; i < urls.length; i++) { w.tabs.push(app.Tab({url: urls[i]})); }\n"
              "w.activeTabIndex = 2;\n"
              "'ok';");
    EXPECT_EQ(lines(openScript("com.google.Chrome", false, urls, false, 0))[2], "app.Window({}).make();");
}

TEST(BrowserScripts, OpenScriptActiveIndexIsClampedIntoTheList) {
    const QStringList three{"a", "b", "c"};
    // With three addresses the valid positions are 0 to 2: 7 becomes 2, which Chromium writes as
    // 3, and -4 becomes 0, written as 1. The largest qint64 checks that the clamp comes before the
    // 1 is added, which would otherwise overflow.
    const struct {
        qint64 active;
        const char* safari;
        const char* chromium;
    } cases[] = {
        {2, "w.currentTab = w.tabs[2];", "w.activeTabIndex = 3;"},
        {7, "w.currentTab = w.tabs[2];", "w.activeTabIndex = 3;"},
        {-4, "w.currentTab = w.tabs[0];", "w.activeTabIndex = 1;"},
        {std::numeric_limits<qint64>::max(), "w.currentTab = w.tabs[2];", "w.activeTabIndex = 3;"},
    };
    for (const auto& c : cases) {
        // Element 6 is the seventh line, the one that selects the tab; it follows the lines for
        // app, urls, make, w, the first address and the loop.
        EXPECT_EQ(lines(openScript("com.apple.Safari", true, three, false, c.active))[6], c.safari) << c.active;
        EXPECT_EQ(lines(openScript("com.google.Chrome", false, three, false, c.active))[6], c.chromium) << c.active;
    }
}

TEST(BrowserScripts, UpdateScriptIsExact) {
    const QString expectedBody =
        "const urls = [\"https://a.example/\",\"b.example\"];\n"
        "const target = {x: 12, y: -3, width: 800, height: 600};\n"
        "const key = u => String(u || '').toLowerCase().replace(/^[a-z]+:\\/\\//, '').replace(/^www\\./, '').replace(/\\/+$/, '');\n"
        "let w = null, best = Infinity;\n"
        "for (const win of app.windows()) {\n"
        "  let b; try { b = win.bounds(); } catch (e) { continue; }\n"
        "  const d = Math.abs(b.x - target.x) + Math.abs(b.y - target.y)\n"
        "    + Math.abs(b.width - target.width) + Math.abs(b.height - target.height);\n"
        "  if (d < best) { best = d; w = win; }\n"
        "}\n"
        "if (!w) throw new Error('window not found');\n"
        "const tabURL = t => { try { return t.url() || ''; } catch (e) { return ''; } };\n"
        "const wanted = urls.map(key);\n"
        "const old = w.tabs();\n"
        "const kept = old.filter(t => wanted.includes(key(tabURL(t))));\n"
        "let same = 0;\n"
        "while (same < kept.length && same < wanted.length && key(tabURL(kept[same])) === wanted[same]) { same++; }\n"
        "const keep = kept.slice(0, same);\n"
        "for (let i = same; i < urls.length; i++) { w.tabs.push(app.Tab({url: urls[i]})); }\n"
        "for (let i = old.length - 1; i >= 0; i--) {\n"
        "  if (!keep.includes(old[i])) { old[i].close(); }\n"
        "}\n"
        "const index = 0;\n";
    const QStringList urls{"https://a.example/", "b.example"};
    // The fractions show how the frame becomes whole numbers: 12.9 gives 12 and -3.5 gives -3, so
    // values are cut towards zero and neither rounded nor floored.
    const QRectF frame(12.9, -3.5, 800.7, 600.2);
    // Both families share the body and differ only in the application and in the line that selects
    // the tab, where Chromium again adds 1.
    EXPECT_EQ(updateScript("com.apple.Safari", true, urls, frame),
              "const app = Application(\"com.apple.Safari\");\n" + expectedBody
                  + "w.currentTab = w.tabs[index];\n'ok';");
    EXPECT_EQ(updateScript("com.vivaldi.Vivaldi", false, urls, frame),
              "const app = Application(\"com.vivaldi.Vivaldi\");\n" + expectedBody
                  + "w.activeTabIndex = index + 1;\n'ok';");
}

TEST(BrowserScripts, ParsesWindows) {
    const auto windows = parseWindows(QStringLiteral(R"([
        {"bounds": {"x": 10, "y": 20.5, "width": 800, "height": 600}, "active": 2,
         "mode": "incognito", "urls": ["https://a/", "https://b/", "https://c/"], "extra": true},
        {"bounds": {"x": 0, "y": 0, "width": 1, "height": 1}, "active": 1, "urls": ["", ""]},
        {"bounds": {"x": -5, "y": 0, "width": 100, "height": 100}, "mode": "normal",
         "urls": ["", "https://only/", ""]},
        {"bounds": {"x": 0, "y": 0, "width": 100, "height": 100}, "active": null, "mode": null,
         "urls": ["https://x/"]}
    ])"));
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 3); // the window with only empty addresses gives none
    EXPECT_EQ((*windows)[0].frame, QRectF(10, 20.5, 800, 600));
    // The active value 2 counts from 1 and becomes index 1. The unknown key "extra" is ignored and
    // does not make the window invalid.
    EXPECT_EQ((*windows)[0].state, (BrowserWindowState{{"https://a/", "https://b/", "https://c/"}, 1, true}));
    // Without an active value the first tab is active; "normal" is not private.
    EXPECT_EQ((*windows)[1].state, (BrowserWindowState{{"https://only/"}, 0, false}));
    // A null for active or mode is treated like a missing key, unlike a value of the wrong type,
    // which makes parsing fail.
    EXPECT_EQ((*windows)[2].state, (BrowserWindowState{{"https://x/"}, 0, false}));
}

TEST(BrowserScripts, ActiveIndexFromOutputIsClamped) {
    const auto activeIndexFor = [](const char* active, const char* urls) -> std::optional<qint64> {
        // Both placeholders are filled by one call, so a percent sign in the first value could not
        // be taken for a placeholder by the second.
        const QString json = QStringLiteral(R"([{"bounds":{"x":0,"y":0,"width":1,"height":1},"active":%1,"urls":%2}])")
                                 .arg(QLatin1String(active), QLatin1String(urls));
        const auto windows = parseWindows(json);
        // Gives no value unless exactly one window was parsed, so a parsing failure shows up as a
        // failed comparison instead of a read past the end of the list.
        if (!windows || windows->size() != 1)
            return std::nullopt;
        return (*windows)[0].state.activeIndex;
    };
    // 7 would be index 6 and is limited to the last address, index 2.
    EXPECT_EQ(activeIndexFor("7", R"(["a","b","c"])"), 2);
    EXPECT_EQ(activeIndexFor("0", R"(["a","b","c"])"), 0);
    // The smallest qint64 cannot have 1 subtracted without overflowing, so the lower limit has to
    // be applied before the change to counting from 0.
    EXPECT_EQ(activeIndexFor("-9223372036854775808", R"(["a","b","c"])"), 0);
    EXPECT_EQ(activeIndexFor("9000000000000000000", R"(["a","b","c"])"), 2);
    // The active value counts every tab; the index counts the kept (non-empty) addresses only.
    EXPECT_EQ(activeIndexFor("2", R"(["","b","c"])"), 1);
}

TEST(BrowserScripts, MalformedOutputFailsTheWholeList) {
    // One bad element spoils the whole output: the last case has a complete window followed by a 5
    // and still gives nothing, so a caller never gets a partial list.
    const char* cases[] = {
        "",
        "ok",
        "{}",
        R"([{"urls":["a"]}])",                                                     // no bounds
        R"([{"bounds":{"x":0,"y":0,"width":1,"height":1}}])",                      // no urls
        R"([{"bounds":{"x":0,"y":0,"width":1},"urls":["a"]}])",                    // bounds incomplete
        R"([{"bounds":{"x":"0","y":0,"width":1,"height":1},"urls":["a"]}])",       // wrong type
        R"([{"bounds":{"x":0,"y":0,"width":1,"height":1},"urls":["a", 3]}])",      // wrong element type
        R"([{"bounds":{"x":0,"y":0,"width":1,"height":1},"active":1.5,"urls":["a"]}])", // not an integer
        R"([{"bounds":{"x":0,"y":0,"width":1,"height":1},"active":"1","urls":["a"]}])",
        R"([{"bounds":{"x":0,"y":0,"width":1,"height":1},"mode":1,"urls":["a"]}])",
        R"([{"bounds":{"x":0,"y":0,"width":1,"height":1},"urls":["a"]}, 5])",
    };
    for (const char* output : cases)
        EXPECT_EQ(parseWindows(QString::fromUtf8(output)), std::nullopt) << output;
    // An empty array is valid and means that there are no windows, which callers can tell apart
    // from output that could not be read.
    EXPECT_EQ(parseWindows(QStringLiteral("[]")), QList<ScriptWindow>{});
}
