/*
 * Plays the accessibility API from memory: a test scripts a desktop of elements, and the code
 * under test reads, writes and presses them through the same calls as on a real one. Elements are
 * only keys; their attributes, failures and action handlers sit in nodes in one store. Interface
 * calls are logged first, then checked for reachability where that applies, then answered from the
 * node. The scripting methods go straight to the node, without those checks or a log line.
 * Notifications are not sent by changes: a test posts them, and scheduled observers receive them.
 */
#include "fakes/FakeAccessibility.h"

#include <algorithm>

namespace zenspan {

// --- FakeWindow ---

FakeWindow FakeWindow::make(const QString& label, const QString& title, const QRectF& frame) {
    FakeWindow w;
    w.label = label;
    w.title = title;
    return w.withFrame(frame);
}

FakeWindow& FakeWindow::withFrame(const QRectF& frame) {
    position = frame.topLeft();
    size = frame.size();
    return *this;
}

// --- observer ---

class FakeAXObserver final : public AXObserver {
public:
    FakeAXObserver(FakeAccessibility* owner, qint32 pid, Callback callback)
        : m_owner(owner), m_pid(pid), m_callback(std::move(callback)) {}

    // Leaves the owner's list, which holds plain pointers, so that post() cannot call a destroyed
    // observer. With the owner already gone there is no list or log left to touch.
    ~FakeAXObserver() override {
        if (!m_owner)
            return;
        m_owner->m_log->add(QStringLiteral("drop observer %1").arg(m_pid));
        m_owner->m_observers.removeAll(this);
    }

    AXError addNotification(const AXElement& element, const QString& notification) override {
        if (!m_owner)
            return AXError::Failure;
        // Logged before the checks, so refused attempts show in the log as well.
        m_owner->m_log->add(QStringLiteral("observe %1 %2").arg(m_owner->label(element), notification));
        AXError e = m_owner->reach(element);
        if (e != AXError::Success)
            return e;
        // The key is the text made by refuseNotification(), process id, space, name; both places
        // must build it alike.
        if (m_owner->m_refusedNotifications.contains(QStringLiteral("%1 %2").arg(m_pid).arg(notification)))
            return AXError::NotificationUnsupported;
        // A registration is the pair of element and name, so one element may be observed for
        // several names, but a second request for the same pair is answered with an error and not
        // stored twice.
        const auto key = std::make_pair(element, notification);
        if (m_registrations.contains(key))
            return AXError::NotificationAlreadyRegistered;
        m_registrations.append(key);
        return AXError::Success;
    }

    AXError removeNotification(const AXElement& element, const QString& notification) override {
        if (!m_owner)
            return AXError::Failure;
        // Reachability is not asked here: a registration can be taken back after its element has
        // vanished or its application has stopped answering.
        m_owner->m_log->add(QStringLiteral("unobserve %1 %2").arg(m_owner->label(element), notification));
        return m_registrations.removeAll(std::make_pair(element, notification)) > 0
                   ? AXError::Success
                   : AXError::NotificationNotRegistered;
    }

    // Registrations alone deliver nothing; post() passes over an observer until this flag is set.
    void scheduleOnMainLoop() override {
        if (m_owner)
            m_owner->m_log->add(QStringLiteral("schedule observer %1").arg(m_pid));
        m_scheduled = true;
    }

    void unscheduleFromMainLoop() override {
        if (m_owner)
            m_owner->m_log->add(QStringLiteral("unschedule observer %1").arg(m_pid));
        m_scheduled = false;
    }

