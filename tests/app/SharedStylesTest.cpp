/*
 * Checks how the shared widgets look and measure by drawing them, or asking for their hints, and
 * comparing the result with a rule or with a plain Qt counterpart. Colour checks go through
 * AppStyle's contrast functions, on palettes built by paletteWith and, where the drawing itself
 * matters, on pixels that renderedContrast reads back from a grabbed button. Size and text checks
 * give the same change to a shared label and to a QLabel, then expect equal answers. The
 * application's palette and AppIconView's workspace are shared by the whole process, so the tests
 * that set them put them back at the end. Widgets are shown before visibility, focus or a laid-out
 * width is read, since Qt settles these only then.
 */
#include "../screens/ScreensWorld.h"

#include "app/GeneralSettingsView.h"
#include "app/SidebarView.h"
#include "automation/SwitchCountdownPanel.h"
#include "fakes/FakePlatformWorkspace.h"
#include "layout_editor/WindowTile.h"
#include "screens/HotkeyRecorder.h"
#include "screens/MiniLayout.h"
#include "screens/StatisticsParts.h"
#include "screens/ColorSwatch.h"
#include "screens/TabBar.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/ElidedLabel.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/RelativeDateText.h"
#include "widgets/SymbolGlyphs.h"
#include "widgets/SymbolIcons.h"
#include "widgets/WrappedLabel.h"
#include "support/Localization.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zenspan;

TEST(SymbolIcons, EverySymbolTheScreensNameIsDrawnInTheAskedColour) {
    const QStringList used = {
        "app.badge", "arrow.triangle.2.circlepath", "bolt.badge.automatic", "book", "briefcase",
        "chart.bar", "checkmark", "checkmark.circle.fill", "chevron.left.forwardslash.chevron.right", "chevron.right",
        "clock", "clock.arrow.circlepath", "display", "display.trianglebadge.exclamationmark", "envelope",
        "exclamationmark.circle.fill", "exclamationmark.triangle.fill", "film", "gamecontroller", "gearshape", "house",
        "icloud", "info.circle", "keyboard", "line.3.horizontal", "macwindow", "macwindow.on.rectangle", "magnifyingglass",
        "minus.circle",
        "minus.circle.fill", "music.note", "paintbrush", "pause.circle", "pencil.and.ruler", "person", "plus",
        "questionmark", "rectangle.3.group", "rectangle.dashed", "server.rack", "speaker.slash", "speaker.wave.2",
        "terminal", "trash", "viewfinder", "wifi", "xmark", "xmark.circle.fill", "xmark.octagon.fill"};
    for (const QString& name : used) {
        EXPECT_TRUE(SymbolIcons::contains(name)) << name.toStdString();
        // The colour asked for is not black, so a glyph drawn in a fixed black, or in shades of
        // its own, is counted as off colour below.
        const QImage image = SymbolIcons::pixmap(name, 32, QColor(0, 128, 0)).toImage();
        int inked = 0, offColour = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only fully opaque pixels are judged. Those on a smoothed edge are partly
                // transparent, and their colour can be rounded when the picture is stored with
                // premultiplied alpha, so an exact comparison would fail on them for no good
                // reason.
                if (c.alpha() == 255) {
                    ++inked;
                    offColour += c.rgb() != QColor(0, 128, 0).rgb();
                }
            }
        // A floor against an empty or nearly empty picture. It is low because glyphs made of thin
        // lines have few fully opaque pixels. Without it the colour check would pass on a blank
        // image, which has no pixel of the wrong colour.
        EXPECT_GT(inked, 20) << name.toStdString();
        EXPECT_EQ(offColour, 0) << name.toStdString();
    }
    // A name the table does not know still draws (the neutral glyph), and says so.
    EXPECT_FALSE(SymbolIcons::contains("sparkles.tv"));
    EXPECT_FALSE(SymbolIcons::pixmap("sparkles.tv", 24).toImage().isNull());
    EXPECT_TRUE(SymbolIcons::names().contains("gearshape"));
}

