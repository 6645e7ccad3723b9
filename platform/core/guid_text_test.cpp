/*
 * Checks GuidText against fixed values from another implementation, against malformed input and on
 * fresh GUIDs. Random results have no expected text, so the last test looks at their fixed bits
 * and at whether they differ.
 */
#include "platform/core/guid_text.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Oracle: Python's uuid.UUID('6b29fc40-ca47-1067-b31d-00dd010662da');
// its bytes_le is the stored (Windows) byte order.
TEST(GuidTextTest, TextAndStoredBytesAgreeWithPythonUuid)
{
    GUID g;
    ASSERT_TRUE(GuidText::FromText(u"{6b29fc40-ca47-1067-b31d-00dd010662da}", g));
    EXPECT_EQ(g.Data1, 0x6B29FC40u);
    EXPECT_EQ(g.Data2, 0xCA47);
    EXPECT_EQ(g.Data3, 0x1067);
    EXPECT_EQ(GuidText::ToText(g), QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    // The stored form puts the first three fields low byte first, 6B29FC40 as 40fc296b, while
    // Data4 keeps its order.
    EXPECT_EQ(StoredForm::Write(g), QByteArray::fromHex("40fc296b47ca6710b31d00dd010662da"));
    GUID h;
    ASSERT_TRUE(GuidText::FromText(u"6B29FC40-CA47-1067-B31D-00DD010662DA", h));
    EXPECT_EQ(g, h);
}

TEST(GuidTextTest, MalformedTextIsRefused)
{
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const GUID before = g;
    // Among these are a missing digit, a G, a text of the right length without its first dash, and
    // parentheses in place of braces.
    const char16_t* bad[] = {
        u"", u"{6B29FC40-CA47-1067-B31D-00DD010662D}", u"{6B29FC40-CA47-1067-B31D-00DD010662DG}",
        u"6B29FC40CA47-1067-B31D-00DD010662DA0", u"(6B29FC40-CA47-1067-B31D-00DD010662DA)"};
    for (const char16_t* b : bad)
        EXPECT_FALSE(GuidText::FromText(b, g)) << QString::fromUtf16(b).toStdString();
    // g started with non-zero fields, so a partial write would show here.
    EXPECT_EQ(g, before);
}

TEST(GuidTextTest, CreatedGuidsAreVersion4AndDistinct)
{
    std::set<QString> seen;
    for (int i = 0; i < 100; ++i) {
        GUID g = GuidText::Create();
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] >> 6, 2);
        seen.insert(GuidText::ToText(g));
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