    // Null once the fake is destroyed. The caller owns the observer and may keep it longer, so
    // each use checks this first.
    FakeAccessibility* m_owner;
    qint32 m_pid;
    Callback m_callback;
    bool m_scheduled = false;
    QList<std::pair<AXElement, QString>> m_registrations;
};

// --- FakeAccessibility ---

FakeAccessibility::FakeAccessibility(FakeCallLog* log) : m_log(log ? log : &m_ownLog) {}

// Observers still alive are cut loose, so their later calls and their destructors do not reach
// into a destroyed fake.
FakeAccessibility::~FakeAccessibility() {
    for (FakeAXObserver* o : m_observers)
        o->m_owner = nullptr;
}

// The domain of an element is the address of the fake that made it. An element of another fake is
// therefore not found, even when its id is also in use here. The pointer leads to the stored node
// itself, so changes through it last.
FakeAccessibility::Node* FakeAccessibility::node(const AXElement& element) {
    if (element.domain() != reinterpret_cast<quintptr>(this))
        return nullptr;
    auto it = m_nodes.find(element.id());
    return it == m_nodes.end() ? nullptr : &it.value();
}

const FakeAccessibility::Node* FakeAccessibility::node(const AXElement& element) const {
    if (element.domain() != reinterpret_cast<quintptr>(this))
        return nullptr;
    auto it = m_nodes.find(element.id());
    return it == m_nodes.end() ? nullptr : &it.value();
}

// The order decides which error wins. A vanished window of an unresponsive application gives
// CannotComplete, not InvalidElement, as a process that does not answer cannot tell that a window
// is gone. An unknown element is reported even without trust.
AXError FakeAccessibility::reach(const AXElement& element) const {
    const Node* n = node(element);
    if (!n)
        return element.isNull() ? AXError::IllegalArgument : AXError::InvalidElement;
    if (!m_trusted)
        return AXError::APIDisabled;
    if (m_unresponsive.contains(n->pid))
        return AXError::CannotComplete;
    if (n->vanished)
        return AXError::InvalidElement;
    return AXError::Success;
}

AXElement FakeAccessibility::addElement(qint32 pid, const QString& label) {
    // Ids only count up and nodes are not erased, so a stale element cannot come to mean a newer
    // one, and its label can still be logged. An empty label with id 7 becomes "e7".
    const quint64 id = m_nextId++;
    Node n;
    n.pid = pid;
    n.label = label.isEmpty() ? QStringLiteral("e%1").arg(id) : label;
    m_nodes.insert(id, n);
    return AXElement(reinterpret_cast<quintptr>(this), id);
}

// Sets up state directly: it needs no writable attribute and ignores scripted write failures. An
// element this fake does not know is passed over silently, here and in the setters below.
void FakeAccessibility::set(const AXElement& element, const QString& attribute, const AXValue& value) {
    if (Node* n = node(element))
        n->attributes.insert(attribute, value);
}

void FakeAccessibility::unset(const AXElement& element, const QString& attribute) {
    if (Node* n = node(element))
        n->attributes.remove(attribute);
}

// Shows the stored value whatever a client would be told: missing trust, a scripted read failure
// or a vanished element does not hide it.
std::optional<AXValue> FakeAccessibility::peek(const AXElement& element, const QString& attribute) const {
    const Node* n = node(element);
    if (!n || !n->attributes.contains(attribute))
        return std::nullopt;
    return n->attributes.value(attribute);
}

void FakeAccessibility::setWritable(const AXElement& element, const QString& attribute, bool writable) {
    if (Node* n = node(element)) {
        if (writable)
            n->writable.insert(attribute);
        else
            n->writable.remove(attribute);
    }
}

// Lasts for the element's life and is tested before writability, so making the attribute writable
// afterwards does not lift it.
void FakeAccessibility::failWrite(const AXElement& element, const QString& attribute, AXError error) {
    if (Node* n = node(element))
        n->writeFailures.insert(attribute, error);
}

// Mimics an application that accepts a change and ignores it: the write reports Success and the
// old value stays. The attribute must also be writable, since that test comes first.
void FakeAccessibility::dropWrites(const AXElement& element, const QString& attribute) {
    if (Node* n = node(element))
        n->droppedWrites.insert(attribute);
}

// Setting it again replaces the remaining count. With count 2 the next two writes that reach the
// element fail, and the third goes on to the lasting rules.
void FakeAccessibility::failNextWrites(const AXElement& element, const QString& attribute, int count, AXError error) {
    if (Node* n = node(element))
        n->nextWriteFailures.insert(attribute, {count, error});
}

void FakeAccessibility::failRead(const AXElement& element, const QString& attribute, AXError error) {
    if (Node* n = node(element))
        n->readFailures.insert(attribute, error);
}

// Changes only what the query says, not whether a write works, so a test can make the two
// disagree. An empty answer makes the query itself fail.
void FakeAccessibility::setSettableAnswer(const AXElement& element, const QString& attribute,
                                          std::optional<bool> answer) {
    if (Node* n = node(element))
        n->settableAnswers.insert(attribute, answer);
}

void FakeAccessibility::onAction(const AXElement& element, const QString& action, std::function<AXError()> handler) {
    if (Node* n = node(element))
        n->actions.insert(action, std::move(handler));
}

// Only marks the node. The application's window list still names the element unless the caller
// removes it, as the close button's handler does.
void FakeAccessibility::vanish(const AXElement& element) {
    if (Node* n = node(element))
        n->vanished = true;
}

bool FakeAccessibility::exists(const AXElement& element) const {
    const Node* n = node(element);
    return n && !n->vanished;
}

QString FakeAccessibility::label(const AXElement& element) const {
    if (element.isNull())
        return QStringLiteral("<null>");
    const Node* n = node(element);
    return n ? n->label : QStringLiteral("<foreign>");
}

qint32 FakeAccessibility::pidOf(const AXElement& element) const {
    const Node* n = node(element);
    return n ? n->pid : 0;
}

// Kept by process id, so it covers the application, its windows and their buttons together,
// including elements added later.
void FakeAccessibility::setUnresponsive(qint32 pid, bool unresponsive) {
    if (unresponsive)
        m_unresponsive.insert(pid);
    else
        m_unresponsive.remove(pid);
}

// --- scripted desktop ---

AXElement FakeAccessibility::addApplication(qint32 pid) {
    // One element per process, shared with applicationElement(). If that made it first, it comes
    // back as it is, without role or window list; appendWindow() then starts from an empty list.
    auto it = m_apps.find(pid);
    if (it != m_apps.end())
        return it.value();
    AXElement app = addElement(pid, QStringLiteral("app%1").arg(pid));
    set(app, ax::Role, QStringLiteral("AXApplication"));
    set(app, ax::Windows, QList<AXElement>{});
    m_apps.insert(pid, app);
    return app;
}

// Builds the window but does not list it under its application. That is left to appendWindow(), so
// the unselected tabs of a group can exist unlisted.
AXElement FakeAccessibility::makeWindow(qint32 pid, FakeWindow w) {
    addApplication(pid);
    if (w.label.isEmpty())
        w.label = QStringLiteral("w%1").arg(m_nextWindow);
    // Moves on for labelled windows too, so the number in a default label counts the windows made,
    // not the unlabelled ones.
    ++m_nextWindow;
    AXElement win = addElement(pid, w.label);
    set(win, ax::Role, ax::WindowRole);
    set(win, ax::Children, QList<AXElement>{});
    set(win, ax::Main, false);
    // An optional left empty leaves the attribute out, and reading it gives NoValue, which differs
    // from an empty title or a false flag.
    if (w.subrole)
        set(win, ax::Subrole, *w.subrole);
    if (w.title)
        set(win, ax::Title, *w.title);
    if (w.position)
        set(win, ax::Position, *w.position);
    if (w.size)
        set(win, ax::Size, *w.size);
    if (w.minimized)
        set(win, ax::Minimized, *w.minimized);
    if (w.fullScreen)
        set(win, ax::FullScreen, *w.fullScreen);
    if (w.document)
        set(win, ax::Document, *w.document);
    setWritable(win, ax::Main);
    setWritable(win, ax::Position, w.positionWritable);
    setWritable(win, ax::Size, w.sizeWritable);
    setWritable(win, ax::Minimized, w.minimizeWritable);
    // Stays in force on its own: a later setWritable() with true would not make the position
    // writable again.
    if (!w.positionWritable)
        failWrite(win, ax::Position, AXError::AttributeUnsupported);
    if (!w.sizeWritable)
        failWrite(win, ax::Size, AXError::AttributeUnsupported);
    if (!w.minimizeWritable)
        failWrite(win, ax::Minimized, AXError::AttributeUnsupported);
    // A failing query takes precedence when an answer is given as well.
    if (w.sizeSettableQueryFails)
        setSettableAnswer(win, ax::Size, std::nullopt);
    else if (w.sizeSettableAnswer)
        setSettableAnswer(win, ax::Size, *w.sizeSettableAnswer);
    // Raising succeeds without reordering anything; a test sees it in the call log.
    onAction(win, ax::Raise, [] { return AXError::Success; });

    if (w.hasCloseButton) {
        AXElement button = addElement(pid, w.label + QStringLiteral(".close"));
        set(button, ax::Role, QStringLiteral("AXButton"));
        set(button, ax::Subrole, QStringLiteral("AXCloseButton"));
        set(win, ax::CloseButton, button);
        // Copied out because the handler runs long after this parameter is gone.
        const bool refused = w.closeRefused;
        const bool whileMinimized = w.closesWhileMinimized;
        onAction(button, ax::Press, [this, pid, win, button, refused, whileMinimized] {
            if (refused)
                return AXError::CannotComplete;
            // A window without the minimized attribute counts as not minimized.
            auto min = peek(win, ax::Minimized);
            if (min && min->toBool().value_or(false) && !whileMinimized)
                return AXError::CannotComplete;
            AXElement app = m_apps.value(pid);
            // This is a copy of the list, so it has to be stored back after the change. A missing
            // list reads as empty.
            auto list = peek(app, ax::Windows).value_or(AXValue()).toElementList().value_or(QList<AXElement>{});
            list.removeAll(win);
            set(app, ax::Windows, list);
            // Both go, so a client that kept either element gets InvalidElement from then on, also
            // when it presses the button again.
            vanish(win);
            vanish(button);
            return AXError::Success;
        });
    }
    return win;
}

// Adds at the end, without looking for duplicates: a window appended twice is listed twice.
void FakeAccessibility::appendWindow(qint32 pid, const AXElement& window) {
    AXElement app = addApplication(pid);
    auto list = peek(app, ax::Windows).value_or(AXValue()).toElementList().value_or(QList<AXElement>{});
    list.append(window);
    set(app, ax::Windows, list);
}

AXElement FakeAccessibility::addWindow(qint32 pid, FakeWindow window) {
    AXElement win = makeWindow(pid, std::move(window));
    appendWindow(pid, win);
    return win;
}

// Each tab is a full window and they share one group element as their child, but only the selected
// one is in the application's window list. With `selected` out of range, such as -1, none is
// listed and no button is on.
FakeTabGroup FakeAccessibility::addTabGroup(qint32 pid, const QList<FakeWindow>& tabs, int selected) {
    FakeTabGroup g;
    // Read before makeWindow() moves the counter on, so the group bears the number of its first
    // tab's window.
    g.group = addElement(pid, QStringLiteral("tabgroup%1").arg(m_nextWindow));
    set(g.group, ax::Role, ax::TabGroup);
    for (const FakeWindow& t : tabs)
        g.windows.append(makeWindow(pid, t));
    for (int j = 0; j < g.windows.size(); ++j) {
        AXElement b = addElement(pid, label(g.windows[j]) + QStringLiteral(".tab"));
        set(b, ax::Role, QStringLiteral("AXRadioButton"));
        set(b, ax::Subrole, ax::TabButton);
        if (tabs[j].title)
            set(b, ax::Title, *tabs[j].title);
        set(b, ax::Value, j == selected);
        g.buttons.append(b);
    }
    set(g.group, ax::Children, g.buttons);
    // Replaces the empty child list from makeWindow(), which is possible only now that the group
    // exists.
    for (const AXElement& w : g.windows)
        set(w, ax::Children, QList<AXElement>{g.group});
    if (selected >= 0 && selected < g.windows.size())
        appendWindow(pid, g.windows[selected]);

    // A separate loop, because each handler keeps its own copy of `g`. Made in the loop above, the
    // first handler would know only the first button and could not switch the others off.
    for (int j = 0; j < g.buttons.size(); ++j) {
        onAction(g.buttons[j], ax::Press, [this, pid, g, j] {
            AXElement app = m_apps.value(pid);
            auto list = peek(app, ax::Windows).value_or(AXValue()).toElementList().value_or(QList<AXElement>{});
            // The new tab takes the old one's place, so the order holds: with tabs T0 and T1, [A,
            // T0, B] becomes [A, T1, B] when T1's button is pressed.
            for (AXElement& w : list) {
                if (g.windows.contains(w))
                    w = g.windows[j];
            }
            set(app, ax::Windows, list);
            // Exactly the pressed button ends up on, also when no tab of the group was listed.
            for (int k = 0; k < g.buttons.size(); ++k)
                set(g.buttons[k], ax::Value, k == j);
            return AXError::Success;
        });
    }
    return g;
}

// Nests as a client walks it: bar, bar item, menu, items. The titles go into the labels, as in
// "item:File/Close", which is how menuItemElement() finds an item again, so the two formats must
// agree.
void FakeAccessibility::addMenuBar(qint32 pid, const QList<FakeMenu>& menus) {
    AXElement app = addApplication(pid);
    AXElement bar = addElement(pid, QStringLiteral("menubar%1").arg(pid));
    QList<AXElement> barItems;
    for (const FakeMenu& m : menus) {
        AXElement barItem = addElement(pid, QStringLiteral("menu:%1").arg(m.title));
        set(barItem, ax::Title, m.title);
        AXElement menu = addElement(pid, QStringLiteral("menu:%1/list").arg(m.title));
        QList<AXElement> items;
        for (const QString& title : m.items) {
            AXElement item = addElement(pid, QStringLiteral("item:%1/%2").arg(m.title, title));
            set(item, ax::Title, title);
            // Pressing succeeds and does nothing more; a test that needs an effect replaces the
            // handler through onAction().
            onAction(item, ax::Press, [] { return AXError::Success; });
            items.append(item);
        }
        set(menu, ax::Children, items);
        set(barItem, ax::Children, QList<AXElement>{menu});
        barItems.append(barItem);
    }
    set(bar, ax::Children, barItems);
    set(app, ax::MenuBar, bar);
    m_menuBars.insert(pid, bar);
}

// Searches the labels, not the tree under the menu bar, so changing an item's title attribute
// later does not affect the search. A null element means no match.
AXElement FakeAccessibility::menuItemElement(qint32 pid, const QString& menu, const QString& item) const {
    const QString wanted = QStringLiteral("item:%1/%2").arg(menu, item);
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->pid == pid && it->label == wanted)
            return AXElement(reinterpret_cast<quintptr>(this), it.key());
    }
    return {};
}