TEST(SymbolIcons, MarksCutOutOfAFilledShapeStayOpenDownToButtonSize) {
    // The mark (a cross, a tick, a bar) shows through its shape, down to the 14 pixels of the
    // clear buttons, rather than the shape closing into a solid blob: part of its middle is clear.
    for (const char* name : {"checkmark.circle.fill", "exclamationmark.circle.fill", "exclamationmark.triangle.fill",
                             "gearshape", "minus.circle.fill", "xmark.circle.fill", "xmark.octagon.fill"})
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = SymbolIcons::pixmap(name, 14, Qt::black, ratio).toImage();
            // Centre and radius come from the image's own size in device pixels, so the same part
            // of the glyph is examined at both ratios.
            const QPointF centre(image.width() / 2.0, image.height() / 2.0);
            int inside = 0, clear = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    // The half pixel moves the test to the middle of each pixel; without it the
                    // circle would sit off centre. At 14 pixels wide the radius is 4.2 and 52
                    // pixels lie inside.
                    if (QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() > image.width() * 0.3)
                        continue;
                    ++inside;
                    // A pixel counts as clear below an alpha of 96 out of 255, so a smoothed edge
                    // may add to the opening while it stays mostly transparent.
                    clear += qAlpha(image.pixel(x, y)) < 96;
                }
            // Whole-number division: with 52 pixels inside, at least 5 must be clear. Fewer than
            // 10 inside would bring the limit to 0 and the check would say nothing, so the circle
            // must not shrink much.
            EXPECT_GE(clear, inside / 10) << name << " at " << ratio;
        }
}

TEST(SymbolIcons, TheGlyphsCompiledInAreTheBuildersPathsExactly) {
    // Same elements at the same points (to the last bit), same fill rule, same names.
    auto identical = [](const QPainterPath& a, const QPainterPath& b) {
        // The counts are compared first because the loop below indexes both paths by the length of
        // the first.
        if (a.fillRule() != b.fillRule() || a.elementCount() != b.elementCount())
            return false;
        for (int i = 0; i < a.elementCount(); ++i) {
            const QPainterPath::Element x = a.elementAt(i), y = b.elementAt(i);
            // Plain equality on the coordinates is meant: a fuzzy comparison would let the two
            // sets of paths drift apart by rounding.
            if (x.type != y.type || x.x != y.x || x.y != y.y)
                return false;
        }
        return true;
    };
    // Gathered in the order of the builders, so the list comparisons after the loop check order
    // and duplicates as well as which names exist.
    QStringList names;
    for (const auto& [name, builder] : SymbolGlyphs::builders()) {
        names << name;
        const std::optional<QPainterPath> built = SymbolGlyphs::built(name);
        // Stops the test here on a missing glyph, because the next line dereferences the optional.
        ASSERT_TRUE(built) << name.toStdString();
        EXPECT_TRUE(identical(*built, builder())) << name.toStdString();
    }
    // The glyph for unknown names has no entry among the builders, so the loop did not reach it.
    EXPECT_TRUE(identical(SymbolGlyphs::builtUnknown(), SymbolGlyphs::unknown()));
    EXPECT_EQ(SymbolGlyphs::builtNames(), names);
    EXPECT_EQ(SymbolIcons::names(), names);
    // The compiled-in table answers an unknown name with an empty optional. The neutral glyph is
    // put in its place by SymbolIcons, whose pixmap for this same name is not null.
    EXPECT_FALSE(SymbolGlyphs::built("sparkles.tv"));
}

TEST(DisclosureGroupStyle, TheWholeHeaderRowToggles) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* group = new DisclosureGroup(new QLabel("Today"), new QLabel("content"), false);
    layout->addWidget(group);
    window.resize(400, 200);
    window.show();
    QWidget* header = group->header();
    // The window is already shown at this point. Before that, isVisible would be false for any
    // child and the check would prove nothing.
    EXPECT_FALSE(group->content()->isVisible());

    // Far to the right of the label, in the empty part of the row.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 5, header->height() / 2));
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(group->content()->isVisible());
    // Two quick clicks toggle twice.
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(20, header->height() / 2));
    // The group was expanded before the pair of clicks, so two toggles bring it back to expanded.
    // A header that took the double click for a single press would be collapsed here.
    EXPECT_TRUE(group->isExpanded());

    // Assistive technology: a button whose value follows the state and whose press toggles.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(header);
    // Qt keeps and frees this interface itself, so the test must not delete it.
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Value), "Expanded");
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(group->isExpanded());
    // Asked of the same interface object as before the press, so the value has to be worked out
    // from the group's present state and not fixed when the interface was made.
    EXPECT_EQ(accessible->text(QAccessible::Value), "Collapsed");

    // Started expanded: content shown at once.
    DisclosureGroup open(new QLabel("x"), new QLabel("y"), true);
    open.show();
    EXPECT_TRUE(open.content()->isVisible());
}

