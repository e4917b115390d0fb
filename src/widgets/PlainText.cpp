#include "widgets/PlainText.h"

#include <QTextDocument>

namespace zenspan::PlainText {

QString toolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString withoutMnemonic(const QString& text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace zenspan::PlainText
