#pragma once

#include <QCoreApplication>
#include <QString>

// User-visible texts are the English texts themselves, looked up in the context "Zenspan".
// Counted nouns use Qt's plural forms: localized("%n window(s)", nullptr, 3) gives "3 windows"
// once installTranslations() has loaded the English file. Such entries are added by hand to
// translations/zenspan_en.ts (context "Zenspan", numerus="yes", one form for 1 and one for
// the rest); texts without an entry are shown as written.
//
// The helper is deliberately not called tr(): inside a QObject subclass an unqualified tr()
// is QObject::tr with the class name as context, which would miss these entries.
namespace zenspan {

inline constexpr char translationContext[] = "Zenspan";

// QCoreApplication::translate("Zenspan", text, comment, n).
inline QString localized(const char* text, const char* comment = nullptr, int n = -1) {
    return QCoreApplication::translate(translationContext, text, comment, n);
}

// Loads the compiled English translation (":/i18n/zenspan_en.qm") into a translator owned by
// the application and installs it. Call once at start-up, after the QCoreApplication exists;
// calling it again does nothing. Returns whether the translation is installed.
bool installTranslations();

} // namespace zenspan
