/*
 * Works out which project folder an IDE window shows, from its title, its document and the text of
 * the recent-projects list. Nothing here reads the disk itself: folder names, XML text and the
 * home path are passed in, and callbacks answer the remaining questions. The prefix from
 * configPrefix() feeds configFolder(), and the list from entries() feeds both project() and
 * folder(). No state is kept between calls apart from constant tables, and a failed lookup gives
 * an empty optional or list.
 */
#include "services/JetBrainsProjects.h"

#include "support/TextRules.h"

#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>
#include <vector>

namespace zenspan::JetBrainsProjects {

namespace {

// A small element tree read with a stream reader that resolves no external entity.
struct Node {
    QString name;
    QHash<QString, QString> attributes;
    // Children are held by pointer so that a node keeps its address when this vector grows;
    // parse() and entries() both keep raw pointers to nodes.
    std::vector<std::unique_ptr<Node>> children;
};

// The returned root is an unnamed holder whose child is the document element. Text between tags is
// dropped, since only names and attributes are used.
std::unique_ptr<Node> parse(const QString& xml) {
    QXmlStreamReader reader(xml);
    auto root = std::make_unique<Node>();
    // The open elements, innermost last. A new element is attached to the last one and then
    // pushed.
    std::vector<Node*> stack{root.get()};
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            auto node = std::make_unique<Node>();
            node->name = reader.name().toString();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                node->attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            Node* raw = node.get();
            stack.back()->children.push_back(std::move(node));
            stack.push_back(raw);
        } else if (token == QXmlStreamReader::EndElement) {
            // The reader reports an unmatched end tag as an error, not as an end element, so the
            // holder at the bottom is not popped.
            stack.pop_back();
        }
    }
    // A document that breaks off or is malformed halfway gives nothing at all, not the part read
    // so far.
    if (reader.hasError())
        return nullptr;
    return root;
}

// Visits in document order, a parent before its children, and passes each node with its direct
// parent. The starting node itself is not visited.
template <typename F>
void eachDescendant(const Node& node, const F& visit) {
    for (const auto& child : node.children) {
        visit(*child, node);
        eachDescendant(*child, visit);
    }
}

const Node* firstDescendant(const Node& node, const QString& name) {
    for (const auto& child : node.children) {
        if (child->name == name)
            return child.get();
        if (const Node* found = firstDescendant(*child, name))
            return found;
    }
    return nullptr;
}

// Builds an entry from its key and the first metadata element below it. Without a key there is no
// path and so no entry; without metadata the title stays absent and the project counts as closed.
std::optional<Entry> entryFrom(const Node& node, const QString& home) {
    const auto key = node.attributes.constFind(QStringLiteral("key"));
    if (key == node.attributes.cend())
        return std::nullopt;
    Entry entry;
    // With home "/home/u", the key "$USER_HOME$/work/app" becomes "/home/u/work/app".
    entry.path = QString(*key).replace(QStringLiteral("$USER_HOME$"), home);
    if (const Node* meta = firstDescendant(node, QStringLiteral("RecentProjectMetaInfo"))) {
        const auto frameTitle = meta->attributes.constFind(QStringLiteral("frameTitle"));
        if (frameTitle != meta->attributes.cend())
            entry.frameTitle = *frameTitle;
        entry.isOpen = meta->attributes.value(QStringLiteral("opened")) == QStringLiteral("true");
    }
    std::optional<qint64> latest;
    eachDescendant(node, [&](const Node& option, const Node&) {
        if (option.name != QStringLiteral("option"))
            return;
        const QString name = option.attributes.value(QStringLiteral("name"));
        if (name != QStringLiteral("activationTimestamp") && name != QStringLiteral("projectOpenTimestamp"))
            return;
        // The later of the two timestamps wins: 1500 and 1700 give 1700. A value that doesn't
        // parse is passed over, and with none left the entry gets 0, which sorts it as least
        // recently used.
        if (const auto value = text::int64(option.attributes.value(QStringLiteral("value"))))
            latest = std::max(latest.value_or(*value), *value);
    });
    entry.lastUsed = latest.value_or(0);
    return entry;
}

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty text, which
// folder() skips.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

} // namespace

