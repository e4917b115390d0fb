/*
 * Records which parts of a stored model have unsaved writes and fetches its large values on first
 * read. A setter such as Snapshot's stores the value, then calls didWrite() or didWriteLarge(),
 * which mark the object, report it to its context and emit changed() last, so listeners already
 * see it as changed.
 */
#include "model/PersistentModel.h"

#include "model/ModelContext.h"

namespace zenspan {

PersistentModel::PersistentModel(Kind kind, QObject* parent) : QObject(parent), m_kind(kind) {}

PersistentModel::~PersistentModel() = default;

bool PersistentModel::hasChanges() const
{
    return m_pendingInsert || m_fieldsDirty || m_largeDirty != 0;
}

void PersistentModel::didWrite(const char* property)
{
    m_fieldsDirty = true;
    if (m_context && !m_deleted)
        m_context->noteWrite(this);
    emit changed(property);
}

void PersistentModel::didWriteLarge(const char* property, int slot)
{
    // Marked as loaded here, or the next read could fetch the stored value over the new one.
    setLargeLoaded(slot);
    m_largeDirty |= quint8(1u << slot);
    if (m_context && !m_deleted)
        m_context->noteWrite(this);
    emit changed(property);
}

void PersistentModel::ensureLargeLoaded(int slot) const
{
    if (isLargeLoaded(slot))
        return;
    auto* self = const_cast<PersistentModel*>(this);
    if (m_context && m_rowId != 0) {
        m_context->loadLarge(self, slot);
    } else {
        // Nothing stored for it (the row is gone with its context).
        self->loadLarge(slot, std::nullopt);
        self->setLargeLoaded(slot);
    }
}

void PersistentModel::loadLarge(int, std::optional<QByteArray>) {}

} // namespace zenspan
