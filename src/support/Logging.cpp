/*
 * Defines the logging categories under a shared "zenspan." prefix, so one rule such as
 * zenspan.*.debug=true reaches them together.
 */
#include "support/Logging.h"

// QtWarningMsg is the lowest level enabled by default, so info messages stay silent too, like
// debug ones.
Q_LOGGING_CATEGORY(lcPlatform, "zenspan.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "zenspan.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcServices, "zenspan.services", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCapture, "zenspan.capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRestore, "zenspan.restore", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "zenspan.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLayoutEditor, "zenspan.layout", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAutomation, "zenspan.automation", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHotkeys, "zenspan.hotkeys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStatistics, "zenspan.statistics", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSync, "zenspan.sync", QtWarningMsg)
