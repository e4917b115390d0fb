#pragma once

#include <QString>
#include <exception>

namespace zenspan {

// Why registering or unregistering the login item failed; `localizedDescription` is a
// sentence for the user.
class LoginItemsError : public std::exception {
public:
    explicit LoginItemsError(QString localizedDescription)
        : m_description(std::move(localizedDescription)) {}
    const QString& localizedDescription() const { return m_description; }
    const char* what() const noexcept override { return "login item error"; }

private:
    QString m_description;
};

// Starting this application when the user logs in. The Linux backing is the XDG autostart
// entry of the application; tests use FakeLoginItems.
class LoginItems {
public:
    enum class Status {
        // No login item is registered.
        NotRegistered,
        // The application opens at login.
        Enabled,
        // Registered, but the user must still allow it in the desktop's settings.
        RequiresApproval,
        // The application's login item cannot be found or made.
        NotFound,
    };

    virtual ~LoginItems() = default;

    // The status of the application's own login item.
    virtual Status mainAppStatus() const = 0;
    // Registers the application's login item (again, when it already is). Throws
    // LoginItemsError.
    virtual void registerMainApp() = 0;
    // Removes the application's login item. Throws LoginItemsError.
    virtual void unregisterMainApp() = 0;
};

} // namespace zenspan
