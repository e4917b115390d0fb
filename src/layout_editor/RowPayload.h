#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace zenspan::RowPayload {

// The tag that starts a dragged list row's text.
inline constexpr char tag[] = "zenspan-layout-row";

struct Parsed {
    QString displayID;
    QList<int> rows;
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// "zenspan-layout-row|<display id>|<positions joined by ','>".
QString build(const QString& displayID, const QList<int>& rows);
// The display id is everything between the tag and the last "|" (a display without a UUID
// has "|" in its id). Pieces of the positions that are not plain decimal integers in range
// are skipped; none when no position remains, the tag differs or a part is missing.
std::optional<Parsed> parse(const QString& text);

} // namespace zenspan::RowPayload
