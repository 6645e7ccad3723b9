// JSON as the GeoJSON readers take it: comments, any root, members in
// document order, the text forms of every kind and the typed values, with
// integers beyond 32 bits kept as reals.
#include "engine/overlay/json_properties.h"

#include <gtest/gtest.h>

// One document with a byte-order mark, both comment styles and members of each kind, so that text,
// kind and numbers are checked together for each record.
TEST(JsonProperties, MembersInDocumentOrderWithTheirTextsAndKinds)
{
    OrderedJson doc;
    QString error;
    ASSERT_TRUE(ParseJson(
        QByteArray("\xEF\xBB\xBF{\"properties\": {\n"
                   "  \"zeta\": \"z\", // a comment ends at its line's end\n"
                   "  \"alpha\": 5, /* and a block */ \"mid\": -7,\n"
                   "  \"big\": 4000000000, \"id64\": 9007199254740993, \"neg64\": -3000000000,\n"
                   "  \"depth\": 5.5, \"yes\": true, \"none\": null,\n"
                   "  \"list\": [1, [2.5, \"x\"], {\"o\": 1}, true], \"empty\": [], \"obj\": {\"a\": 1},\n"
                   "  \"名前\": \"海図\"\n"
                   "}}"),
        doc, &error))
        << error.toStdString();
    std::vector<JsonProperty> p;
    AppendJsonProperties(doc["properties"], true, p);
    // The expected order is the document's: zeta stands before alpha, which a map sorted by name
    // would turn round. The big entry expects the wrapped 32-bit integer beside the true real, and
    // id64 expects the rounded real beside the full digits of its text.
    const struct {
        const char16_t* name;
        int32_t kind;
        const char16_t* text;
        int32_t integer;
        double real;
    } want[] = {
        {u"zeta", JsonProperty::kText, u"z", 0, 0},
        {u"alpha", JsonProperty::kInteger, u"5", 5, 0},
        {u"mid", JsonProperty::kInteger, u"-7", -7, 0},
        {u"big", JsonProperty::kUnsigned, u"4000000000", int32_t(4000000000u), 4e9},
        {u"id64", JsonProperty::kReal, u"9007199254740993", 0, 9007199254740992.0},
        {u"neg64", JsonProperty::kReal, u"-3000000000", 0, -3e9},
        {u"depth", JsonProperty::kReal, u"5.50000000000000", 0, 5.5},
        {u"yes", JsonProperty::kBool, u"true", 1, 0},
        {u"none", JsonProperty::kNull, u"", 0, 0},
        {u"list", JsonProperty::kText, u"1 2.50000000000000 x true", 0, 0},
        {u"名前", JsonProperty::kText, u"海図", 0, 0},
    };
    // The document has 13 members and 11 records are expected. The sizes must agree before the
    // loop, which indexes want by the record's place.
    ASSERT_EQ(p.size(), std::size(want));  // "empty" and "obj" have no text
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].name, QString::fromUtf16(want[i].name)) << i;
        EXPECT_EQ(p[i].kind, want[i].kind) << i;
        EXPECT_EQ(p[i].text, QString::fromUtf16(want[i].text)) << i;
        EXPECT_EQ(p[i].integer, want[i].integer) << i;
        EXPECT_DOUBLE_EQ(p[i].real, want[i].real) << i;
    }
    // Untyped: kind, name and text only.
    std::vector<JsonProperty> plain;
    AppendJsonProperties(doc["properties"], false, plain);
    // Record 1 is alpha, whose integer was 5 in the typed list above.
    EXPECT_EQ(plain[1].integer, 0);
    EXPECT_EQ(plain[1].text, u"5");
}

// A bare number is a valid root, but it has no members, so listing its properties adds nothing.
TEST(JsonProperties, AnyRootAndFaultsReported)
{
    OrderedJson doc;
    QString error;
    EXPECT_TRUE(ParseJson("42", doc, &error));
    EXPECT_EQ(JsonValueText(doc), u"42");
    std::vector<JsonProperty> none;
    AppendJsonProperties(doc, true, none);
    EXPECT_TRUE(none.empty());
    // A missing value, a missing closing brace, an empty text and a comma before the closing
    // bracket: comments are allowed, but these are still faults.
    for (const char* bad : {"{\"a\": }", "{\"a\": 1", "", "[1, 2,]"}) {
        // Cleared each time, so that the message of the text before cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(ParseJson(bad, doc, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
