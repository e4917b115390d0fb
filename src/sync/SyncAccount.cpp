#include "sync/SyncAccount.h"

#include "support/ConfinedFolder.h"
#include "support/Json.h"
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

bool isHexCheck(const QString& text) {
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

bool usable(const QString& folder) {
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

} // namespace

const QString SyncAccount::fileName = QStringLiteral("Zenspan/account.json");

std::pair<SyncAccount::Found, SyncAccount::File> SyncAccount::read(const QString& folder) {
    const ConfinedFolder::Read read = ConfinedFolder(folder).read(fileName, kFileLimit);
    if (read.status == ConfinedFolder::ReadStatus::missing)
        return {Found::missing, {}};
    if (read.status != ConfinedFolder::ReadStatus::ok)
        return {Found::damaged, {}};
    auto value = json::parse(read.bytes);
    if (!value || !value->isObject())
        return {Found::damaged, {}};
    const QJsonObject o = value->toObject();
    const QJsonValue id = o.value(QStringLiteral("account"));
    const QJsonValue check = o.value(QStringLiteral("keyCheck"));
    if (!id.isString() || !isCanonicalUuid(id.toString()))
        return {Found::damaged, {}};
    if (!check.isUndefined() && !(check.isString() && isHexCheck(check.toString())))
        return {Found::damaged, {}};
    return {Found::file, File{id.toString(), check.toString()}};
}

bool SyncAccount::write(const QString& folder, const File& file) {
    QJsonObject o;
    o.insert(QStringLiteral("account"), file.id);
    if (!file.keyCheck.isEmpty())
        o.insert(QStringLiteral("keyCheck"), file.keyCheck);
    auto bytes = json::write(o);
    return bytes && ConfinedFolder(folder).write(fileName, *bytes);
}

std::optional<QString> SyncAccount::readID(const QString& folder) {
    auto [found, file] = read(folder);
    if (found != Found::file)
        return std::nullopt;
    return file.id;
}

SyncAccount::Opened SyncAccount::open(const QString& folder, const SyncKeyStore& keys) {
    Opened out;
    if (!usable(folder))
        return out;
    auto [found, file] = read(folder);
    if (found == Found::damaged) {
        out.status = Status::damaged;
        return out;
    }
    if (found == Found::missing)
        file.id = json::uuidText(QUuid::createUuid());
    out.id = file.id;
    if (auto key = keys.load(file.id)) {
        out.status = Status::ready;
        out.key = *key;
        return out;
    }
    if (!file.keyCheck.isEmpty()) {
        out.status = Status::needsCode;
        return out;
    }
    // A new account, or one from before keys: this computer makes the key.
    const QByteArray key = SyncKey::generate();
    file.keyCheck = SyncKey::accountCheck(key, file.id);
    if (!keys.store(file.id, key) || !write(folder, file))
        return out;
    out.status = Status::ready;
    out.key = key;
    out.newCode = SyncKey::code(key);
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
    if (!file.keyCheck.isEmpty() && SyncKey::accountCheck(*key, file.id) != file.keyCheck)
        return Joined::wrongCode;
    return keys.store(file.id, *key) ? Joined::joined : Joined::notStored;
}

} // namespace zenspan
