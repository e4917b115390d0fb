/*
 * Turns rule triggers into JSON and back, maps actions to their raw text, and keeps the version
 * numbers that show when rules have changed. A rule stores only the encoded trigger and the action
 * text; trigger() and action() interpret them when read. Each setter stores the value, takes a new
 * number from one process-wide counter, passes it to the rule's workspace if there is one, and
 * only then notifies. Decoding reports failure as an empty optional, with a message if the caller
 * supplied a place for it.
 */
#include "model/AutomationRule.h"

#include "model/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>
#include <cmath>

namespace zenspan {

const QString AutomationRule::Trigger::invalidKeyCountMessage =
    QStringLiteral("Invalid number of keys found, expected one.");

namespace {

// The order must match both Trigger::Kind and the alternatives of Trigger::Value: toJson() indexes
// this table with the variant's index, and fromJson() casts a position in it to Kind.
const char* const kCaseNames[] = {"displayConnected", "displayDisconnected", "schedule",
                                  "wifiNetwork", "appLaunched"};

void setError(QString* error, const QString& text)
{
    // Callers that don't need the reason pass null, as decodedTrigger() does by default.
    if (error)
        *error = text;
}

QString missingKey(const QString& key)
{
    return QStringLiteral("No value associated with key \"%1\".").arg(key);
}

// A JSON number that is a whole number in the signed 64-bit range.
std::optional<qint64> integerValue(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger() returns its argument when the number is not a whole 64-bit one, so two different
    // defaults expose that case: 30.5 gives 0 and 1, while 30 gives 30 both times. A single call
    // could not tell a stored 0 from a failure.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b)   // not integral, or out of range
        return std::nullopt;
    return a;
}

bool isFinite(const DisplayRef& d)
{
    return std::isfinite(d.width) && std::isfinite(d.height);
}

} // namespace

// --- Trigger -------------------------------------------------------------------------------

QJsonObject AutomationRule::Trigger::toJson() const
{
    QJsonObject payload;
    // Both display cases write the same payload, so only the outer case name tells them apart.
    if (auto* c = get<DisplayConnected>()) {
        payload.insert(QStringLiteral("_0"), c->display.toJson());
    } else if (auto* d = get<DisplayDisconnected>()) {
        payload.insert(QStringLiteral("_0"), d->display.toJson());
    } else if (auto* s = get<Schedule>()) {
        QJsonArray days;
        // The set iterates in ascending order, so equal schedules give equal text: days inserted
        // as 7, 2 are written as [2,7].
        for (qint64 day : s->weekdays)
            days.append(day);
        payload.insert(QStringLiteral("minuteOfDay"), s->minuteOfDay);
        payload.insert(QStringLiteral("weekdays"), days);
    } else if (auto* w = get<WifiNetwork>()) {
        payload.insert(QStringLiteral("ssid"), w->ssid);
    } else if (auto* a = get<AppLaunched>()) {
        payload.insert(QStringLiteral("bundleID"), a->bundleID);
    }
    QJsonObject outer;
    outer.insert(QLatin1String(kCaseNames[m_value.index()]), payload);
    return outer;
}

QByteArray AutomationRule::Trigger::encoded() const
{
    // A display size that is not a finite number has no JSON form: the encoding fails.
    if (auto* c = get<DisplayConnected>(); c && !isFinite(c->display))
        return {};
    if (auto* d = get<DisplayDisconnected>(); d && !isFinite(d->display))
        return {};
    // Without the checks above, such a size would be written as null, which does not decode as a
    // number. The empty result they return instead reads back as no trigger.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<AutomationRule::Trigger> AutomationRule::Trigger::fromJson(const QJsonValue& value,
                                                                         QString* error)
{
    if (!value.isObject()) {
        setError(error, QStringLiteral("Expected to decode a dictionary."));
        return std::nullopt;
    }
    const QJsonObject outer = value.toObject();
    int found = -1;
    int count = 0;
    // All the names are tried even after a match, so that a second case is noticed: an object with
    // both "schedule" and "wifiNetwork" ends with a count of 2 and is refused. The bound must
    // equal the length of kCaseNames.
    for (int i = 0; i < 5; ++i) {
        if (outer.contains(QLatin1String(kCaseNames[i]))) {
            found = i;
            ++count;
        }
    }
    if (count != 1) {
        setError(error, invalidKeyCountMessage);
        return std::nullopt;
    }
    const QJsonValue inner = outer.value(QLatin1String(kCaseNames[found]));
    if (!inner.isObject()) {
        setError(error, QStringLiteral("Expected to decode a dictionary."));
        return std::nullopt;
    }
    const QJsonObject payload = inner.toObject();
    // An explicit null counts as a missing key and gives the same message.
    auto require = [&](const char* key) -> std::optional<QJsonValue> {
        const QString k = QLatin1String(key);
        if (!payload.contains(k) || payload.value(k).isNull()) {
            setError(error, missingKey(k));
            return std::nullopt;
        }
        return payload.value(k);
    };
    auto text = [&](const char* key) -> std::optional<QString> {
        auto v = require(key);
        if (!v)
            return std::nullopt;
        if (!v->isString()) {
            setError(error, QStringLiteral("Expected a string for \"%1\".").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v->toString();
    };

    switch (Kind(found)) {
    case Kind::displayConnected:
    case Kind::displayDisconnected: {
        auto v = require("_0");
        if (!v)
            return std::nullopt;
        // DisplayRef::fromJson() fills in the error itself, so nothing is added here.
        auto display = DisplayRef::fromJson(*v, error);
        if (!display)
            return std::nullopt;
        if (Kind(found) == Kind::displayConnected)
            return Trigger(DisplayConnected{*display});
        return Trigger(DisplayDisconnected{*display});
    }
    case Kind::schedule: {
        // Both keys are checked for presence before either value is checked for type, so a missing
        // "weekdays" is reported ahead of a "minuteOfDay" of the wrong type.
        auto minute = require("minuteOfDay");
        if (!minute)
            return std::nullopt;
        auto days = require("weekdays");
        if (!days)
            return std::nullopt;
        Schedule schedule;
        auto m = integerValue(*minute);
        if (!m) {
            setError(error, QStringLiteral("Expected an integer for \"minuteOfDay\"."));
            return std::nullopt;
        }
        schedule.minuteOfDay = *m;
        if (!days->isArray()) {
            setError(error, QStringLiteral("Expected an array for \"weekdays\"."));
            return std::nullopt;
        }
        // One bad element rejects the whole trigger. An empty array is accepted and gives an empty
        // set, and [2,3,2] gives {2,3}.
        for (const QJsonValue& d : days->toArray()) {
            auto day = integerValue(d);
            if (!day) {
                setError(error, QStringLiteral("Expected an integer in \"weekdays\"."));
                return std::nullopt;
            }
            schedule.weekdays.insert(*day);
        }
        return Trigger(schedule);
    }
    case Kind::wifiNetwork: {
        auto ssid = text("ssid");
        if (!ssid)
            return std::nullopt;
        return Trigger(WifiNetwork{*ssid});
    }
    case Kind::appLaunched: {
        auto bundleID = text("bundleID");
        if (!bundleID)
            return std::nullopt;
        return Trigger(AppLaunched{*bundleID});
    }
    }
    return std::nullopt;
}

std::optional<AutomationRule::Trigger> AutomationRule::Trigger::decode(const QByteArray& data,
                                                                       QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, parseError.errorString());
        return std::nullopt;
    }
    // Valid JSON may also be an array. doc.object() would then be empty, and fromJson() would
    // blame the number of keys instead of the type.
    if (!doc.isObject()) {
        setError(error, QStringLiteral("Expected to decode a dictionary."));
        return std::nullopt;
    }
    return fromJson(doc.object(), error);
}

size_t qHash(const AutomationRule::Trigger& trigger, size_t seed) noexcept
{
    using T = AutomationRule::Trigger;
    // The kind goes in first, so a network and an application with the same text start from
    // different seeds.
    size_t h = ::qHash(int(trigger.kind()), seed);
    if (auto* c = trigger.get<T::DisplayConnected>())
        return qHash(c->display, h);
    if (auto* d = trigger.get<T::DisplayDisconnected>())
        return qHash(d->display, h);
    if (auto* s = trigger.get<T::Schedule>()) {
        h = ::qHash(s->minuteOfDay, h);
        // Ascending order of the set makes equal schedules hash alike, however their days were
        // inserted.
        for (qint64 day : s->weekdays)
            h = ::qHash(day, h);
        return h;
    }
    if (auto* w = trigger.get<T::WifiNetwork>())
        return ::qHash(w->ssid, h);
    if (auto* a = trigger.get<T::AppLaunched>())
        return ::qHash(a->bundleID, h);
    return h;
}

// --- Action --------------------------------------------------------------------------------

const QList<AutomationRule::Action>& AutomationRule::allActions()
{
    // actionFromRaw() searches this list, so an action left out of it could be written but not
    // read back.
    static const QList<Action> all = {Action::activateWorkspace,
                                      Action::rearrangeForBuiltInDisplay, Action::runShortcut};
    return all;
}

QString AutomationRule::rawValue(Action action)
{
    switch (action) {
    case Action::activateWorkspace: return QStringLiteral("activateWorkspace");
    case Action::rearrangeForBuiltInDisplay: return QStringLiteral("rearrangeForBuiltInDisplay");
    case Action::runShortcut: return QStringLiteral("runShortcut");
    }
    return QStringLiteral("activateWorkspace");
}

std::optional<AutomationRule::Action> AutomationRule::actionFromRaw(const QString& raw)
{
    // The match is exact, including case; unknown text gives no action, and action() then chooses
    // the default.
    for (Action a : allActions()) {
        if (rawValue(a) == raw)
            return a;
    }
    return std::nullopt;
}

// --- AutomationRule ------------------------------------------------------------------------

namespace {

// Versions of rule fields, and of everything else rule snapshots read: never the same twice in
// a process. Counted atomically, though models live on the GUI thread: a store read elsewhere
// makes its models there.
std::atomic<quint64> g_lastVersion{0};

quint64 nextFieldsVersion()
{
    // fetch_add() returns the value before the addition, so adding 1 gives the new number: the
    // first caller gets 1, and 0 is never handed out. Relaxed order is enough for distinct
    // numbers, but it does not publish other data between threads.
    return g_lastVersion.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

quint64 AutomationRule::snapshotInputsVersion()
{
    // Only reads the counter, so asking does not itself look like a change.
    return g_lastVersion.load(std::memory_order_relaxed);
}

quint64 AutomationRule::noteSnapshotInputsChanged()
{
    return nextFieldsVersion();
}

AutomationRule::AutomationRule(const Trigger& trigger, Action action, bool isEnabled,
                               QObject* parent)
    : WorkspaceChild(Kind::automationRule, parent)
{
    m_f.id = QUuid::createUuid();
    m_f.isEnabled = isEnabled;
    // Empty when a display size is not finite; the rule is still made, but trigger() then gives
    // none.
    m_f.triggerData = trigger.encoded();
    m_f.actionRaw = rawValue(action);
    m_version = nextFieldsVersion();
}

// Keeps the given id and texts without checking them; text that can't be understood shows up only
// when trigger() or action() is called. The version is new even when the fields are copied from
// another rule.
AutomationRule::AutomationRule(const Fields& fields, QObject* parent)
    : WorkspaceChild(Kind::automationRule, parent), m_f(fields), m_version(nextFieldsVersion())
{
}

#define ZENSPAN_SETTER(Type, setter, field)                                                   \
    void AutomationRule::setter(Type v)                                                       \
    {                                                                                         \
        m_f.field = v;                                                                        \
        m_version = nextFieldsVersion();                                                      \
        if (Workspace* w = workspace())                                                       \
            w->m_rulesVersion = m_version;                                                    \
        didWrite(#field);                                                                     \
    }

// Both version numbers are updated before didWrite(), so code that runs on the notification
// already sees them changed. A write outside these setters must take a new version too, or readers
// comparing numbers would keep old data.
ZENSPAN_SETTER(const QUuid&, setId, id)
ZENSPAN_SETTER(bool, setIsEnabled, isEnabled)
ZENSPAN_SETTER(const QByteArray&, setTriggerData, triggerData)
ZENSPAN_SETTER(const QString&, setActionRaw, actionRaw)
ZENSPAN_SETTER(const std::optional<QString>&, setShortcutName, shortcutName)

#undef ZENSPAN_SETTER

std::optional<AutomationRule::Trigger> AutomationRule::trigger() const
{
    // Returns a copy, which stays valid after the rule changes, unlike the reference from
    // decodedTrigger().
    return decodedTrigger();
}

const std::optional<AutomationRule::Trigger>& AutomationRule::decodedTrigger() const
{
    // Decoded once per stored text: the data is compared, not tracked, so any write of it
    // (a setter, a reload) is seen at the next read. Text still shared with the copy taken
    // at decoding is the same text (a write would have detached it), so its bytes need no
    // comparing.
    const bool same = m_decodedFrom
                      && ((m_decodedFrom->constData() == m_f.triggerData.constData()
                           && m_decodedFrom->size() == m_f.triggerData.size())
                          || *m_decodedFrom == m_f.triggerData);
    if (!same) {
        // A failed decode is remembered as well, so bad text is parsed once and not at every read.
        // This const method writes the cache, so one rule must not be read from two threads at
        // once.
        m_decoded = Trigger::decode(m_f.triggerData);
        m_decodedFrom = m_f.triggerData;
    }
    return m_decoded;
}

AutomationRule::Action AutomationRule::action() const
{
    // The fallback affects only the result: unknown text stays in actionRaw and is not
    // overwritten.
    return actionFromRaw(m_f.actionRaw).value_or(Action::activateWorkspace);
}

} // namespace zenspan