// Null when the window was made without the button or is unknown.
AXElement FakeAccessibility::closeButton(const AXElement& window) const {
    return peek(window, ax::CloseButton).value_or(AXValue()).toElement().value_or(AXElement());
}

// An unknown process gives an empty list, the same as an application without windows.
QList<AXElement> FakeAccessibility::windowsOf(qint32 pid) const {
    return peek(m_apps.value(pid), ax::Windows).value_or(AXValue()).toElementList().value_or(QList<AXElement>{});
}

// Needs both attributes with the right kinds of value; half a frame counts as none.
std::optional<QRectF> FakeAccessibility::frameOf(const AXElement& window) const {
    auto p = peek(window, ax::Position);
    auto s = peek(window, ax::Size);
    if (!p || !s || !p->toPoint() || !s->toSize())
        return std::nullopt;
    return QRectF(*p->toPoint(), *s->toSize());
}

// --- notifications ---

void FakeAccessibility::refuseNotification(qint32 pid, const QString& notification) {
    m_refusedNotifications.insert(QStringLiteral("%1 %2").arg(pid).arg(notification));
}

// Calls the observers of the element's own process that are scheduled and registered for the name,
// on the element or on its application. One registered on both is called once. The result is the
// number of callbacks made, so 0 tells a test that nobody was listening.
int FakeAccessibility::post(const AXElement& element, const QString& notification) {
    const qint32 owner = pidOf(element);
    const AXElement app = m_apps.value(owner);
    int delivered = 0;
    const QList<FakeAXObserver*> observers = m_observers; // a callback may drop an observer
    for (FakeAXObserver* o : observers) {
        // Membership must be tested first: an earlier callback may have destroyed this observer,
        // and then its fields cannot be read.
        if (!m_observers.contains(o) || o->m_pid != owner || !o->m_scheduled)
            continue;
        if (!o->m_registrations.contains(std::make_pair(element, notification))
            && !o->m_registrations.contains(std::make_pair(app, notification)))
            continue;
        o->m_callback(element, notification);
        ++delivered;
    }
    return delivered;
}

