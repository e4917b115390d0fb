/*
 * Turns application notices from the workspace and window notices from accessibility observers
 * into three callbacks: onLaunch, onQuit and onChange. Each observed application has an observer
 * and a bundle identifier stored under its process identifier; both are entered by attach() and
 * removed when it terminates. Window notices arrive with only an element, so they are traced back
 * through its process to the bundle identifier that onChange takes.
 */
#include "services/AppActivityMonitor.h"

namespace zenspan {

namespace {

// The window notifications that mean the application's layout may have changed.
const QList<QLatin1String>& windowNotifications() {
    static const QList<QLatin1String> names{
        ax::WindowCreated,      ax::WindowMoved,         ax::WindowResized,
        ax::TitleChanged,       ax::WindowMiniaturized,  ax::WindowDeminiaturized,
        ax::FocusedWindowChanged, ax::UIElementDestroyed,
    };
    return names;
}

} // namespace

AppActivityMonitor::AppActivityMonitor(PlatformWorkspace& workspace, Accessibility& accessibility)
    : m_workspace(workspace), m_ax(accessibility) {
    const std::pair<void (PlatformWorkspace::*)(const RunningApplication&), Event> notifications[] = {
        {&PlatformWorkspace::didLaunchApplication, Event::Launched},
        {&PlatformWorkspace::didTerminateApplication, Event::Terminated},
        {&PlatformWorkspace::didHideApplication, Event::Hidden},
        {&PlatformWorkspace::didUnhideApplication, Event::Unhidden},
        {&PlatformWorkspace::didActivateApplication, Event::Activated},
    };
    for (const auto& [notification, event] : notifications) {
        // Copied into a plain variable because a structured binding cannot be captured by a lambda
        // before C++20.
        const Event e = event;
        m_workspaceObservers.append(QObject::connect(&m_workspace, notification, &m_workspace,
                                                     [this, e](const RunningApplication& app) { handle(e, app); }));
    }
    // Applications already running send no launch notice, so they are attached here, without a
    // call of onLaunch.
    for (const RunningApplication& app : m_workspace.runningApplications())
        attach(app);
}

AppActivityMonitor::~AppActivityMonitor() {
    // The connections and observers call back into this object: end them with it.
    for (const QMetaObject::Connection& c : m_workspaceObservers)
        QObject::disconnect(c);
    for (auto& [pid, observer] : m_observers)
        observer->unscheduleFromMainLoop();
}

// A launch or quit is reported through its own callback first and then as a change as well.
// Without a bundle identifier, onQuit and onChange are not called.
void AppActivityMonitor::handle(Event event, const RunningApplication& application) {
    const QString& bundleID = application.bundleIdentifier;
    if (event == Event::Launched) {
        attach(application);
        if (onLaunch)
            onLaunch(application);
    } else if (event == Event::Terminated) {
        auto it = m_observers.find(application.processIdentifier);
        if (it != m_observers.end()) {
            it->second->unscheduleFromMainLoop();
            m_observers.erase(it);
        }
        m_bundleIDs.remove(application.processIdentifier);
        if (!bundleID.isEmpty() && onQuit)
            onQuit(bundleID);
    }
    if (!bundleID.isEmpty() && onChange)
        onChange(bundleID);
}

// Does nothing for a process that is already observed, so a second launch notice does not replace
// its observer. If no observer can be created, neither map gets an entry, and the application is
// followed only through the workspace's notices.
void AppActivityMonitor::attach(const RunningApplication& application) {
    const qint32 pid = application.processIdentifier;
    if (application.activationPolicy != ActivationPolicy::Regular || pid == m_workspace.currentProcessIdentifier()
        || m_observers.count(pid) > 0)
        return;
    if (application.bundleIdentifier.isEmpty())
        return;

    std::unique_ptr<AXObserver> observer;
    auto callback = [this](const AXElement& element, const QString&) {
        qint32 owner = 0;
        // An element whose process cannot be told is given 0, for which windowChanged() finds no
        // bundle identifier.
        if (m_ax.pid(element, &owner) != AXError::Success)
            owner = 0;
        windowChanged(owner);
    };
    if (m_ax.createObserver(pid, callback, &observer) != AXError::Success || !observer)
        return;

    const AXElement app = m_ax.applicationElement(pid);
    for (const QLatin1String& name : windowNotifications())
        observer->addNotification(app, name); // one that cannot be added is left out
    observer->scheduleOnMainLoop();

    m_observers.emplace(pid, std::move(observer));
    m_bundleIDs.insert(pid, application.bundleIdentifier);
}

// A notice for a process no longer in the map, such as one that has terminated, is dropped.
void AppActivityMonitor::windowChanged(qint32 pid) {
    auto it = m_bundleIDs.constFind(pid);
    if (it != m_bundleIDs.constEnd() && onChange)
        onChange(it.value());
}

} // namespace zenspan
