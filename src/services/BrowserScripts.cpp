/*
 * Writes the automation scripts that read, open and update browser windows, and turns the reading
 * script's JSON output into window states. Nothing here runs a script: the functions return text,
 * and parseWindows() takes the output as text. Text from outside enters a script through
 * jsLiteral(), and numbers enter as plain decimals. Reading goes from JSON to RawWindow, which has
 * checked types, and then through ScriptWindow::fromRaw(), which drops empty addresses and bounds
 * the tab index. The two browser families differ mainly in how the active tab is selected and in
 * private windows.
 */
#include "services/BrowserScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace zenspan::BrowserScripts {

namespace {

QString firstLine(const QString& bundleID) {
    return QStringLiteral("const app = Application(") + jsLiteral(bundleID) + QStringLiteral(");");
}

// A whole number of points written in decimal, truncated toward zero.
QString truncatedDecimal(double value) {
    // Infinity and NaN have no decimal digits to write, so they become 0. A finite -12.7 becomes
    // -12.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double truncated = std::trunc(value);
    // The clamp also keeps the conversion to qint64 defined, since a double beyond the 64-bit
    // range must not be cast.
    constexpr double limit = 9007199254740992.0; // 2^53: every whole double below is exact
    return QString::number(qint64(std::clamp(truncated, -limit, limit)));
}

std::optional<double> number(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// A JSON integer: a number with no fraction that fits 64 bits.
std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    constexpr double two63 = 9223372036854775808.0;
    // The bounds are uneven on purpose: -2^63 fits qint64, while 2^63 is one past its largest
    // value. 3.0 passes as 3, and 2.5 is refused.
    if (std::trunc(d) != d || d < -two63 || d >= two63)
        return std::nullopt;
    return qint64(d);
}

// Checks one element of the script's output. A missing or wrongly typed required member gives
// nothing, and parseWindows() then rejects the whole output.
std::optional<RawWindow> rawWindow(const QJsonValue& element) {
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();

    const QJsonValue boundsValue = object.value(QLatin1String("bounds"));
    if (!boundsValue.isObject())
        return std::nullopt;
    const QJsonObject bounds = boundsValue.toObject();
    const auto x = number(bounds, QLatin1String("x"));
    const auto y = number(bounds, QLatin1String("y"));
    const auto width = number(bounds, QLatin1String("width"));
    const auto height = number(bounds, QLatin1String("height"));
    if (!x || !y || !width || !height)
        return std::nullopt;

    RawWindow raw;
    raw.bounds = RawBounds{*x, *y, *width, *height};

    // Optional members: absent or null mean absent; anything else must have the right type.
    const QJsonValue active = object.value(QLatin1String("active"));
    if (!active.isUndefined() && !active.isNull()) {
        // integer() gives nothing for a wrong type, which must not pass for an absent member: a
        // text or a 1.5 here rejects the window.
        raw.active = integer(active);
        if (!raw.active)
            return std::nullopt;
    }
    const QJsonValue mode = object.value(QLatin1String("mode"));
    if (!mode.isUndefined() && !mode.isNull()) {
        if (!mode.isString())
            return std::nullopt;
        raw.mode = mode.toString();
    }

    // Unlike active and mode, this member is required; an empty array is accepted here and dropped
    // later by fromRaw().
    const QJsonValue urls = object.value(QLatin1String("urls"));
    if (!urls.isArray())
        return std::nullopt;
    for (const QJsonValue& url : urls.toArray()) {
        if (!url.isString())
            return std::nullopt;
        raw.urls.append(url.toString());
    }
    return raw;
}

} // namespace

const QSet<QString>& chromiumBundleIDs() {
    static const QSet<QString> ids{
        QStringLiteral("com.google.Chrome"),       QStringLiteral("com.google.Chrome.beta"),
        QStringLiteral("com.google.Chrome.dev"),   QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("com.microsoft.edgemac"),   QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.vivaldi.Vivaldi"),     QStringLiteral("com.operasoftware.Opera"),
    };
    return ids;
}

const QSet<QString>& safariBundleIDs() {
    static const QSet<QString> ids{QStringLiteral("com.apple.Safari"),
                                   QStringLiteral("com.apple.SafariTechnologyPreview")};
    return ids;
}

std::optional<Family> family(const QString& bundleID) {
    if (chromiumBundleIDs().contains(bundleID))
        return Family::chromium;
    if (safariBundleIDs().contains(bundleID))
        return Family::safari;
    return std::nullopt;
}

