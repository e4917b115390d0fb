#include "services/BrowserStateProvider.h"

#include "services/BrowserScripts.h"
#include "services/FrameAssignment.h"
#include "platform/linux/KnownApplications.h"

namespace zenspan {

using BrowserScripts::Family;

BrowserStateProvider::BrowserStateProvider(std::shared_ptr<ScriptRunner> runner, bool everyWindowHasState,
                                           std::shared_ptr<LaunchService> launch)
    : m_runner(std::move(runner)), m_everyWindowHasState(everyWindowHasState), m_launch(std::move(launch)) {}

bool BrowserStateProvider::handles(const QString& bundleID) const {
    return BrowserScripts::family(bundleID).has_value()
           || (m_launch && KnownApplications::browserFamily(bundleID).has_value());
}

QCoro::Task<QHash<int, WindowState>> BrowserStateProvider::capture(QString bundleID, QList<LiveWindow> windows) {
    QHash<int, WindowState> states;
    const auto family = BrowserScripts::family(bundleID);
    if (!family)
        co_return states;
    // The runner is held by this task, so the run completes even if the provider goes away.
    const std::shared_ptr<ScriptRunner> runner = m_runner;
    QString output;
    try {
        output = co_await runner->run(BrowserScripts::readScript(bundleID, *family == Family::safari));
    } catch (...) {
        co_return states;
    }
    const auto scriptWindows = BrowserScripts::parseWindows(output);
    if (!scriptWindows)
        co_return states;

    QList<QRectF> frames;
    frames.reserve(scriptWindows->size());
    for (const auto& window : *scriptWindows)
        frames.append(window.frame);
    const QHash<int, int> pairs = FrameAssignment::assign(frames, windows);
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        const int script = it.key();
        const int live = it.value();
        if (script < 0 || script >= scriptWindows->size() || live < 0 || live >= windows.size())
            continue;
        states.insert(live, WindowState((*scriptWindows)[script].state));
    }
    co_return states;
}

QCoro::Task<> BrowserStateProvider::reopen(WindowState state, QString bundleID) {
    const BrowserWindowState* browser = state.browser();
    if (!browser)
        co_return;
    const auto family = BrowserScripts::family(bundleID);
    if (!family) {
        // A desktop browser: its addresses, each whole as one item, through the launch service.
        const std::shared_ptr<LaunchService> launch = m_launch;
        if (!launch || !KnownApplications::browserFamily(bundleID) || browser->urls.isEmpty())
            co_return;
        QList<QUrl> items;
        for (const QString& text : browser->urls) {
            const QUrl url(text, QUrl::StrictMode);
            // Only web addresses: a file or another scheme from a saved list opens nothing.
            if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
                items.append(url);
        }
        if (!items.isEmpty())
            co_await launch->open(items, bundleID);
        co_return;
    }
    // A window with no address to show would be opened empty (or the script would fail on
    // its first tab): nothing to restore.
    if (browser->urls.isEmpty())
        co_return;
    const std::shared_ptr<ScriptRunner> runner = m_runner;
    co_await runner->run(BrowserScripts::openScript(bundleID, *family == Family::safari, browser->urls,
                                                    browser->isPrivate, browser->activeIndex));
}

QCoro::Task<> BrowserStateProvider::updateTabs(QString bundleID, QStringList urls, QRectF frame) {
    const auto family = BrowserScripts::family(bundleID);
    if (!family)
        co_return;
    if (urls.isEmpty())
        co_return;
    const std::shared_ptr<ScriptRunner> runner = m_runner;
    co_await runner->run(BrowserScripts::updateScript(bundleID, *family == Family::safari, urls, frame));
}

} // namespace zenspan
