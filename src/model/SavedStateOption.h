#pragma once

#include "model/WindowLayout.h"
#include "support/Json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// The kinds of saved content a workspace can switch off. Stored as raw texts
// (`Workspace::disabledStateOptionsRaw`).
class SavedStateOption {
public:
    enum Value { browserTabs, openProjects, terminalFolders, finderFolders, focusMode, appearance };

    constexpr SavedStateOption(Value v) : m_value(v) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static const QList<SavedStateOption>& allCases();

    // Exact raw text ("browserTabs", ...); absent for any other text.
    static std::optional<SavedStateOption> fromRaw(const QString& raw);
    QString rawValue() const;

    // The options named by `raws`; texts that name no option are dropped.
    static QSet<SavedStateOption> setFromRaw(const QStringList& raws);

    // Removes switched-off content from `layouts` (same length and order). `contentOff` holds
    // the bundle identifiers whose windows keep no document and no state at all. Only
    // `document` and `state` ever change.
    static QList<WindowLayout> filterState(const QList<WindowLayout>& layouts,
                                           const QSet<SavedStateOption>& disabled,
                                           const QSet<QString>& contentOff);

private:
    Value m_value;
};

inline size_t qHash(SavedStateOption o, size_t seed = 0) noexcept
{
    return seed ^ (static_cast<size_t>(o.value()) * 0x9e3779b97f4a7c15ULL);
}

// The file manager's bundle identifier; its saved folder is a project state.
inline const QString kFinderBundleID = QStringLiteral("com.apple.finder");

} // namespace zenspan

// In JSON as its raw text; any other text fails to decode.
namespace zenspan::json {
template <>
struct Codec<SavedStateOption> {
    static QJsonValue encode(SavedStateOption v) { return v.rawValue(); }
    static std::optional<SavedStateOption> decode(const QJsonValue& v)
    {
        return v.isString() ? SavedStateOption::fromRaw(v.toString()) : std::nullopt;
    }
};
} // namespace zenspan::json
