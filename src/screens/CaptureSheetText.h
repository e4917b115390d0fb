#pragma once

#include "capture/CaptureDraft.h"

#include <QString>

namespace zenspan {

// The texts of the capture sheet, decided from the draft alone. Pure.
namespace CaptureSheetText {

// Under the title: "N app(s) running · Limited mode, …" in limited mode, else "N window(s)
// found on M display(s)".
QString countLine(const CaptureDraft& draft);
// "Hotkey Ctrl+Alt+1 will be assigned", or that every default hot key is taken.
QString hotkeyLine(const CaptureDraft& draft);
// "Apps to include" in limited mode, else "Windows to include".
QString listTitle(const CaptureDraft& draft);
// What the empty list says.
QString emptyListText(const CaptureDraft& draft);
// The row's title after the application's name: " — <title>", or empty for an empty title.
QString titleSuffix(const CaptureCandidate& candidate);
// The row's details line: display, place, minimized, tab and content, or why there are none.
QString detailsLine(const CaptureCandidate& candidate);

// The row's title as shown, split where the name ends: `cut` is name + suffix, whole or cut once
// in the middle (head, "…", tail). The name's part is what of the name is shown, with the "…"
// when the cut begins inside the name; the rest is the suffix's. A `cut` that is not such a
// text of name + suffix is all the name's.
struct TitleParts {
    QString name;
    QString suffix;
    friend bool operator==(const TitleParts&, const TitleParts&) = default;
};
TitleParts splitCutTitle(const QString& name, const QString& suffix, const QString& cut);

} // namespace CaptureSheetText

} // namespace zenspan
