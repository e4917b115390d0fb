#pragma once

#include <QString>

namespace zenspan {

// Text that comes from outside Zenspan (window titles, application names, paths, workspace
// names) shown exactly as written: never read as markup, never with a mnemonic taken out.
namespace PlainText {

// For a tool tip, which Qt reads as markup when it looks like markup: the text escaped and
// marked as such, line breaks kept. Empty for an empty text (no tool tip).
QString toolTip(const QString& text);
// For a button, check box or menu item: every "&" doubled, so none marks a shortcut letter.
QString withoutMnemonic(const QString& text);
// For a wrapping label: the text with a zero-width break opportunity after each slash, backslash,
// dot and underscore, so that a path, an identifier or a file name longer than the label wraps inside
// the label instead of running past its edge. Shows the same.
QString breakable(const QString& text);

} // namespace PlainText

} // namespace zenspan
