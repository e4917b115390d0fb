#pragma once

#include "model/AutomationRule.h"
#include "model/DisplayRef.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace zenspan {

// Something that automation rules react to.
class AutomationEvent {
public:
    struct DisplayConnected {
        DisplayRef display;
        friend bool operator==(const DisplayConnected&, const DisplayConnected&) = default;
    };
    struct DisplayDisconnected {
        DisplayRef display;
        friend bool operator==(const DisplayDisconnected&, const DisplayDisconnected&) = default;
    };
    struct AppLaunched {
        QString bundleID;
        friend bool operator==(const AppLaunched&, const AppLaunched&) = default;
    };
    struct WifiJoined {
        QString ssid;
        friend bool operator==(const WifiJoined&, const WifiJoined&) = default;
    };
    // A minute began. weekday: 1 = Sunday … 7 = Saturday; minuteOfDay = hour * 60 + minute.
    struct Minute {
        int weekday = 1;
        int minuteOfDay = 0;
        friend bool operator==(const Minute&, const Minute&) = default;
    };
    using Value = std::variant<DisplayConnected, DisplayDisconnected, AppLaunched, WifiJoined, Minute>;

    AutomationEvent(DisplayConnected v) : m_value(std::move(v)) {}
    AutomationEvent(DisplayDisconnected v) : m_value(std::move(v)) {}
    AutomationEvent(AppLaunched v) : m_value(std::move(v)) {}
    AutomationEvent(WifiJoined v) : m_value(std::move(v)) {}
    AutomationEvent(Minute v) : m_value(v) {}

    static AutomationEvent displayConnected(const DisplayRef& d) { return DisplayConnected{d}; }
    static AutomationEvent displayDisconnected(const DisplayRef& d) { return DisplayDisconnected{d}; }
    static AutomationEvent appLaunched(const QString& id) { return AppLaunched{id}; }
    static AutomationEvent wifiJoined(const QString& ssid) { return WifiJoined{ssid}; }
    static AutomationEvent minute(int weekday, int minuteOfDay) { return Minute{weekday, minuteOfDay}; }

    const Value& value() const { return m_value; }
    template <typename T>
    const T* get() const { return std::get_if<T>(&m_value); }

    friend bool operator==(const AutomationEvent&, const AutomationEvent&) = default;

private:
    Value m_value;
};

// One rule as a decision sees it, detached from the store. sortIndex is the owning
// workspace's place in the sidebar.
struct RuleSnapshot {
    QUuid workspaceID;
    qint64 sortIndex = 0;
    AutomationRule::Trigger trigger;
    AutomationRule::Action action = AutomationRule::Action::activateWorkspace;
    bool isEnabled = true;
    std::optional<QString> shortcut;

    friend bool operator==(const RuleSnapshot&, const RuleSnapshot&) = default;
};

// The one thing an event leads to. shortcut is never empty.
struct AutomationDecision {
    QUuid workspaceID;
    AutomationRule::Action action = AutomationRule::Action::activateWorkspace;
    std::optional<QString> shortcut;

    friend bool operator==(const AutomationDecision&, const AutomationDecision&) = default;

    // The first rule, by workspace order, whose trigger matches the event and whose action can
    // do something now. Nothing while automation is off or the controller is busy. Pure.
    static std::optional<AutomationDecision> decide(const AutomationEvent& event,
                                                    const QList<RuleSnapshot>& rules,
                                                    const std::optional<QUuid>& activeWorkspaceID,
                                                    bool enabled, bool busy);
};

// Whether two display references name the same display: both UUIDs present and equal, or
// equal names and exactly equal sizes.
bool sameDisplay(const DisplayRef& a, const DisplayRef& b);

// Whether `trigger` reacts to `event`.
bool triggerMatches(const AutomationRule::Trigger& trigger, const AutomationEvent& event);

} // namespace zenspan
