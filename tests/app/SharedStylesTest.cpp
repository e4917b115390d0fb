#include "fakes/FakePlatformWorkspace.h"
#include "widgets/AppIconView.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/RelativeDateText.h"
#include "widgets/SymbolIcons.h"
#include "support/Localization.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zenspan;

TEST(SymbolIcons, EverySymbolTheScreensNameIsDrawnInTheAskedColour) {
    const QStringList used = {
        "accessibility", "app.badge", "arrow.triangle.2.circlepath", "bolt.badge.automatic", "book", "briefcase",
        "chart.bar", "checkmark", "checkmark.circle.fill", "chevron.left.forwardslash.chevron.right", "chevron.right",
        "clock", "clock.arrow.circlepath", "display", "display.trianglebadge.exclamationmark", "envelope",
        "exclamationmark.circle.fill", "exclamationmark.triangle.fill", "film", "gamecontroller", "gearshape", "house",
        "icloud", "info.circle", "keyboard", "line.3.horizontal", "macwindow.on.rectangle", "magnifyingglass", "minus.circle",
        "minus.circle.fill", "music.note", "paintbrush", "pause.circle", "pencil.and.ruler", "person", "plus",
        "questionmark", "rectangle.3.group", "rectangle.dashed", "server.rack", "speaker.slash", "speaker.wave.2",
        "terminal", "trash", "viewfinder", "wifi", "xmark", "xmark.circle.fill", "xmark.octagon.fill"};
    for (const QString& name : used) {
        EXPECT_TRUE(SymbolIcons::contains(name)) << name.toStdString();
        const QImage image = SymbolIcons::pixmap(name, 32, QColor(0, 128, 0)).toImage();
        int inked = 0, offColour = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    ++inked;
                    offColour += c.rgb() != QColor(0, 128, 0).rgb();
                }
            }
        EXPECT_GT(inked, 20) << name.toStdString();
        EXPECT_EQ(offColour, 0) << name.toStdString();
    }
    // A name the table does not know still draws (the neutral glyph), and says so.
    EXPECT_FALSE(SymbolIcons::contains("sparkles.tv"));
    EXPECT_FALSE(SymbolIcons::pixmap("sparkles.tv", 24).toImage().isNull());
    EXPECT_TRUE(SymbolIcons::names().contains("gearshape"));
}

TEST(DisclosureGroupStyle, TheWholeHeaderRowToggles) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* group = new DisclosureGroup(new QLabel("Today"), new QLabel("content"), false);
    layout->addWidget(group);
    window.resize(400, 200);
    window.show();
    QWidget* header = group->header();
    EXPECT_FALSE(group->content()->isVisible());

    // Far to the right of the label, in the empty part of the row.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 5, header->height() / 2));
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(group->content()->isVisible());
    // Two quick clicks toggle twice.
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(20, header->height() / 2));
    EXPECT_TRUE(group->isExpanded());

    // Assistive technology: a button whose value follows the state and whose press toggles.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Value), "Expanded");
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(group->isExpanded());
    EXPECT_EQ(accessible->text(QAccessible::Value), "Collapsed");

    // Started expanded: content shown at once.
    DisclosureGroup open(new QLabel("x"), new QLabel("y"), true);
    open.show();
    EXPECT_TRUE(open.content()->isVisible());
}

TEST(HoverButtonStyleDefault, WindowButtonsTakeTheDefaultLookButKeepTheirOwn) {
    QWidget window;
    HoverButtonStyle::installAsDefault(&window, HoverButtonStyle::Look::automatic);
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QPushButton("Plain");
    auto* prominent = new HoverButton("Go", HoverButtonStyle::Look::prominent);
    layout->addWidget(plain);
    layout->addWidget(prominent);
    window.show();
    EXPECT_EQ(HoverButtonStyle::lookOf(plain), HoverButtonStyle::Look::automatic);
    EXPECT_EQ(HoverButtonStyle::lookOf(prominent), HoverButtonStyle::Look::prominent);
    QPushButton outside("Outside");
    outside.show();
    EXPECT_FALSE(HoverButtonStyle::lookOf(&outside).has_value());
}

TEST(HoverButtonStyleDefault, LabelsKeepTheirRoomBesideThemWhereverTheButtonIsPlaced) {
    // A long label in a row that packs its buttons tight, with and without an icon.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setSpacing(0);
    auto* capture = new HoverButton("Capture current workspace", HoverButtonStyle::Look::prominent);
    auto* withIcon = new HoverButton("Capture current workspace");
    withIcon->setIcon(SymbolIcons::icon(QStringLiteral("viewfinder")));
    row->addWidget(capture);
    row->addWidget(withIcon);
    window.adjustSize();
    window.show();
    for (HoverButton* button : {capture, withIcon}) {
        EXPECT_GE(button->width(), button->labelWidth() + 2 * HoverButton::horizontalPadding);
        EXPECT_GE(button->minimumSizeHint().width(), button->labelWidth() + 2 * HoverButton::horizontalPadding);
    }
}

TEST(AppIconViewFallback, AnApplicationWithoutAnIconShowsTheGenericOneAtTheAskedSize) {
    // The in-memory desktop knows the application but has no icon for it, nor a generic one.
    FakePlatformWorkspace desktop;
    desktop.install(QStringLiteral("org.example.NoIcon"));
    AppIconView::setWorkspace(&desktop);
    for (const QString& id : {QStringLiteral("org.example.NoIcon"), QStringLiteral("org.example.NotInstalled")}) {
        SCOPED_TRACE(id.toStdString());
        AppIconView view(id, 20);
        ASSERT_FALSE(view.pixmap().isNull());
        EXPECT_EQ(view.size(), QSize(20, 20));
    }
    AppIconView::setWorkspace(nullptr);
}

TEST(RelativeDateText, NamedWideUnits) {
    ASSERT_TRUE(installTranslations());
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    struct Case { qint64 secondsAgo; const char* text; };
    const Case cases[] = {{0, "now"}, {1, "1 second ago"}, {45, "45 seconds ago"}, {60, "1 minute ago"},
                          {300, "5 minutes ago"}, {7200, "2 hours ago"}, {86400, "yesterday"},
                          {3 * 86400, "3 days ago"}, {8 * 86400, "last week"}, {15 * 86400, "2 weeks ago"},
                          {40 * 86400, "last month"}, {800 * 86400, "2 years ago"}, {-7200, "in 2 hours"}};
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDateText::named(now.addSecs(-c.secondsAgo), now), QString(c.text)) << c.secondsAgo;
}
