#pragma once

namespace zenspan {

// Opening this application at login.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // The application's login item is enabled.
    virtual bool isEnabled() const = 0;
    // The login item waits for the user's approval in the desktop's settings.
    virtual bool requiresApproval() const = 0;
    // Registers the login item when true (also when it already is), removes it when false.
    // Throws the platform's LoginItemsError unchanged.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace zenspan
