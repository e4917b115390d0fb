/*
 * Puts automation rules into sentences, using only the values passed in. triggerDescription() and
 * actionDescription() are the two entry points, for a rule's condition and for what it does;
 * schedules pass through scheduleDescription() and timeText(). Application names come from a
 * function the caller supplies, which appNamer() can build from the platform's workspace.
 */
#include "screens/RuleDescriptions.h"

#include "platform/PlatformWorkspace.h"
#include "support/Localization.h"

#include <QStringList>

namespace zenspan {

// The returned function keeps the bare pointer and looks the name up at each call, so the
// workspace must outlive it.
RuleDescriptions::AppNamer RuleDescriptions::appNamer(const PlatformWorkspace* workspace) {
    return [workspace](const QString& bundleID) -> QString {
        if (!workspace)
            return bundleID;
        const std::optional<QUrl> url = workspace->urlForApplication(bundleID);
        if (!url)
            return bundleID;
        const std::optional<ApplicationInfo> info = workspace->applicationInfo(*url);
        // The entry's own name wins, then its file name: firefox.desktop becomes "firefox". If
        // nothing remains, the identifier is used.
        QString name = info && !info->localizedName.isEmpty() ? info->localizedName : url->fileName();
        name.remove(QStringLiteral(".desktop"));
        return name.isEmpty() ? bundleID : name;
    };
}

QString RuleDescriptions::timeText(qint64 minuteOfDay) {
    const qint64 hours = minuteOfDay / 60;
    const qint64 minutes = minuteOfDay % 60;
    // Pads to two digits, so 545 gives 9 and 5 and reads "09:05". Values past the day aren't
    // wrapped: 1500 reads "25:00". Negative parts are written without padding.
    auto two = [](qint64 v) {
        return v >= 0 ? QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')) : QString::number(v);
    };
    return two(hours) + QLatin1Char(':') + two(minutes);
}

QString RuleDescriptions::scheduleDescription(qint64 minuteOfDay, const std::set<qint64>& weekdays) {
    const QString time = timeText(minuteOfDay);
    // Days count from 1 for Sunday to 7 for Saturday. The short forms need an exact match, so
    // Monday to Saturday is listed day by day.
    if (weekdays == std::set<qint64>{1, 2, 3, 4, 5, 6, 7})
        return localized("Every day at %1").arg(time);
    if (weekdays == std::set<qint64>{2, 3, 4, 5, 6})
        return localized("On weekdays at %1").arg(time);
    if (weekdays == std::set<qint64>{1, 7})
        return localized("On weekends at %1").arg(time);
    static const char* const shortNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList names;
    // Looping over fixed days, not the stored set, gives the Monday-first order and keeps the
    // array index in range: {1, 2, 4} reads "Mon, Wed, Sun", and a stored 9 is ignored.
    for (const qint64 day : {2, 3, 4, 5, 6, 7, 1}) {
        if (weekdays.count(day))
            names.append(QString::fromLatin1(shortNames[day - 1]));
    }
    return localized("On %1 at %2").arg(names.join(QStringLiteral(", ")), time);
}

QString RuleDescriptions::triggerDescription(const AutomationRule::Trigger& trigger, const AppNamer& appName) {
    using T = AutomationRule::Trigger;
    if (const auto* t = trigger.get<T::DisplayConnected>())
        return localized("When %1 connects").arg(t->display.name);
    if (const auto* t = trigger.get<T::DisplayDisconnected>())
        return localized("When %1 disconnects").arg(t->display.name);
    if (const auto* t = trigger.get<T::Schedule>())
        return scheduleDescription(t->minuteOfDay, t->weekdays);
    if (const auto* t = trigger.get<T::WifiNetwork>())
        return localized("When joining Wi-Fi “%1”").arg(t->ssid);
    // Without a naming function the identifier itself is shown.
    if (const auto* t = trigger.get<T::AppLaunched>())
        return localized("When %1 launches").arg(appName ? appName(t->bundleID) : t->bundleID);
    return QStringLiteral("—");
}

QString RuleDescriptions::shortcutClause(const QString& base, const QString& shortcut) {
    return base + localized(" and run shortcut “%1”").arg(shortcut);
}

QString RuleDescriptions::actionDescription(AutomationRule::Action action, const QString& workspaceName,
                                            const std::optional<QString>& shortcut) {
    // An empty shortcut name counts as none, so no sentence ends in empty quotes; runShortcut,
    // which has nothing else to say, shows a dash instead.
    const std::optional<QString> name = shortcut && !shortcut->isEmpty() ? shortcut : std::nullopt;
    switch (action) {
    case AutomationRule::Action::activateWorkspace:
        if (name)
            return localized("Switch to %1 and run shortcut “%2”").arg(workspaceName, *name);
        return localized("Switch to %1").arg(workspaceName);
    case AutomationRule::Action::rearrangeForBuiltInDisplay: {
        const QString base = localized("Rearrange the active workspace's windows for the displays connected now");
        return name ? shortcutClause(base, *name) : base;
    }
    case AutomationRule::Action::runShortcut:
        return localized("Run shortcut “%1”").arg(name.value_or(QStringLiteral("—")));
    }
    return {};
}

} // namespace zenspan