// Includes observers not scheduled yet, so a line here does not mean that post() would deliver.
QStringList FakeAccessibility::registrations(qint32 pid) const {
    QStringList out;
    for (const FakeAXObserver* o : m_observers) {
        if (o->m_pid != pid)
            continue;
        for (const auto& [e, n] : o->m_registrations)
            out.append(label(e) + QLatin1Char(' ') + n);
    }
    return out;
}

// --- Accessibility ---

bool FakeAccessibility::isProcessTrusted(bool prompt) {
    // The prompt shows only in the log; the answer is the same with or without it.
    m_log->add(prompt ? QStringLiteral("trusted? prompt") : QStringLiteral("trusted?"));
    return m_trusted;
}

AXElement FakeAccessibility::applicationElement(qint32 pid) {
    m_log->add(QStringLiteral("app %1").arg(pid));
    auto it = m_apps.find(pid);
    if (it != m_apps.end())
        return it.value();
    // An application the desktop does not script: an element without attributes.
    AXElement app = addElement(pid, QStringLiteral("app%1").arg(pid));
    // Remembered, so asking again gives the same element and scripting the application later
    // builds on it.
    m_apps.insert(pid, app);
    return app;
}

AXError FakeAccessibility::setMessagingTimeout(const AXElement& element, float seconds) {
    m_log->add(QStringLiteral("timeout %1 %2").arg(label(element)).arg(double(seconds)));
    // Any known element will do, even a vanished or unresponsive one, since a timeout is set
    // before contact is made. The value is logged and not otherwise kept.
    const Node* n = node(element);
    return n ? AXError::Success : AXError::IllegalArgument;
}

