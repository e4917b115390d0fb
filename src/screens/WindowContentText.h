#pragma once

#include "model/WindowLayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// One saved window offered for editing: `index` is the caller's name for it (the Apps tab uses
// its position among all of the workspace's saved windows sorted by order), handed back
// unchanged when an edit is applied.
struct WindowContentItem {
    int index = 0;
    WindowLayout layout;

    friend bool operator==(const WindowContentItem&, const WindowContentItem&) = default;
};

// The two text rules of the window content editor, apart from its widget: the editable text of
// a saved window, and that text parsed back into the window's saved content.
namespace WindowContentText {

// Browser: its addresses, one per line. Project: its path. Terminal: its folders, one per line.
// No content: the path of the document (percent escapes decoded) when it is a URL; otherwise
// none, and the window is not offered for editing.
std::optional<QString> text(const WindowLayout& layout);

// The lines of an edited text: split at every kind of line break (CR LF counts once), each
// trimmed of spaces (every Unicode space separator) and tabs, empty ones dropped.
QStringList lines(const QString& text);

// `layout` with `state` and `document` replaced by what `text` says, by the kind of its
// current content:
//  - browser: the lines as addresses ("https://" put in front of a line without "://" that does
//    not begin with "about:"), the first active, privacy kept; no lines give no addresses;
//  - project: the first line, "~" expanded; no lines remove the content;
//  - terminal: the lines as folders, "~" expanded, the command kept;
//  - none: the document becomes the file URL of the first line ("~" expanded, made absolute);
//    no lines remove it.
// Everything else is copied. The text reaches no program here: the providers later hand these
// values to applications as single arguments.
WindowLayout apply(const QString& text, const WindowLayout& layout);

// "~" -> the home folder, "~/x" -> home/x, "~user/x" -> that user's home/x (left as it is when
// the user is unknown); other paths unchanged.
QString expandTilde(const QString& path);

// The label of an item's kind, and the height of its text box.
QString kindLabel(const WindowLayout& layout);
int textBoxHeight(const WindowLayout& layout);

// The editor's footer for the workspace being active or not and its first item.
QString footer(bool isActive, const QList<WindowContentItem>& items);

} // namespace WindowContentText

} // namespace zenspan
