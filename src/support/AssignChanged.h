#pragma once

#include <utility>

namespace zenspan {

// Sets `member` to `value` when they differ; true when it did (the caller then announces the
// change). Observable properties use it so that an unchanged value notifies nobody.
template <typename T, typename U>
bool assignChanged(T& member, U&& value) {
    if (member == value)
        return false;
    member = std::forward<U>(value);
    return true;
}

} // namespace zenspan