AXError FakeAccessibility::copyAttributeValue(const AXElement& element, const QString& attribute, AXValue* value) {
    m_log->add(QStringLiteral("get %1 %2").arg(label(element), attribute));
    AXError e = reach(element);
    if (e != AXError::Success)
        return e;
    const Node* n = node(element);
    // A scripted failure wins over a stored value. On each error `value` is left untouched.
    if (n->readFailures.contains(attribute))
        return n->readFailures.value(attribute);
    auto it = n->attributes.find(attribute);
    if (it == n->attributes.end())
        return AXError::NoValue;
    if (value)
        *value = it.value();
    return AXError::Success;
}

AXError FakeAccessibility::setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) {
    // The value is logged as requested, so the line shows the attempt and not what was stored.
    m_log->add(QStringLiteral("set %1 %2 %3").arg(label(element), attribute, describe(value, this)));
    AXError e = reach(element);
    if (e != AXError::Success)
        return e;
    Node* n = node(element);
    auto next = n->nextWriteFailures.find(attribute);
    // Counted failures go first, then the lasting one, then writability, then dropping. An entry
    // counted down to 0 stays but no longer matches. Unreachable elements return earlier and use
    // up no count.
    if (next != n->nextWriteFailures.end() && next->first > 0) {
        --next->first;
        return next->second;
    }
    if (n->writeFailures.contains(attribute))
        return n->writeFailures.value(attribute);
    if (!n->writable.contains(attribute))
        return AXError::AttributeUnsupported;
    if (n->droppedWrites.contains(attribute))
        return AXError::Success;
    // Stored as given, with no rounding or clamping, and no observer is told; the test posts the
    // notification itself.
    n->attributes.insert(attribute, value);
    return AXError::Success;
}

