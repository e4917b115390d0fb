#include "sync/SyncAccount.h"

#include "support/ConfinedFolder.h"
#include "support/Json.h"
#include "support/Localization.h"
#include "sync/SyncKey.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QUuid>

namespace zenspan {

namespace {

constexpr qint64 kFileLimit = 64 * 1024;

bool isCanonicalUuid(const QString& text) {
    auto id = json::uuidFromText(text);
    return id && json::uuidText(*id) == text;
}

bool usable(const QString& folder) {
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

} // namespace

const QString SyncAccount::fileName = QStringLiteral("Zenspan/account.json");

std::pair<SyncAccount::Found, SyncAccount::File> SyncAccount::read(const QString& folder) {
    const ConfinedFolder::Read read = ConfinedFolder(folder).read(fileName, kFileLimit);
    switch (read.status) {
    case ConfinedFolder::ReadStatus::missing: return {Found::missing, {}};
    case ConfinedFolder::ReadStatus::failed: return {Found::unreadable, {}}; // a hiccup of the disk or share
    case ConfinedFolder::ReadStatus::refused:
    case ConfinedFolder::ReadStatus::tooLarge: return {Found::damaged, {}};
    case ConfinedFolder::ReadStatus::ok: break;
    }
    auto value = json::parse(read.bytes);
    if (!value || !value->isObject())
        return {Found::damaged, {}};
    const QJsonObject o = value->toObject();
    const QJsonValue id = o.value(QStringLiteral("account"));
    const QJsonValue check = o.value(QStringLiteral("keyCheck"));
    const QJsonValue signature = o.value(QStringLiteral("signature"));
    if (!id.isString() || !isCanonicalUuid(id.toString()))
        return {Found::damaged, {}};
    if (!check.isUndefined() && !(check.isString() && SyncKey::isHexDigest(check.toString())))
        return {Found::damaged, {}};
    if (!signature.isUndefined() && !(signature.isString() && SyncKey::isHexDigest(signature.toString())))
        return {Found::damaged, {}};
    return {Found::file, File{id.toString(), check.toString(), signature.toString()}};
}

bool SyncAccount::writeSigned(const QString& folder, const QString& id, const QByteArray& key) {
    const QString check = SyncKey::accountCheck(key, id);
    QJsonObject o;
    o.insert(QStringLiteral("account"), id);
    o.insert(QStringLiteral("keyCheck"), check);
    o.insert(QStringLiteral("signature"), SyncKey::accountSignature(key, id, check));
    auto bytes = json::write(o);
    return bytes && ConfinedFolder(folder).write(fileName, *bytes);
}

bool SyncAccount::verifies(const File& file, const QByteArray& key) {
    // The key check alone already binds the account to the key; a file from before the
    // signatures has only that.
    if (!SyncKey::verifyAccountCheck(key, file.id, file.keyCheck))
        return false;
    return file.signature.isEmpty() || SyncKey::verifyAccountSignature(key, file.id, file.keyCheck, file.signature);
}

QString SyncAccount::changedText() {
    return localized("The sync folder's account file was changed by something other than your computers, so this "
                     "computer stopped syncing and takes nothing from the folder. If you did not change it, check "
                     "which programs can write into the sync folder. To sync again, move the file Zenspan/account.json "
                     "out of the sync folder: this computer then writes its account back.");
}

SyncAccount::Verified SyncAccount::readVerified(const QString& folder, const QByteArray& key) {
    auto [found, file] = read(folder);
    switch (found) {
    case Found::missing: return {Check::missing, {}};
    case Found::unreadable: return {Check::unreadable, {}};
    case Found::damaged: return {Check::notVerified, {}};
    case Found::file: break;
    }
    if (!verifies(file, key))
        return {Check::notVerified, {}};
    return {Check::ok, file.id};
}

SyncAccount::Opened SyncAccount::open(const QString& folder, const SyncKeyStore& keys, const Membership& member) {
    Opened out;
    out.membership = member;
    if (!usable(folder))
        return out;
    auto [found, file] = read(folder);
    if (found == Found::unreadable) {
        out.status = Status::unreadable;
        return out;
    }
    bool keyringUnavailable = false;
    const std::optional<QByteArray> mine =
        member.account.isEmpty() ? std::nullopt : keys.load(member.account, &keyringUnavailable);
    // A keyring that is locked or slow at login is asked again at the next pass: its key is not
    // taken for lost (which could make a new account over the one the other computers share).
    if (!mine && keyringUnavailable) {
        out.status = Status::keyUnreadable;
        return out;
    }
    if (found == Found::missing) {
        if (mine) {
            // This computer's account, its file gone: written back, no new key.
            if (!writeSigned(folder, member.account, *mine))
                return out;
            out.status = Status::ready;
            out.id = member.account;
            out.key = *mine;
            return out;
        }
        // A folder without an account: this computer makes it, and the key.
        const QString id = json::uuidText(QUuid::createUuid());
        const QByteArray key = SyncKey::generate();
        if (!keys.store(id, key) || !writeSigned(folder, id, key))
            return out;
        out.status = Status::ready;
        out.id = id;
        out.key = key;
        out.newCode = SyncKey::code(key);
        out.membership = Membership{id, true, false};
        return out;
    }
    if (found == Found::damaged) {
        out.status = mine ? Status::changed : Status::damaged;
        return out;
    }
    // Only the key of this computer's own account counts, unless it remembers none (just
    // joined, or from before accounts were remembered): a key kept from an account it left
    // must not let that account's file back in.
    const std::optional<QByteArray> key = member.account.isEmpty() ? keys.load(file.id)
                                          : file.id == member.account ? mine
                                                                      : std::nullopt;
    if (key) {
        const bool unchecked = file.keyCheck.isEmpty() && file.signature.isEmpty(); // the form from before keys
        if (!verifies(file, *key) && !unchecked) {
            out.status = Status::changed;
            return out;
        }
        if (file.signature.isEmpty())
            writeSigned(folder, file.id, *key); // signed once; tried again at the next pass when it fails
        out.status = Status::ready;
        out.id = file.id;
        out.key = *key;
        if (member.account != file.id)
            out.membership = Membership{file.id, false, true};
        return out;
    }
    if (mine) {
        // Another account in place of this computer's. Two computers that made their accounts
        // at once on an empty folder: the file-sync program kept the other one's, and this
        // computer joins it with its code. Anything else is a file none of its computers wrote.
        // It keeps its own account until it joins the other (a file that only looks like the
        // other computer's, moved away, gets this computer's account written back, never a
        // new key).
        if (member.madeHere && !member.shared && !file.keyCheck.isEmpty()) {
            out.status = Status::lostRace;
        } else {
            out.status = Status::changed;
        }
        return out;
    }
    out.status = file.keyCheck.isEmpty() ? Status::damaged : Status::needsCode; // no typed code could be checked
    return out;
}

SyncAccount::Joined SyncAccount::join(const QString& folder, const SyncKeyStore& keys, const QString& code) {
    const std::optional<QByteArray> key = SyncKey::fromCode(code);
    if (!key)
        return Joined::notACode;
    if (!usable(folder))
        return Joined::unreachable;
    auto [found, file] = read(folder);
    if (found != Found::file)
        return Joined::unreachable;
    if (!verifies(file, *key))
        return Joined::wrongCode;
    return keys.store(file.id, *key) ? Joined::joined : Joined::notStored;
}

} // namespace zenspan
