/*
 * Default display hold that keeps nothing, and UUID text upper-cased because QUuid writes lower
 * case.
 */
#include "platform/WindowServer.h"

namespace zenspan {

WindowServer::~WindowServer() = default;

ReadHold WindowServer::holdDisplays() { return {}; }

QString WindowServer::uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace zenspan
