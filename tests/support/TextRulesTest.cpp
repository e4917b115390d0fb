/*
 * Pins down the text rules for equality, order, trimming, paths and integers. Equality and order
 * work on the canonically composed form, so that two spellings of the same character count as one,
 * and order then goes by Unicode scalars, not by UTF-16 units. The localized order is a separate
 * one that ignores case and reads numbers as numbers. Tables of input and expected result carry
 * most of the edge cases.
 */
#include "support/TextRules.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace zenspan;

namespace {

// The same word in two spellings, of four and five UTF-16 units. The tests use the pair wherever
// the spelling must not matter.
const QString precomposed = QString::fromUtf8("caf\xc3\xa9");   // U+00E9
const QString decomposed = QString::fromUtf8("cafe\xcc\x81");   // e + U+0301

TEST(TextRules, CanonicallyEquivalentTextsAreEqual) {
    // QString compares code units and sees two different texts. Without this the equalities below
    // would prove nothing.
    ASSERT_NE(precomposed, decomposed);
    EXPECT_TRUE(text::equal(precomposed, decomposed));
    EXPECT_EQ(text::canonical(decomposed), precomposed);
    EXPECT_EQ(text::compare(precomposed, decomposed), 0);
    // Equivalent, not merely similar: case and compatibility forms stay different.
    EXPECT_FALSE(text::equal("Cafe", "cafe"));
    // The ligature is only compatibility equivalent to "fi", and canonical composition leaves it
    // alone.
    EXPECT_FALSE(text::equal(QString::fromUtf8("\xef\xac\x81"), "fi")); // U+FB01 ligature
    // Combining marks in a different order but canonically reordered are equal.
    EXPECT_TRUE(text::equal(QString::fromUtf8("a\xcc\x81\xcc\xa3"), QString::fromUtf8("a\xcc\xa3\xcc\x81")));
    // The first combining mark (U+0300) after a Latin text, and a singleton (U+2126 OHM SIGN is
    // U+03A9) against its composed form.
    EXPECT_TRUE(text::equal(QString::fromUtf8("a\xcc\x80"), QString::fromUtf8("\xc3\xa0")));
    EXPECT_TRUE(text::equal(QString::fromUtf8("\xe2\x84\xa6"), QString::fromUtf8("\xce\xa9")));
    // The ohm sign is a single character, yet its canonical form is another one. Being a single
    // code point is therefore no sign that a text is already canonical.
    EXPECT_EQ(text::canonical(QString::fromUtf8("\xe2\x84\xa6")), QString::fromUtf8("\xce\xa9"));
    // Against a text in canonical form, the same answers; Latin Extended (U+0100) is composed
    // already, beyond Latin-1.
    EXPECT_TRUE(text::equalToCanonical(decomposed, precomposed));
    // The second argument has to be in canonical form already; just the first may be in any
    // spelling.
    EXPECT_TRUE(text::equalToCanonical(precomposed, precomposed));
    EXPECT_TRUE(text::equalToCanonical(QString::fromUtf8("\xe2\x84\xa6"), QString::fromUtf8("\xce\xa9")));
    EXPECT_FALSE(text::equalToCanonical("Cafe", "cafe"));
    EXPECT_FALSE(text::equalToCanonical(QString::fromUtf8("\xc4\x80"), "A"));
    EXPECT_FALSE(text::equal(QString::fromUtf8("\xc4\x80"), "A"));
    EXPECT_TRUE(text::equalToCanonical(QString::fromUtf8("A\xcc\x84"), QString::fromUtf8("\xc4\x80")));
}

TEST(TextRules, OrderIsByUnicodeScalarsOfTheComposedForm) {
    EXPECT_LT(text::compare("Z", "a"), 0) << "upper case before lower case";
    EXPECT_LT(text::compare("a", "ab"), 0);
    // U+FF5E is above the surrogates in UTF-16 but below U+1F600 as a scalar.
    const QString fullwidth(QChar(0xFF5E));
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    EXPECT_TRUE(text::less(fullwidth, emoji));
    // The emoji's first UTF-16 unit is D83D, which is below FF5E, so comparing units puts it
    // first.
    EXPECT_GT(QString::compare(fullwidth, emoji), 0) << "QString's own order differs here";
    // "é" composed (U+00E9) sorts after "f", even when written decomposed.
    EXPECT_TRUE(text::less("caff", decomposed));
}

TEST(TextRules, TrimmingSets) {
    // Blank, tab, line feed, carriage return, vertical tab, form feed, then U+0085, U+00A0,
    // U+2028, U+2029, U+3000 and U+2003. The set goes well beyond ASCII.
    const QString all = QString::fromUtf8(" \t\n\r\x0b\x0c\xc2\x85\xc2\xa0\xe2\x80\xa8\xe2\x80\xa9\xe3\x80\x80\xe2\x80\x83");
    // Only the ends are trimmed; the blank between a and b stays.
    EXPECT_EQ(text::trimmingWhitespacesAndNewlines(all + "a b" + all), "a b");
    EXPECT_EQ(text::trimmingWhitespacesAndNewlines(QString::fromUtf8("\xe2\x80\xa8x\xe2\x80\xa8")), "x");
    EXPECT_EQ(text::trimmingWhitespacesAndNewlines(all), "");
    // Zero-width space is not white space.
    EXPECT_EQ(text::trimmingWhitespacesAndNewlines(QString::fromUtf8("\xe2\x80\x8bx")), QString::fromUtf8("\xe2\x80\x8bx"));
    // .whitespaces: blanks, tabs and other Zs, but no line breaks of any kind.
    EXPECT_EQ(text::trimmingWhitespaces(QString::fromUtf8(" \t\xc2\xa0x\xe3\x80\x80 ")), "x");
    // The blank in front goes, and trimming stops at the line break, which stays together with
    // what follows it.
    for (const char* keep : {"\n", "\r", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
        const QString s = QString::fromUtf8(keep) + "x";
        EXPECT_EQ(text::trimmingWhitespaces(" " + s), s) << keep;
    }
}

TEST(TextRules, LastPathComponent) {
    // Slashes at the end do not count, so "/a/b///" gives "b". A path of nothing but slashes gives
    // "/", and an empty one stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/", "b"}, {"/a/b", "b"}, {"/", "/"}, {"//", "/"}, {"", ""}, {"a", "a"},
        {"a//", "a"},   {"/tmp/scratch.tiff", "scratch.tiff"}, {"/a/b///", "b"}, {"~/x", "x"},
    };
    for (const auto& [path, last] : cases)
        EXPECT_EQ(text::lastPathComponent(path), last) << path;
}

TEST(TextRules, StandardizingPath) {
    // Taken from the running system, so that the expected paths hold for whichever user runs the
    // test.
    QString home = QDir::homePath();
    // In "/a/./b/../c//" the dot is dropped, ".." takes b away and the slashes at the end go,
    // leaving "/a/c". At the root ".." has nothing to take away. A tilde becomes the home
    // directory, but one with an unknown user name stays as written.
    const std::pair<QString, QString> cases[] = {
        {"/a/./b/../c//", "/a/c"},
        {"/a/b/", "/a/b"},
        {"//a///b", "/a/b"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/", "/"},
        {"", ""},
        {"a/./b/", "a/b"},
        {"../a/../b", "../a/../b"}, // relative paths keep ".."
        {"./a", "a"},
        {"~", home},
        {"~/Projects/./x/", home + "/Projects/x"},
        {"~nosuchuser-zenspan/x", "~nosuchuser-zenspan/x"},
    };
    for (const auto& [path, standard] : cases)
        EXPECT_EQ(text::standardizingPath(path), standard) << path.toStdString();
}

TEST(TextRules, LocalizedStandardOrderIsNumericAndCaseInsensitive) {
    // Character by character "10" would come before "2", since 1 is below 2; the digits are
    // compared as the numbers 2 and 10.
    EXPECT_LT(text::localizedStandardCompare("Workspace 2", "Workspace 10"), 0);
    EXPECT_GT(text::localizedStandardCompare("Workspace 10", "Workspace 9"), 0);
    EXPECT_LT(text::localizedStandardCompare("apple", "Banana"), 0);
    EXPECT_LT(text::localizedStandardCompare("Apple", "banana"), 0);
    // Texts that differ just in case tie, so a sort by this order alone does not settle which
    // comes first.
    EXPECT_EQ(text::localizedStandardCompare("Work", "work"), 0);
    // No two names tie, so the result is fixed although std::sort is not stable. "work 1" comes
    // before "Work 2" by its number, whatever the case.
    QStringList names{"Work 10", "work 1", "Personal", "Work 2", "alpha"};
    std::sort(names.begin(), names.end(), text::localizedStandardLess);
    EXPECT_EQ(names, (QStringList{"alpha", "Personal", "work 1", "Work 2", "Work 10"}));
}

TEST(TextRules, IntegersAreASignAndDigitsWithinRange) {
    // The whole text must be an optional sign and ASCII digits: blanks, a lone sign, hex and
    // exponents are refused. 2147483648 is one above the 32-bit maximum and fits just the wider
    // type, while -2147483648 still fits both.
    const struct {
        const char* text;
        std::optional<qint64> as64;
        std::optional<qint32> as32;
    } cases[] = {
        {"42", 42, 42},
        {"+7", 7, 7},
        {"-2147483648", -2147483648LL, std::numeric_limits<qint32>::min()},
        {"2147483648", 2147483648LL, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"\u0661", std::nullopt, std::nullopt}, // an Arabic-Indic digit
    };
    for (const auto& c : cases) {
        // The last entry is not ASCII. Its character counts as a digit for QChar, so a check by
        // isDigit would let it through.
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(text::int64(t), c.as64) << c.text;
        EXPECT_EQ(text::int32(t), c.as32) << c.text;
    }
}

} // namespace
