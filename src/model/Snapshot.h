#pragma once

#include "model/WindowLayout.h"
#include "model/WorkspaceChild.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zenspan {

// One saved state of a workspace's windows in its timeline. The layouts (windowsData) and the
// pictures (thumbnailsData) are read from the store when first asked for, so the timeline's
// headers load quickly.
//
// Every setter notifies (changed("<property>")) even when the value is unchanged.
class Snapshot : public WorkspaceChild {
    Q_OBJECT
public:
    enum class Reason { manual, autoSave, rule };
    static QString rawValue(Reason reason);          // "manual", "autoSave", "rule"
    static std::optional<Reason> reasonFromRaw(const QString& raw);

    // The stored columns kept with the snapshot's row (workspace, windowsData and
    // thumbnailsData apart).
    struct Fields {
        QUuid id;
        QDateTime createdAt;
        QString reasonRaw;
        std::optional<QString> title;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // A new snapshot: fresh id, the layouts' JSON (empty data when they cannot be encoded),
    // no workspace, no pictures.
    Snapshot(Reason reason, const QList<WindowLayout>& windows, const QDateTime& date,
             const std::optional<QString>& title, QObject* parent = nullptr);
    // A snapshot with exactly these values.
    Snapshot(const Fields& fields, const QByteArray& windowsData,
             const std::optional<QByteArray>& thumbnailsData, QObject* parent = nullptr);

    const Fields& fields() const { return m_f; }

    // --- stored properties ---
    const QUuid& id() const { return m_f.id; }
    void setId(const QUuid& v);
    const QDateTime& createdAt() const { return m_f.createdAt; }
    void setCreatedAt(const QDateTime& v);
    const QString& reasonRaw() const { return m_f.reasonRaw; }
    void setReasonRaw(const QString& v);
    const std::optional<QString>& title() const { return m_f.title; }
    void setTitle(const std::optional<QString>& v);
    QByteArray windowsData() const;
    void setWindowsData(const QByteArray& v);
    std::optional<QByteArray> thumbnailsData() const;
    void setThumbnailsData(const std::optional<QByteArray>& v);
    // Counts the writes of windowsData on this object: views that keep something made from the
    // layouts compare it to know whether they changed, without reading the layouts from the store.
    quint64 windowsRevision() const { return m_windowsRevision; }

    // --- computed members ---
    // reasonRaw as a reason; manual when it names none.
    Reason reason() const;
    // The layouts; empty when windowsData does not decode (empty data included).
    QList<WindowLayout> windows() const;
    // Rewrites the snapshot in place: windowsData, then title, then createdAt.
    void update(const QList<WindowLayout>& windows, const std::optional<QString>& title,
                const QDateTime& date);
    // One picture (or none) per layout; empty when there are none or they do not decode.
    QList<std::optional<QByteArray>> thumbnails() const;
    // Stores none when no element holds a picture, else a JSON array of Base64 texts and nulls.
    void setThumbnails(const QList<std::optional<QByteArray>>& pictures);

private:
    friend class ModelContext;
    void loadLarge(int slot, std::optional<QByteArray> value) override;

    Fields m_f;
    QByteArray m_windowsData;
    std::optional<QByteArray> m_thumbnailsData;
    quint64 m_windowsRevision = 0;
};

} // namespace zenspan
