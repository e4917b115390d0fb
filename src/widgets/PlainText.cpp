/*
 * Three independent string conversions, each returning a new text for one kind of widget.
 */
#include "widgets/PlainText.h"

#include <QTextDocument>

namespace zenspan::PlainText {

QString toolTip(const QString& text) {
    // Converting an empty text would still give paragraph tags, which is a non-empty tool tip.
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString withoutMnemonic(const QString& text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString breakable(const QString& text) {
    static constexpr QChar zeroWidthSpace(0x200B);
    QString result;
    // A guess at one break per eight characters; more only cost a reallocation.
    result.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        result.append(c);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('.') || c == QLatin1Char('_'))
            result.append(zeroWidthSpace);
    }
    return result;
}

} // namespace zenspan::PlainText
