/*
 * Describes the content of a saved window as one of three payloads: browser, project or terminal.
 * Each payload converts its own fields to and from JSON, while WindowState adds the name of the
 * case on writing and uses it on reading to pick the payload's decoder. The accessors browser(),
 * project() and terminal() are dereferenced only once the kind is settled. The encoded and decode
 * methods put the step between JSON values and bytes around this.
 */
#include "model/WindowState.h"

#include "support/Json.h"
#include "support/Localization.h"
#include "support/TextRules.h"

#include <QDir>
#include <QHashFunctions>
#include <QSet>

namespace zenspan {

namespace {

// These names are part of the stored form: toJson writes them and fromJson matches them, so
// changing one would make states saved earlier unreadable.
const QString kBrowser = QStringLiteral("browser");
const QString kProject = QStringLiteral("project");
const QString kTerminal = QStringLiteral("terminal");

// The count is passed on as a number rather than as finished text, so that a translation can
// choose its plural form.
QString tabCount(qsizetype n)
{
    return localized("%n tab(s)", "Count of tabs in a saved window", int(n));
}

// The path as a file URL would standardize it: relative paths are taken from the current
// folder; separators, "." and ".." are resolved, symbolic links are not.
QString standardizedPath(const QString& path)
{
    return text::standardizingPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

// The number of distinct texts in both lists divided by the number in either; order and repeats do
// not count. For [a, b] and [b, c], one is common and 2 + 2 - 1 = 3 are distinct, which gives a
// third.
double jaccard(const QStringList& a, const QStringList& b)
{
    const QSet<QString> sa(a.begin(), a.end());
    const QSet<QString> sb(b.begin(), b.end());
    // Two empty lists would lead to 0 divided by 0; they count as having nothing in common. If
    // only one is empty, the division below gives 0 by itself.
    if (sa.isEmpty() && sb.isEmpty())
        return 0;
    qsizetype common = 0;
    for (const QString& s : sa)
        common += sb.contains(s) ? 1 : 0;
    const qsizetype all = sa.size() + sb.size() - common;
    return double(common) / double(all);
}

// The shared ending of the payload decoders: they read all their fields first, and the value is
// handed out only if the reader met no error. A null error pointer just drops the text.
template<typename T>
std::optional<T> finish(const json::ObjectReader& r, T value, QString* error)
{
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return value;
}

} // namespace

const QString WindowState::invalidKeyCountMessage =
    QStringLiteral("Invalid number of keys found, expected one.");

// MARK: payloads

QJsonObject BrowserWindowState::toJson() const
{
    return {{QStringLiteral("urls"), json::encode(urls)},
            {QStringLiteral("activeIndex"), activeIndex},
            {QStringLiteral("isPrivate"), isPrivate}};
}

std::optional<BrowserWindowState> BrowserWindowState::fromJson(const QJsonValue& value,
                                                               QString* error)
{
    json::ObjectReader r(value);
    BrowserWindowState s;
    s.urls = r.required<QStringList>(QStringLiteral("urls"));
    s.activeIndex = r.required<qint64>(QStringLiteral("activeIndex"));
    s.isPrivate = r.required<bool>(QStringLiteral("isPrivate"));
    return finish(r, std::move(s), error);
}

QJsonObject ProjectWindowState::toJson() const
{
    return {{QStringLiteral("path"), path}};
}

std::optional<ProjectWindowState> ProjectWindowState::fromJson(const QJsonValue& value,
                                                               QString* error)
{
    json::ObjectReader r(value);
    ProjectWindowState s;
    s.path = r.required<QString>(QStringLiteral("path"));
    return finish(r, std::move(s), error);
}

QJsonObject TerminalWindowState::toJson() const
{
    QJsonObject o{{QStringLiteral("directories"), json::encode(directories)}};
    // An absent command leaves its key out and is read back with optional, so it stays distinct
    // from an empty command.
    json::insertIfPresent(o, QStringLiteral("command"), command);
    return o;
}

std::optional<TerminalWindowState> TerminalWindowState::fromJson(const QJsonValue& value,
                                                                 QString* error)
{
    json::ObjectReader r(value);
    TerminalWindowState s;
    s.directories = r.required<QStringList>(QStringLiteral("directories"));
    s.command = r.optional<QString>(QStringLiteral("command"));
    return finish(r, std::move(s), error);
}

// MARK: WindowState

QString WindowState::summary() const
{
    switch (kind()) {
    case Kind::browser: {
        const auto& b = *browser();
        QString text = tabCount(b.urls.size());
        if (b.isPrivate)
            text += QStringLiteral(" · ") + localized("private", "Private browser window");
        return text;
    }
    case Kind::project:
        return text::lastPathComponent(project()->path);
    case Kind::terminal: {
        // A single directory is shown by name; none or several are only counted.
        const auto& t = *terminal();
        if (t.directories.size() == 1)
            return text::lastPathComponent(t.directories.first());
        return tabCount(t.directories.size());
    }
    }
    return {};
}

// Gives a score from 0 to 1, with 0 for different kinds. Projects match fully or not at all, the
// others by the overlap of their lists. Since activeIndex, isPrivate and command are not compared,
// 1 does not mean that the states are equal; conversely, two equal states with empty lists score
// 0.
double WindowState::similarity(const WindowState& other) const
{
    if (kind() != other.kind())
        return 0;
    switch (kind()) {
    case Kind::project:
        // Both sides are standardized, so "/a/./b" and "/a/b" count as the same project. For
        // relative paths the result depends on the current folder at the time of the call.
        return standardizedPath(project()->path) == standardizedPath(other.project()->path) ? 1 : 0;
    case Kind::browser:
        return jaccard(browser()->urls, other.browser()->urls);
    case Kind::terminal:
        return jaccard(terminal()->directories, other.terminal()->directories);
    }
    return 0;
}

QJsonObject WindowState::toJson() const
{
    switch (kind()) {
    case Kind::browser:
        return json::unlabeledCase(kBrowser, browser()->toJson());
    case Kind::project:
        return json::unlabeledCase(kProject, project()->toJson());
    // Terminal leaves the switch so that the function ends in a return on every path.
    case Kind::terminal:
        break;
    }
    return json::unlabeledCase(kTerminal, terminal()->toJson());
}

std::optional<WindowState> WindowState::fromJson(const QJsonValue& value, QString* error)
{
    // The names listed here are what allows the last branch below to take a case that is neither
    // browser nor project as a terminal. A fourth kind needs its name here and a branch of its
    // own.
    const auto c = json::decodeCase(value, {kBrowser, kProject, kTerminal}, error);
    if (!c)
        return std::nullopt;
    json::ObjectReader r(c->fields);
    // Read as a raw value, because its type depends on the name of the case.
    const QJsonValue payload = r.required<QJsonValue>(QStringLiteral("_0"));
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    // A payload that fails has already had its reason written to error by its own decoder, so the
    // shared return at the end adds none.
    if (c->name == kBrowser) {
        if (auto s = BrowserWindowState::fromJson(payload, error))
            return WindowState(std::move(*s));
    } else if (c->name == kProject) {
        if (auto s = ProjectWindowState::fromJson(payload, error))
            return WindowState(std::move(*s));
    } else if (auto s = TerminalWindowState::fromJson(payload, error)) {
        return WindowState(std::move(*s));
    }
    return std::nullopt;
}

// Empty bytes stand for failure; WindowEntry stores them as an absent state.
QByteArray WindowState::encoded() const
{
    // Only texts, integers and booleans: writing cannot fail.
    return json::write(toJson()).value_or(QByteArray());
}

std::optional<WindowState> WindowState::decode(const QByteArray& data, QString* error)
{
    // Whichever step fails, parsing or decoding, fills in error.
    const auto value = json::parse(data, error);
    if (!value)
        return std::nullopt;
    return fromJson(*value, error);
}

size_t qHash(const WindowState& s, size_t seed) noexcept
{
    // The kind goes in first, so a browser and a terminal holding the same list of texts feed
    // different input to the hash.
    seed = qHashMulti(seed, int(s.kind()));
    if (const auto* b = s.browser())
        return qHashMulti(seed, b->urls, b->activeIndex, b->isPrivate);
    if (const auto* p = s.project())
        return qHashMulti(seed, p->path);
    // Neither browser nor project, so the terminal payload is the one present. The command's
    // presence is hashed too, as value_or makes absent and empty look alike.
    const auto* t = s.terminal();
    return qHashMulti(seed, t->directories, t->command.has_value(), t->command.value_or(QString()));
}

} // namespace zenspan
