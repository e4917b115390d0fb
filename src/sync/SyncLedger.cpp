/*
 * Works out what has to be sent, and which incoming records may be applied, by comparing records
 * with the hashes noted at the last exchange. diff() makes the comparison and toApply() builds on
 * it. Neither changes the ledger: the caller records the outcome with markSent() and remove(), and
 * until then the same differences come up again. SyncFiles reads and writes named files of one
 * folder as plain bytes, without looking into them.
 */
#include "sync/SyncLedger.h"

#include "support/AtomicFile.h"
#include "support/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace zenspan {

QString SyncLedger::ledgerKey(SyncRecord::Kind kind, const QString& name) {
    return SyncRecord::rawValue(kind) + QLatin1Char(':') + name;
}

QString SyncLedger::payloadHash(const QByteArray& payload) {
    return QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
}

// A carried digest must be in the same form as the computed one, lowercase hexadecimal SHA-256, or
// diff() would take the record for changed.
QString SyncLedger::payloadHash(const SyncRecord& record) {
    return record.payloadDigest.isEmpty() ? payloadHash(record.payload) : record.payloadDigest;
}

// With "Rule:a" and "Window:b" in the ledger, and an unchanged rule a and a new window c given,
// `changed` holds window c and `stale` holds window b.
SyncLedger::Diff SyncLedger::diff(const QList<SyncRecord>& records) const {
    Diff result;
    QSet<QString> keys;
    keys.reserve(records.size());
    for (const SyncRecord& record : records) {
        const QString key = ledgerKey(record.kind, record.name);
        keys.insert(key);
        auto it = sent.constFind(key);
        // The missing entry is tested first: the end iterator must not be read, and the hash is
        // not needed then.
        if (it == sent.constEnd() || *it != payloadHash(record))
            result.changed.append(record);
    }
    QStringList stale;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
        if (!keys.contains(it.key()))
            stale.append(it.key());
    // QHash has no fixed order, so the keys are sorted. Code points are compared because QString's
    // own order goes by UTF-16 units, which puts characters above U+FFFF before those from U+E000
    // to U+FFFF.
    std::sort(stale.begin(), stale.end(), [](const QString& a, const QString& b) {
        return a.toUcs4() < b.toUcs4();
    });
    for (const QString& key : stale) {
        // Splits at the first colon, so a name may contain more: "Rule:a:b" is the rule "a:b".
        // Keys without a colon or with an unknown type are passed over and stay in the ledger.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        auto kind = SyncRecord::kindFromRaw(key.left(colon));
        if (!kind)
            continue;
        result.stale.append({*kind, key.mid(colon + 1)});
    }
    return result;
}

QList<SyncRecord> SyncLedger::toApply(const QList<SyncRecord>& incoming, const QList<SyncRecord>& local) const {
    QSet<QString> pending;
    // Only changed records hold back an incoming one; a deletion still to be sent, listed in
    // `stale`, does not.
    for (const SyncRecord& record : diff(local).changed)
        pending.insert(ledgerKey(record.kind, record.name));
    QList<SyncRecord> out;
    for (const SyncRecord& record : incoming)
        if (!pending.contains(ledgerKey(record.kind, record.name)))
            out.append(record);
    return out;
}

void SyncLedger::markSent(const QList<SyncRecord>& records) {
    for (const SyncRecord& record : records)
        sent.insert(ledgerKey(record.kind, record.name), payloadHash(record));
}

void SyncLedger::remove(const QList<SyncRecord::Key>& keys) {
    for (const SyncRecord::Key& key : keys)
        sent.remove(ledgerKey(key));
}

QByteArray SyncLedger::toJson() const {
    QJsonObject root;
    root.insert(QStringLiteral("sent"), json::objectInKeyOrder(sent, [](const QString& digest) { return digest; }));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<SyncLedger> SyncLedger::fromJson(const QByteArray& text) {
    auto value = json::parse(text);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonValue map = value->toObject().value(QStringLiteral("sent"));
    if (!map.isObject())
        return std::nullopt;
    SyncLedger ledger;
    const QJsonObject object = map.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is not text refuses the whole ledger instead of dropping that entry,
        // which would make its record look unsent.
        if (!it.value().isString())
            return std::nullopt;
        ledger.sent.insert(it.key(), it.value().toString());
    }
    return ledger;
}

QString SyncFiles::standardDirectory() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path counts as unset, as the XDG base directory rules ask.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Zenspan/Sync");
}

void SyncFiles::write(const std::optional<QByteArray>& bytes, const QString& fileName) const {
    if (!bytes || directory.isEmpty())
        return;
    QDir().mkpath(directory);
    AtomicFile::write(QDir(directory).filePath(fileName), *bytes);
}

// None stands for a missing and an unreadable file alike; an empty file gives empty bytes.
std::optional<QByteArray> SyncFiles::read(const QString& fileName) const {
    if (directory.isEmpty())
        return std::nullopt;
    QFile file(QDir(directory).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void SyncFiles::removeAll() const {
    // An empty path means the current directory to QDir, so without this test the working folder
    // would be the one removed.
    if (!directory.isEmpty())
        QDir(directory).removeRecursively();
}

} // namespace zenspan