TEST(HoverButtonStyleDefault, WindowButtonsTakeTheDefaultLookButKeepTheirOwn) {
    QWidget window;
    // Installed while the window is still empty: the buttons added below have to pick up the look
    // when they arrive, not just those present at the time of the call.
    HoverButtonStyle::installAsDefault(&window, HoverButtonStyle::Look::automatic);
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QPushButton("Plain");
    auto* prominent = new HoverButton("Go", HoverButtonStyle::Look::prominent);
    layout->addWidget(plain);
    layout->addWidget(prominent);
    window.show();
    EXPECT_EQ(HoverButtonStyle::lookOf(plain), HoverButtonStyle::Look::automatic);
    EXPECT_EQ(HoverButtonStyle::lookOf(prominent), HoverButtonStyle::Look::prominent);
    // A button with no parent lies outside the window, and an empty optional shows that the
    // default was not installed for the whole application.
    QPushButton outside("Outside");
    outside.show();
    EXPECT_FALSE(HoverButtonStyle::lookOf(&outside).has_value());
}

TEST(HoverButtonStyleDefault, LabelsKeepTheirRoomBesideThemWhereverTheButtonIsPlaced) {
    // A long label in a row that packs its buttons tight, with and without an icon.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // With no spacing the row lends the labels no room, so the padding has to come from the
    // buttons' own size hints.
    row->setSpacing(0);
    auto* capture = new HoverButton("Capture current workspace", HoverButtonStyle::Look::prominent);
    auto* withIcon = new HoverButton("Capture current workspace");
    withIcon->setIcon(SymbolIcons::icon(QStringLiteral("viewfinder")));
    row->addWidget(capture);
    row->addWidget(withIcon);
    window.adjustSize();
    window.show();
    for (HoverButton* button : {capture, withIcon}) {
        // A lower bound, not an equality, since the button with the icon needs more than its label
        // and the two paddings. The hint is checked as well as the width, because it is what holds
        // when a layout squeezes the row.
        EXPECT_GE(button->width(), button->labelWidth() + 2 * HoverButton::horizontalPadding);
        EXPECT_GE(button->minimumSizeHint().width(), button->labelWidth() + 2 * HoverButton::horizontalPadding);
    }
}

TEST(HoverButtonStyleDefault, TheLabelsRoomFollowsANewTextOrFont) {
    HoverButton button("Go");
    const int before = button.labelWidth();
    // The button has not been shown, so the label's width must be right as soon as it is
    // constructed, before any layout or paint.
    EXPECT_EQ(before, button.fontMetrics().horizontalAdvance("Go"));
    button.setText("Capture current workspace");
    EXPECT_EQ(button.labelWidth(), button.fontMetrics().horizontalAdvance("Capture current workspace"));
    EXPECT_GE(button.sizeHint().width(), button.labelWidth() + 2 * HoverButton::horizontalPadding);
    QFont larger = button.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    // Taken after the longer text is set, so that the comparison below differs by the font alone.
    const int atOldSize = button.labelWidth();
    button.setFont(larger);
    EXPECT_EQ(button.labelWidth(), button.fontMetrics().horizontalAdvance("Capture current workspace"));
    // The equality above would also hold if the new font had been ignored, as both of its sides
    // would then use the old one. Growth proves that the font took effect.
    EXPECT_GT(button.labelWidth(), atOldSize);
    EXPECT_GE(button.minimumSizeHint().width(), button.labelWidth() + 2 * HoverButton::horizontalPadding);
}

TEST(AppIconViewFallback, AnApplicationWithoutAnIconShowsTheGenericOneAtTheAskedSize) {
    // The in-memory desktop knows the application but has no icon for it, nor a generic one.
    FakePlatformWorkspace desktop;
    desktop.install(QStringLiteral("org.example.NoIcon"));
    AppIconView::setWorkspace(&desktop);
    // One identifier is known to the desktop and has no icon, the other is not installed at all;
    // both must end in a picture of the same size.
    for (const QString& id : {QStringLiteral("org.example.NoIcon"), QStringLiteral("org.example.NotInstalled")}) {
        SCOPED_TRACE(id.toStdString());
        AppIconView view(id, 20);
        ASSERT_FALSE(view.pixmap().isNull());
        EXPECT_EQ(view.size(), QSize(20, 20));
    }
    // The workspace is set on the class, not on a view, while the desktop is a local of this test.
    // The pointer is cleared before the desktop goes, so that later views do not reach a dead
    // object.
    AppIconView::setWorkspace(nullptr);
}

