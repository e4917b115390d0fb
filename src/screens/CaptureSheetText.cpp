#include "screens/CaptureSheetText.h"

#include "model/WindowState.h"
#include "support/Localization.h"

#include <QStringList>

namespace zenspan::CaptureSheetText {

QString countLine(const CaptureDraft& draft) {
    if (draft.isLimited)
        //: Capture sheet, limited mode: number of running applications
        return localized("%n app(s) running · Limited mode, window layout can't be saved", nullptr,
                         int(draft.candidates.size()));
    //: Capture sheet: %n windows found on %1 (the counted displays)
    return localized("%n window(s) found on %1", nullptr, draft.windowCount())
        .arg(localized("%n display(s)", nullptr, draft.displayCount));
}

QString hotkeyLine(const CaptureDraft& draft) {
    if (draft.hotkey)
        //: Capture sheet: %1 is the hot key, e.g. Ctrl+Alt+1
        return localized("Hotkey %1 will be assigned").arg(draft.hotkey->displayText());
    return localized("All default hotkeys are taken — you can assign one later");
}

QString listTitle(const CaptureDraft& draft) {
    return draft.isLimited ? localized("Apps to include") : localized("Windows to include");
}

QString emptyListText(const CaptureDraft& draft) {
    return draft.isLimited ? localized("No apps are running.")
                           : localized("No windows found. Open the apps you want in this workspace and try again.");
}

QString titleSuffix(const CaptureCandidate& candidate) {
    if (candidate.title.isEmpty())
        return QString();
    //: After an application's name: the window's title
    return localized(" — %1").arg(candidate.title);
}

QString detailsLine(const CaptureCandidate& candidate) {
    if (!candidate.displayName)
        return localized("window layout unavailable");
    const QString& display = *candidate.displayName;
    if (!candidate.isIncluded)
        //: Capture sheet: a window left out; %1 is its display
        return localized("%1 · not included").arg(display);
    const QString place = candidate.position ? candidate.position->label() : QString();
    QString line = candidate.isMinimized ? localized("%1 · %2 · minimized").arg(display, place)
                                         : localized("%1 · %2").arg(display, place);
    QStringList extras;
    if (candidate.tabLabel)
        extras.append(*candidate.tabLabel);
    if (candidate.layout && candidate.layout->state)
        extras.append(candidate.layout->state->summary());
    if (!extras.isEmpty())
        line += QStringLiteral(" · ") + extras.join(QStringLiteral(" · "));
    return line;
}

} // namespace zenspan::CaptureSheetText
