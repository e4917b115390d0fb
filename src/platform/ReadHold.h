#pragma once

#include <functional>
#include <utility>

namespace zenspan {

// Keeps one reading of something the platform reads anew on every call, for as long as it lives
// (see WindowServer::holdDisplays() and Accessibility::holdWindowReads()). Move-only; an empty
// hold keeps nothing.
class ReadHold {
public:
    ReadHold() = default;
    explicit ReadHold(std::function<void()> release) : m_release(std::move(release)) {}
    ReadHold(ReadHold&& other) noexcept : m_release(std::exchange(other.m_release, {})) {}
    ReadHold& operator=(ReadHold&& other) noexcept {
        if (this != &other) {
            end();
            m_release = std::exchange(other.m_release, {});
        }
        return *this;
    }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
    ~ReadHold() { end(); }

private:
    void end() {
        if (m_release)
            std::exchange(m_release, {})();
    }

    std::function<void()> m_release;
};

} // namespace zenspan