TEST(RelativeDateText, NamedWideUnits) {
    // The phrases below are compared word for word, so the test goes no further if the
    // translations cannot be installed.
    ASSERT_TRUE(installTranslations());
    // The present is a fixed moment handed to the function, so the results do not change with the
    // day on which the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    struct Case { qint64 secondsAgo; const char* text; };
    // Whole units are counted and the remainder dropped: 8 days are one week, hence "last week",
    // 15 days are two weeks and 800 days two years. A single day, week or month has a phrase of
    // its own instead of a number. A negative count puts the date after the present, so -7200
    // reads "in 2 hours".
    const Case cases[] = {{0, "now"}, {1, "1 second ago"}, {45, "45 seconds ago"}, {60, "1 minute ago"},
                          {300, "5 minutes ago"}, {7200, "2 hours ago"}, {86400, "yesterday"},
                          {3 * 86400, "3 days ago"}, {8 * 86400, "last week"}, {15 * 86400, "2 weeks ago"},
                          {40 * 86400, "last month"}, {800 * 86400, "2 years ago"}, {-7200, "in 2 hours"}};
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDateText::named(now.addSecs(-c.secondsAgo), now), QString(c.text)) << c.secondsAgo;
}

namespace {

// Sets six roles, each for the active, inactive and disabled groups at once. Other roles, such as
// Base and Text, keep the values of a fresh QPalette, so a caller that reads those must set them
// itself.
QPalette paletteWith(QColor window, QColor text, QColor highlight, QColor highlightedText) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

// The two colours of a rendered button that differ most: its fill (the commonest colour) and the
// strongest pixel of its label.
double renderedContrast(QWidget& button) {
    const QImage image = button.grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // Starts at a colour of all zero bits, which an opaque button does not contain. Looking it up
    // gives a count of 0, so the first colour met replaces it.
    QRgb fill = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(fill))
            fill = it.key();
    // One is the lowest ratio there is, that of two equal colours, so a button whose label did not
    // draw returns 1. The scan covers the middle half each way: of 40 rows, 10 to 29. Smoothed
    // pixels are a mix of label and fill, which is why the largest ratio stands for the label's
    // real colour.
    double best = 1;
    // The label lies in the middle of the button, away from its rounded border.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
            best = std::max(best, AppStyle::contrastRatio(QColor(image.pixel(x, y)), QColor(fill)));
    return best;
}

} // namespace

TEST(ProminentButton, ItsLabelReadsAtAALevelInLightAndDarkPalettes) {
    // The relative luminance and the contrast ratio as WCAG defines them.
    EXPECT_NEAR(AppStyle::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    // This blue has a luminance of about 0.53, so the ratio is 1.05 / 0.58, or about 1.8.
    EXPECT_NEAR(AppStyle::contrastRatio(Qt::white, QColor(0x82, 0xC9, 0xF5)), 1.8, 0.05);
    // White on this grey gives 1.05 / 0.231, about 4.54, just above the 4.5 that level AA asks of
    // normal text.
    EXPECT_NEAR(AppStyle::relativeLuminance(QColor(0x76, 0x76, 0x76)), 0.181, 0.001);

    struct Case {
        const char* name;
        QPalette palette;
        // Whether the fill must be the palette's highlight unchanged. It tells an accent that was
        // adjusted from one that was left alone, which the contrast check by itself cannot.
        bool keepsHighlight;
    };
    // White gives about 3.7 on the light palette's blue and 4.0 on the dark one's, both short of
    // 4.5, so those fills have to change. On the deep accent it gives about 8.4 and the fill
    // stays. Black on the olive accent gives about 3.2, and lightening the fill raises that. On
    // the mid grey, black gives about 5.3 where white gives about 4.
    const Case cases[] = {
        // A pale accent with white text (too light: darkened until it reads).
        {"pale", paletteWith(QColor(0xEF, 0xEF, 0xEF), Qt::black, QColor(0x82, 0xC9, 0xF5), Qt::white), false},
        // The default light and dark palettes' blues.
        {"light", paletteWith(QColor(0xEF, 0xEF, 0xEF), Qt::black, QColor(0x30, 0x8C, 0xC6), Qt::white), false},
        {"dark", paletteWith(QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x2A, 0x82, 0xDA), Qt::white), false},
        // A deep accent that reads already is taken as it is.
        {"deep", paletteWith(QColor(0xEF, 0xEF, 0xEF), Qt::black, QColor(0x0B, 0x4F, 0x8A), Qt::white), true},
        // Dark text on a light accent: lightened, not darkened.
        {"dark text", paletteWith(QColor(0x20, 0x20, 0x20), Qt::white, QColor(0x6A, 0x5D, 0x20), Qt::black), false},
        // Highlighted text as grey as the accent: the text turns black (or white), the accent stays.
        {"grey text", paletteWith(QColor(0xEF, 0xEF, 0xEF), Qt::black, QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80)),
         true},
    };
    for (const Case& c : cases) {
        for (const qreal opacity : {1.0, HoverButtonStyle::opacity(true, false)}) {
            const AppStyle::Filled filled = AppStyle::prominent(c.palette, opacity);
            // Two layers are faded in turn: the fill over the window, then the label over that
            // result. Checking the unfaded pair would miss the contrast lost at the resting
            // opacity, which is the second value of the loop.
            const QColor shownFill = AppStyle::blend(filled.fill, c.palette.color(QPalette::Window), opacity);
            EXPECT_GE(AppStyle::contrastRatio(AppStyle::blend(filled.text, shownFill, opacity), shownFill),
                      AppStyle::minimumContrast)
                << c.name << " at " << opacity;
        }
        EXPECT_EQ(AppStyle::prominent(c.palette).fill == c.palette.color(QPalette::Highlight), c.keepsHighlight) << c.name;
    }

    // As drawn, at rest (faded over the window).
    for (const Case& c : {cases[0], cases[2]}) {
        QWidget window;
        // The button takes this palette from its window by inheritance.
        window.setPalette(c.palette);
        auto* layout = new QVBoxLayout(&window);
        auto* button = new HoverButton("Save Workspace", HoverButtonStyle::Look::prominent);
        layout->addWidget(button);
        window.show();
        EXPECT_GE(renderedContrast(*button), AppStyle::minimumContrast) << c.name;
    }
}

