#pragma once

#include "model/WindowLayout.h"

#include <QList>
#include <QString>

namespace zenspan {

// What a workspace has saved for one application, counted over its saved windows.
struct SavedContentCounts {
    qint64 windows = 0;     // every saved window of the application
    qint64 documents = 0;   // windows without state that have a document
    qint64 tabs = 0;        // URLs of its browser states
    qint64 projects = 0;    // project states, when the application is not the file manager
    qint64 folders = 0;     // file-manager project states plus directories of terminal states
    qint64 layoutOnly = 0;  // windows with neither state nor document

    SavedContentCounts() = default;
    // Counts the layouts whose bundle identifier equals `bundleID` exactly.
    SavedContentCounts(const QList<WindowLayout>& windows, const QString& bundleID);

    friend bool operator==(const SavedContentCounts&, const SavedContentCounts&) = default;
};

} // namespace zenspan
