#pragma once

#include <QByteArray>
#include <QObject>
#include <optional>

namespace zenspan {

class ModelContext;

// Base of the seven stored models (Workspace, WindowEntry, LaunchProfile, Snapshot,
// AutomationRule, ActivityRecord, AppUsage).
//
// Observation: every write of a stored property emits changed(name) with the property's name
// as the model declares it ("name", "sortIndex", "windows", ...), also when the new value equals
// the old one. Nothing polls; screens connect to this signal.
//
// Lifetime rule (coroutines and screens keep model pointers across awaits):
//  - A model that belongs to a context is owned by it (not by a QObject parent). Hold it in a
//    QPointer, or re-fetch it by id, after every co_await. Never delete it yourself.
//  - ModelContext::remove() marks the model deleted (isDeleted() turns true, modelContext()
//    null), detaches it from its workspace's lists (a workspace's children go with it), and
//    keeps the object alive and readable. It is destroyed with deleteLater() after the next
//    successful save(), or when the context is destroyed; QPointer holders then see null,
//    never freed memory.
//  - A model made with `new` and not yet inserted belongs to its creator, or, once attached
//    to a workspace that is not inserted either, to that workspace (its QObject parent).
//    Inserting the workspace inserts its attached children.
class PersistentModel : public QObject {
    Q_OBJECT
public:
    enum class Kind { workspace, windowEntry, launchProfile, snapshot, automationRule,
                      activityRecord, appUsage };

    ~PersistentModel() override;

    Kind kind() const { return m_kind; }
    // The context the model was inserted into or loaded by; null before insertion and once
    // the model is deleted.
    ModelContext* modelContext() const { return m_deleted ? nullptr : m_context; }
    // Removed from its context (and soon destroyed).
    bool isDeleted() const { return m_deleted; }
    // Has a row in the store (saved at least once, or loaded).
    bool isPersisted() const { return m_rowId != 0; }
    // Has writes that the next save() stores.
    bool hasChanges() const;

signals:
    // After every write of a stored property, the property's name (a string literal).
    void changed(const char* property);

protected:
    PersistentModel(Kind kind, QObject* parent);

    // A stored column was written: notify and mark the row for the next save.
    void didWrite(const char* property);
    // A large value kept apart (slot 0 or 1) was written.
    void didWriteLarge(const char* property, int slot);
    // A relationship list changed (no column of this row).
    void notify(const char* property) { emit changed(property); }

    // Large values are loaded when first read; false until then for stored rows.
    bool isLargeLoaded(int slot) const { return m_largeLoaded & (1u << slot); }
    void setLargeLoaded(int slot) { m_largeLoaded |= (1u << slot); }
    // Loads slot `slot` through the context (which calls loadLarge()).
    void ensureLargeLoaded(int slot) const;
    // Implemented by models with large values: receives the stored value.
    virtual void loadLarge(int slot, std::optional<QByteArray> value);

private:
    friend class ModelContext;

    const Kind m_kind;
    ModelContext* m_context = nullptr;
    qint64 m_rowId = 0;
    bool m_deleted = false;
    bool m_fieldsDirty = false;
    bool m_queued = false;          // listed in the context's changed rows
    bool m_pendingInsert = false;   // inserted, not saved yet
    quint8 m_largeDirty = 0;
    quint8 m_largeLoaded = 0xff;    // new objects hold their large values
};

} // namespace zenspan
