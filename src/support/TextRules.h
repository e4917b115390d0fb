#pragma once

#include <QString>

#include <optional>

// The rules for comparing, ordering, trimming and reading text and paths that stored data and
// matching rules rely on.
namespace zenspan::text {

// The canonically composed form (NFC): canonically equivalent texts give equal results, so it
// serves as a key for hashing and lookups.
QString canonical(const QString& s);

// Text equality: equal when canonically equivalent ("é" precomposed equals "e" + U+0301).
bool equal(const QString& a, const QString& b);
// equal(a, b) for a `b` in canonical form (canonical()'s result): when one text is compared with
// many, it is normalized once, and only the other text of each pair is looked at.
bool equalToCanonical(const QString& a, const QString& canonicalB);

// Text order: Unicode scalar values of the canonically composed forms compared
// lexicographically (not UTF-16 code units, not locale-aware, case-sensitive: "Z" < "a").
int compare(const QString& a, const QString& b);
inline bool less(const QString& a, const QString& b) { return compare(a, b) < 0; }

// Trimming white space and line breaks: General Category Z* (spaces incl. NBSP,
// U+2028, U+2029), U+0009...U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
QString trimmingWhitespacesAndNewlines(const QString& s);
// Trimming white space only: General Category Zs and tab; no line breaks.
bool isWhitespace(char32_t c);
QString trimmingWhitespaces(const QString& s);

// The last component of a path: trailing slashes are ignored; "/" stays "/", "" stays "".
QString lastPathComponent(const QString& path);

// A path made standard: expands a leading "~" or "~user", drops "." components, empty
// components and the trailing slash, and in absolute paths resolves ".." against the
// component before it ("/.." is "/"). Relative paths keep their "..". Symbolic links are not
// resolved.
QString standardizingPath(const QString& path);

// Whole numbers from text: an optional sign and decimal digits only (no spaces, no other
// signs), within range; none otherwise.
std::optional<qint64> int64(const QString& text);
std::optional<qint32> int32(const QString& text);

// The order of names as people read them in the current locale: case-insensitive, with
// runs of digits compared by their value ("Workspace 2" < "Workspace 10").
int localizedStandardCompare(const QString& a, const QString& b);
inline bool localizedStandardLess(const QString& a, const QString& b) { return localizedStandardCompare(a, b) < 0; }

} // namespace zenspan::text
