/*
 * Lists the windows of running applications through accessibility calls, and moves, raises,
 * minimizes or closes them. A full listing goes through windows() per application, then takes its
 * front-to-back order from the window server, which is matched by process and frame, and at last
 * brings the tabs of a group back together. Each entry carries a handle with the element or tab
 * button that the changing methods act on later; a tab listed without being pressed has only its
 * button. Attributes that cannot be read come back as empty optionals, which the code turns into
 * defaults or a skipped window.
 */
#include "services/AXWindowService.h"

#include "model/WindowEntry.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace zenspan {

using namespace std::chrono_literals;

namespace {

// Pause after pressing a tab, so the application can bring that tab's window forward.
constexpr auto kTabPressPause = 60ms;
// Pause after un-minimizing a window before its close button is pressed again.
constexpr auto kUnminimizePause = 300ms;
// Tokens of tabs listed without pressing: 10000 + 100 × group + index.
constexpr qint64 kUnpressedTabBase = 10000;

// Two missing frames count as the same, one missing frame does not. The numbers are compared one
// by one because the == of QRectF is a fuzzy comparison.
bool exactlySame(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (!a || !b)
        return !a && !b;
    return a->x() == b->x() && a->y() == b->y() && a->width() == b->width() && a->height() == b->height();
}

// Allows for rounding between the two sources of a frame. Origin and size are tested apart: x of
// 100 against 101 matches and 100 against 101.5 does not, while a right edge may differ by 2 when
// x and width are each off by 1.
bool withinOnePoint(const QRectF& a, const QRectF& b) {
    const QRectF x = a.normalized();
    const QRectF y = b.normalized();
    return std::abs(x.x() - y.x()) <= 1 && std::abs(x.y() - y.y()) <= 1 && std::abs(x.width() - y.width()) <= 1
           && std::abs(x.height() - y.height()) <= 1;
}

// The names asked for of every window of every listing, as the text the accessibility calls take,
// made once: a listing then builds none of them per window.
struct Names {
    QString windows{ax::Windows}, position{ax::Position}, size{ax::Size}, title{ax::Title},
        minimized{ax::Minimized}, fullScreen{ax::FullScreen}, role{ax::Role}, subrole{ax::Subrole},
        children{ax::Children}, document{ax::Document}, value{ax::Value}, standardWindow{ax::StandardWindow},
        tabGroup{ax::TabGroup}, tabButton{ax::TabButton};
};

const Names& names() {
    static const Names n;
    return n;
}

} // namespace

AXWindowService::AXWindowService(Accessibility& accessibility, PlatformWorkspace& workspace,
                                 WindowServer& windowServer, Clock& clock, float messagingTimeout)
    : m_ax(accessibility), m_workspace(workspace), m_windowServer(windowServer), m_clock(clock),
      m_messagingTimeout(messagingTimeout) {}

// --- reading ---

std::optional<QRectF> AXWindowService::frameOf(const AXElement& window) {
    // Position and size are separate attributes, and a frame exists only when both can be read.
    // After a failed position the size is not asked for, which saves a call that may have to wait
    // for the application.
    const Names& n = names();
    const auto position = m_ax.pointAttribute(window, n.position);
    if (!position)
        return std::nullopt;
    const auto size = m_ax.sizeAttribute(window, n.size);
    if (!size)
        return std::nullopt;
    return QRectF(*position, *size);
}

// Sets `minimized` even when it returns none. The subrole is asked for only when the window is not
// minimized, and an unreadable subrole counts as not standard. An unreadable minimized state
// counts as false.
std::optional<QRectF> AXWindowService::standardFrame(const AXElement& window, bool& minimized) {
    const Names& n = names();
    // Dialogs, sheets and panels only count while minimized.
    minimized = m_ax.boolAttribute(window, n.minimized).value_or(false);
    if (!minimized && m_ax.textAttribute(window, n.subrole) != n.standardWindow)
        return std::nullopt;
    return frameOf(window);
}