AXError FakeAccessibility::isAttributeSettable(const AXElement& element, const QString& attribute, bool* settable) {
    m_log->add(QStringLiteral("settable? %1 %2").arg(label(element), attribute));
    AXError e = reach(element);
    if (e != AXError::Success)
        return e;
    const Node* n = node(element);
    // Follows real writability unless a scripted answer overrides it.
    bool answer = n->writable.contains(attribute);
    auto it = n->settableAnswers.find(attribute);
    if (it != n->settableAnswers.end()) {
        // Tests whether there is an answer at all. A scripted false passes this check and is
        // reported below as not settable.
        if (!it.value())
            return AXError::CannotComplete;
        answer = *it.value();
    }
    if (settable)
        *settable = answer;
    return AXError::Success;
}

AXError FakeAccessibility::performAction(const AXElement& element, const QString& action) {
    m_log->add(QStringLiteral("do %1 %2").arg(label(element), action));
    AXError e = reach(element);
    if (e != AXError::Success)
        return e;
    const Node* n = node(element);
    // What the handler returns is the result of the call, so a handler can refuse, as a close
    // button does for a minimized window.
    auto it = n->actions.find(action);
    if (it == n->actions.end())
        return AXError::ActionUnsupported;
    auto handler = it.value(); // the handler may change the store
    return handler();
}