// A text as a screen draws it (its colour may be faded) and what it lies on.
struct ShownText {
    QString what;
    QColor text;
    QColor background;
};

class StatusTextContrast : public screenstest::ScreensWorld {
protected:
    void TearDown() override {
        // The palette belongs to the whole application, so a dark one left behind would change the
        // colours of the tests that run afterwards.
        QApplication::setPalette(original);
        ScreensWorld::TearDown();
    }
    // Read when the fixture is constructed, before the test body can set another palette.
    const QPalette original = QApplication::palette();
};

TEST_F(StatusTextContrast, StatusAndSecondaryTextsReadAtAALevelInLightAndDarkPalettes) {
    QPalette dark = paletteWith(QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x2A, 0x82, 0xDA), Qt::white);
    // paletteWith does not touch Base and Text, and fields would otherwise keep the colours of a
    // fresh palette next to a dark window.
    dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::Text, Qt::white);
    QColor faintWhite(Qt::white);
    faintWhite.setAlphaF(0.5);
    dark.setColor(QPalette::PlaceholderText, faintWhite);
    const std::pair<const char*, QPalette> palettes[] = {{"light", QApplication::style()->standardPalette()},
                                                         {"dark", dark}};
    // The applications and the hotkey give the sidebar row text for its labels, whose colours are
    // looked up by name further down.
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0, {"Mail", "Notes"});
    work->setHotkey(Hotkey{18, QStringLiteral("1"), Hotkey::Modifiers(Hotkey::Modifiers::control)});

    for (const auto& [name, palette] : palettes) {
        // Set before anything is built in this round: the colours asked for with a null widget
        // have no other palette to go by, and new widgets start from the application's. The
        // placeholder colour is adjusted after it, since a later setPalette would overwrite that.
        QApplication::setPalette(palette);
        AppStyle::makePlaceholdersReadable();
        const QColor window = palette.color(QPalette::Window);
        const QColor base = palette.color(QPalette::Base);
        QList<ShownText> shown;
        const std::pair<AppStyle::Status, const char*> statuses[] = {{AppStyle::Status::positive, "green"},
                                                                    {AppStyle::Status::caution, "orange"},
                                                                    {AppStyle::Status::negative, "red"}};
        for (const auto& [status, hue] : statuses) {
            const QColor text = AppStyle::statusText(status, nullptr);
            shown.append({QStringLiteral("%1 text on the window").arg(hue), text, window});
            shown.append({QStringLiteral("%1 text on a field").arg(hue), text, base});
        }
        shown.append({"secondary text", AppStyle::secondary(nullptr), window});
        // Read back from the application, because the local palette still holds the placeholder
        // colour from before the adjustment.
        shown.append({"placeholder", QApplication::palette().color(QPalette::PlaceholderText), base});

        auto textOf = [](const QWidget* root, const char* label) {
            // The label must exist under the root with exactly this name, as the result of the
            // search is used directly.
            return root->findChild<QLabel*>(label)->palette().color(QPalette::WindowText);
        };
        GeneralSettingsView page(*appState, *dependencies, *defaults, clock, {});
        shown.append({"\"Found\"", textOf(&page, "accessibilityGranted"), window});

        CountdownView countdown(PendingSwitch{work->id(), work->name(), clock.now()}, [](bool) {}, clock);
        shown.append({"countdown subtitle", textOf(&countdown, "countdownSubtitle"), window});

        SidebarView sidebar(environment(), {});
        sidebar.setWorkspaces({work});
        // The row has to be selected before its colours are read, since they are compared with the
        // list's highlight and not with the window.
        sidebar.setSelection(work->id());
        const QColor selection = sidebar.list()->palette().color(QPalette::Highlight);
        for (const char* label : {"workspaceRowName", "workspaceRowApps", "workspaceRowHotkeyText"})
            shown.append({QStringLiteral("selected sidebar row: %1").arg(label), textOf(&sidebar, label), selection});

        for (const ShownText& t : shown)
            EXPECT_GE(AppStyle::contrastRatio(AppStyle::blend(t.text, t.background, 1.0), t.background),
                      AppStyle::minimumContrast)
                << name << ": " << t.what.toStdString();

        // The edges of controls and pictures against what lies around them: every window tile's
        // border on the display, a snapshot's miniature on the window (as drawn).
        QList<ShownText> edges;
        for (int app = 0; app < 5; ++app)
            edges.append({QStringLiteral("window tile border, app %1").arg(app), WindowTile::borderColor(app, palette),
                          WindowTile::screenColor()});
        MiniLayout miniature(QList<WindowLayout>{}, {});
        miniature.resize(miniature.sizeHint());
        const QImage drawn = miniature.grab().toImage();
        // The middle of the top row of pixels lies on the edge and away from the corners. Edges
        // are held to a limit of their own, as WCAG asks less of boundaries than of small text.
        edges.append({"snapshot miniature's edge", QColor(drawn.pixel(drawn.width() / 2, 0)), window});
        for (const ShownText& t : edges)
            EXPECT_GE(AppStyle::contrastRatio(AppStyle::blend(t.text, t.background, 1.0), t.background),
                      AppStyle::minimumBoundaryContrast)
                << name << ": " << t.what.toStdString();

        // Filled as they are drawn: "Press shortcut…" while recording, the chosen segment.
        HotkeyRecorder recorder(nullptr, &context());
        recorder.show();
        auto* record = recorder.findChild<QPushButton*>("hotkeyRecordButton");
        record->click();
        // Confirms that the click started recording; otherwise the contrast measured next would be
        // that of the button at rest.
        ASSERT_EQ(record->text(), QStringLiteral("Press shortcut…"));
        EXPECT_GE(renderedContrast(*record), AppStyle::minimumContrast) << name << ": recording";
        record->click();

        QWidget statistics; // the statistics window's buttons take the hover style
        HoverButtonStyle::installAsDefault(&statistics);
        auto* period = new SegmentedPicker(QStringLiteral("Period"), {{"today", "Today"}, {"week", "This Week"}}, "today");
        (new QVBoxLayout(&statistics))->addWidget(period);
        statistics.show();
        auto* chosen = period->findChild<QPushButton*>("segment_today");
        EXPECT_GE(renderedContrast(*chosen), AppStyle::minimumContrast) << name << ": chosen segment";
        // It stands out as the selected tab does, filled with the accent; the other is not.
        EXPECT_EQ(HoverButtonStyle::lookOf(chosen), HoverButtonStyle::Look::prominent) << name;
        EXPECT_EQ(HoverButtonStyle::lookOf(period->findChild<QPushButton*>("segment_week")),
                  HoverButtonStyle::Look::automatic) << name;
    }
}

