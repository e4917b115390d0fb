#pragma once

#include "support/Result.h"

#include <QString>

namespace zenspan {

// A failure of the model store (opening, fetching, saving). For fetches and saves
// `description` is the text the store's own library gave, with the file it concerns; a failure
// to open the store says in plain words what is wrong and keeps the library's text in `detail`.
struct StoreError {
    enum class Kind {
        other,
        damaged,      // the file fails the integrity check, or is no database at all
        foreign,      // another program's database: left as it is
        newerSchema,  // a store of another schema version
        notWritable,  // the folder or the file cannot be written
        diskFull,
        inUse,        // another process holds the file locked
    };
    QString description;
    Kind kind = Kind::other;
    QString detail;
};

// The value of a store operation, or its error.
template <typename T>
using StoreResult = Result<T, StoreError>;

} // namespace zenspan
