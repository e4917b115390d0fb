/*
 * Turns the live windows into rows and stores them, either as a new workspace (makeDraft, then
 * save) or by rewriting an existing one (updateSnapshot or autoSave). With the Accessibility
 * permission, gatherCandidates supplies the rows for both ways; captureWindows narrows them to one
 * workspace's applications, and applyCapture replaces the stored entries and records a snapshot.
 * The coroutines that take an existing workspace hold it in a QPointer and test it again after
 * suspending, since it can go away meanwhile. Layouts, live windows and minimized flags travel in
 * parallel lists linked only by position, so a step that filters or reorders one must do the same
 * to the others.
 */
#include "capture/CaptureCoordinator.h"

#include "model/StoredTextLimits.h"

#include "support/Logging.h"

#include "capture/LayoutChanges.h"
#include "model/DisplayResolution.h"
#include "model/LaunchProfile.h"
#include "model/SnapshotStore.h"
#include "model/UnitRect.h"
#include "model/WindowEntry.h"
#include "model/WindowIDCarryOver.h"
#include "model/Workspace.h"
#include "services/WindowMatcher.h"
#include "services/AppStateProvider.h"
#include "services/DisplayService.h"
#include "services/LaunchService.h"
#include "services/WindowService.h"
#include "support/Localization.h"
#include "support/TextRules.h"

#include <QMap>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zenspan {

