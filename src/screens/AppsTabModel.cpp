/*
 * Turns plain workspace values into what the Apps tab displays, without touching widgets or the
 * model objects. build drives the rest: it counts each application's saved windows, gathers the
 * names for the layout-only hint, then walks the profiles by their order value and fills a row for
 * each from the helper functions. Answers that depend on the system come in through the probes, so
 * the same input and the same answers give the same rows.
 */
#include "screens/AppsTabModel.h"

#include "platform/linux/KnownApplications.h"
#include "services/OwnApplication.h"
#include "support/Localization.h"

#include <algorithm>
#include <numeric>

namespace zenspan::AppsTabModel {

QString contentSummary(const SavedContentCounts& counts) {
    if (counts.windows < 1)
        return localized("Launched only");
    QStringList parts;
    if (counts.tabs >= 1)
        parts.append(localized("%n tab(s)", "Count of tabs in a saved window", int(counts.tabs)));
    if (counts.documents >= 1)
        parts.append(localized("%n file(s)", nullptr, int(counts.documents)));
    if (counts.projects >= 1)
        parts.append(localized("%n project(s)", nullptr, int(counts.projects)));
    if (counts.folders >= 1)
        parts.append(localized("%n folder(s)", nullptr, int(counts.folders)));
    // With 2 windows, both layout only, the part reads "2 windows · layout only". With 3 windows
    // of which 1 is layout only, just that one is mentioned, after the counts above.
    if (counts.layoutOnly == counts.windows)
        parts.append(localized("%n window(s) · layout only", nullptr, int(counts.windows)));
    else if (counts.layoutOnly >= 1)
        parts.append(localized("%n window(s) layout only", nullptr, int(counts.layoutOnly)));
    return parts.join(QStringLiteral(" · "));
}

QString statusText(bool running, bool installed) {
    if (running)
        return localized("Running");
    return installed ? localized("Not running") : localized("Not installed");
}

// The index counts through the whole list, not just this application's windows. For windows of A,
// B, A, the items of A carry 0 and 2, which AppsTabView::applyContentEdit later uses to find the
// window again.
QList<WindowContentItem> contentItems(const QString& bundleID, const QList<WindowLayout>& layoutsByOrder) {
    QList<WindowContentItem> items;
    for (qsizetype i = 0; i < layoutsByOrder.size(); ++i) {
        const WindowLayout& layout = layoutsByOrder[i];
        if (layout.bundleID == bundleID && WindowContentText::text(layout))
            items.append(WindowContentItem{int(i), layout});
    }
    return items;
}

// The kind of application is tested before its saved content, so a browser gets the tabs switch
// even when it also has saved documents.
std::optional<AppContentToggle> toggle(const QString& bundleID, const SavedContentCounts& counts,
                                       const QStringList& contentOff) {
    if (KnownApplications::browserFamily(bundleID))
        return AppContentToggle::tabs;
    if (KnownApplications::isTerminal(bundleID) || KnownApplications::isFileManager(bundleID))
        return AppContentToggle::folders;
    // An application listed in contentOff keeps its switch when all counts are zero; otherwise the
    // user would have no way to turn the content back on.
    if (counts.documents + counts.projects + counts.folders >= 1 || contentOff.contains(bundleID))
        return AppContentToggle::documents;
    return std::nullopt;
}

State build(const Input& input, const Probes& probes) {
    State state;

    // Zenspan's own entry, saved by an earlier version, is not listed.
    const QString ownProgram = ownProgramName();
    // Layout-only applications, in the collection order.
    for (const Profile& profile : input.profiles) {
        if (isOwnSavedApplication(profile.bundleID, ownProgram))
            continue;
        const SavedContentCounts counts(input.layouts, profile.bundleID);
        // Requiring at least one window matters: without it, an application with no saved windows
        // would match as 0 == 0.
        if (counts.windows >= 1 && counts.layoutOnly == counts.windows)
            state.layoutOnlyApps.append(profile.appName);
    }
    state.showsHint = !state.layoutOnlyApps.isEmpty() && !input.quitKeepsWindows;

    // Sorts positions instead of profiles, so each row can still name its place in input.profiles.
    // Orders 2, 0, 2 give positions 1, 0, 2: the tie keeps the collection order.
    QList<int> byOrder(input.profiles.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [&](int a, int b) { return input.profiles[a].order < input.profiles[b].order; });

    for (int index : byOrder) {
        const Profile& profile = input.profiles[index];
        const QString& id = profile.bundleID;
        if (isOwnSavedApplication(id, ownProgram))
            continue;
        const SavedContentCounts counts(input.layouts, id);
        Row row;
        row.profile = index;
        row.bundleID = id;
        row.appName = profile.appName;
        row.items = contentItems(id, input.layoutsByOrder);
        row.contentLabel = contentSummary(counts);
        const bool running = input.running.contains(id);
        // A running application counts as installed without asking the probe, which may also be
        // unset.
        row.status = statusText(running, running || (probes.isInstalled && probes.isInstalled(id)));
        row.toggle = toggle(id, counts, input.contentOff);
        row.showsVolume = input.appVolumes.contains(id) || (probes.isAudioCapable && probes.isAudioCapable(id));
        const bool allLayoutOnly = counts.windows >= 1 && counts.layoutOnly == counts.windows;
        const std::optional<bool> opensDocuments = probes.opensDocuments ? probes.opensDocuments(id) : std::nullopt;
        // One reason is enough to show the profile. Being able to open documents does not count
        // when every saved window is layout only, and an unknown answer (nullopt) counts as no.
        row.showsProfile = !row.items.isEmpty() || (opensDocuments == std::optional<bool>(true) && !allLayoutOnly) ||
                           !profile.content.isEmpty() || LaunchProfileContent::kind(id) != LaunchProfileKind::other;
        row.isActive = input.isActive;
        row.use = LaunchProfileUses::decide(profile.content, id, input.layouts);
        state.rows.append(row);
    }
    return state;
}

} // namespace zenspan::AppsTabModel
