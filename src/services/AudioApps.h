#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

class AppVolumeService;
class DesktopEntries;
class Workspace;
struct DesktopEntry;

// Which applications may get a volume control in a workspace.
namespace AudioApps {

// The 24 application categories that count as playing sound ("public.app-category.music",
// "...video", "...entertainment", "...social-networking", "...games" and the 19 kinds of game).
const QStringList& audioCategories();
// The category of a desktop entry in those terms: the first of its Categories that has a
// counterpart (AudioVideo/Audio/Music -> music, Video/Player -> video, Game and its kinds ->
// the games, Chat/InstantMessaging -> social networking, ...); none when no category maps.
std::optional<QString> categoryType(const DesktopEntry& entry);
// The entry handles https addresses.
bool isBrowser(const DesktopEntry& entry);

// True, in this order: the workspace already has a volume for it; one of its processes plays a
// sound stream (as the volume service last saw the server: nothing here asks the server); it is
// a browser; its category plays sound. An application that is not installed passes only the
// first two.
bool isAudioCapable(const QString& bundleID, const Workspace& workspace, const AppVolumeService* volumes,
                    DesktopEntries& entries);

} // namespace AudioApps

} // namespace zenspan