namespace {

// The icon every captured workspace starts with.
const QString kCapturedWorkspaceIcon = QStringLiteral("rectangle.3.group");

// Main-keyboard digit keys 1…9 (their codes do not rise with the digit).
constexpr quint32 kDigitKeyCodes[9] = {18, 19, 20, 21, 23, 22, 26, 28, 25};

// A title cut to the length bound, never inside a surrogate pair.
QString boundedTitle(const QString& title) { return StoredTextLimits::bounded(title, CaptureCoordinator::maxTitleLength); }

// An over-long document is dropped whole, not cut as a title is, because a shortened URL would
// name something else. A text of exactly 16384 units is kept; 16385 gives none.
std::optional<QString> boundedDocument(const std::optional<QString>& document) {
    if (document && document->size() > CaptureCoordinator::maxDocumentLength)
        return std::nullopt;
    return document;
}

bool isFiniteRect(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// The windows large enough to be captured: 20 × 20 points or more as reported. A frame with a
// number that is not finite cannot be placed or stored and is dropped as well.
bool isCapturable(const LiveWindow& w) {
    // The size test alone would let bad numbers through: an infinite width passes `>= 20`, and a
    // NaN in x or y is not looked at by it. A window of 20 × 20 passes, one of 19.5 × 400 does
    // not.
    return isFiniteRect(w.frame) && w.frame.width() >= CaptureCoordinator::minimumWindowSide
        && w.frame.height() >= CaptureCoordinator::minimumWindowSide;
}

QSet<QString> toSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

// The services are shared, but the clock is a plain pointer that is not owned: one given to
// setClock() must outlive the coordinator and any pause still running on it.
CaptureCoordinator::CaptureCoordinator(std::shared_ptr<WindowService> windows,
                                       std::shared_ptr<DisplayService> displays,
                                       std::shared_ptr<LaunchService> apps, bool isAccessibilityTrusted,
                                       QList<std::shared_ptr<AppStateProvider>> stateProviders,
                                       ReservedShortcuts reservedShortcuts, HotkeyAvailable hotkeyAvailable)
    : m_windows(std::move(windows)),
      m_displays(std::move(displays)),
      m_apps(std::move(apps)),
      m_isAccessibilityTrusted(isAccessibilityTrusted),
      m_stateProviders(std::move(stateProviders)),
      m_reservedShortcuts(std::move(reservedShortcuts)),
      m_hotkeyAvailable(std::move(hotkeyAvailable)),
      m_clock(&SystemClock::shared()) {}

// ---------------------------------------------------------------------------------------------
// Drafts

QCoro::Task<CaptureDraft> CaptureCoordinator::makeDraft(QList<Workspace*> existing) {
    // Everything taken from the existing workspaces is read before the first suspension: they
    // may be deleted while the content providers answer.
    CaptureDraft draft;
    //: Default name of a new workspace
    draft.name = localized("Workspace %1").arg(qint64(existing.size()) + 1);
    draft.color = nextColor(existing);
    // Without a source of reserved shortcuts, none counts as reserved and only the other two tests
    // in nextHotkey() decide.
    const QSet<SystemShortcut> reserved = m_reservedShortcuts ? m_reservedShortcuts() : QSet<SystemShortcut>();
    draft.hotkey = nextHotkey(existing, reserved, m_hotkeyAvailable);
    draft.isLimited = !m_isAccessibilityTrusted;

    if (m_isAccessibilityTrusted)
        draft.candidates = co_await gatherCandidates(true);
    else
        draft.candidates = limitedCandidates();

    // Counts the different display names among the rows, not the displays connected: rows on A, A
    // and B give 2. Rows from limitedCandidates() carry no display name, so a limited draft gives
    // 0.
    QSet<QString> displayNames;
    for (const CaptureCandidate& c : draft.candidates) {
        if (c.displayName)
            displayNames.insert(*c.displayName);
    }
    draft.displayCount = int(displayNames.size());
    co_return draft;
}

// A window's position in `kept` is its key throughout: fetchAppStates() answers by it and it
// becomes the row's id. A window without a display is skipped only in the loop below, so ids can
// have gaps: of three windows, the second without a display, the rows get ids 0 and 2.
QCoro::Task<QList<CaptureCandidate>> CaptureCoordinator::gatherCandidates(bool includeTabs) {
    // Displays and windows are both read before the suspension, so that frames are compared with
    // the display arrangement of the same moment and not with one that changed while content was
    // fetched.
    const QList<DisplayInfo> displays = m_displays->currentDisplays();
    QList<LiveWindow> kept;
    for (const LiveWindow& w : m_windows->allWindows(includeTabs)) {
        if (isCapturable(w))
            kept.append(w);
    }

    // `kept` must not be filtered or reordered after this call, or the states would land on the
    // wrong windows.
    const QHash<int, WindowState> states = co_await fetchAppStates(kept);

    QList<CaptureCandidate> rows;
    // Tab groups numbered 0, 1, 2, … in order of first appearance; the key holds the process id,
    // so two applications' group 0 stay apart.
    QHash<QString, qint64> groupNumbers;
    for (int i = 0; i < kept.size(); ++i) {
        const LiveWindow& w = kept[i];

        std::optional<SavedTab> savedTab;
        if (w.tab) {
            const QString key = QString::number(w.handle.pid) + QLatin1Char('#') + QString::number(w.tab->group);
            auto found = groupNumbers.constFind(key);
            // The size before the insert is the next free number, and a known key is written back
            // with the number it has. With process 500 and process 600 both reporting group 0, the
            // keys "500#0" and "600#0" get 0 and 1. This runs before the display test, so a group
            // whose windows are all skipped there still uses up a number.
            const qint64 group = found != groupNumbers.constEnd() ? *found : qint64(groupNumbers.size());
            groupNumbers.insert(key, group);
            savedTab = SavedTab{group, w.tab->index, w.tab->isSelected};
        }

        const std::optional<DisplayInfo> display = DisplayResolution::bestDisplay(w.frame, displays);
        if (!display)
            continue;

        WindowLayout layout;
        layout.bundleID = w.bundleID;
        layout.appName = w.appName;
        layout.title = boundedTitle(w.title);
        layout.display = display->ref;
        // Stored relative to the visible frame of the display chosen above, so the rect has a
        // meaning only together with `layout.display`. The row's position below is derived from
        // this rect, not from the live frame.
        layout.frame = UnitRect::relative(w.frame, display->visibleFrame);
        layout.document = boundedDocument(w.document);
        if (auto state = states.constFind(i); state != states.constEnd())
            layout.state = *state;
        layout.tab = savedTab;

        CaptureCandidate row;
        row.id = i;
        row.bundleID = w.bundleID;
        row.appName = w.appName;
        row.title = layout.title;
        row.displayName = display->ref.name;
        row.position = WindowPosition(layout.frame);
        row.isMinimized = w.isMinimized;
        row.isIncluded = true;
        // The tab index counts from 0 and the label from 1: index 0 in a group of 3 reads as tab 1
        // of 3.
        if (w.tab) {
            //: Window tab position
            row.tabLabel = localized("tab %1 of %2").arg(qint64(w.tab->index) + 1).arg(w.tab->count);
        }
        row.windowIdentity = WindowIdentity::of(w);
        // The move comes last because the row's title and position are read from `layout` above.
        row.layout = std::move(layout);
        rows.append(std::move(row));
    }
    co_return rows;
}

// Each provider sees only its own application's windows, numbered from 0, and its answers are
// translated back to positions in `windows`. For windows of applications A, B, A, the positions of
// A are [0, 2], so an answer under key 1 is stored under 2. The list is taken by value because the
// coroutine still reads it after suspending.
QCoro::Task<QHash<int, WindowState>> CaptureCoordinator::fetchAppStates(QList<LiveWindow> windows) {
    // Positions per application, applications in ascending order of their identifier.
    QMap<QString, QList<int>> groups;
    for (int i = 0; i < windows.size(); ++i)
        groups[windows[i].bundleID].append(i);

    QHash<int, WindowState> states;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString bundleID = group.key();
        const QList<int> positions = group.value();
        std::shared_ptr<AppStateProvider> provider;
        // The order of the providers matters: the first that handles the application is asked and
        // later ones are not tried, even if it returns nothing.
        for (const auto& candidate : m_stateProviders) {
            if (candidate && candidate->handles(bundleID)) {
                provider = candidate;
                break;
            }
        }
        if (!provider)
            continue;

        QList<LiveWindow> groupWindows;
        groupWindows.reserve(positions.size());
        for (int position : positions)
            groupWindows.append(windows[position]);

        const QHash<int, WindowState> found = co_await provider->capture(bundleID, groupWindows);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            // The provider's positions come from another application's answers: only those
            // inside this group are taken.
            if (it.key() >= 0 && it.key() < positions.size())
                states.insert(positions[it.key()], it.value());
        }
    }
    co_return states;
}

