#pragma once

#include "model/DisplayRef.h"
#include "model/WorkspaceChild.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <set>
#include <variant>

namespace zenspan {

// When this happens, do that with this workspace. The trigger is stored as JSON
// (triggerData), the action as its raw text. Every setter notifies, also with an unchanged
// value.
class AutomationRule : public WorkspaceChild {
    Q_OBJECT
public:
    // What starts a rule: one of five cases with its payload.
    //
    // JSON: {"<case>": {...}}: the two display cases hold their DisplayRef under "_0", the
    // others their payload's labels, e.g. {"schedule":{"minuteOfDay":540,"weekdays":[2,3]}}.
    class Trigger {
    public:
        struct DisplayConnected {
            DisplayRef display;
            friend bool operator==(const DisplayConnected&, const DisplayConnected&) = default;
        };
        struct DisplayDisconnected {
            DisplayRef display;
            friend bool operator==(const DisplayDisconnected&, const DisplayDisconnected&) = default;
        };
        struct Schedule {
            qint64 minuteOfDay = 0;       // hour * 60 + minute, local time
            std::set<qint64> weekdays;    // 1 = Sunday … 7 = Saturday
            friend bool operator==(const Schedule&, const Schedule&) = default;
        };
        struct WifiNetwork {
            QString ssid;
            friend bool operator==(const WifiNetwork&, const WifiNetwork&) = default;
        };
        struct AppLaunched {
            QString bundleID;
            friend bool operator==(const AppLaunched&, const AppLaunched&) = default;
        };
        enum class Kind { displayConnected, displayDisconnected, schedule, wifiNetwork, appLaunched };
        using Value = std::variant<DisplayConnected, DisplayDisconnected, Schedule, WifiNetwork,
                                   AppLaunched>;

        // The decoding error when the object names no case or more than one.
        static const QString invalidKeyCountMessage;   // "Invalid number of keys found, expected one."

        Trigger(DisplayConnected v) : m_value(std::move(v)) {}
        Trigger(DisplayDisconnected v) : m_value(std::move(v)) {}
        Trigger(Schedule v) : m_value(std::move(v)) {}
        Trigger(WifiNetwork v) : m_value(std::move(v)) {}
        Trigger(AppLaunched v) : m_value(std::move(v)) {}

        Kind kind() const { return static_cast<Kind>(m_value.index()); }
        const Value& value() const { return m_value; }
        template <typename T>
        const T* get() const { return std::get_if<T>(&m_value); }

        friend bool operator==(const Trigger&, const Trigger&) = default;

        QJsonObject toJson() const;
        QByteArray encoded() const;
        // Exactly one case key (other keys ignored), and every key of its payload with a value
        // of the right type (extra keys ignored); repeated weekdays collapse.
        static std::optional<Trigger> fromJson(const QJsonValue& value, QString* error = nullptr);
        static std::optional<Trigger> decode(const QByteArray& data, QString* error = nullptr);

    private:
        Value m_value;
    };

    enum class Action { activateWorkspace, rearrangeForBuiltInDisplay, runShortcut };
    static const QList<Action>& allActions();
    static QString rawValue(Action action);
    static std::optional<Action> actionFromRaw(const QString& raw);

    struct Fields {
        QUuid id;
        bool isEnabled = true;
        QByteArray triggerData;
        QString actionRaw;
        std::optional<QString> shortcutName;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // Fresh id, the trigger's JSON, the action's raw text; no Shortcut, no workspace.
    AutomationRule(const Trigger& trigger, Action action, bool isEnabled,
                   QObject* parent = nullptr);
    explicit AutomationRule(const Fields& fields, QObject* parent = nullptr);

    const Fields& fields() const { return m_f; }

    const QUuid& id() const { return m_f.id; }
    void setId(const QUuid& v);
    bool isEnabled() const { return m_f.isEnabled; }
    void setIsEnabled(bool v);
    const QByteArray& triggerData() const { return m_f.triggerData; }
    void setTriggerData(const QByteArray& v);
    const QString& actionRaw() const { return m_f.actionRaw; }
    void setActionRaw(const QString& v);
    const std::optional<QString>& shortcutName() const { return m_f.shortcutName; }
    void setShortcutName(const std::optional<QString>& v);

    // triggerData decoded; none when it does not decode (empty data included).
    std::optional<Trigger> trigger() const;
    // The same without a copy; valid until the rule changes or is read again.
    const std::optional<Trigger>& decodedTrigger() const;
    // Tells these fields apart from every other rule's fields, and from this rule's own before
    // any write: a new number at construction and at every write.
    quint64 fieldsVersion() const { return m_version; }
    // A number that changes whenever something a rule's snapshot is made from may have changed:
    // any rule's fields, any workspace's id, order or list of rules, a rule or workspace made or
    // destroyed. Two reads that find the same number find the same workspaces holding the same
    // rules with the same fields.
    static quint64 snapshotInputsVersion();
    // Workspaces report here the changes of theirs that the number above covers; gives the new
    // number.
    static quint64 noteSnapshotInputsChanged();
    // actionRaw as an action; activateWorkspace when it names none.
    Action action() const;

private:
    friend class ModelContext;
    Fields m_f;
    quint64 m_version = 0;
    // The trigger decoded from m_decodedFrom (a copy of triggerData when it was decoded).
    mutable std::optional<QByteArray> m_decodedFrom;
    mutable std::optional<Trigger> m_decoded;
};

size_t qHash(const AutomationRule::Trigger& trigger, size_t seed = 0) noexcept;

} // namespace zenspan
