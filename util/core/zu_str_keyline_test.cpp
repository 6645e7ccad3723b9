#include "util/core/zu_str_keyline.h"

#include <gtest/gtest.h>

namespace {

TEST(ZuStrKeyLine, SetMovesTheLineToTheEnd)
{
    QString t = "a=1\r\nn=3\r\nb=2\r\n";
    ZuStr::ReplaceAllInt("n=", 5, t);
    EXPECT_EQ(t, QString("a=1\r\nb=2\r\nn=5\r\n"));

    t = "x=1\r\nx=2\r\n\r\ny=3\r\nx=4";
    ZuStr::ReplaceAll("x=", QString(), t);  // null: remove only
    EXPECT_EQ(t, QString("y=3\r\n"));

    ZuStr::ReplaceAllDouble("s=", 0.1 + 0.2, t);
    EXPECT_EQ(t, QString("y=3\r\ns=0.3\r\n"));
    ZuStr::ReplaceAll("e=", QString(""), t);  // an empty value is still set
    EXPECT_EQ(t, QString("y=3\r\ns=0.3\r\ne=\r\n"));
}

TEST(ZuStrKeyLine, KeyOnlyAtLineStart)
{
    struct Case {
        const char* text;
        const char* key;
        int removed;
        const char* after;
    };
    const Case cases[] = {
        // "e=" must not cut the tail of "Scale=5" and join two lines.
        {"Scale=5\r\ne=2\r\nf=1\r\n", "e=", 1, "Scale=5\r\nf=1\r\n"},
        {"Scale=5\r\nf=1\r\n", "e=", 0, "Scale=5\r\nf=1\r\n"},
        {"a=1\ne=2\n\n\nz=0", "e=", 1, "a=1\nz=0"},
        {"a=1\r\ne=", "e=", 1, "a=1\r\n"},  // the key ends the text
        {"a=1\r\n", "", 0, "a=1\r\n"},
        {"", "a=", 0, ""},
    };
    for (const Case& c : cases) {
        QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(ZuStr::RemoveKeyLine(QString::fromLatin1(c.key), t), c.removed) << c.text;
        EXPECT_EQ(t, QString::fromLatin1(c.after)) << c.text;
    }
}

}  // namespace
