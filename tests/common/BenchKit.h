#pragma once

// What several benchmark programs share: their figures' arithmetic, stand-ins for the system
// services a benchmark does not measure, and a display made from its frame.

#include "model/DisplayInfo.h"
#include "services/KeepAwakeService.h"
#include "services/LoginItemService.h"
#include "services/PermissionService.h"
#include "support/Clock.h"

#include <QRectF>
#include <QString>
#include <algorithm>
#include <chrono>
#include <vector>

namespace zenspan::testkit {

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline double ms(Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Trusted, no login item, never kept awake.
class TrustedPermissions final : public PermissionService {
public:
    bool isTrusted() const override { return true; }
    void promptForTrust() override {}
    void openAccessibilitySettings() override {}
};
class NoLoginItem final : public LoginItemService {
public:
    bool isEnabled() const override { return false; }
    bool requiresApproval() const override { return false; }
    void setEnabled(bool) override {}
};
class NoKeepAwake final : public KeepAwakeService {
public:
    bool isActive() const override { return false; }
    void setActive(bool) override {}
};

// A display at `frame` (its visible part below a 24 px top bar).
inline DisplayInfo display(const QString& name, const QString& uuid, const QRectF& frame, bool isMain) {
    DisplayInfo d;
    d.ref = DisplayRef{uuid, name, frame.width(), frame.height()};
    d.frame = frame;
    d.visibleFrame = frame.adjusted(0, 24, 0, 0);
    d.isMain = isMain;
    return d;
}

} // namespace zenspan::testkit
