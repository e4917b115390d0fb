/*
 * Checks the JSON layer in both directions: encode and toJson turn C++ values into QJsonValues and
 * write turns those into bytes, while parse reads text and decode or fromJson gives back a typed
 * value. The helpers written and parsed join these halves, so a test can state the exact bytes it
 * expects. A value that cannot be represented or read comes back as std::nullopt, whereas
 * ObjectReader gathers failures over several reads and reports them through ok(). The
 * byte-for-byte expectations rest on sorted keys, shortest number text and negative zero being
 * written as 0.
 */
#include "support/Json.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zenspan;

namespace {

// Serializes or records a test failure. EXPECT is used because ASSERT cannot return from a
// function with a result, so the caller goes on with "<failed>", which is not JSON and so cannot
// match an expected text.
QByteArray written(const QJsonValue& v, json::WriteOptions options = {}) {
    auto out = json::write(v, options);
    EXPECT_TRUE(out.has_value());
    return out.value_or("<failed>");
}

// Parses text that a test takes to be valid. On failure the test is marked as failed with the text
// shown, and the caller continues with a JSON null.
QJsonValue parsed(const char* text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(QJsonValue());
}

TEST(Json, DatesAreSecondsSince2001) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(json::referenceSeconds(reference), 0.0);
    // 9135 days lie between the two dates, so the value is 9135 * 86400 + 9 * 3600 = 789296400
    // seconds, and the 250 ms become the fraction .25, which a double holds exactly.
    const QDateTime t(QDate(2026, 1, 5), QTime(9, 0, 0, 250), Qt::UTC);
    EXPECT_EQ(written(json::encode(t)), "789296400.25");
    // Dates before the reference are negative numbers: one day earlier is -86400.
    EXPECT_EQ(written(json::encode(reference.addSecs(-86400))), "-86400");
    EXPECT_EQ(json::decode<QDateTime>(parsed("789296400.25")), t);
    EXPECT_EQ(json::decode<QDateTime>(parsed("789296400"))->timeSpec(), Qt::UTC);
    // Round trip of every millisecond of a second survives the double.
    for (int ms = 0; ms < 1000; ms += 7) {
        // Near 7.9e8 neighbouring doubles are about 1.2e-7 seconds apart, far finer than a
        // millisecond, so the nearest millisecond can be recovered exactly.
        const QDateTime x = t.addMSecs(ms);
        EXPECT_EQ(json::fromJson<QDateTime>(*json::toJson(x)), x) << ms;
    }
    EXPECT_EQ(json::decode<QDateTime>(parsed("\"2026-01-05\"")), std::nullopt);
    // The number parses as a double but is far beyond any millisecond count that fits 64 bits, so
    // decoding must refuse it before converting to an integer.
    EXPECT_EQ(json::decode<QDateTime>(parsed("1e300")), std::nullopt) << "no overflow";
    EXPECT_EQ(json::toJson(QDateTime()), std::nullopt) << "an invalid date cannot be written";
}

TEST(Json, UuidsAreUpperCaseTextAndReadStrictly) {
    const QUuid id("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}");
    EXPECT_EQ(written(json::encode(id)), "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\"");
    EXPECT_EQ(json::decode<QUuid>(QJsonValue("6ba7b810-9dad-11d1-80b4-00c04fd430c8")), id);
    // The all-zero text is a valid UUID that equals a null QUuid. A failed read therefore has to
    // be told apart by nullopt, not by isNull().
    EXPECT_EQ(json::uuidFromText("00000000-0000-0000-0000-000000000000"), QUuid());
    // In turn: braces, missing hyphens, a G that is no hex digit, an underscore in place of a
    // hyphen, and empty text. The braces matter because QUuid's own text constructor takes them,
    // as the first line of this test shows.
    for (const char* bad : {"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", "6BA7B8109DAD11D180B400C04FD430C8",
                            "6BA7B810-9DAD-11D1-80B4-00C04FD430CG", "6BA7B810_9DAD-11D1-80B4-00C04FD430C8", ""})
        EXPECT_EQ(json::uuidFromText(bad), std::nullopt) << bad;
    EXPECT_EQ(json::decode<QUuid>(QJsonValue(5)), std::nullopt);
}

