#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace zenspan {

// The application update framework's controller as the updater uses it. A Linux build is
// updated by the system's package manager, so the live application has none; tests give one.
class UpdateController {
public:
    virtual ~UpdateController() = default;
    // Whether a check can start now.
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // Starts a check the user asked for.
    virtual void checkForUpdates() = 0;
    // Calls `changed` once at once and after every change of canCheckForUpdates(), from any
    // thread.
    virtual void observeCanCheckForUpdates(std::function<void()> changed) = 0;
};

// The observable wrapper the screens use: whether a check can start, the automatic-check flag,
// and the check itself. Without a controller every read is false and every action does nothing.
class Updater final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
public:
    explicit Updater(std::unique_ptr<UpdateController> controller = nullptr, QObject* parent = nullptr);
    ~Updater() override;

    bool hasController() const { return m_controller != nullptr; }
    // False until the controller reported, delivered on the GUI thread.
    bool canCheckForUpdates() const { return m_canCheck; }
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();

private:
    std::unique_ptr<UpdateController> m_controller;
    bool m_canCheck = false;
};

} // namespace zenspan
