#pragma once

#include <concepts>
#include <optional>
#include <utility>
#include <variant>

namespace zenspan {

// The value of an operation that can fail, or why it failed.
template <typename T, typename E>
class Result {
public:
    // A default value (so that results can be waited for and assigned later).
    Result() requires std::default_initializable<T> : m_state(T{}) {}
    Result(T value) : m_state(std::move(value)) {}
    Result(E error) : m_state(std::move(error)) {}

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
    const E& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

// Success without a value, or why it failed.
template <typename E>
class Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

} // namespace zenspan