TEST(Json, BytesArePaddedBase64) {
    // The bytes 61 62 FF split into the six-bit values 24, 22, 11 and 63, which are Y, W, L and
    // the solidus. Base64 text can thus contain a character that write escapes by default.
    EXPECT_EQ(written(json::encode(QByteArray("ab\xff", 3))), "\"YWL\\/\"") << "with the solidus escaped";
    EXPECT_EQ(json::decode<QByteArray>(QJsonValue("YWL/")), QByteArray("ab\xff", 3));
    EXPECT_EQ(json::decode<QByteArray>(QJsonValue("")), QByteArray());
    // "YWI=" is the valid form of "ab". These lack the padding, hold a blank, have one sign of
    // padding too many, are too short, or use a character outside the alphabet; a lenient decoder
    // would skip over some of them.
    for (const char* bad : {"YWI", "YW I=", "YWI==", "Y", "YW!="})
        EXPECT_EQ(json::decode<QByteArray>(QJsonValue(bad)), std::nullopt) << bad;
}

TEST(Json, IntegersMustBeWholeAndFitTheirType) {
    // One JSON text and what each integer type must make of it; nullopt means that decoding has to
    // refuse.
    struct Case {
        const char* text;
        std::optional<quint32> u32;
        std::optional<qint64> i64;
        std::optional<int> i32;
    };
    // What counts is the value, not the spelling: 1.0 and 1e2 are whole and pass, 1.5 does not.
    // The limits are tried on both sides, such as 4294967295 and 4294967296 for quint32. Strings,
    // booleans and null are not converted to numbers.
    const Case cases[] = {
        {"0", 0u, 0, 0},
        {"4294967295", 4294967295u, 4294967295LL, std::nullopt},
        {"4294967296", std::nullopt, 4294967296LL, std::nullopt},
        {"-1", std::nullopt, -1, -1},
        {"1.0", 1u, 1, 1},
        {"1e2", 100u, 100, 100},
        {"1.5", std::nullopt, std::nullopt, std::nullopt},
        {"9223372036854775807", std::nullopt, std::numeric_limits<qint64>::max(), std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854775808", std::nullopt, std::numeric_limits<qint64>::min(), std::nullopt},
        {"1e300", std::nullopt, std::nullopt, std::nullopt},
        {"\"7\"", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Going through the parser shows that large integers keep all 64 bits. As a double,
        // 9223372036854775807 would round up to 9223372036854775808 and no longer fit.
        const QJsonValue v = parsed(c.text);
        EXPECT_EQ(json::decode<quint32>(v), c.u32) << c.text;
        EXPECT_EQ(json::decode<qint64>(v), c.i64) << c.text;
        EXPECT_EQ(json::decode<int>(v), c.i32) << c.text;
    }
    EXPECT_EQ(written(json::encode(quint32(4294967295u))), "4294967295");
    EXPECT_EQ(written(json::encode(std::numeric_limits<qint64>::min())), "-9223372036854775808");
}

TEST(Json, DoublesWriteShortestRoundTripTextAndNonFiniteFails) {
    // Each text is the shortest that reads back as the same double, so 1.0 loses its fraction and
    // 1.0 / 3 stops after 16 digits. Small values switch to an exponent between 0.0001 and
    // 0.00001, and exponents have at least two digits.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},       {1.0, "1"},           {-0.0, "0"},         {1.5, "1.5"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"},   {123456.789, "123456.789"},
        {1e16, "1e+16"},    {1e300, "1e+300"},    {1.5e-7, "1.5e-07"}, {-2.5, "-2.5"},
        {1.0 / 3, "0.3333333333333333"},          {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(written(QJsonValue(value)), text) << text;
        // Negative zero is written without its sign, so plain zero is expected back.
        EXPECT_EQ(json::decode<double>(parsed(text)), value == 0 ? 0.0 : value) << text;
    }
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // The bad number sits two levels down, so write has to look through nested objects and
        // fail as a whole. Qt's own writer would put null in its place and hide the loss.
        QJsonObject nested{{"frame", QJsonObject{{"x", bad}}}};
        EXPECT_EQ(json::write(nested), std::nullopt);
        EXPECT_EQ(json::write(QJsonArray{1, bad}), std::nullopt);
    }
    EXPECT_EQ(json::decode<double>(parsed("7")), 7.0) << "integers read as doubles";
    // 1e400 is above the largest double, about 1.8e308, and must not turn into infinity.
    EXPECT_EQ(json::parse("[1e400]"), std::nullopt) << "out-of-range numbers do not parse";
}

TEST(Json, WriteIsCompactSortedAndEscapedAsStored) {
    QJsonObject o{{"b", 1}, {"a", QJsonArray{true, false, QJsonValue()}}, {"B", "x/y"}, {"é", "\"\\\n\t\x01"}, {"Z", QJsonObject{{"y", 1}, {"x", 2}}}};
    EXPECT_EQ(written(o), "{\"B\":\"x\\/y\",\"Z\":{\"x\":2,\"y\":1},\"a\":[true,false,null],\"b\":1,"
                          "\"\xc3\xa9\":\"\\\"\\\\\\n\\t\\u0001\"}");
    EXPECT_EQ(written(QJsonValue("https://a.b/c"), {.escapeSlashes = false}), "\"https://a.b/c\"");
    // Keys sort by code point, so a key beyond the BMP follows U+FFFD (UTF-16 order would not).
    QJsonObject astral{{QString::fromUtf8("\xf0\x9f\x98\x80"), 1}, {QString(QChar(0xFFFD)), 2}};
    // In UTF-16 the emoji starts with the surrogate D83D, which is below FFFD. In UTF-8 its first
    // byte F0 is above EF, which agrees with code point order.
    EXPECT_EQ(written(astral), "{\"\xef\xbf\xbd\":2,\"\xf0\x9f\x98\x80\":1}");
    // The line separator U+2028 is legal inside a JSON string and is written as it is, not
    // escaped.
    EXPECT_EQ(written(QJsonValue("\u2028")), "\"\u2028\"");
}

TEST(Json, ParseAcceptsFragmentsAndRejectsGarbage) {
    // A bare number, string or null is a complete text here, although QJsonDocument is built
    // around objects and arrays.
    EXPECT_EQ(json::parse("42"), QJsonValue(42));
    EXPECT_EQ(json::parse(" \"none\" "), QJsonValue("none"));
    EXPECT_EQ(json::parse("null"), QJsonValue(QJsonValue::Null));
    QString error;
    // Several of these would become well-formed if they were merely put in brackets: empty text
    // would be an empty array and "1,2" an array of two. Exactly one value has to be present.
    for (const char* bad : {"", "1,2", "1],[2", "{\"a\":}", "[1", "{} {}", "nul"}) {
        EXPECT_EQ(json::parse(bad, &error), std::nullopt) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Json, ObjectReaderIsStrictAboutRequiredAndOptionalKeys) {
    const QJsonValue v = parsed(R"({"keyCode": 8, "keyLabel": "C", "modifiers": 3, "command": null, "extra": [1]})");
    // The reader returns each value directly and remembers failures, so a caller can read its
    // fields in a row and ask ok() once at the end.
    json::ObjectReader r(v);
    EXPECT_EQ(r.required<quint32>("keyCode"), 8u);
    EXPECT_EQ(r.required<QString>("keyLabel"), "C");
    EXPECT_EQ(r.required<qint64>("modifiers"), 3);
    EXPECT_EQ(r.optional<QString>("command"), std::nullopt) << "null is absent";
    EXPECT_EQ(r.optional<QString>("missing"), std::nullopt);
    EXPECT_TRUE(r.ok()) << r.error().toStdString() << " (unknown keys are ignored)";

    // Each text departs from the good shape in one point. Leaving out "command" is not such a
    // point, as it is optional, but a present value of the wrong type still fails.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"keyLabel": "C", "modifiers": 3})", "missing required"},
        {R"({"keyCode": null, "keyLabel": "C", "modifiers": 3})", "required null"},
        {R"({"keyCode": "8", "keyLabel": "C", "modifiers": 3})", "wrong type"},
        {R"({"keyCode": 4294967296, "keyLabel": "C", "modifiers": 3})", "key code beyond 32 bits"},
        {R"({"keyCode": 8, "keyLabel": "C", "modifiers": 3, "command": 5})", "optional of the wrong type"},
        {R"([8, "C", 3])", "not an object"},
    };
    for (const auto& [text, why] : failures) {
        json::ObjectReader bad(parsed(text));
        // The reads after a failed one still run, and none of them may clear the failure.
        bad.required<quint32>("keyCode");
        bad.required<QString>("keyLabel");
        bad.required<qint64>("modifiers");
        bad.optional<QString>("command");
        EXPECT_FALSE(bad.ok()) << why;
    }

    // Custom element decoders and lists, e.g. an array of optional pictures with holes.
    json::ObjectReader lists(parsed(R"({"pics": ["YWI=", null], "weekdays": [2, 3], "bad": [1, "x"]})"));
    // The null element stays in the list as nullopt, so the other elements keep their positions.
    const auto pics = lists.required<QList<std::optional<QByteArray>>>("pics");
    EXPECT_EQ(pics, (QList<std::optional<QByteArray>>{QByteArray("ab"), std::nullopt}));
    EXPECT_EQ(lists.required<std::vector<int>>("weekdays"), (std::vector<int>{2, 3}));
    // Here the result type comes from the decoder that is passed in. The key was read before, and
    // reading does not use it up.
    EXPECT_EQ(lists.required("weekdays", [](const QJsonValue& x) { return json::decode<QList<int>>(x); }).size(), 2);
    // This has to come before the next read, which makes ok() false.
    EXPECT_TRUE(lists.ok());
    lists.optional<QList<int>>("bad");
    EXPECT_FALSE(lists.ok()) << "one bad element fails the list";
}

TEST(Json, OptionalsAreLeftOutWhenAbsent) {
    QJsonObject o;
    // An absent value leaves no key at all in an object. In a list it is written as null instead,
    // since leaving it out would shift the elements after it.
    json::insertIfPresent(o, "command", std::optional<QString>());
    json::insertIfPresent(o, "title", std::optional<QString>("t"));
    EXPECT_EQ(written(o), "{\"title\":\"t\"}");
    EXPECT_EQ(written(json::encode(QList<std::optional<int>>{std::nullopt, 1})), "[null,1]");
}

TEST(Json, EnumCasesWithPayloads) {
    const QStringList cases{"browser", "project", "terminal"};
    // A case is an object with the case name as its key and an object of fields as its value. A
    // payload without a label goes under "_0", while caseObject takes labelled fields as they are.
    EXPECT_EQ(written(json::unlabeledCase("project", QJsonObject{{"path", "/p"}})), "{\"project\":{\"_0\":{\"path\":\"\\/p\"}}}");
    EXPECT_EQ(written(json::caseObject("wifiNetwork", {{"ssid", "Home"}})), "{\"wifiNetwork\":{\"ssid\":\"Home\"}}");

    // The count of keys covers just the names in the given list, so the unknown "note" beside
    // "project" does no harm.
    auto ok = json::decodeCase(parsed(R"({"project": {"_0": {"path": "/p"}}, "note": 1})"), cases);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name, "project");
    EXPECT_EQ(ok->fields.value("_0").toObject().value("path"), "/p");

    QString error;
    // Two known names are ambiguous and no name says nothing, so both give the same error.
    EXPECT_EQ(json::decodeCase(parsed(R"({"browser": {"_0": {}}, "terminal": {"_0": {}}})"), cases, &error), std::nullopt);
    EXPECT_EQ(error, "Invalid number of keys found, expected one.");
    EXPECT_EQ(json::decodeCase(parsed("{}"), cases, &error), std::nullopt);
    EXPECT_EQ(error, "Invalid number of keys found, expected one.");
    // The payload must be an object of fields, and a bare case name as a string is not accepted
    // either.
    EXPECT_EQ(json::decodeCase(parsed(R"({"project": 5})"), cases), std::nullopt);
    EXPECT_EQ(json::decodeCase(parsed(R"("project")"), cases), std::nullopt);
}

TEST(Json, EqualContentGivesEqualBytesWhateverTheInsertionOrder) {
    QJsonObject a;
    a.insert("z", 1.5);
    // The two objects differ in insertion order and in which zero is negative. Both differences
    // vanish in writing, so the bytes can be compared to compare content.
    a.insert("a", QJsonObject{{"y", 0.0}, {"x", -0.0}});
    QJsonObject b;
    b.insert("a", QJsonObject{{"x", 0.0}, {"y", -0.0}});
    b.insert("z", 1.5);
    EXPECT_EQ(json::write(a), json::write(b));
}

} // namespace
