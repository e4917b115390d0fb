#pragma once

#include "model/AutomationRule.h"

#include <QString>
#include <functional>
#include <optional>
#include <set>

namespace zenspan {

class PlatformWorkspace;

// The one-line sentences that describe an automation rule in the Automation tab.
class RuleDescriptions {
public:
    RuleDescriptions() = delete;

    // The display name of an installed application, or the identifier itself when none has it.
    using AppNamer = std::function<QString(const QString& bundleID)>;
    // Names applications through the desktop's entries (the generic namer when `workspace` is
    // null: the identifier).
    static AppNamer appNamer(const PlatformWorkspace* workspace);

    // "When Studio connects", "Every day at 09:00", "When joining Wi-Fi “Office”", …
    static QString triggerDescription(const AutomationRule::Trigger& trigger, const AppNamer& appName);
    // "Every day at …", "On weekdays at …", "On weekends at …", or "On Mon, Wed at …". The time
    // reads on a 24-hour clock whatever the locale; the days are English abbreviations, Monday
    // first.
    static QString scheduleDescription(qint64 minuteOfDay, const std::set<qint64>& weekdays);
    // "Switch to Work", "… and run shortcut “Focus”", "Run shortcut “—”", …
    static QString actionDescription(AutomationRule::Action action, const QString& workspaceName,
                                     const std::optional<QString>& shortcut);
    // `base` followed by " and run shortcut “name”".
    static QString shortcutClause(const QString& base, const QString& shortcut);
    // "HH:MM" of a minute of the day, with plain integer arithmetic (a stored value outside the
    // day still gives a text and is never used as an index).
    static QString timeText(qint64 minuteOfDay);
};

} // namespace zenspan
