/*
 * Keeps one saved window as flat fields and converts between them and the structured values for
 * layout, frame, display, state and tab. The generated setters change m_f and then pass the
 * field's name to didWrite; setFrame, setDisplay and setState go through those setters, while both
 * constructors fill m_f directly and call none of them. The picture is held outside m_f under a
 * slot number: it is loaded on demand and written through didWriteLarge.
 */
#include "model/WindowEntry.h"

#include <QUrl>

namespace zenspan {

namespace {
// Loading, writing and loadLarge must all use this same number, or a loaded picture would not
// reach m_thumbnailData.
constexpr int kThumbnailSlot = 0;
}

WindowEntry::WindowEntry(const Fields& fields, QObject* parent)
    : WorkspaceChild(Kind::windowEntry, parent), m_f(fields)
{
}

// placedHere and syncID are not taken from the layout and keep their defaults, so the entry has no
// identity until one is set or ensureSyncID makes one.
WindowEntry::WindowEntry(const WindowLayout& layout, qint64 order, QObject* parent)
    : WorkspaceChild(Kind::windowEntry, parent)
{
    m_f.bundleID = layout.bundleID;
    m_f.appName = layout.appName;
    m_f.title = layout.title;
    m_f.order = order;
    m_f.document = layout.document;
    if (layout.state) {
        const QByteArray data = layout.state->encoded();
        // An empty encoding is left as absent, so stateData never holds zero bytes after
        // construction.
        if (!data.isEmpty())
            m_f.stateData = data;
    }
    // Group and index are filled together because tab() needs both to rebuild the value.
    if (layout.tab) {
        m_f.tabGroup = layout.tab->group;
        m_f.tabIndex = layout.tab->index;
        m_f.tabSelected = layout.tab->isSelected;
    }
    m_f.displayUUID = layout.display.uuid;
    m_f.displayName = layout.display.name;
    m_f.displayWidth = layout.display.width;
    m_f.displayHeight = layout.display.height;
    m_f.unitX = layout.frame.x;
    m_f.unitY = layout.frame.y;
    m_f.unitWidth = layout.frame.width;
    m_f.unitHeight = layout.frame.height;
}

// The field argument serves twice: as the member of m_f and, through #field, as the text given to
// didWrite, so setOrder reports "order". Renaming a field therefore changes the reported name too.
// The value is stored before the report, so code reacting to it reads the new one.
#define ZENSPAN_SETTER(Type, setter, field)                                                   \
    void WindowEntry::setter(Type v)                                                          \
    {                                                                                         \
        m_f.field = v;                                                                        \
        didWrite(#field);                                                                     \
    }

ZENSPAN_SETTER(const QString&, setBundleID, bundleID)
ZENSPAN_SETTER(const QString&, setAppName, appName)
ZENSPAN_SETTER(const QString&, setTitle, title)
ZENSPAN_SETTER(qint64, setOrder, order)
ZENSPAN_SETTER(const std::optional<QString>&, setDocument, document)
ZENSPAN_SETTER(const std::optional<QByteArray>&, setStateData, stateData)
ZENSPAN_SETTER(std::optional<qint64>, setTabGroup, tabGroup)
ZENSPAN_SETTER(std::optional<qint64>, setTabIndex, tabIndex)
ZENSPAN_SETTER(std::optional<bool>, setTabSelected, tabSelected)
ZENSPAN_SETTER(const std::optional<QString>&, setDisplayUUID, displayUUID)
ZENSPAN_SETTER(const QString&, setDisplayName, displayName)
ZENSPAN_SETTER(double, setDisplayWidth, displayWidth)
ZENSPAN_SETTER(double, setDisplayHeight, displayHeight)
ZENSPAN_SETTER(double, setUnitX, unitX)
ZENSPAN_SETTER(double, setUnitY, unitY)
ZENSPAN_SETTER(double, setUnitWidth, unitWidth)
ZENSPAN_SETTER(double, setUnitHeight, unitHeight)
ZENSPAN_SETTER(bool, setPlacedHere, placedHere)
ZENSPAN_SETTER(const std::optional<QUuid>&, setSyncID, syncID)

#undef ZENSPAN_SETTER

std::optional<QByteArray> WindowEntry::thumbnailData() const
{
    // Without this call, an entry whose picture has not been read yet would answer as if it had
    // none.
    ensureLargeLoaded(kThumbnailSlot);
    return m_thumbnailData;
}

void WindowEntry::setThumbnailData(const std::optional<QByteArray>& v)
{
    m_thumbnailData = v;
    // The name is spelled out here because the picture is no member of m_f and has no generated
    // setter.
    didWriteLarge("thumbnailData", kThumbnailSlot);
}

void WindowEntry::loadLarge(int slot, std::optional<QByteArray> value)
{
    // Assigns the member directly: going through setThumbnailData would report a mere load as a
    // write. Other slot numbers are ignored.
    if (slot == kThumbnailSlot)
        m_thumbnailData = std::move(value);
}

WindowLayout WindowEntry::layout() const
{
    // Order, placedHere, syncID and the picture have no place in a layout, so building an entry
    // from the result does not carry them over.
    WindowLayout l;
    l.bundleID = m_f.bundleID;
    l.appName = m_f.appName;
    l.title = m_f.title;
    l.display = display();
    l.frame = frame();
    l.document = m_f.document;
    l.state = state();
    l.tab = tab();
    return l;
}

UnitRect WindowEntry::frame() const
{
    return UnitRect{m_f.unitX, m_f.unitY, m_f.unitWidth, m_f.unitHeight};
}

void WindowEntry::setFrame(const UnitRect& frame)
{
    // A listener told about unitX still sees the old y, width and height; the new frame is
    // complete only after the fourth call.
    setUnitX(frame.x);
    setUnitY(frame.y);
    setUnitWidth(frame.width);
    setUnitHeight(frame.height);
}

DisplayRef WindowEntry::display() const
{
    return DisplayRef{m_f.displayUUID, m_f.displayName, m_f.displayWidth, m_f.displayHeight};
}

void WindowEntry::setDisplay(const DisplayRef& display)
{
    setDisplayUUID(display.uuid);
    setDisplayName(display.name);
    setDisplayWidth(display.width);
    setDisplayHeight(display.height);
}

std::optional<WindowState> WindowEntry::state() const
{
    if (!m_f.stateData)
        return std::nullopt;
    return WindowState::decode(*m_f.stateData);
}

void WindowEntry::setState(const std::optional<WindowState>& state)
{
    if (!state) {
        setStateData(std::nullopt);
        return;
    }
    // Zero bytes become absent, as in the constructor from a layout.
    const QByteArray data = state->encoded();
    setStateData(data.isEmpty() ? std::nullopt : std::optional<QByteArray>(data));
}

std::optional<SavedTab> WindowEntry::tab() const
{
    if (!m_f.tabGroup || !m_f.tabIndex)
        return std::nullopt;
    return SavedTab{*m_f.tabGroup, *m_f.tabIndex, m_f.tabSelected.value_or(false)};
}

QUuid WindowEntry::ensureSyncID()
{
    if (m_f.syncID)
        return *m_f.syncID;
    // Stored through the setter, so the new identity is reported and later calls return the same
    // one.
    const QUuid id = QUuid::createUuid();
    setSyncID(id);
    return id;
}

std::optional<QString> WindowEntry::documentPath(const std::optional<QString>& axValue)
{
    if (!axValue)
        return std::nullopt;
    const QUrl url(*axValue, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.path().isEmpty())
        return std::nullopt;
    return axValue;
}

} // namespace zenspan
