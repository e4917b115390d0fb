#pragma once

#include "support/Result.h"

#include <QString>

namespace zenspan {

// A failure of the model store (opening, fetching, saving). `description` is the text the
// store's own library gave, with the file it concerns.
struct StoreError {
    QString description;
};

// The value of a store operation, or its error.
template <typename T>
using StoreResult = Result<T, StoreError>;

} // namespace zenspan