TEST(KeyboardFocus, IconButtonsSwatchesAndTabsShowWhichHasTheFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A place to send the focus, so that each control can be pictured without it first.
    auto* elsewhere = new QLineEdit;
    auto* icon = new HoverIconButton("trash");
    auto* swatch = new ColorSwatch(WorkspaceColor::blue, false, [] {});
    auto* tabs = new TabBar(DetailTab::layout);
    for (QWidget* w : std::initializer_list<QWidget*>{elsewhere, icon, swatch, tabs})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget gets the focus only in an active window, so the hasFocus check below depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // For a missing tab, value gives a null pointer instead of reading past the list, and the
    // assertion at the top of the loop catches it.
    const QList<QWidget*> focusable{icon, swatch, tabs->findChildren<TabSegment*>().value(0),
                                    tabs->findChildren<TabSegment*>().value(1)};
    for (QWidget* w : focusable) {
        ASSERT_TRUE(w);
        // Tests the Tab bit alone: a StrongFocus widget passes, while one that takes the focus by
        // click only gives 0.
        EXPECT_NE(w->focusPolicy() & Qt::TabFocus, 0) << w->objectName().toStdString();
        elsewhere->setFocus();
        const QImage resting = w->grab().toImage();
        // The focus arrives with the reason Tab gives, as it would from the keyboard. The picture
        // must then differ from the resting one in at least one pixel.
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w->hasFocus());
        EXPECT_NE(w->grab().toImage(), resting) << w->objectName().toStdString();
    }
}

