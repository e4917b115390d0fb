/*
 * Turns saved window layouts into editable plain text and back. The functions text and apply
 * branch on the same kinds of content, so a change to the format in one needs the matching change
 * in the other. An edit is first split by lines, then each line used is completed as an address or
 * has its "~" expanded, and the result goes into a copy of the layout. Nothing is remembered
 * between calls, but paths can depend on the user database, the home folder and the current
 * folder.
 */
#include "screens/WindowContentText.h"

#include "services/TerminalStateProvider.h"
#include "support/Localization.h"

#include <QDir>
#include <QUrl>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zenspan::WindowContentText {

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// The space category includes the no-break space but not the tab, which is a control character and
// needs its own test.
bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString& piece) {
    qsizetype begin = 0, end = piece.size();
    while (begin < end && isSpaceOrTab(piece[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(piece[end - 1]))
        --end;
    return piece.mid(begin, end - begin);
}

std::optional<QString> homeOf(const QString& user) {
    if (user.isEmpty())
        return QDir::homePath();
    const QByteArray name = user.toLocal8Bit();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no limit to report; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // For an unknown user the call can return 0 and leave `found` null, so both are tested. The
    // strings of the entry lie in `buffer`, which is why the folder is copied into a QString
    // before returning.
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_dir);
}

QString addressOf(const QString& line) {
    if (line.contains(QStringLiteral("://")) || line.startsWith(QStringLiteral("about:")))
        return line;
    return QStringLiteral("https://") + line;
}

} // namespace

std::optional<QString> text(const WindowLayout& layout) {
    if (layout.state) {
        if (const auto* b = layout.state->browser())
            return b->urls.join(QLatin1Char('\n'));
        if (const auto* p = layout.state->project())
            return p->path;
        if (const auto* t = layout.state->terminal())
            return t->directories.join(QLatin1Char('\n'));
    }
    if (!layout.document)
        return std::nullopt;
    const QUrl url(*layout.document, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url.path(QUrl::FullyDecoded);
}

QStringList lines(const QString& text) {
    QStringList result;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QString piece = trimmed(text.mid(start, end - start));
        if (!piece.isEmpty())
            result.append(piece);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        take(i);
        // For "a", CR, LF, " b " the CR at 1 takes "a", the LF at 2 is skipped and `start` becomes
        // 3.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // The last line has no break behind it, so it is taken here; in the example this adds "b".
    take(text.size());
    return result;
}

QString expandTilde(const QString& path) {
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // "~ann/docs" has its slash at 4, so three characters from position 1 give "ann", and "/docs"
    // is later put behind that home. Without a slash the length -1 takes all the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const auto home = homeOf(user);
    if (!home)
        return path;
    QString base = *home;
    // The remaining path brings its own slash, so those at the end of the home go; a home of just
    // "/" is kept.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return slash < 0 ? base : base + path.mid(slash);
}

WindowLayout apply(const QString& edited, const WindowLayout& layout) {
    WindowLayout result = layout;
    const QStringList parts = lines(edited);
    if (layout.state) {
        if (const auto* b = layout.state->browser()) {
            // The state is built new, so whatever must survive an edit has to be copied over by
            // hand, here the privacy flag and for a terminal its command.
            BrowserWindowState state;
            for (const QString& line : parts)
                state.urls.append(addressOf(line));
            state.activeIndex = 0;
            state.isPrivate = b->isPrivate;
            result.state = WindowState(state);
        } else if (layout.state->project()) {
            // Lines after the first are ignored. Once the state is removed, text falls back to the
            // document of the layout.
            if (parts.isEmpty())
                result.state.reset();
            else
                result.state = WindowState(ProjectWindowState{expandTilde(parts.first())});
        } else if (const auto* t = layout.state->terminal()) {
            TerminalWindowState state;
            for (const QString& line : parts)
                state.directories.append(expandTilde(line));
            state.command = t->command;
            result.state = WindowState(state);
        }
        return result;
    }
    if (parts.isEmpty()) {
        result.document.reset();
    } else {
        // A relative path is taken from the current folder, as a file URL made from a path is.
        const QString path = QDir::current().absoluteFilePath(expandTilde(parts.first()));
        result.document = QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded);
    }
    return result;
}

QString kindLabel(const WindowLayout& layout) {
    if (layout.state) {
        switch (layout.state->kind()) {
        case WindowState::Kind::browser:
            return localized("Tabs — one URL per line; the first one is active");
        case WindowState::Kind::project:
            return localized("Project folder");
        case WindowState::Kind::terminal:
            // Only a scripted terminal takes its folders back as tabs of one window; every
            // other one opens a window for each folder.
            return TerminalStateProvider::isScripted(layout.bundleID) ? localized("Folders — one per tab")
                                                                      : localized("Folders — one window per folder");
        }
    }
    return localized("File");
}

int textBoxHeight(const WindowLayout& layout) {
    // Kinds that hold a list of lines get the tall box; a project or a document is a single path.
    if (layout.state && layout.state->kind() != WindowState::Kind::project)
        return 72;
    return 28;
}

QString footer(bool isActive, const QList<WindowContentItem>& items) {
    if (!isActive)
        return localized("Applied on the next Switch.");
    // The first item decides for the whole list, and an empty list gets the general message below.
    if (!items.isEmpty() && items.first().layout.state && items.first().layout.state->browser())
        return localized("Apply changes the window's tabs right away.");
    return localized("Apply reopens the window with this content right away.");
}

} // namespace zenspan::WindowContentText
