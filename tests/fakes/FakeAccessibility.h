#pragma once

#include "fakes/FakeCallLog.h"
#include "platform/Accessibility.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zenspan {

class FakeAXObserver;

// How one scripted window looks and behaves. Unset optionals are attributes the window does not
// have (a read gives nothing).
struct FakeWindow {
    QString label;                       // its name in the call log; "w<n>" when empty
    std::optional<QString> title;
    std::optional<QPointF> position;
    std::optional<QSizeF> size;
    std::optional<QString> subrole = QStringLiteral("AXStandardWindow");
    std::optional<bool> minimized = false;
    std::optional<bool> fullScreen = false;
    std::optional<QString> document;
    bool hasCloseButton = true;
    bool closeRefused = false;           // pressing the close button always fails
    bool closesWhileMinimized = false;   // most windows cannot be closed while minimized
    bool positionWritable = true;
    bool sizeWritable = true;
    std::optional<bool> sizeSettableAnswer; // the settable query's answer; sizeWritable when unset
    bool sizeSettableQueryFails = false;
    bool minimizeWritable = true;

    // A standard window with a title and a frame (global top-left coordinates).
    static FakeWindow make(const QString& label, const QString& title, const QRectF& frame);
    FakeWindow& withFrame(const QRectF& frame);
};

struct FakeTabGroup {
    AXElement group;              // the "AXTabGroup" child of every tab's window
    QList<AXElement> windows;     // one window element per tab, in tab-bar order
    QList<AXElement> buttons;     // the tab buttons, in tab-bar order
};

struct FakeMenu {
    QString title;
    QStringList items;
};

// An in-memory Accessibility: a scripted desktop of applications, windows, native tab groups,
// menus and observers, that logs every call. Elements are kept in a generic store (attributes,
// writable attributes, action handlers), filled by the builders or by hand.
//
// Behaviour of the built elements:
// - a window is in its application's "AXWindows" while it is open; its close button removes it
//   (and it then answers InvalidElement), unless refused or minimized;
// - a tab group shows one tab's window in "AXWindows"; pressing another tab's button puts that
//   tab's window in its place and moves the selection ("AXValue" of the buttons);
// - writes to writable attributes are stored and read back.
class FakeAccessibility : public Accessibility {
public:
    explicit FakeAccessibility(FakeCallLog* log = nullptr);
    ~FakeAccessibility() override;

    FakeCallLog& log() { return *m_log; }

    // --- generic element store (none of these calls is logged) ---
    AXElement addElement(qint32 pid, const QString& label = {});
    void set(const AXElement& element, const QString& attribute, const AXValue& value);
    void unset(const AXElement& element, const QString& attribute);
    std::optional<AXValue> peek(const AXElement& element, const QString& attribute) const;
    // Writable attributes accept writes (stored) and answer true to the settable query.
    void setWritable(const AXElement& element, const QString& attribute, bool writable = true);
    // Writes to the attribute fail with `error` (the value stays).
    void failWrite(const AXElement& element, const QString& attribute, AXError error = AXError::CannotComplete);
    // Writes to the attribute answer success and change nothing (a window manager that takes a
    // move and leaves the window where it is).
    void dropWrites(const AXElement& element, const QString& attribute);
    // The next `count` writes to the attribute fail with `error`; later ones behave as before.
    void failNextWrites(const AXElement& element, const QString& attribute, int count,
                        AXError error = AXError::CannotComplete);
    // Reads of the attribute fail with `error`.
    void failRead(const AXElement& element, const QString& attribute, AXError error = AXError::CannotComplete);
    // The settable query answers `answer`, or fails when `answer` is absent.
    void setSettableAnswer(const AXElement& element, const QString& attribute, std::optional<bool> answer);
    // Performing `action` on the element runs `handler` (its result is the call's result).
    void onAction(const AXElement& element, const QString& action, std::function<AXError()> handler);
    // The element is gone: every call on it answers InvalidElement.
    void vanish(const AXElement& element);
    bool exists(const AXElement& element) const;
    QString label(const AXElement& element) const;
    qint32 pidOf(const AXElement& element) const;

