/*
 * Turns the payloads of synced records into JSON bytes and back, and builds the names that records
 * go by. Each payload type has an encode() and a decode() that must agree on the key texts and on
 * which fields are optional. Encoding refuses invalid dates; decoding reads all fields through one
 * ObjectReader and asks it once, at the end, whether they were all good. Names are derived from
 * identifiers and times alone, so the same inputs give the same name wherever they are computed.
 */
#include "sync/SyncRecord.h"

#include "support/Json.h"

#include <QHash>
#include <QJsonObject>

namespace zenspan {

using json::insertIfPresent;
using json::ObjectReader;

// kindFromRaw() searches only this list, so a new kind has to be added here as well as in
// rawValue().
const QList<SyncRecord::Kind>& SyncRecord::allKinds() {
    static const QList<Kind> kinds{Kind::workspace, Kind::app, Kind::rule, Kind::window,
                                   Kind::placement, Kind::activity, Kind::appUsage};
    return kinds;
}

// These texts are part of the ledger's stored keys. If one changed, kindFromRaw() would no longer
// know the old entries, and SyncLedger::diff() would skip them as deletions while taking the
// records for unsent ones. They must also stay free of colons, since the ledger splits its keys at
// the first one.
QString SyncRecord::rawValue(Kind kind) {
    switch (kind) {
    case Kind::workspace: return QStringLiteral("Workspace");
    case Kind::app: return QStringLiteral("WorkspaceApp");
    case Kind::rule: return QStringLiteral("Rule");
    case Kind::window: return QStringLiteral("Window");
    case Kind::placement: return QStringLiteral("Placement");
    case Kind::activity: return QStringLiteral("Activity");
    case Kind::appUsage: return QStringLiteral("AppUsage");
    }
    return {};
}

// The match is exact and case-sensitive: "Rule" is found, "rule" is not.
std::optional<SyncRecord::Kind> SyncRecord::kindFromRaw(const QString& raw) {
    for (Kind kind : allKinds())
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

const QString& SyncRecord::zoneName() {
    static const QString name = QStringLiteral("Zenspan");
    return name;
}

size_t qHash(const SyncRecord::Key& key, size_t seed) noexcept {
    // The kind is mixed in because names alone can coincide across kinds: workspaces, rules and
    // windows are all named by a bare UUID.
    return ::qHash(key.name, seed) ^ (size_t(key.kind) * 0x9e3779b9u);
}

namespace SyncRecords {

namespace {

template <typename T>
void put(QJsonObject& o, const char* key, const T& value) {
    o.insert(QLatin1String(key), json::encode(value));
}
// For optional fields, which decode() reads with opt(); fields written with put() are read with
// req(). A field has to change sides in both functions together.
template <typename T>
void putIf(QJsonObject& o, const char* key, const std::optional<T>& value) {
    insertIfPresent(o, QLatin1String(key), value);
}

// Writing can fail too, so an encode() whose dates are valid may still return none.
std::optional<QByteArray> finish(const QJsonObject& o) { return json::write(o); }

// Returns a plain value even when the field is missing or of the wrong type. The reader remembers
// the failure, so a result may be used only after ok() has been asked.
template <typename T>
T req(ObjectReader& r, const char* key) {
    return r.required<T>(QLatin1String(key));
}
template <typename T>
std::optional<T> opt(ObjectReader& r, const char* key) {
    return r.optional<T>(QLatin1String(key));
}

// An array or a bare value is valid JSON but no payload; it is refused here, before a field is
// looked up.
std::optional<ObjectReader> reader(const QByteArray& text) {
    auto value = json::parse(text);
    if (!value || !value->isObject())
        return std::nullopt;
    return ObjectReader(*value);
}

} // namespace

std::optional<QByteArray> encode(const WorkspacePayload& p) {
    QJsonObject o;
    put(o, "id", p.id);
    put(o, "name", p.name);
    put(o, "colorRaw", p.colorRaw);
    put(o, "icon", p.icon);
    put(o, "sortIndex", p.sortIndex);
    // decode() requires both dates, so a payload with an invalid one is refused whole; the fields
    // already put into `o` are dropped with it.
    if (!p.createdAt.isValid() || !p.updatedAt.isValid())
        return std::nullopt;
    put(o, "createdAt", p.createdAt);
    put(o, "updatedAt", p.updatedAt);
    putIf(o, "hotkeyKeyCode", p.hotkeyKeyCode);
    putIf(o, "hotkeyKeyLabel", p.hotkeyKeyLabel);
    putIf(o, "hotkeyModifiers", p.hotkeyModifiers);
    put(o, "autoSaveEnabled", p.autoSaveEnabled);
    // Unlike the switches around it, this one may be unset, and unset is kept distinct from false.
    putIf(o, "addsLaunchedApps", p.addsLaunchedApps);
    put(o, "closeOtherWindows", p.closeOtherWindows);
    put(o, "minimizeOtherWindows", p.minimizeOtherWindows);
    put(o, "keepOtherWindowsBundleIDs", p.keepOtherWindowsBundleIDs);
    put(o, "closeOtherAppsWindows", p.closeOtherAppsWindows);
    put(o, "keepOtherAppsBundleIDs", p.keepOtherAppsBundleIDs);
    put(o, "contentOffBundleIDs", p.contentOffBundleIDs);
    put(o, "disabledStateOptionsRaw", p.disabledStateOptionsRaw);
    putIf(o, "appVolumesData", p.appVolumesData);
    return finish(o);
}

// The payload holds both parts that appName() joins, the workspace and the bundle ID, so the
// record's name can be rebuilt from its contents.
std::optional<QByteArray> encode(const AppPayload& p) {
    QJsonObject o;
    put(o, "workspaceID", p.workspaceID);
    put(o, "bundleID", p.bundleID);
    put(o, "appName", p.appName);
    put(o, "order", p.order);
    putIf(o, "folderPath", p.folderPath);
    putIf(o, "filePath", p.filePath);
    put(o, "urls", p.urls);
    putIf(o, "terminalCommand", p.terminalCommand);
    return finish(o);
}

std::optional<QByteArray> encode(const RulePayload& p) {
    QJsonObject o;
    put(o, "workspaceID", p.workspaceID);
    put(o, "id", p.id);
    put(o, "isEnabled", p.isEnabled);
    // Carried as bytes whose contents are not looked into here; a malformed trigger shows only
    // where it is used.
    put(o, "triggerData", p.triggerData);
    put(o, "actionRaw", p.actionRaw);
    putIf(o, "shortcutName", p.shortcutName);
    return finish(o);
}

std::optional<QByteArray> encode(const WindowPayload& p) {
    QJsonObject o;
    put(o, "workspaceID", p.workspaceID);
    put(o, "id", p.id);
    put(o, "bundleID", p.bundleID);
    put(o, "appName", p.appName);
    put(o, "title", p.title);
    putIf(o, "document", p.document);
    putIf(o, "stateData", p.stateData);
    // The three tab fields are written independently, so a reader can't assume that one being
    // present means the others are.
    putIf(o, "tabGroup", p.tabGroup);
    putIf(o, "tabIndex", p.tabIndex);
    putIf(o, "tabSelected", p.tabSelected);
    return finish(o);
}

std::optional<QByteArray> encode(const PlacementPayload& p) {
    QJsonObject o;
    put(o, "workspaceID", p.workspaceID);
    put(o, "windowID", p.windowID);
    put(o, "deviceID", p.deviceID);
    putIf(o, "displayUUID", p.displayUUID);
    put(o, "displayName", p.displayName);
    put(o, "displayWidth", p.displayWidth);
    put(o, "displayHeight", p.displayHeight);
    // The rectangle gets an object of its own, which decode() accepts or refuses as a unit.
    QJsonObject frame;
    put(frame, "x", p.frame.x);
    put(frame, "y", p.frame.y);
    put(frame, "width", p.frame.width);
    put(frame, "height", p.frame.height);
    o.insert(QStringLiteral("frame"), frame);
    put(o, "order", p.order);
    return finish(o);
}

std::optional<QByteArray> encode(const ActivityPayload& p) {
    // Only the validity of the dates is checked; that the end follows the start is up to the
    // caller.
    if (!p.start.isValid() || !p.end.isValid())
        return std::nullopt;
    QJsonObject o;
    put(o, "deviceID", p.deviceID);
    put(o, "workspaceID", p.workspaceID);
    put(o, "start", p.start);
    put(o, "end", p.end);
    return finish(o);
}

std::optional<QByteArray> encode(const AppUsagePayload& p) {
    // The day is also part of the record's name, where an invalid one would leave an empty ending.
    if (!p.day.isValid())
        return std::nullopt;
    QJsonObject o;
    put(o, "deviceID", p.deviceID);
    put(o, "workspaceID", p.workspaceID);
    put(o, "bundleID", p.bundleID);
    put(o, "appName", p.appName);
    put(o, "day", p.day);
    put(o, "seconds", p.seconds);
    return finish(o);
}

// None covers text that is not a JSON object as well as a field that is missing or of the wrong
// type; the caller can't tell these apart. The other decode() functions follow the same pattern.
template <>
std::optional<WorkspacePayload> decode<WorkspacePayload>(const QByteArray& text) {
    auto r = reader(text);
    if (!r)
        return std::nullopt;
    WorkspacePayload p;
    p.id = req<QUuid>(*r, "id");
    p.name = req<QString>(*r, "name");
    p.colorRaw = req<QString>(*r, "colorRaw");
    p.icon = req<QString>(*r, "icon");
    p.sortIndex = req<qint64>(*r, "sortIndex");
    p.createdAt = req<QDateTime>(*r, "createdAt");
    p.updatedAt = req<QDateTime>(*r, "updatedAt");
    p.hotkeyKeyCode = opt<qint64>(*r, "hotkeyKeyCode");
    p.hotkeyKeyLabel = opt<QString>(*r, "hotkeyKeyLabel");
    p.hotkeyModifiers = opt<qint64>(*r, "hotkeyModifiers");
    p.autoSaveEnabled = req<bool>(*r, "autoSaveEnabled");
    p.addsLaunchedApps = opt<bool>(*r, "addsLaunchedApps");
    p.closeOtherWindows = req<bool>(*r, "closeOtherWindows");
    p.minimizeOtherWindows = req<bool>(*r, "minimizeOtherWindows");
    p.keepOtherWindowsBundleIDs = req<QStringList>(*r, "keepOtherWindowsBundleIDs");
    p.closeOtherAppsWindows = req<bool>(*r, "closeOtherAppsWindows");
    p.keepOtherAppsBundleIDs = req<QStringList>(*r, "keepOtherAppsBundleIDs");
    p.contentOffBundleIDs = req<QStringList>(*r, "contentOffBundleIDs");
    p.disabledStateOptionsRaw = req<QStringList>(*r, "disabledStateOptionsRaw");
    p.appVolumesData = opt<QByteArray>(*r, "appVolumesData");
    // One test for all the reads above. They run to the end even after a failure, so until this
    // point `p` may hold values that were never in the text.
    if (!r->ok())
        return std::nullopt;
    return p;
}

template <>
std::optional<AppPayload> decode<AppPayload>(const QByteArray& text) {
    auto r = reader(text);
    if (!r)
        return std::nullopt;
    AppPayload p;
    p.workspaceID = req<QUuid>(*r, "workspaceID");
    p.bundleID = req<QString>(*r, "bundleID");
    p.appName = req<QString>(*r, "appName");
    p.order = req<qint64>(*r, "order");
    p.folderPath = opt<QString>(*r, "folderPath");
    p.filePath = opt<QString>(*r, "filePath");
    p.urls = req<QStringList>(*r, "urls");
    p.terminalCommand = opt<QString>(*r, "terminalCommand");
    if (!r->ok())
        return std::nullopt;
    return p;
}

template <>
std::optional<RulePayload> decode<RulePayload>(const QByteArray& text) {
    auto r = reader(text);
    if (!r)
        return std::nullopt;
    RulePayload p;
    p.workspaceID = req<QUuid>(*r, "workspaceID");
    p.id = req<QUuid>(*r, "id");
    p.isEnabled = req<bool>(*r, "isEnabled");
    p.triggerData = req<QByteArray>(*r, "triggerData");
    // Any text is accepted as the action; whether it names a known one is for the caller to find
    // out.
    p.actionRaw = req<QString>(*r, "actionRaw");
    p.shortcutName = opt<QString>(*r, "shortcutName");
    if (!r->ok())
        return std::nullopt;
    return p;
}

template <>
std::optional<WindowPayload> decode<WindowPayload>(const QByteArray& text) {
    auto r = reader(text);
    if (!r)
        return std::nullopt;
    WindowPayload p;
    p.workspaceID = req<QUuid>(*r, "workspaceID");
    p.id = req<QUuid>(*r, "id");
    p.bundleID = req<QString>(*r, "bundleID");
    p.appName = req<QString>(*r, "appName");
    p.title = req<QString>(*r, "title");
    // Optional, while the title above is required: a window without a document decodes, one
    // without the title key does not.
    p.document = opt<QString>(*r, "document");
    p.stateData = opt<QByteArray>(*r, "stateData");
    p.tabGroup = opt<qint64>(*r, "tabGroup");
    p.tabIndex = opt<qint64>(*r, "tabIndex");
    p.tabSelected = opt<bool>(*r, "tabSelected");
    if (!r->ok())
        return std::nullopt;
    return p;
}

template <>
std::optional<PlacementPayload> decode<PlacementPayload>(const QByteArray& text) {
    auto r = reader(text);
    if (!r)
        return std::nullopt;
    PlacementPayload p;
    p.workspaceID = req<QUuid>(*r, "workspaceID");
    p.windowID = req<QUuid>(*r, "windowID");
    p.deviceID = req<QString>(*r, "deviceID");
    p.displayUUID = opt<QString>(*r, "displayUUID");
    p.displayName = req<QString>(*r, "displayName");
    p.displayWidth = req<double>(*r, "displayWidth");
    p.displayHeight = req<double>(*r, "displayHeight");
    // The inner reader keeps its own record of failures, which the outer one does not see.
    // Returning none is what passes them on: a frame without "width" makes f.ok() false, the
    // required "frame" fails, and r->ok() then refuses the placement.
    p.frame = r->required(QStringLiteral("frame"), [](const QJsonValue& v) -> std::optional<UnitRect> {
        if (!v.isObject())
            return std::nullopt;
        ObjectReader f(v);
        UnitRect rect;
        rect.x = f.required<double>(QStringLiteral("x"));
        rect.y = f.required<double>(QStringLiteral("y"));
        rect.width = f.required<double>(QStringLiteral("width"));
        rect.height = f.required<double>(QStringLiteral("height"));
        return f.ok() ? std::optional(rect) : std::nullopt;
    });
    p.order = req<qint64>(*r, "order");
    if (!r->ok())
        return std::nullopt;
    return p;
}

template <>
std::optional<ActivityPayload> decode<ActivityPayload>(const QByteArray& text) {
    auto r = reader(text);
    if (!r)
        return std::nullopt;
    ActivityPayload p;
    p.deviceID = req<QString>(*r, "deviceID");
    p.workspaceID = req<QUuid>(*r, "workspaceID");
    p.start = req<QDateTime>(*r, "start");
    // Required like the start, so an activity that has not ended can't be represented.
    p.end = req<QDateTime>(*r, "end");
    if (!r->ok())
        return std::nullopt;
    return p;
}

template <>
std::optional<AppUsagePayload> decode<AppUsagePayload>(const QByteArray& text) {
    auto r = reader(text);
    if (!r)
        return std::nullopt;
    AppUsagePayload p;
    p.deviceID = req<QString>(*r, "deviceID");
    p.workspaceID = req<QUuid>(*r, "workspaceID");
    p.bundleID = req<QString>(*r, "bundleID");
    p.appName = req<QString>(*r, "appName");
    // Read back as a full date and time, not a calendar date; appUsageName() depends on its exact
    // second.
    p.day = req<QDateTime>(*r, "day");
    p.seconds = req<double>(*r, "seconds");
    if (!r->ok())
        return std::nullopt;
    return p;
}

// 1999 ms gives 1 and -1999 ms gives -1, so all instants less than a second either side of the
// 1970 epoch give 0.
std::optional<qint64> wholeSeconds(const QDateTime& date) {
    if (!date.isValid())
        return std::nullopt;
    return date.toMSecsSinceEpoch() / 1000; // C++ division truncates toward zero
}

namespace {
// An invalid date becomes empty text, so names built from it end in a slash and coincide. encode()
// refuses activities and app usage with such dates.
QString secondsText(const QDateTime& date) {
    auto s = wholeSeconds(date);
    return s ? QString::number(*s) : QString();
}
} // namespace

QString workspaceName(const QUuid& workspaceID) { return json::uuidText(workspaceID); }
// A UUID contains no slash, so the first slash in the name always ends the workspace part,
// whatever the bundle ID holds.
QString appName(const QUuid& workspaceID, const QString& bundleID) {
    return json::uuidText(workspaceID) + QLatin1Char('/') + bundleID;
}
QString ruleName(const QUuid& ruleID) { return json::uuidText(ruleID); }
QString windowName(const QUuid& syncID) { return json::uuidText(syncID); }
// The device is part of the name, so each computer has its own placement of a shared window and
// does not overwrite another's.
QString placementName(const QUuid& syncID, const QString& deviceID) {
    return json::uuidText(syncID) + QLatin1Char('/') + deviceID;
}
// Starts within the same second share a name for one device and workspace: 5200 ms and 5900 ms
// both end in "/5".
QString activityName(const QString& deviceID, const QUuid& workspaceID, const QDateTime& start) {
    return deviceID + QLatin1Char('/') + json::uuidText(workspaceID) + QLatin1Char('/') + secondsText(start);
}
// Usage counted again for the same device, workspace, app and day gets the same name, so it is a
// newer version of one record and not a second one. For that, `day` has to be the same instant
// each time, to the second; two times of one calendar day give two names.
QString appUsageName(const QString& deviceID, const QUuid& workspaceID, const QString& bundleID,
                     const QDateTime& day) {
    return deviceID + QLatin1Char('/') + json::uuidText(workspaceID) + QLatin1Char('/') + bundleID +
           QLatin1Char('/') + secondsText(day);
}

} // namespace SyncRecords
} // namespace zenspan
