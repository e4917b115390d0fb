#include "screens/CaptureSheetText.h"

#include "model/WindowState.h"
#include "support/Localization.h"

#include <QStringList>
#include <algorithm>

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

TitleParts splitCutTitle(const QString& name, const QString& suffix, const QString& cut) {
    const QString full = name + suffix;
    if (cut == full)
        return {name, suffix};
    // Where the "…" stands: the head before it starts the whole text, the tail after it ends it
    // (the name itself may hold a "…").
    static const QChar ellipsis(0x2026);
    for (qsizetype at = cut.indexOf(ellipsis); at >= 0; at = cut.indexOf(ellipsis, at + 1)) {
        const qsizetype tailSize = cut.size() - at - 1;
        if (at + tailSize > full.size() || !full.startsWith(QStringView(cut).left(at))
            || !full.endsWith(QStringView(cut).mid(at + 1)))
            continue;
        if (at >= name.size())
            return {cut.left(name.size()), cut.mid(name.size())};
        const qsizetype tailStart = full.size() - tailSize; // where the tail begins in the whole text
        const qsizetype nameInTail = std::max<qsizetype>(0, name.size() - tailStart);
        return {cut.left(at + 1 + nameInTail), cut.mid(at + 1 + nameInTail)};
    }
    return {cut, QString()};
}

} // namespace zenspan::CaptureSheetText
