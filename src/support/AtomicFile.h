#pragma once

#include <QByteArray>
#include <QString>

namespace zenspan {

// Writes whole files so that a reader (or a crash) sees either the old content or the new,
// never a mix: the bytes go to a temporary file beside the target, are flushed to disk and then
// renamed over it. Missing parent folders are created. A link at the file's name is replaced by
// the file, never written through.
class AtomicFile {
public:
    struct Result {
        bool ok = false;
        QString error; // why it failed; empty on success
        explicit operator bool() const { return ok; }
    };

    static Result write(const QString& path, const QByteArray& bytes);
};

} // namespace zenspan
