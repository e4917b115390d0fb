/*
 * Copies what a launch profile opens into a plain value, sorts applications into the kinds of
 * profile they can have, and writes a profile's command into saved terminal windows. The copy lets
 * contents be compared and hashed without the profile. Saved windows passed in are not modified; a
 * changed list is returned instead.
 */
#include "services/LaunchProfileContent.h"

#include "model/LaunchProfile.h"
#include "platform/linux/KnownApplications.h"

#include <QHashFunctions>

namespace zenspan {

namespace {

bool isSet(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

LaunchProfileContent::LaunchProfileContent(const LaunchProfile& profile)
    : folder(profile.folderPath()), file(profile.filePath()), urls(profile.urls()),
      command(profile.terminalCommand()) {}

bool LaunchProfileContent::isEmpty() const {
    return !isSet(folder) && !isSet(file) && !isSet(command) && urls.isEmpty();
}

LaunchProfileKind LaunchProfileContent::kind(const QString& bundleID) {
    // The browser test runs first, so an identifier that passed both tests would count as a
    // browser.
    if (KnownApplications::browserFamily(bundleID))
        return LaunchProfileKind::browser;
    if (KnownApplications::isTerminal(bundleID))
        return LaunchProfileKind::terminal;
    return LaunchProfileKind::other;
}

std::pair<QList<WindowLayout>, bool> LaunchProfileContent::applyingCommand(const QList<WindowLayout>& windows,
                                                                           const QString& bundleID) const {
    if (kind(bundleID) != LaunchProfileKind::terminal || !isSet(command) || !isSet(folder))
        return {windows, false};
    QList<WindowLayout> out = windows;
    for (WindowLayout& window : out) {
        if (window.bundleID != bundleID || !window.state)
            continue;
        const TerminalWindowState* terminal = window.state->terminal();
        // The folder is compared as exact text with the first directory only: "/w/app/" doesn't
        // match "/w/app", and a match in a later directory doesn't count.
        if (!terminal || terminal->directories.isEmpty() || terminal->directories.first() != *folder)
            continue;
        TerminalWindowState changed = *terminal;
        changed.command = *command;
        window.state = WindowState(changed);
        // Stops at the first match, so a second window in the same folder keeps its own command.
        // The flag is true even when the command was already the same.
        return {out, true};
    }
    return {out, false};
}

size_t qHash(const LaunchProfileContent& content, size_t seed) noexcept {
    // Presence is hashed beside each text, so an absent folder and an empty one, which compare as
    // unequal, also feed different values into the hash.
    return qHashMulti(seed, content.folder.value_or(QString()), content.folder.has_value(),
                      content.file.value_or(QString()), content.file.has_value(), content.urls,
                      content.command.value_or(QString()), content.command.has_value());
}

} // namespace zenspan
