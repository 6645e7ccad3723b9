// KML coordinate tuples from a table of cases (tabs separate tuples, as XML
// white space does), and JSON escaping judged by python's json module.
#include "engine/overlay/drawing_layer_text.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "platform/core/testing/judges.h"

TEST(ParseKmlCoordinates, TuplesFieldsAndSeparators)
{
    const struct {
        const char16_t* text;
        std::vector<_FPOINT> points;
    } cases[] = {
        {u"139.5,35.2 139.6,35.3", {{139.5, 35.2, 0}, {139.6, 35.3, 0}}},
        {u"139.5,35.2,10", {{139.5, 35.2, 10}}},
        {u"139.5", {}},
        {u"1,,2", {{1, 2, 0}}},
        // Any XML white space separates tuples, runs of it too.
        {u"139.5,35.2\t139.6,35.3", {{139.5, 35.2, 0}, {139.6, 35.3, 0}}},
        {u"\r\n\t 1,2,3 \r\n\t\t4,5,6\n", {{1, 2, 3}, {4, 5, 6}}},
        // The C runtime's prefix rule: garbage reads as 0, a fourth field is dropped.
        {u"1e2,x,7,9 -0.5,2abc", {{100, 0, 7}, {-0.5, 2, 0}}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        ZuArray<_FPOINT> points;
        points.Add(_FPOINT(-9, -9, -9));  // appended to what is there
        EXPECT_EQ(ParseKmlCoordinates(QStringView(c.text), points), int(c.points.size()) + 1);
        ASSERT_EQ(points.GetSize(), int(c.points.size()) + 1) << QString::fromUtf16(c.text).toStdString();
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[int(i) + 1].x, c.points[i].x);
            EXPECT_DOUBLE_EQ(points[int(i) + 1].y, c.points[i].y);
            EXPECT_DOUBLE_EQ(points[int(i) + 1].z, c.points[i].z);
        }
    }
}

TEST(JsonEscape, EveryTextReadsBackAsItselfInPython)
{
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("a \"quoted\" word"),
        QStringLiteral("back\\slash and \\\\ pair"),
        QStringLiteral("\\\" backslash before a quote"),
        QStringLiteral("tab\there, CR\rLF\n"),
        QString(QChar(1)) + QStringLiteral("bell") + QChar(7) + QChar(0x1F),
        QStringLiteral("海図 ⚓ ends with \\"),
    };
    EXPECT_EQ(JsonEscape(u"a\"b\\c\td"), QStringLiteral("a\\\"b\\\\c\\td"));
    EXPECT_EQ(JsonEscape(QString(QChar(1))), QStringLiteral("\\u0001"));
    QByteArray json = "[";
    for (const QString& t : texts) json += '"' + JsonEscape(t).toUtf8() + "\",";
    json.chop(1);
    json += "]";
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.json"));
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
    f.close();
    // python reads the array strictly and gives back the texts, which must
    // be ours.
    QProcess python;
    const QString program = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                ? QStringLiteral("/usr/bin/python3")
                                : QStringLiteral("python3");
    ASSERT_TRUE(KivTesting::StartJudge(
        python, program,
        {QStringLiteral("-c"),
         QStringLiteral("import json,sys\nv=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                        "sys.stdout.buffer.write(('\\x00'.join(v)).encode('utf-8'))"),
         input}));
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList joined;
    for (const QString& t : texts) joined << t;
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()), joined.join(QChar(0)));
}
