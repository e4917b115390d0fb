#pragma once

#include "platform/HotKeys.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>

namespace zenspan {

// The key combinations the desktop keeps for itself, read from its own settings where they can
// be read: GNOME's window-manager, shell and media-key bindings (through `gsettings`, in child
// processes with a time-out, never on the UI thread) and KDE's global shortcuts
// (kglobalshortcutsrc). Other desktops keep theirs in private formats: none are known there.
// Main thread only; the list is read again, in the background, when it is older than a minute.
class DesktopShortcuts final : public QObject {
    Q_OBJECT
public:
    static DesktopShortcuts& shared();

    // What was read last (empty before the first read ends); starts a new read when that one
    // is stale.
    QSet<KeyCombination> current();
    // Starts a read now (unless one runs).
    void reload();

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
    DesktopShortcuts() = default;
    void finishRead(const QSet<KeyCombination>& read);

    QSet<KeyCombination> m_current;
    QElapsedTimer m_readAt;
    bool m_reading = false;
};

} // namespace zenspan
