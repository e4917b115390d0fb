#pragma once

#include "model/UnitRect.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace zenspan {

// One thing that this computer shares with the user's other computers: a kind, a record name
// and the payload, the canonical JSON of the kind's payload structure.
struct SyncRecord {
    // The seven kinds, in the order in which incoming records are applied. The raw value is
    // the record type.
    enum class Kind { workspace, app, rule, window, placement, activity, appUsage };
    static const QList<Kind>& allKinds();
    static QString rawValue(Kind kind);
    // Exact, case-sensitive match of a raw value; none for any other text.
    static std::optional<Kind> kindFromRaw(const QString& raw);

    // A record without its payload, as deletions name it.
    struct Key {
        Kind kind = Kind::workspace;
        QString name;
        friend bool operator==(const Key&, const Key&) = default;
    };

    Kind kind = Kind::workspace;
    QString name;
    QByteArray payload;

    // The SHA-256 of the payload as the ledger writes it, when already worked out (records
    // kept between builds carry it); not part of the value.
    QString payloadDigest = {};

    Key key() const { return {kind, name}; }
    friend bool operator==(const SyncRecord& a, const SyncRecord& b) {
        return a.kind == b.kind && a.name == b.name && a.payload == b.payload;
    }

    // The one record zone every record lives in.
    static const QString& zoneName(); // "Zenspan"
};

size_t qHash(const SyncRecord::Key& key, size_t seed = 0) noexcept;

// The payload structures, their canonical JSON and the record names.
namespace SyncRecords {

struct WorkspacePayload {
    QUuid id;
    QString name;
    QString colorRaw;
    QString icon;
    qint64 sortIndex = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<qint64> hotkeyKeyCode;
    std::optional<QString> hotkeyKeyLabel;
    std::optional<qint64> hotkeyModifiers;
    bool autoSaveEnabled = true;
    std::optional<bool> addsLaunchedApps;
    bool closeOtherWindows = false;
    bool minimizeOtherWindows = false;
    QStringList keepOtherWindowsBundleIDs;
    bool closeOtherAppsWindows = false;
    QStringList keepOtherAppsBundleIDs;
    QStringList contentOffBundleIDs;
    QStringList disabledStateOptionsRaw;
    std::optional<QByteArray> appVolumesData;
    friend bool operator==(const WorkspacePayload&, const WorkspacePayload&) = default;
};

struct AppPayload {
    QUuid workspaceID;
    QString bundleID;
    QString appName;
    qint64 order = 0;
    std::optional<QString> folderPath;
    std::optional<QString> filePath;
    QStringList urls;
    std::optional<QString> terminalCommand;
    friend bool operator==(const AppPayload&, const AppPayload&) = default;
};

struct RulePayload {
    QUuid workspaceID;
    QUuid id;
    bool isEnabled = true;
    QByteArray triggerData;
    QString actionRaw;
    std::optional<QString> shortcutName;
    friend bool operator==(const RulePayload&, const RulePayload&) = default;
};

struct WindowPayload {
    QUuid workspaceID;
    QUuid id;
    QString bundleID;
    QString appName;
    QString title;
    std::optional<QString> document;
    std::optional<QByteArray> stateData;
    std::optional<qint64> tabGroup;
    std::optional<qint64> tabIndex;
    std::optional<bool> tabSelected;
    friend bool operator==(const WindowPayload&, const WindowPayload&) = default;
};

struct PlacementPayload {
    QUuid workspaceID;
    QUuid windowID;
    QString deviceID;
    std::optional<QString> displayUUID;
    QString displayName;
    double displayWidth = 0;
    double displayHeight = 0;
    UnitRect frame;
    qint64 order = 0;
    friend bool operator==(const PlacementPayload&, const PlacementPayload&) = default;
};

struct ActivityPayload {
    QString deviceID;
    QUuid workspaceID;
    QDateTime start;
    QDateTime end;
    friend bool operator==(const ActivityPayload&, const ActivityPayload&) = default;
};

struct AppUsagePayload {
    QString deviceID;
    QUuid workspaceID;
    QString bundleID;
    QString appName;
    QDateTime day;
    double seconds = 0;
    friend bool operator==(const AppUsagePayload&, const AppUsagePayload&) = default;
};

// Canonical JSON: compact, keys sorted, absent optionals left out, dates as seconds since
// 2001-01-01, bytes as Base64, "/" as "\/", numbers in their shortest exact text. None when a
// number (a double, a date, a frame component) is not finite.
std::optional<QByteArray> encode(const WorkspacePayload& p);
std::optional<QByteArray> encode(const AppPayload& p);
std::optional<QByteArray> encode(const RulePayload& p);
std::optional<QByteArray> encode(const WindowPayload& p);
std::optional<QByteArray> encode(const PlacementPayload& p);
std::optional<QByteArray> encode(const ActivityPayload& p);
std::optional<QByteArray> encode(const AppUsagePayload& p);

// Strict decoding: every required key with a value of its type; optional keys may be absent
// or null; unknown keys ignored.
template <typename P>
std::optional<P> decode(const QByteArray& json);

// Whole seconds since 1970 (truncated toward zero); none for an invalid date.
std::optional<qint64> wholeSeconds(const QDateTime& date);

// Record names.
QString workspaceName(const QUuid& workspaceID);
QString appName(const QUuid& workspaceID, const QString& bundleID);
QString ruleName(const QUuid& ruleID);
QString windowName(const QUuid& syncID);
QString placementName(const QUuid& syncID, const QString& deviceID);
QString activityName(const QString& deviceID, const QUuid& workspaceID, const QDateTime& start);
QString appUsageName(const QString& deviceID, const QUuid& workspaceID, const QString& bundleID,
                     const QDateTime& day);

} // namespace SyncRecords
} // namespace zenspan

// Moved in memory as plain bytes: a list of hundreds of thousands of records grows without
// moving them one by one.
Q_DECLARE_TYPEINFO(zenspan::SyncRecord, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(zenspan::SyncRecord::Key, Q_RELOCATABLE_TYPE);
