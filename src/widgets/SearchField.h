#pragma once

class QLineEdit;

namespace zenspan {

// Gives a search field a button at its end that empties it, shown while the field has text
// (object name "searchClearAction"). Drawn from the application's own symbols: the style's clear
// icon is looked up in the whole desktop icon theme, a long search on the way to the first window.
void addSearchClearButton(QLineEdit* field);

} // namespace zenspan
