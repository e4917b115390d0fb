#include "platform/x11/X11ScreenSaverSuspend.h"

#include "platform/x11/X11Connection.h"

#include <xcb/screensaver.h>

#include <cstdlib>

namespace zenspan {

X11ScreenSaverSuspend::X11ScreenSaverSuspend(X11Connection* connection) : m_connection(connection) {}

X11ScreenSaverSuspend::~X11ScreenSaverSuspend() {
    if (m_suspended && m_connection && m_connection->isValid()) {
        xcb_screensaver_suspend(m_connection->xcb(), 0);
        m_connection->flush();
    }
}

bool X11ScreenSaverSuspend::extensionAvailable() {
    if (m_available)
        return *m_available;
    xcb_connection_t* conn = m_connection->xcb();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &xcb_screensaver_id);
    bool available = false;
    if (extension && extension->present) {
        xcb_screensaver_query_version_reply_t* version = xcb_screensaver_query_version_reply(
            conn, xcb_screensaver_query_version(conn, 1, 1), nullptr);
        available = version
                    && (version->server_major_version > 1
                        || (version->server_major_version == 1 && version->server_minor_version >= 1));
        std::free(version);
    }
    // Events that came in while we waited go to their subscribers from the event loop.
    m_connection->pollEvents();
    // A broken connection is not a verdict on the server: ask again on a later connection.
    if (m_connection->isValid())
        m_available = available;
    return available;
}

QCoro::Task<std::optional<PowerAssertions::AssertionID>>
X11ScreenSaverSuspend::createAssertion(AssertionType type, QString name) {
    // The X server has a single suspension per client and no place for a reason: every type and
    // name is held the same way.
    if (!m_connection || !m_connection->isValid() || !extensionAvailable())
        co_return std::nullopt;
    if (!m_suspended) {
        // Checked, so that a refusal is reported rather than taken for a held suspension.
        xcb_generic_error_t* error =
            xcb_request_check(m_connection->xcb(), xcb_screensaver_suspend_checked(m_connection->xcb(), 1));
        m_connection->pollEvents();
        const bool refused = error != nullptr || !m_connection->isValid();
        std::free(error);
        if (refused)
            co_return std::nullopt;
        m_suspended = true;
    }
    // Ids are never 0 and never one still held, also after the counter wraps.
    while (m_nextID == 0 || m_held.contains(m_nextID))
        ++m_nextID;
    const AssertionID id = m_nextID++;
    m_held.insert(id);
    co_return id;
}

void X11ScreenSaverSuspend::releaseAssertion(AssertionID id) {
    if (!m_held.remove(id) || !m_held.isEmpty() || !m_suspended)
        return;
    m_suspended = false;
    // Over a broken connection there is nothing to lift: the server ended the suspension when
    // the connection closed.
    if (m_connection && m_connection->isValid()) {
        xcb_screensaver_suspend(m_connection->xcb(), 0);
        m_connection->flush();
    }
}

} // namespace zenspan
