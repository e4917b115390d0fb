#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace zenspan {

class DesktopEntries;
struct DesktopEntry;

// What installed applications declare about opening documents, read from their desktop entries.
namespace ApplicationDocuments {

// An entry opens documents when its MimeType lists a type other than x-scheme-handler/* and its
// Exec takes files or URLs (%f, %F, %u or %U).
bool opensDocuments(const DesktopEntry& entry);
// The rule for an installed application; an application that is not installed (or whose entry
// cannot be read) counts as opening documents.
bool appOpensDocuments(const QString& bundleID, DesktopEntries& entries);
bool appOpensDocuments(const QString& bundleID);
// The bundle identifiers of desktop-entry URLs, in order, each once; URLs that are no
// application entry are left out.
QStringList bundleIDs(const QList<QUrl>& appURLs, DesktopEntries& entries);

} // namespace ApplicationDocuments

} // namespace zenspan
