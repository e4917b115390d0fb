/*
 * Decides whether an application may have a volume control, from the workspace, the volume service
 * and the application's desktop entry. isAudioCapable() joins the tests; for its last one,
 * categoryType() translates the entry's menu categories and the result is looked up in
 * audioCategories(). The lists are built on first use and then shared.
 */
#include "services/AudioApps.h"

#include "model/Workspace.h"
#include "platform/linux/DesktopEntries.h"
#include "services/AppVolumeService.h"

#include <QHash>
#include <QSet>

namespace zenspan::AudioApps {

const QStringList& audioCategories() {
    static const QStringList list = [] {
        QStringList l;
        for (const char* c : {"music", "video", "entertainment", "social-networking", "games", "action-games",
                              "adventure-games", "arcade-games", "board-games", "card-games", "casino-games",
                              "dice-games", "educational-games", "family-games", "kids-games", "music-games",
                              "puzzle-games", "racing-games", "role-playing-games", "simulation-games",
                              "sports-games", "strategy-games", "trivia-games", "word-games"})
            l.append(QStringLiteral("public.app-category.") + QString::fromLatin1(c));
        return l;
    }();
    return list;
}

// The order of the table decides, not the order in which the entry lists its categories. An entry
// with Game and ActionGame gives action-games because that row comes first. Network stands last so
// that a chat program listing Network and Chat becomes social-networking, which counts as playing
// sound, and not utilities, which does not.
std::optional<QString> categoryType(const DesktopEntry& entry) {
    // Desktop menu categories -> application categories; the more specific ones first.
    static const QList<std::pair<QString, QString>> table = [] {
        QList<std::pair<QString, QString>> t;
        auto add = [&t](const char* desktop, const char* category) {
            t.append({QString::fromLatin1(desktop), QStringLiteral("public.app-category.") + QString::fromLatin1(category)});
        };
        add("ActionGame", "action-games");
        add("AdventureGame", "adventure-games");
        add("ArcadeGame", "arcade-games");
        add("BoardGame", "board-games");
        add("CardGame", "card-games");
        add("KidsGame", "kids-games");
        add("LogicGame", "puzzle-games");
        add("RolePlaying", "role-playing-games");
        add("Shooter", "action-games");
        add("Simulation", "simulation-games");
        add("SportsGame", "sports-games");
        add("StrategyGame", "strategy-games");
        add("BlocksGame", "puzzle-games");
        add("Game", "games");
        add("Music", "music");
        add("Audio", "music");
        add("Player", "music");
        add("Video", "video");
        add("TV", "video");
        add("AudioVideo", "entertainment");
        add("Chat", "social-networking");
        add("InstantMessaging", "social-networking");
        add("VideoConference", "social-networking");
        add("Telephony", "social-networking");
        add("Education", "education");
        add("Development", "developer-tools");
        add("Office", "productivity");
        add("Graphics", "graphics-design");
        add("Utility", "utilities");
        add("System", "utilities");
        add("Network", "utilities");
        return t;
    }();
    // A set, because the loop walks the table and asks for each row whether the entry has it.
    const QSet<QString> own(entry.categories.cbegin(), entry.categories.cend());
    for (const auto& [desktop, category] : table)
        if (own.contains(desktop))
            return category;
    return std::nullopt;
}

bool isBrowser(const DesktopEntry& entry) {
    return entry.mimeTypes.contains(QStringLiteral("x-scheme-handler/https"));
}

bool isAudioCapable(const QString& bundleID, const Workspace& workspace, const AppVolumeService* volumes,
                    DesktopEntries& entries) {
    // Worked out first, used in the order of priority below.
    const auto entry = entries.findApplication(bundleID);
    // An application that is not installed has no entry, so both facts taken from the entry count
    // against it.
    const bool browser = entry && isBrowser(*entry);
    const auto category = entry ? categoryType(*entry) : std::nullopt;

    // Tested before anything that needs an entry: an application with a saved volume passes even
    // when its desktop entry is gone.
    if (workspace.appVolumes().contains(bundleID))
        return true;
    // The volume service may be null; this test is then skipped.
    if (volumes && volumes->playsSound(bundleID))
        return true;
    if (browser)
        return true;
    // A category alone is not enough: Office maps to productivity, which is not in the audio list,
    // so the result is false.
    return category && audioCategories().contains(*category);
}

} // namespace zenspan::AudioApps
