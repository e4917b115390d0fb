/*
 * Reduces X11 client windows to identity hints and hands them to the one shared resolver, either a
 * whole listing at once or a single window read from the server.
 */
#include "platform/x11/X11ApplicationIdentity.h"

namespace zenspan {

WindowIdentityHints X11ApplicationIdentity::hintsOf(const X11ClientWindow& window) {
    WindowIdentityHints h;
    h.window = window.id;
    h.gtkApplicationId = window.gtkApplicationId;
    h.wmInstance = window.wmInstance;
    h.wmClass = window.wmClass;
    h.pid = window.pid;
    return h;
}

std::vector<std::optional<ApplicationIdentity>>
X11ApplicationIdentity::forWindows(std::span<const X11ClientWindow> windows, bool wholeListing) {
    std::vector<WindowIdentityHints> hints;
    hints.reserve(windows.size());
    // One entry per window, with none skipped even when its hints are empty, because callers match
    // results to windows by index.
    for (const auto& w : windows)
        hints.push_back(hintsOf(w));
    return ApplicationIdentityResolver::shared().resolve(hints, wholeListing);
}

std::optional<ApplicationIdentity> X11ApplicationIdentity::forWindow(X11Connection& connection, xcb_window_t window) {
    const X11ClientWindow read = connection.readWindow(window, kFields);
    if (!read.exists)
        return std::nullopt;
    const WindowIdentityHints hints = hintsOf(read);
    auto& resolver = ApplicationIdentityResolver::shared();
    if (auto known = resolver.kept(hints))
        return *known;
    QSet<qint32> owners;
    const std::vector<xcb_window_t> clients = connection.clientList();
    // Windows that vanished since the list was read come back without a pid and drop out; pids 40,
    // 40 and 52 give the set {40, 52}.
    for (const auto& w : connection.readWindows(clients, X11Field::Pid)) {
        if (w.pid)
            owners.insert(*w.pid);
    }
    return resolver.resolve(hints, owners);
}

} // namespace zenspan
