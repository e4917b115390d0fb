#pragma once

#include "platform/PowerAssertions.h"
#include "services/KeepAwakeService.h"

#include <QObject>
#include <QString>
#include <optional>

namespace zenspan {

// Keep-awake over a display-sleep power assertion. `isActive` is true exactly while an
// assertion is held. Taking one is asynchronous (the desktop answers over D-Bus): while a
// request is on its way, further requests are remembered and the last one is applied when the
// answer arrives, so two quick "on" requests never take two assertions and an "off" that
// overtakes the answer releases the assertion as soon as it exists.
class SystemKeepAwakeService final : public QObject, public KeepAwakeService {
    Q_OBJECT
public:
    // The name the desktop shows for the assertion.
    static QString assertionName();

    explicit SystemKeepAwakeService(PowerAssertions& power, QObject* parent = nullptr);

    bool isActive() const override { return m_isActive; }
    void setActive(bool active) override;

    // The held assertion's id; 0 when none is held.
    PowerAssertions::AssertionID assertion() const { return m_assertion; }
    // A request to take an assertion is on its way.
    bool isPending() const { return m_pending; }

private:
    void apply(bool active);

    PowerAssertions* m_power;
    PowerAssertions::AssertionID m_assertion = 0;
    bool m_isActive = false;
    bool m_pending = false;
    std::optional<bool> m_queued;
};

} // namespace zenspan
