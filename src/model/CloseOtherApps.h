#pragma once

#include <QSet>
#include <QString>

namespace zenspan {

// When a workspace carries one, a switch closes the windows of applications outside the
// workspace (leaving them running), except those of the applications in `keeping`.
struct CloseOtherApps {
    QSet<QString> keeping;   // bundle identifiers

    friend bool operator==(const CloseOtherApps&, const CloseOtherApps&) = default;
};

} // namespace zenspan