// The one-line labels take the room a plain label takes for the same text, whatever the text
// (their hints are worked out apart from the label's own); the elided one can shrink to nothing.
TEST(ElidedLabelHints, AreAPlainLabelsForEveryKindOfText) {
    const QString texts[] = {
        QString(),
        QStringLiteral("Safari · Mail · Notes +2"),
        QStringLiteral("Tabs\tin\tthe text"),
        QStringLiteral("Two\nlines"),
        QStringLiteral("عربي and English"),
        QStringLiteral("日本語のワークスペース"),
        QStringLiteral("Emoji 🚀🎉 in a name"),
        QStringLiteral("  spaces around  "),
    };
    struct Setup {
        const char* what;
        std::function<void(QLabel&)> apply;
    };
    const Setup setups[] = {
        {"as made", [](QLabel&) {}},
        {"medium weight", [](QLabel& l) { l.setFont(AppStyle::font(AppStyle::TextStyle::body, QFont::Medium)); }},
        {"caption", [](QLabel& l) { l.setFont(AppStyle::font(AppStyle::TextStyle::caption)); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(10, 6, 10, 6); }},
        {"minimum width", [](QLabel& l) { l.setMinimumWidth(400); }},
        {"right aligned", [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignVCenter); }},
        {"margin", [](QLabel& l) { l.setMargin(3); }},
    };
    for (const Setup& setup : setups) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(setup.what) + ": " + text.toStdString());
            ElidedLabel elided;
            OneLineLabel oneLine;
            QLabel plain;
            // A QLabel by default guesses whether its text is rich; the format is fixed so that
            // the reference measures plain text.
            plain.setTextFormat(Qt::PlainText);
            for (QLabel* label : {static_cast<QLabel*>(&elided), static_cast<QLabel*>(&oneLine), &plain}) {
                setup.apply(*label);
                label->setText(text);
            }
            EXPECT_EQ(elided.sizeHint(), plain.sizeHint());
            // Only the height follows the plain label. The zero width is what lets a layout shrink
            // the label until its text is cut.
            EXPECT_EQ(elided.minimumSizeHint(), QSize(0, plain.minimumSizeHint().height()));
            EXPECT_EQ(oneLine.sizeHint(), plain.sizeHint());
            EXPECT_EQ(oneLine.minimumSizeHint(), plain.minimumSizeHint());
            // What shows is the text cut to the width, whole where it fits, at any width near it.
            const int fitting = elided.sizeHint().width();
            // For a fitting width of 100 these are 50, 98, 99, 100 and 101, so an error of one
            // pixel shows on either side of the point where the text stops being cut.
            for (const int width : {fitting / 2, fitting - 2, fitting - 1, fitting, fitting + 1}) {
                elided.resize(width, elided.sizeHint().height());
                // The expected cut uses the contents rectangle after the resize, because contents
                // margins or the minimum width of 400 can make it differ from the width asked for.
                EXPECT_EQ(elided.shownText(), elided.fontMetrics().elidedText(elided.text(), Qt::ElideRight,
                                                                               elided.contentsRect().width()))
                    << width;
            }
            // A new text or font is measured again.
            for (QLabel* label : {static_cast<QLabel*>(&elided), static_cast<QLabel*>(&oneLine), &plain})
                label->setText(text + QStringLiteral(" and more"));
            // The hints were already read for the old text, so a remembered measure that was not
            // dropped would show here, and again after the font changes below.
            EXPECT_EQ(elided.sizeHint(), plain.sizeHint());
            EXPECT_EQ(oneLine.minimumSizeHint(), plain.minimumSizeHint());
            QFont bigger = plain.font();
            bigger.setPointSizeF(bigger.pointSizeF() * 2);
            for (QLabel* label : {static_cast<QLabel*>(&elided), static_cast<QLabel*>(&oneLine), &plain})
                label->setFont(bigger);
            EXPECT_EQ(elided.sizeHint(), plain.sizeHint());
            EXPECT_EQ(oneLine.minimumSizeHint(), plain.minimumSizeHint());
            // Shown anew for the new text and font, at the width it had.
            EXPECT_EQ(elided.shownText(), elided.fontMetrics().elidedText(elided.text(), Qt::ElideRight,
                                                                           elided.contentsRect().width()));
        }
    }
}

