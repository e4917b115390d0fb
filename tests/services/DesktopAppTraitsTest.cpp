/*
 * Checks how document and sound traits are derived from desktop entries written to a temporary
 * folder. The entries must be on disk before the lookups, which go by the file name without its
 * suffix.
 */
#include "platform/linux/DesktopAppTraits.h"
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// Callers pass whole lines, each with its own line break. A failed assertion leaves only this
// helper, not the calling test.
void writeEntry(const QString& dir, const QString& id, const QByteArray& keys) {
    QDir().mkpath(dir);
    QFile f(dir + "/" + id + ".desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=true\n" + keys);
}

TEST(DesktopAppTraits, DocumentsAndSoundFromTheDesktopEntry) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("applications");
    writeEntry(dir, "org.example.Editor", "MimeType=text/plain;x-scheme-handler/editor;\nCategories=Utility;TextEditor;\n");
    // A link scheme alone is not a document type. The Editor entry also lists a scheme, but its
    // text/plain makes the answer true.
    writeEntry(dir, "org.example.Links", "MimeType=x-scheme-handler/links;\n");
    writeEntry(dir, "org.example.Browser", "MimeType=text/html;x-scheme-handler/https;\nCategories=Network;\n");
    writeEntry(dir, "org.example.Player", "Categories=AudioVideo;Player;\n");
    writeEntry(dir, "org.example.Game", "Categories=Game;ArcadeGame;\n");
    writeEntry(dir, "org.example.Plain", "Categories=Utility;\n");
    DesktopEntries entries({dir}, "C");

    EXPECT_EQ(DesktopAppTraits::opensDocuments(entries, "org.example.Editor"), std::optional<bool>(true));
    EXPECT_EQ(DesktopAppTraits::opensDocuments(entries, "org.example.Links"), std::optional<bool>(false));
    EXPECT_EQ(DesktopAppTraits::opensDocuments(entries, "org.example.Plain"), std::optional<bool>(false));
    // A missing entry gives no answer at all, which differs from a known false; playsSound has no
    // such third state and returns false.
    EXPECT_EQ(DesktopAppTraits::opensDocuments(entries, "org.example.Missing"), std::nullopt);

    // This entry has no audio category, only Network with web types, and still counts as playing
    // sound.
    EXPECT_TRUE(DesktopAppTraits::playsSound(entries, "org.example.Browser"));
    EXPECT_TRUE(DesktopAppTraits::playsSound(entries, "org.example.Player"));
    EXPECT_TRUE(DesktopAppTraits::playsSound(entries, "org.example.Game"));
    EXPECT_FALSE(DesktopAppTraits::playsSound(entries, "org.example.Editor"));
    EXPECT_FALSE(DesktopAppTraits::playsSound(entries, "org.example.Missing"));
}

} // namespace
