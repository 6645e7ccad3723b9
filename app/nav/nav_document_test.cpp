/*
 * Follows a damaged user-mark file through start-up, a close without changes, a close with changes
 * and a second start-up. Real files in a temporary folder are used, so the message, the untouched
 * original, the copy set aside and the newly written files are all checked on disk.
 */
#include "app/nav/nav_document.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(NavDocData, ADamagedFileIsReportedAndNotReplacedOnClose)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString routes = folder + QStringLiteral("userroute.rxml");
    // The elements are never closed, so the text does not parse and counts as damaged.
    WriteFile(NavDocData::UserMarkPath(folder), "<UserMarks><UserMark>");
    NavDocData data(folder);
    const QStringList messages = data.LoadAtStartup(routes);  // no route file yet: nothing to say
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("usermarks.uxml")));
    EXPECT_EQ(data.UserMarks().GetCount(), 0);

    // Nothing is modified, so nothing has to be written and that counts as success.
    EXPECT_EQ(data.SaveOnClose(routes), 1);
    EXPECT_EQ(ReadFile(NavDocData::UserMarkPath(folder)), "<UserMarks><UserMark>");
    EXPECT_FALSE(QFile::exists(routes));

    // Marks added after all: the damaged file is kept aside, the new one written.
    UserMark m;
    m.valid = 1;
    m.name = QStringLiteral("MOB-1");
    data.UserMarks().Add(m);
    // SaveOnClose skips lists that are not flagged, so the test sets the flag itself.
    data.UserMarks().modified = 1;
    data.Routes().wayPoints = {{1, _FPOINT(139, 35), {}}, {1, _FPOINT(139.1, 35), {}}};
    KivRoute r;
    r.valid = 1;
    // Numbers from 1 into the two way points above.
    r.wayPoints = {1, 2};
    data.Routes().routes.push_back(r);
    data.Routes().modified = 1;
    EXPECT_EQ(data.SaveOnClose(routes), 1);
    EXPECT_EQ(ReadFile(NavDocData::UserMarkPath(folder) + QStringLiteral(".damaged")),
              "<UserMarks><UserMark>");

    NavDocData again(folder);
    EXPECT_TRUE(again.LoadAtStartup(routes).isEmpty());
    EXPECT_EQ(again.UserMarks().GetCount(), 1);
    EXPECT_EQ(again.Routes().GetRouteCount(), 1);
}

}  // namespace
