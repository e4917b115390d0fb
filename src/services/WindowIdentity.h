#pragma once

#include "platform/AXElement.h"
#include "services/LiveWindow.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <variant>

namespace zenspan {

// Which live window a row, an exclusion or an "outside" entry stands for: the window's
// Accessibility element when the window service read one, otherwise the text
// "<process id>#<token>" (for example "812#0"). An element never equals a text, even one that
// happens to spell the same window; equal elements give equal identities. Hashable, kept in
// sets (the windows a user left out of a workspace, the windows outside it).
class WindowIdentity {
public:
    static WindowIdentity element(const AXElement& element) { return WindowIdentity(element); }
    static WindowIdentity text(const QString& text) { return WindowIdentity(text); }
    // The identity of a listed window: its element when present (and not null), else the text
    // of its process id and token in decimal.
    static WindowIdentity of(const LiveWindow& window);
    static WindowIdentity of(const WindowHandle& handle);

    bool isElement() const { return m_value.index() == 0; }
    // Only for isElement().
    const AXElement& asElement() const { return std::get<0>(m_value); }
    // Only for !isElement().
    const QString& asText() const { return std::get<1>(m_value); }

    friend bool operator==(const WindowIdentity&, const WindowIdentity&) = default;

private:
    explicit WindowIdentity(AXElement e) : m_value(e) {}
    explicit WindowIdentity(QString t) : m_value(std::move(t)) {}

    std::variant<AXElement, QString> m_value;
};

inline size_t qHash(const WindowIdentity& id, size_t seed = 0) noexcept {
    return id.isElement() ? qHashMulti(seed, 0, id.asElement()) : qHashMulti(seed, 1, id.asText());
}

using WindowIdentitySet = QSet<WindowIdentity>;

} // namespace zenspan

template <>
struct std::hash<zenspan::WindowIdentity> {
    size_t operator()(const zenspan::WindowIdentity& id) const noexcept { return zenspan::qHash(id); }
};
