// The application chooser: search, multiple choice, and a completion that runs exactly once.

#include "widgets/ApplicationChooser.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

QList<ApplicationChooser::Application> apps() {
    return {{"org.example.Editor", "Editor", {}}, {"org.example.Music", "Music", {}}, {"org.example.Mail", "Mail", {}}};
}

void select(ApplicationChooser& chooser, const QStringList& names) {
    auto* list = chooser.findChild<QListWidget*>("applicationList");
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setSelected(names.contains(list->item(row)->text()));
}

} // namespace

TEST(ApplicationChooser, ChoosesSeveralInListOrderAndSearchHidesTheOthers) {
    ApplicationChooser chooser(apps(), QStringLiteral("Add"));
    auto* choose = chooser.findChild<QPushButton*>("chooseButton");
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->text(), QStringLiteral("Add"));
    EXPECT_FALSE(choose->isEnabled());
    select(chooser, {"Mail", "Editor"});
    EXPECT_TRUE(choose->isEnabled());
    EXPECT_EQ(chooser.chosenBundleIDs(), (QStringList{"org.example.Editor", "org.example.Mail"}));
    // A search for "mu" leaves Music; the hidden rows are no longer chosen.
    chooser.findChild<QLineEdit*>("applicationSearch")->setText("mu");
    EXPECT_TRUE(chooser.chosenBundleIDs().isEmpty());
    select(chooser, {"Music"});
    EXPECT_EQ(chooser.chosenBundleIDs(), QStringList{"org.example.Music"});
}

TEST(ApplicationChooser, TheCompletionRunsOnceWithTheChoiceOrEmptyOnCancel) {
    QList<QStringList> calls;
    ApplicationChooser* chooser = ApplicationChooser::chooseApplications(
        QStringLiteral("Choose"), [&](QStringList ids) { calls.append(ids); });
    ASSERT_NE(chooser, nullptr);
    chooser->reject();
    EXPECT_EQ(calls, QList<QStringList>{QStringList()});
    delete chooser; // gone after it finished: no second call
    EXPECT_EQ(calls.size(), 1);

    calls.clear();
    chooser = ApplicationChooser::chooseApplications(QStringLiteral("Choose"), [&](QStringList ids) { calls.append(ids); });
    delete chooser; // closed without an answer
    EXPECT_EQ(calls, QList<QStringList>{QStringList()});
}

TEST(ApplicationChooser, DownAndReturnFromTheSearchFieldChooseAndAdd) {
    ApplicationChooser chooser(apps(), QStringLiteral("Add"));
    auto* search = chooser.findChild<QLineEdit*>("applicationSearch");
    // Down picks the first application shown, and the next one on each press; Up goes back.
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(chooser.chosenBundleIDs(), QStringList{"org.example.Editor"});
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);  // stays on the last
    EXPECT_EQ(chooser.chosenBundleIDs(), QStringList{"org.example.Mail"});
    QTest::keyClick(search, Qt::Key_Up);
    EXPECT_EQ(chooser.chosenBundleIDs(), QStringList{"org.example.Music"});
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.chosenBundleIDs(), QStringList{"org.example.Music"});

    // Typing a search and Return adds the first match, even with nothing chosen yet.
    ApplicationChooser typed(apps(), QStringLiteral("Add"));
    auto* field = typed.findChild<QLineEdit*>("applicationSearch");
    QTest::keyClicks(field, QStringLiteral("ma"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(typed.result(), QDialog::Accepted);
    EXPECT_EQ(typed.chosenBundleIDs(), QStringList{"org.example.Mail"});

    // A search that leaves nothing: Return adds nothing and the dialog stays.
    ApplicationChooser none(apps(), QStringLiteral("Add"));
    none.show();
    auto* nothing = none.findChild<QLineEdit*>("applicationSearch");
    QTest::keyClicks(nothing, QStringLiteral("zz"));
    QTest::keyClick(nothing, Qt::Key_Return);
    EXPECT_TRUE(none.isVisible());
}

TEST(ApplicationChooser, TheSearchsClearButtonShowsWithTextAndEmptiesTheSearch) {
    ApplicationChooser chooser(apps(), QStringLiteral("Add"));
    auto* search = chooser.findChild<QLineEdit*>("applicationSearch");
    auto* clear = search->findChild<QAction*>("searchClearAction");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    search->setText("mu");
    EXPECT_TRUE(clear->isVisible());
    QSignalSpy edited(search, &QLineEdit::textEdited);
    clear->trigger();
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(edited.count(), 1);
    EXPECT_FALSE(clear->isVisible());
    // Every application shows again.
    select(chooser, {"Music", "Mail"});
    EXPECT_EQ(chooser.chosenBundleIDs(), (QStringList{"org.example.Music", "org.example.Mail"}));
}

// Asked for one application, the chooser says so in its title and keeps one row chosen, however
// the rows are clicked; asked for several, Ctrl+click adds rows.
TEST(ApplicationChooser, AOneApplicationChooserKeepsOneRowChosen) {
    for (const auto selection : {ApplicationChooser::Selection::one, ApplicationChooser::Selection::many}) {
        const bool one = selection == ApplicationChooser::Selection::one;
        ApplicationChooser chooser(apps(), QStringLiteral("Choose"), nullptr, selection);
        EXPECT_EQ(chooser.windowTitle(), one ? QStringLiteral("Choose an Application") : QStringLiteral("Choose Applications"));
        chooser.show();
        auto* list = chooser.findChild<QListWidget*>("applicationList");
        for (int row : {0, 2})
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->item(row)).center());
        EXPECT_EQ(chooser.chosenBundleIDs(), one ? QStringList{"org.example.Mail"}
                                                 : QStringList({"org.example.Editor", "org.example.Mail"}));
    }
}
