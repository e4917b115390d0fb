#pragma once

#include "model/StoreResult.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace zenspan {

// The capture's own errors. They carry no data; only the description reaches the user (as an
// alert message shown by the caller).
class CaptureError {
public:
    enum class Kind {
        // The draft has no name (after trimming) or nothing included.
        invalidDraft,
        // A snapshot by hand was asked for without the Accessibility permission.
        accessibilityRequired,
        // A snapshot by hand found no window of the workspace's applications.
        noWindows,
    };

    constexpr CaptureError(Kind kind) : m_kind(kind) {}
    static constexpr CaptureError invalidDraft() { return Kind::invalidDraft; }
    static constexpr CaptureError accessibilityRequired() { return Kind::accessibilityRequired; }
    static constexpr CaptureError noWindows() { return Kind::noWindows; }

    constexpr Kind kind() const { return m_kind; }
    // One localized sentence per case.
    QString localizedDescription() const;

    friend constexpr bool operator==(CaptureError, CaptureError) = default;

private:
    Kind m_kind;
};

// Why a capture operation failed: one of the capture's own errors, or the store's error passed
// on as it is.
class CaptureFailure {
public:
    CaptureFailure(CaptureError error) : m_error(error) {}
    CaptureFailure(CaptureError::Kind kind) : m_error(CaptureError(kind)) {}
    CaptureFailure(StoreError error) : m_error(std::move(error)) {}

    // The capture error, or none for a store failure.
    std::optional<CaptureError> captureError() const;
    // The store's error, or null for a capture error.
    const StoreError* storeError() const { return std::get_if<StoreError>(&m_error); }

    // What the alert shows: the capture error's sentence, or the store's description.
    QString localizedDescription() const;

private:
    std::variant<CaptureError, StoreError> m_error;
};

// The value of a capture operation, or why it failed.
template <typename T>
class CaptureResult : public Result<T, CaptureFailure> {
    using Base = Result<T, CaptureFailure>;

public:
    using Base::Base;
    CaptureResult(CaptureError error) : Base(CaptureFailure(error)) {}
    CaptureResult(StoreError error) : Base(CaptureFailure(std::move(error))) {}

    // Only when !ok().
    const CaptureFailure& failure() const { return this->error(); }
};

} // namespace zenspan