bool AXWindowService::isStandardWindow(const AXElement& window) {
    bool minimized = false;
    return standardFrame(window, minimized).has_value();
}

// Looks only at the direct children of the window and takes the first tab group that holds at
// least one tab button; other items in the group are left out. An unreadable list of children is
// treated as empty, so such a window is listed as one without tabs.
QList<AXElement> AXWindowService::tabButtons(const AXElement& window) {
    const Names& n = names();
    const QList<AXElement> children = m_ax.elementsAttribute(window, n.children).value_or(QList<AXElement>{});
    for (const AXElement& child : children) {
        if (m_ax.textAttribute(child, n.role) != n.tabGroup)
            continue;
        QList<AXElement> buttons;
        const QList<AXElement> items = m_ax.elementsAttribute(child, n.children).value_or(QList<AXElement>{});
        for (const AXElement& item : items) {
            if (m_ax.textAttribute(item, n.subrole) == n.tabButton)
                buttons.append(item);
        }
        if (!buttons.isEmpty())
            return buttons;
    }
    return {};
}

// The first button whose value reads as true is the selected one; a value that cannot be read does
// not match. Without a match the result is 0, so for a list that is not empty the caller can index
// with it unchecked.
int AXWindowService::selectedTab(const QList<AXElement>& buttons) {
    const Names& n = names();
    for (int j = 0; j < buttons.size(); ++j) {
        if (m_ax.boolAttribute(buttons[j], n.value) == true)
            return j;
    }
    return 0;
}

LiveWindow AXWindowService::entry(const RunningApplication& app, const AXElement& window, qint64 token,
                                  std::optional<AXElement> tabButton, std::optional<WindowTab> tab) {
    const Names& n = names();
    // A window whose frame cannot be read still gets an entry, with an empty rectangle.
    const QRectF frame = frameOf(window).value_or(QRectF());
    return entry(app, window, token, std::move(tabButton), std::move(tab), frame,
                 m_ax.boolAttribute(window, n.minimized).value_or(false));
}

// Fills the entry from the frame and state passed in and reads only title, full-screen state and
// document itself, so a caller that has just checked the window does not ask for the same
// attributes twice.
LiveWindow AXWindowService::entry(const RunningApplication& app, const AXElement& window, qint64 token,
                                  std::optional<AXElement> tabButton, std::optional<WindowTab> tab,
                                  const QRectF& frame, bool minimized) {
    const Names& n = names();
    LiveWindow w;
    w.handle = WindowHandle{app.processIdentifier, token, window, tabButton};
    w.bundleID = app.bundleIdentifier;
    w.appName = app.localizedName.isEmpty() ? app.bundleIdentifier : app.localizedName;
    w.title = m_ax.textAttribute(window, n.title).value_or(QString());
    w.frame = frame;
    w.isMinimized = minimized;
    w.isFullScreen = m_ax.boolAttribute(window, n.fullScreen).value_or(false);
    w.document = WindowEntry::documentPath(m_ax.textAttribute(window, n.document));
    w.tab = tab;
    return w;
}

