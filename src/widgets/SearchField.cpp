/*
 * Adds a trailing action to a line edit and ties it to the field in both directions: text changes
 * set its visibility, and triggering it empties the field.
 */
#include "widgets/SearchField.h"

#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/SymbolIcons.h"

#include <QAction>
#include <QLineEdit>

namespace zenspan {

void addSearchClearButton(QLineEdit* field) {
    QAction* clear = field->addAction(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), AppStyle::secondary(field)),
                                      QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("searchClearAction"));
    clear->setText(localized("Clear"));
    clear->setToolTip(localized("Clear"));
    // The connection below reports later changes only, so text already present is handled here.
    clear->setVisible(!field->text().isEmpty());
    QObject::connect(field, &QLineEdit::textChanged, clear,
                     [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    QObject::connect(clear, &QAction::triggered, field, [field] {
        if (field->text().isEmpty())
            return;
        field->clear();
        // clear() emits textChanged but not textEdited, so listeners that follow user edits are
        // told by hand.
        emit field->textEdited(QString());
    });
}

} // namespace zenspan
