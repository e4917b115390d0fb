#pragma once

#include "model/StoreResult.h"

#include <QString>
#include <concepts>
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
class CaptureResult {
public:
    // A default value (so that results can be waited for and assigned later).
    CaptureResult() requires std::default_initializable<T> : m_state(T{}) {}
    CaptureResult(T value) : m_state(std::move(value)) {}
    CaptureResult(CaptureFailure failure) : m_state(std::move(failure)) {}
    CaptureResult(CaptureError error) : m_state(CaptureFailure(error)) {}
    CaptureResult(StoreError error) : m_state(CaptureFailure(std::move(error))) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when !ok().
    const CaptureFailure& failure() const { return std::get<1>(m_state); }

private:
    std::variant<T, CaptureFailure> m_state;
};

template <>
class CaptureResult<void> {
public:
    CaptureResult() = default;
    CaptureResult(CaptureFailure failure) : m_failure(std::move(failure)) {}
    CaptureResult(CaptureError error) : m_failure(CaptureFailure(error)) {}
    CaptureResult(StoreError error) : m_failure(CaptureFailure(std::move(error))) {}

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const CaptureFailure& failure() const { return *m_failure; }

private:
    std::optional<CaptureFailure> m_failure;
};

} // namespace zenspan
