/*
 * Answers two questions about an application from the file types and categories in its desktop
 * entry; both go through findApplication, so a hidden entry or one whose TryExec program is
 * missing counts as not installed.
 */
#include "platform/linux/DesktopAppTraits.h"

#include "platform/linux/DesktopEntries.h"

#include <QSet>

namespace zenspan::DesktopAppTraits {

std::optional<bool> opensDocuments(DesktopEntries& entries, const QString& bundleID) {
    const auto entry = entries.findApplication(bundleID);
    if (!entry)
        return std::nullopt;
    // One type such as text/plain is enough for yes; an entry with scheme handlers only, or with
    // no types, gives no.
    for (const QString& type : entry->mimeTypes) {
        if (!type.startsWith(QLatin1String("x-scheme-handler/")))
            return true;
    }
    return false;
}

bool playsSound(DesktopEntries& entries, const QString& bundleID) {
    const auto entry = entries.findApplication(bundleID);
    if (!entry)
        return false;
    static const QSet<QString> soundCategories{
        QStringLiteral("WebBrowser"), QStringLiteral("AudioVideo"), QStringLiteral("Audio"), QStringLiteral("Video"),
        QStringLiteral("Music"),      QStringLiteral("Player"),     QStringLiteral("Game"),  QStringLiteral("InstantMessaging"),
        QStringLiteral("Chat"),       QStringLiteral("VideoConference"), QStringLiteral("Telephony")};
    for (const QString& category : entry->categories) {
        if (soundCategories.contains(category))
            return true;
    }
    // Catches a browser that is filed under none of the categories above.
    return entry->mimeTypes.contains(QStringLiteral("x-scheme-handler/http")) ||
           entry->mimeTypes.contains(QStringLiteral("x-scheme-handler/https"));
}

} // namespace zenspan::DesktopAppTraits
