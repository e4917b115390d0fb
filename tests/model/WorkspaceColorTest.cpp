/*
 * Checks the fixed palette of workspace colours: raw texts, labels, order, JSON form and the RGB
 * value for each appearance. The expected values stand in parallel arrays indexed by position in
 * allCases(), so adding or moving a colour means changing all of them together. Raw texts double
 * as the JSON form, so altering one would make saved data unreadable.
 */
#include "model/WorkspaceColor.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zenspan;

TEST(WorkspaceColor, RawValuesLabelsAndOrder)
{
    const char* const raws[] = {"blue", "graphite", "orange", "purple", "green", "red",
                                "pink", "yellow", "teal", "indigo", "brown"};
    const char* const labels[] = {"Blue", "Graphite", "Orange", "Purple", "Green", "Red",
                                  "Pink", "Yellow", "Teal", "Indigo", "Brown"};
    const auto& all = WorkspaceColor::allCases();
    ASSERT_EQ(all.size(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(all[i].rawValue(), raws[i]);
        EXPECT_EQ(all[i].label(), labels[i]);
        EXPECT_EQ(WorkspaceColor::fromRaw(raws[i]), all[i]);
    }
    EXPECT_EQ(all.first(), WorkspaceColor::blue);
    EXPECT_EQ(all.last(), WorkspaceColor::brown);
    // A set drops equal values, so a size of 11 shows that no two cases compare equal.
    EXPECT_EQ(QSet<WorkspaceColor>(all.begin(), all.end()).size(), 11);
    // Parsing is exact: capitals, the empty text, a leading space and unknown names all give no
    // colour.
    for (const char* raw : {"Blue", "", " blue", "grey"})
        EXPECT_FALSE(WorkspaceColor::fromRaw(raw)) << raw;
    // JSON is the raw text.
    EXPECT_EQ(json::toJson(WorkspaceColor(WorkspaceColor::indigo)), R"("indigo")");
    EXPECT_EQ(json::fromJson<WorkspaceColor>(R"("teal")"), WorkspaceColor::teal);
    EXPECT_FALSE(json::fromJson<WorkspaceColor>(R"("Teal")"));
    EXPECT_FALSE(json::fromJson<WorkspaceColor>("3"));
}

TEST(WorkspaceColor, LightAndDarkValues)
{
    using A = WorkspaceColor::Appearance;
    const QRgb light[] = {0x0064E0, 0x3A3A3C, 0xD9730D, 0x7A3FC4, 0x1B7F4B, 0xD13438,
                          0xC2347A, 0xB07D00, 0x0E7C86, 0x4A4FC9, 0x8A5A36};
    for (const WorkspaceColor c : WorkspaceColor::allCases()) {
        // Graphite alone gets a lighter dark value; the lookup relies on value() being the
        // position in allCases().
        const QRgb expectedDark = c == WorkspaceColor::graphite ? 0x636366 : light[c.value()];
        // rgb() carries alpha in the top byte, so 0xFF0064E0 is masked to 0x0064E0.
        EXPECT_EQ(c.nsColor(A::light).rgb() & 0xFFFFFF, light[c.value()]) << c.rawValue().toStdString();
        EXPECT_EQ(c.nsColor(std::nullopt).rgb() & 0xFFFFFF, light[c.value()]) << c.rawValue().toStdString();
        EXPECT_EQ(c.nsColor(A::dark).rgb() & 0xFFFFFF, expectedDark) << c.rawValue().toStdString();
        EXPECT_EQ(c.nsColor(A::dark).alpha(), 255);
        EXPECT_EQ(c.nsColor(A::dark), c.nsColor(A::dark).toRgb()); // plain RGB, no other colour model
    }

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QPalette bright;
    bright.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    const WorkspaceColor graphite = WorkspaceColor::graphite;
    EXPECT_EQ(graphite.color(dark), QColor(0x63, 0x63, 0x66));
    EXPECT_EQ(graphite.color(bright), QColor(0x3A, 0x3A, 0x3C));
}
