// Which installed applications open documents, from fixture desktop entries.

#include "platform/linux/DesktopEntries.h"
#include "services/ApplicationDocuments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// The id becomes both the file's base name and its Name, and the body continues the same group, so
// it has to consist of whole key lines that each end in a newline. The return type must stay void
// because ASSERT_TRUE returns from the enclosing function.
void writeEntry(const QString& dir, const QString& id, const QByteArray& body) {
    QDir().mkpath(dir);
    QFile f(dir + "/" + id + ".desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\n" + body);
}

} // namespace

TEST(ApplicationDocuments, MimeTypesAndFileFieldCodesDecide) {
    QTemporaryDir root;
    const QString apps = root.path() + "/applications";
    struct Case {
        const char* id;
        QByteArray body;
        bool opens;
    };
    // One file type is enough: viewer passes through image/png although it also lists a scheme
    // handler, while browser lists scheme handlers only. The type alone does not decide either:
    // nofiles has text/plain but no field code, and in quoted the %f sits inside a quoted
    // argument, where it does not count.
    const Case cases[] = {
        {"editor", "Exec=editor %F\nMimeType=text/plain;\n", true},
        {"viewer", "Exec=viewer %u\nMimeType=x-scheme-handler/http;image/png;\n", true},
        {"browser", "Exec=browser %U\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n", false},
        {"nofiles", "Exec=nofiles\nMimeType=text/plain;\n", false},
        {"quoted", "Exec=sh -c \"nofiles %f\"\nMimeType=text/plain;\n", false},
        {"notypes", "Exec=notypes %f\n", false},
    };
    for (const Case& c : cases)
        writeEntry(apps, QString::fromLatin1(c.id), c.body);
    DesktopEntries entries({apps}, QStringLiteral("C"));
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationDocuments::appOpensDocuments(QString::fromLatin1(c.id), entries), c.opens) << c.id;
    // Not installed: counts as opening documents.
    EXPECT_TRUE(ApplicationDocuments::appOpensDocuments(QStringLiteral("missing"), entries));
    // Chosen entries give their identifiers once, in order; other files are left out.
    const QList<QUrl> urls{QUrl::fromLocalFile(apps + "/viewer.desktop"), QUrl::fromLocalFile(apps + "/editor.desktop"),
                           QUrl::fromLocalFile(apps + "/viewer.desktop"), QUrl::fromLocalFile(root.path() + "/none"),
                           QUrl(QStringLiteral("https://example.org/a.desktop"))};
    // Five URLs give two identifiers in the order of first appearance, so viewer stays ahead of
    // editor.
    EXPECT_EQ(ApplicationDocuments::bundleIDs(urls, entries), (QStringList{"viewer", "editor"}));
}
