#pragma once

#include <QString>
#include <optional>

namespace zenspan {

// Bounds for names and titles that come from outside: from other applications at capture, and
// from the store or another computer when decoded. A damaged store or a hostile peer could
// otherwise hand the screens megabytes of text.
namespace StoredTextLimits {

// Workspace and application names, in UTF-16 units.
inline constexpr qsizetype maxNameLength = 256;
// Window and snapshot titles, in UTF-16 units.
inline constexpr qsizetype maxTitleLength = 1024;
// Any other text from another computer (paths, commands, addresses, identifiers, labels).
inline constexpr qsizetype maxTextLength = 16384;
// Lists of such texts, in entries.
inline constexpr qsizetype maxListLength = 1024;

// `text` cut to `limit` UTF-16 units, never inside a surrogate pair.
inline QString bounded(QString text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    return text;
}

inline std::optional<QString> bounded(std::optional<QString> text, qsizetype limit) {
    if (text)
        *text = bounded(std::move(*text), limit);
    return text;
}

inline QString boundedName(QString text) { return bounded(std::move(text), maxNameLength); }
inline QString boundedTitle(QString text) { return bounded(std::move(text), maxTitleLength); }
inline QString boundedText(QString text) { return bounded(std::move(text), maxTextLength); }
inline std::optional<QString> boundedText(std::optional<QString> text) {
    return bounded(std::move(text), maxTextLength);
}

} // namespace StoredTextLimits
} // namespace zenspan