const QStringList& separators() {
    static const QStringList list{QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 "), QStringLiteral(" - ")};
    return list;
}

std::optional<QString> configPrefix(const QString& bundleID) {
    static const QHash<QString, QString> table{
        {QStringLiteral("com.jetbrains.PhpStorm"), QStringLiteral("JetBrains/PhpStorm")},
        {QStringLiteral("com.jetbrains.WebStorm"), QStringLiteral("JetBrains/WebStorm")},
        {QStringLiteral("com.jetbrains.intellij"), QStringLiteral("JetBrains/IntelliJIdea")},
        {QStringLiteral("com.jetbrains.intellij.ce"), QStringLiteral("JetBrains/IdeaIC")},
        {QStringLiteral("com.jetbrains.pycharm"), QStringLiteral("JetBrains/PyCharm")},
        {QStringLiteral("com.jetbrains.pycharm.ce"), QStringLiteral("JetBrains/PyCharmCE")},
        {QStringLiteral("com.jetbrains.goland"), QStringLiteral("JetBrains/GoLand")},
        {QStringLiteral("com.jetbrains.rider"), QStringLiteral("JetBrains/Rider")},
        {QStringLiteral("com.jetbrains.CLion"), QStringLiteral("JetBrains/CLion")},
        {QStringLiteral("com.jetbrains.rubymine"), QStringLiteral("JetBrains/RubyMine")},
        {QStringLiteral("com.jetbrains.datagrip"), QStringLiteral("JetBrains/DataGrip")},
        {QStringLiteral("com.jetbrains.rustrover"), QStringLiteral("JetBrains/RustRover")},
        {QStringLiteral("com.google.android.studio"), QStringLiteral("Google/AndroidStudio")},
    };
    const auto found = table.constFind(bundleID);
    if (found == table.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> configFolder(const QString& prefix, const std::optional<QString>& version,
                                    const QStringList& names) {
    if (version) {
        // Version "2023.2.5" with prefix "JetBrains/PyCharm" is looked up as
        // "JetBrains/PyCharm2023.2".
        const QStringList pieces = version->split(u'.', Qt::SkipEmptyParts).mid(0, 2);
        const QString candidate = prefix + pieces.join(u'.');
        if (names.contains(candidate))
            return candidate;
    }
    return newestConfigFolder(prefix, names);
}

std::optional<QString> newestConfigFolder(const QString& prefix, const QStringList& names) {
    std::optional<QString> chosen;
    for (const QString& name : names) {
        // The size test comes first so that at() stays in range. The number test keeps
        // "JetBrains/PyCharmCE2023.2" from matching the prefix "JetBrains/PyCharm".
        if (name.size() <= prefix.size() || !name.startsWith(prefix) || !name.at(prefix.size()).isNumber())
            continue;
        if (!chosen || text::localizedStandardCompare(*chosen, name) < 0)
            chosen = name;
    }
    return chosen;
}

QList<Entry> entries(const QString& xml, const QString& home) {
    QList<Entry> out;
    const std::unique_ptr<Node> root = parse(xml);
    if (!root)
        return out;
    // //component[@name='RecentProjectsManager']//map/entry
    std::vector<const Node*> seen;
    eachDescendant(*root, [&](const Node& component, const Node&) {
        if (component.name != QStringLiteral("component")
            || component.attributes.value(QStringLiteral("name")) != QStringLiteral("RecentProjectsManager"))
            return;
        eachDescendant(component, [&](const Node& entry, const Node& parent) {
            if (entry.name != QStringLiteral("entry") || parent.name != QStringLiteral("map"))
                return;
            // A node found through two nested components counts once.
            if (std::find(seen.begin(), seen.end(), &entry) != seen.end())
                return;
            seen.push_back(&entry);
            if (auto e = entryFrom(entry, home))
                out.append(*e);
        });
    });
    return out;
}

std::optional<QString> bracketPath(const QString& title, const QString& home) {
    const qsizetype open = title.indexOf(u'[');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = title.indexOf(u']', open + 1);
    if (close < 0)
        return std::nullopt;
    // For "app [~/work/app]" the inside is "~/work/app". Dropping only the tilde keeps the slash,
    // so home "/home/u" gives "/home/u/work/app".
    const QString inside = text::trimmingWhitespaces(title.mid(open + 1, close - open - 1));
    if (inside.startsWith(QStringLiteral("~/")))
        return home + inside.mid(1);
    if (inside.startsWith(u'/'))
        return inside;
    return std::nullopt;
}

QString titleName(const QString& title) {
    QString kept = title;
    for (const QString& separator : separators()) {
        // The order of separators decides, not their position: "my - app – Main.java" is cut at
        // the en dash and gives "my - app", although the hyphen comes earlier.
        const qsizetype at = title.indexOf(separator);
        if (at >= 0) {
            kept = title.left(at);
            break;
        }
    }
    const qsizetype bracket = kept.indexOf(u'[');
    if (bracket >= 0)
        kept = kept.left(bracket);
    return text::trimmingWhitespaces(kept);
}

// Tries the strongest evidence first: a path written in the title needs no entry to confirm it,
// then comes the document's location, and names are compared last because several projects can
// share one.
std::optional<QString> project(const QString& title, const std::optional<QString>& document,
                               const QList<Entry>& entries, const QString& home) {
    if (auto path = bracketPath(title, home))
        return path;
    if (document) {
        const QUrl url(*document);
        if (url.isValid() && url.isLocalFile()) {
            const QString path = text::standardizingPath(url.toLocalFile());
            const Entry* deepest = nullptr;
            for (const Entry& entry : entries) {
                // The added slash makes the match end at a folder boundary, so "/w/app" doesn't
                // claim "/w/app2/x". With both "/w" and "/w/app" listed, "/w/app/x" goes to the
                // longer path.
                if (path == entry.path || path.startsWith(entry.path + u'/'))
                    if (!deepest || entry.path.size() > deepest->path.size())
                        deepest = &entry;
            }
            if (deepest)
                return deepest->path;
        }
    }
    const QString name = titleName(title);
    const Entry* chosen = nullptr;
    for (const Entry& entry : entries) {
        const bool byFrame = entry.frameTitle
                             && (text::equal(*entry.frameTitle, title) || text::equal(titleName(*entry.frameTitle), name));
        const bool byFolder = text::equal(text::lastPathComponent(entry.path), name);
        if (!byFrame && !byFolder)
            continue;
        // An open entry last used at 5 beats a closed one used at 9; time counts only between
        // entries that are both open or both closed. On a full tie the earlier entry stays.
        if (!chosen || (entry.isOpen && !chosen->isOpen)
            || (entry.isOpen == chosen->isOpen && entry.lastUsed > chosen->lastUsed))
            chosen = &entry;
    }
    if (!chosen)
        return std::nullopt;
    return chosen->path;
}

std::optional<QString> folder(const QString& title, const QList<Entry>& entries,
                              const std::function<bool(const QString&)>& isProject,
                              const std::function<QStringList(const QString&)>& search) {
    const QString name = titleName(title);
    // An empty name would test the parent folder itself, and a slash would lead to a folder that
    // is not directly beside a known project.
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    QStringList parents;
    for (const Entry& entry : entries) {
        const QString parent = parentOf(entry.path);
        if (!parent.isEmpty() && !parents.contains(parent))
            parents.append(parent);
    }
    // Sorting makes the choice independent of the order of the entries when several parents hold a
    // folder of this name.
    std::sort(parents.begin(), parents.end(), [](const QString& a, const QString& b) { return text::less(a, b); });
    for (const QString& parent : parents) {
        const QString joined = parent == QStringLiteral("/") ? parent + name : parent + u'/' + name;
        if (isProject(joined))
            return joined;
    }
    // The search callback may be left empty, but isProject must be callable. Search results have
    // to pass the same test as the joined paths.
    if (search)
        for (const QString& path : search(name))
            if (isProject(path))
                return path;
    return std::nullopt;
}

} // namespace zenspan::JetBrainsProjects
