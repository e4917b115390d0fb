#pragma once

#include "sync/SyncKeyStore.h"

#include <QByteArray>
#include <QString>

namespace zenspan {

// The account of a sync folder: the file Zenspan/account.json that names it, and the key of
// this computer's part in it. The first computer to use the folder makes the account and the
// key, whose code the user types on every other computer. The account file holds a check of
// the key (never the key), so a mistyped code is told at once, and is signed with the key, so
// a computer that holds the key knows a file that none of the user's computers wrote. All
// calls block on the disk or the keyring: never on the UI thread.
class SyncAccount {
public:
    // What this computer remembers of its part in the folder's account (kept in its settings).
    struct Membership {
        QString account;       // empty: none
        bool madeHere = false; // this computer made the account
        bool shared = false;   // another computer takes part in it too
        friend bool operator==(const Membership&, const Membership&) = default;
    };
    enum class Status {
        ready,       // account and key there
        unreachable, // the folder is not there or not writable
        unreadable,  // the account file could not be read just now: tried again at the next pass
        keyUnreadable, // this computer's account is remembered, but the keyring did not give its key
        damaged,     // the account file is there but not one Zenspan reads (and no key is held here)
        needsCode,   // the account is another computer's: its code is to be typed here
        lostRace,    // this computer's own new account was replaced by another computer's one
        changed,     // this computer holds the folder's key, but the file is not one its computers wrote
    };
    struct Opened {
        Status status = Status::unreachable;
        QString id;
        QByteArray key;
        QString newCode;       // the code of a key made just now
        Membership membership; // what this computer remembers after opening
    };
    static const QString fileName; // "Zenspan/account.json", under the chosen folder

    // Reads the account. A key is made only when the folder has no account file and this
    // computer has no account in it; a computer whose account file went missing writes it back.
    static Opened open(const QString& folder, const SyncKeyStore& keys, const Membership& member);

    enum class Joined { joined, notACode, wrongCode, unreachable, notStored };
    // Takes the code typed on this computer for the folder's account.
    static Joined join(const QString& folder, const SyncKeyStore& keys, const QString& code);

    // The folder's account as a computer holding `key` reads it.
    enum class Check { ok, missing, unreadable, notVerified };
    struct Verified {
        Check check = Check::missing;
        QString id;
    };
    static Verified readVerified(const QString& folder, const QByteArray& key);
    // What the user is told when a computer holding the key finds a file it cannot verify.
    static QString changedText();

private:
    struct File {
        QString id;
        QString keyCheck;  // empty in a file of a folder used before keys
        QString signature; // empty in a file written before the files were signed
    };
    enum class Found { file, missing, unreadable, damaged };
    static std::pair<Found, File> read(const QString& folder);
    static bool writeSigned(const QString& folder, const QString& id, const QByteArray& key);
    static bool verifies(const File& file, const QByteArray& key);
};

} // namespace zenspan
