/*
 * Builds the two focus shortcuts and puts them on disk in one of two forms. install() first awaits
 * the desktop check in its options, then handles the "on" and the "off" shortcut in turn. With a
 * switch to flip, the text from gnomeScript() goes through installScript(), which stages it and
 * renames it into place. Otherwise the bytes from workflowData() are written through
 * ConfinedFolder and the count stays 0. defaultOptions() supplies the folders and a check that
 * looks at the desktop's name before it starts a process.
 */
#include "automation/FocusShortcuts.h"

#include "automation/BinaryPropertyList.h"
#include "automation/ShortcutsRunner.h"
#include "support/ConfinedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace zenspan {

// These names are used unchanged as the script file names and, with " unsigned.shortcut" added, as
// the workflow file names. After a rename, scripts installed under the old name stay where they
// are, since install() removes nothing.
const QString FocusShortcuts::onName = QStringLiteral("Zenspan Focus On");
const QString FocusShortcuts::offName = QStringLiteral("Zenspan Focus Off");

// Built from the inside out: the focus mode goes into the parameters, these into the single
// action, and the action into the root. The two shortcuts differ only in the Enabled value.
QByteArray FocusShortcuts::workflowData(bool enabled) {
    using V = PropertyListValue;
    const V focusModes = V::dictionary({
        {QStringLiteral("Identifier"), V("com.apple.donotdisturb.mode.default")},
        {QStringLiteral("DisplayString"), V("Do Not Disturb")},
    });
    // The C++ type passed to V picks the property-list type. Enabled is therefore stored as the
    // integer 1 or 0, while V(false) in the root is stored as a boolean.
    const V parameters = V::dictionary({
        {QStringLiteral("Operation"), V("Turn")},
        {QStringLiteral("Enabled"), V(qint64(enabled ? 1 : 0))},
        {QStringLiteral("FocusModes"), focusModes},
    });
    const V action = V::dictionary({
        {QStringLiteral("WFWorkflowActionIdentifier"), V("is.workflow.actions.dnd.set")},
        {QStringLiteral("WFWorkflowActionParameters"), parameters},
    });
    // The colour needs the qint64: 4282601983 is above 2147483647, the largest 32-bit int.
    const V icon = V::dictionary({
        {QStringLiteral("WFWorkflowIconStartColor"), V(qint64(4282601983LL))},
        {QStringLiteral("WFWorkflowIconGlyphNumber"), V(qint64(59511))},
    });
    // The minimum version stands here twice, as the integer 900 and as the text "900", so a change
    // to one belongs in the other too.
    const V root = V::dictionary({
        {QStringLiteral("WFWorkflowActions"), V::array({action})},
        {QStringLiteral("WFWorkflowClientVersion"), V("2302.0.4")},
        {QStringLiteral("WFWorkflowMinimumClientVersion"), V(qint64(900))},
        {QStringLiteral("WFWorkflowMinimumClientVersionString"), V("900")},
        {QStringLiteral("WFWorkflowIcon"), icon},
        {QStringLiteral("WFWorkflowImportQuestions"), V::array({})},
        {QStringLiteral("WFWorkflowTypes"), V::array({})},
        {QStringLiteral("WFWorkflowInputContentItemClasses"), V::array({})},
        {QStringLiteral("WFWorkflowOutputContentItemClasses"), V::array({})},
        {QStringLiteral("WFWorkflowHasShortcutInputVariables"), V(false)},
        {QStringLiteral("WFQuickActionSurfaces"), V::array({})},
    });
    return binaryPropertyList(root);
}

// The value is the inverse of `enabled`: gnomeScript(true) ends in "show-banners false". Because
// of exec, gsettings replaces the shell and its exit status becomes the script's.
QByteArray FocusShortcuts::gnomeScript(bool enabled) {
    // Do not disturb on = notification banners off.
    return QByteArrayLiteral("#!/bin/sh\nexec gsettings set org.gnome.desktop.notifications show-banners ")
        + (enabled ? QByteArrayLiteral("false") : QByteArrayLiteral("true")) + '\n';
}