// These rows have no layout and no window identity. When such a draft is saved, they yield launch
// profiles but neither window entries nor a first snapshot.
QList<CaptureCandidate> CaptureCoordinator::limitedCandidates() {
    QList<CaptureCandidate> rows;
    const QList<RunningApp> apps = m_apps->runningApps();
    for (int i = 0; i < apps.size(); ++i) {
        CaptureCandidate row;
        row.id = i;
        row.bundleID = apps[i].bundleID;
        row.appName = apps[i].name;
        row.isMinimized = false;
        row.isIncluded = true;
        rows.append(std::move(row));
    }
    return rows;
}

WorkspaceColor CaptureCoordinator::nextColor(const QList<Workspace*>& existing) {
    QSet<WorkspaceColor::Value> used;
    for (const Workspace* w : existing) {
        // A stored colour that fromRaw() does not know counts as blue, so blue is then treated as
        // taken.
        if (w)
            used.insert(WorkspaceColor::fromRaw(w->colorRaw()).value_or(WorkspaceColor::blue).value());
    }
    const QList<WorkspaceColor>& all = WorkspaceColor::allCases();
    for (WorkspaceColor c : all) {
        if (!used.contains(c.value()))
            return c;
    }
    // Reached only when every colour is in use. With 11 colours and 13 workspaces, 13 % 11 = 2
    // picks the third colour of the list.
    return all[existing.size() % all.size()];
}

