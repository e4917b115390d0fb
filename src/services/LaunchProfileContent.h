#pragma once

#include "model/WindowLayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace zenspan {

class LaunchProfile;

// Which fields a launch profile offers for an application.
enum class LaunchProfileKind { browser, terminal, other };

// A value copy of what a launch profile opens: web addresses for a browser, a folder and a
// command for a terminal, a folder and a file for any other application. A text counts as set
// when it is present and not empty.
struct LaunchProfileContent {
    std::optional<QString> folder;
    std::optional<QString> file;
    QStringList urls;
    std::optional<QString> command;

    LaunchProfileContent() = default;
    LaunchProfileContent(std::optional<QString> folder, std::optional<QString> file, QStringList urls,
                         std::optional<QString> command)
        : folder(std::move(folder)), file(std::move(file)), urls(std::move(urls)), command(std::move(command)) {}
    // The profile's folderPath, filePath, urls and terminalCommand, read once.
    explicit LaunchProfileContent(const LaunchProfile& profile);

    friend bool operator==(const LaunchProfileContent&, const LaunchProfileContent&) = default;

    // Folder, file and command not set and no addresses at all. A list holding only empty
    // texts is not empty.
    bool isEmpty() const;

    // Browser (Chromium family tested first, then Safari family), terminal (Terminal, iTerm2),
    // or other.
    static LaunchProfileKind kind(const QString& bundleID);

    // For a terminal profile with both a folder and a command: the first saved window of
    // `bundleID` whose terminal state starts in exactly that folder gets the command (replacing
    // any it had). Returns the windows, in order, and whether one was changed.
    std::pair<QList<WindowLayout>, bool> applyingCommand(const QList<WindowLayout>& windows,
                                                         const QString& bundleID) const;
};

size_t qHash(const LaunchProfileContent& content, size_t seed = 0) noexcept;

inline const QString kTerminalBundleID = QStringLiteral("com.apple.Terminal");
inline const QString kITermBundleID = QStringLiteral("com.googlecode.iterm2");

} // namespace zenspan
