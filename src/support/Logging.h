#pragma once

#include <QLoggingCategory>

// One logging category per subsystem. Warnings are on by default: what a user or a bug report
// needs (a window skipped and why, a launch that failed, a display change seen). Details are
// debug messages, off unless QT_LOGGING_RULES turns them on (for example
// QT_LOGGING_RULES="zenspan.restore.debug=true"). Window titles, paths and URLs are logged only
// at debug level.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcServices)
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
Q_DECLARE_LOGGING_CATEGORY(lcRestore)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcLayoutEditor)
Q_DECLARE_LOGGING_CATEGORY(lcAutomation)
Q_DECLARE_LOGGING_CATEGORY(lcHotkeys)
Q_DECLARE_LOGGING_CATEGORY(lcStatistics)
Q_DECLARE_LOGGING_CATEGORY(lcSync)
