#include "util/core/zu_url_encode.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>

#include "platform/core/testing/judges.h"

namespace {

// python3 encodes each text as the judge: urllib.parse.quote(safe='*-._')
// byte by byte, with "~" escaped too, and a code page 932 lead byte escaped
// together with the byte after it.
QStringList PythonEncoded(const QStringList& texts, const char* encoding)
{
    const QString script = QStringLiteral(R"(import sys,urllib.parse
def enc(b):
    out=[];i=0
    while i<len(b):
        c=b[i]
        if 0x81<=c<=0x9f or 0xe0<=c<=0xfc:
            out.append('%%%02X'%c)
            if i+1<len(b):
                i+=1;out.append('%%%02X'%b[i])
        else:
            out.append(urllib.parse.quote(bytes([c]),safe='*-._').replace('~','%7E'))
        i+=1
    return ''.join(out)
for line in sys.stdin.buffer.read().decode('utf-8').split('\n'):
    print(enc(line.encode(sys.argv[1])))
)");
    QProcess python;
    if (!KivTesting::StartJudge(python, QStringLiteral("python3"),
                                {QStringLiteral("-c"), script, QString::fromLatin1(encoding)}))
        return {};
    python.write(texts.join(u'\n').toUtf8());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000));
    QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
    out.removeLast();
    return out;
}

const QStringList kTexts = {
    QStringLiteral("テスト a"),
    QStringLiteral("A-z_0.9*"),
    QStringLiteral("観音埼"),
    QStringLiteral("a/b?c=d&e"),
    QStringLiteral("－"),
    QStringLiteral("~"),
    QString(),
    QStringLiteral("charts/01.kiv"),
};

TEST(ZuUrlEncode, EncodesCodePage932AndUtf8BytesAsPython)
{
    const QStringList ansi = PythonEncoded(kTexts, "cp932");
    const QStringList utf8 = PythonEncoded(kTexts, "utf-8");
    ASSERT_EQ(ansi.size(), kTexts.size());
    ASSERT_EQ(utf8.size(), kTexts.size());
    for (qsizetype i = 0; i < kTexts.size(); ++i) {
        SCOPED_TRACE(kTexts[i].toStdString());
        EXPECT_EQ(ZuUrlEncodeAnsi(kTexts[i]), ansi[i]);
        EXPECT_EQ(ZuUrlEncode(kTexts[i]), utf8[i]);
    }
    // Both bytes of a double-byte character are escaped, also a letter.
    EXPECT_EQ(ZuUrlEncodeAnsi(QStringLiteral("テ")), QStringLiteral("%83%65"));
    // U+0101 is C4 81 in UTF-8: 0x81 opens a pair, so the letter after it is
    // escaped; a lead byte at the end stands alone.
    EXPECT_EQ(ZuUrlEncode(QStringLiteral("āa")), QStringLiteral("%C4%81%61"));
    EXPECT_EQ(ZuUrlEncode(QStringLiteral("ā")), QStringLiteral("%C4%81"));
}

}  // namespace
