#pragma once

#include "model/WindowState.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// The scripts that read and change browser windows, and the reading of their output. Scripts
// are JavaScript for Automation texts; every text value inside them is written as its JSON
// literal, so addresses and identifiers can never change what a script does.
namespace BrowserScripts {

// The Chromium family (8 identifiers), tested first whenever a browser is classified.
const QSet<QString>& chromiumBundleIDs();
// The Safari family (2 identifiers).
const QSet<QString>& safariBundleIDs();

enum class Family { chromium, safari };
// The family of `bundleID`, or none when it is not a browser.
std::optional<Family> family(const QString& bundleID);

// A window's bounds as the read script reports them, in screen points.
struct RawBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const RawBounds&, const RawBounds&) = default;
};

// One element of the read script's output.
struct RawWindow {
    RawBounds bounds;
    // Index of the active tab, counted from 1.
    std::optional<qint64> active;
    // "incognito" marks a private window (Chromium family only).
    std::optional<QString> mode;
    // One entry per tab; empty for a tab whose address is empty or unreadable.
    QStringList urls;
    friend bool operator==(const RawWindow&, const RawWindow&) = default;
};

// One browser window read by script.
struct ScriptWindow {
    QRectF frame;
    BrowserWindowState state;

    // None when the window shows no non-empty address. The active index is clamped into the
    // kept addresses.
    static std::optional<ScriptWindow> fromRaw(const RawWindow& raw);
    friend bool operator==(const ScriptWindow&, const ScriptWindow&) = default;
};

// The JSON literal of a text or a list of texts (forward slashes left as they are); "null"
// when it cannot be encoded.
QString jsLiteral(const QString& text);
QString jsLiteral(const QStringList& texts);

// The script that prints a JSON array with one object per window.
QString readScript(const QString& bundleID, bool isSafari);
// The script that opens a new window with `urls` and selects the tab at `activeIndex`
// (counted from 0; clamped into the list). `isPrivate` makes a Chromium window incognito.
QString openScript(const QString& bundleID, bool isSafari, const QStringList& urls, bool isPrivate,
                   qint64 activeIndex);
// The script that makes the window nearest to `frame` show exactly `urls`, in order.
QString updateScript(const QString& bundleID, bool isSafari, const QStringList& urls, const QRectF& frame);

// The read script's output as windows; none when it is not the expected JSON (an element
// without bounds or urls, or a value of the wrong type, fails the whole list).
std::optional<QList<ScriptWindow>> parseWindows(const QString& output);

} // namespace BrowserScripts

} // namespace zenspan