// The three tests run from the stored hot keys to the reserved shortcuts to `available`, which is
// asked last because it really tries the key; a digit already ruled out is never tried.
std::optional<Hotkey> CaptureCoordinator::nextHotkey(const QList<Workspace*>& existing,
                                                     const QSet<SystemShortcut>& reserved,
                                                     const HotkeyAvailable& available) {
    QSet<Hotkey> inUse;
    for (const Workspace* w : existing) {
        if (!w)
            continue;
        if (auto hotkey = w->hotkey())
            inUse.insert(*hotkey);
    }
    constexpr quint32 controlOption = SystemShortcut::control | SystemShortcut::option;
    for (int digit = 1; digit <= 9; ++digit) {
        // The key code comes from the table, not from arithmetic on the digit: digit 5 takes index
        // 4, code 23, while digit 6 takes index 5, code 22.
        const Hotkey candidate{kDigitKeyCodes[digit - 1], QString::number(digit),
                               Hotkey::Modifiers(Hotkey::Modifiers::control | Hotkey::Modifiers::option)};
        if (inUse.contains(candidate))
            continue;
        // The modifiers are masked before comparing, so that bits outside modifierMask cannot hide
        // a clash. The match must be exact within the mask: the same key with Control, Option and
        // a further modifier in the mask does not block the digit.
        const bool systemTakesIt = std::any_of(reserved.begin(), reserved.end(), [&](const SystemShortcut& s) {
            return s.keyCode == candidate.keyCode && (s.carbonModifiers & SystemShortcut::modifierMask) == controlOption;
        });
        // The window manager may hold it without saying so (icewm's desktops): try it.
        if (!systemTakesIt && (!available || available(candidate)))
            return candidate;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Saving a draft

CaptureResult<Workspace*> CaptureCoordinator::save(const CaptureDraft& draft, SnapshotStore& store,
                                                   const QDateTime& date) {
    if (!draft.isValid())
        return CaptureError::invalidDraft();

    // Read before anything is created, so a failure here leaves the store untouched.
    const StoreResult<QList<Workspace*>> existing = store.workspacesBySortIndex();
    if (!existing.ok())
        return existing.error();

    QList<const CaptureCandidate*> included;
    for (const CaptureCandidate& c : draft.candidates) {
        if (c.isIncluded)
            included.append(&c);
    }

    const QString name = text::trimmingWhitespacesAndNewlines(draft.name);
    qint64 sortIndex = 0;
    if (!existing->isEmpty()) {
        // Starting from the smallest value lets negative indexes work too: stored indexes 0, 1 and
        // 7 give 8, and a single -5 gives -4. An empty store skips this and the first workspace
        // gets 0.
        qint64 largest = std::numeric_limits<qint64>::min();
        for (const Workspace* w : *existing)
            largest = std::max(largest, w->sortIndex());
        // A stored index at the very top of the range cannot be followed; the new workspace
        // then shares it (ties keep store order, so it still comes last).
        sortIndex = largest == std::numeric_limits<qint64>::max() ? largest : largest + 1;
    }

    // Nothing returns between this allocation and insertWorkspace(), so the new object always
    // reaches the store. An early return added in between would have to delete it.
    auto* workspace = new Workspace(name, draft.color, kCapturedWorkspaceIcon, sortIndex, date);
    workspace->setHotkey(draft.hotkey);

    QStringList disabledRaw;
    for (SavedStateOption option : draft.disabledStateOptions)
        disabledRaw.append(option.rawValue());
    // Sorted so that the same choice of options is stored as the same list, whatever order the
    // draft yields them in.
    std::sort(disabledRaw.begin(), disabledRaw.end());
    workspace->setDisabledStateOptionsRaw(disabledRaw);

    QList<WindowLayout> layouts;
    for (const CaptureCandidate* c : included) {
        if (c->layout)
            layouts.append(*c->layout);
    }
    // Filtered once, before both uses, so the window entries and the first snapshot hold the same
    // content. The empty last argument means that no application has its content switched off as a
    // whole, since a new workspace has no such list yet.
    layouts = SavedStateOption::filterState(layouts, draft.disabledStateOptions, {});

    for (qsizetype i = 0; i < layouts.size(); ++i)
        workspace->addWindow(new WindowEntry(layouts[i], i));

    // One profile per application, numbered by its first included row: rows of A, B, A give A
    // order 0 and B order 1. Rows without a layout count here too, which is how a limited draft
    // still records its applications.
    QSet<QString> profiled;
    qint64 profileOrder = 0;
    for (const CaptureCandidate* c : included) {
        if (profiled.contains(c->bundleID))
            continue;
        profiled.insert(c->bundleID);
        workspace->addLaunchProfile(new LaunchProfile(c->bundleID, c->appName, profileOrder++));
    }

    if (!layouts.isEmpty()) {
        //: Timeline: first snapshot
        const QString title = localized("Workspace captured");
        workspace->addSnapshot(new Snapshot(Snapshot::Reason::manual, layouts, date, title));
    }

    store.insertWorkspace(workspace);
    const StoreResult<void> saved = store.save();
    if (!saved.ok()) {
        // Take the new workspace out again, so that trying again does not store it twice (the
        // failed insert would otherwise still be pending and go out with the next save).
        store.deleteWorkspace(workspace);
        return saved.error();
    }
    return workspace;
}

// ---------------------------------------------------------------------------------------------
// Capturing a workspace's windows

QList<WindowLayout> CaptureCoordinator::layouts(const Workspace& workspace) {
    QList<WindowLayout> out;
    for (const WindowEntry* entry : workspace.windowsInOrder())
        out.append(entry->layout());
    return out;
}

QCoro::Task<CapturedWindows> CaptureCoordinator::captureWindows(Workspace* workspace, WindowIdentitySet excluding,
                                                                bool includeTabs,
                                                                std::optional<QList<WindowLayout>> savedLayouts) {
    // Two cases are covered each time the guard is tested: a destroyed object, which makes the
    // QPointer null, and one that still exists but reports isDeleted().
    QPointer<Workspace> guard(workspace);
    if (!guard || guard->isDeleted())
        co_return {};
    // Copied before the suspension, so the filter below uses the applications as they were when
    // the capture began. The content switches are read from the workspace after it.
    const QSet<QString> apps = guard->appBundleIDs();

    const QList<CaptureCandidate> candidates = co_await gatherCandidates(includeTabs);
    if (!guard || guard->isDeleted())
        co_return {};

    // These three lists are filled together, so index i means the same window in each of them.
    QList<WindowLayout> captured;
    QList<std::optional<WindowIdentity>> identities;
    QList<bool> minimized;
    for (const CaptureCandidate& c : candidates) {
        // A row without an identity cannot be recognised as excluded and is therefore kept.
        if (c.windowIdentity && excluding.contains(*c.windowIdentity))
            continue;
        if (!c.layout || !apps.contains(c.layout->bundleID))
            continue;
        captured.append(*c.layout);
        identities.append(c.windowIdentity);
        minimized.append(c.isMinimized);
    }

    CapturedWindows out;
    if (savedLayouts) {
        // Layout and identity are both picked by the same position, which keeps the two result
        // lists parallel after the reordering. Without saved layouts the order of the listing
        // stands.
        for (qsizetype position : minimizedOrder(captured, minimized, *savedLayouts)) {
            out.layouts.append(captured[position]);
            out.windows.append(identities[position]);
        }
    } else {
        out.layouts = captured;
        out.windows = identities;
    }
    // Stripping content keeps every layout in its place.
    out.layouts = SavedStateOption::filterState(out.layouts, guard->disabledStateOptions(),
                                                toSet(guard->contentOffBundleIDs()));
    co_return out;
}

WindowIdentitySet CaptureCoordinator::outsideWindows(const Workspace& workspace) {
    const QSet<QString> apps = workspace.appBundleIDs();
    QList<LiveWindow> live;
    for (const LiveWindow& w : m_windows->allWindows(false)) {
        if (apps.contains(w.bundleID))
            live.append(w);
    }

    // Starts with every live window of the workspace's applications and takes out the matched
    // ones: with two saved windows matched among three live ones, one remains. The listing is not
    // filtered by size here, so a window too small to be captured can be in the result.
    WindowIdentitySet outside;
    for (const LiveWindow& w : live)
        outside.insert(WindowIdentity::of(w));
    const WindowMatcher::Result matched = WindowMatcher::match(layouts(workspace), live);
    for (const WindowMatcher::Match& m : matched.matches)
        outside.remove(WindowIdentity::of(m.window));
    return outside;
}

// Pairs by position and takes the layout from `written`, since merging may have filled in content
// that this object's own layouts lack. Extra entries at the end of `written` and windows without
// an identity give no pair: three windows, one of them unknown, against five written layouts give
// two pairs.
WindowPairs CapturedWindows::pairs(const QList<WindowLayout>& written) const {
    WindowPairs out;
    for (qsizetype i = 0; i < windows.size() && i < written.size(); ++i) {
        if (windows[i])
            out.append({written[i], *windows[i]});
    }
    return out;
}

// The title pass runs over the whole list before the looser pass, so that a window without an
// equal title cannot take a saved entry that a later window matches exactly. For one application
// with saved titles "x", "y" and captured titles "z", "x", the first pass gives the second window
// entry 0, and the second pass gives the first window entry 1: the result is [1, 0].
QList<std::optional<int>> matchSavedLayouts(const QList<WindowLayout>& captured,
                                            const QList<WindowLayout>& saved) {
    QList<std::optional<int>> matches(captured.size());
    QList<bool> used(saved.size(), false);

    auto pass = [&](bool byTitle) {
        for (qsizetype i = 0; i < captured.size(); ++i) {
            if (matches[i])
                continue;
            for (qsizetype s = 0; s < saved.size(); ++s) {
                if (used[s] || saved[s].bundleID != captured[i].bundleID)
                    continue;
                if (byTitle && saved[s].title != captured[i].title)
                    continue;
                matches[i] = int(s);
                used[s] = true;
                break;
            }
        }
    };
    pass(true);
    pass(false);
    return matches;
}

// Windows that are not minimized keep their captured order; the minimized ones are then inserted
// one by one. Say A, B, C are saved in that order, and A, C, B are captured with B minimized. The
// others carry matches 0 and 2, and B has match 1; seen from the end, 2 is not below 1 but 0 is,
// so B goes right after A and the result is [0, 2, 1].
QList<qsizetype> minimizedOrder(const QList<WindowLayout>& captured, const QList<bool>& isMinimized,
                                const QList<WindowLayout>& saved) {
    struct Pair {
        qsizetype position;
        std::optional<int> match;
    };
    const QList<std::optional<int>> matches = matchSavedLayouts(captured, saved);
    QList<Pair> main;
    QList<Pair> minimized;
    for (qsizetype i = 0; i < captured.size(); ++i) {
        const bool isMin = i < isMinimized.size() && isMinimized[i];
        (isMin ? minimized : main).append(Pair{i, matches[i]});
    }

    for (const Pair& pair : minimized) {
        if (!pair.match) {
            main.append(pair);
            continue;
        }
        // After the nearest element (from the end) whose saved position comes before this one's.
        qsizetype insertAt = 0;
        // Unmatched elements are passed over, and minimized windows inserted earlier count as
        // neighbours. If no element has a smaller saved position, `insertAt` stays 0 and the
        // window goes to the front.
        for (qsizetype j = main.size() - 1; j >= 0; --j) {
            if (main[j].match && *main[j].match < *pair.match) {
                insertAt = j + 1;
                break;
            }
        }
        main.insert(insertAt, pair);
    }

    QList<qsizetype> out;
    out.reserve(main.size());
    for (const Pair& pair : main)
        out.append(pair.position);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Applying a capture

QList<WindowLayout> CaptureCoordinator::mergeLayouts(const QList<WindowLayout>& captured, const Workspace& workspace) {
    const QList<WindowLayout> saved = layouts(workspace);
    // The result keeps the length and order of `captured`; autoSave() relies on that when it pairs
    // the written list with the live windows by position.
    QList<WindowLayout> out = captured;
    for (WindowLayout& layout : out) {
        const bool backgroundTab = layout.tab && !layout.tab->isSelected;
        // A tab read with either a document or a state is left alone, so one layout never mixes
        // content just read with content saved earlier.
        if (!backgroundTab || layout.document || layout.state)
            continue;
        for (const WindowLayout& s : saved) {
            if (s.bundleID == layout.bundleID && s.title == layout.title) {
                layout.document = s.document;
                layout.state = s.state;
                break;
            }
        }
    }
    return out;
}

StoreResult<void> CaptureCoordinator::applyCapture(Workspace& workspace, const QList<WindowLayout>& layouts,
                                                   Snapshot::Reason reason, const QString& title,
                                                   Snapshot* updating, SnapshotStore& store,
                                                   const QDateTime& date) {
    // Layouts and sync ids are copied out before the entries are deleted, because assigning the
    // ids to the new layouts needs both.
    const QList<WindowEntry*> current = workspace.windowsInOrder();
    QList<WindowIDCarryOver::Previous> previous;
    previous.reserve(current.size());
    for (const WindowEntry* entry : current)
        previous.append({entry->layout(), entry->syncID()});
    const QList<std::optional<QUuid>> ids = WindowIDCarryOver::assignIDs(previous, layouts);

    for (WindowEntry* entry : current)
        store.deleteWindowEntry(entry);

    for (qsizetype i = 0; i < layouts.size(); ++i) {
        auto* entry = new WindowEntry(layouts[i], i);
        entry->setPlacedHere(true);
        // `ids` runs parallel to `layouts`. A layout without a carried-over id leaves the entry
        // with whatever its constructor set.
        if (i < ids.size() && ids[i])
            entry->setSyncID(ids[i]);
        workspace.addWindow(entry);
    }

    // `reason` is used only for a new snapshot; update() is not given it.
    if (updating) {
        updating->update(layouts, title, date);
    } else {
        workspace.addSnapshot(new Snapshot(reason, layouts, date, title));
    }

    // Prune automatic snapshots beyond the newest ones kept; manual and rule snapshots stay.
    const QList<Snapshot*> snapshots = workspace.snapshots();
    // Runs parallel to `snapshots`, so the positions returned by the policy index both lists. The
    // list is read after the new snapshot was added, so that one counts towards the limit: with
    // 100 automatic snapshots and another just added, 101 are offered.
    QList<AutoSavePolicy::RetentionEntry> retention;
    retention.reserve(snapshots.size());
    for (const Snapshot* s : snapshots)
        retention.append({s->createdAt(), s->reasonRaw() == Snapshot::rawValue(Snapshot::Reason::autoSave)});
    const QList<int> prune = AutoSavePolicy::autoSnapshotsToPrune(retention, automaticSnapshotLimit);
    QList<Snapshot*> doomed;
    for (int position : prune) {
        if (position >= 0 && position < snapshots.size())
            doomed.append(snapshots[position]);
    }
    for (Snapshot* s : doomed)
        store.deleteSnapshot(s);

    // autoSave() compares this stamp before and after its read to notice that the workspace was
    // written meanwhile, so each write of the windows has to move it.
    workspace.setUpdatedAt(date);
    return store.save();
}

QCoro::Task<CaptureResult<WindowPairs>> CaptureCoordinator::updateSnapshot(Workspace* workspace,
                                                                           SnapshotStore& store, QDateTime date) {
    if (!m_isAccessibilityTrusted)
        co_return CaptureError::accessibilityRequired();

    QPointer<Workspace> guard(workspace);
    // Nothing is excluded and tabs are included. No saved layouts are passed, so minimized windows
    // stay where the listing put them.
    CapturedWindows read = co_await captureWindows(workspace, {}, true, std::nullopt);
    if (read.layouts.isEmpty() && guard && !guard->isDeleted()) {
        // A read made while the window manager is still busy with a window (just moved, just
        // shown) or with the displays can miss that window for a moment: the windows are read
        // once more after a short pause before the user is told there is nothing to save.
        qCDebug(lcCapture) << "No window read for the snapshot; reading once more";
        co_await m_clock->sleep(emptyReadPause);
        if (guard && !guard->isDeleted())
            read = co_await captureWindows(workspace, {}, true, std::nullopt);
    }
    // Bound only after the possible second read. The test for a deleted workspace has to come
    // before the one for an empty list: captureWindows() returns nothing for a deleted workspace,
    // which would otherwise be reported as noWindows.
    const QList<WindowLayout>& captured = read.layouts;
    if (!guard || guard->isDeleted()) {
        // Deleted while the windows were read: there is nothing left to update.
        co_return WindowPairs();
    }
    if (captured.isEmpty())
        co_return CaptureError::noWindows();

    // Must run before applyCapture(), which replaces the saved windows that the capture is
    // compared with.
    const QStringList changes = LayoutChanges::describe(layouts(*guard), captured);
    //: Timeline: manual update without changes
    const QString title = changes.isEmpty() ? localized("Snapshot updated") : LayoutChanges::summary(changes);

    const StoreResult<void> saved =
        applyCapture(*guard, captured, Snapshot::Reason::manual, title, nullptr, store, date);
    if (!saved.ok())
        co_return saved.error();
    co_return read.pairs(captured);
}

bool CaptureCoordinator::hasMissingDisplay(const Workspace& workspace, const QList<DisplayInfo>& connected) {
    QList<DisplayRef> saved;
    for (const WindowEntry* entry : workspace.windowsInOrder())
        saved.append(entry->display());
    const auto resolved = DisplayResolution::resolveAll(saved, connected);
    return std::any_of(resolved.begin(), resolved.end(),
                       [](const auto& resolution) { return !resolution || !resolution->isFound(); });
}

QSet<int> CaptureCoordinator::skippedStillMissing(const QList<WindowLayout>& saved,
                                                  const QList<WindowLayout>& captured,
                                                  const QList<WindowLayout>& skipped) {
    QSet<int> out;
    if (skipped.isEmpty())
        return out;
    // Per application: the saved windows the last switch skipped, and how many were not.
    QHash<QString, QList<int>> skippedOf;
    QHash<QString, int> others;
    // Each match uses up one entry of this copy, so equal layouts are counted correctly: if two
    // saved windows are identical and one was skipped, only the first of them is taken as skipped.
    QList<WindowLayout> unused = skipped;
    for (int i = 0; i < saved.size(); ++i) {
        const qsizetype at = unused.indexOf(saved[i]);
        if (at >= 0) {
            unused.removeAt(at);
            skippedOf[saved[i].bundleID].append(i);
        } else {
            others[saved[i].bundleID] += 1;
        }
    }
    QHash<QString, int> capturedOf;
    for (const WindowLayout& layout : captured)
        capturedOf[layout.bundleID] += 1;
    // Suppose an application has saved windows at 0, 1 and 2, the last two were skipped, and two
    // windows are captured. One other saved window leaves 2 - 1 = 1 as returned, so position 1
    // counts as back and only position 2 is reported. With nothing captured the difference is -1,
    // raised to 0, and both skipped positions are reported.
    for (auto it = skippedOf.cbegin(); it != skippedOf.cend(); ++it) {
        // Windows captured beyond the application's other saved windows are skipped ones that
        // came back: those are saved from the capture; the rest stay as they were saved.
        const int returned = std::max(0, capturedOf.value(it.key()) - others.value(it.key()));
        for (int k = returned; k < it->size(); ++k)
            out.insert(it->at(k));
    }
    return out;
}

QCoro::Task<CaptureResult<AutoSaveOutcome>> CaptureCoordinator::autoSave(
    Workspace* workspace, SnapshotStore& store, bool isBusy, bool missingDisplays, WindowIdentitySet outside,
    QSet<QString> quitApps, QDateTime now, QList<WindowLayout> skippedByLastSwitch, LateWindowsWait late) {
    using Decision = AutoSavePolicy::Decision;
    QPointer<Workspace> guard(workspace);
    if (!m_isAccessibilityTrusted || !guard || guard->isDeleted() || !guard->autoSaveEnabled() || isBusy
        || missingDisplays)
        co_return AutoSaveOutcome{};

    // An application counts as visible if it runs and is not hidden. Only for those does a window
    // absent from the screen mean that it was closed; this decides below which saved windows are
    // kept.
    QSet<QString> visible;
    for (const RunningApp& app : m_apps->runningApps()) {
        if (!app.isHidden)
            visible.insert(app.bundleID);
    }

    // Taken before the windows are read and compared afterwards. Nothing suspends after that
    // comparison, so the one check holds up to the write; a co_await added further down would need
    // a new one.
    const QDateTime updatedBefore = guard->updatedAt();
    const QList<WindowLayout> savedBefore = layouts(*guard);
    // The saved layouts are passed so that minimized windows return to their saved neighbours and
    // minimizing one does not by itself shuffle the saved list.
    CapturedWindows read = co_await captureWindows(workspace, outside, false, savedBefore);

    // Edited (or deleted) while the windows were read: write nothing.
    if (!guard || guard->isDeleted() || guard->updatedAt() != updatedBefore)
        co_return AutoSaveOutcome{};
    // A saved display went away since the state's display list was last read (the window
    // manager may already have moved its windows elsewhere): write nothing either.
    if (hasMissingDisplay(*guard, m_displays->currentDisplays())) {
        qCDebug(lcCapture) << "Auto Save writes nothing while a saved display is missing";
        co_return AutoSaveOutcome{};
    }

    // A window that showed up for a saved window the switch still waits for is placed there
    // now, before anything is written, and stands for that saved window as it is saved.
    if (late.placeShown) {
        const std::optional<WindowPairs> placed = late.placeShown();
        if (!placed)
            co_return AutoSaveOutcome{};
        for (const auto& [layout, window] : *placed) {
            // The saved window is now represented by a live one. Left in the skipped list, it
            // could also be kept as missing and so be saved twice.
            skippedByLastSwitch.removeOne(layout);
            bool wasRead = false;
            for (qsizetype i = 0; i < read.windows.size() && i < read.layouts.size(); ++i) {
                if (read.windows[i] == window) {
                    read.layouts[i] = layout;
                    wasRead = true;
                }
            }
            // It showed after the windows were read: it is saved as its saved window all the same
            // (it is no longer waited for, so nothing else would keep that entry).
            if (!wasRead) {
                read.layouts.append(layout);
                // Pads or trims the list to one less than the layouts, so the window appended next
                // gets the same index as the layout just added: with three layouts after the
                // append, it lands at index 2.
                read.windows.resize(read.layouts.size() - 1);
                read.windows.append(window);
            }
        }
    }
    if (late.outside) {
        const WindowIdentitySet nowOutside = late.outside();
        // Asked after the placing above, which can change the answer. The loop runs backwards so
        // that removing an element does not shift those still to be visited; windows without an
        // identity stay.
        for (qsizetype i = std::min(read.windows.size(), read.layouts.size()) - 1; i >= 0; --i) {
            if (read.windows[i] && nowOutside.contains(*read.windows[i])) {
                read.windows.removeAt(i);
                read.layouts.removeAt(i);
            }
        }
    }
    const QList<WindowLayout>& captured = read.layouts;

    const QList<WindowLayout> saved = layouts(*guard);
    QList<WindowLayout> kept;
    // Holds positions in `saved`, the same list that the two loops below walk through.
    QSet<int> stillMissing = skippedStillMissing(saved, captured, skippedByLastSwitch);
    // The saved windows still waited for stay as they are (each counted once).
    QList<WindowLayout> waiting = late.waiting ? late.waiting() : QList<WindowLayout>();
    for (int i = 0; i < saved.size() && !waiting.isEmpty(); ++i) {
        if (waiting.removeOne(saved[i]))
            stillMissing.insert(i);
    }
    for (int i = 0; i < saved.size(); ++i) {
        const WindowLayout& layout = saved[i];
        // A saved window survives the pass in two cases: its application is neither visible nor in
        // `quitApps`, so the screen says nothing about it, or it is still missing or waited for.
        // Otherwise the capture replaces it: a hidden application's windows stay, while a window
        // closed in a visible application is dropped.
        if ((!visible.contains(layout.bundleID) && !quitApps.contains(layout.bundleID)) || stillMissing.contains(i))
            kept.append(layout);
    }
    // The captured windows must come first, because pairs() matches them by position and the live
    // count is the size without the kept ones: three captured and two kept give five layouts and a
    // live count of 3.
    const QList<WindowLayout> newList = mergeLayouts(captured, *guard) + kept;

    QList<Snapshot*> byDate = guard->snapshots();
    std::stable_sort(byDate.begin(), byDate.end(),
                     [](const Snapshot* a, const Snapshot* b) { return a->createdAt() > b->createdAt(); });
    // Set only when the newest snapshot of all is automatic. If one of another kind is newer, this
    // is null and no last Auto Save time is passed to the policy, so an older automatic snapshot
    // is not rewritten behind it.
    Snapshot* newestAutomatic =
        !byDate.isEmpty() && byDate.first()->reason() == Snapshot::Reason::autoSave ? byDate.first() : nullptr;

    const QStringList changes = LayoutChanges::describe(saved, newList);
    AutoSavePolicy::Input input;
    input.enabled = guard->autoSaveEnabled();
    // The busy and missing-display cases have already returned above, so both flags are constant
    // here.
    input.isBusy = false;
    input.missingDisplays = false;
    input.liveWindowCount = newList.size() - kept.size();
    input.hasChanges = !changes.isEmpty();
    if (newestAutomatic)
        input.lastAutoSave = newestAutomatic->createdAt();
    input.now = now;

    Decision decision = AutoSavePolicy::decide(input);
    // Updating needs an automatic snapshot to update; without one the pass records a new one.
    if (decision == Decision::updateNewest && !newestAutomatic)
        decision = Decision::newSnapshot;

    StoreResult<void> written;
    switch (decision) {
    case Decision::skip:
        co_return AutoSaveOutcome{};
    case Decision::newSnapshot:
        written = applyCapture(*guard, newList, Snapshot::Reason::autoSave, LayoutChanges::summary(changes),
                               nullptr, store, now);
        break;
    case Decision::updateNewest: {
        // The newest snapshot is about to be overwritten, so its title has to tell everything
        // since the one before it. If that snapshot added window B and C is added now, comparing
        // with `saved` would name only C, while comparing with byDate[1] covers both. With a
        // single snapshot there is no earlier one, and `saved` is used.
        const QList<WindowLayout> base = byDate.size() >= 2 ? byDate[1]->windows() : saved;
        const QString title = LayoutChanges::summary(LayoutChanges::describe(base, newList));
        written = applyCapture(*guard, newList, Snapshot::Reason::autoSave, title, newestAutomatic, store, now);
        break;
    }
    }
    if (!written.ok())
        co_return written.error();
    // The kept windows lie beyond the captured ones in `newList`, so they are written but get no
    // live window in the result.
    co_return AutoSaveOutcome{decision, read.pairs(newList)};
}

} // namespace zenspan
