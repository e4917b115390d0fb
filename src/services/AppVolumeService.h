#pragma once

#include <QMap>
#include <QObject>
#include <QString>

namespace zenspan {

// Plays chosen applications below full volume while their workspace is active, and tells what
// it knows of the sound server: whether one answers, and which applications play sound now.
// Used on the GUI thread; nothing here waits for the sound server.
class AppVolumeService : public QObject {
    Q_OBJECT
public:
    // What the last look at the sound server found.
    enum class Server {
        unknown,  // not looked at yet
        found,    // a server answered
        notFound, // none answered: no volume has an effect until one does
    };

    using QObject::QObject;
    ~AppVolumeService() override = default;

    // Bundle identifier -> volume between 0 and 1. Entries at full volume (0.999 and above)
    // are not wanted; every application no longer wanted returns to full volume; an empty map
    // returns every application to full volume. Never fails.
    virtual void apply(const QMap<QString, double>& volumes) = 0;

    virtual Server server() const { return Server::found; }
    // Whether one of the application's processes plays a sound stream, as of the last look.
    virtual bool playsSound(const QString& bundleID) const {
        (void)bundleID;
        return false;
    }
    // Looks at the server again, without waiting for it; soundChanged() follows a change.
    virtual void lookAgain() {}

signals:
    // server() or playsSound() changed.
    void soundChanged();
};

} // namespace zenspan
