/*
 * Turns a failed capture into alert text: a failure holds either a capture error or a store error,
 * and its description is localized here for the former and passed through unchanged for the
 * latter.
 */
#include "capture/CaptureError.h"

#include "support/Localization.h"

namespace zenspan {

QString CaptureError::localizedDescription() const {
    switch (m_kind) {
    case Kind::invalidDraft:
        return localized("Give the workspace a name and include at least one window or app.");
    case Kind::accessibilityRequired:
        return localized("Zenspan needs an EWMH window manager to read window positions.");
    case Kind::noWindows:
        return localized("None of this workspace's apps has a window open, so the saved layout was kept.");
    }
    return {};
}

std::optional<CaptureError> CaptureFailure::captureError() const {
    if (const CaptureError* e = std::get_if<CaptureError>(&m_error))
        return *e;
    return std::nullopt;
}

QString CaptureFailure::localizedDescription() const {
    if (const CaptureError* e = std::get_if<CaptureError>(&m_error))
        return e->localizedDescription();
    // The variant has two alternatives, so std::get finds a StoreError once CaptureError is ruled
    // out.
    return std::get<StoreError>(m_error).description;
}

} // namespace zenspan