// Walks the application's window list once. A window with fewer than two tab buttons gives at most
// one entry; a tab group gives its shown tab and then the others, found either by pressing them in
// turn or from their buttons alone. When the list cannot be read the result is empty, the same as
// for an application without windows.
QList<LiveWindow> AXWindowService::windows(const RunningApplication& application, bool includeTabs) {
    // The application's windows and each of their attributes from one look at the desktop.
    const ReadHold hold = m_ax.holdWindowReads();
    const AXElement app = m_ax.applicationElement(application.processIdentifier);
    // An application that does not answer holds each call for at most this long.
    m_ax.setMessagingTimeout(app, m_messagingTimeout);
    const auto list = m_ax.elementsAttribute(app, names().windows);
    if (!list)
        return {};

    QList<LiveWindow> out;
    out.reserve(list->size());
    // Numbers the entries made from a window element, not the positions in the list: for a
    // standard window, a dialog and another standard window the tokens are 0 and 1, though the
    // second stands at index 2. The group number of a tab is that list index.
    qint64 counter = 0;
    for (int i = 0; i < list->size(); ++i) {
        const AXElement& window = list->at(i);
        const QList<AXElement> buttons = tabButtons(window);
        if (buttons.size() < 2) {
            // What tells a standard window is part of its entry: read once for both.
            bool minimized = false;
            if (const std::optional<QRectF> frame = standardFrame(window, minimized))
                out.append(entry(application, window, counter++, std::nullopt, std::nullopt, *frame, minimized));
            continue;
        }

        const int n = int(buttons.size());
        const int s = selectedTab(buttons);
        if (includeTabs) {
            // Read before any tab is pressed: the window that a press brings forward is recognized
            // by standing at exactly this frame.
            const std::optional<QRectF> groupFrame = frameOf(window);
            if (isStandardWindow(window))
                out.append(entry(application, window, counter++, buttons[s], WindowTab{i, s, n, true}));
            for (int j = 0; j < n; ++j) {
                if (j == s)
                    continue;
                m_ax.performAction(buttons[j], ax::Press);
                m_clock.blockFor(kTabPressPause);
                const std::optional<QString> title = m_ax.textAttribute(buttons[j], ax::Title);
                // The list is read again after each press, because the pressed tab's window may
                // not have been among those the application listed before.
                const QList<AXElement> now = m_ax.elementsAttribute(app, ax::Windows).value_or(QList<AXElement>{});
                std::optional<AXElement> found;
                for (const AXElement& candidate : now) {
                    // Title and frame must both match, and the first such window wins. A tab for
                    // which none is found, or whose window is not a standard one, gets no entry.
                    if (m_ax.textAttribute(candidate, ax::Title) == title && exactlySame(frameOf(candidate), groupFrame)) {
                        found = candidate;
                        break;
                    }
                }
                if (found && isStandardWindow(*found))
                    out.append(entry(application, *found, counter++, buttons[j], WindowTab{i, j, n, false}));
            }
            // Leave the group showing the tab the user had chosen.
            m_ax.performAction(buttons[s], ax::Press);
        } else {
            bool minimized = false;
            // The shown window decides for its whole group: when it does not count as a standard
            // window, none of the tabs is listed.
            const std::optional<QRectF> frame = standardFrame(window, minimized);
            if (!frame)
                continue;
            const LiveWindow own =
                entry(application, window, counter++, buttons[s], WindowTab{i, s, n, true}, *frame, minimized);
            out.append(own);
            for (int j = 0; j < n; ++j) {
                if (j == s)
                    continue;
                LiveWindow tab;
                // Tab 2 of the window at list index 3 gets the token 10000 + 300 + 2 = 10302,
                // apart from the small numbers of the counter. There is no window element, so
                // setFrame, raise, makeMain, setMinimized and close do nothing with this entry;
                // its button can still be pressed.
                tab.handle = WindowHandle{application.processIdentifier, kUnpressedTabBase + 100 * qint64(i) + j,
                                          std::nullopt, buttons[j]};
                tab.bundleID = own.bundleID;
                tab.appName = own.appName;
                tab.title = m_ax.textAttribute(buttons[j], ax::Title).value_or(QString());
                // Only the title can be had from the button. Frame and states are taken over from
                // the shown tab, as the tabs share one place on the screen.
                tab.frame = own.frame;
                tab.isMinimized = own.isMinimized;
                tab.isFullScreen = own.isFullScreen;
                tab.tab = WindowTab{i, j, n, false};
                out.append(tab);
            }
        }
    }
    return out;
}

