#pragma once

#include "sync/SyncRecord.h"

#include <QByteArray>
#include <QList>
#include <QHash>
#include <QString>
#include <optional>

namespace zenspan {

// For every record last sent or applied, the SHA-256 of its payload, under "<type>:<name>".
// A record whose hash differs (or is missing) is a change to send; an entry without a record
// is a deletion to send.
struct SyncLedger {
    QHash<QString, QString> sent;

    struct Diff {
        QList<SyncRecord> changed;
        QList<SyncRecord::Key> stale; // ascending ledger key
    };

    static QString ledgerKey(const SyncRecord::Kind kind, const QString& name);
    static QString ledgerKey(const SyncRecord::Key& key) { return ledgerKey(key.kind, key.name); }
    static QString payloadHash(const QByteArray& payload);
    // The record's digest, worked out unless it carries it.
    static QString payloadHash(const SyncRecord& record);

    Diff diff(const QList<SyncRecord>& records) const;
    // The incoming records whose key has no unsent local change.
    QList<SyncRecord> toApply(const QList<SyncRecord>& incoming, const QList<SyncRecord>& local) const;
    void markSent(const QList<SyncRecord>& records);
    void remove(const QList<SyncRecord::Key>& keys);

    // {"sent":{...}}; reading requires "sent" holding an object of texts.
    QByteArray toJson() const;
    static std::optional<SyncLedger> fromJson(const QByteArray& json);

    friend bool operator==(const SyncLedger&, const SyncLedger&) = default;
};

// The folder that keeps the ledger, the system fields, the engine state and the incoming
// records still waiting for their workspace or window.
struct SyncFiles {
    QString directory;

    // "$XDG_DATA_HOME/Zenspan/Sync" (~/.local/share when unset).
    static QString standardDirectory();

    // Atomic; nothing happens for absent bytes; failures are ignored.
    void write(const std::optional<QByteArray>& bytes, const QString& fileName) const;
    std::optional<QByteArray> read(const QString& fileName) const;
    // Removes the folder with everything in it; failures are ignored.
    void removeAll() const;
};

} // namespace zenspan
