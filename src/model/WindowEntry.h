#pragma once

#include "model/DisplayRef.h"
#include "model/SavedTab.h"
#include "model/UnitRect.h"
#include "model/WindowLayout.h"
#include "model/WindowState.h"
#include "model/WorkspaceChild.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

namespace zenspan {

// One saved window of a workspace, stored field by field (its content as WindowState JSON).
// The picture (thumbnailData) is kept apart in the store and read when first asked for.
//
// Every setter notifies (changed("<property>")) even when the value is unchanged; the frame
// and display writers notify once per field they write.
class WindowEntry : public WorkspaceChild {
    Q_OBJECT
public:
    // The stored columns, in schema order (workspace and thumbnailData apart).
    struct Fields {
        QString bundleID;
        QString appName;
        QString title;
        qint64 order = 0;
        std::optional<QString> document;
        std::optional<QByteArray> stateData;
        std::optional<qint64> tabGroup;
        std::optional<qint64> tabIndex;
        std::optional<bool> tabSelected;
        std::optional<QString> displayUUID;
        QString displayName;
        double displayWidth = 0;
        double displayHeight = 0;
        double unitX = 0;
        double unitY = 0;
        double unitWidth = 0;
        double unitHeight = 0;
        bool placedHere = true;
        std::optional<QUuid> syncID;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // A new entry with these values (placedHere defaults to true, no sync id, no picture).
    explicit WindowEntry(const Fields& fields, QObject* parent = nullptr);
    // A new entry holding `layout` (its state encoded, its tab spread over the three fields).
    WindowEntry(const WindowLayout& layout, qint64 order, QObject* parent = nullptr);

    const Fields& fields() const { return m_f; }

    // --- stored properties ---
    const QString& bundleID() const { return m_f.bundleID; }
    void setBundleID(const QString& v);
    const QString& appName() const { return m_f.appName; }
    void setAppName(const QString& v);
    const QString& title() const { return m_f.title; }
    void setTitle(const QString& v);
    qint64 order() const { return m_f.order; }
    void setOrder(qint64 v);
    const std::optional<QString>& document() const { return m_f.document; }
    void setDocument(const std::optional<QString>& v);
    const std::optional<QByteArray>& stateData() const { return m_f.stateData; }
    void setStateData(const std::optional<QByteArray>& v);
    std::optional<qint64> tabGroup() const { return m_f.tabGroup; }
    void setTabGroup(std::optional<qint64> v);
    std::optional<qint64> tabIndex() const { return m_f.tabIndex; }
    void setTabIndex(std::optional<qint64> v);
    std::optional<bool> tabSelected() const { return m_f.tabSelected; }
    void setTabSelected(std::optional<bool> v);
    const std::optional<QString>& displayUUID() const { return m_f.displayUUID; }
    void setDisplayUUID(const std::optional<QString>& v);
    const QString& displayName() const { return m_f.displayName; }
    void setDisplayName(const QString& v);
    double displayWidth() const { return m_f.displayWidth; }
    void setDisplayWidth(double v);
    double displayHeight() const { return m_f.displayHeight; }
    void setDisplayHeight(double v);
    double unitX() const { return m_f.unitX; }
    void setUnitX(double v);
    double unitY() const { return m_f.unitY; }
    void setUnitY(double v);
    double unitWidth() const { return m_f.unitWidth; }
    void setUnitWidth(double v);
    double unitHeight() const { return m_f.unitHeight; }
    void setUnitHeight(double v);
    bool placedHere() const { return m_f.placedHere; }
    void setPlacedHere(bool v);
    const std::optional<QUuid>& syncID() const { return m_f.syncID; }
    void setSyncID(const std::optional<QUuid>& v);
    // The picture (JPEG); read from the store on first access.
    std::optional<QByteArray> thumbnailData() const;
    void setThumbnailData(const std::optional<QByteArray>& v);

    // --- computed members ---
    WindowLayout layout() const;
    UnitRect frame() const;
    // Writes unitX, unitY, unitWidth, unitHeight, in this order.
    void setFrame(const UnitRect& frame);
    DisplayRef display() const;
    // Writes displayUUID, displayName, displayWidth, displayHeight, in this order.
    void setDisplay(const DisplayRef& display);
    // stateData decoded; none when absent or undecodable (the bytes stay as they are).
    std::optional<WindowState> state() const;
    void setState(const std::optional<WindowState>& state);
    // Only when tabGroup and tabIndex are both present; an absent tabSelected is false.
    std::optional<SavedTab> tab() const;
    // syncID, given a new UUID first when it has none.
    QUuid ensureSyncID();

    // The text kept in `document` for a window's document attribute: the input unchanged when
    // it is a file URL with a non-empty path, else none.
    static std::optional<QString> documentPath(const std::optional<QString>& axValue);

private:
    friend class ModelContext;
    void loadLarge(int slot, std::optional<QByteArray> value) override;

    Fields m_f;
    std::optional<QByteArray> m_thumbnailData;
};

} // namespace zenspan
