#pragma once

#include "platform/PlatformWorkspace.h"

namespace zenspan {

// Whether the application counts as a regular application (its main window in the taskbar and
// the window switcher) or as an accessory that lives in the panel's tray only.
// The main window makes the application regular while it is shown and an accessory when it
// closes.
class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
};

// The desktop's form: X11 has no application-level icon of its own; the main window's own
// taskbar entry plays its part and comes and goes with the window, so the policy is only recorded.
class DesktopApplicationActivation final : public ApplicationActivation {
public:
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setActivationPolicy(ActivationPolicy policy) override { m_policy = policy; }

private:
    ActivationPolicy m_policy = ActivationPolicy::Accessory;
};

} // namespace zenspan
