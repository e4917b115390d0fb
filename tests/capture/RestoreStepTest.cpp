/*
 * Checks the text of each kind of restore step listed here, and that two steps are equal when both
 * their kind and their values agree.
 */
#include "restore/RestoreStep.h"

#include "QtPrinters.h"
#include "support/Localization.h"

#include <gtest/gtest.h>

using namespace zenspan;

TEST(RestoreStep, TextsAndEquality) {
    // Has to come before the texts are read, since "1 item" and "4 items" are plural forms of one
    // source text.
    ASSERT_TRUE(installTranslations());
    struct Case {
        RestoreStep step;
        QString text;
    };
    const Case cases[] = {
        {RestoreStep::launching(QStringLiteral("Files")), QStringLiteral("Launching Files…")},
        {RestoreStep::reopening(1), QStringLiteral("Reopening 1 item…")},
        {RestoreStep::reopening(4), QStringLiteral("Reopening 4 items…")},
        {RestoreStep::placing(3, 7), QStringLiteral("Placing windows 3/7")},
        {RestoreStep::waitingForWindows(), QStringLiteral("Waiting for windows…")},
        {RestoreStep::finished(), QStringLiteral("Done")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.step.text(), c.text);

    EXPECT_EQ(RestoreStep::placing(1, 2), RestoreStep::placing(1, 2));
    EXPECT_NE(RestoreStep::placing(1, 2), RestoreStep::placing(1, 3));
    // A count of 0 is still a value of its own kind, so it must not be mistaken for a step that
    // carries no count.
    EXPECT_NE(RestoreStep::reopening(0), RestoreStep::waitingForWindows());
    EXPECT_NE(RestoreStep::launching(QStringLiteral("a")), RestoreStep::launching(QStringLiteral("b")));
}
