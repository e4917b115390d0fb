#pragma once

#include <QString>
#include <optional>

namespace zenspan {

class DesktopEntries;

// What an application's desktop entry tells about it, for the Apps tab.
namespace DesktopAppTraits {

// Whether the application opens documents: its entry lists a file type it handles (web and
// other URL-scheme handlers apart). None when the application is not installed.
std::optional<bool> opensDocuments(DesktopEntries& entries, const QString& bundleID);

// Whether the application is one that plays sound: a web browser, or one filed under audio,
// video, games or chat. False when it is not installed.
bool playsSound(DesktopEntries& entries, const QString& bundleID);

} // namespace DesktopAppTraits

} // namespace zenspan