namespace {

// Asks GNOME whether its notification banners can be switched: "gsettings writable" prints
// "true". At most 5 s; any failure is a no.
QCoro::Task<bool> gnomeHasDoNotDisturb() {
    // The coroutine frame owns the process, so it lives across the awaits and is destroyed at
    // whichever co_return is reached.
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("gsettings"));
    process->setArguments({QStringLiteral("writable"), QStringLiteral("org.gnome.desktop.notifications"),
                           QStringLiteral("show-banners")});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QProcess* raw = process.get();
    process->start(QIODevice::ReadOnly);
    // start() may return before the program runs; this waits until the state is either Running or
    // NotRunning.
    while (raw->state() == QProcess::Starting)
        co_await qCoro(raw, &QProcess::stateChanged);
    // A program that could not start, say because gsettings is not installed, never emits
    // finished(), so it is answered here without waiting.
    if (raw->state() == QProcess::NotRunning && raw->error() == QProcess::FailedToStart)
        co_return false;
    // A quick run may have ended already, and then there is no finished() left to wait for.
    if (raw->state() != QProcess::NotRunning) {
        QTimer limit;
        limit.setSingleShot(true);
        // Killing the process is what ends the wait below: finished() then arrives with a crash
        // exit status, which the next check turns into a no.
        QObject::connect(&limit, &QTimer::timeout, raw, [raw] { raw->kill(); });
        limit.start(5000);
        co_await qCoro(raw, &QProcess::finished);
    }
    if (raw->exitStatus() != QProcess::NormalExit || raw->exitCode() != 0)
        co_return false;
    co_return raw->readAllStandardOutput().trimmed() == "true";
}

// Writes `data` as the executable file `name` of `folder`: first into a private folder beside
// it, then renamed into place.
bool installScript(const QString& folder, const QString& name, const QByteArray& data) {
    if (!QDir().mkpath(folder))
        return false;
    // The staging folder is made in the parent of `folder`, normally on the same file system,
    // because rename() cannot move a file across file systems. Its destructor removes it, along
    // with a script left behind by a failed step.
    QTemporaryDir staging(QFileInfo(folder).absolutePath() + QStringLiteral("/.shortcuts-XXXXXX"));
    if (!staging.isValid())
        return false;
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString staged = staging.filePath(QStringLiteral("script"));
    QFile file(staged);
    // write() may only fill QFile's buffer, so flush() is needed to notice a full disk before the
    // old script is replaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush())
        return false;
    file.close();
    // The script gets mode 0755 before the move, so it is executable from the moment it appears
    // under its final name.
    if (!QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
        return false;
    // rename() replaces an existing script in one step.
    return ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(QDir(folder).filePath(name)).constData()) == 0;
}

} // namespace

FocusShortcuts::Options FocusShortcuts::defaultOptions() {
    Options options;
    options.shortcutsFolder = ShortcutsRunner::folder();
    // A folder of this user's own, never the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The variable counts only if it names an existing folder; unset, empty or stale, it gives way
    // to the cache folder.
    const QString own = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                            ? runtime
                            : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    options.workflowFolder = own + QStringLiteral("/Zenspan/ZenspanShortcuts");
    // The name check comes first, so no gsettings process is started on other desktops.
    options.desktopHasDoNotDisturb = []() -> QCoro::Task<bool> {
        // GNOME's setting is there (and writable) under other desktops too, where it does nothing.
        if (!desktopOffersDoNotDisturb())
            co_return false;
        co_return co_await gnomeHasDoNotDisturb();
    };
    return options;
}

// Compares whole names, not parts of them: "Budgie:GNOME" matches through its second entry,
// "GNOME-Flashback" alone does not. An empty string has no entries and gives false.
bool FocusShortcuts::desktopOffersDoNotDisturb(const QString& currentDesktops) {
    const QStringList names = currentDesktops.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
        return name.trimmed().compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0;
    });
}

bool FocusShortcuts::desktopOffersDoNotDisturb() {
    return desktopOffersDoNotDisturb(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

// The options are taken by value so that the coroutine keeps its own copy while it is suspended.
QCoro::Task<int> FocusShortcuts::install(Options options) {
    // An unset check counts as no. The answer is taken once, before the loop, so both shortcuts
    // take the same form.
    const bool scriptable = options.desktopHasDoNotDisturb ? co_await options.desktopHasDoNotDisturb() : false;
    int count = 0;
    const std::array<bool, 2> states{true, false};
    for (const bool enabled : states) {
        const QString& name = enabled ? onName : offName;
        if (scriptable) {
            // A script that fails is left out of the count, and the other one is still tried.
            if (installScript(options.shortcutsFolder, name, gnomeScript(enabled)))
                ++count;
            continue;
        }
        // No switch to flip: the workflow files are written for another tool to import, and
        // nothing is installed.
        // Written without following a link someone put in its place.
        const QFileInfo folder(options.workflowFolder);
        // Only the parent is created here; the last folder name becomes part of the path given to
        // ConfinedFolder. For ".../Zenspan/ZenspanShortcuts" the root is ".../Zenspan" and the
        // relative path starts with "ZenspanShortcuts/".
        if (QDir().mkpath(folder.absolutePath()))
            ConfinedFolder(folder.absolutePath())
                .write(folder.fileName() + QLatin1Char('/') + name + QStringLiteral(" unsigned.shortcut"),
                       workflowData(enabled), 0600);
    }
    co_return count;
}

} // namespace zenspan
