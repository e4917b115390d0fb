/*
 * Checks how a rule's trigger turns into JSON and back, and how a rule behaves when its stored
 * text or data makes no sense. Triggers go through the object form and the encoded bytes, and both
 * have to return an equal value. A rule keeps its trigger as encoded data and its action as text,
 * so bad contents show up when they are read: no trigger, or a default action.
 */
#include "model/AutomationRule.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

using namespace zenspan;
using Trigger = AutomationRule::Trigger;

namespace {

// Comparing parsed objects makes key order and spacing irrelevant. Text that is not an object
// gives an empty one.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

const DisplayRef kDisplay{QStringLiteral("0A1B2C3D-0000-1111-2222-333344445555"), "DELL U2720Q", 2560, 1440};

} // namespace

TEST(AutomationRuleTrigger, EachCaseHasItsJsonAndComesBackEqual)
{
    // A display without a UUID leaves the key out instead of writing null, as the second row
    // shows.
    const struct {
        Trigger trigger;
        const char* json;
    } cases[] = {
        {Trigger::DisplayConnected{kDisplay},
         R"({"displayConnected":{"_0":{"uuid":"0A1B2C3D-0000-1111-2222-333344445555","name":"DELL U2720Q","width":2560,"height":1440}}})"},
        {Trigger::DisplayDisconnected{DisplayRef{std::nullopt, "Built-in", 1440, 900}},
         R"({"displayDisconnected":{"_0":{"name":"Built-in","width":1440,"height":900}}})"},
        {Trigger::Schedule{540, {2, 3, 4, 5, 6}},
         R"({"schedule":{"minuteOfDay":540,"weekdays":[2,3,4,5,6]}})"},
        {Trigger::WifiNetwork{"Home Net"}, R"({"wifiNetwork":{"ssid":"Home Net"}})"},
        {Trigger::AppLaunched{"org.gnome.Terminal"}, R"({"appLaunched":{"bundleID":"org.gnome.Terminal"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.trigger.toJson(), parse(c.json)) << c.json;
        EXPECT_EQ(Trigger::decode(c.trigger.encoded()), c.trigger) << c.json;
        EXPECT_EQ(Trigger::fromJson(parse(c.json)), c.trigger) << c.json;
    }
}

TEST(AutomationRuleTrigger, DecodingNeedsOneCaseAndItsWholePayload)
{
    // The count of keys covers known trigger names, so "note" beside a schedule does no harm. A
    // null payload value is reported as absent, not as a wrong type, and 1e300 is refused although
    // it has no fraction, being far beyond the integer range.
    const struct {
        const char* json;
        const char* error;   // nullptr: decodes
    } cases[] = {
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"schedule":{"minuteOfDay":1,"weekdays":[]},"appLaunched":{"bundleID":"a"}})",
         "Invalid number of keys found, expected one."},
        {R"({"schedule":{"minuteOfDay":540,"weekdays":[3,2,2]},"note":1})", nullptr},
        {R"({"schedule":{"minuteOfDay":540}})", "No value associated with key \"weekdays\"."},
        {R"({"schedule":{"minuteOfDay":540.5,"weekdays":[2]}})", "Expected an integer for \"minuteOfDay\"."},
        {R"({"schedule":{"minuteOfDay":540,"weekdays":[1e300]}})", "Expected an integer in \"weekdays\"."},
        {R"({"displayConnected":{"name":"DELL","width":1,"height":1}})", "No value associated with key \"_0\"."},
        {R"({"wifiNetwork":{"ssid":7}})", "Expected a string for \"ssid\"."},
        {R"({"appLaunched":{"bundleID":null}})", "No value associated with key \"bundleID\"."},
    };
    for (const auto& c : cases) {
        QString error;
        const auto trigger = Trigger::decode(QByteArray(c.json), &error);
        if (!c.error) {
            ASSERT_TRUE(trigger.has_value()) << c.json << " " << error.toStdString();
            // The weekdays 3, 2, 2 compare equal to 2, 3: order and repeats do not count.
            EXPECT_EQ(*trigger, Trigger(Trigger::Schedule{540, {2, 3}}));
        } else {
            EXPECT_FALSE(trigger.has_value()) << c.json;
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.json;
        }
    }
}

TEST(AutomationRule, ANewRuleStoresItsTriggerAndAction)
{
    AutomationRule rule(Trigger::AppLaunched{"org.gnome.Terminal"},
                        AutomationRule::Action::rearrangeForBuiltInDisplay, false);
    EXPECT_FALSE(rule.id().isNull());
    EXPECT_FALSE(rule.isEnabled());
    EXPECT_EQ(rule.actionRaw(), "rearrangeForBuiltInDisplay");
    EXPECT_EQ(rule.action(), AutomationRule::Action::rearrangeForBuiltInDisplay);
    EXPECT_EQ(rule.trigger(), Trigger(Trigger::AppLaunched{"org.gnome.Terminal"}));
    EXPECT_EQ(rule.shortcutName(), std::nullopt);
    EXPECT_EQ(rule.workspace(), nullptr);

    rule.setActionRaw("launchRockets");
    // Unknown action text does not fail; it reads as activateWorkspace. Setting it does not touch
    // the trigger.
    EXPECT_EQ(rule.action(), AutomationRule::Action::activateWorkspace);
    rule.setTriggerData({});
    // Empty data is how a rule without a usable trigger looks, and reading it gives nothing.
    EXPECT_EQ(rule.trigger(), std::nullopt);
}

TEST(AutomationRule, ATriggerThatCannotBeEncodedLeavesEmptyData)
{
    // JSON has no way to write NaN, so this width cannot be encoded. The rule is still made, with
    // empty data in place of a trigger that would read back wrongly.
    const DisplayRef broken{std::nullopt, "Odd", std::numeric_limits<double>::quiet_NaN(), 900};
    AutomationRule rule(Trigger::DisplayConnected{broken}, AutomationRule::Action::activateWorkspace, true);
    EXPECT_TRUE(rule.triggerData().isEmpty());
    EXPECT_EQ(rule.trigger(), std::nullopt);
}