AXError FakeAccessibility::pid(const AXElement& element, qint32* pid) {
    m_log->add(QStringLiteral("pid %1").arg(label(element)));
    // Answers for vanished and unresponsive elements and without trust, as the process id belongs
    // to the element itself.
    const Node* n = node(element);
    if (!n)
        return AXError::InvalidElement;
    if (pid)
        *pid = n->pid;
    return AXError::Success;
}

AXError FakeAccessibility::createObserver(qint32 pid, AXObserver::Callback callback,
                                          std::unique_ptr<AXObserver>* observer) {
    m_log->add(QStringLiteral("observer %1").arg(pid));
    if (!m_trusted)
        return AXError::APIDisabled;
    if (m_refusedObservers.contains(pid))
        return AXError::Failure;
    // Starts unscheduled and without registrations. The caller gets ownership, while the fake
    // keeps a plain pointer that the observer's destructor removes. Without a place to put it, the
    // observer is destroyed on return and leaves the list at once.
    auto o = std::make_unique<FakeAXObserver>(this, pid, std::move(callback));
    m_observers.append(o.get());
    if (observer)
        *observer = std::move(o);
    return AXError::Success;
}

// Tests compare these texts in the log, so a change of format changes what they must expect. A
// point reads "10,20", a size "800x600" and a rectangle "10,20 800x600".
QString FakeAccessibility::describe(const AXValue& v, const FakeAccessibility* names) {
    // Twelve significant digits hide floating-point noise: 0.1 + 0.2 is written as 0.3, and whole
    // numbers get no decimals.
    auto num = [](double d) { return QString::number(d, 'g', 12); };
    switch (v.kind()) {
    case AXValue::Kind::None: return QStringLiteral("none");
    case AXValue::Kind::Boolean: return *v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case AXValue::Kind::Integer: return QString::number(*v.toInteger());
    case AXValue::Kind::Real: return num(*v.toReal());
    case AXValue::Kind::Text: return QLatin1Char('"') + *v.toText() + QLatin1Char('"');
    case AXValue::Kind::Point: return num(v.toPoint()->x()) + QLatin1Char(',') + num(v.toPoint()->y());
    case AXValue::Kind::Size: return num(v.toSize()->width()) + QLatin1Char('x') + num(v.toSize()->height());
    case AXValue::Kind::Rect: {
        QRectF r = *v.toRect();
        return num(r.x()) + QLatin1Char(',') + num(r.y()) + QLatin1Char(' ') + num(r.width()) + QLatin1Char('x')
               + num(r.height());
    }
    // Without `names` there is nothing to look labels up in, so a fixed word stands for the
    // element.
    case AXValue::Kind::Element: return names ? names->label(*v.toElement()) : QStringLiteral("element");
    case AXValue::Kind::ElementList: {
        QStringList parts;
        for (const AXElement& e : *v.toElementList())
            parts.append(names ? names->label(e) : QStringLiteral("element"));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    }
    return {};
}

} // namespace zenspan