QList<OnScreenWindow> AXWindowService::onScreenWindows() {
    QList<OnScreenWindow> out;
    // Without a list from the window server the result is empty, and orderFrontToBack then leaves
    // the windows in the order they were listed.
    const auto list = m_windowServer.onScreenWindows(true);
    if (!list)
        return out;
    for (const WindowServerWindow& w : *list) {
        // Process and bounds are optional and are dereferenced below, so a window lacking either
        // has to be passed over here.
        if (w.layer != 0 || !w.ownerPid || !w.bounds)
            continue;
        out.append(OnScreenWindow{*w.ownerPid, *w.bounds});
    }
    return out;
}

QList<LiveWindow> AXWindowService::orderFrontToBack(const QList<LiveWindow>& windows,
                                                    const QList<OnScreenWindow>& onScreen) {
    QList<LiveWindow> ordered;
    ordered.reserve(windows.size());
    // Marks the windows already taken, so two windows of one process with the same frame use up
    // two on-screen windows instead of one being added twice. With A, B and a minimized C listed
    // and B, A on screen, the result is B, A, C.
    std::vector<bool> placed(size_t(windows.size()), false);
    for (const OnScreenWindow& s : onScreen) {
        for (qsizetype k = 0; k < windows.size(); ++k) {
            if (placed[size_t(k)] || windows[k].handle.pid != s.pid || !withinOnePoint(windows[k].frame, s.bounds))
                continue;
            placed[size_t(k)] = true;
            ordered.append(windows[k]);
            break;
        }
    }
    // Minimized windows, windows on other desktops, tabs without elements, windows that moved.
    for (qsizetype k = 0; k < windows.size(); ++k) {
        if (!placed[size_t(k)])
            ordered.append(windows[k]);
    }
    return ordered;
}

QList<LiveWindow> AXWindowService::gatherTabGroups(const QList<LiveWindow>& ordered) {
    QList<LiveWindow> out;
    out.reserve(ordered.size());
    QSet<QString> emitted;
    for (const LiveWindow& w : ordered) {
        if (!w.tab) {
            out.append(w);
            continue;
        }
        // The group number is an index into one application's window list, so two applications can
        // both have a group 0; the process identifier keeps them apart.
        const QString key = QStringLiteral("%1#%2").arg(w.handle.pid).arg(w.tab->group);
        if (emitted.contains(key))
            continue;
        emitted.insert(key);
        // Collects from the whole list, including members further back that ordering has separated
        // from the first. With tab 1 of a group, a plain window X and tab 0 of the group, the
        // result is tab 0, tab 1, X.
        QList<LiveWindow> group;
        for (const LiveWindow& m : ordered) {
            if (m.tab && m.handle.pid == w.handle.pid && m.tab->group == w.tab->group)
                group.append(m);
        }
        std::stable_sort(group.begin(), group.end(),
                         [](const LiveWindow& a, const LiveWindow& b) { return a.tab->index < b.tab->index; });
        out.append(group);
    }
    return out;
}

QList<LiveWindow> AXWindowService::allWindows(bool includeTabs) {
    // Every application's windows from one listing of the desktop.
    const ReadHold hold = m_ax.holdWindowReads();
    const qint32 own = m_workspace.currentProcessIdentifier();
    QList<LiveWindow> listed;
    for (const RunningApplication& app : m_workspace.runningApplications()) {
        // Leaves out this process itself, applications that are not regular ones and those that
        // have already ended.
        if (app.activationPolicy != ActivationPolicy::Regular || app.processIdentifier == own || app.isTerminated)
            continue;
        listed.append(windows(app, includeTabs));
    }
    // Gathering has to come last: ordering places windows singly and moves tabs without a match to
    // the end, which can pull a group apart.
    return gatherTabGroups(orderFrontToBack(listed, onScreenWindows()));
}

// --- changing ---