    void setTrusted(bool trusted) { m_trusted = trusted; }
    // Every call on the process's elements fails with CannotComplete (it does not answer).
    void setUnresponsive(qint32 pid, bool unresponsive = true);

    // --- scripted desktop ---
    // The application element with an empty "AXWindows" (created on first use).
    AXElement addApplication(qint32 pid);
    // Appends a window to the application's "AXWindows".
    AXElement addWindow(qint32 pid, FakeWindow window);
    // A native tab group at the end of "AXWindows"; `selected` is the tab shown.
    FakeTabGroup addTabGroup(qint32 pid, const QList<FakeWindow>& tabs, int selected);
    // The application's menu bar: "AXMenuBar" -> bar items (by title) -> one menu -> items.
    void addMenuBar(qint32 pid, const QList<FakeMenu>& menus);
    AXElement menuItemElement(qint32 pid, const QString& menu, const QString& item) const;
    AXElement closeButton(const AXElement& window) const;
    QList<AXElement> windowsOf(qint32 pid) const;
    std::optional<QRectF> frameOf(const AXElement& window) const;

    // --- notifications ---
    void refuseObserver(qint32 pid) { m_refusedObservers.insert(pid); }
    void refuseNotification(qint32 pid, const QString& notification);
    // Delivers `notification` about `element` to every scheduled observer of the element's
    // process that registered it on the element or on its application. Returns how many
    // callbacks ran.
    int post(const AXElement& element, const QString& notification);
    int liveObserverCount() const { return int(m_observers.size()); }
    // The notifications registered by the observers of `pid`, in order ("<label> <name>").
    QStringList registrations(qint32 pid) const;

    // --- Accessibility ---
    bool isProcessTrusted(bool prompt) override;
    AXElement applicationElement(qint32 pid) override;
    AXError setMessagingTimeout(const AXElement& element, float seconds) override;
    AXError copyAttributeValue(const AXElement& element, const QString& attribute, AXValue* value) override;
    AXError setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) override;
    AXError isAttributeSettable(const AXElement& element, const QString& attribute, bool* settable) override;
    AXError performAction(const AXElement& element, const QString& action) override;
    AXError pid(const AXElement& element, qint32* pid) override;
    AXError createObserver(qint32 pid, AXObserver::Callback callback, std::unique_ptr<AXObserver>* observer) override;

    static QString describe(const AXValue& value, const FakeAccessibility* names = nullptr);

private:
    friend class FakeAXObserver;
    struct Node {
        qint32 pid = 0;
        QString label;
        bool vanished = false;
        QHash<QString, AXValue> attributes;
        QSet<QString> writable;
        QHash<QString, AXError> writeFailures;
        QSet<QString> droppedWrites;
        QHash<QString, AXError> readFailures;
        QHash<QString, std::pair<int, AXError>> nextWriteFailures;
        QHash<QString, std::optional<bool>> settableAnswers;
        QHash<QString, std::function<AXError()>> actions;
    };
    Node* node(const AXElement& element);
    const Node* node(const AXElement& element) const;
    // The error for a call on `element`, Success when it may go on.
    AXError reach(const AXElement& element) const;
    AXElement makeWindow(qint32 pid, FakeWindow window);
    void appendWindow(qint32 pid, const AXElement& window);

    FakeCallLog m_ownLog;
    FakeCallLog* m_log;
    quint64 m_nextId = 1;
    int m_nextWindow = 1;
    QHash<quint64, Node> m_nodes;
    QHash<qint32, AXElement> m_apps;
    QHash<qint32, AXElement> m_menuBars;
    QSet<qint32> m_unresponsive;
    QSet<qint32> m_refusedObservers;
    QSet<QString> m_refusedNotifications; // "<pid> <name>"
    QList<FakeAXObserver*> m_observers;
    bool m_trusted = true;
};

} // namespace zenspan
