#pragma once

#include "platform/AXElement.h"
#include "platform/AXValue.h"
#include "platform/ReadHold.h"

#include <QLatin1String>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zenspan {

// Why an Accessibility call did not succeed. Callers mostly only tell Success from the rest.
enum class AXError {
    Success,
    Failure,
    IllegalArgument,
    InvalidElement,        // the element is gone (window closed, application quit)
    CannotComplete,        // the application did not answer within the messaging time-out
    AttributeUnsupported,
    ActionUnsupported,
    NotificationUnsupported,
    NotImplemented,
    NotificationAlreadyRegistered,
    NotificationNotRegistered,
    NoValue,
    APIDisabled,           // this process is not trusted
};

// The attribute, action, role and notification names the window code speaks. Backings answer
// to exactly these names.
namespace ax {
// attributes
inline constexpr QLatin1String Windows("AXWindows");             // element list
inline constexpr QLatin1String Position("AXPosition");           // point, global top-left coordinates
inline constexpr QLatin1String Size("AXSize");                   // size
inline constexpr QLatin1String Title("AXTitle");                 // text
inline constexpr QLatin1String Minimized("AXMinimized");         // Boolean
inline constexpr QLatin1String FullScreen("AXFullScreen");       // Boolean
inline constexpr QLatin1String Role("AXRole");                   // text
inline constexpr QLatin1String Subrole("AXSubrole");             // text
inline constexpr QLatin1String Children("AXChildren");           // element list
inline constexpr QLatin1String Document("AXDocument");           // text (a URL)
inline constexpr QLatin1String Value("AXValue");                 // kind depends on the element
inline constexpr QLatin1String Main("AXMain");                   // Boolean
inline constexpr QLatin1String Focused("AXFocused");             // Boolean
inline constexpr QLatin1String CloseButton("AXCloseButton");     // element
inline constexpr QLatin1String MenuBar("AXMenuBar");             // element
inline constexpr QLatin1String FocusedWindow("AXFocusedWindow"); // element
inline constexpr QLatin1String MainWindow("AXMainWindow");       // element
// roles and subroles
inline constexpr QLatin1String WindowRole("AXWindow");
inline constexpr QLatin1String StandardWindow("AXStandardWindow");
inline constexpr QLatin1String TabGroup("AXTabGroup");
inline constexpr QLatin1String TabButton("AXTabButton");
// actions
inline constexpr QLatin1String Raise("AXRaise");
inline constexpr QLatin1String Press("AXPress");
// notifications
inline constexpr QLatin1String WindowCreated("AXWindowCreated");
inline constexpr QLatin1String WindowMoved("AXWindowMoved");
inline constexpr QLatin1String WindowResized("AXWindowResized");
inline constexpr QLatin1String TitleChanged("AXTitleChanged");
inline constexpr QLatin1String WindowMiniaturized("AXWindowMiniaturized");
inline constexpr QLatin1String WindowDeminiaturized("AXWindowDeminiaturized");
inline constexpr QLatin1String FocusedWindowChanged("AXFocusedWindowChanged");
inline constexpr QLatin1String UIElementDestroyed("AXUIElementDestroyed");
} // namespace ax

// Delivers the notifications of one process's elements on the main thread. Notifications added
// with addNotification() are delivered only while the observer is scheduled on the main event
// loop. Destroying the observer removes all its notifications.
class AXObserver {
public:
    // Called with the element the notification is about and the notification's name.
    using Callback = std::function<void(const AXElement& element, const QString& notification)>;

    virtual ~AXObserver();

    virtual AXError addNotification(const AXElement& element, const QString& notification) = 0;
    virtual AXError removeNotification(const AXElement& element, const QString& notification) = 0;
    virtual void scheduleOnMainLoop() = 0;
    virtual void unscheduleFromMainLoop() = 0;
};

// Reading and changing other applications' windows. Every call is synchronous, made on the main
// thread, and reads the other application anew (nothing is cached). A call that fails leaves its
// out-parameter untouched.
class Accessibility {
public:
    virtual ~Accessibility();

    // Whether this process may use the calls below. With `prompt`, a missing permission is
    // also requested from the user (the answer is still the state right now).
    virtual bool isProcessTrusted(bool prompt = false) = 0;

    // The element of the application with this process id (no check that it exists).
    virtual AXElement applicationElement(qint32 pid) = 0;
    // Bounds every later call on `element` (and, for an application element, on the elements
    // read through it) to `seconds` of waiting for the application.
    virtual AXError setMessagingTimeout(const AXElement& element, float seconds) = 0;

    virtual AXError copyAttributeValue(const AXElement& element, const QString& attribute, AXValue* value) = 0;
    virtual AXError setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) = 0;
    virtual AXError isAttributeSettable(const AXElement& element, const QString& attribute, bool* settable) = 0;
    virtual AXError performAction(const AXElement& element, const QString& action) = 0;
    // The process id of the application that owns `element`.
    virtual AXError pid(const AXElement& element, qint32* pid) = 0;
    // The process that made the window `window` itself, which may be another process than its
    // application's (one process per terminal window, say). None when unknown or not offered.
    virtual std::optional<qint32> windowProcess(const AXElement& window) { return std::nullopt; }
    // The object path under which the window's application names the window on the session bus
    // (on X11 _GTK_WINDOW_OBJECT_PATH). None when the window carries none.
    virtual std::optional<QString> windowObjectPath(const AXElement& window) { return std::nullopt; }

    // Each call above reads the windows anew. While the returned hold lives, reads of windows and
    // of the window lists of the same desktop answer from one listing instead, read again only
    // after a change this process asked for: a caller that reads many attributes of many
    // windows in a row pays for one listing and sees one consistent set. Holds nest. A backing
    // whose reads cost little keeps nothing.
    virtual ReadHold holdWindowReads() { return {}; }

    // An observer for the elements of process `pid`; `callback` runs on the main thread.
    virtual AXError createObserver(qint32 pid, AXObserver::Callback callback,
                                   std::unique_ptr<AXObserver>* observer) = 0;

    // Typed reads: absent when the call fails or the value is of another kind.
    std::optional<AXValue> attribute(const AXElement& element, const QString& attribute);
    std::optional<bool> boolAttribute(const AXElement& element, const QString& attribute);
    std::optional<QString> textAttribute(const AXElement& element, const QString& attribute);
    std::optional<QPointF> pointAttribute(const AXElement& element, const QString& attribute);
    std::optional<QSizeF> sizeAttribute(const AXElement& element, const QString& attribute);
    std::optional<AXElement> elementAttribute(const AXElement& element, const QString& attribute);
    std::optional<QList<AXElement>> elementsAttribute(const AXElement& element, const QString& attribute);
};

} // namespace zenspan