bool AXWindowService::setFrame(const LiveWindow& window, const QRectF& frame) {
    if (!window.handle.element)
        return false;
    const AXElement& e = *window.handle.element;
    // Size first so the new origin is not refused for a window that would stick out, and size
    // again because some applications clamp the size to the display they were on.
    const bool sized = m_ax.setAttributeValue(e, ax::Size, frame.size()) == AXError::Success;
    const bool moved = m_ax.setAttributeValue(e, ax::Position, frame.topLeft()) == AXError::Success;
    const bool resized = m_ax.setAttributeValue(e, ax::Size, frame.size()) == AXError::Success;
    // The move decides first: a window that took the size but not the position counts as failed.
    if (!moved)
        return false;
    if (sized || resized)
        return true;
    // A window of fixed size counts as positioned once it moved.
    bool settable = false;
    if (m_ax.isAttributeSettable(e, ax::Size, &settable) != AXError::Success)
        return true;
    // Reached when the window moved but refused both sizes. If its size can be set at all, the
    // refusal is a failure; if it is fixed, the move is enough, as it also is when the question
    // itself goes unanswered.
    return !settable;
}

void AXWindowService::raise(const LiveWindow& window) {
    if (window.handle.element)
        m_ax.performAction(*window.handle.element, ax::Raise);
}

void AXWindowService::makeMain(const LiveWindow& window) {
    if (window.handle.element)
        m_ax.setAttributeValue(*window.handle.element, ax::Main, true);
}

bool AXWindowService::setMinimized(const LiveWindow& window, bool minimized) {
    if (!window.handle.element)
        return false;
    return m_ax.setAttributeValue(*window.handle.element, ax::Minimized, minimized) == AXError::Success;
}

void AXWindowService::press(const AXElement& element) {
    m_ax.performAction(element, ax::Press);
}

std::optional<AXElement> AXWindowService::applicationElement(qint32 pid) {
    const AXElement element = m_ax.applicationElement(pid);
    if (element.isNull())
        return std::nullopt;
    return element;
}

// Goes from the menu bar to the item titled `menu`, into the menu below it, and returns the entry
// titled `item`. Titles must match exactly, and submenus are not searched. None is returned as
// soon as a step finds nothing.
std::optional<AXElement> AXWindowService::menuItem(const AXElement& application, const QString& menu,
                                                   const QString& item) {
    const auto bar = m_ax.elementAttribute(application, ax::MenuBar);
    if (!bar)
        return std::nullopt;
    std::optional<AXElement> barItem;
    for (const AXElement& child : m_ax.elementsAttribute(*bar, ax::Children).value_or(QList<AXElement>{})) {
        if (m_ax.textAttribute(child, ax::Title) == menu) {
            barItem = child;
            break;
        }
    }
    if (!barItem)
        return std::nullopt;
    // The children of a bar item are menus, not entries, so the entries are one level further
    // down, in the first of them.
    const QList<AXElement> menus = m_ax.elementsAttribute(*barItem, ax::Children).value_or(QList<AXElement>{});
    if (menus.isEmpty())
        return std::nullopt;
    for (const AXElement& child : m_ax.elementsAttribute(menus.first(), ax::Children).value_or(QList<AXElement>{})) {
        if (m_ax.textAttribute(child, ax::Title) == item)
            return child;
    }
    return std::nullopt;
}

// Presses the window's own close button, so the application handles it like a click. True means
// that the press was accepted, not that the window is gone: the application may still ask about
// unsaved work.
bool AXWindowService::close(const LiveWindow& window) {
    if (!window.handle.element)
        return false;
    const AXElement& e = *window.handle.element;
    if (auto button = m_ax.elementAttribute(e, ax::CloseButton)) {
        if (m_ax.performAction(*button, ax::Press) == AXError::Success)
            return true;
    }
    // Many windows cannot be closed while minimized: bring it back, give it a moment, retry.
    if (window.isMinimized) {
        if (m_ax.setAttributeValue(e, ax::Minimized, false) != AXError::Success)
            return false;
        m_clock.blockFor(kUnminimizePause);
        // The button is looked up again, since the first lookup was made while the window was
        // minimized and may have found none.
        const auto button = m_ax.elementAttribute(e, ax::CloseButton);
        return button && m_ax.performAction(*button, ax::Press) == AXError::Success;
    }
    return false;
}

} // namespace zenspan
