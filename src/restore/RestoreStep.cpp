#include "restore/RestoreStep.h"

#include "support/Localization.h"

namespace zenspan {

QString RestoreStep::text() const {
    switch (m_kind) {
    case Kind::launching:
        //: Restore progress: an application is being launched
        return localized("Launching %1…").arg(m_app);
    case Kind::reopening:
        //: Restore progress: documents and saved content are being reopened
        return localized("Reopening %n item(s)…", nullptr, m_first);
    case Kind::placing:
        //: Restore progress: windows placed so far of all
        return localized("Placing windows %1/%2").arg(m_first).arg(m_second);
    case Kind::waitingForWindows:
        //: Restore progress
        return localized("Waiting for windows…");
    case Kind::finished:
        //: Restore progress: the restore has ended
        return localized("Done");
    }
    return {};
}

} // namespace zenspan