// Gives nothing for a window without a single non-empty address, since there would be no content
// to save or reopen.
std::optional<ScriptWindow> ScriptWindow::fromRaw(const RawWindow& raw) {
    QStringList urls;
    for (const QString& url : raw.urls)
        if (!url.isEmpty())
            urls.append(url);
    if (urls.isEmpty())
        return std::nullopt;
    // The reported index comes from another application: clamp it without overflowing.
    const qint64 active = raw.active.value_or(1);
    const qint64 last = urls.size() - 1;
    // Turns the index from counting from 1 to counting from 0. Values below 1 are caught before
    // the subtraction, which would overflow for the smallest qint64. With two addresses, a
    // reported 7 becomes min(6, 1) = 1.
    const qint64 index = active < 1 ? 0 : std::min(active - 1, last);

    ScriptWindow window;
    window.frame = QRectF(raw.bounds.x, raw.bounds.y, raw.bounds.width, raw.bounds.height);
    window.state.urls = urls;
    window.state.activeIndex = index;
    // A window that reported no mode counts as not private. The Safari script never reports one.
    window.state.isPrivate = raw.mode && *raw.mode == QLatin1String("incognito");
    return window;
}

// The JSON writer does the quoting, so quotes, backslashes and line breaks in the text cannot end
// the script's string early.
QString jsLiteral(const QString& text) {
    // Encoded as the only element of an array, then unwrapped.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Output that is not an array has no brackets to strip; null is still a valid script value.
    if (json.size() < 2 || !json.startsWith('[') || !json.endsWith(']'))
        return QStringLiteral("null");
    // Removes the enclosing brackets: the array ["a"] becomes "a", with its quotes.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString jsLiteral(const QStringList& texts) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

// The value of the script's last expression is its result, so the JSON.stringify call must stay
// last. A tab whose address cannot be read gives an empty string and does not fail the whole
// script.
QString readScript(const QString& bundleID, bool isSafari) {
    QStringList lines{firstLine(bundleID)};
    if (isSafari) {
        // Windows without tabs, or that fail when asked for them, are filtered out before the
        // mapping. An unreadable current tab falls back to 1, the first.
        lines << QStringLiteral("JSON.stringify(app.windows().filter(w => { try { return w.tabs().length > 0 } catch (e) { return false } }).map(w => {")
              << QStringLiteral("  let active = 1; try { active = w.currentTab().index() } catch (e) {}")
              << QStringLiteral("  return { bounds: w.bounds(), active: active,")
              << QStringLiteral("           urls: w.tabs().map(t => { try { return t.url() || '' } catch (e) { return '' } }) };")
              << QStringLiteral("}));");
    } else {
        // The member names must match those that rawWindow() looks up.
        lines << QStringLiteral("JSON.stringify(app.windows().map(w => ({")
              << QStringLiteral("  bounds: w.bounds(), active: w.activeTabIndex(), mode: w.mode(),")
              << QStringLiteral("  urls: w.tabs().map(t => { try { return t.url() || '' } catch (e) { return '' } })")
              << QStringLiteral("})));");
    }
    return lines.join(u'\n');
}

QString openScript(const QString& bundleID, bool isSafari, const QStringList& urls, bool isPrivate,
                   qint64 activeIndex) {
    // An index past the list would select no tab and fail the script after the window was
    // made: keep it on a tab that exists.
    const qint64 last = std::max<qint64>(0, urls.size() - 1);
    // An empty list gives last 0, not -1, which keeps the clamp's bounds in order. For three
    // addresses and index 5 the result is 2: Safari takes w.tabs[2], while Chromium is given 3
    // because activeTabIndex counts from 1.
    const qint64 index = std::clamp<qint64>(activeIndex, 0, last);

    QStringList lines{firstLine(bundleID)};
    lines << QStringLiteral("const urls = ") + jsLiteral(urls) + u';';
    if (isSafari) {
        // The new window's own tab takes the first address and the rest are added after it, so no
        // blank tab remains. The script relies on the new window being the first in app.windows.
        lines << QStringLiteral("app.Document().make();")
              << QStringLiteral("const w = app.windows[0];")
              << QStringLiteral("w.currentTab.url = urls[0];")
              << QStringLiteral("for (let i = 1; i < urls.length; i++) { w.tabs.push(app.Tab({url: urls[i]})); }")
              << QStringLiteral("w.currentTab = w.tabs[") + QString::number(index) + QStringLiteral("];");
    } else {
        // The private flag has an effect in this branch only, through the mode given when the
        // window is made.
        lines << QStringLiteral("app.Window(") + (isPrivate ? QStringLiteral("{mode: 'incognito'}") : QStringLiteral("{}"))
                     + QStringLiteral(").make();")
              << QStringLiteral("const w = app.windows[0];")
              << QStringLiteral("w.tabs[0].url = urls[0];")
              << QStringLiteral("for (let i = 1; i < urls.length; i++) { w.tabs.push(app.Tab({url: urls[i]})); }")
              << QStringLiteral("w.activeTabIndex = ") + QString::number(index + 1) + u';';
    }
    lines << QStringLiteral("'ok';");
    return lines.join(u'\n');
}

// Changes the tabs of an open window in place. The window is the one whose position and size
// differ least from the frame in total: one 10 points further right and 10 lower in height scores
// 20. There is no upper limit, so the nearest window is taken however far away it is; only when no
// window can be measured does the script throw.
QString updateScript(const QString& bundleID, bool isSafari, const QStringList& urls, const QRectF& frame) {
    QStringList lines{firstLine(bundleID)};
    lines << QStringLiteral("const urls = ") + jsLiteral(urls) + u';'
          << QStringLiteral("const target = {x: %1, y: %2, width: %3, height: %4};")
                 .arg(truncatedDecimal(frame.x()), truncatedDecimal(frame.y()),
                      truncatedDecimal(frame.width()), truncatedDecimal(frame.height()))
          << QStringLiteral(R"(const key = u => String(u || '').toLowerCase().replace(/^[a-z]+:\/\//, '').replace(/^www\./, '').replace(/\/+$/, '');)")
          << QStringLiteral("let w = null, best = Infinity;")
          << QStringLiteral("for (const win of app.windows()) {")
          << QStringLiteral("  let b; try { b = win.bounds(); } catch (e) { continue; }")
          << QStringLiteral("  const d = Math.abs(b.x - target.x) + Math.abs(b.y - target.y)")
          << QStringLiteral("    + Math.abs(b.width - target.width) + Math.abs(b.height - target.height);")
          << QStringLiteral("  if (d < best) { best = d; w = win; }")
          << QStringLiteral("}")
          << QStringLiteral("if (!w) throw new Error('window not found');")
          << QStringLiteral("const tabURL = t => { try { return t.url() || ''; } catch (e) { return ''; } };")
          << QStringLiteral("const wanted = urls.map(key);")
          << QStringLiteral("const old = w.tabs();")
          << QStringLiteral("const kept = old.filter(t => wanted.includes(key(tabURL(t))));")
          << QStringLiteral("let same = 0;")
          << QStringLiteral("while (same < kept.length && same < wanted.length && key(tabURL(kept[same])) === wanted[same]) { same++; }")
          << QStringLiteral("const keep = kept.slice(0, same);")
          << QStringLiteral("for (let i = same; i < urls.length; i++) { w.tabs.push(app.Tab({url: urls[i]})); }")
          << QStringLiteral("for (let i = old.length - 1; i >= 0; i--) {")
          << QStringLiteral("  if (!keep.includes(old[i])) { old[i].close(); }")
          << QStringLiteral("}")
          << QStringLiteral("const index = 0;")
          << (isSafari ? QStringLiteral("w.currentTab = w.tabs[index];") : QStringLiteral("w.activeTabIndex = index + 1;"))
          << QStringLiteral("'ok';");
    return lines.join(u'\n');
}

// No value means the output could not be understood; an empty list means it was valid but held no
// window with an address.
std::optional<QList<ScriptWindow>> parseWindows(const QString& output) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<RawWindow> raws;
    for (const QJsonValue& element : document.array()) {
        auto raw = rawWindow(element);
        // One malformed window discards everything, so a partial reading is never taken for the
        // full set of windows.
        if (!raw)
            return std::nullopt;
        raws.append(std::move(*raw));
    }
    QList<ScriptWindow> windows;
    // Windows without addresses are left out here, so a position in the result need not match the
    // position in the script's output.
    for (const RawWindow& raw : raws)
        if (auto window = ScriptWindow::fromRaw(raw))
            windows.append(std::move(*window));
    return windows;
}

} // namespace zenspan::BrowserScripts
