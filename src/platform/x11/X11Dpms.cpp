#include "platform/x11/X11Dpms.h"

#include "platform/x11/X11Connection.h"

#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcbext.h>

namespace zenspan::X11Dpms {

namespace {

// The DPMS extension's Info request (minor opcode 7, no body) and the two fields of its reply
// we read: the power level (0 on, 1 standby, 2 suspend, 3 off) and whether DPMS is enabled.
xcb_extension_t dpmsExtension = {"DPMS", 0};
constexpr uint8_t infoOpcode = 7;

struct InfoRequest {
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
};

struct InfoReply {
    uint8_t responseType;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t length;
    uint16_t powerLevel;
    uint8_t state;
    uint8_t pad1[21];
};
static_assert(sizeof(InfoReply) == 32);

} // namespace

std::optional<bool> displaysAsleep(X11Connection* connection) {
    if (!connection || !connection->isValid())
        return std::nullopt;
    xcb_connection_t* conn = connection->xcb();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &dpmsExtension);
    if (!extension || !extension->present)
        return std::nullopt;

    static const xcb_protocol_request_t request = {2, &dpmsExtension, infoOpcode, 0};
    InfoRequest out{};
    iovec parts[4];
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof out;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = (-parts[2].iov_len) & 3;
    const unsigned int sequence = xcb_send_request(conn, XCB_REQUEST_CHECKED, parts + 2, &request);
    xcb_generic_error_t* error = nullptr;
    auto* reply = static_cast<InfoReply*>(xcb_wait_for_reply(conn, sequence, &error));
    // Events that came in while we waited go to their subscribers from the event loop.
    connection->pollEvents();
    std::free(error);
    if (!reply)
        return std::nullopt;
    const bool asleep = reply->state != 0 && reply->powerLevel != 0;
    std::free(reply);
    return asleep;
}

} // namespace zenspan::X11Dpms
