/*
 * Decides from desktop entries whether applications open documents, and turns entry files into
 * bundle identifiers without duplicates.
 */
#include "services/ApplicationDocuments.h"

#include "platform/linux/DesktopEntries.h"

namespace zenspan::ApplicationDocuments {

bool opensDocuments(const DesktopEntry& entry) {
    if (!entry.acceptsFiles())
        return false;
    // One real type is enough: an entry listing a scheme handler and text/plain passes, one
    // listing only scheme handlers does not. Blank items are ignored.
    for (const QString& type : entry.mimeTypes)
        if (!type.trimmed().isEmpty() && !type.startsWith(QStringLiteral("x-scheme-handler/")))
            return true;
    return false;
}

bool appOpensDocuments(const QString& bundleID, DesktopEntries& entries) {
    const auto entry = entries.findApplication(bundleID);
    // An unknown application gets the benefit of the doubt.
    if (!entry)
        return true;
    return opensDocuments(*entry);
}

bool appOpensDocuments(const QString& bundleID) {
    return appOpensDocuments(bundleID, DesktopEntries::shared());
}

QStringList bundleIDs(const QList<QUrl>& appURLs, DesktopEntries& entries) {
    QStringList ids;
    for (const QUrl& url : appURLs) {
        if (!url.isLocalFile())
            continue;
        const auto entry = entries.entryAtPath(url.toLocalFile());
        if (!entry || !entry->isApplication())
            continue;
        const QString id = entry->bundleIdentifier();
        // The check for duplicates keeps the first occurrence, so input order survives.
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace zenspan::ApplicationDocuments
