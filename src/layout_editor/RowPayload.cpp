/*
 * Turns a dragged list row into one string of text and back again. Building joins the tag, the
 * display id and the positions with "|", and parsing cuts that text at its first and last "|",
 * turning down text that lacks the tag.
 */
#include "layout_editor/RowPayload.h"

#include <QStringList>

namespace zenspan::RowPayload {

QString build(const QString& displayID, const QList<int>& rows) {
    QStringList numbers;
    numbers.reserve(rows.size());
    for (int r : rows)
        numbers.append(QString::number(r));
    return QLatin1String(tag) + QLatin1Char('|') + displayID + QLatin1Char('|') + numbers.join(QLatin1Char(','));
}

namespace {

// A decimal integer with an optional sign and digits only, within int; none otherwise.
std::optional<int> strictInteger(const QString& piece) {
    if (piece.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (piece[0] == QLatin1Char('-') || piece[0] == QLatin1Char('+'))
        i = 1;
    // A sign with no digit after it, "+" or "-", ends here.
    if (i >= piece.size())
        return std::nullopt;
    for (qsizetype j = i; j < piece.size(); ++j) {
        if (piece[j] < QLatin1Char('0') || piece[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    // Digits alone can still exceed int: "2147483648" passes the loop and is turned down here.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Parsed> parse(const QString& text) {
    const qsizetype first = text.indexOf(QLatin1Char('|'));
    // Searching from the end keeps a "|" inside the display id: "zenspan-layout-row|a|b|3,x,5"
    // gives the id "a|b" and rows 3 and 5.
    const qsizetype last = text.lastIndexOf(QLatin1Char('|'));
    if (first < 0 || last == first)
        return std::nullopt;
    if (text.left(first) != QLatin1String(tag))
        return std::nullopt;
    Parsed out;
    out.displayID = text.mid(first + 1, last - first - 1);
    const QStringList pieces = text.mid(last + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : pieces) {
        if (const auto v = strictInteger(p))
            out.rows.append(*v);
    }
    if (out.rows.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace zenspan::RowPayload
