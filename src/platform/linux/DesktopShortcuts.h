#pragma once

#include "platform/HotKeys.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <QSet>
#include <QString>

namespace zenspan {

// The key combinations the desktop keeps for itself, read from its own settings where they can
// be read: GNOME's window-manager, shell and media-key bindings (through `gsettings`, in child
// processes with a time-out, never on the UI thread) and KDE's global shortcuts
// (kglobalshortcutsrc). Other desktops keep theirs in private formats: none are known there.
// Main thread only; the list is read on first use and again, in the background, only when the
// desktop's settings change: dconf's user database (GNOME) or kglobalshortcutsrc (KDE) is
// written.
class DesktopShortcuts final : public QObject {
    Q_OBJECT
public:
    static DesktopShortcuts& shared();

    // Watches the desktop's settings under `configFolder` (the user's configuration folder in
    // the program; tests pass one of their own).
    explicit DesktopShortcuts(const QString& configFolder, QObject* parent = nullptr);

    // What was read last (empty before the first read ends); starts the first read.
    QSet<KeyCombination> current();
    // Starts a read now (unless one runs; then another follows it).
    void reload();
    // How many reads have started.
    int reads() const { return m_reads; }

    // One gsettings value: a list ("['<Super>Left', '<Primary><Alt>t']", "@as []") or a
    // single accelerator ("'<Super>l'").
    static QList<KeyCombination> parseGnomeValue(const QString& value);
    // One GTK accelerator ("<Primary><Alt>t"); none when its key has no key code here.
    static std::optional<KeyCombination> parseGnomeAccelerator(const QString& accelerator);
    // The active shortcuts of a kglobalshortcutsrc file.
    static QList<KeyCombination> parseKdeShortcuts(const QString& text);
    // One `gsettings list-recursively` output: every value of every key.
    static QList<KeyCombination> parseGsettingsListing(const QString& output);

signals:
    // The list read differs from the one before.
    void changed();

private:
    void finishRead(const QSet<KeyCombination>& read);
    // Watches the settings files and their folders again (a file replaced by another is no
    // longer watched); what they look like now.
    QString watch();
    void settingsTouched();

    QSet<KeyCombination> m_current;
    QString m_dconfUser;
    QString m_kdeShortcuts;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;          // merges the several events of one write
    QString m_seen;           // size and time of the files at the latest read
    int m_reads = 0;
    bool m_reading = false;
    bool m_again = false;
};

} // namespace zenspan
