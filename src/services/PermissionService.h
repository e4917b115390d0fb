#pragma once

namespace zenspan {

// Whether Zenspan may read and change other applications' windows. On this desktop that is
// the case when a window manager that follows the EWMH conventions answers.
class PermissionService {
public:
    virtual ~PermissionService() = default;
    // Checked afresh on every call, without prompting.
    virtual bool isTrusted() const = 0;
    // Asks the platform's trust check with its prompt; the answer is not used.
    virtual void promptForTrust() = 0;
    // Opens the desktop's settings page for the permission, where there is one.
    virtual void openAccessibilitySettings() = 0;
};

} // namespace zenspan
