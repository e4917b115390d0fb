/*
 * Shows an info icon beside a wrapped sentence naming the applications concerned; the static
 * text() does the wording and the constructor the arrangement.
 */
#include "screens/LayoutOnlyHint.h"

#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zenspan {

// "Foo" and "Bar" give a text starting "Foo, Bar: only window positions". Expects at least one
// name, since an empty list would make it start with the colon.
QString LayoutOnlyHint::text(const QStringList& apps) {
    // The names are inserted verbatim, never read as a pattern.
    return apps.join(QStringLiteral(", ")) +
           localized(": only window positions are saved. These apps reopen their windows themselves only when they "
                     "restore their windows after a quit.");
}

LayoutOnlyHint::LayoutOnlyHint(const QStringList& apps, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("layoutOnlyHint"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("info.circle"), 12, AppStyle::secondary(this), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text(apps), this);
    label->setObjectName(QStringLiteral("layoutOnlyHintText"));
    // Application names are part of this text, so characters such as "<" must show as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    row->addWidget(label, 1);
}

} // namespace zenspan