// The wrapped label's height for a width is a plain label's, at widths asked again and after
// every change of what it shows or how.
TEST(WrappedLabelHeights, AreAPlainLabelsAfterEveryChange) {
    WrappedLabel wrapped;
    QLabel plain;
    plain.setWordWrap(true);
    // Both labels live through the whole list, so the changes pile up and their order matters: the
    // switch to plain text comes while the markup is still set, which makes its tags count as
    // ordinary characters.
    const auto both = [&](const std::function<void(QLabel&)>& change) {
        change(wrapped);
        change(plain);
    };
    const QString paragraph = QStringLiteral("Click a window to bring it to the front. Drag it to move, a corner to "
                                             "resize; drop it on another display to move it there.");
    const std::pair<const char*, std::function<void(QLabel&)>> changes[] = {
        {"a paragraph", [&](QLabel& l) { l.setText(paragraph); }},
        {"a caption's look", [](QLabel& l) { AppStyle::makeCaption(&l); }},
        {"a larger font", [](QLabel& l) {
             QFont f = l.font();
             f.setPointSizeF(f.pointSizeF() * 1.5);
             l.setFont(f);
         }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(10, 4, 10, 4); }},
        {"a margin", [](QLabel& l) { l.setMargin(3); }},
        {"an indent", [](QLabel& l) { l.setIndent(12); }},
        {"a frame", [](QLabel& l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); }},
        {"a minimum width", [](QLabel& l) { l.setMinimumWidth(250); }},
        {"centred", [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
        {"rich text", [](QLabel& l) { l.setText(QStringLiteral("<b>Bold</b> and <i>slanted</i> words that wrap")); }},
        {"plain text", [](QLabel& l) { l.setTextFormat(Qt::PlainText); }},
        {"two lines", [](QLabel& l) { l.setText(QStringLiteral("One line\nand another line that wraps")); }},
        {"right to left", [](QLabel& l) { l.setLayoutDirection(Qt::RightToLeft); }},
        {"not wrapped", [](QLabel& l) { l.setWordWrap(false); }},
        {"no text", [](QLabel& l) { l.setText(QString()); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        both(change);
        // 120 and 40 come back after other widths, so a remembered height must be matched to the
        // width it was worked out for. Each change follows a full round of questions, which
        // exposes heights kept too long.
        for (const int width : {40, 120, 300, 120, 900, 40, 0})
            EXPECT_EQ(wrapped.heightForWidth(width), plain.heightForWidth(width)) << width;
    }
}

TEST(AppStyleFonts, DrawTextAsTheAskedWeightWould) {
    // A weight the family has no face of may be asked for at the weight of the face that draws
    // it: what shows must not change.
    const auto drawn = [](const QFont& font) {
        QImage image(360, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without the fill two drawings of the same text
        // could differ.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Workspace 12 · Wg fi"));
        return image;
    };
    // The application's font at the style's size, with its weight left alone, so that the weight
    // set below is the one difference to compare.
    const auto plainSize = [](AppStyle::TextStyle style) {
        QFont font = QApplication::font();
        font.setPointSizeF(AppStyle::font(style).pointSizeF());
        return font;
    };
    for (const AppStyle::TextStyle style : {AppStyle::TextStyle::body, AppStyle::TextStyle::caption,
                                            AppStyle::TextStyle::callout, AppStyle::TextStyle::title2}) {
        for (const QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
            SCOPED_TRACE(testing::Message() << int(style) << " weight " << int(weight));
            QFont asked = plainSize(style);
            asked.setWeight(weight);
            const QFont styled = AppStyle::font(style, weight);
            EXPECT_EQ(styled.pointSizeF(), asked.pointSizeF());
            // QFont holds the request and QFontInfo the face that was found for it. The two
            // requests may name different weights, so the weights are not compared, only the face,
            // the width and the pixels they lead to.
            EXPECT_EQ(QFontInfo(styled).styleName(), QFontInfo(asked).styleName());
            EXPECT_EQ(QFontMetrics(styled).horizontalAdvance(QStringLiteral("Workspace 12")),
                      QFontMetrics(asked).horizontalAdvance(QStringLiteral("Workspace 12")));
            EXPECT_TRUE(drawn(styled) == drawn(asked));
        }
    }
}
