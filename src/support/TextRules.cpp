#include "support/TextRules.h"

#include <limits>

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QStringList>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zenspan::text {

namespace {
// Below U+0300 (Latin, its extensions, IPA) every character is its own composed form and none
// combines with a neighbour of that range: such a text is composed already. Most texts compared
// here (identifiers, names, titles in Latin script) are, and need no normalizing pass.
bool composedAlready(const QString& s) {
    // Latin-1 alone is checked many characters at a time.
    if (QtPrivate::isLatin1(QStringView(s)))
        return true;
    for (const QChar c : s)
        if (c.unicode() >= 0x300)
            return false;
    return true;
}
} // namespace

QString canonical(const QString& s) {
    return composedAlready(s) ? s : s.normalized(QString::NormalizationForm_C);
}

bool equal(const QString& a, const QString& b) {
    if (a == b)
        return true;
    if (composedAlready(a) && composedAlready(b))
        return false;
    return canonical(a) == canonical(b);
}

bool equalToCanonical(const QString& a, const QString& canonicalB) {
    if (a == canonicalB)
        return true;
    // A composed text is its own canonical form, and that is not canonicalB.
    if (composedAlready(a))
        return false;
    return canonical(a) == canonicalB;
}

int compare(const QString& a, const QString& b) {
    if (a == b)
        return 0;
    const QList<uint> x = canonical(a).toUcs4();
    const QList<uint> y = canonical(b).toUcs4();
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

bool isWhitespace(char32_t c) {
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

namespace {

// Every character of both sets lies in the Basic Multilingual Plane, so UTF-16 units suffice.
template <typename Pred>
QString trimmed(const QString& s, Pred isSpace) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isSpace(char32_t(s[begin].unicode())))
        ++begin;
    while (end > begin && isSpace(char32_t(s[end - 1].unicode())))
        --end;
    return s.mid(begin, end - begin);
}

QString homeOf(const QString& user) {
    if (user.isEmpty()) {
        QString home = QDir::homePath();
        while (home.size() > 1 && home.endsWith(u'/'))
            home.chop(1);
        return home;
    }
    const QByteArray name = user.toLocal8Bit();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* result = nullptr;
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir)
        return {};
    return QString::fromLocal8Bit(result->pw_dir);
}

} // namespace

QString trimmingWhitespacesAndNewlines(const QString& s) { return trimmed(s, isWhitespaceOrNewline); }

QString trimmingWhitespaces(const QString& s) { return trimmed(s, isWhitespace); }

QString lastPathComponent(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    if (end == 1 && path[0] == u'/')
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

QString standardizingPath(const QString& input) {
    QString path = input;
    if (path.startsWith(u'~')) {
        const qsizetype slash = path.indexOf(u'/');
        const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
        const QString home = homeOf(user);
        if (!home.isEmpty())
            path = home + (slash < 0 ? QString() : path.mid(slash));
    }
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(u'/');
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u".." && absolute) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    const QString joined = parts.join(u'/');
    if (absolute)
        return u'/' + joined;
    // A relative path of nothing but "." components stays as it was written (".").
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

int localizedStandardCompare(const QString& a, const QString& b) {
    // QCollator is not thread-safe; one per thread, remade when the default locale changes.
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QString collatorLocale;
    QLocale locale;
    // Qt's collator compares plain code points for the C locale (a process started without
    // LANG, as services and tests often are) and ignores numeric mode there; a file manager's
    // order still applies, so use the root-like English collation instead.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    if (!collator || collatorLocale != locale.name()) {
        collator = std::make_unique<QCollator>(locale);
        collator->setNumericMode(true);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collatorLocale = locale.name();
    }
    const int r = collator->compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::optional<qint64> int64(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text.at(k) < u'0' || text.at(k) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint32> int32(const QString& text) {
    const auto value = int64(text);
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*value);
}

} // namespace zenspan::text
