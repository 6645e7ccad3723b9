#include "util/core/zu_url_encode.h"

#include <gtest/gtest.h>

namespace {

// Expected texts from python3: urllib.parse.quote(t.encode('cp932'),
// safe='*-._'), which leaves "~" alone where Windows programs escape it.
TEST(ZuUrlEncodeAnsi, EncodesCodePage932BytesAsPython)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"テスト a", u"%83e%83X%83g%20a"},
        {u"A-z_0.9*", u"A-z_0.9*"},
        {u"観音埼", u"%8A%CF%89%B9%8D%E9"},
        {u"a/b?c=d&e", u"a%2Fb%3Fc%3Dd%26e"},
        {u"－", u"%81%7C"},  // U+FF0D is 0x817C only in code page 932
        {u"~", u"%7E"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ZuUrlEncodeAnsi(text), QString::fromUtf16(c.expected));
    }
}

}  // namespace
