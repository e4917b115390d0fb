#pragma once

#include "sync/SyncKeyStore.h"

#include <QByteArray>
#include <QString>

namespace zenspan {

// The account of a sync folder: the file Zenspan/account.json that names it, and the key of
// this computer's part in it. The first computer to use the folder makes the account and the
// key, and shows the key once as a code; every other computer takes part once the user typed
// that code. The account file holds a check of the key (never the key), so a mistyped code is
// told at once. All calls block on the disk or the keyring: never on the UI thread.
class SyncAccount {
public:
    enum class Status {
        ready,       // account and key there
        unreachable, // the folder is not there or not writable
        damaged,     // the account file is there but not one Zenspan reads
        needsCode,   // the account is another computer's: its code is to be typed here
    };
    struct Opened {
        Status status = Status::unreachable;
        QString id;
        QByteArray key;
        QString newCode; // the code of a key made just now, to be shown once
    };
    static const QString fileName; // "Zenspan/account.json", under the chosen folder

    // Reads the account, making it (and the key) when the folder has none.
    static Opened open(const QString& folder, const SyncKeyStore& keys);

    enum class Joined { joined, notACode, wrongCode, unreachable, notStored };
    // Takes the code typed on this computer for the folder's account.
    static Joined join(const QString& folder, const SyncKeyStore& keys, const QString& code);

    // The account's ID, when the file names one.
    static std::optional<QString> readID(const QString& folder);

private:
    struct File {
        QString id;
        QString keyCheck; // empty in a file of a folder used before keys
    };
    enum class Found { file, missing, damaged };
    static std::pair<Found, File> read(const QString& folder);
    static bool write(const QString& folder, const File& file);
};

} // namespace zenspan
