/*
 * Converts content options to and from their raw texts and strips switched-off content from saved
 * layouts. Both directions of the conversion read one table indexed by the enum value, so its
 * order must follow the enum. filterState() works on copies and drops content by application or by
 * kind of state.
 */
#include "model/SavedStateOption.h"
#include "platform/linux/KnownApplications.h"

namespace zenspan {

namespace {

// Indexed by SavedStateOption::Value.
const char* const kRaw[] = {"browserTabs", "openProjects", "terminalFolders",
                            "finderFolders", "focusMode", "appearance"};
// Catches a missing or extra text at build time, but not two texts in the wrong order. It relies
// on appearance being the last enumerator, as do the loops below.
static_assert(std::size(kRaw) == SavedStateOption::appearance + 1);

} // namespace

const QList<SavedStateOption>& SavedStateOption::allCases()
{
    static const QList<SavedStateOption> all = [] {
        QList<SavedStateOption> list;
        for (int i = 0; i <= appearance; ++i)
            list.append(SavedStateOption(Value(i)));
        return list;
    }();
    return all;
}

std::optional<SavedStateOption> SavedStateOption::fromRaw(const QString& raw)
{
    for (int i = 0; i <= appearance; ++i) {
        if (raw == QLatin1String(kRaw[i]))
            return SavedStateOption(Value(i));
    }
    return std::nullopt;
}

QString SavedStateOption::rawValue() const
{
    return QLatin1String(kRaw[m_value]);
}

QSet<SavedStateOption> SavedStateOption::setFromRaw(const QStringList& raws)
{
    QSet<SavedStateOption> set;
    for (const QString& raw : raws) {
        if (const auto option = fromRaw(raw))
            set.insert(*option);
    }
    return set;
}

QList<WindowLayout> SavedStateOption::filterState(const QList<WindowLayout>& layouts,
                                                  const QSet<SavedStateOption>& disabled,
                                                  const QSet<QString>& contentOff)
{
    if (disabled.isEmpty() && contentOff.isEmpty())
        return layouts;

    QList<WindowLayout> result;
    result.reserve(layouts.size());
    // Taken by value, so that the resets below leave the caller's list alone.
    for (WindowLayout layout : layouts) {
        if (contentOff.contains(layout.bundleID)) {
            layout.document.reset();
            layout.state.reset();
            result.append(std::move(layout));
            continue;
        }
        // Applies whatever the state is: with just openProjects off, a browser window loses its
        // document but keeps its tabs.
        if (disabled.contains(openProjects))
            layout.document.reset();
        if (layout.state) {
            bool drop = false;
            // No case looks at focusMode or appearance, so disabling just those removes nothing
            // here.
            switch (layout.state->kind()) {
            case WindowState::Kind::browser:
                drop = disabled.contains(browserTabs);
                break;
            case WindowState::Kind::terminal:
                drop = disabled.contains(terminalFolders);
                break;
            case WindowState::Kind::project:
                // A project state of the file manager is a folder, so finderFolders decides there
                // and openProjects elsewhere.
                drop = disabled.contains(KnownApplications::isFileManager(layout.bundleID) ? finderFolders
                                                                            : openProjects);
                break;
            }
            if (drop)
                layout.state.reset();
        }
        result.append(std::move(layout));
    }
    return result;
}

} // namespace zenspan
