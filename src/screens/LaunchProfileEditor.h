#pragma once

#include "screens/LaunchProfileUse.h"
#include "screens/PathRow.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zenspan {

class LaunchProfile;

// Edits what one application opens after a switch launched it: addresses for a browser (one per
// line), a folder and a command for a terminal, a folder and a file for any other application,
// with a caption telling whether the profile is used. Every keystroke writes the profile and
// calls `save`. A profile removed meanwhile is never written.
//
// Object names: "launchProfileEditor", "profileUrls", "profileCommand", PathRow ("label"
// "Folder" / "File"), "profileCaption" (property "unused").
class LaunchProfileEditor final : public QWidget {
    Q_OBJECT
public:
    LaunchProfileEditor(LaunchProfile* profile, LaunchProfileUse use, std::function<void()> save,
                        PathRow::Chooser chooser = {}, QWidget* parent = nullptr);

    LaunchProfileUse use() const { return m_use; }
    // The caption for a new use (the saved windows changed).
    void setUse(LaunchProfileUse use);

    // The URL text's two directions: lines joined by "\n"; a text split at every "\n", empty
    // pieces kept (an empty text is one empty address).
    static QString urlsText(const QStringList& urls);
    static QStringList urlsFromText(const QString& text);

private:
    void refresh();

    QPointer<LaunchProfile> m_profile;
    LaunchProfileUse m_use;
    std::function<void()> m_save;
    QPlainTextEdit* m_urls = nullptr;
    QLineEdit* m_command = nullptr;
    QList<PathRow*> m_paths;
    QLabel* m_caption = nullptr;
};

} // namespace zenspan
