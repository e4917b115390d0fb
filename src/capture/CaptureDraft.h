#pragma once

#include "services/WindowIdentity.h"
#include "model/Hotkey.h"
#include "model/SavedStateOption.h"
#include "model/WindowLayout.h"
#include "model/WindowPosition.h"
#include "model/WorkspaceColor.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace zenspan {

// One row of a capture draft: a live window (or, without the Accessibility permission, a
// running application) that can become part of a new workspace. Equal and hashed over all
// fields; identified by `id`.
struct CaptureCandidate {
    // Position of the window in the filtered window list of one gathering (limited mode: of the
    // application in the running-application list); unique within a draft.
    int id = 0;
    QString bundleID;
    QString appName;
    // The window title; empty in limited mode.
    QString title;
    // Name of the display the window lies on; none in limited mode.
    std::optional<QString> displayName;
    // The window's place on that display; none in limited mode.
    std::optional<WindowPosition> position;
    // What is saved for this window; none in limited mode.
    std::optional<WindowLayout> layout;
    bool isMinimized = false;
    // The user's choice in the capture sheet; true when made.
    bool isIncluded = true;
    // For a native tab, "tab 2 of 3"; none otherwise.
    std::optional<QString> tabLabel;
    // The live window's identity; none in limited mode.
    std::optional<WindowIdentity> windowIdentity;

    friend bool operator==(const CaptureCandidate&, const CaptureCandidate&) = default;
};

size_t qHash(const CaptureCandidate& c, size_t seed = 0) noexcept;

// A proposed new workspace, edited in the capture sheet and saved by
// CaptureCoordinator::save(). Nothing of it is stored until then.
struct CaptureDraft {
    QString name;
    WorkspaceColor color = WorkspaceColor::blue;
    // The rows, in gathering order.
    QList<CaptureCandidate> candidates;
    // The proposed switching hot key.
    std::optional<Hotkey> hotkey;
    // Made without the Accessibility permission: the rows are applications, not windows.
    bool isLimited = false;
    // Distinct display names among the rows.
    int displayCount = 0;
    // The content kinds the user switched off; empty when made.
    QSet<SavedStateOption> disabledStateOptions;

    // Rows that have a layout, included or not.
    int windowCount() const;
    // The trimmed name is not empty and at least one row is included.
    bool isValid() const;
    // The identities of the rows the user left out (rows without an identity add nothing).
    WindowIdentitySet excludedIdentities() const;

    friend bool operator==(const CaptureDraft&, const CaptureDraft&) = default;
};

} // namespace zenspan
