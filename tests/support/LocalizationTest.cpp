/*
 * Checks that the compiled English translation is found in the resources and that, once installed,
 * it supplies plural forms to both Qt's translate and localized.
 */
#include "support/Localization.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

TEST(Localization, EnglishPluralFormsComeFromTheCompiledTranslation) {
    ASSERT_TRUE(QFile::exists(":/i18n/zenspan_en.qm"));
    ASSERT_TRUE(installTranslations());
    EXPECT_TRUE(installTranslations()) << "a second call is harmless";
    // The count picks the form and replaces %n; zero takes the plural, as in "0 windows".
    const std::tuple<const char*, int, const char*> cases[] = {
        {"%n window(s)", 1, "1 window"}, {"%n window(s)", 3, "3 windows"}, {"%n window(s)", 0, "0 windows"},
        {"%n app(s)", 1, "1 app"},       {"%n app(s)", 2, "2 apps"},
    };
    for (const auto& [text, n, expected] : cases) {
        EXPECT_EQ(QCoreApplication::translate("Zenspan", text, nullptr, n), expected);
        EXPECT_EQ(localized(text, nullptr, n), expected);
    }
    EXPECT_EQ(localized("Switch"), "Switch") << "texts without an entry show as written";
}

} // namespace
