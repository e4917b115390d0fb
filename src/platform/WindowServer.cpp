#include "platform/WindowServer.h"

namespace zenspan {

DisplaysHold& DisplaysHold::operator=(DisplaysHold&& other) noexcept {
    if (this != &other) {
        if (m_release)
            m_release();
        m_release = std::exchange(other.m_release, {});
    }
    return *this;
}

DisplaysHold::~DisplaysHold() {
    if (m_release)
        m_release();
}

WindowServer::~WindowServer() = default;

DisplaysHold WindowServer::holdDisplays() { return {}; }

QString WindowServer::uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace zenspan
