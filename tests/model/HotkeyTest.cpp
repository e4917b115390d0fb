/*
 * Checks how Hotkey turns into JSON and back, which stored fields count as a hotkey, and what
 * identity and display text depend on. Two readers run against tables of input: decode() takes
 * JSON and explains a failure through an error string, while fromStoredFields() takes three
 * optional values and simply yields nothing. Both refuse key codes outside 0 to 4294967295 and
 * modifier bits above 15. A Hotkey built directly in memory is not checked that way and keeps such
 * bits.
 */
#include "model/Hotkey.h"

#include <QHash>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

using namespace zenspan;

namespace {
using M = Hotkey::Modifiers;
} // namespace

TEST(Hotkey, JsonShapeAndRoundTrip)
{
    const Hotkey h{8, "C", M(M::control | M::option)};
    EXPECT_EQ(h.encoded(), R"({"keyCode":8,"keyLabel":"C","modifiers":3})");
    EXPECT_EQ(h.displayText(), QString::fromUtf8("Ctrl+Alt+C"));

    // The samples reach the ends of the ranges: key code 0 with an empty label and no modifiers,
    // all four modifier bits (15), and the largest 32-bit key code.
    const Hotkey samples[] = {h, {0, "", M()}, {122, "F1", M(15)}, {std::numeric_limits<quint32>::max(), "Key", M(M::command)}};
    for (const Hotkey& s : samples) {
        const auto back = Hotkey::decode(s.encoded());
        ASSERT_TRUE(back) << s.encoded().constData();
        EXPECT_EQ(*back, s);
    }
    // Extra keys are ignored; key order does not matter.
    EXPECT_EQ(Hotkey::decode(R"({"modifiers":3,"extra":[1],"keyLabel":"C","keyCode":8})"), h);
}

TEST(Hotkey, DecodingFailsForMissingWrongOrOutOfRangeValues)
{
    // An entry breaks one rule at a time: an absent key, a wrong JSON type, a fraction, or a
    // number out of range. The last two are not JSON objects at all.
    const char* const bad[] = {
        R"({"keyCode":8,"keyLabel":"C"})",
        R"({"keyLabel":"C","modifiers":3})",
        R"({"keyCode":8,"modifiers":3})",
        R"({"keyCode":null,"keyLabel":"C","modifiers":3})",
        R"({"keyCode":"8","keyLabel":"C","modifiers":3})",
        R"({"keyCode":8,"keyLabel":3,"modifiers":3})",
        R"({"keyCode":8.5,"keyLabel":"C","modifiers":3})",
        R"({"keyCode":-1,"keyLabel":"C","modifiers":3})",
        R"({"keyCode":4294967296,"keyLabel":"C","modifiers":3})",            // one past UInt32
        R"({"keyCode":18446744073709551616,"keyLabel":"C","modifiers":3})",
        R"({"keyCode":8,"keyLabel":"C","modifiers":16})",                     // unknown bit
        R"({"keyCode":8,"keyLabel":"C","modifiers":-1})",
        R"({"keyCode":8,"keyLabel":"C","modifiers":1.5})",
        R"({"keyCode":8,"keyLabel":"C","modifiers":true})",
        R"(none)",
        R"([8,"C",3])",
    };
    for (const char* json : bad) {
        QString error;
        EXPECT_FALSE(Hotkey::decode(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}

TEST(Hotkey, StoredFieldsReadAsNoHotkeyUnlessAllValid)
{
    const QString c = "C";
    struct Case {
        std::optional<qint64> keyCode;
        std::optional<QString> label;
        std::optional<qint64> modifiers;
        bool present;
    };
    // Key codes and modifiers arrive as 64-bit integers, so the range check must come before
    // narrowing: 0x100000008 cut to 32 bits would pass as key code 8.
    const Case cases[] = {
        {8, c, 3, true},
        {0xFFFFFFFFLL, c, 0, true},
        {std::nullopt, c, 3, false},
        {8, std::nullopt, 3, false},
        {8, c, std::nullopt, false},
        {0x100000008LL, c, 3, false},   // would narrow to 8
        {-1, c, 3, false},              // would wrap to 4294967295
        {std::numeric_limits<qint64>::min(), c, 3, false},
        {8, c, 16, false},
        {8, c, 1LL << 62, false},
        {8, c, -8, false},
    };
    for (const Case& k : cases) {
        const auto h = Hotkey::fromStoredFields(k.keyCode, k.label, k.modifiers);
        EXPECT_EQ(h.has_value(), k.present) << k.keyCode.value_or(-42) << " " << k.modifiers.value_or(-42);
        if (h) {
            EXPECT_EQ(h->keyCode, quint32(*k.keyCode));
        }
    }
}

TEST(Hotkey, IdentityAndDisplayText)
{
    // The label takes part in identity.
    const Hotkey upper{8, "C", M(3)};
    const Hotkey lower{8, "c", M(3)};
    EXPECT_NE(upper, lower);
    // Both entries survive only because equality sees the label; a lookup with an equal but
    // separate Hotkey still finds the first.
    QHash<Hotkey, int> map{{upper, 1}, {lower, 2}};
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(Hotkey{8, "C", M(3)}), 1);

    const std::pair<Hotkey, const char*> texts[] = {
        {{40, "K", M(15)}, "Ctrl+Alt+Shift+Super+K"},
        {{96, "F5", M(M::shift | M::command)}, "Shift+Super+F5"},
        {{96, "F5", M()}, "F5"},
        {{96, "F5", M(16)}, "F5"},   // an undefined bit shows nothing
    };
    for (const auto& [h, text] : texts)
        EXPECT_EQ(h.displayText(), QString::fromUtf8(text));

    // A value held in memory with an undefined bit is still its own value.
    const Hotkey odd{8, "C", M(16)};
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_NE(odd, (Hotkey{8, "C", M(0)}));
    EXPECT_EQ(odd.toJson().value("modifiers").toInteger(), 16);

    M m;
    m.insert(M::command);
    m.insert(M::shift);
    m.remove(M::command);
    // Removing command after both inserts must clear that bit alone and leave shift.
    EXPECT_EQ(m.rawValue(), M::shift);
    EXPECT_TRUE(m.contains(M::shift));
    // contains() with several flags asks for all of them, so shift alone does not satisfy shift
    // and control.
    EXPECT_FALSE(m.contains(M::shift | M::control));
}
