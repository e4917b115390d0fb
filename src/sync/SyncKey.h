#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zenspan {

// The key that the user's computers share to sign what they write into the sync folder. The
// folder never holds it: the first computer makes it and shows it once as a short code that
// the user types on each other computer.
namespace SyncKey {

// Bytes of a key (120 bits, 24 characters of code).
constexpr int size = 15;

QByteArray generate();
// "ABCD-EFGH-…": Crockford's base-32 alphabet in groups of four.
QString code(const QByteArray& key);
// The key of a typed code: case, spaces and dashes do not matter, and O, I and L read as
// 0, 1 and 1. None when it is not a whole code.
std::optional<QByteArray> fromCode(const QString& text);

// HMAC-SHA256 of `body` under `key`.
QByteArray sign(const QByteArray& key, const QByteArray& body);
// Compares in a time that does not depend on where the signatures differ.
bool verify(const QByteArray& key, const QByteArray& body, const QByteArray& signature);
// What the account file holds to check a typed code against, without telling the key.
QString accountCheck(const QByteArray& key, const QString& account);
// Whether `keyCheck` is the account's check under the key (compared as verify() does).
bool verifyAccountCheck(const QByteArray& key, const QString& account, const QString& keyCheck);
// Whether `text` has the form of a digest these functions write: 64 lowercase hexadecimal digits.
bool isHexDigest(const QString& text);
// The signatures of the folder's two control files, over what each says: the account file
// (its account and key check) and the zone's epoch file (its epoch and generation). Lowercase
// hexadecimal.
QString accountSignature(const QByteArray& key, const QString& account, const QString& keyCheck);
QString epochSignature(const QByteArray& key, const QString& epoch, qint64 generation);
bool verifyAccountSignature(const QByteArray& key, const QString& account, const QString& keyCheck,
                            const QString& signature);
bool verifyEpochSignature(const QByteArray& key, const QString& epoch, qint64 generation, const QString& signature);

} // namespace SyncKey

} // namespace zenspan
