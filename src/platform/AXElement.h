#pragma once

#include <QHashFunctions>
#include <QtGlobal>
#include <cstddef>
#include <functional>

namespace zenspan {

// A reference to one element of another application's user interface (an application, a window,
// a button, a menu item ...). It is a plain value: the Accessibility backing that made it decides
// what `id` and `part` mean, and `domain` tells which backing made it (0 = no element). Two
// references to the same element compare equal, so elements can be kept in sets and maps.
class AXElement {
public:
    AXElement() = default;
    AXElement(quint64 domain, quint64 id, quint64 part = 0) : m_domain(domain), m_id(id), m_part(part) {}

    bool isNull() const { return m_domain == 0; }
    explicit operator bool() const { return !isNull(); }

    quint64 domain() const { return m_domain; }
    quint64 id() const { return m_id; }
    quint64 part() const { return m_part; }

    friend bool operator==(const AXElement&, const AXElement&) = default;

private:
    quint64 m_domain = 0;
    quint64 m_id = 0;
    quint64 m_part = 0;
};

inline size_t qHash(const AXElement& e, size_t seed = 0) noexcept {
    return qHashMulti(seed, e.domain(), e.id(), e.part());
}

} // namespace zenspan

template <>
struct std::hash<zenspan::AXElement> {
    size_t operator()(const zenspan::AXElement& e) const noexcept { return zenspan::qHash(e); }
};
